// Activating a playlist: it becomes the selected playlist of the sidebar and the track table
// presents it with its remembered track selected again; a switch to another playlist is hidden
// behind the track list's cross-fade (MVTrackListTransition).

#include <QTableView>

#include "app/MVMainWindowController.h"
#include "ui/tracktable/MVTrackListTransition.h"

void MVMainWindowController::selectPlaylistAtIndex(int64_t index)
{
    activatePlaylistAtIndex(index, false);
}

void MVMainWindowController::activatePlaylistAtIndex(int64_t index, bool preservingSidebarSelection)
{
    activatePlaylistAtIndex(index, preservingSidebarSelection, selectedPlaylistIndex());
}

void MVMainWindowController::activatePlaylistAtIndex(
    int64_t index, bool preservingSidebarSelection, int64_t presentedPlaylistIndexBeforeUpdate)
{
    if (!playlistAtIndex(index)) {
        return;
    }
    const QPointer<MVMainWindowController> weak(this);
    auto present = [weak, index, preservingSidebarSelection] {
        if (!weak) {
            return;
        }
        MVMainWindowController& c = *weak;
        MVIndexSet selection
            = preservingSidebarSelection ? c.playlistSelectionCoordinator().selectionIndexes() : MVIndexSet{};
        selection.insert(index);
        const int64_t presented = c.applyProgrammaticPlaylistSelectionIndexes(selection, index, false);
        const int64_t remembered = c.storedSelectedTrackIndexForPlaylistAtIndex(presented);
        c.rebuildVisibleTrackItemsForSelectedPlaylist();
        const MVPlaylistPtr playlist = c.selectedPlaylist();
        const int64_t row = c.visibleRowForTrackItem(trackAtIndex(remembered, playlist), playlist);
        const MVTableListSelectionUpdate update = c.applyProgrammaticTrackSelectionIndexes(
            row == MVNotFound ? MVIndexSet{} : MVIndexSet{row}, row, presented, false);
        c.applyResolvedTrackSelectionUpdate(update, remembered, presented);
        c.reloadTrackTable();
        c.refreshSelections();
        c.refreshInterface();
        c.refreshTrackColumnHeader();
    };
    if (index != presentedPlaylistIndexBeforeUpdate) {
        performTrackListTransitionWithBlock(present);
    } else {
        present();
    }
}

void MVMainWindowController::performTrackListTransitionWithBlock(const std::function<void()>& block)
{
    if (!block) {
        return;
    }
    if (!m_trackListTransition) {
        block();
        return;
    }
    m_trackListTransition->performWithBlock(block, m_hasPresentedMainWindow && !m_preparingForTermination);
}

QImage MVMainWindowController::trackListTransitionSnapshotImage() const
{
    return m_trackListTransition ? m_trackListTransition->snapshotImage() : QImage();
}

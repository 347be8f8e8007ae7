// Presenting the playlist the sidebar activates (MVMainWindowSidebarPresenter): it becomes the
// selected playlist and the track table presents it with its remembered track selected again;
// a switch to another playlist is hidden behind the track list's cross-fade
// (MVTrackListTransition).

#include <QTableView>

#include "app/MVMainWindowController.h"
#include "ui/tracktable/MVTrackListTransition.h"

void MVMainWindowController::sidebarPresenterPresentPlaylistSelection(const MVIndexSet& selection, int64_t activeIndex)
{
    const int64_t presented = applyProgrammaticPlaylistSelectionIndexes(selection, activeIndex, false);
    const int64_t remembered = storedSelectedTrackIndexForPlaylistAtIndex(presented);
    rebuildVisibleTrackItemsForSelectedPlaylist();
    const MVPlaylistPtr playlist = selectedPlaylist();
    const int64_t row = visibleRowForTrackItem(trackAtIndex(remembered, playlist), playlist);
    const MVTableListSelectionUpdate update = applyProgrammaticTrackSelectionIndexes(
        row == MVNotFound ? MVIndexSet{} : MVIndexSet{row}, row, presented, false);
    applyResolvedTrackSelectionUpdate(update, remembered, presented);
    reloadTrackTable();
    refreshSelections();
    refreshInterface();
    refreshTrackColumnHeader();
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

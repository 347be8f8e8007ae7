// Presenting the playlist the sidebar activates (MVMainWindowSidebarPresenter): it becomes the
// selected playlist and the track table presents it with its remembered track selected again;
// a switch to another playlist is hidden behind the track list's cross-fade
// (MVMainWindowTrackListPresenter).

#include "app/mainwindow/MVMainWindowController.h"

void MVMainWindowController::sidebarPresenterPresentPlaylistSelection(const MVIndexSet& selection, int64_t activeIndex)
{
    const int64_t presented = m_selection->applyProgrammaticPlaylistSelectionIndexes(selection, activeIndex, false);
    const int64_t remembered = m_workingSet.storedSelectedTrackIndexForPlaylistAtIndex(presented);
    m_workingSet.rebuildVisibleTrackItemsForSelectedPlaylist();
    const MVPlaylistPtr playlist = m_workingSet.selectedPlaylist();
    const int64_t row = m_workingSet.visibleRowForTrackItem(
        MVPlaylistWorkingSet::trackAtIndex(remembered, playlist.get()).get(), playlist.get());
    const MVTableListSelectionUpdate update = m_selection->applyProgrammaticTrackSelectionIndexes(
        row == MVNotFound ? MVIndexSet{} : MVIndexSet{row}, row, presented, false);
    m_selection->applyResolvedTrackSelectionUpdate(update, remembered, presented);
    m_trackList->reloadTrackTable();
    m_selection->refreshSelections();
    refreshInterface();
    m_trackList->refreshTrackColumnHeader();
}

// Presenting the playlist the sidebar activates (MVMainWindowSidebarPresenter): it becomes the
// selected playlist and the track table presents it with its remembered track selected again;
// a switch to another playlist is hidden behind the track list's cross-fade
// (MVMainWindowTrackListPresenter).

#include "app/mainwindow/MVMainWindowController.h"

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
    m_trackList->reloadTrackTable();
    refreshSelections();
    refreshInterface();
    m_trackList->refreshTrackColumnHeader();
}

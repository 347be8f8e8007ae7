/*
 * Keeps the selected playlist and track in step across the list coordinator, the working set and
 * the tables, and translates between rows on screen and positions in a playlist. Selection changes
 * go to the coordinator first; the resulting active row is then turned into a position in the
 * playlist and remembered per playlist. refreshSelections brings all of this back into agreement
 * after the lists have changed and reloads both tables. MVNotFound stands for no row or no index
 * throughout.
 */
#include <algorithm>

#include "app/mainwindow/MVMainWindowController.h"
#include "library/MVTrackDisplayTitles.h"
#include "platform/MVText.h"

// The active row wins; without one the answer is worked out from the selected rows. Nothing is
// stored here, so reading it leaves the selection as it was.
int64_t MVMainWindowController::selectedPlaylistIndex() const
{
    const MVListSelectionCoordinator& coordinator = m_listCoordinator->playlistSelectionCoordinator();
    const int64_t active = coordinator.activeRow();
    if (active != MVNotFound) {
        return active;
    }
    return coordinator.resolvedActiveRowForSelectionIndexes(coordinator.selectionIndexes(), MVNotFound);
}

void MVMainWindowController::setSelectedPlaylistIndex(int64_t index)
{
    m_listCoordinator->playlistSelectionCoordinator().setActiveRow(index);
}

int64_t MVMainWindowController::currentTrackIndex() const
{
    const MVListSelectionCoordinator& coordinator = m_listCoordinator->trackSelectionCoordinator();
    const int64_t active = coordinator.activeRow();
    if (active != MVNotFound) {
        return active;
    }
    return coordinator.resolvedActiveRowForSelectionIndexes(coordinator.selectionIndexes(), MVNotFound);
}

void MVMainWindowController::setCurrentTrackIndex(int64_t index)
{
    m_listCoordinator->trackSelectionCoordinator().setActiveRow(index);
}

int64_t MVMainWindowController::applyProgrammaticPlaylistSelectionIndexes(
    const MVIndexSet& indexes, int64_t activeRow, bool mirror)
{
    applyActivatedPlaylistSelectionUpdate(
        m_listCoordinator->applyProgrammaticPlaylistSelectionUpdate(indexes, activeRow, mirror));
    // Read back instead of returning activeRow: the coordinator may have settled on another row,
    // and with no active row the getter still resolves one from the selected rows.
    return selectedPlaylistIndex();
}

void MVMainWindowController::applyActivatedPlaylistSelectionUpdate(
    const std::optional<MVTableListSelectionUpdate>& update)
{
    setSelectedPlaylistIndex(update ? update->activeRow : MVNotFound);
}

MVTableListSelectionUpdate MVMainWindowController::applyProgrammaticTrackSelectionIndexes(
    const MVIndexSet& indexes, int64_t activeRow, int64_t, bool mirror)
{
    // The track table always shows the selected playlist.
    return m_listCoordinator->applyProgrammaticTrackSelectionUpdate(indexes, activeRow, mirror);
}

// An index given by the caller is stored as it is. Only when it is MVNotFound is it derived from
// the active row, and then only if the playlist index is known too; otherwise MVNotFound is stored
// for the playlist.
void MVMainWindowController::applyResolvedTrackSelectionUpdate(
    const std::optional<MVTableListSelectionUpdate>& update, int64_t manualTrackIndex, int64_t playlistIndex)
{
    const int64_t active = update ? update->activeRow : MVNotFound;
    if (manualTrackIndex == MVNotFound && active != MVNotFound && playlistIndex != MVNotFound) {
        manualTrackIndex = manualTrackIndexForVisibleRow(active, playlistAtIndex(playlistIndex));
    }
    storeSelectedTrackIndex(manualTrackIndex, playlistIndex);
}

void MVMainWindowController::applyProgrammaticTrackSelectionRow(
    int64_t row, int64_t trackIndex, int64_t playlistIndex, bool mirror)
{
    // An invalid row becomes an empty selection without an active row, which is how
    // clearProgrammaticTrackSelectionForPlaylistAtIndex clears the table.
    const bool valid = row != MVNotFound && row >= 0;
    const MVTableListSelectionUpdate update = applyProgrammaticTrackSelectionIndexes(
        valid ? MVIndexSet{row} : MVIndexSet{}, valid ? row : MVNotFound, playlistIndex, mirror);
    applyResolvedTrackSelectionUpdate(update, trackIndex, playlistIndex);
}

void MVMainWindowController::clearProgrammaticTrackSelectionForPlaylistAtIndex(int64_t playlistIndex, bool mirror)
{
    applyProgrammaticTrackSelectionRow(MVNotFound, MVNotFound, playlistIndex, mirror);
}

void MVMainWindowController::storeSelectedTrackIndex(int64_t trackIndex, int64_t playlistIndex)
{
    m_workingSet.storeSelectedTrackIndex(trackIndex, playlistIndex);
}

int64_t MVMainWindowController::storedSelectedTrackIndexForPlaylistAtIndex(int64_t playlistIndex)
{
    return m_workingSet.storedSelectedTrackIndexForPlaylistAtIndex(playlistIndex);
}

// Order matters: the playlist selection is validated before the shown playlist is looked up, the
// track selection is checked against the visible items, and the tables reload last, once the rows
// are settled.
void MVMainWindowController::refreshSelections()
{
    // Held weakly between calls: if the playlist shown last time is gone, this is null and no
    // remembered track is restored below.
    const MVPlaylistPtr shownBefore = m_playlistShownBySelections.lock();
    rebuildVisibleTrackItemsForSelectedPlaylist();
    MVListSelectionCoordinator& playlists = m_listCoordinator->playlistSelectionCoordinator();
    playlists.validateSelectionForItemCount(m_playlists.size(), selectedPlaylistIndex());
    const int64_t selected = selectedPlaylistIndex();
    const MVPlaylistPtr shown = playlistAtIndex(selected);
    const int64_t shownBeforeIndex
        = shownBefore ? indexOfPlaylistWithIdentifier(shownBefore->playlistID()) : MVNotFound;
    // All of these must hold: another playlist is shown now, the earlier one still exists, and it
    // is no longer among the selected rows. While it is still selected, as in a multiple
    // selection, the track selection is left alone.
    if (shown && shownBefore && shown != shownBefore && shownBeforeIndex != MVNotFound
        && playlists.selectionIndexes().count(shownBeforeIndex) == 0) {
        // The shown playlist left the selection: the one now shown comes back with its remembered track.
        const MVPlaylistItemPtr remembered = trackAtIndex(storedSelectedTrackIndexForPlaylistAtIndex(selected), shown);
        const int64_t row = remembered ? visibleRowForTrackItem(remembered, shown) : MVNotFound;
        // A remembered track that is gone or not visible gives MVNotFound, which clears the track
        // selection, so that rows of the earlier playlist don't stay marked in this one.
        m_listCoordinator->trackSelectionCoordinator().setSelectionIndexes(
            row != MVNotFound ? MVIndexSet{row} : MVIndexSet{});
        setCurrentTrackIndex(row);
    }
    // Stored after the comparison above, ready for the next refresh.
    m_playlistShownBySelections = shown;
    m_listCoordinator->trackSelectionCoordinator().validateSelectionForItemCount(
        m_visibleTrackItems.size(), currentTrackIndex());
    m_sidebar->reloadPlaylistSidebar();
    reloadTrackTable();
}

void MVMainWindowController::mv_playlistClicked(int row)
{
    m_sidebar->activatePlaylistAtIndex(row, false, selectedPlaylistIndex());
}

MVPlaylistPtr MVMainWindowController::playlistAtIndex(int64_t index) const
{
    // Compared as signed numbers, before the cast to size_t. With three playlists 0 to 2 pass,
    // while -1 and 3 give null.
    if (index < 0 || index >= int64_t(m_playlists.size())) {
        return nullptr;
    }
    return m_playlists[size_t(index)];
}

MVPlaylistItemPtr MVMainWindowController::trackAtIndex(int64_t trackIndex, const MVPlaylistPtr& playlist)
{
    if (!playlist || trackIndex < 0 || trackIndex >= int64_t(playlist->items().size())) {
        return nullptr;
    }
    return playlist->items()[size_t(trackIndex)];
}

MVPlaylistItemPtr MVMainWindowController::trackAtIndexInPlaylistAtIndex(int64_t trackIndex, int64_t playlistIndex) const
{
    return trackAtIndex(trackIndex, playlistAtIndex(playlistIndex));
}

int64_t MVMainWindowController::indexOfPlaylistWithIdentifier(const std::string& identifier) const
{
    // An empty identifier is never searched for, so it can't match a playlist that has none.
    if (identifier.empty()) {
        return MVNotFound;
    }
    for (size_t index = 0; index < m_playlists.size(); ++index) {
        if (m_playlists[index]->playlistID() == identifier) {
            return int64_t(index);
        }
    }
    return MVNotFound;
}

int64_t MVMainWindowController::indexOfTrackItem(const MVPlaylistItemPtr& item, const MVPlaylistPtr& playlist)
{
    return playlist ? playlist->indexOfItem(item.get()) : MVNotFound;
}

// Falls back to the Temporary playlist when the selected index leads to no playlist.
int64_t MVMainWindowController::preferredImportPlaylistIndex() const
{
    const int64_t selected = selectedPlaylistIndex();
    return playlistAtIndex(selected) ? selected : temporaryPlaylistIndex();
}

int64_t MVMainWindowController::firstPlayableTrackIndexInPlaylist(const MVPlaylistPtr& playlist) const
{
    return playlist ? MVFirstPlayableTrackIndex(playlist->items()) : MVNotFound;
}

int64_t MVMainWindowController::wrappedPlayableTrackIndexInPlaylist(
    const MVPlaylistPtr& playlist, int64_t currentIndex, int64_t delta) const
{
    return playlist ? MVWrappedPlayableTrackIndex(playlist->items(), currentIndex, delta) : MVNotFound;
}

int64_t MVMainWindowController::randomPlayableTrackIndexInPlaylist(
    const MVPlaylistPtr& playlist, int64_t excludedIndex) const
{
    return playlist ? MVRandomPlayableTrackIndex(playlist->items(), excludedIndex, m_randomIndexSource) : MVNotFound;
}

// A null playlist counts as having no playable tracks, because the lookup answers MVNotFound for
// it.
bool MVMainWindowController::playlistHasPlayableTracks(const MVPlaylistPtr& playlist) const
{
    return firstPlayableTrackIndexInPlaylist(playlist) != MVNotFound;
}

MVPlaylistItemPtr MVMainWindowController::visibleTrackItemAtRow(int64_t row, const MVPlaylistPtr& playlist) const
{
    if (!playlist) {
        return nullptr;
    }
    // Only the selected playlist has a list of visible items, which may differ from its stored
    // order; for others the row is simply the position in the playlist. visibleRowForTrackItem
    // must choose in the same way, or the two would disagree.
    const std::vector<MVPlaylistItemPtr>& rows
        = playlist == selectedPlaylist() ? m_visibleTrackItems : playlist->items();
    if (row < 0 || row >= int64_t(rows.size())) {
        return nullptr;
    }
    return rows[size_t(row)];
}

int64_t MVMainWindowController::visibleRowForTrackItem(
    const MVPlaylistItemPtr& item, const MVPlaylistPtr& playlist) const
{
    if (!item || !playlist) {
        return MVNotFound;
    }
    const std::vector<MVPlaylistItemPtr>& rows
        = playlist == selectedPlaylist() ? m_visibleTrackItems : playlist->items();
    // Matches the item pointer, not its content: an item replaced by an edited copy isn't found
    // until the visible items are rebuilt.
    const auto found = std::find(rows.begin(), rows.end(), item);
    return found == rows.end() ? MVNotFound : int64_t(found - rows.begin());
}

// Goes from row to item to position. If the playlist holds A, B, C and the visible items are C, A,
// B, row 0 is C and gives index 2.
int64_t MVMainWindowController::manualTrackIndexForVisibleRow(int64_t row, const MVPlaylistPtr& playlist) const
{
    return indexOfTrackItem(visibleTrackItemAtRow(row, playlist), playlist);
}

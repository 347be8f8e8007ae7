/*
 * Moves playlists or tracks to a drop position while the same objects stay selected and current.
 * Indexes go stale with a move, so the affected objects are remembered first, then the list is
 * reordered, and their new positions are looked up afterwards. A track move in a sorted view
 * rearranges only what is shown; in other cases the playlist's own items move. Moves of the stored
 * order run inside a change batch that is opened before the reorder and closes at the end of the
 * function.
 */
#include <algorithm>

#include "app/MVMainWindowController.h"

namespace {

// A null value is never searched for, so "no current item" stays not found even if the list held a
// null entry.
template <typename T> int64_t indexOf(const std::vector<T>& list, const T& value)
{
    if (!value) {
        return MVNotFound;
    }
    const auto found = std::find(list.begin(), list.end(), value);
    return found == list.end() ? MVNotFound : int64_t(found - list.begin());
}

// The way back from remembered objects to indexes; values no longer in the list drop out. With A,
// B, C and the selection 0 and 2, A and C are remembered. Once A has moved to the end, the list is
// B, C, A and the selection becomes 1 and 2.
template <typename T> MVIndexSet indexesOf(const std::vector<T>& list, const std::vector<T>& values)
{
    MVIndexSet indexes;
    for (const T& value : values) {
        if (const int64_t index = indexOf(list, value); index != MVNotFound) {
            indexes.insert(index);
        }
    }
    return indexes;
}

// Indexes outside the list are skipped, so a stale selection cannot read past the end.
template <typename T> std::vector<T> elementsAt(const std::vector<T>& list, const MVIndexSet& indexes)
{
    std::vector<T> values;
    for (int64_t index : indexes) {
        if (index >= 0 && index < int64_t(list.size())) {
            values.push_back(list[size_t(index)]);
        }
    }
    return values;
}

// An index outside the list, not-found included, gives a default value, which for the item
// pointers used here is null.
template <typename T> T elementAt(const std::vector<T>& list, int64_t index)
{
    return index >= 0 && index < int64_t(list.size()) ? list[size_t(index)] : T();
}

} // namespace

void MVMainWindowController::movePlaylistsAtIndexes(const MVIndexSet& indexes, int64_t dropIndex)
{
    // Checked before the batch is opened, so a move of nothing leaves without starting one.
    const MVIndexSet moving = MVValidatedSelectionIndexes(indexes, m_playlists.size());
    if (moving.empty()) {
        return;
    }
    // Playlists keep their identity across the move; the indexes follow them.
    MVPlaylistChangeBatch batch(m_workingSet);
    const std::vector<MVPlaylistPtr> before = m_playlists;
    // Must be read before the move, while the selection's indexes still fit the old order.
    const std::vector<MVPlaylistPtr> selected
        = elementsAt(before, m_listCoordinator->playlistSelectionCoordinator().selectionIndexes());
    const MVPlaylistPtr selectedPlaylist = playlistAtIndex(selectedPlaylistIndex());

    m_workingSet.movePlaylists(moving, dropIndex);

    const int64_t active = indexOf(m_playlists, selectedPlaylist);
    m_listCoordinator->applyProgrammaticPlaylistSelectionUpdate(indexesOf(m_playlists, selected), active, false);
    setSelectedPlaylistIndex(active);
    // The window refreshes when the batch ends, the selection put right.
}

// What the rows mean depends on the playlist: visible rows if it is the shown one and sorted,
// otherwise positions in its own items. The drop row is read in the same terms.
void MVMainWindowController::moveTracksAtIndexes(const MVIndexSet& rows, int64_t playlistIndex, int64_t dropRow)
{
    const MVPlaylistPtr playlist = playlistAtIndex(playlistIndex);
    if (!playlist || rows.empty()) {
        return;
    }
    MVListSelectionCoordinator& trackSelection = m_listCoordinator->trackSelectionCoordinator();
    const bool isSelected = playlistIndex == selectedPlaylistIndex();
    if (isSelected && selectedPlaylistHasActiveTrackSort()) {
        // A sorted view changes only its visible order; the playlist, the playback positions and
        // the saved file stay as they are.
        const std::vector<MVPlaylistItemPtr> visible = m_visibleTrackItems;
        const MVIndexSet moving = MVValidatedSelectionIndexes(rows, visible.size());
        if (moving.empty()) {
            return;
        }
        const MVPlaylistItemPtr current = elementAt(visible, currentTrackIndex());
        const std::vector<MVPlaylistItemPtr> selected = elementsAt(visible, trackSelection.selectionIndexes());
        std::vector<MVPlaylistItemPtr> reordered = MVListByMovingBlock(visible, moving, dropRow);
        // The new order is stored as an override for this playlist as well as in the visible list,
        // so both agree before the rows are looked up again.
        setTrackSortVisibleOrderOverride(reordered, playlist);
        m_visibleTrackItems = reordered;
        const int64_t currentRow = indexOf(m_visibleTrackItems, current);
        setCurrentTrackIndex(currentRow);
        m_listCoordinator->applyProgrammaticTrackSelectionUpdate(
            indexesOf(m_visibleTrackItems, selected), currentRow, false);
        // No change batch is open on this path, so the table and the interface have to be
        // refreshed by hand.
        reloadTrackTable();
        refreshSelections();
        refreshInterface();
        return;
    }

    // A copy of the order before the move; the remembered track is taken from it, and its new
    // index from the items after the move.
    const std::vector<MVPlaylistItemPtr> items = playlist->items();
    const MVIndexSet moving = MVValidatedSelectionIndexes(rows, items.size());
    if (moving.empty()) {
        return;
    }
    // For a playlist that is not shown, the current row and the selection belong to another
    // playlist, so neither is remembered.
    const MVPlaylistItemPtr current = isSelected ? visibleTrackItemAtRow(currentTrackIndex(), playlist) : nullptr;
    const std::vector<MVPlaylistItemPtr> selected = isSelected
        ? elementsAt(m_visibleTrackItems, trackSelection.selectionIndexes())
        : std::vector<MVPlaylistItemPtr>{};
    const MVPlaylistItemPtr remembered = elementAt(items, storedSelectedTrackIndexForPlaylistAtIndex(playlistIndex));

    MVPlaylistChangeBatch batch(m_workingSet);
    m_workingSet.moveItems(*playlist, moving, dropRow);
    const std::vector<MVPlaylistItemPtr>& moved = playlist->items();

    if (isSelected) {
        const int64_t currentRow = indexOf(m_visibleTrackItems, current);
        setCurrentTrackIndex(currentRow);
        m_listCoordinator->applyProgrammaticTrackSelectionUpdate(
            indexesOf(m_visibleTrackItems, selected), currentRow, false);
    }
    // Kept for playlists that are not shown too, so their stored index goes on naming the same
    // track. Without a remembered track the stored index is left alone.
    if (remembered) {
        storeSelectedTrackIndex(indexOf(moved, remembered), playlistIndex);
    }
    // The window refreshes when the batch ends, the selection put right.
}

/*
 * Removes tracks from the selected playlist and then puts the table's focus and selection on a
 * sensible neighbour. The order matters: the anchor is checked and the focused item noted while
 * the old indexes still hold, then the tracks are removed, then the new focus is worked out from
 * the shortened list. Positions come in two kinds, the index in the playlist and the row in the
 * visible list, and each step converts between them through the item.
 */
#include "app/mainwindow/commands/MVMainWindowTrackRemoval.h"

#include <algorithm>

#include "app/mainwindow/tracklist/MVMainWindowListCoordinator.h"
#include "app/mainwindow/tracklist/MVTrackListSelection.h"
#include "platform/MVIndexSet.h"
#include "platform/MVNotFound.h"
#include "tracklist/MVPlaylistCommands.h"
#include "tracklist/MVPlaylistWorkingSet.h"

MVMainWindowTrackRemoval::MVMainWindowTrackRemoval(MVPlaylistCommands& commands, MVPlaylistWorkingSet& workingSet,
    MVTrackListSelection& selection, MVMainWindowListCoordinator& lists, QObject* parent)
    : QObject(parent)
    , m_commands(commands)
    , m_workingSet(workingSet)
    , m_selection(selection)
    , m_lists(lists)
{
}

void MVMainWindowTrackRemoval::removeTrackItems(
    const MVPlaylistItemPtr& anchorItem, int64_t anchorIndex, const std::vector<int64_t>& itemIndexes)
{
    // The list may have changed while the sheet was up: then nothing happens.
    const int64_t playlistIndex = m_selection.selectedPlaylistIndex();
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(playlistIndex);
    // The index alone proves little after a change to the list, so the item found there must still
    // be the very one the removal was confirmed for.
    if (!playlist || anchorIndex == MVNotFound
        || MVPlaylistWorkingSet::trackAtIndex(anchorIndex, playlist.get()) != anchorItem) {
        return;
    }
    // The binary search relies on itemIndexes being ascending; unsorted input would give wrong
    // answers without any error.
    const auto removed
        = [&itemIndexes](int64_t index) { return std::binary_search(itemIndexes.begin(), itemIndexes.end(), index); };
    // The current index is a visible row, so it is turned into an item now; after the removal the
    // same row may show another track.
    const MVPlaylistItemPtr focusedItem
        = m_workingSet.visibleTrackItemAtRow(m_selection.currentTrackIndex(), playlist.get());
    const bool focusedRemoved
        = focusedItem && removed(MVPlaylistWorkingSet::indexOfTrackItem(focusedItem.get(), playlist.get()));

    MVPlaylistChangeBatch batch(m_workingSet);
    // A deleted track stops; the playback session keeps every other position on its item.
    m_commands.removeTracks(*playlist, MVIndexSet(itemIndexes.begin(), itemIndexes.end()));
    const std::vector<MVPlaylistItemPtr>& items = playlist->items();

    MVPlaylistItemPtr newFocus = focusedItem;
    if (focusedRemoved) {
        // The track that moved up into the anchor's place takes the focus, capped at the new last
        // one. Removing indexes 3 and 4 of 5 with the anchor at 3 leaves 3 items, and min(3, 2)
        // picks index 2. An emptied playlist gives no focus.
        newFocus = items.empty() ? nullptr : items[size_t(std::min<int64_t>(anchorIndex, int64_t(items.size()) - 1))];
    }
    const int64_t focusRow
        = newFocus ? m_workingSet.visibleRowForTrackItem(newFocus.get(), playlist.get()) : MVNotFound;
    // The working set stores the playlist index, whereas the table and selection below take the
    // visible row. A track that is not visible has an index but no row, and then the table
    // selection is cleared.
    m_workingSet.storeSelectedTrackIndex(
        newFocus ? MVPlaylistWorkingSet::indexOfTrackItem(newFocus.get(), playlist.get()) : MVNotFound, playlistIndex);
    m_lists.applyProgrammaticTrackSelectionUpdate(
        focusRow == MVNotFound ? MVIndexSet{} : MVIndexSet{focusRow}, focusRow);
    m_selection.setCurrentTrackIndex(focusRow);
    // The window refreshes when the batch ends, the selection put right.
}

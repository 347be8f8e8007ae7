// The work of the track commands once asked (MVMainWindowCommandPresenter confirms and checks
// the preconditions): remove from the playlist and queue to play next.

#include <algorithm>

#include "app/mainwindow/MVMainWindowController.h"

void MVMainWindowController::mv_removeTrackItems(
    const MVPlaylistItemPtr& anchorItem, int64_t anchorIndex, const std::vector<int64_t>& itemIndexes)
{
    // The list may have changed while the sheet was up: then nothing happens.
    const int64_t playlistIndex = selectedPlaylistIndex();
    const MVPlaylistPtr playlist = playlistAtIndex(playlistIndex);
    if (!playlist || anchorIndex == MVNotFound || trackAtIndex(anchorIndex, playlist) != anchorItem) {
        return;
    }
    const auto removed
        = [&itemIndexes](int64_t index) { return std::binary_search(itemIndexes.begin(), itemIndexes.end(), index); };
    // A deleted track stops; the playback session keeps every other position on its item.
    const bool playingRemoved = !m_playbackSession.detachedItem()
        && m_playbackSession.playingPlaylistIndex() == playlistIndex
        && m_playbackSession.playingTrackIndex() != MVNotFound && removed(m_playbackSession.playingTrackIndex());
    const MVPlaylistItemPtr focusedItem = visibleTrackItemAtRow(currentTrackIndex(), playlist);
    const bool focusedRemoved = focusedItem && removed(indexOfTrackItem(focusedItem, playlist));

    MVPlaylistChangeBatch batch(m_workingSet);
    m_workingSet.removeItems(*playlist, MVIndexSet(itemIndexes.begin(), itemIndexes.end()));
    const std::vector<MVPlaylistItemPtr>& items = playlist->items();

    MVPlaylistItemPtr newFocus = focusedItem;
    if (focusedRemoved) {
        newFocus = items.empty() ? nullptr : items[size_t(std::min<int64_t>(anchorIndex, int64_t(items.size()) - 1))];
    }
    const int64_t focusRow = newFocus ? visibleRowForTrackItem(newFocus, playlist) : MVNotFound;
    storeSelectedTrackIndex(newFocus ? indexOfTrackItem(newFocus, playlist) : MVNotFound, playlistIndex);
    m_listCoordinator->applyProgrammaticTrackSelectionUpdate(
        focusRow == MVNotFound ? MVIndexSet{} : MVIndexSet{focusRow}, focusRow, false);
    setCurrentTrackIndex(focusRow);

    if (playingRemoved) {
        m_player->unload();
        m_playbackSession.clearPlaying();
    }
    // The window refreshes when the batch ends, the selection put right.
}

void MVMainWindowController::mv_queueTrackAsNext(const MVPlaylistItemPtr& item, const std::string& playlistIdentifier)
{
    m_playbackSession.queue(item, playlistIdentifier);
    refreshInterface();
}

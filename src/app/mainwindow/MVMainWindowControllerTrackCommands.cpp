// The work of the track commands once asked (MVMainWindowCommandPresenter confirms and checks
// the preconditions): remove from the playlist and queue to play next.

#include <algorithm>

#include "app/mainwindow/MVMainWindowController.h"

void MVMainWindowController::mv_removeTrackItems(
    const MVPlaylistItemPtr& anchorItem, int64_t anchorIndex, const std::vector<int64_t>& itemIndexes)
{
    // The list may have changed while the sheet was up: then nothing happens.
    const int64_t playlistIndex = m_selection->selectedPlaylistIndex();
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(playlistIndex);
    if (!playlist || anchorIndex == MVNotFound
        || MVPlaylistWorkingSet::trackAtIndex(anchorIndex, playlist.get()) != anchorItem) {
        return;
    }
    const auto removed
        = [&itemIndexes](int64_t index) { return std::binary_search(itemIndexes.begin(), itemIndexes.end(), index); };
    // A deleted track stops; the playback session keeps every other position on its item.
    const bool playingRemoved = !m_playbackSession.detachedItem()
        && m_playbackSession.playingPlaylistIndex() == playlistIndex
        && m_playbackSession.playingTrackIndex() != MVNotFound && removed(m_playbackSession.playingTrackIndex());
    const MVPlaylistItemPtr focusedItem
        = m_workingSet.visibleTrackItemAtRow(m_selection->currentTrackIndex(), playlist.get());
    const bool focusedRemoved
        = focusedItem && removed(MVPlaylistWorkingSet::indexOfTrackItem(focusedItem.get(), playlist.get()));

    MVPlaylistChangeBatch batch(m_workingSet);
    m_workingSet.removeItems(*playlist, MVIndexSet(itemIndexes.begin(), itemIndexes.end()));
    const std::vector<MVPlaylistItemPtr>& items = playlist->items();

    MVPlaylistItemPtr newFocus = focusedItem;
    if (focusedRemoved) {
        newFocus = items.empty() ? nullptr : items[size_t(std::min<int64_t>(anchorIndex, int64_t(items.size()) - 1))];
    }
    const int64_t focusRow
        = newFocus ? m_workingSet.visibleRowForTrackItem(newFocus.get(), playlist.get()) : MVNotFound;
    m_workingSet.storeSelectedTrackIndex(
        newFocus ? MVPlaylistWorkingSet::indexOfTrackItem(newFocus.get(), playlist.get()) : MVNotFound, playlistIndex);
    m_listCoordinator->applyProgrammaticTrackSelectionUpdate(
        focusRow == MVNotFound ? MVIndexSet{} : MVIndexSet{focusRow}, focusRow, false);
    m_selection->setCurrentTrackIndex(focusRow);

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

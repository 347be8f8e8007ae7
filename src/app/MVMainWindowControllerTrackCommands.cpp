// The commands on the selected tracks: reveal in the file manager, remove from the playlist
// (confirmed by a sheet) and queue to play next. Adding audio is the open panel's.

#include <algorithm>

#include "app/MVMainWindowControllerCommandState.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVMetadataTextDecoding.h"

namespace {

std::string selectTrackFirstMessage()
{
    return MVLocalizedPair("请先选择一首歌曲。", "Please select a track first.");
}

// The title is used only if it is present, non-empty and not flagged as corrupted; otherwise the
// file's last path component stands in. An item with neither gives an empty string. The item
// itself is dereferenced without a check, so callers must pass a non-null one.
std::string displayNameForItem(const MVPlaylistItemPtr& item)
{
    if (item->title() && !item->title()->empty() && !MVMetadataStringLooksCorrupted(item->title())) {
        return *item->title();
    }
    const auto url = item->resolvedFileURL();
    return url ? url->lastPathComponent() : std::string();
}

} // namespace

void MVMainWindowController::openSelectedTrackInFinder()
{
    if (m_preparingForTermination) {
        return;
    }
    // No track, an unresolved file, a URL that is not a file and an empty path all end in the same
    // message, so nothing without a path on disk gets as far as the revealer.
    const MVPlaylistItemPtr track = commandSelectedTrack();
    const std::optional<MVURL> url = track ? track->resolvedFileURL() : std::nullopt;
    if (!url || !url->isFileURL() || url->path().empty()) {
        showError(MVLocalizedPair("无法定位该音频文件。", "Unable to locate this audio file."));
        return;
    }
    // A revealer set in the command state takes the place of the platform call, which lets the
    // command run without opening a file manager.
    const auto& revealer = mv_commandState()->fileRevealer;
    if (revealer) {
        revealer(*url);
    } else {
        MVRevealFileInFileManager(*url);
    }
}

// Turns the selected rows into playlist positions and asks for confirmation. Nothing is changed
// here: the removal runs in mv_removeTrackItems, from the sheet's reply, with the positions worked
// out before the sheet opened.
void MVMainWindowController::confirmRemoveSelectedTrackFromPlaylist()
{
    if (m_preparingForTermination) {
        return;
    }
    const MVPlaylistPtr playlist = selectedPlaylist();
    const MVIndexSet rows = m_listCoordinator->trackSelectionCoordinator().selectionIndexes();
    if (!playlist || rows.empty()) {
        showError(selectTrackFirstMessage());
        return;
    }
    // The anchor is the focused row if it is part of the selection, otherwise the selection's
    // first row. With focus on 7 and rows 2 and 4 selected, the anchor is 2. It names the track in
    // the question, proves later that the list is unchanged and places the new focus.
    const int64_t focused = currentTrackIndex();
    const int64_t anchorRow = focused != MVNotFound && rows.contains(focused) ? focused : *rows.begin();
    const MVPlaylistItemPtr anchorItem = visibleTrackItemAtRow(anchorRow, playlist);
    const int64_t anchorIndex = indexOfTrackItem(anchorItem, playlist);
    // Visible rows follow the sort, while the removal needs positions in the playlist's own order.
    // Rows 0 and 1 may show the items at 5 and 2, which gives 5, 2 here. Rows that map to no item
    // are left out.
    std::vector<int64_t> itemIndexes;
    for (int64_t row : rows) {
        const int64_t index = manualTrackIndexForVisibleRow(row, playlist);
        if (index != MVNotFound) {
            itemIndexes.push_back(index);
        }
    }
    // mv_removeTrackItems looks positions up by binary search, which needs this ascending order;
    // unsorted input would miss removed tracks.
    std::sort(itemIndexes.begin(), itemIndexes.end());
    itemIndexes.erase(std::unique(itemIndexes.begin(), itemIndexes.end()), itemIndexes.end());
    if (!anchorItem || anchorIndex == MVNotFound || itemIndexes.empty()) {
        showError(selectTrackFirstMessage());
        return;
    }
    MVCommandSheet sheet;
    sheet.warning = true;
    sheet.message = MVLocalizedPair("从歌单中删除", "Remove from Playlist");
    if (rows.size() < 2) {
        sheet.informativeText = MVLocalizedFormat("确定要把“%@”从“%@”中移除吗？", "Remove \"%@\" from \"%@\"?",
            displayNameForItem(anchorItem), playlist->name());
    } else {
        sheet.informativeText = MVLocalizedFormat("确定要把选中的 %lu 首歌曲从“%@”中移除吗？",
            "Remove the selected %lu tracks from \"%@\"?", uint64_t(rows.size()), playlist->name());
    }
    // The order of the buttons matters: the reply below takes the first button's code as consent,
    // so Delete must stay in front.
    sheet.buttons = {MVLocalizedPair("删除", "Delete"), MVLocalizedPair("取消", "Cancel")};
    // The sheet can outlast the window, so the reply holds the controller weakly and checks it,
    // and the shutdown flag, again before acting.
    QPointer<MVMainWindowController> weak(this);
    const auto& presenter = mv_commandState()->sheetPresenter;
    (presenter ? presenter : MVPresentCommandSheet)(
        window(), sheet, [weak, anchorItem, anchorIndex, itemIndexes, playlist](int64_t code, const std::string&) {
            if (!weak || code != MVAlertFirstButtonReturn || weak->m_preparingForTermination) {
                return;
            }
            weak->mv_removeTrackItems(anchorItem, anchorIndex, itemIndexes, playlist);
        });
}

// Works on the playlist selected now, not on the one the sheet was opened for. The item found at
// anchorIndex must still be the same object as the anchor, otherwise the stored positions are
// taken as stale and dropped.
void MVMainWindowController::mv_removeTrackItems(const MVPlaylistItemPtr& anchorItem, int64_t anchorIndex,
    const std::vector<int64_t>& itemIndexes, const MVPlaylistPtr&)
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
    const bool playingRemoved = !currentPlaybackDetachedItem() && currentPlaybackPlaylistIndex() == playlistIndex
        && currentPlaybackTrackIndex() != MVNotFound && removed(currentPlaybackTrackIndex());
    // Both the playing and the focused track are tested before the removal, while itemIndexes
    // still describes the playlist; afterwards the positions have shifted.
    const MVPlaylistItemPtr focusedItem = visibleTrackItemAtRow(currentTrackIndex(), playlist);
    const bool focusedRemoved = focusedItem && removed(indexOfTrackItem(focusedItem, playlist));

    // The batch lives until the function returns, so the removal, the new selection and the
    // unloading of the player all fall inside it.
    MVPlaylistChangeBatch batch(m_workingSet);
    m_workingSet.removeItems(*playlist, MVIndexSet(itemIndexes.begin(), itemIndexes.end()));
    const std::vector<MVPlaylistItemPtr>& items = playlist->items();

    MVPlaylistItemPtr newFocus = focusedItem;
    if (focusedRemoved) {
        // The focus goes to the item that moved up into the anchor's position, or to the last one
        // if the anchor was at the end. Removing index 4 of 5 items leaves 4, and min(4, 3) gives
        // index 3. An emptied playlist has no focus, which also keeps the index from becoming -1.
        newFocus = items.empty() ? nullptr : items[size_t(std::min<int64_t>(anchorIndex, int64_t(items.size()) - 1))];
    }
    // Two numberings are in play: the stored selection is the item's position in the playlist,
    // while the table and the current index take its visible row.
    const int64_t focusRow = newFocus ? visibleRowForTrackItem(newFocus, playlist) : MVNotFound;
    storeSelectedTrackIndex(newFocus ? indexOfTrackItem(newFocus, playlist) : MVNotFound, playlistIndex);
    m_listCoordinator->applyProgrammaticTrackSelectionUpdate(
        focusRow == MVNotFound ? MVIndexSet{} : MVIndexSet{focusRow}, focusRow, false);
    setCurrentTrackIndex(focusRow);

    if (playingRemoved) {
        m_player->unload();
        clearCurrentPlaybackIdentity();
    }
    // The window refreshes when the batch ends, the selection put right.
}

void MVMainWindowController::queueSelectedTrackAsNext()
{
    if (m_preparingForTermination) {
        return;
    }
    const MVPlaylistItemPtr track = commandSelectedTrack();
    if (!track || !track->isPlayable()) {
        showError(MVLocalizedPair("这首歌曲当前不可播放。", "This track is currently unavailable for playback."));
        return;
    }
    const int64_t playlistIndex = commandSelectedTrackPlaylistIndex();
    const int64_t trackIndex = commandSelectedTrackIndex();
    // Queuing next needs something loaded to come after; without it, or without a known position,
    // the command ends without a message.
    if (!m_player->currentURL() || playlistIndex == MVNotFound || trackIndex == MVNotFound) {
        return;
    }
    // The track already playing is not queued behind itself. A detached playback item is exempt,
    // since the playback indexes then do not stand for it.
    if (playlistIndex == currentPlaybackPlaylistIndex() && trackIndex == currentPlaybackTrackIndex()
        && !currentPlaybackDetachedItem()) {
        return;
    }
    const MVPlaylistPtr playlist = playlistAtIndex(playlistIndex);
    m_playbackSession.queue(trackAtIndex(trackIndex, playlist), playlist ? playlist->playlistID() : std::string());
    refreshInterface();
}

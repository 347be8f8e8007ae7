// The work of the track commands once asked (MVMainWindowCommandPresenter confirms and checks
// the preconditions): remove from the playlist and queue to play next.

#include <algorithm>

#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerCommandWiring.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionPresenter.h"
#include "library/MVPlaylist.h"
#include "platform/MVNotFound.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"

void MVMainWindowController::Parts::CommandWiring::removeTrackItems(
    const MVPlaylistItemPtr& anchorItem, int64_t anchorIndex, const std::vector<int64_t>& itemIndexes)
{
    MVPlaylistWorkingSet& workingSet = m_controller.m_workingSet;
    MVMainWindowSelectionPresenter& selection = *m_controller.m_parts->selection;
    // The list may have changed while the sheet was up: then nothing happens.
    const int64_t playlistIndex = selection.selectedPlaylistIndex();
    const MVPlaylistPtr playlist = workingSet.playlistAtIndex(playlistIndex);
    if (!playlist || anchorIndex == MVNotFound
        || MVPlaylistWorkingSet::trackAtIndex(anchorIndex, playlist.get()) != anchorItem) {
        return;
    }
    const auto removed
        = [&itemIndexes](int64_t index) { return std::binary_search(itemIndexes.begin(), itemIndexes.end(), index); };
    const MVPlaylistItemPtr focusedItem
        = workingSet.visibleTrackItemAtRow(selection.currentTrackIndex(), playlist.get());
    const bool focusedRemoved
        = focusedItem && removed(MVPlaylistWorkingSet::indexOfTrackItem(focusedItem.get(), playlist.get()));

    MVPlaylistChangeBatch batch(workingSet);
    // A deleted track stops; the playback session keeps every other position on its item.
    m_commands.removeTracks(*playlist, MVIndexSet(itemIndexes.begin(), itemIndexes.end()));
    const std::vector<MVPlaylistItemPtr>& items = playlist->items();

    MVPlaylistItemPtr newFocus = focusedItem;
    if (focusedRemoved) {
        newFocus = items.empty() ? nullptr : items[size_t(std::min<int64_t>(anchorIndex, int64_t(items.size()) - 1))];
    }
    const int64_t focusRow = newFocus ? workingSet.visibleRowForTrackItem(newFocus.get(), playlist.get()) : MVNotFound;
    workingSet.storeSelectedTrackIndex(
        newFocus ? MVPlaylistWorkingSet::indexOfTrackItem(newFocus.get(), playlist.get()) : MVNotFound, playlistIndex);
    m_controller.m_parts->listCoordinator->applyProgrammaticTrackSelectionUpdate(
        focusRow == MVNotFound ? MVIndexSet{} : MVIndexSet{focusRow}, focusRow);
    selection.setCurrentTrackIndex(focusRow);
    // The window refreshes when the batch ends, the selection put right.
}

void MVMainWindowController::Parts::CommandWiring::queueTrackAsNext(
    const MVPlaylistItemPtr& item, const std::string& playlistIdentifier)
{
    m_commands.queueNext(item, playlistIdentifier);
    m_controller.refreshInterface();
}

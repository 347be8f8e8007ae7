/*
 * Carries out confirmed commands by changing the working set first and then bringing playback into
 * line. Deleting and removing read what plays before they touch the list, because the session
 * follows each change at once and would then answer differently. Where positions matter, a copy of
 * the old list is kept so that indexes can be turned into items or identifiers. Playback stops
 * only once the removal has been made.
 */
#include "tracklist/MVPlaylistCommands.h"

#include "library/MVManagedLibraryController.h"
#include "platform/MVNotFound.h"
#include "tracklist/MVManagedLibraryItems.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"

MVPlaylistCommands::MVPlaylistCommands(MVPlaylistWorkingSet& workingSet, MVPlaybackSession& playbackSession,
    std::function<void()> stopPlayback, std::shared_ptr<const MVManagedLibraryController> library)
    : m_workingSet(workingSet)
    , m_playbackSession(playbackSession)
    , m_stopPlayback(std::move(stopPlayback))
    , m_library(std::move(library))
{
}

// Both halves are needed: the callback releases the file, while clearing the session drops an item
// that the preceding removal may have left playing detached. The callback may be empty, and
// calling an empty `std::function` throws.
void MVPlaylistCommands::mv_stopPlaying()
{
    if (m_stopPlayback) {
        m_stopPlayback();
    }
    m_playbackSession.clearPlaying();
}

MVPlaylistPtr MVPlaylistCommands::createPlaylist(const std::string& identifier, const std::string& name)
{
    auto playlist = std::make_shared<MVPlaylist>(
        identifier, name, false, MVPlaylistPlaybackModeSequential, std::vector<MVPlaylistItemPtr>{});
    // A refused insertion answers null, and the new playlist is dropped with its last pointer.
    return m_workingSet.insertPlaylist(playlist, MVNotFound) ? playlist : nullptr;
}

std::optional<MVError> MVPlaylistCommands::renamePlaylist(MVPlaylist& playlist, const std::string& name)
{
    MVPlaylistChangeBatch batch(m_workingSet);
    if (!playlist.isManaged()) {
        m_workingSet.renamePlaylist(playlist, name);
        return std::nullopt;
    }
    const std::string oldName = playlist.name();
    const std::optional<MVURL> oldFolder = playlist.managedFolderURL();
    // The name changes before the folder does, so each failure from here on has to put `oldName`
    // back. Both old values are copied above because this call and the last one overwrite them.
    m_workingSet.renamePlaylist(playlist, name);
    // Without a library this stays as constructed and is what the caller gets, so a returned error
    // may carry no details from the library.
    MVError error;
    const std::optional<MVURL> newFolder
        = m_library ? m_library->renameManagedFolderForPlaylist(playlist, name, &error) : std::nullopt;
    if (!newFolder) {
        m_workingSet.renamePlaylist(playlist, oldName);
        return error;
    }
    if (oldFolder && !(*oldFolder == *newFolder)) {
        // The managed copies and the sources that lay inside the old folder move with it; each
        // moved item is recorded as its old one's successor.
        const std::vector<MVPlaylistItemPtr> before = playlist.items();
        std::vector<MVPlaylistItemPtr> items
            = MVPlaylistItemsByRenamingManagedFolderFromItems(before, oldFolder, newFolder);
        // Old and new items are paired by position, which only works for lists of equal length;
        // otherwise the items stay as they are.
        if (items.size() == before.size()) {
            for (size_t index = 0; index < items.size(); ++index) {
                if (items[index] != before[index]) {
                    // Recorded before `setItems`, since the session looks for successors while
                    // that change is reported; recorded later, a playing item would already have
                    // been detached. Items whose pointer is unchanged need no record.
                    m_workingSet.recordTrackItemReplacement(before[index], items[index]);
                }
            }
            m_workingSet.setItems(playlist, std::move(items));
        }
    }
    m_workingSet.setManagedState(playlist, playlist.isManaged(), newFolder);
    return std::nullopt;
}

std::set<std::string> MVPlaylistCommands::deletePlaylists(const MVIndexSet& indexes)
{
    MVPlaylistChangeBatch batch(m_workingSet);
    const std::vector<MVPlaylistPtr> before = m_workingSet.playlists();
    const int64_t playing = m_playbackSession.playingPlaylistIndex();
    // Taken as an identifier now, because once the playlist is gone the session finds no index for
    // it.
    const std::string playingID
        = playing >= 0 && playing < int64_t(before.size()) ? before[size_t(playing)]->playlistID() : std::string();
    std::set<std::string> deleted;
    MVIndexSet removed;
    for (const int64_t index : indexes) {
        // Out-of-range and temporary entries are skipped, not refused: with four playlists, the
        // first temporary, indexes 0, 2 and 9 delete only the one at 2.
        if (index < 0 || index >= int64_t(before.size()) || before[size_t(index)]->isTemporary()) {
            continue;
        }
        deleted.insert(before[size_t(index)]->playlistID());
        // The remembered track is cleared while `index` still points at this playlist; removal
        // waits until after the loop so that later indexes stay true.
        m_workingSet.storeSelectedTrackIndex(MVNotFound, index);
        removed.insert(index);
    }
    m_workingSet.removePlaylists(removed);
    // The queued track leaves with its playlist (the playback session sees to it).
    if (!playingID.empty() && deleted.contains(playingID)) {
        mv_stopPlaying();
    }
    return deleted;
}

bool MVPlaylistCommands::removeTracks(MVPlaylist& playlist, const MVIndexSet& indexes)
{
    MVPlaylistChangeBatch batch(m_workingSet);
    // Asked before the removal, which would detach the playing item. An item already detached does
    // not count: its position is only where its row used to be, and another track may stand there
    // now.
    const bool playingRemoved = !m_playbackSession.detachedItem()
        && m_playbackSession.playingPlaylistID() == playlist.playlistID()
        && m_playbackSession.playingTrackIndex() != MVNotFound
        && indexes.contains(m_playbackSession.playingTrackIndex());
    if (!m_workingSet.removeItems(playlist, indexes)) {
        return false;
    }
    if (playingRemoved) {
        mv_stopPlaying();
    }
    return true;
}

bool MVPlaylistCommands::movePlaylists(const MVIndexSet& indexes, int64_t dropIndex)
{
    // Playlists keep their identity across the move; whoever holds one by identifier follows it.
    MVPlaylistChangeBatch batch(m_workingSet);
    return m_workingSet.movePlaylists(indexes, dropIndex);
}

bool MVPlaylistCommands::moveTracks(
    MVPlaylist& playlist, int64_t playlistIndex, const MVIndexSet& indexes, int64_t dropIndex)
{
    const std::vector<MVPlaylistItemPtr> before = playlist.items();
    // The selection is remembered as a position, so it is turned into an item here and looked up
    // again after the move. With A, B, C and A remembered at 0, dropping row 0 before 3 gives B,
    // C, A and stores 2.
    const int64_t rememberedIndex = m_workingSet.storedSelectedTrackIndexForPlaylistAtIndex(playlistIndex);
    const MVPlaylistItemPtr remembered
        = rememberedIndex >= 0 && rememberedIndex < int64_t(before.size()) ? before[size_t(rememberedIndex)] : nullptr;
    MVPlaylistChangeBatch batch(m_workingSet);
    if (!m_workingSet.moveItems(playlist, indexes, dropIndex)) {
        return false;
    }
    if (remembered) {
        m_workingSet.storeSelectedTrackIndex(
            MVPlaylistWorkingSet::indexOfTrackItem(remembered.get(), &playlist), playlistIndex);
    }
    return true;
}

MVRuvuVARToggle MVPlaylistCommands::toggleChannelSplit(int64_t playlistIndex, int64_t manualIndex,
    MVRuvuVARSplitHost& host, const MVAudioFileProber& prober, const MVTrackSelectionSnapshot& selection)
{
    return MVToggleRuvuVARExpansion(m_workingSet, host, playlistIndex, manualIndex, prober, selection);
}

void MVPlaylistCommands::queueNext(const MVPlaylistItemPtr& item, const std::string& playlistIdentifier)
{
    m_playbackSession.queue(item, playlistIdentifier);
}

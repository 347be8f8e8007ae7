#pragma once

// The playlist and track commands, once the user has confirmed them: new, rename (a managed
// playlist's folder with it), delete, remove tracks, queue next. Each is one piece of work on
// the working set, made in one MVPlaylistChangeBatch so that its observers (the table models,
// the saving, the search index, the window) hear of it whole, and on the playback session; what
// plays from a deleted track or playlist stops through `stopPlayback`. What the window shows
// afterwards (which playlist and rows are selected) stays the window's. GUI thread; the working
// set and the session outlive the commands.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "library/MVPlaylist.h"
#include "platform/MVError.h"
#include "platform/MVIndexSet.h"

class MVManagedLibraryController;
class MVPlaybackSession;
class MVPlaylistWorkingSet;

class MVPlaylistCommands {
public:
    // `stopPlayback` lets the player go of the playing file.
    MVPlaylistCommands(
        MVPlaylistWorkingSet& workingSet, MVPlaybackSession& playbackSession, std::function<void()> stopPlayback);

    // A new empty playlist, last; answers it.
    MVPlaylistPtr createPlaylist(const std::string& identifier, const std::string& name);
    // The new name; a managed playlist's folder is renamed too (through `library`) and the items
    // inside it follow, each recorded as its old one's successor. A folder that cannot be renamed
    // leaves the name as it was and answers the library's error.
    std::optional<MVError> renamePlaylist(
        MVPlaylist& playlist, const std::string& name, const MVManagedLibraryController* library);
    // Removes the playlists at the indexes (never the Temporary one) and forgets their remembered
    // tracks; what plays from one of them stops. Nothing is removed from disk. Answers the
    // identifiers of those removed.
    std::set<std::string> deletePlaylists(const MVIndexSet& indexes);
    // Removes the playlist's items at the indexes; a removed playing item stops. Answers whether
    // anything was removed.
    bool removeTracks(MVPlaylist& playlist, const MVIndexSet& indexes);
    // The item plays next (the session holds it by identity).
    void queueNext(const MVPlaylistItemPtr& item, const std::string& playlistIdentifier);

private:
    void mv_stopPlaying();

    MVPlaylistWorkingSet& m_workingSet;
    MVPlaybackSession& m_playbackSession;
    std::function<void()> m_stopPlayback;
};

#pragma once

// The playlist and track commands, once the user has confirmed them: new, rename (a managed
// playlist's folder with it), delete, remove tracks, move playlists and tracks, split a file's
// channels or collapse them, queue next. Each is one piece of work on the working set, made in
// one MVPlaylistChangeBatch so that its observers (the table models, the saving, the search
// index, the window) hear of it whole, and on the playback session; what plays from a deleted
// track or playlist stops through `stopPlayback`. What the window shows afterwards (which
// playlist and rows are selected) stays the window's. The application core owns the commands
// over its working set, session and managed library. GUI thread; the working set, the session
// and the library outlive the commands.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "library/MVPlaylist.h"
#include "platform/MVError.h"
#include "platform/MVIndexSet.h"
#include "tracklist/MVRuvuVARChannelSplit.h"

class MVManagedLibraryController;
class MVPlaybackSession;
class MVPlaylistWorkingSet;

class MVPlaylistCommands {
public:
    // `stopPlayback` lets the player go of the playing file; `library` renames managed folders
    // (without one, a managed playlist keeps its name).
    MVPlaylistCommands(MVPlaylistWorkingSet& workingSet, MVPlaybackSession& playbackSession,
        std::function<void()> stopPlayback, std::shared_ptr<const MVManagedLibraryController> library = nullptr);

    // A new empty playlist, last; answers it.
    MVPlaylistPtr createPlaylist(const std::string& identifier, const std::string& name);
    // The new name; a managed playlist's folder is renamed too (through the library) and the
    // items inside it follow, each recorded as its old one's successor. A folder that cannot be
    // renamed leaves the name as it was and answers the library's error.
    std::optional<MVError> renamePlaylist(MVPlaylist& playlist, const std::string& name);
    // Removes the playlists at the indexes (never the Temporary one) and forgets their remembered
    // tracks; what plays from one of them stops. Nothing is removed from disk. Answers the
    // identifiers of those removed.
    std::set<std::string> deletePlaylists(const MVIndexSet& indexes);
    // Removes the playlist's items at the indexes; a removed playing item stops. Answers whether
    // anything was removed.
    bool removeTracks(MVPlaylist& playlist, const MVIndexSet& indexes);
    // Moves the playlists at the indexes, in their order, to stand before `dropIndex` (an index
    // of the list before the move). Answers whether the order changed.
    bool movePlaylists(const MVIndexSet& indexes, int64_t dropIndex);
    // Moves the playlist's items at the indexes, in their order, to stand before `dropIndex`;
    // the remembered selected track follows its item, and so does what plays (the session holds
    // it by identity). Answers whether the order changed.
    bool moveTracks(MVPlaylist& playlist, int64_t playlistIndex, const MVIndexSet& indexes, int64_t dropIndex);
    // The track menu's channel split on the item at a manual index of the playlist: collapses its
    // run of channel items into the whole-file item, or splits the file into one item per
    // channel. Answers the text to show when it cannot (none when done or nothing to say) and
    // the rows that hold the track selection's items afterwards (MVToggleRuvuVARExpansion).
    MVRuvuVARToggle toggleChannelSplit(int64_t playlistIndex, int64_t manualIndex, MVRuvuVARSplitHost& host,
        const MVAudioFileProber& prober, const MVTrackSelectionSnapshot& selection);
    // The item plays next (the session holds it by identity).
    void queueNext(const MVPlaylistItemPtr& item, const std::string& playlistIdentifier);

private:
    void mv_stopPlaying();

    MVPlaylistWorkingSet& m_workingSet;
    MVPlaybackSession& m_playbackSession;
    std::function<void()> m_stopPlayback;
    std::shared_ptr<const MVManagedLibraryController> m_library;
};

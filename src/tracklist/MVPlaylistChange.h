#pragma once

// One change of the window's playlists as the working set reports it to its observers: what
// kind of change, which playlist (by identifier, which survives moves and renames), the
// positions it touched and the items themselves. Playlists and items are told apart by
// identity, never by value. A plain value: observers may keep it.

#include <cstdint>
#include <string>
#include <vector>

#include "library/MVPlaylistItem.h"
#include "platform/MVIndexSet.h"

enum class MVPlaylistChangeKind {
    // Changes of one playlist's items; `indexes` are positions in its items.
    // Where the new items stand now; `items` are the new items.
    ItemsInserted,
    // Where the removed items stood; `items` are the removed items.
    ItemsRemoved,
    // Where the moved items stood; `items` are the moved items and `destination` the position of
    // the first of them now (they stand together, in their old order).
    ItemsMoved,
    // Where items were replaced in place; `items` the new ones, `previousItems` the old.
    ItemsReplaced,
    // The metadata resolver merged new values into items in place and kept the shown rows in
    // step itself: `items` the merged items, `playlistIDs` the playlists (one pass may touch
    // several), `playlistID` and `indexes` only when there was one.
    ItemsMerged,
    // A run of items (`indexes`, `previousItems`) replaced by another run (`items`) beginning at
    // `destination`: a channel split or its collapse.
    ItemsRangeReplaced,
    // Every item may be new; positions are not given.
    ItemsReset,
    // Changes of the playlist list; `indexes` are playlist positions.
    // Where the new playlist stands.
    PlaylistInserted,
    // Where the removed playlists stood; `playlistIDs` their identifiers.
    PlaylistsRemoved,
    // Where the moved playlists stood; `destination` the first one's position now.
    PlaylistsMoved,
    PlaylistRenamed,
    PlaybackModeChanged,
    // The managed flag or the managed folder.
    ManagedStateChanged,
    // The list was loaded from the store (or the stored playlists were appended to it): nothing
    // here needs to be saved.
    PlaylistsLoaded,
};

struct MVPlaylistChange {
    MVPlaylistChangeKind kind = MVPlaylistChangeKind::ItemsReset;
    // The playlist changed; empty for changes that name several (removed, loaded, merged).
    std::string playlistID;
    MVIndexSet indexes;
    int64_t destination = MVNotFound;
    std::vector<MVPlaylistItemPtr> items;
    std::vector<MVPlaylistItemPtr> previousItems;
    std::vector<std::string> playlistIDs;

    // Whether the items of a playlist changed (their order included).
    bool changesItems() const;
    // Whether playlists were added, removed or moved (the sidebar's rows).
    bool changesPlaylistList() const;
    // Whether the stored state differs afterwards (a load does not).
    bool needsSave() const;
};

#pragma once

// One playlist of the sidebar: identity, name, the temporary flag, the managed state and
// folder, the playback mode and the ordered tracks. Unlike its items the record is mutable and
// belongs to the main queue: it is renamed, given a new item list and a new mode in place.
// Its stored form (`persistentRepresentation`) is an immutable dictionary that may be handed
// to any queue. Building it reads the items on several threads (they are immutable) while the
// caller waits, so the caller must be where the record belongs, with nothing changing it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/MVPlaylistItem.h"
#include "platform/MVURL.h"
#include "platform/MVValue.h"

// What plays after a track. The record holds the number as given, unclamped.
using MVPlaylistPlaybackMode = int64_t;
inline constexpr MVPlaylistPlaybackMode MVPlaylistPlaybackModeSequential = 0;
inline constexpr MVPlaylistPlaybackMode MVPlaylistPlaybackModeRepeatOne = 1;
inline constexpr MVPlaylistPlaybackMode MVPlaylistPlaybackModeShuffle = 2;
inline constexpr MVPlaylistPlaybackMode MVPlaylistPlaybackModePlayOnce = 3;

// The identifier of the running application's temporary playlist, which is never stored.
extern const std::string MVPlaylistTemporaryPlaylistID; // "temporary"

class MVPlaylist;
using MVPlaylistPtr = std::shared_ptr<MVPlaylist>;

// A playlist as a save writes it, taken where the record belongs and then handed to any queue:
// its dictionary with an empty "items" array, and its (immutable) items, null entries left out.
// The store builds the item dictionaries a few thousand at a time while it writes, so that a
// large library is never held as one tree of dictionaries.
struct MVPlaylistSnapshot {
    MVValue representation;
    std::vector<MVPlaylistItemPtr> items;
};

class MVPlaylist {
public:
    MVPlaylist(std::string playlistID, std::string name, bool temporary, bool managed,
        const std::optional<MVURL>& managedFolderURL, MVPlaylistPlaybackMode playbackMode,
        std::vector<MVPlaylistItemPtr> items);
    // Not managed, no folder.
    MVPlaylist(std::string playlistID, std::string name, bool temporary, MVPlaylistPlaybackMode playbackMode,
        std::vector<MVPlaylistItemPtr> items);

    const std::string& playlistID() const { return m_playlistID; }
    const std::string& name() const { return m_name; }
    bool isTemporary() const { return m_temporary; }
    bool isManaged() const { return m_managed; }
    const std::optional<MVURL>& managedFolderURL() const { return m_managedFolderURL; }
    const std::vector<MVPlaylistItemPtr>& items() const { return m_items; }
    MVPlaylistPlaybackMode playbackMode() const { return m_playbackMode; }
    // Where that very item object stands (identity, not equal contents); MVNotFound when it is
    // not in this playlist or null.
    int64_t indexOfItem(const MVPlaylistItem* item) const;

    void setPlaylistID(std::string playlistID) { m_playlistID = std::move(playlistID); }
    void setName(std::string name) { m_name = std::move(name); }
    void setTemporary(bool temporary) { m_temporary = temporary; }
    // Not tied to the folder: a managed playlist may have none yet.
    void setManaged(bool managed) { m_managed = managed; }
    // Normalised (standardised path).
    void setManagedFolderURL(const std::optional<MVURL>& url);
    void setItems(std::vector<MVPlaylistItemPtr> items) { m_items = std::move(items); }
    // One item replaced where it stands, without copying the others (an index out of range does
    // nothing).
    void replaceItemAtIndex(size_t index, MVPlaylistItemPtr item)
    {
        if (index < m_items.size()) {
            m_items[index] = std::move(item);
        }
    }
    void setPlaybackMode(MVPlaylistPlaybackMode mode) { m_playbackMode = mode; }

    // The playlist dictionary: "id", "name", "playbackMode", "items" always; "managed" and
    // "managedFolderPath" for a managed playlist. The temporary flag is never written.
    // A large playlist's item dictionaries are built on several threads.
    MVValue persistentRepresentation() const;
    // The dictionaries of the given playlists, in their order (null entries left out): what a
    // save of all playlists needs, with every item dictionary of every playlist built in one
    // run over several threads.
    static MVValue::Array persistentRepresentations(const std::vector<MVPlaylistPtr>& playlists);
    // The snapshots of the given playlists, in their order (null entries left out); what the
    // store writes gives the same bytes as the dictionaries above.
    static std::vector<MVPlaylistSnapshot> snapshots(const std::vector<MVPlaylistPtr>& playlists);

private:
    // The playlist dictionary around ready item dictionaries.
    MVValue persistentRepresentationWithItems(MVValue::Array items) const;

    std::string m_playlistID;
    std::string m_name;
    bool m_temporary = false;
    bool m_managed = false;
    std::optional<MVURL> m_managedFolderURL;
    std::vector<MVPlaylistItemPtr> m_items;
    MVPlaylistPlaybackMode m_playbackMode = MVPlaylistPlaybackModeSequential;
};

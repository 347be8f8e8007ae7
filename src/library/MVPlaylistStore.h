#pragma once

// Every stored playlist in one file, "playlists.plist" in the application-support folder: a
// binary property list whose root is an array of playlist dictionaries in sidebar order.
// Loading reads the playlists tolerantly; saving writes a complete snapshot atomically and
// skips the write when the bytes on disk are already the same. A damaged file is moved aside
// to "playlists-corrupt-<local date>-<uuid>.plist" (the 8 newest such backups are kept) and is
// never overwritten: after a load that could not use the file and could not set it aside, the
// next save first moves it aside and refuses to write while that fails. A file that can be read
// but not all as it stands loses nothing: a playlist without a usable name gets the name of an
// unnamed playlist, one without a usable, with a reserved ("temporary") or with an earlier
// playlist's identifier gets a new one, items stored as a dictionary are taken in key order, a
// playlist without items is kept empty, a track record with a value of another kind than the
// program writes (a number for a path, an array for a note) or a key it does not write keeps the
// rest; and whenever anything is dropped or repaired, a byte-identical copy of the file is set
// aside under the same backup name first.
//
// Thread contract: no queue of its own; one call at a time (the caller serialises: load once at
// start-up, then saves on one serial queue). A load reads the items, and a save flattens the
// playlists (and frees a list handed over), on several threads of its own and returns when
// they are done. The only state is whether the file must be set aside before the next save.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "library/MVPlaylist.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"
#include "platform/MVValue.h"

extern const std::string MVPlaylistStoreErrorDomain; // "com.morvane.playlist.store"
extern const std::string MVPlaylistStoreFileName; // "playlists.plist"
extern const std::string MVPlaylistStoreCorruptedBackupPrefix; // "playlists-corrupt-"
// User-info key of a code-2 error whose backup move failed: the move's error as a dictionary
// with "domain", "code" and "localizedDescription".
extern const std::string MVPlaylistStoreBackupErrorKey; // "backupError"
// A store file larger than this (256 MB, about ten times a library of 100,000 tracks) is set
// aside as damaged from its size alone, without being read.
inline constexpr uint64_t MVPlaylistStoreMaximumFileBytes = uint64_t(256) << 20;

// Code 1: the root is not an array (only ever the cause of a code-2 error).
inline constexpr int64_t MVPlaylistStoreErrorInvalidFormat = 1;
// Code 2: the file was damaged; moved to its backup, or the move failed.
inline constexpr int64_t MVPlaylistStoreErrorCorrupted = 2;
// Code 3: the file could be read, but not all of it as it stands (a playlist header of the wrong
// type, an item that is no item, a track value of the wrong kind, an element that is no
// playlist): what could be kept was loaded, and a byte-identical copy of the file was set aside
// under a backup name (named in the text), or the copy failed ("backupError" set) and the next
// save moves the file aside before writing.
inline constexpr int64_t MVPlaylistStoreErrorRepaired = 3;
inline constexpr size_t MVPlaylistStoreKeptCorruptedBackups = 8;

class MVPlaylistStore {
public:
    // The store on "playlists.plist" in the application-support folder.
    MVPlaylistStore();
    // A store on another file, for tools and tests.
    explicit MVPlaylistStore(MVURL storageURL);

    // The stored playlists in file order, none temporary; empty when there is no file or it
    // cannot be used. `error` is set only on failure: the read error for a file that cannot be
    // read (left in place), a code-2 error for a damaged file (moved aside). Without `error` a
    // damaged file stays in place, unreported. Either way the file is then protected from the
    // next save until it has been set aside. A file loaded with repairs gives its playlists and,
    // in `error`, the code-3 notice naming the copy set aside.
    std::vector<MVPlaylistPtr> loadPlaylists(MVError* error = nullptr);
    // Writes the playlist dictionaries (none: an empty list). True when the file holds them
    // afterwards; an unchanged file is not rewritten (its modification time stays). Errors: the
    // serializer's, the folder's, a failed set-aside of a file that could not be loaded (code 2),
    // the write's.
    bool savePlaylistRepresentations(const std::optional<MVValue::Array>& representations, MVError* error = nullptr);
    // The same for a list at hand (no copy into an optional).
    bool savePlaylistRepresentations(const MVValue::Array& representations, MVError* error = nullptr);
    // The same for a list handed over, which is freed on several threads once written (what a
    // save of a fresh `MVPlaylist::persistentRepresentations` wants).
    bool savePlaylistRepresentations(MVValue::Array&& representations, MVError* error = nullptr);
    // The same file for snapshots of the playlists (`MVPlaylist::snapshots`), byte for byte what
    // their dictionaries give, but with every item written straight from the item, a few thousand
    // at a time on several threads: no dictionary is built. The bytes go out while the rest is
    // still being made, on a thread of their own: compared with the file piece by piece and
    // written into the temporary that replaces it (an unchanged file is left alone and the
    // temporary dropped). What the program's saves use.
    bool savePlaylists(const std::vector<MVPlaylistSnapshot>& snapshots, MVError* error = nullptr);

    const MVURL& storageURL() const { return m_storageURL; }

    // Moves the file to a fresh backup name beside it and returns the code-2 error describing
    // the outcome (with `underlying` as its cause); prunes the backups either way.
    MVError quarantineCorruptedStoreAtURL(const MVURL& url, const std::optional<MVError>& underlying);
    // "playlists-corrupt-yyyyMMdd-HHmmss-SSS-<lower-case uuid>.plist" beside the file; never the
    // same twice.
    static MVURL backupURLForCorruptedStoreAtURL(const MVURL& url);

    // True while a file that could not be loaded waits to be set aside before the next save.
    bool needsSetAsideBeforeSaving() const;

private:
    void requireSetAsideBeforeSaving(const MVError& cause);
    // Copies the bytes the load read to a fresh backup name beside the file; the code-3 notice.
    MVError setAsideRepairedStore(const uint8_t* bytes, size_t size);
    // The steps of a save after serializing: the folder, a pending set-aside, the comparison
    // with the file, the write and the pruning.
    bool saveSerialized(const std::vector<uint8_t>& serialized, MVError* error);

    const MVURL m_storageURL;
    mutable std::mutex m_mutex;
    std::optional<MVError> m_pendingSetAsideCause;
};

// The object when it is a text, else none.
std::optional<std::string> MVPlaylistStoreStringValue(const MVValue* value);
// The object when it is an array, else nullptr.
const MVValue::Array* MVPlaylistStoreArrayValue(const MVValue* value);
// The integer value of a number or a text, else the fallback.
int64_t MVPlaylistStoreIntegerValue(const MVValue* value, int64_t fallback);
// Deletes all but the 8 newest backups (by modification time) in the folder. Only regular,
// visible files named "playlists-corrupt-…" with the extension "plist" in any letter case are
// candidates. Failures are ignored.
void MVPlaylistStorePruneCorruptedBackups(const std::optional<MVURL>& folderURL);

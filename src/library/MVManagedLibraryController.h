#pragma once

// The one object that knows how managed playlist folders look on disk: the root with one folder
// per managed playlist, the manifest ".morvane-playlist.plist" naming the owning playlist, and the
// track-origins file ".morvane-track-origins.plist" recording where every copy came from.
// Threads: the synchronous operations run on the calling thread and take no lock; the folders on
// disk are the whole state. The asynchronous operations run one at a time on `queue()` and
// report on the main queue. Callers keep two writers away from one folder.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/MVFileLocation.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistItem.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"
#include "platform/MVValue.h"

extern const std::string MVManagedLibraryErrorDomain; // "com.morvane.player.managed-library"
extern const std::string MVManagedLibraryManifestFileName; // ".morvane-playlist.plist"
extern const std::string MVManagedLibraryTrackOriginsFileName; // ".morvane-track-origins.plist"
// User-info key of a read error whose hidden file was set aside as damaged: the path it now has.
extern const std::string MVManagedLibrarySetAsidePathKey; // "setAsidePath"
inline constexpr uint64_t MVManagedLibraryCopyChunkSize = 524288;

// The error of the domain with the code's localized text (codes 1 to 12).
MVError MVManagedLibraryError(int64_t code);

// The outcome of a successful copy run.
class MVManagedLibraryCopyResult {
public:
    MVManagedLibraryCopyResult(const std::optional<MVURL>& managedFolderURL, std::vector<MVURL> destinationURLs);
    const std::optional<MVURL>& managedFolderURL() const { return m_managedFolderURL; }
    const std::vector<MVURL>& destinationURLs() const { return m_destinationURLs; }

private:
    std::optional<MVURL> m_managedFolderURL;
    std::vector<MVURL> m_destinationURLs;
};

// One stored origin of a copy.
struct MVManagedLibraryTrackOriginEntry {
    std::string path; // trimmed, never empty
    std::optional<MVFileLocationDescriptor> locationDescriptor;
    MVValue dictionaryValue() const;
    bool operator==(const MVManagedLibraryTrackOriginEntry&) const = default;
};

MVValue::Dictionary MVManagedLibraryManifestDictionary(
    const std::optional<std::string>& playlistID, const std::optional<std::string>& playlistName);
std::optional<MVManagedLibraryTrackOriginEntry> MVManagedLibraryTrackOriginEntryForStoredPath(
    const std::string& path, const std::optional<MVFileLocationDescriptor>& descriptor);
std::optional<MVURL> MVManagedLibraryTrackOriginsFileURL(const std::optional<MVURL>& folderURL);
MVValue::Dictionary MVManagedLibraryTrackOriginsDictionary(
    const std::map<std::string, MVManagedLibraryTrackOriginEntry>& entries);

// The folder name rule: trimmed, not empty, no leading ".", none of "/", ":" and NUL.
bool MVManagedLibraryPlaylistFolderNameIsValid(const std::string& name);

// Whether `folder` lies strictly inside `root` once symbolic links in both are resolved (the
// root itself and anything that leaves it through ".." or a link are outside).
bool MVManagedLibraryFolderLiesStrictlyInsideRoot(const std::optional<MVURL>& folder, const MVURL& root);

// Moves a folder to a name in the same parent through a hidden temporary name, as a change of
// letter case alone needs on a volume that ignores case. Never replaces anything; when the second
// move fails the folder goes back to its old name. Code 6 when the destination is taken.
bool MVManagedLibraryMoveFolderThroughTemporaryName(const MVURL& from, const MVURL& to, MVError* error = nullptr);

// Whether writing a hidden file may make the folder it goes into. A synchronisation writes only
// into folders as it listed them: one renamed or removed since must not come back, empty, under
// its old name (`Never` fails with ENOENT instead).
enum class MVManagedFolderCreation { Allowed, Never };

class MVManagedLibraryController {
public:
    MVManagedLibraryController();

    const MVDispatchQueuePtr& queue() const { return m_queue; }
    void setQueue(MVDispatchQueuePtr queue) { m_queue = std::move(queue); }

    // Root.
    MVURL managedPlaylistsRootURL() const;
    bool ensureManagedPlaylistsRootExists(MVError* error = nullptr) const;
    bool isManagedLibraryURL(const std::optional<MVURL>& url) const;
    // The playlist folders in the root, in the file browser's natural order. A root that had to
    // be created is reported through `rootWasCreated`, so that callers never take a missing root
    // (an unmounted disk) for "no playlists".
    std::vector<MVURL> managedPlaylistDirectoryURLs(MVError* error = nullptr, bool* rootWasCreated = nullptr) const;

    // Manifest. None without a manifest (no error) or with one that cannot be used (the error).
    // Either hidden file, when it can never be read as it stands (a FIFO or folder in its place,
    // too large, not a property list, a root or an identifier of the wrong kind), is set aside
    // beside itself as "<name>.corrupt-<UTC time>", byte for byte, before anything replaces it.
    std::optional<MVValue::Dictionary> manifestDictionaryForManagedFolderURL(
        const std::optional<MVURL>& folderURL, MVError* error = nullptr) const;
    std::optional<std::string> playlistIdentifierFromManagedFolderURL(
        const std::optional<MVURL>& folderURL, MVError* error = nullptr) const;
    // Writes only when the bytes differ from the file's, so that a watcher is not woken by a
    // write that changes nothing. `wrote` tells whether the file changed.
    bool writeManifestForPlaylistID(const std::optional<std::string>& playlistID,
        const std::optional<std::string>& playlistName, const std::optional<MVURL>& folderURL, MVError* error = nullptr,
        bool* wrote = nullptr, MVManagedFolderCreation creation = MVManagedFolderCreation::Allowed) const;
    bool ensureManifestForPlaylist(const MVPlaylist* playlist, MVError* error = nullptr) const;

    // Track origins.
    // `cancelled` (checked per item) stops it before anything is written, with false.
    bool writeTrackOriginsForPlaylistItems(const std::vector<MVPlaylistItemPtr>& items,
        const std::optional<MVURL>& folderURL, MVError* error = nullptr, bool* wrote = nullptr,
        const std::atomic<bool>* cancelled = nullptr,
        MVManagedFolderCreation creation = MVManagedFolderCreation::Allowed) const;
    std::map<std::string, MVManagedLibraryTrackOriginEntry> trackOriginEntriesByRelativeManagedPathAtManagedFolderURL(
        const std::optional<MVURL>& folderURL, MVError* error = nullptr) const;
    // `cancelled` (checked per entry) stops it with the entries resolved so far.
    std::map<std::string, MVURL> trackOriginalURLsByRelativeManagedPathAtManagedFolderURL(
        const std::optional<MVURL>& folderURL, MVError* error = nullptr,
        const std::atomic<bool>* cancelled = nullptr) const;
    std::map<std::string, MVFileLocationDescriptor>
    trackOriginalLocationDescriptorsByRelativeManagedPathAtManagedFolderURL(
        const std::optional<MVURL>& folderURL, MVError* error = nullptr) const;

    // Folders (synchronous).
    std::optional<MVURL> preparedManagedFolderURLForPlaylist(
        const MVPlaylist* playlist, MVError* error = nullptr) const;
    std::optional<MVURL> renameManagedFolderForPlaylist(
        const MVPlaylist& playlist, const std::string& newName, MVError* error = nullptr) const;

    // Copying.
    using ProgressHandler = std::function<void(const std::string& status, double fraction)>;
    using CopyCompletion
        = std::function<void(std::shared_ptr<const MVManagedLibraryCopyResult>, std::optional<MVError>)>;
    void prepareManagedCopiesForPlaylist(std::shared_ptr<const MVPlaylist> playlist, std::vector<MVURL> fileURLs,
        ProgressHandler progressHandler, CopyCompletion completion) const;
    std::optional<MVURL> uniqueManagedFileURLForSourceURL(
        const MVURL& sourceURL, const MVURL& folderURL, const std::set<std::string>& reservedDestinationPathKeys) const;
    bool copyFileAtURL(const MVURL& sourceURL, const MVURL& destinationURL, uint64_t totalExpectedBytes,
        uint64_t* copiedBytes, const std::function<void(double)>& statusHandler, MVError* error = nullptr) const;

    // Removing: only the copies the program made whose origin still exists outside the folder,
    // and the track-origins file; every other file stays, and the folder goes (with its manifest)
    // only when it is then empty. A kept folder keeps its manifest, so it stays the playlist's.
    // `keptFiles` receives the relative paths that were kept (the manifest not among them).
    using RemoveCompletion = std::function<void(std::optional<MVError>, std::vector<std::string> keptFiles)>;
    void removeManagedFolderForPlaylist(const MVPlaylist& playlist, RemoveCompletion completion) const;
    bool removeManagedFolderWithPlaylistID(const std::string& playlistID, const std::optional<MVURL>& folderURL,
        MVError* error = nullptr, std::vector<std::string>* keptFiles = nullptr) const;

private:
    MVDispatchQueuePtr m_queue;
};

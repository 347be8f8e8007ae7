#pragma once

// Watches the managed playlists root and every managed playlist's folder with inotify and tells
// the main window, once per folder per 200 ms burst, that something there changed.
// Threads: every watcher field lives on the serial watcher queue, reached synchronously by the
// public calls (inline when already on it); a reader thread only forwards raw events to that
// queue. `setChangeHandler` and the notifications belong to the main thread. Create with
// `create` (the service hands weak references to its blocks).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "library/MVManagedLibraryController.h"
#include "library/MVPlaylist.h"
#include "platform/MVDispatch.h"

std::string MVPlaylistFolderSyncDisplayTitleForRuvuVARChannel(const std::string& title, int64_t index, int64_t count);

enum MVPlaylistFolderSyncChangeReason : uint64_t {
    MVPlaylistFolderSyncChangeReasonRoot = 0,
    MVPlaylistFolderSyncChangeReasonPlaylistFolder = 1,
};

struct MVPlaylistFolderSyncChange {
    uint64_t reason = MVPlaylistFolderSyncChangeReasonRoot;
    std::optional<std::string> playlistID;
};

class MVPlaylistFolderSyncService : public std::enable_shared_from_this<MVPlaylistFolderSyncService> {
public:
    static std::shared_ptr<MVPlaylistFolderSyncService> create(std::shared_ptr<MVManagedLibraryController> controller);
    ~MVPlaylistFolderSyncService();
    MVPlaylistFolderSyncService(const MVPlaylistFolderSyncService&) = delete;
    MVPlaylistFolderSyncService& operator=(const MVPlaylistFolderSyncService&) = delete;

    void start();
    void stop();
    void reloadTrackedPlaylists(const std::vector<std::shared_ptr<const MVPlaylist>>& playlists);

    using ChangeHandler = std::function<void(const MVPlaylistFolderSyncChange&)>;
    void setChangeHandler(ChangeHandler handler) { m_changeHandler = std::move(handler); }
    const ChangeHandler& changeHandler() const { return m_changeHandler; }

    const std::shared_ptr<MVManagedLibraryController>& managedLibraryController() const { return m_controller; }
    const MVDispatchQueuePtr& watcherQueue() const { return m_watcherQueue; }

    // Which folders a synchronisation looks into. Every one lists the root and reads its
    // manifests (new, renamed and removed folders). `everything` rebuilds the items of every
    // managed playlist; otherwise only of the playlists named (their folders were reported
    // changed), of those whose folder moved or was adopted, and of those whose folder listing or
    // items are no longer what this service's last reconciliation of them left.
    struct SyncScope {
        bool everything = true;
        std::set<std::string> changedPlaylistIDs;
        static SyncScope all() { return {}; }
        static SyncScope root() { return {false, {}}; }
        static SyncScope playlist(const std::string& playlistID) { return {false, {playlistID}}; }
        void merge(const SyncScope& other);
    };

    // Makes the managed playlists agree with their folders: follows renamed folders, adopts
    // folders by name, rebuilds items from the audio files, demotes playlists whose folder is
    // gone and creates playlists for new folders (appended to `playlists`). Runs on the caller's
    // thread, on playlists the caller owns there (the window hands it copies on the managed
    // library queue); one synchronisation at a time per service. A root that had to be created,
    // or is empty while playlists claim folders in it (an unmounted disk), is an error that
    // changes nothing. `cancelled`, checked between files, ends it early with `cancelled` set:
    // the playlists are then half done and must be dropped.
    struct MutationResult {
        std::vector<std::string> changedPlaylistIDs;
        std::vector<std::shared_ptr<MVPlaylist>> createdPlaylists;
        // The playlists whose folders were listed and matched to their items, in order.
        std::vector<std::string> reconciledPlaylistIDs;
        bool cancelled = false;
        bool hasChanges() const { return !changedPlaylistIDs.empty() || !createdPlaylists.empty(); }
    };
    MutationResult synchronizePlaylists(std::vector<std::shared_ptr<MVPlaylist>>& playlists, MVError* error = nullptr,
        const SyncScope& scope = SyncScope::all(), const std::atomic<bool>* cancelled = nullptr);

    // Test seam: called on the synchronising thread as each folder's files are about to be
    // listed for its playlist (an existing one or a new one). Set before a sync starts.
    void setFolderObserverForTesting(std::function<void(const MVURL& folder)> observer)
    {
        m_folderObserver = std::move(observer);
    }

    // Test seam: called on the synchronising thread once the root is listed and its folders are
    // found readable, before any of their manifests is read. Set before a sync starts.
    void setRootListedObserverForTesting(std::function<void()> observer) { m_rootListedObserver = std::move(observer); }

    // The number of playlist folders watched now, for diagnostics and tests.
    size_t watchedPlaylistFolderCount();
    // Test seam: hands raw inotify records to the watcher exactly as the reader thread does, so
    // that a kernel queue overflow (IN_Q_OVERFLOW) can be produced on demand.
    void deliverRawEventsForTesting(const std::vector<uint8_t>& records);
    // Test seam: what waits out the coalescing delay of a notice (for a playlist's folder, or the
    // root when `playlistID` is empty), so that a test can step time. Called on the watcher
    // queue; the block must later run there. By default the watcher queue's own `after`. Set it
    // before the first event arrives.
    using DelayScheduler
        = std::function<void(double delaySeconds, const std::optional<std::string>& playlistID, MVDispatchBlock block)>;
    void setDelaySchedulerForTesting(DelayScheduler scheduler);

    struct Reader;

private:
    explicit MVPlaylistFolderSyncService(std::shared_ptr<MVManagedLibraryController> controller);
    struct Registration {
        std::string playlistID;
        std::string folderPath;
        int watch = -1;
    };

    // What a folder looked like (its entries' identity and times) after its playlist was last
    // reconciled, with the items that reconciliation left the playlist.
    struct FolderFingerprint {
        std::string folderPath;
        std::string listing;
        std::vector<MVPlaylistItemPtr> items;
    };

    // None when the folder cannot be listed or the sync was cancelled (`*cancelled` tells which).
    // `wroteOrigins`: the folder's origin record was rewritten.
    std::optional<std::vector<MVPlaylistItemPtr>> reconciledItems(const MVPlaylist& playlist, const MVURL& folder,
        const std::atomic<bool>* cancelled, bool* wasCancelled, bool* wroteOrigins);
    // None when the folder is no longer there to be listed (moved or removed since the root was).
    std::optional<std::vector<MVPlaylistItemPtr>> newManagedItemsForFolder(
        const MVURL& folder, const std::atomic<bool>* cancelled);
    void performWatcherQueueSync(const std::function<void()>& block);
    void startOnWatcherQueue();
    void stopOnWatcherQueue();
    void reloadOnWatcherQueue(const std::vector<std::shared_ptr<const MVPlaylist>>& playlists);
    bool ensureReader();
    void ensureRootWatcher();
    void removeRegistration(const std::string& playlistID);
    void handleEvents(const std::vector<int>& watches, bool overflow);
    void scheduleRootChangeNotification();
    void schedulePlaylistFolderChangeNotification(const std::string& playlistID);
    void afterCoalescingDelay(const std::optional<std::string>& playlistID, MVDispatchBlock block);

    ChangeHandler m_changeHandler;
    std::shared_ptr<MVManagedLibraryController> m_controller;
    MVDispatchQueuePtr m_watcherQueue;
    std::shared_ptr<Reader> m_reader;
    int m_rootWatch = -1;
    std::map<std::string, Registration> m_registrations;
    bool m_rootChangeScheduled = false;
    std::set<std::string> m_pendingPlaylistChangeIDs;
    uint64_t m_notificationGeneration = 1;
    DelayScheduler m_delayScheduler;
    // Touched only by the synchronisation (one at a time), by playlist identifier.
    std::map<std::string, FolderFingerprint> m_fingerprints;
    std::function<void(const MVURL& folder)> m_folderObserver;
    std::function<void()> m_rootListedObserver;
};

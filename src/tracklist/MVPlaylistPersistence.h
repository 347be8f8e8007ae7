#pragma once

// Keeps the playlist file in step with the playlists in memory. Every change asks for a save;
// the requests are debounced (a trailing 150 ms wait on the injected scheduler, so a burst
// gives one write), and the write runs on the serial persistence queue from copies of the
// playlist records taken on the main thread (their items are immutable, so nothing else is
// copied). At termination `flushPendingPlaylistPersistence` writes the last state
// synchronously and returns the store's error instead of showing it.
//
// A large playlist file is read and parsed on the same queue (`loadPlaylistsAsynchronously`),
// so the read comes before every save; until the playlists it gave are handed to the main
// thread, no save writes a state without them.
//
// Thread contract: every member on the main thread, except that a flush or a queue block may
// be issued from the persistence queue itself (it then runs inline). Blocks on the queue never
// wait for the main thread: their errors are posted to it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"

// Runs `block` on the main queue no earlier than `seconds` from now.
using MVPlaylistPersistenceScheduler = std::function<void(double seconds, std::function<void()> block)>;

struct MVPlaylistPersistenceHooks {
    // The playlists in sidebar order (the Temporary playlist among them is left out of saves).
    std::function<std::vector<MVPlaylistPtr>()> playlists;
    std::function<bool()> preparingForTermination;
    std::function<void()> scheduleTrackSearchIndexBuildIfNeeded;
    // The error sheet.
    std::function<void(const std::string& message)> showError;
    // Main queue's `after` when absent.
    MVPlaylistPersistenceScheduler scheduler;
    // The store's write of the snapshots, on the queue; MVPlaylistStore::savePlaylists when
    // absent (tests put a failing one here).
    std::function<bool(MVPlaylistStore& store, const std::vector<MVPlaylistSnapshot>& snapshots, MVError* error)> write;
};

// What a load of the playlist file gives: the stored playlists in file order, or the store's
// error with no playlists (the store then keeps the file from being replaced unseen).
struct MVPlaylistLoadOutcome {
    std::vector<MVPlaylistPtr> playlists;
    std::optional<MVError> error;
};

class MVPlaylistPersistence : public std::enable_shared_from_this<MVPlaylistPersistence> {
public:
    static constexpr double kDebounceSeconds = 0.150;
    // A playlist file up to this size (some 300 tracks) is loaded inline at start-up; a larger
    // one asynchronously. Measured with the persistence benchmark on a busy 8-core machine: an
    // empty file 0.05 ms, 1,000 tracks (210 KiB) 14-21 ms, 100,000 tracks (15 MB) 410-570 ms.
    static constexpr uintmax_t kInlineLoadByteLimit = 64 * 1024;

    // No store or no queue: saves are skipped.
    static std::shared_ptr<MVPlaylistPersistence> create(
        std::shared_ptr<MVPlaylistStore> store, MVDispatchQueuePtr queue, MVPlaylistPersistenceHooks hooks);

    // A debounced save: the write follows 150 ms after the last request of a series. Ignored
    // once termination has begun.
    void requestPersistPlaylistsSave();
    // Saves the current state now, asynchronously, under the current generation.
    void persistPlaylistsIfNeeded();
    // Copies of every stored (not Temporary) playlist record, in sidebar order.
    std::vector<MVPlaylistPtr> playlistPersistenceSnapshot() const;
    // Saves the copies on the queue; waiting, the store's error (if any) is returned.
    std::optional<MVError> persistPlaylistSnapshot(
        std::vector<MVPlaylistPtr> snapshot, uint64_t generation, bool waitUntilDone);
    // Cancels a waiting debounced save and writes the current state synchronously, after every
    // save already queued. The error is returned, never shown.
    std::optional<MVError> flushPendingPlaylistPersistence();

    // Whether the store's file is larger than `byteLimit` (a file that is missing or whose size
    // cannot be read is not: the inline load reports what is wrong with it).
    bool playlistFileExceedsByteLimit(uintmax_t byteLimit) const;
    // Reads and parses the playlist file on the persistence queue; `didLoad` gets the outcome on
    // the main queue and must put the playlists into the working set (nothing follows when this
    // object is gone first). Until then saves wait: a save asked for meanwhile is asked for again
    // once `didLoad` has returned, and a flush (termination) waits for the read and writes the
    // stored playlists after those in memory, never a state without them. One load at a time.
    void loadPlaylistsAsynchronously(std::function<void(MVPlaylistLoadOutcome outcome)> didLoad);
    // A load begun and not yet handed to the main thread.
    bool isLoadingPlaylists() const { return m_pendingLoad != nullptr; }

    // The block on the persistence queue, waiting or not; inline when already on it.
    void performPlaylistPersistenceQueueSync(const std::function<void()>& block);
    void performPlaylistPersistenceQueueAsync(std::function<void()> block);

    uint64_t pendingPersistGeneration() const { return m_pendingPersistGeneration; }
    bool hasPendingPersistRequest() const { return m_hasPendingPersistRequest; }
    const MVDispatchQueuePtr& queue() const { return m_queue; }
    const std::shared_ptr<MVPlaylistStore>& store() const { return m_store; }
    // Generations of the saves the store has finished, in order (for tests and diagnostics).
    std::vector<uint64_t> completedSaveGenerations() const;

    // The text shown (and returned by a flush) for a store error without a description.
    static std::string fallbackErrorDescription();

private:
    MVPlaylistPersistence(
        std::shared_ptr<MVPlaylistStore> store, MVDispatchQueuePtr queue, MVPlaylistPersistenceHooks hooks);
    struct PendingLoad;
    bool mv_preparingForTermination() const;
    void mv_reportSaveError(const MVError& error, uint64_t generation);
    void mv_landLoad(const std::shared_ptr<PendingLoad>& load);
    // Termination before the load landed: the read is waited for and its playlists taken.
    std::optional<MVPlaylistLoadOutcome> mv_takeLoadForFlush();

    std::shared_ptr<MVPlaylistStore> m_store;
    MVDispatchQueuePtr m_queue;
    MVPlaylistPersistenceHooks m_hooks;
    // Main thread only.
    uint64_t m_pendingPersistGeneration = 0;
    bool m_hasPendingPersistRequest = false;
    std::shared_ptr<PendingLoad> m_pendingLoad;
    bool m_saveRequestedDuringLoad = false;
    // Written on the queue.
    mutable std::mutex m_logMutex;
    std::vector<uint64_t> m_completedSaveGenerations;
};

using MVPlaylistPersistencePtr = std::shared_ptr<MVPlaylistPersistence>;

#include "tracklist/MVPlaylistPersistence.h"

#include <cstdio>
#include <filesystem>
#include <unordered_set>

#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"

// A load on its way: the outcome is set on the queue and taken once, on the main thread, either
// by the landing block or by a flush at termination.
struct MVPlaylistPersistence::PendingLoad {
    std::function<void(MVPlaylistLoadOutcome)> didLoad;
    std::mutex mutex;
    std::optional<MVPlaylistLoadOutcome> outcome;
};

std::shared_ptr<MVPlaylistPersistence> MVPlaylistPersistence::create(
    std::shared_ptr<MVPlaylistStore> store, MVDispatchQueuePtr queue, MVPlaylistPersistenceHooks hooks)
{
    return std::shared_ptr<MVPlaylistPersistence>(
        new MVPlaylistPersistence(std::move(store), std::move(queue), std::move(hooks)));
}

MVPlaylistPersistence::MVPlaylistPersistence(
    std::shared_ptr<MVPlaylistStore> store, MVDispatchQueuePtr queue, MVPlaylistPersistenceHooks hooks)
    : m_store(std::move(store))
    , m_queue(std::move(queue))
    , m_hooks(std::move(hooks))
{
    if (!m_hooks.scheduler) {
        m_hooks.scheduler = [](double seconds, std::function<void()> block) {
            MVDispatchQueue::main()->after(seconds, std::move(block));
        };
    }
}

std::string MVPlaylistPersistence::fallbackErrorDescription()
{
    return MVLocalizedPair("歌单保存失败。", "The playlists could not be saved.");
}

bool MVPlaylistPersistence::mv_preparingForTermination() const
{
    return m_hooks.preparingForTermination && m_hooks.preparingForTermination();
}

void MVPlaylistPersistence::requestPersistPlaylistsSave()
{
    if (mv_preparingForTermination()) {
        return; // the flush at termination writes the final state
    }
    m_hasPendingPersistRequest = true;
    const uint64_t generation = ++m_pendingPersistGeneration;
    std::weak_ptr<MVPlaylistPersistence> weak = weak_from_this();
    m_hooks.scheduler(kDebounceSeconds, [weak, generation] {
        const auto self = weak.lock();
        // A later request or a flush has taken this one's place.
        if (!self || self->mv_preparingForTermination() || !self->m_hasPendingPersistRequest
            || self->m_pendingPersistGeneration != generation) {
            return;
        }
        self->m_hasPendingPersistRequest = false;
        if (self->m_hooks.scheduleTrackSearchIndexBuildIfNeeded) {
            self->m_hooks.scheduleTrackSearchIndexBuildIfNeeded();
        }
        self->persistPlaylistsIfNeeded();
    });
}

void MVPlaylistPersistence::persistPlaylistsIfNeeded()
{
    if (m_pendingLoad) {
        // The playlists in memory lack the stored ones still being read.
        m_saveRequestedDuringLoad = true;
        return;
    }
    persistPlaylistSnapshot(playlistPersistenceSnapshot(), m_pendingPersistGeneration, false);
}

std::vector<MVPlaylistPtr> MVPlaylistPersistence::playlistPersistenceSnapshot() const
{
    std::vector<MVPlaylistPtr> snapshot;
    if (!m_hooks.playlists) {
        return snapshot;
    }
    for (const MVPlaylistPtr& playlist : m_hooks.playlists()) {
        // A copy of the record: the main thread goes on renaming and editing the original while
        // the queue writes. The items themselves are shared, being immutable.
        if (playlist && !playlist->isTemporary()) {
            snapshot.push_back(std::make_shared<MVPlaylist>(*playlist));
        }
    }
    return snapshot;
}

std::optional<MVError> MVPlaylistPersistence::persistPlaylistSnapshot(
    std::vector<MVPlaylistPtr> snapshot, uint64_t generation, bool waitUntilDone)
{
    if (!m_store || !m_queue) {
        return std::nullopt;
    }
    auto outcome = std::make_shared<std::optional<MVError>>();
    std::weak_ptr<MVPlaylistPersistence> weak = weak_from_this();
    auto block = [store = m_store, snapshot = std::make_shared<std::vector<MVPlaylistPtr>>(std::move(snapshot)), weak,
                     generation, outcome, waitUntilDone, write = m_hooks.write] {
        MVError error;
        // Streamed: every item written straight from the item, the file replaced atomically.
        const bool saved = write ? write(*store, MVPlaylist::snapshots(*snapshot), &error)
                                 : store->savePlaylists(MVPlaylist::snapshots(*snapshot), &error);
        snapshot->clear();
        if (const auto self = weak.lock()) {
            std::lock_guard lock(self->m_logMutex);
            self->m_completedSaveGenerations.push_back(generation);
        }
        if (saved) {
            return;
        }
        // The log keeps the whole diagnostic (with the path); the user reads our sentence, the
        // system's text ("Read-only file system") only as its detail.
        std::fprintf(stderr, "morvane: saving the playlists failed: %s\n",
            (error.localizedDescription.empty() ? fallbackErrorDescription() : error.localizedDescription).c_str());
        error = MVSystemErrorForUser(error, fallbackErrorDescription());
        *outcome = error;
        if (waitUntilDone) {
            return; // the caller takes the error
        }
        MVDispatchQueue::main()->async([weak, error, generation] {
            if (const auto self = weak.lock()) {
                self->mv_reportSaveError(error, generation);
            }
        });
    };
    if (waitUntilDone) {
        performPlaylistPersistenceQueueSync(block);
        return *outcome;
    }
    performPlaylistPersistenceQueueAsync(std::move(block));
    return std::nullopt;
}

void MVPlaylistPersistence::mv_reportSaveError(const MVError& error, uint64_t generation)
{
    // Shown only when no save was asked for after this one: the next save writes everything again.
    if (mv_preparingForTermination() || generation < m_pendingPersistGeneration) {
        return;
    }
    if (m_hooks.showError) {
        m_hooks.showError(error.localizedDescription);
    }
}

std::optional<MVError> MVPlaylistPersistence::flushPendingPlaylistPersistence()
{
    const uint64_t generation = ++m_pendingPersistGeneration;
    m_hasPendingPersistRequest = false;
    if (!m_pendingLoad) {
        return persistPlaylistSnapshot(playlistPersistenceSnapshot(), generation, true);
    }
    std::optional<MVPlaylistLoadOutcome> loaded = mv_takeLoadForFlush();
    if (!loaded) {
        return std::nullopt; // the file was never read: it keeps what it holds
    }
    // The stored playlists follow those in memory, as the landing block would have put them.
    std::vector<MVPlaylistPtr> snapshot = playlistPersistenceSnapshot();
    std::unordered_set<std::string> identifiers;
    for (const MVPlaylistPtr& playlist : snapshot) {
        identifiers.insert(playlist->playlistID());
    }
    for (MVPlaylistPtr& playlist : loaded->playlists) {
        if (playlist && playlist->playlistID() != MVPlaylistTemporaryPlaylistID
            && identifiers.insert(playlist->playlistID()).second) {
            snapshot.push_back(std::move(playlist));
        }
    }
    return persistPlaylistSnapshot(std::move(snapshot), generation, true);
}

bool MVPlaylistPersistence::playlistFileExceedsByteLimit(uintmax_t byteLimit) const
{
    if (!m_store) {
        return false;
    }
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(m_store->storageURL().path(), error);
    return !error && size > byteLimit;
}

void MVPlaylistPersistence::loadPlaylistsAsynchronously(std::function<void(MVPlaylistLoadOutcome outcome)> didLoad)
{
    auto load = std::make_shared<PendingLoad>();
    load->didLoad = std::move(didLoad);
    if (!m_store || !m_queue) {
        load->outcome = MVPlaylistLoadOutcome();
        m_pendingLoad = load;
        MVDispatchQueue::main()->async([weak = weak_from_this(), load] {
            if (const auto self = weak.lock()) {
                self->mv_landLoad(load);
            }
        });
        return;
    }
    m_pendingLoad = load;
    m_queue->async([store = m_store, weak = weak_from_this(), load] {
        MVPlaylistLoadOutcome outcome;
        MVError error;
        outcome.playlists = store->loadPlaylists(&error);
        if (!error.domain.empty() || !error.localizedDescription.empty()) {
            outcome.error = error;
        }
        {
            std::lock_guard lock(load->mutex);
            load->outcome = std::move(outcome);
        }
        MVDispatchQueue::main()->async([weak, load] {
            if (const auto self = weak.lock()) {
                self->mv_landLoad(load);
            }
        });
    });
}

void MVPlaylistPersistence::mv_landLoad(const std::shared_ptr<PendingLoad>& load)
{
    if (m_pendingLoad != load) {
        return; // a flush took it already
    }
    std::optional<MVPlaylistLoadOutcome> outcome;
    {
        std::lock_guard lock(load->mutex);
        outcome = std::move(load->outcome);
    }
    m_pendingLoad.reset();
    if (load->didLoad && outcome) {
        load->didLoad(std::move(*outcome));
    }
    if (m_saveRequestedDuringLoad) {
        m_saveRequestedDuringLoad = false;
        requestPersistPlaylistsSave();
    }
}

std::optional<MVPlaylistLoadOutcome> MVPlaylistPersistence::mv_takeLoadForFlush()
{
    const std::shared_ptr<PendingLoad> load = std::move(m_pendingLoad);
    m_pendingLoad.reset();
    // The queue is serial: once an empty block has run there, so has the read.
    performPlaylistPersistenceQueueSync([] {});
    std::optional<MVPlaylistLoadOutcome> outcome;
    {
        std::lock_guard lock(load->mutex);
        outcome = std::move(load->outcome);
        load->outcome.reset();
    }
    if (!outcome) {
        m_pendingLoad = load; // a flush from the queue itself, ahead of the read: it still lands
    } else {
        m_saveRequestedDuringLoad = false; // the flush writes everything
    }
    return outcome;
}

void MVPlaylistPersistence::performPlaylistPersistenceQueueSync(const std::function<void()>& block)
{
    if (!block) {
        return;
    }
    if (!m_queue || m_queue->isCurrent()) {
        block();
        return;
    }
    m_queue->sync(block);
}

void MVPlaylistPersistence::performPlaylistPersistenceQueueAsync(std::function<void()> block)
{
    if (!block) {
        return;
    }
    if (!m_queue || m_queue->isCurrent()) {
        block();
        return;
    }
    m_queue->async(std::move(block));
}

std::vector<uint64_t> MVPlaylistPersistence::completedSaveGenerations() const
{
    std::lock_guard lock(m_logMutex);
    return m_completedSaveGenerations;
}

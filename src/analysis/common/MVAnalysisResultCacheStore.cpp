#include "analysis/common/MVAnalysisResultCacheStore.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <system_error>
#include <unistd.h>

#include "foundation/MVAppDirectories.h"
#include "platform/MVPlist.h"
#include "platform/MVSetAsideFile.h"

struct MVAnalysisResultCacheStore::State {
    MVDispatchQueuePtr queue;
    MVURL directory;
    MVURL fileURL;
    std::filesystem::path file;

    // Guards everything below. Held only for work in memory (and the first read of the file),
    // never while a file is written: a lookup from the interface thread never waits for a disk.
    std::mutex mutex;
    std::map<std::string, MVValue> entries;
    bool loadedFromDisk = false;
    bool dirty = false;
    bool persistScheduled = false;
    // The file on disk could not be used and is still in place: it is set aside before a write.
    bool mustSetAside = false;
    std::optional<std::filesystem::path> setAsidePath;
    uint64_t completedWrites = 0;

    State(const std::string& label, const std::string& fileName, const MVURL& cachesDirectory)
        : queue(MVDispatchQueue::createSerial(label))
        , directory(cachesDirectory)
        , fileURL(cachesDirectory.URLByAppendingPathComponent(fileName, false))
        , file(fileURL.path())
    {
    }
};

namespace {

using State = MVAnalysisResultCacheStore::State;

// Moves the file to a name no other file has; false when it could not move.
bool mv_setAside(State& state)
{
    const MVResult<std::filesystem::path> moved = MVSetAsideFile(state.file);
    if (moved) {
        state.setAsidePath = *moved;
        state.mustSetAside = false;
        return true;
    }
    if (moved.error().code == ENOENT) {
        // Gone meanwhile: nothing left to protect.
        state.mustSetAside = false;
        return true;
    }
    return false;
}

void mv_ensureLoaded(State& state)
{
    if (state.loadedFromDisk) {
        return;
    }
    state.loadedFromDisk = true;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(state.file, error))) {
        return;
    }
    const auto read = MVPlist::readFile(state.file);
    const MVValue::Dictionary* dictionary = read ? read->dictionaryIf() : nullptr;
    if (dictionary == nullptr) {
        // Unusable: keep it for the user, never write over it.
        state.mustSetAside = true;
        mv_setAside(state);
        return;
    }
    for (const auto& [key, value] : *dictionary) {
        // An entry read from the file replaces one of the same key already in memory; a value
        // that is not data is kept as it is, and no lookup accepts it.
        state.entries[key] = value;
    }
}

// On the queue. The entries are copied under the lock and written outside it.
void mv_persist(const std::shared_ptr<State>& state)
{
    State& s = *state;
    MVValue::Dictionary root;
    {
        std::lock_guard lock(s.mutex);
        s.persistScheduled = false;
        if (!s.dirty) {
            return;
        }
        if (s.mustSetAside && !mv_setAside(s)) {
            return;
        }
        root = MVValue::Dictionary(s.entries.begin(), s.entries.end());
        // A change made while the file is written marks the store dirty again and queues the
        // next write behind this one.
        s.dirty = false;
    }
    const bool written = MVEnsureDirectoryExistsAtURL(s.directory, true)
        && !MVPlist::writeFileAtomically(s.file, MVValue(std::move(root)));
    std::lock_guard lock(s.mutex);
    if (written) {
        ++s.completedWrites;
    } else {
        s.dirty = true; // kept for the next change or flush
    }
}

// Under the lock.
void mv_markDirtyAndSchedulePersist(const std::shared_ptr<State>& state)
{
    state->dirty = true;
    if (state->persistScheduled) {
        return;
    }
    state->persistScheduled = true;
    // Behind the work already queued, so that a burst of changes costs one write.
    state->queue->async([state] { mv_persist(state); });
}

void mv_sync(const State& state, const MVDispatchBlock& block)
{
    if (state.queue->isCurrent()) {
        block();
    } else {
        state.queue->sync(block);
    }
}

} // namespace

MVAnalysisResultCacheStore::MVAnalysisResultCacheStore(
    const std::string& queueLabel, const std::string& fileName, const MVURL& cachesDirectory)
    : m_state(std::make_shared<State>(queueLabel, fileName, cachesDirectory))
{
}

MVAnalysisResultCacheStore::~MVAnalysisResultCacheStore()
{
    flushPendingPersistence();
}

const MVURL& MVAnalysisResultCacheStore::cacheFileURL() const
{
    return m_state->fileURL;
}

const MVDispatchQueuePtr& MVAnalysisResultCacheStore::queue() const
{
    return m_state->queue;
}

bool MVAnalysisResultCacheStore::lookup(
    const std::string& key, const std::string& version, const ArchiveDecoder& decode)
{
    if (version.empty()) {
        return false;
    }
    State& s = *m_state;
    std::lock_guard lock(s.mutex);
    mv_ensureLoaded(s);
    const auto entry = s.entries.find(key);
    const MVValue::Data* data = entry != s.entries.end() ? entry->second.dataIf() : nullptr;
    if (data == nullptr || data->empty()) {
        return false;
    }
    const auto archive = MVPlist::parse(*data);
    const std::optional<std::string> stored = archive ? decode(*archive) : std::nullopt;
    if (stored && *stored == version) {
        return true;
    }
    s.entries.erase(entry);
    mv_markDirtyAndSchedulePersist(m_state);
    return false;
}

void MVAnalysisResultCacheStore::store(const std::string& key, ArchiveMaker makeArchive)
{
    if (!makeArchive) {
        return;
    }
    // Encoded here (one small result) so that a lookup right after finds it.
    const auto bytes = MVPlist::serializeBinary(makeArchive());
    if (!bytes || bytes->empty()) {
        return;
    }
    std::lock_guard lock(m_state->mutex);
    mv_ensureLoaded(*m_state);
    m_state->entries[key] = MVValue(std::move(*bytes));
    mv_markDirtyAndSchedulePersist(m_state);
}

bool MVAnalysisResultCacheStore::remove(const std::vector<std::string>& keys)
{
    bool removed = false;
    std::lock_guard lock(m_state->mutex);
    mv_ensureLoaded(*m_state);
    for (const std::string& key : keys) {
        removed = m_state->entries.erase(key) > 0 || removed;
    }
    if (removed) {
        mv_markDirtyAndSchedulePersist(m_state);
    }
    return removed;
}

void MVAnalysisResultCacheStore::flushPendingPersistence()
{
    mv_sync(*m_state, [&] {
        {
            std::lock_guard lock(m_state->mutex);
            mv_ensureLoaded(*m_state);
        }
        mv_persist(m_state);
    });
}

void MVAnalysisResultCacheStore::performLockedSync(const MVDispatchBlock& block)
{
    if (block) {
        mv_sync(*m_state, block);
    }
}

void MVAnalysisResultCacheStore::performLockedAsync(MVDispatchBlock block)
{
    if (!block) {
        return;
    }
    if (m_state->queue->isCurrent()) {
        block();
    } else {
        m_state->queue->async(std::move(block));
    }
}

// These three wait for the work already queued (a write under way), then read.
bool MVAnalysisResultCacheStore::hasUnsavedChanges()
{
    bool dirty = false;
    mv_sync(*m_state, [&] {
        std::lock_guard lock(m_state->mutex);
        dirty = m_state->dirty;
    });
    return dirty;
}

uint64_t MVAnalysisResultCacheStore::completedWriteCount()
{
    uint64_t count = 0;
    mv_sync(*m_state, [&] {
        std::lock_guard lock(m_state->mutex);
        count = m_state->completedWrites;
    });
    return count;
}

std::optional<std::filesystem::path> MVAnalysisResultCacheStore::setAsidePath()
{
    std::optional<std::filesystem::path> path;
    mv_sync(*m_state, [&] {
        std::lock_guard lock(m_state->mutex);
        path = m_state->setAsidePath;
    });
    return path;
}

#pragma once

// The machinery the tempo, key and loudness result stores share: one property-list file in the
// caches folder, a dictionary of cache key -> data, each value a binary property list of one
// result's archive (no header, no version field: the result's own algorithm version is the only
// versioning). The file is read once, lazily, on first use; changes are coalesced into one
// atomic write queued behind the work already on the store's serial queue.
//
// A file that cannot be read or is not a dictionary is set aside as
// "<file>.corrupt-<UTC timestamp>" before anything is written over it; while setting it aside
// fails, nothing is written and the entries live on in memory.
//
// Threads: every member may be called from any thread. The entries live in memory under a lock
// that is never held while the file is written: lookups, stores and removals take effect at once
// and never wait for the disk (only the very first use reads the file). Writes run on the
// store's serial queue; the flush and the diagnostics wait for it. A block handed to
// performLocked* from the store's own queue runs at once in place.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "platform/MVValue.h"

class MVAnalysisResultCacheStore {
public:
    // Turns an entry's archive into the algorithm version of the result it holds; none when it
    // holds no result of the store's kind.
    using ArchiveDecoder = std::function<std::optional<std::string>(const MVValue& archive)>;
    using ArchiveMaker = std::function<MVValue()>;

    // A store on `fileName` in `cachesDirectory`, on a serial queue labelled `queueLabel`.
    // Nothing is read yet.
    MVAnalysisResultCacheStore(
        const std::string& queueLabel, const std::string& fileName, const MVURL& cachesDirectory);
    // Waits for the work already queued; pending changes are written first.
    ~MVAnalysisResultCacheStore();
    MVAnalysisResultCacheStore(const MVAnalysisResultCacheStore&) = delete;
    MVAnalysisResultCacheStore& operator=(const MVAnalysisResultCacheStore&) = delete;

    const MVURL& cacheFileURL() const;
    const MVDispatchQueuePtr& queue() const;

    // True when the entry under `key` decodes and its version equals `version` (the decoder has
    // then seen it). An entry that does not decode, or holds another version, is removed and the
    // file rewritten. An empty version answers false without touching the queue or the file.
    bool lookup(const std::string& key, const std::string& version, const ArchiveDecoder& decode);
    // Archives on the calling thread and sets it as the key's entry; the write is queued. An
    // archive that cannot be written as a property list, or comes out empty, changes nothing.
    void store(const std::string& key, ArchiveMaker makeArchive);
    // Removes the entries that exist; one write for all of them. True when any was removed.
    bool remove(const std::vector<std::string>& keys);
    // Writes now when there are unsaved changes.
    void flushPendingPersistence();
    // Changes not on disk yet (also after a write that failed).
    bool hasUnsavedChanges();

    void performLockedSync(const MVDispatchBlock& block);
    void performLockedAsync(MVDispatchBlock block);

    // Diagnostics and tests: writes that reached the disk, and the path a damaged file was moved to.
    uint64_t completedWriteCount();
    std::optional<std::filesystem::path> setAsidePath();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

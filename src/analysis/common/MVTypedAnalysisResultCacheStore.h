#pragma once

// A result store for one result class, on MVAnalysisResultCacheStore. The class archives itself
// as an MVValue (`archivedValue()`), is read back through its constructor
// (`resultWithArchivedValue`, nothing when the archive is not one of it) and names the version of
// the algorithm that made it (`algorithmVersion()`). Results are encoded once when stored and
// decoded only when looked up. Thread contract: MVAnalysisResultCacheStore's.

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/common/MVAnalysisResultCacheStore.h"

template <typename Result>
concept MVArchivableAnalysisResult = requires(const Result& result, const MVValue& archive)
{
    {
        result.archivedValue()
        } -> std::convertible_to<MVValue>;
    {
        Result::resultWithArchivedValue(archive)
        } -> std::convertible_to<std::shared_ptr<const Result>>;
    {
        result.algorithmVersion()
        } -> std::convertible_to<std::string>;
};

template <typename Result> class MVTypedAnalysisResultCacheStore {
public:
    MVTypedAnalysisResultCacheStore(const std::string& queueLabel, const std::string& fileName, const MVURL& directory)
        : m_store(queueLabel, fileName, directory)
    {
    }

    // The result stored under `key` when it was made by `algorithmVersion`; a stale or damaged
    // entry is dropped. Nothing for a missing or empty version (the file is not read).
    std::shared_ptr<const Result> cachedResultForKey(const std::string& key,
        const std::optional<std::string>& algorithmVersion) requires MVArchivableAnalysisResult<Result>
    {
        if (!algorithmVersion || algorithmVersion->empty()) {
            return nullptr;
        }
        std::shared_ptr<const Result> answer;
        const bool found = m_store.lookup(key, *algorithmVersion, [&](const MVValue& archive) {
            std::shared_ptr<const Result> decoded = Result::resultWithArchivedValue(archive);
            if (!decoded) {
                return std::optional<std::string>();
            }
            std::optional<std::string> version(decoded->algorithmVersion());
            answer = std::move(decoded);
            return version;
        });
        return found ? answer : nullptr;
    }

    // Found by lookups at once; the file is written on the store's queue.
    void storeResultForKey(
        std::shared_ptr<const Result> result, const std::string& key) requires MVArchivableAnalysisResult<Result>
    {
        if (!result) {
            return;
        }
        m_store.store(key, [result = std::move(result)] { return MVValue(result->archivedValue()); });
    }

    bool removeResultsForKeys(const std::vector<std::string>& keys) { return m_store.remove(keys); }
    void flushPendingPersistence() { m_store.flushPendingPersistence(); }
    bool hasUnsavedChanges() { return m_store.hasUnsavedChanges(); }
    void performLockedSync(const MVDispatchBlock& block) { m_store.performLockedSync(block); }
    void performLockedAsync(MVDispatchBlock block) { m_store.performLockedAsync(std::move(block)); }

    const MVURL& cacheFileURL() const { return m_store.cacheFileURL(); }
    const MVDispatchQueuePtr& queue() const { return m_store.queue(); }
    // Diagnostics and tests.
    uint64_t completedWriteCount() { return m_store.completedWriteCount(); }
    std::optional<std::filesystem::path> setAsidePath() { return m_store.setAsidePath(); }

private:
    MVAnalysisResultCacheStore m_store;
};

/*
 * Maps loudness results to cache entries by turning a file URL, a metadata signature and a
 * playback channel index into one key, and leaves the storage itself to the typed base store.
 * Lookup, store and removal build the key with the same function, so a caller passes the same
 * three values to reach the same entry. Without a URL there is no key, and each of the three does
 * nothing.
 */
#include "analysis/loudness/MVLoudnessCacheStore.h"

#include "analysis/common/MVAnalysisCacheKeys.h"
#include "foundation/MVAppDirectories.h"

MVLoudnessCacheStore::MVLoudnessCacheStore(const MVURL& directory)
    : MVTypedAnalysisResultCacheStore(MVLoudnessCacheQueueLabel, MVLoudnessCacheFilename, directory)
{
}

MVLoudnessCacheStore& MVLoudnessCacheStore::sharedStore()
{
    // Never destroyed: the store outlives every caller, including work still queued at exit.
    static MVLoudnessCacheStore* const store = new MVLoudnessCacheStore(MVAppCachesDirectoryURL());
    return *store;
}

std::unique_ptr<MVLoudnessCacheStore> MVLoudnessCacheStore::createInDirectory(const MVURL& directory)
{
    return std::unique_ptr<MVLoudnessCacheStore>(new MVLoudnessCacheStore(directory));
}

std::shared_ptr<const MVLoudnessAnalysisResult> MVLoudnessCacheStore::cachedResultForFileURL(
    const std::optional<MVURL>& url, const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex,
    const std::optional<std::string>& algorithmVersion)
{
    if (!url) {
        return nullptr;
    }
    // The algorithm version is not part of the key; it goes to the base lookup beside it.
    return cachedResultForKey(
        MVLoudnessCacheKeyForFileURL(url, metadataSignature, playbackChannelIndex), algorithmVersion);
}

void MVLoudnessCacheStore::storeResult(std::shared_ptr<const MVLoudnessAnalysisResult> result,
    const std::optional<MVURL>& url, const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex)
{
    // A missing result writes nothing, so it does not clear an entry stored earlier.
    if (!result || !url) {
        return;
    }
    storeResultForKey(std::move(result), MVLoudnessCacheKeyForFileURL(url, metadataSignature, playbackChannelIndex));
}

void MVLoudnessCacheStore::removeResultForFileURL(
    const std::optional<MVURL>& url, const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex)
{
    if (!url) {
        return;
    }
    removeResultsForKeys({MVLoudnessCacheKeyForFileURL(url, metadataSignature, playbackChannelIndex)});
}

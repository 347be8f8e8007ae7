/*
 * Maps a file, its metadata signature and its playback channel to one cache key and leaves the
 * lookup, write or removal under that key to the typed base store. The three operations build the
 * key with the same function, so an entry is reached again only through a key equal to the one it
 * was stored under.
 */
#include "analysis/key/MVKeyCacheStore.h"

#include "analysis/common/MVAnalysisCacheKeys.h"
#include "foundation/MVAppDirectories.h"

MVKeyCacheStore::MVKeyCacheStore(const MVURL& directory)
    : MVTypedAnalysisResultCacheStore(MVKeyCacheQueueLabel, MVKeyCacheFilename, directory)
{
}

MVKeyCacheStore& MVKeyCacheStore::sharedStore()
{
    // Never destroyed: the store outlives every caller, including work still queued at exit.
    static MVKeyCacheStore* const store = new MVKeyCacheStore(MVAppCachesDirectoryURL());
    return *store;
}

std::unique_ptr<MVKeyCacheStore> MVKeyCacheStore::createInDirectory(const MVURL& directory)
{
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<MVKeyCacheStore>(new MVKeyCacheStore(directory));
}

std::shared_ptr<const MVKeyAnalysisResult> MVKeyCacheStore::cachedResultForFileURL(const std::optional<MVURL>& url,
    const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex,
    const std::optional<std::string>& algorithmVersion)
{
    if (!url) {
        return nullptr;
    }
    // The version is not part of the key but goes to the base lookup beside it, so results of
    // different versions for one track share a key.
    return cachedResultForKey(MVKeyCacheKeyForFileURL(url, metadataSignature, playbackChannelIndex), algorithmVersion);
}

void MVKeyCacheStore::storeResult(std::shared_ptr<const MVKeyAnalysisResult> result, const std::optional<MVURL>& url,
    const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex)
{
    if (!result || !url) {
        return;
    }
    storeResultForKey(std::move(result), MVKeyCacheKeyForFileURL(url, metadataSignature, playbackChannelIndex));
}

void MVKeyCacheStore::removeResultForFileURL(
    const std::optional<MVURL>& url, const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex)
{
    if (!url) {
        return;
    }
    removeResultsForKeys({MVKeyCacheKeyForFileURL(url, metadataSignature, playbackChannelIndex)});
}

#pragma once

// The process-wide store of key results ("KeyAnalysisCache.plist" in the caches folder,
// serial queue "com.morvane.player.key-cache"): the last result of every analysed track, by
// file, metadata signature and playback channel, valid only for the algorithm version that made
// it. The program uses sharedStore() only. Thread contract: MVAnalysisResultCacheStore's (any
// thread; lookups and removals wait for the store's queue, stores return at once).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analysis/common/MVTypedAnalysisResultCacheStore.h"
#include "analysis/key/MVKeyAnalysisResult.h"
#include "platform/MVURL.h"

class MVKeyCacheStore : public MVTypedAnalysisResultCacheStore<MVKeyAnalysisResult> {
public:
    // Made on first use in the caches folder; the same object for the life of the process.
    static MVKeyCacheStore& sharedStore();
    // A private store in another folder, for tests and tools.
    static std::unique_ptr<MVKeyCacheStore> createInDirectory(const MVURL& directory);

    // Nothing without a URL or with a missing or empty version.
    std::shared_ptr<const MVKeyAnalysisResult> cachedResultForFileURL(const std::optional<MVURL>& url,
        const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex,
        const std::optional<std::string>& algorithmVersion);
    void storeResult(std::shared_ptr<const MVKeyAnalysisResult> result, const std::optional<MVURL>& url,
        const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex);
    void removeResultForFileURL(const std::optional<MVURL>& url, const std::optional<std::string>& metadataSignature,
        int64_t playbackChannelIndex);

private:
    explicit MVKeyCacheStore(const MVURL& directory);
};

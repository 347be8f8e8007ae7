#pragma once

// The process-wide store of tempo results ("BPMAnalysisCache.plist" in the caches folder, serial
// queue "com.morvane.player.bpm-cache"): the last result of every analysed track, by file,
// metadata signature, playback channel and the meter asked for (automatic, 3/4 or 4/4), valid
// only for the algorithm version that made it. Thread contract: MVAnalysisResultCacheStore's.
//
// A template on the result class so that this layer does not depend on the tempo service: the
// program names MVBPMCacheStore (for MVBPMAnalysisResult, whose header the caller includes);
// the class must archive itself as MVTypedAnalysisResultCacheStore describes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analysis/common/MVAnalysisCacheKeys.h"
#include "analysis/common/MVTypedAnalysisResultCacheStore.h"
#include "foundation/MVAppDirectories.h"
#include "platform/MVURL.h"

template <typename Result> class MVBPMCacheStoreFor : public MVTypedAnalysisResultCacheStore<Result> {
public:
    // Made on first use in the caches folder; the same object for the life of the process.
    static MVBPMCacheStoreFor& sharedStore()
    {
        // Never destroyed: the store outlives every caller, including work still queued at exit.
        static MVBPMCacheStoreFor* const store = new MVBPMCacheStoreFor(MVAppCachesDirectoryURL());
        return *store;
    }
    // A private store in another folder, for tests and tools.
    static std::unique_ptr<MVBPMCacheStoreFor> createInDirectory(const MVURL& directory)
    {
        return std::unique_ptr<MVBPMCacheStoreFor>(new MVBPMCacheStoreFor(directory));
    }

    // Numerators other than 3 and 4 look up the automatic entry; the denominator has no effect.
    std::shared_ptr<const Result> cachedResultForFileURL(const std::optional<MVURL>& url,
        const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex,
        int64_t preferredMeterNumerator, int64_t preferredMeterDenominator,
        const std::optional<std::string>& algorithmVersion)
    {
        if (!url) {
            return nullptr;
        }
        return this->cachedResultForKey(MVBPMCacheKeyForFileURL(url, metadataSignature, playbackChannelIndex,
                                            preferredMeterNumerator, preferredMeterDenominator),
            algorithmVersion);
    }
    void storeResult(std::shared_ptr<const Result> result, const std::optional<MVURL>& url,
        const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex,
        int64_t preferredMeterNumerator, int64_t preferredMeterDenominator)
    {
        if (!result || !url) {
            return;
        }
        this->storeResultForKey(std::move(result),
            MVBPMCacheKeyForFileURL(
                url, metadataSignature, playbackChannelIndex, preferredMeterNumerator, preferredMeterDenominator));
    }
    // The automatic, 3/4 and 4/4 entries of the track, with one write when any existed.
    void removeAllResultsForFileURL(const std::optional<MVURL>& url,
        const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex)
    {
        if (!url) {
            return;
        }
        std::vector<std::string> keys;
        for (const int64_t numerator : {0, 3, 4}) {
            keys.push_back(MVBPMCacheKeyForFileURL(url, metadataSignature, playbackChannelIndex, numerator, 4));
        }
        this->removeResultsForKeys(keys);
    }

private:
    explicit MVBPMCacheStoreFor(const MVURL& directory)
        : MVTypedAnalysisResultCacheStore<Result>(MVBPMCacheQueueLabel, MVBPMCacheFilename, directory)
    {
    }
};

// The tempo service's result (its own header defines it).
class MVBPMAnalysisResult;
using MVBPMCacheStore = MVBPMCacheStoreFor<MVBPMAnalysisResult>;

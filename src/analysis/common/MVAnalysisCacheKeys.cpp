/*
 * Builds the text keys for cached tempo, key and loudness results. They share mv_trackKey, so
 * changing its format changes all three and entries saved under the old text are no longer found.
 * The tempo key also carries the meter, reduced first to the supported ones.
 */
#include "analysis/common/MVAnalysisCacheKeys.h"

#include "foundation/MVFileLocation.h"

const std::string MVBPMCacheFilename = "BPMAnalysisCache.plist";
const std::string MVKeyCacheFilename = "KeyAnalysisCache.plist";
const std::string MVLoudnessCacheFilename = "LoudnessAnalysisCache.plist";
const std::string MVBPMCacheQueueLabel = "com.morvane.player.bpm-cache";
const std::string MVKeyCacheQueueLabel = "com.morvane.player.key-cache";
const std::string MVLoudnessCacheQueueLabel = "com.morvane.player.loudness-cache";

namespace {

std::string mv_trackKey(
    const std::optional<MVURL>& url, const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex)
{
    return MVNormalizedPathKeyForURL(url) + "|" + metadataSignature.value_or(std::string()) + "|"
        + std::to_string(playbackChannelIndex);
}

} // namespace

int64_t MVSupportedMeterCacheNumerator(int64_t numerator)
{
    return numerator == 3 || numerator == 4 ? numerator : 0;
}

std::string MVKeyCacheKeyForFileURL(
    const std::optional<MVURL>& url, const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex)
{
    return mv_trackKey(url, metadataSignature, playbackChannelIndex);
}

// Equal to the key above for the same arguments, so the two kinds of result must stay in separate
// stores.
std::string MVLoudnessCacheKeyForFileURL(
    const std::optional<MVURL>& url, const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex)
{
    return mv_trackKey(url, metadataSignature, playbackChannelIndex);
}

std::string MVBPMCacheKeyForFileURL(const std::optional<MVURL>& url,
    const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex, int64_t preferredMeterNumerator,
    int64_t)
{
    // Unsupported meters share the automatic entry: 3 gives "3/4", while 6 becomes 0 and gives
    // "auto".
    const int64_t numerator = MVSupportedMeterCacheNumerator(preferredMeterNumerator);
    const std::string meter = numerator == 0 ? "auto" : std::to_string(numerator) + "/4";
    return mv_trackKey(url, metadataSignature, playbackChannelIndex) + "|" + meter;
}

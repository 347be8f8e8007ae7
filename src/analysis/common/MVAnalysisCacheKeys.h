#pragma once

// Names and keys of the three analysis result stores. A track is identified by the normalized
// path of its file, its metadata signature and its playback channel; a tempo result also by the
// meter asked for: "/Music/a.flac|sig|9223372036854775807|auto" for tempo,
// "/Music/a.flac|sig|9223372036854775807" for key and loudness. The callers also use these keys
// as identities of the analyses they have in flight. Pure functions, any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/MVURL.h"

extern const std::string MVBPMCacheFilename; // "BPMAnalysisCache.plist"
extern const std::string MVKeyCacheFilename; // "KeyAnalysisCache.plist"
extern const std::string MVLoudnessCacheFilename; // "LoudnessAnalysisCache.plist"
extern const std::string MVBPMCacheQueueLabel; // "com.morvane.player.bpm-cache"
extern const std::string MVKeyCacheQueueLabel; // "com.morvane.player.key-cache"
extern const std::string MVLoudnessCacheQueueLabel; // "com.morvane.player.loudness-cache"

// 3 and 4 stay; every other numerator becomes 0 (automatic).
int64_t MVSupportedMeterCacheNumerator(int64_t numerator);

// "<path key>|<signature>|<channel>"; a missing signature is "".
std::string MVKeyCacheKeyForFileURL(
    const std::optional<MVURL>& url, const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex);
std::string MVLoudnessCacheKeyForFileURL(
    const std::optional<MVURL>& url, const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex);
// "<path key>|<signature>|<channel>|<meter>", the meter "auto", "3/4" or "4/4"; the denominator
// does not enter the key.
std::string MVBPMCacheKeyForFileURL(const std::optional<MVURL>& url,
    const std::optional<std::string>& metadataSignature, int64_t playbackChannelIndex, int64_t preferredMeterNumerator,
    int64_t preferredMeterDenominator);

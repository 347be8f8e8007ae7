#pragma once

// Turns an audio file into analysis audio (BeatwrightDecodedPCM): the file is decoded in its
// own channel layout chunk by chunk, each chunk reduced to a mono mean and to its first two
// channels, both resampled to 22,050 Hz by streaming resamplers, so the full-rate audio is
// never held whole. Only the mono signal stays in memory (at most 159 MB); the channel pair
// goes to an unnamed file in the caches folder as it is made (in memory when the program's
// options give no folder or none can be made). At most the first 30 minutes are decoded; the
// record says when the file was cut. With the decoded-audio cache switched on, an
// unchanged file is read back from the cache instead.
//
// Runs synchronously on the calling thread (the tempo analysis thread, never the interface
// thread); separate calls are independent.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "analysis/tempo/BeatwrightDecodedPCM.h"
#include "analysis/tempo/BeatwrightJSON.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"

// The longest stretch of a file that is analysed, in seconds.
inline constexpr double BeatwrightMaximumAnalysisSeconds = 30.0 * 60.0;
// Error code (domain BeatwrightErrorDomain) when the analysis buffers cannot be allocated.
inline constexpr int64_t BeatwrightErrorOutOfMemory = 12;

struct BeatwrightDecodeOptions {
    double maximumSeconds = BeatwrightMaximumAnalysisSeconds;
    bool cacheEnabled = false;
    std::optional<MVURL> cacheFolder; // none: no cache
    uint64_t cacheCapacityBytes = 0;
    // Where the channel pair is kept while the analysis runs (none: in memory). Ignored when the
    // cache is on, which keeps it whole to store it.
    std::optional<std::filesystem::path> spillFolder;
};

// The options of the program: the 30-minute limit and the cache as the environment switches it.
BeatwrightDecodeOptions BeatwrightDefaultDecodeOptions();

// A new record, or the decoder's error (the file cannot be opened or a chunk fails to decode;
// nothing is cached then), or code 12 when the buffers cannot be allocated.
MVResult<std::shared_ptr<BeatwrightDecodedPCM>> BeatwrightDecodeAnalysisPCM(const MVURL& url);
MVResult<std::shared_ptr<BeatwrightDecodedPCM>> BeatwrightDecodeAnalysisPCM(
    const MVURL& url, const BeatwrightDecodeOptions& options);

// Reserves room for `seconds` of analysis audio (mono, and `channelCount` interleaved channels)
// in the two arrays; code 12 when that cannot be allocated or the size is not representable.
std::optional<MVError> BeatwrightReserveAnalysisBuffers(
    std::vector<float>& mono, std::vector<float>& stereo, double seconds, uint32_t channelCount);

// Puts the decode's own counters into an analysis's counters dictionary: nothing for a whole
// file; for a cut one "decodeTruncated" 1, "decodeAnalysedSeconds" and "decodeSourceSeconds".
void BeatwrightNoteDecodeCounters(const BeatwrightDecodedPCM& record, BeatwrightJSON& counters);

// In place: a DC-blocking filter (factor 0.995), mean removal, then scaling to a peak of 1
// unless the peak is not above the float epsilon. Nothing for no samples.
void BeatwrightNormalizeFloatBuffer(float* samples, uint64_t count);

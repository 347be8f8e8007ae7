#pragma once

// Turns an audio (or Standard MIDI) file into the overview the waveform view draws: n values
// from 0 to 1 for mono, 2n interleaved left/right values for stereo, one per slice of the
// file's duration. Reads the file itself with FFmpeg (local files only), keeps only magnitudes
// per slice, reports progress with occasional partial results, honours cancellation, and keeps
// every complete result in the disk cache (MVWaveformCache.h), so a second request for the same
// file, count, layout and channel is answered from disk.
//
// Static members only; every call is synchronous and thread-safe (run it on a background queue,
// several at once are fine). Handlers are called on the calling thread, from inside the call.
// Errors are in "com.morvane.waveform" (FFmpeg's code where FFmpeg failed), allocation failures
// NSPOSIXErrorDomain 12.

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/waveform/MVWaveformTypes.h"
#include "platform/MVError.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"

class MVWaveformAnalyzer {
public:
    MVWaveformAnalyzer() = delete;

    // The key of the cache signature for exactly these arguments (the layout is not resolved);
    // none for a missing or non-file URL.
    static std::optional<std::string> cacheKeyForURL(const std::optional<MVURL>& url, uint64_t sampleCount,
        int64_t channelLayout, int64_t selectedChannelIndex = MVNotFound);

    // The waveform: the samples, an empty result (sampleCount 0, or not a file URL), or null —
    // with `error` set on failure, without after cancellation. A selected channel (anything but
    // MVNotFound) is analysed alone, as mono. After a read or decode failure part-way through,
    // the part read so far comes back as a full-length result without an error, but is not
    // cached, so that the next request tries the whole file again.
    static MVWaveformSamples waveformSamplesForURL(const std::optional<MVURL>& url, uint64_t sampleCount,
        int64_t channelLayout, int64_t selectedChannelIndex = MVNotFound,
        MVWaveformProgressHandler progressHandler = {}, MVWaveformCancellationHandler cancellationHandler = {},
        MVError* error = nullptr);
};

// The extraction itself, without the cache. `complete` is false for a part-way result after a
// failure. `resolvedLayout` is the layout analysed (0 or 1).
struct MVWaveformComputation {
    MVWaveformSamples samples;
    int64_t resolvedLayout = 0;
    bool complete = false;
};
// Fastest mixes frames that need no resampling itself (MVWaveformFrameMixer.h) and reads a long
// seekable FLAC or PCM file in parts on several threads at once (each slice read by one part,
// so the values are those of one pass); Sequential does the same in one pass; Resampler leaves
// all conversion and mixing to the resampler (the reference the fast road is tested against).
enum class MVWaveformMixingPath { Fastest, Sequential, Resampler };
struct MVWaveformProgressContext;
MVWaveformComputation MVWaveformAnalyzerComputeData(const std::string& path, uint64_t sampleCount, int64_t layout,
    int64_t selectedChannelIndex, MVWaveformProgressContext* context, MVError* error,
    MVWaveformMixingPath mixingPath = MVWaveformMixingPath::Fastest);
// The error of a failed FFmpeg call: `code` unchanged, `message` plus FFmpeg's text.
MVError MVWaveformAnalyzerNSErrorFromCode(int code, const std::string& message);

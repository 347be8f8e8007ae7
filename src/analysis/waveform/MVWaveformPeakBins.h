#pragma once

// The per-slice statistics the waveform extraction keeps while it decodes, the finalisation
// that turns them into values from 0 to 1, and the throttled progress publication.
//
// Binned mode (the file's length is known): every slice keeps its largest magnitude, the sum of
// squares and the count. Chunk mode (length unknown): one maximum per 32 samples, stretched over
// the requested count at the end. Everything here belongs to one request on one thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/waveform/MVWaveformTypes.h"
#include "platform/MVError.h"

extern "C" {
struct AVFormatContext;
struct AVFrame;
struct SwrContext;
}

inline constexpr uint32_t MVWaveformChunkLength = 32;

struct MVWaveformPeakBins {
    std::vector<float> peaks;
    std::vector<double> sumSquares;
    std::vector<uint32_t> counts;
    bool chunkMode = false;
    std::vector<float> chunkPeaks;
    uint32_t pendingChunkCount = 0;
    float pendingChunkPeak = 0.0f;

    // n zeroed bins; none when the memory cannot be had.
    static std::optional<MVWaveformPeakBins> make(uint64_t n, bool chunkMode);
};

// One request's handlers and publication throttle. `clock` gives seconds on a monotonic scale.
struct MVWaveformProgressContext {
    MVWaveformProgressHandler progressHandler;
    MVWaveformCancellationHandler cancellationHandler;
    double lastProgress = -1.7976931348623157e308;
    double lastProgressTime = 0.0;
    double lastSamplesProgress = -1.7976931348623157e308;
    double lastSamplesTime = 0.0;
    std::function<double()> clock;

    double now() const;
};

// Adds `frames` converted samples (interleaved pairs when `right` is given) starting at resampled
// position `start` to the bins; `processedSamples` becomes at least start + frames.
void MVWaveformAnalyzerAddConvertedSamples(const float* samples, int64_t frames, int64_t start, uint64_t n,
    int64_t expectedTotalSamples, int64_t& processedSamples, MVWaveformPeakBins& left, MVWaveformPeakBins* right);

// The same for separate left and right arrays (right null for mono).
void MVWaveformAnalyzerAddPlanarSamples(const float* leftSamples, const float* rightSamples, int64_t frames,
    int64_t start, uint64_t n, int64_t expectedTotalSamples, int64_t& processedSamples, MVWaveformPeakBins& left,
    MVWaveformPeakBins* right);
// Where a frame starts in resampled samples: its timestamp when it has one, else `processedSamples`.
int64_t MVWaveformAnalyzerFrameStart(
    const AVFrame* frame, int64_t processedSamples, int outputRate, double timeBaseSeconds, bool hasTimeBase);

// Converts one decoded frame with the resampler into `scratch` and adds it to the bins; false,
// with `error` set, only when the conversion fails.
bool MVWaveformAnalyzerAppendFramePeaks(const AVFrame* frame, SwrContext* resampler, int outputRate,
    double timeBaseSeconds, bool hasTimeBase, uint64_t n, int64_t expectedTotalSamples, int64_t& processedSamples,
    std::vector<float>& scratch, MVWaveformPeakBins& left, MVWaveformPeakBins* right, MVError* error);

// n values of one channel (chunk list stretched, or peak blended with RMS), lightly smoothed.
std::vector<float> MVWaveformAnalyzerFinalizedDataFromBins(const MVWaveformPeakBins& bins, uint64_t n);
// 2n interleaved values; a channel that finalises empty is replaced by the other one.
std::vector<float> MVWaveformAnalyzerStereoDataFromDualChannelBins(
    const MVWaveformPeakBins& left, const MVWaveformPeakBins& right, uint64_t n);
std::vector<float> MVWaveformAnalyzerStereoDataFromMonoData(const std::vector<float>& mono);
// The result as it stands, closing open chunks first; null when n is 0.
MVWaveformSamples MVWaveformAnalyzerBestEffortDataFromCurrentBins(
    MVWaveformPeakBins& left, MVWaveformPeakBins* right, uint64_t n);

// processed / total when both are positive, else the input's byte position over its size
// (when it has one), else 0; clamped to 0...1.
double MVWaveformAnalyzerCurrentProgress(AVFormatContext* input, int64_t processed, int64_t total);
// Calls the progress handler when due (2 % or 0.08 s since the last call, always when final),
// with a partial result when one is due (3 % or 1/12 s).
void MVWaveformAnalyzerPublishIfNeeded(MVWaveformProgressContext* context, AVFormatContext* input,
    const MVWaveformPeakBins& left, const MVWaveformPeakBins* right, uint64_t n, int64_t processed, int64_t total,
    bool isFinal);
// The same with the partial result made by `currentSamples` only when one is due.
void MVWaveformAnalyzerPublishIfNeeded(MVWaveformProgressContext* context, AVFormatContext* input,
    const std::function<std::vector<float>()>& currentSamples, int64_t processed, int64_t total, bool isFinal);
bool MVWaveformAnalyzerShouldCancel(MVWaveformProgressContext* context);

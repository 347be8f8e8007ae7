#pragma once

// True peak and loudness range. The true peak oversamples the decoded audio with
// libswresample (its default filter) and keeps the largest absolute value, never below the
// largest sample itself. The loudness range is the spread between the 10th and 95th
// percentiles of the gated short-term loudness values. Caller-owned state; any thread, one
// state per measurement.

#include <cstdint>
#include <vector>

#include "media/MVFFmpegHandles.h"
#include "platform/MVError.h"

// The oversampled rate: 4x up to 48 kHz, 2x up to 96 kHz, the rate itself above (192000 for a
// rate that is not positive).
int32_t MVLoudnessAnalyzerTruePeakSampleRate(int32_t sampleRate);

// Peak state of one measurement. `outputBuffer` holds channel count x `outputCapacityFrames`
// floats and only grows.
struct MVLoudnessTruePeakState {
    double peak = 0.0;
    MVSwrContextHandle resampler;
    std::vector<float> outputBuffer;
    int64_t outputCapacityFrames = 0;
};

// Sets an allocated resampler up for interleaved float at the two rates; 1018 for a missing
// context or a count or rate that is not positive, 1019 when libswresample refuses.
std::optional<MVError> MVLoudnessAnalyzerConfigureTruePeakResampler(
    SwrContext* resampler, int64_t channelCount, int32_t inputRate, int32_t outputRate);
// Allocates and configures the resampler when `inputRate` is below `outputRate` (none is
// needed otherwise); 1004 when it cannot be allocated.
std::optional<MVError> MVLoudnessAnalyzerPrepareTruePeak(
    MVLoudnessTruePeakState& state, int64_t channelCount, int32_t inputRate, int32_t outputRate);

// Raises `peak` to the largest absolute sample. Does nothing when a pointer is missing or a
// count is not positive.
void MVLoudnessAnalyzerAccumulateTruePeakSamples(
    const float* samples, int64_t frameCount, int64_t channelCount, double* peak);
// Oversamples one chunk (or, without a resampler, reads it as it is) and raises the peak;
// 1020 when the resampler fails.
std::optional<MVError> MVLoudnessAnalyzerAccumulateTruePeakChunk(MVLoudnessTruePeakState& state, const float* samples,
    int64_t frameCount, int64_t channelCount, int32_t inputRate, int32_t outputRate);
// Drains what the resampler still holds at the end of the stream; 1021 when it fails.
std::optional<MVError> MVLoudnessAnalyzerFlushTruePeakResampler(
    MVLoudnessTruePeakState& state, int64_t channelCount, int32_t inputRate, int32_t outputRate);

// Grows `buffer` to hold `neededFrames` of `channelCount` channels: the largest of the need,
// twice the old capacity and 8192 frames. 1016 without a buffer or capacity place, 1017 when
// the memory cannot be had (buffer and capacity unchanged).
std::optional<MVError> MVLoudnessAnalyzerEnsureFloatBufferCapacity(
    std::vector<float>* buffer, int64_t* capacityFrames, int64_t neededFrames, int64_t channelCount);

// The loudness range in LU of the short-term window powers (0 in every degenerate case).
double MVLoudnessAnalyzerLoudnessRangeLUFromShortTermMeanPowers(const std::vector<double>& shortTermPowers);
// -1, 0 or 1: ascending order.
int MVLoudnessAnalyzerCompareDoubles(double first, double second);
// Linear interpolation between the two closest ranks of ascending values.
double MVLoudnessAnalyzerPercentileFromSortedValues(const double* values, int64_t count, double fraction);

/*
 * Gathers sample magnitudes into bins or chunks and turns them into the n values of a waveform.
 * When the expected total is known, each sample goes straight to the bin of its position;
 * otherwise peaks of fixed-length chunks are collected and spread over n values at the end. Both
 * the interleaved and the planar entry point lead to mv_addSamples, which also moves
 * processedSamples forward. The finalising functions read the bins without changing them, so the
 * publishing functions can show an unfinished waveform while samples are still being added.
 */
#include "analysis/waveform/MVWaveformPeakBins.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include "foundation/MVFFmpegErrors.h"

namespace {

// The first pair limits how often the progress handler is called, the second how often such a call
// also carries samples, which cost a pass over all bins.
constexpr double kPeakBinsProgressStep = 0.02;
constexpr double kPeakBinsProgressInterval = 0.08;
constexpr double kSamplesStep = 0.03;
constexpr double kSamplesInterval = 1.0 / 12.0;

inline float mv_magnitude(float sample)
{
    return std::fabs(sample);
}

// The bin of resampled position q: floor(q * n / total), at most n - 1.
inline int64_t mv_binForPosition(int64_t q, int64_t n, int64_t total)
{
    // The product can exceed 64 bits, hence the 128-bit step. Positions at or past the expected
    // total fall into the last bin.
    const __int128 bin = static_cast<__int128>(q) * n / total;
    return bin >= n - 1 ? n - 1 : static_cast<int64_t>(bin);
}

// The first position of bin b + 1: ceil((b + 1) * total / n).
inline int64_t mv_nextBinStart(int64_t bin, int64_t n, int64_t total)
{
    // Adding n - 1 before dividing rounds up, which makes this the exact counterpart of
    // mv_binForPosition. With n = 3 and total = 10 the bins start at 0, 4 and 7.
    const __int128 numerator = static_cast<__int128>(bin + 1) * total + (n - 1);
    return static_cast<int64_t>(numerator / n);
}

using MVFloat4 = float __attribute__((vector_size(16)));
using MVDouble2 = double __attribute__((vector_size(16)));
using MVInt4 = int32_t __attribute__((vector_size(16)));

// The largest magnitude and the sum of squares (in double precision) of `count` samples taken
// every `stride` floats, folded into `peak` and `sum`. Independent accumulators keep the
// additions from waiting on each other (and, for contiguous samples, run four lanes at once);
// the order of the additions only moves the last bits of an RMS that never exceeds the peak.
void mv_accumulateRun(const float* samples, int64_t count, int stride, float& peak, double& sum)
{
    int64_t j = 0;
    // Lane 0 starts from the caller's values and the others from zero, so the merge at the end
    // counts the earlier samples once.
    float p0 = peak, p1 = 0.0f, p2 = 0.0f, p3 = 0.0f;
    double s0 = sum, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    if (stride == 1 && count >= 8) {
        MVFloat4 peaks = {0.0f, 0.0f, 0.0f, 0.0f};
        MVDouble2 low = {0.0, 0.0};
        MVDouble2 high = {0.0, 0.0};
        // Clearing the sign bit of each 32-bit float gives its magnitude.
        const MVInt4 magnitudeMask = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
        for (; j + 4 <= count; j += 4) {
            MVFloat4 x;
            std::memcpy(&x, samples + j, sizeof x);
            const MVFloat4 a = reinterpret_cast<MVFloat4>(reinterpret_cast<MVInt4>(x) & magnitudeMask);
            // A comparison with NaN is false, so a NaN sample leaves the peak alone, though it
            // does enter the sum of squares.
            peaks = a > peaks ? a : peaks;
            // Widened to double before squaring, so that small squares are not lost in a long sum.
            const MVDouble2 a01 = __builtin_convertvector(__builtin_shufflevector(a, a, 0, 1), MVDouble2);
            const MVDouble2 a23 = __builtin_convertvector(__builtin_shufflevector(a, a, 2, 3), MVDouble2);
            low += a01 * a01;
            high += a23 * a23;
        }
        p0 = peaks[0] > p0 ? peaks[0] : p0;
        p1 = peaks[1];
        p2 = peaks[2];
        p3 = peaks[3];
        s1 = low[0] + low[1];
        s2 = high[0] + high[1];
    }
    // Does the bulk of strided samples. After the vector loop fewer than four samples are left, so
    // this loop is then passed over.
    for (; j + 4 <= count; j += 4) {
        const float a0 = std::fabs(samples[stride * j]);
        const float a1 = std::fabs(samples[stride * (j + 1)]);
        const float a2 = std::fabs(samples[stride * (j + 2)]);
        const float a3 = std::fabs(samples[stride * (j + 3)]);
        p0 = a0 > p0 ? a0 : p0;
        p1 = a1 > p1 ? a1 : p1;
        p2 = a2 > p2 ? a2 : p2;
        p3 = a3 > p3 ? a3 : p3;
        s0 += static_cast<double>(a0) * static_cast<double>(a0);
        s1 += static_cast<double>(a1) * static_cast<double>(a1);
        s2 += static_cast<double>(a2) * static_cast<double>(a2);
        s3 += static_cast<double>(a3) * static_cast<double>(a3);
    }
    for (; j < count; ++j) {
        const float a = std::fabs(samples[stride * j]);
        p0 = a > p0 ? a : p0;
        s0 += static_cast<double>(a) * static_cast<double>(a);
    }
    p0 = p1 > p0 ? p1 : p0;
    p2 = p3 > p2 ? p3 : p2;
    peak = p2 > p0 ? p2 : p0;
    sum = (s0 + s1) + (s2 + s3);
}

// The pending count and peak describe the open chunk and live in the bins, so a chunk can run on
// from one frame to the next.
void mv_addChunkSample(MVWaveformPeakBins& bins, float magnitude)
{
    if (magnitude > bins.pendingChunkPeak) {
        bins.pendingChunkPeak = magnitude;
    }
    if (++bins.pendingChunkCount == MVWaveformChunkLength) {
        // Limited to 1 here, so chunk values need no further limit when they are finalised.
        bins.chunkPeaks.push_back(std::min(bins.pendingChunkPeak, 1.0f));
        bins.pendingChunkCount = 0;
        bins.pendingChunkPeak = 0.0f;
    }
}

void mv_closeOpenChunk(MVWaveformPeakBins& bins)
{
    if (!bins.chunkMode) {
        return;
    }
    // A partly filled chunk is stored as it stands, and input without samples still gets one chunk
    // of 0. A second call adds nothing, but samples added after a close begin a new chunk.
    if (bins.pendingChunkCount != 0 || bins.chunkPeaks.empty()) {
        bins.chunkPeaks.push_back(std::min(bins.pendingChunkPeak, 1.0f));
        bins.pendingChunkCount = 0;
        bins.pendingChunkPeak = 0.0f;
    }
}

std::vector<float> mv_resultOfBins(const MVWaveformPeakBins& left, const MVWaveformPeakBins* right, uint64_t n)
{
    return right != nullptr ? MVWaveformAnalyzerStereoDataFromDualChannelBins(left, *right, n)
                            : MVWaveformAnalyzerFinalizedDataFromBins(left, n);
}

} // namespace

// None when the memory cannot be had or n exceeds what a vector can hold, so an oversized request
// does not throw at the caller.
std::optional<MVWaveformPeakBins> MVWaveformPeakBins::make(uint64_t n, bool chunkMode)
{
    try {
        MVWaveformPeakBins bins;
        bins.peaks.assign(n, 0.0f);
        bins.sumSquares.assign(n, 0.0);
        bins.counts.assign(n, 0);
        bins.chunkMode = chunkMode;
        return bins;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

double MVWaveformProgressContext::now() const
{
    // An injected clock replaces the steady one, which lets the throttling be driven without
    // waiting.
    if (clock) {
        return clock();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

// `left` and `right` (null for mono) with `stride` floats between consecutive samples.
void mv_addSamples(const float* leftSamples, const float* rightSamples, int stride, int64_t frames, int64_t start,
    uint64_t n, int64_t expectedTotalSamples, int64_t& processedSamples, MVWaveformPeakBins& left,
    MVWaveformPeakBins* right)
{
    // Nothing is stored, but the position still advances. Negative frame counts are treated as 0.
    if (frames <= 0 || n == 0) {
        processedSamples = std::max(processedSamples, start + std::max<int64_t>(frames, 0));
        return;
    }
    if (expectedTotalSamples > 0) {
        // Binned: walk bin by bin, so that the division happens once per bin rather than once per
        // sample; the statistics of a bin are kept in registers meanwhile.
        const int64_t count = static_cast<int64_t>(n);
        int64_t i = 0;
        while (i < frames) {
            // With n = 3 and a total of 10, a frame of 5 samples starting at 2 is split in two:
            // positions 2 and 3 go to bin 0, positions 4 to 6 to bin 1.
            const int64_t bin = mv_binForPosition(start + i, count, expectedTotalSamples);
            int64_t end = frames;
            // The last bin has no upper limit and takes the rest of the frame, so audio longer
            // than expected is kept. For the other bins the next start lies past the current
            // position, so the loop always moves on.
            if (bin < count - 1) {
                end = std::min(frames, mv_nextBinStart(bin, count, expectedTotalSamples) - start);
            }
            mv_accumulateRun(leftSamples + stride * i, end - i, stride, left.peaks[bin], left.sumSquares[bin]);
            left.counts[bin] += static_cast<uint32_t>(end - i);
            if (right != nullptr) {
                mv_accumulateRun(rightSamples + stride * i, end - i, stride, right->peaks[bin], right->sumSquares[bin]);
                right->counts[bin] += static_cast<uint32_t>(end - i);
            }
            i = end;
        }
    } else {
        // Without an expected total there is no bin to compute, so positions play no part and
        // samples are chunked in order of arrival.
        for (int64_t j = 0; j < frames; ++j) {
            mv_addChunkSample(left, mv_magnitude(leftSamples[stride * j]));
            if (right != nullptr) {
                mv_addChunkSample(*right, mv_magnitude(rightSamples[stride * j]));
            }
        }
    }
    // This is the furthest position reached, not a sum, so a frame that overlaps earlier ones does
    // not pull it back.
    processedSamples = std::max(processedSamples, start + frames);
}

} // namespace

void MVWaveformAnalyzerAddConvertedSamples(const float* samples, int64_t frames, int64_t start, uint64_t n,
    int64_t expectedTotalSamples, int64_t& processedSamples, MVWaveformPeakBins& left, MVWaveformPeakBins* right)
{
    // Two channels are interleaved, so the right one starts one float later and both advance by 2.
    // Whether `right` is given must therefore match the channel count of `samples`.
    mv_addSamples(samples, right != nullptr ? samples + 1 : nullptr, right != nullptr ? 2 : 1, frames, start, n,
        expectedTotalSamples, processedSamples, left, right);
}

void MVWaveformAnalyzerAddPlanarSamples(const float* leftSamples, const float* rightSamples, int64_t frames,
    int64_t start, uint64_t n, int64_t expectedTotalSamples, int64_t& processedSamples, MVWaveformPeakBins& left,
    MVWaveformPeakBins* right)
{
    mv_addSamples(leftSamples, rightSamples, 1, frames, start, n, expectedTotalSamples, processedSamples, left, right);
}

int64_t MVWaveformAnalyzerFrameStart(
    const AVFrame* frame, int64_t processedSamples, int outputRate, double timeBaseSeconds, bool hasTimeBase)
{
    // Without a usable timestamp the frame follows on from the furthest position so far.
    int64_t start = processedSamples;
    int64_t timestamp = frame->best_effort_timestamp;
    if (timestamp == AV_NOPTS_VALUE) {
        timestamp = frame->pts;
    }
    if (timestamp != AV_NOPTS_VALUE && hasTimeBase) {
        const double seconds = static_cast<double>(timestamp) * timeBaseSeconds;
        // A negative time is ignored, since it would lead to a negative bin index. Otherwise
        // timestamp 1024 in a time base of 1/48000 s, at an output rate of 24000, starts at 512.
        if (seconds >= 0) {
            start = std::llround(seconds * outputRate);
        }
    }
    return start;
}

bool MVWaveformAnalyzerAppendFramePeaks(const AVFrame* frame, SwrContext* resampler, int outputRate,
    double timeBaseSeconds, bool hasTimeBase, uint64_t n, int64_t expectedTotalSamples, int64_t& processedSamples,
    std::vector<float>& scratch, MVWaveformPeakBins& left, MVWaveformPeakBins* right, MVError* error)
{
    const int frameRate = frame->sample_rate > 0 ? frame->sample_rate : outputRate;
    // Room for what the resampler still holds plus this frame, rounded up: 1024 samples from 48000
    // to 44100 Hz with nothing held are 940.8, so 941.
    const int64_t room
        = av_rescale_rnd(swr_get_delay(resampler, frameRate) + frame->nb_samples, outputRate, frameRate, AV_ROUND_UP);
    if (room <= 0) {
        return true;
    }
    const size_t channels = right != nullptr ? 2 : 1;
    const size_t needed = static_cast<size_t>(room) * channels;
    // The caller's buffer only grows, so it can be reused from frame to frame.
    if (scratch.size() < needed) {
        scratch.resize(needed);
    }
    // One plane pointer is passed, so the resampler must be set up for packed float, with two
    // channels when `right` is given and one otherwise.
    uint8_t* output = reinterpret_cast<uint8_t*>(scratch.data());
    const int converted = swr_convert(resampler, &output, static_cast<int>(std::min<int64_t>(room, INT32_MAX)),
        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0) {
        if (error != nullptr) {
            *error = MVFFmpegCreateError(MVWaveformAnalyzerErrorDomain, converted, "波形重采样失败。");
        }
        return false;
    }
    const int64_t start
        = MVWaveformAnalyzerFrameStart(frame, processedSamples, outputRate, timeBaseSeconds, hasTimeBase);
    MVWaveformAnalyzerAddConvertedSamples(
        scratch.data(), converted, start, n, expectedTotalSamples, processedSamples, left, right);
    return true;
}

std::vector<float> MVWaveformAnalyzerFinalizedDataFromBins(const MVWaveformPeakBins& bins, uint64_t n)
{
    std::vector<float> values(n, 0.0f);
    if (bins.chunkMode) {
        const size_t m = bins.chunkPeaks.size();
        for (uint64_t i = 0; i < n; ++i) {
            // Value i covers chunks s up to but not including e. Five chunks over 2 values are
            // split into 0-1 and 2-4. With fewer chunks than values, e is raised to take at least
            // one, so 2 chunks over 4 values appear twice each. Without chunks the value stays 0.
            const size_t s = static_cast<size_t>(std::floor(static_cast<double>(i) * m / static_cast<double>(n)));
            size_t e = static_cast<size_t>(std::floor(static_cast<double>(i + 1) * m / static_cast<double>(n)));
            if (e <= s) {
                e = std::min(m, s + 1);
            }
            float value = 0.0f;
            for (size_t c = s; c < e && c < m; ++c) {
                value = std::max(value, bins.chunkPeaks[c]);
            }
            values[i] = value;
        }
    } else if (bins.sumSquares.size() >= n && bins.counts.size() >= n && bins.peaks.size() >= n) {
        for (uint64_t i = 0; i < n; ++i) {
            // An empty bin would divide by zero; it counts as silence.
            const float rms = bins.counts[i] == 0
                ? 0.0f
                : static_cast<float>(std::sqrt(bins.sumSquares[i] / static_cast<double>(bins.counts[i])));
            const float peak = bins.peaks[i];
            const float blend = 0.9f * peak + 0.1f * rms;
            // The blend never lowers a value: a peak of 0.5 with an RMS of 0.2 blends to 0.47, and
            // 0.5 is kept. A NaN blend fails the comparison, so the peak is used then as well.
            values[i] = std::min(blend > peak ? blend : peak, 1.0f);
        }
    } else {
        // Bins shorter than n give the peaks they have, and the remaining values stay 0.
        std::copy_n(bins.peaks.begin(), std::min<size_t>(n, bins.peaks.size()), values.begin());
    }
    if (n >= 3) {
        // Written to a copy so that each value is computed from unsmoothed neighbours. The first
        // and last values have only one neighbour and stay as they are.
        std::vector<float> smoothed(values);
        for (uint64_t i = 1; i + 1 < n; ++i) {
            // The floor protects narrow peaks: 0, 1, 0 would drop to 0.92 in the middle but is
            // held at 0.985, while the gap in 1, 0, 1 rises to 0.08.
            const float s = (0.04f * values[i - 1] + 0.92f * values[i]) + 0.04f * values[i + 1];
            const float floor = 0.985f * values[i];
            smoothed[i] = s > floor ? s : floor;
        }
        return smoothed;
    }
    return values;
}

std::vector<float> MVWaveformAnalyzerStereoDataFromMonoData(const std::vector<float>& mono)
{
    std::vector<float> stereo(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i) {
        stereo[2 * i] = mono[i];
        stereo[2 * i + 1] = mono[i];
    }
    return stereo;
}

std::vector<float> MVWaveformAnalyzerStereoDataFromDualChannelBins(
    const MVWaveformPeakBins& left, const MVWaveformPeakBins& right, uint64_t n)
{
    const std::vector<float> leftValues = MVWaveformAnalyzerFinalizedDataFromBins(left, n);
    const std::vector<float> rightValues = MVWaveformAnalyzerFinalizedDataFromBins(right, n);
    // Both sides have n values, so this fails only for n = 0, and the result is then empty.
    if (!leftValues.empty() && !rightValues.empty()) {
        std::vector<float> stereo(2 * n);
        for (uint64_t i = 0; i < n; ++i) {
            stereo[2 * i] = leftValues[i];
            stereo[2 * i + 1] = rightValues[i];
        }
        return stereo;
    }
    return MVWaveformAnalyzerStereoDataFromMonoData(leftValues.empty() ? rightValues : leftValues);
}

// Takes the bins as mutable because the open chunk is closed first; otherwise the last samples of
// an input of unknown length would be missing.
MVWaveformSamples MVWaveformAnalyzerBestEffortDataFromCurrentBins(
    MVWaveformPeakBins& left, MVWaveformPeakBins* right, uint64_t n)
{
    if (n == 0) {
        return nullptr;
    }
    mv_closeOpenChunk(left);
    if (right != nullptr) {
        mv_closeOpenChunk(*right);
    }
    return std::make_shared<const std::vector<float>>(mv_resultOfBins(left, right, n));
}

double MVWaveformAnalyzerCurrentProgress(AVFormatContext* input, int64_t processed, int64_t total)
{
    double progress = 0.0;
    // Decoded samples are the better measure. Without them the share of the input's bytes already
    // read stands in; seeking by 0 from the current position only asks where it is.
    if (processed > 0 && total > 0) {
        progress = static_cast<double>(processed) / static_cast<double>(total);
    } else if (input != nullptr && input->pb != nullptr) {
        const int64_t position = avio_seek(input->pb, 0, SEEK_CUR);
        const int64_t size = avio_size(input->pb);
        if (size > 0 && position >= 0) {
            progress = static_cast<double>(position) / static_cast<double>(size);
        }
    }
    if (!(progress > 0.0)) {
        return 0.0;
    }
    // More samples than expected would otherwise give a value above 1.
    return progress > 1.0 ? 1.0 : progress;
}

void MVWaveformAnalyzerPublishIfNeeded(MVWaveformProgressContext* context, AVFormatContext* input,
    const MVWaveformPeakBins& left, const MVWaveformPeakBins* right, uint64_t n, int64_t processed, int64_t total,
    bool isFinal)
{
    if (context == nullptr || !context->progressHandler) {
        return;
    }
    // The values are built inside the callback, so a call that is throttled away costs no pass
    // over the bins. A chunk that is still open is not part of them.
    MVWaveformAnalyzerPublishIfNeeded(
        context, input, [&] { return mv_resultOfBins(left, right, n); }, processed, total, isFinal);
}

void MVWaveformAnalyzerPublishIfNeeded(MVWaveformProgressContext* context, AVFormatContext* input,
    const std::function<std::vector<float>()>& currentSamples, int64_t processed, int64_t total, bool isFinal)
{
    if (context == nullptr || !context->progressHandler) {
        return;
    }
    const double progress = MVWaveformAnalyzerCurrentProgress(input, processed, total);
    const double now = context->now();
    // A report is held back only while both the step and the interval are too small; a final one
    // always goes out.
    if (!isFinal && progress - context->lastProgress < kPeakBinsProgressStep
        && now - context->lastProgressTime < kPeakBinsProgressInterval) {
        return;
    }
    MVWaveformSamples samples;
    if (isFinal || progress - context->lastSamplesProgress >= kSamplesStep
        || now - context->lastSamplesTime >= kSamplesInterval) {
        // An empty result leaves the sample marks untouched, so the next report tries again
        // instead of waiting out the interval.
        std::vector<float> current = currentSamples();
        if (!current.empty()) {
            samples = std::make_shared<const std::vector<float>>(std::move(current));
            context->lastSamplesProgress = progress;
            context->lastSamplesTime = now;
        }
    }
    context->lastProgress = progress;
    context->lastProgressTime = now;
    // `samples` is null when only the progress is due. The handler is told of completion only at
    // full progress, so a final call at 0.97 still passes false.
    context->progressHandler(samples, progress, isFinal && progress >= 1.0);
}

bool MVWaveformAnalyzerShouldCancel(MVWaveformProgressContext* context)
{
    // Without a context or a handler the work simply goes on.
    return context != nullptr && context->cancellationHandler && context->cancellationHandler();
}

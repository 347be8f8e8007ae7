/*
 * Turns decoded audio frames into a fixed number of peak values for drawing a waveform, and
 * reports progress on the way. Each frame is resampled to float, placed by its timestamp and added
 * to running statistics. With a known total length, samples go straight into their final bins;
 * otherwise they are gathered into fixed-length chunks that are spread over the bins when a result
 * is made. Finalizing reads the statistics without changing them, so partial results can be
 * published between frames. The caller owns the bins, the scratch buffer and the processed count,
 * and passes them to each call.
 */
#include "analysis/tonal/MVWaveformPeakBins.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include "foundation/MVFFmpegErrors.h"

namespace {

// Progress is a fraction from 0 to 1 and the intervals are in seconds. Reaching either the step or
// the interval is enough to publish.
constexpr double kProgressStep = 0.02;
constexpr double kProgressInterval = 0.08;
// Slightly coarser than the progress limits, because building samples walks all bins; some updates
// therefore carry progress alone.
constexpr double kSamplesStep = 0.03;
constexpr double kSamplesInterval = 1.0 / 12.0;

inline float mv_magnitude(float sample)
{
    return std::fabs(sample);
}

// The bin of resampled position q: floor(q * n / total), at most n - 1.
inline int64_t mv_binForPosition(int64_t q, int64_t n, int64_t total)
{
    // The product is taken in 128 bits because q * n can exceed 64 bits. With n = 4 and total =
    // 10, position 4 gives 16 / 10 = bin 1 and position 5 gives bin 2.
    const __int128 bin = static_cast<__int128>(q) * n / total;
    // A position at or past the expected total lands in the last bin instead of outside the
    // arrays.
    return bin >= n - 1 ? n - 1 : static_cast<int64_t>(bin);
}

// The first position of bin b + 1: ceil((b + 1) * total / n).
inline int64_t mv_nextBinStart(int64_t bin, int64_t n, int64_t total)
{
    // Adding n - 1 rounds the division up, which makes this the exact counterpart of the bin
    // lookup: for bin 1 of 4 over 10 positions, (20 + 3) / 4 = 5.
    const __int128 numerator = static_cast<__int128>(bin + 1) * total + (n - 1);
    return static_cast<int64_t>(numerator / n);
}

void mv_addChunkSample(MVWaveformPeakBins& bins, float magnitude)
{
    if (magnitude > bins.pendingChunkPeak) {
        bins.pendingChunkPeak = magnitude;
    }
    if (++bins.pendingChunkCount == MVWaveformChunkLength) {
        bins.chunkPeaks.push_back(std::min(bins.pendingChunkPeak, 1.0f));
        bins.pendingChunkCount = 0;
        bins.pendingChunkPeak = 0.0f;
    }
}

// Stores a partly filled chunk so that the tail of the audio is not lost. When nothing was ever
// added it stores a single 0, so the chunk list is not empty. A second call in a row adds nothing,
// but samples added afterwards start a new chunk.
void mv_closeOpenChunk(MVWaveformPeakBins& bins)
{
    if (!bins.chunkMode) {
        return;
    }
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

// Allocation failure, or an n beyond what a vector can hold, becomes nullopt rather than an
// exception.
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
    if (clock) {
        return clock();
    }
    // The steady clock does not jump when the system time is changed, so the publishing intervals
    // stay correct.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Samples are mono, or interleaved left and right when `right` is given. The branch taken here
// depends on expectedTotalSamples while finalizing depends on chunkMode, so the caller must create
// the bins with chunkMode set exactly when no positive total is known.
void MVWaveformAnalyzerAddConvertedSamples(const float* samples, int64_t frames, int64_t start, uint64_t n,
    int64_t expectedTotalSamples, int64_t& processedSamples, MVWaveformPeakBins& left, MVWaveformPeakBins* right)
{
    if (frames <= 0 || n == 0) {
        processedSamples = std::max(processedSamples, start + std::max<int64_t>(frames, 0));
        return;
    }
    const int stride = right != nullptr ? 2 : 1;
    if (expectedTotalSamples > 0) {
        // Binned: walk bin by bin, so that the division happens once per bin rather than once per
        // sample; the statistics of a bin are kept in registers meanwhile.
        const int64_t count = static_cast<int64_t>(n);
        int64_t i = 0;
        while (i < frames) {
            const int64_t bin = mv_binForPosition(start + i, count, expectedTotalSamples);
            int64_t end = frames;
            if (bin < count - 1) {
                // Converts the next bin's first position to an index in this buffer. With start 3,
                // 4 frames, 4 bins and a total of 10, the first run is indexes 0 to 1 in bin 1 and
                // the second is 2 to 3 in bin 2. The last bin has no such limit and takes all that
                // remains.
                end = std::min(frames, mv_nextBinStart(bin, count, expectedTotalSamples) - start);
            }
            // Continues from the stored values, since one bin can be filled by several calls.
            float leftPeak = left.peaks[bin];
            double leftSum = left.sumSquares[bin];
            if (right == nullptr) {
                for (int64_t j = i; j < end; ++j) {
                    const float a = mv_magnitude(samples[j]);
                    if (a > leftPeak) {
                        leftPeak = a;
                    }
                    leftSum += static_cast<double>(a) * static_cast<double>(a);
                }
            } else {
                float rightPeak = right->peaks[bin];
                double rightSum = right->sumSquares[bin];
                for (int64_t j = i; j < end; ++j) {
                    const float a = mv_magnitude(samples[2 * j]);
                    const float b = mv_magnitude(samples[2 * j + 1]);
                    if (a > leftPeak) {
                        leftPeak = a;
                    }
                    if (b > rightPeak) {
                        rightPeak = b;
                    }
                    leftSum += static_cast<double>(a) * static_cast<double>(a);
                    rightSum += static_cast<double>(b) * static_cast<double>(b);
                }
                right->peaks[bin] = rightPeak;
                right->sumSquares[bin] = rightSum;
                right->counts[bin] += static_cast<uint32_t>(end - i);
            }
            left.peaks[bin] = leftPeak;
            left.sumSquares[bin] = leftSum;
            left.counts[bin] += static_cast<uint32_t>(end - i);
            i = end;
        }
    } else {
        // Chunks are filled in order of arrival; `start` does not affect where a sample goes, only
        // the processed count.
        for (int64_t j = 0; j < frames; ++j) {
            mv_addChunkSample(left, mv_magnitude(samples[stride * j]));
            if (right != nullptr) {
                mv_addChunkSample(*right, mv_magnitude(samples[stride * j + 1]));
            }
        }
    }
    // Taking the maximum keeps the count from moving back when a frame's timestamp lies earlier
    // than audio already seen.
    processedSamples = std::max(processedSamples, start + frames);
}

bool MVWaveformAnalyzerAppendFramePeaks(const AVFrame* frame, SwrContext* resampler, int outputRate,
    double timeBaseSeconds, bool hasTimeBase, uint64_t n, int64_t expectedTotalSamples, int64_t& processedSamples,
    std::vector<float>& scratch, MVWaveformPeakBins& left, MVWaveformPeakBins* right, MVError* error)
{
    const int frameRate = frame->sample_rate > 0 ? frame->sample_rate : outputRate;
    // Counts the samples still held in the resampler as well as the new ones, and rounds up so the
    // output fits. With no delay, 1024 samples from 48000 to 8000 Hz give 170.67, so room for 171.
    const int64_t room
        = av_rescale_rnd(swr_get_delay(resampler, frameRate) + frame->nb_samples, outputRate, frameRate, AV_ROUND_UP);
    if (room <= 0) {
        return true;
    }
    const size_t channels = right != nullptr ? 2 : 1;
    const size_t needed = static_cast<size_t>(room) * channels;
    // The buffer only grows, so later frames of the same size reuse it without allocating.
    if (scratch.size() < needed) {
        scratch.resize(needed);
    }
    // Only one plane is passed, so the resampler must be set up for packed float output with one
    // channel, or two when `right` is given.
    uint8_t* output = reinterpret_cast<uint8_t*>(scratch.data());
    const int converted = swr_convert(resampler, &output, static_cast<int>(std::min<int64_t>(room, INT32_MAX)),
        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0) {
        if (error != nullptr) {
            *error = MVFFmpegCreateError(MVWaveformAnalyzerErrorDomain, converted, "波形重采样失败。");
        }
        return false;
    }
    // The running count is the fallback position, kept when the frame has no timestamp, no time
    // base is known or the time is negative.
    int64_t start = processedSamples;
    int64_t timestamp = frame->best_effort_timestamp;
    if (timestamp == AV_NOPTS_VALUE) {
        timestamp = frame->pts;
    }
    if (timestamp != AV_NOPTS_VALUE && hasTimeBase) {
        const double seconds = static_cast<double>(timestamp) * timeBaseSeconds;
        if (seconds >= 0) {
            // A timestamp of 90000 in units of 1/90000 s is 1 second, which is position 8000 at an
            // output rate of 8000.
            start = std::llround(seconds * outputRate);
        }
    }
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
            // Bin i covers chunks from floor(i * m / n) up to floor((i + 1) * m / n). Three chunks
            // over two bins give chunk 0 to the first bin and chunks 1 and 2 to the second.
            const size_t s = static_cast<size_t>(std::floor(static_cast<double>(i) * m / static_cast<double>(n)));
            size_t e = static_cast<size_t>(std::floor(static_cast<double>(i + 1) * m / static_cast<double>(n)));
            // With fewer chunks than bins a range can be empty, so the bin borrows the chunk at
            // its start: two chunks over four bins are shown twice each. With no chunks the value
            // stays 0.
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
            const float rms = bins.counts[i] == 0
                ? 0.0f
                : static_cast<float>(std::sqrt(bins.sumSquares[i] / static_cast<double>(bins.counts[i])));
            const float peak = bins.peaks[i];
            const float blend = 0.9f * peak + 0.1f * rms;
            // The blend cannot pull a bin below its peak: peak 0.5 and rms 0.3 blend to 0.48, and
            // 0.5 is kept. A NaN blend fails the comparison and also yields the peak.
            values[i] = std::min(blend > peak ? blend : peak, 1.0f);
        }
    } else {
        std::copy_n(bins.peaks.begin(), std::min<size_t>(n, bins.peaks.size()), values.begin());
    }
    if (n >= 3) {
        // Smoothing reads `values` and writes a copy, so an already smoothed neighbour does not
        // feed into the next bin. The first and last bins keep their values.
        std::vector<float> smoothed(values);
        for (uint64_t i = 1; i + 1 < n; ++i) {
            const float s = (0.04f * values[i - 1] + 0.92f * values[i]) + 0.04f * values[i + 1];
            // Limits the loss at a narrow peak to 1.5 percent: a lone 1.0 between zeros smooths to
            // 0.92 but is held at 0.985.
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
    // Both results have n values, so they are empty only together, when n is 0; the fallback then
    // returns an empty vector.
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

MVWaveformSamples MVWaveformAnalyzerBestEffortDataFromCurrentBins(
    MVWaveformPeakBins& left, MVWaveformPeakBins* right, uint64_t n)
{
    if (n == 0) {
        return nullptr;
    }
    // Closing changes the bins, which is why they are not const here, and lets the unfinished
    // chunk count in the result. Progress publishing leaves that chunk open and does not show it.
    mv_closeOpenChunk(left);
    if (right != nullptr) {
        mv_closeOpenChunk(*right);
    }
    return std::make_shared<const std::vector<float>>(mv_resultOfBins(left, right, n));
}

double MVWaveformAnalyzerCurrentProgress(AVFormatContext* input, int64_t processed, int64_t total)
{
    double progress = 0.0;
    if (processed > 0 && total > 0) {
        progress = static_cast<double>(processed) / static_cast<double>(total);
    } else if (input != nullptr && input->pb != nullptr) {
        // Seeking by 0 from the current place only reports the byte position; it stands in for
        // progress while no sample ratio is available.
        const int64_t position = avio_seek(input->pb, 0, SEEK_CUR);
        const int64_t size = avio_size(input->pb);
        if (size > 0 && position >= 0) {
            progress = static_cast<double>(position) / static_cast<double>(size);
        }
    }
    if (!(progress > 0.0)) {
        return 0.0;
    }
    return progress > 1.0 ? 1.0 : progress;
}

void MVWaveformAnalyzerPublishIfNeeded(MVWaveformProgressContext* context, AVFormatContext* input,
    const MVWaveformPeakBins& left, const MVWaveformPeakBins* right, uint64_t n, int64_t processed, int64_t total,
    bool isFinal)
{
    if (context == nullptr || !context->progressHandler) {
        return;
    }
    const double progress = MVWaveformAnalyzerCurrentProgress(input, processed, total);
    const double now = context->now();
    // An update is dropped only if both limits are unmet: an advance of 0.01 is still published
    // after 0.09 seconds. The final call skips this check.
    if (!isFinal && progress - context->lastProgress < kProgressStep
        && now - context->lastProgressTime < kProgressInterval) {
        return;
    }
    MVWaveformSamples samples;
    if (isFinal || progress - context->lastSamplesProgress >= kSamplesStep
        || now - context->lastSamplesTime >= kSamplesInterval) {
        std::vector<float> current = mv_resultOfBins(left, right, n);
        // Without bins the handler gets null samples, and the sample marks stay as they were.
        if (!current.empty()) {
            samples = std::make_shared<const std::vector<float>>(std::move(current));
            context->lastSamplesProgress = progress;
            context->lastSamplesTime = now;
        }
    }
    context->lastProgress = progress;
    context->lastProgressTime = now;
    // The finished flag needs full progress as well as the final call, so a final call at 0.97
    // passes false.
    context->progressHandler(samples, progress, isFinal && progress >= 1.0);
}

bool MVWaveformAnalyzerShouldCancel(MVWaveformProgressContext* context)
{
    // A null context or an unset handler means there is no cancellation.
    return context != nullptr && context->cancellationHandler && context->cancellationHandler();
}

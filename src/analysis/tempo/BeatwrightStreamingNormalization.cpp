/*
 * Filters, centres and scales audio block by block, then rebuilds chosen stretches of the
 * normalised channels on demand. BeatwrightNormalizeMonoAndMeasureChannels runs first: it rewrites
 * the mono buffer in place and returns each channel's mean, scale and filter notes.
 * BeatwrightNormalizedChannelRanges takes that measurement with the same frames, resumes the
 * filter from a note and writes the ranges out. Both go through filterStep, because a note only
 * fits the very recursion that made it. The overloads taking a pointer wrap it in a
 * BeatwrightFrameReader and hand over.
 */
#include "analysis/tempo/BeatwrightStreamingNormalization.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "analysis/tempo/BeatwrightSampleSpill.h"
#include "platform/MVHugePages.h"

namespace {

// A peak at or below this leaves the signal unscaled, so silence, whose peak is 0, never leads to
// a division by zero.
constexpr float kPeakFloor = 1.1920929e-7f;

// One step of the DC-blocking filter: y = (x − previous x) + 0.995 · previous y, in 64 bits.
inline float filterStep(float input, float& p, float& q)
{
    // The difference is rounded to float before it is widened; taking it in double could change
    // low bits, which the recursion then carries into later samples. From a zero state, a constant
    // input of 1.0 gives about 1.0, 0.995, 0.990025 and so on towards 0.
    const float y = static_cast<float>(static_cast<double>(input - p) + static_cast<double>(q) * 0.995);
    p = input;
    q = y;
    return y;
}

// Steps 2 and 3 of the whole-buffer normalisation on the filtered mono signal.
void finishMono(float* x, uint64_t n, double sum)
{
    const double mean = sum / static_cast<double>(n);
    const float meanFloat = static_cast<float>(mean);
    // The peak eight lanes at a time: a lane takes a magnitude only when it is larger, as the
    // plain scan does (NaN never), and magnitudes carry no sign, so the lanes' largest is the
    // scan's value whatever order the values come in.
    using Lanes = float __attribute__((vector_size(32)));
    Lanes lanes = {};
    const Lanes centre = {meanFloat, meanFloat, meanFloat, meanFloat, meanFloat, meanFloat, meanFloat, meanFloat};
    uint64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Lanes value;
        // Copying through memcpy lets x have any float alignment; loading through a Lanes pointer
        // would require 32-byte alignment.
        std::memcpy(&value, x + i, sizeof value);
        value = value - centre;
        std::memcpy(x + i, &value, sizeof value);
        Lanes magnitude;
        for (size_t lane = 0; lane < 8; ++lane) {
            magnitude[lane] = std::fabs(value[lane]);
        }
        lanes = magnitude > lanes ? magnitude : lanes;
    }
    float peak = 0.0f;
    for (size_t lane = 0; lane < 8; ++lane) {
        peak = lanes[lane] > peak ? lanes[lane] : peak;
    }
    for (; i < n; ++i) {
        x[i] = x[i] - meanFloat;
        const float magnitude = std::fabs(x[i]);
        if (magnitude > peak) {
            peak = magnitude;
        }
    }
    if (peak > kPeakFloor) {
        const float scale = 1.0f / peak;
        for (uint64_t i = 0; i < n; ++i) {
            x[i] = x[i] * scale;
        }
    }
}

} // namespace

BeatwrightStereoNormalization BeatwrightNormalizeMonoAndMeasureChannels(
    float* mono, uint64_t monoCount, const float* x, uint64_t frameCount, uint64_t channelCount)
{
    BeatwrightFrameReader reader(x, frameCount, channelCount);
    return BeatwrightNormalizeMonoAndMeasureChannels(mono, monoCount, reader);
}

// Runs the mono and channel filters together as far as both signals reach, finishes the longer one
// alone, then derives mean, peak and scale from the running sums and extremes. The channel frames
// are only read.
BeatwrightStereoNormalization BeatwrightNormalizeMonoAndMeasureChannels(
    float* mono, uint64_t monoCount, BeatwrightFrameReader& reader)
{
    BeatwrightStereoNormalization measured;
    if (mono == nullptr) {
        monoCount = 0;
    }
    uint64_t frameCount = reader.frameCount();
    uint64_t channelCount = reader.channelCount();
    // If either size is 0 both become 0, so the result holds no notes and its mean, scale and
    // scaled stay empty.
    if (frameCount == 0 || channelCount == 0) {
        frameCount = 0;
        channelCount = 0;
    }
    measured.frameCount = frameCount;
    measured.channelCount = channelCount;
    const uint64_t C = channelCount;
    constexpr uint64_t K = BeatwrightStereoNormalization::kCheckpointSpacing;
    std::vector<float> p(C, 0.0f);
    std::vector<float> q(C, 0.0f);
    std::vector<double> sum(C, 0.0);
    // The filter's extremes: the largest distance from the mean lies at one of them, since
    // rounding keeps y − mean monotonic in y; the peak then needs no pass of its own.
    std::vector<float> lowest(C, std::numeric_limits<float>::infinity());
    std::vector<float> highest(C, -std::numeric_limits<float>::infinity());
    // One note per started block of K frames, hence the rounding up: 10000 stereo frames need
    // (10000 + 4095) / 4096 = 3 notes of 4 floats, 12 floats altogether.
    measured.checkpoints.reserve(2 * C * ((frameCount + K - 1) / K));
    float monoP = 0.0f;
    float monoQ = 0.0f;
    double monoSum = 0.0;
    const uint64_t both = std::min(monoCount, frameCount);
    // Frame i of the block that starts at `first`.
    const auto channelStep = [&](const float* block, uint64_t first, uint64_t i) {
        // The note is taken before frame i is filtered, so it is the state frame i needs. Last
        // input precedes last output for each channel, the layout
        // BeatwrightNormalizedChannelRanges reads back.
        if (i % K == 0) {
            for (uint64_t c = 0; c < C; ++c) {
                measured.checkpoints.push_back(p[c]);
                measured.checkpoints.push_back(q[c]);
            }
        }
        for (uint64_t c = 0; c < C; ++c) {
            const float y = filterStep(block[(i - first) * C + c], p[c], q[c]);
            sum[c] += static_cast<double>(y);
            if (y < lowest[c]) {
                lowest[c] = y;
            }
            if (y > highest[c]) {
                highest[c] = y;
            }
        }
    };
    const auto monoStep = [&](uint64_t i) {
        const float y = filterStep(mono[i], monoP, monoQ);
        mono[i] = y;
        monoSum += static_cast<double>(y);
    };
    if (C == 2) {
        // The common case spelled out, so the three chains sit in one loop body.
        for (uint64_t start = 0; start < both; start += K) {
            const uint64_t end = std::min(start + K, both);
            const float* x = reader.frames(start, end - start);
            measured.checkpoints.insert(measured.checkpoints.end(), {p[0], q[0], p[1], q[1]});
            float p0 = p[0], q0 = q[0], p1 = p[1], q1 = q[1];
            float low0 = lowest[0], high0 = highest[0], low1 = lowest[1], high1 = highest[1];
            double sum0 = sum[0], sum1 = sum[1];
            for (uint64_t i = start; i < end; ++i) {
                const float y = filterStep(mono[i], monoP, monoQ);
                mono[i] = y;
                monoSum += static_cast<double>(y);
                const float y0 = filterStep(x[2 * (i - start)], p0, q0);
                const float y1 = filterStep(x[2 * (i - start) + 1], p1, q1);
                sum0 += static_cast<double>(y0);
                sum1 += static_cast<double>(y1);
                low0 = y0 < low0 ? y0 : low0;
                high0 = y0 > high0 ? y0 : high0;
                low1 = y1 < low1 ? y1 : low1;
                high1 = y1 > high1 ? y1 : high1;
            }
            // The next block's note, the tail loop and the statistics read these vectors, so the
            // local copies must be written back after every block.
            p = {p0, p1};
            q = {q0, q1};
            lowest = {low0, low1};
            highest = {high0, high1};
            sum = {sum0, sum1};
        }
    } else {
        for (uint64_t start = 0; start < both; start += K) {
            const uint64_t end = std::min(start + K, both);
            const float* x = reader.frames(start, end - start);
            for (uint64_t i = start; i < end; ++i) {
                monoStep(i);
                channelStep(x, start, i);
            }
        }
    }
    for (uint64_t i = both; i < monoCount; ++i) {
        monoStep(i);
    }
    // This tail may start between two notes, so its blocks need not line up with K and channelStep
    // tests each frame. With both = 5000 and 10000 frames, the first block covers 5000 to 9095 and
    // notes the state at 8192.
    for (uint64_t start = both; start < frameCount;) {
        const uint64_t end = std::min(start + K, frameCount);
        const float* x = reader.frames(start, end - start);
        for (uint64_t i = start; i < end; ++i) {
            channelStep(x, start, i);
        }
        start = end;
    }
    if (monoCount > 0) {
        finishMono(mono, monoCount, monoSum);
    }
    if (frameCount == 0) {
        return measured;
    }

    measured.mean.resize(C);
    std::vector<float> peak(C, 0.0f);
    bool ordinary = true;
    for (uint64_t c = 0; c < C; ++c) {
        measured.mean[c] = static_cast<float>(sum[c] / static_cast<double>(frameCount));
        // A NaN output fails both comparisons and leaves the extremes alone, but it turns the sum
        // and so the mean into NaN, which is caught here. One such channel sends every channel
        // through the slow pass.
        ordinary = ordinary && std::isfinite(measured.mean[c]) && std::isfinite(lowest[c]) && std::isfinite(highest[c]);
        for (const float extreme : {highest[c], lowest[c]}) {
            const float magnitude = std::fabs(extreme - measured.mean[c]);
            if (magnitude > peak[c]) {
                peak[c] = magnitude;
            }
        }
    }
    if (!ordinary) {
        // Infinities or NaNs in the audio: measure the peak sample by sample.
        std::fill(peak.begin(), peak.end(), 0.0f);
        // The recursion starts over at frame 0, so its state must be zero again; the means already
        // found are kept. The reader has to deliver the frames a second time.
        std::fill(p.begin(), p.end(), 0.0f);
        std::fill(q.begin(), q.end(), 0.0f);
        for (uint64_t start = 0; start < frameCount; start += K) {
            const uint64_t end = std::min(start + K, frameCount);
            const float* x = reader.frames(start, end - start);
            for (uint64_t i = start; i < end; ++i) {
                for (uint64_t c = 0; c < C; ++c) {
                    const float y = filterStep(x[(i - start) * C + c], p[c], q[c]);
                    const float magnitude = std::fabs(y - measured.mean[c]);
                    if (magnitude > peak[c]) {
                        peak[c] = magnitude;
                    }
                }
            }
        }
    }
    measured.scale.resize(C);
    measured.scaled.resize(C);
    for (uint64_t c = 0; c < C; ++c) {
        measured.scaled[c] = peak[c] > kPeakFloor;
        measured.scale[c] = measured.scaled[c] ? 1.0f / peak[c] : 1.0f;
    }
    return measured;
}

void BeatwrightNormalizedChannelRanges(const BeatwrightStereoNormalization& measured, const float* x,
    const std::vector<std::pair<uint64_t, uint64_t>>& ranges, std::vector<std::vector<float>>& outputs)
{
    BeatwrightFrameReader reader(x, measured.frameCount, measured.channelCount);
    BeatwrightNormalizedChannelRanges(measured, reader, ranges, outputs);
}

// Moves forward through the frames once, jumping to a note where that saves work, and writes only
// frames that lie in a range. Ranges may overlap and come in any order; outputs follows their
// order and loses its earlier content.
void BeatwrightNormalizedChannelRanges(const BeatwrightStereoNormalization& measured, BeatwrightFrameReader& reader,
    const std::vector<std::pair<uint64_t, uint64_t>>& ranges, std::vector<std::vector<float>>& outputs)
{
    const uint64_t frameCount = measured.frameCount;
    const uint64_t C = measured.channelCount;
    outputs.assign(ranges.size(), {});
    std::vector<uint64_t> firsts(ranges.size());
    std::vector<uint64_t> counts(ranges.size());
    uint64_t end = 0;
    for (size_t r = 0; r < ranges.size(); ++r) {
        // Taking the count against what is left avoids adding two unchecked numbers. With 1000
        // frames, (900, 300) becomes (900, 100) and (1200, 50) becomes the empty range (1000, 0).
        firsts[r] = std::min(ranges[r].first, frameCount);
        counts[r] = std::min(ranges[r].second, frameCount - firsts[r]);
        MVReserveWithHugePages(outputs[r], counts[r] * C);
        // Zeroed at full length before the check below, so a reader that does not match the
        // measurement yields silent buffers of the expected size.
        outputs[r].assign(counts[r] * C, 0.0f);
        end = std::max(end, firsts[r] + counts[r]);
    }
    if (reader.frameCount() < frameCount || frameCount == 0 || C == 0 || reader.channelCount() != C) {
        return;
    }
    constexpr uint64_t K = BeatwrightStereoNormalization::kCheckpointSpacing;
    // Between consecutive range edges the set of ranges that take a frame does not change.
    std::vector<uint64_t> edges = {0, end};
    for (size_t r = 0; r < ranges.size(); ++r) {
        edges.push_back(firsts[r]);
        edges.push_back(firsts[r] + counts[r]);
    }
    // Ranges (100, 200) and (250, 100) give the edges 0, 100, 250, 300 and 350: the first range
    // alone takes 100 to 249, both take 250 to 299, the second alone takes 300 to 349.
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<float> p(C, 0.0f);
    std::vector<float> q(C, 0.0f);
    uint64_t position = 0; // the frame the filter state belongs before
    std::vector<size_t> active;
    for (size_t e = 0; e + 1 < edges.size() && edges[e] < end; ++e) {
        const uint64_t from = edges[e];
        const uint64_t to = std::min(edges[e + 1], end);
        active.clear();
        // Testing only the start is enough, because no range begins or stops inside an interval.
        // An empty range never matches.
        for (size_t r = 0; r < ranges.size(); ++r) {
            if (from >= firsts[r] && from < firsts[r] + counts[r]) {
                active.push_back(r);
            }
        }
        if (active.empty()) {
            continue;
        }
        // Resume from the latest noted state at or before `from`, then run up to it.
        const uint64_t noted = from / K;
        // A note is used only when it lies ahead of position; otherwise the current state is
        // nearer. For from = 10000, note 2 at frame 8192 leaves 1808 frames to run up, but with
        // position already at 9000 only 1000 are needed.
        if (noted * K > position && 2 * C * (noted + 1) <= measured.checkpoints.size()) {
            for (uint64_t c = 0; c < C; ++c) {
                p[c] = measured.checkpoints[2 * C * noted + 2 * c];
                q[c] = measured.checkpoints[2 * C * noted + 2 * c + 1];
            }
            position = noted * K;
        }
        for (uint64_t start = position; start < to; start += K) {
            const uint64_t stop = std::min(start + K, to);
            const float* x = reader.frames(start, stop - start);
            for (uint64_t i = start; i < stop; ++i) {
                const float* frame = x + (i - start) * C;
                // Run-up frames only advance the state; leaving them out would give the recursion
                // a wrong start at from.
                if (i < from) {
                    for (uint64_t c = 0; c < C; ++c) {
                        filterStep(frame[c], p[c], q[c]);
                    }
                    continue;
                }
                for (uint64_t c = 0; c < C; ++c) {
                    float value = filterStep(frame[c], p[c], q[c]) - measured.mean[c];
                    if (measured.scaled[c]) {
                        value = value * measured.scale[c];
                    }
                    for (size_t r : active) {
                        outputs[r][(i - firsts[r]) * C + c] = value;
                    }
                }
            }
        }
        // The state now belongs before frame to, so an adjoining interval continues without a
        // run-up.
        position = to;
    }
}

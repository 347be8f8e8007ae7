#pragma once

// The engine's normalisation (DC-blocking filter, mean removed, scaled to peak 1, as
// BeatwrightNormalizeFloatBuffer does it) of the mono signal and of each interleaved channel,
// streamed: one pass runs the mono filter and every channel's filter side by side (their
// serial chains overlap), keeps each channel's statistics, and notes each channel's filter
// state every kCheckpointSpacing frames, so that the normalised frames of a few segments are
// later produced from the nearest note instead of from the first frame. Every value is the one
// the whole-buffer normalisation gives. Pure functions; safe from any thread.

#include <cstdint>
#include <utility>
#include <vector>

class BeatwrightFrameReader;

struct BeatwrightStereoNormalization {
    static constexpr uint64_t kCheckpointSpacing = 4096;
    uint64_t frameCount = 0;
    uint64_t channelCount = 0;
    std::vector<float> mean; // per channel
    std::vector<float> scale; // per channel, used where scaled
    std::vector<char> scaled; // per channel: the peak was above the float epsilon
    // Filter state (last input, last output) of each channel before frame k × spacing, for
    // every k with k × spacing < frameCount: 2 × channelCount floats each.
    std::vector<float> checkpoints;
};

// Normalises `mono` in place (exactly BeatwrightNormalizeFloatBuffer; null or 0 skips it) and
// measures the `frameCount` interleaved frames of `channelCount` channels (null or 0 measures
// nothing).
BeatwrightStereoNormalization BeatwrightNormalizeMonoAndMeasureChannels(
    float* mono, uint64_t monoCount, const float* interleaved, uint64_t frameCount, uint64_t channelCount);
// The same over frames read block by block (in memory or spilled to a file).
BeatwrightStereoNormalization BeatwrightNormalizeMonoAndMeasureChannels(
    float* mono, uint64_t monoCount, BeatwrightFrameReader& frames);

// The normalised frames of each (first frame, frame count) range, cut at the last frame, each in
// its own interleaved buffer; `interleaved` is the buffer that was measured.
void BeatwrightNormalizedChannelRanges(const BeatwrightStereoNormalization& measured, const float* interleaved,
    const std::vector<std::pair<uint64_t, uint64_t>>& ranges, std::vector<std::vector<float>>& outputs);
// The same, reading the measured frames block by block.
void BeatwrightNormalizedChannelRanges(const BeatwrightStereoNormalization& measured, BeatwrightFrameReader& frames,
    const std::vector<std::pair<uint64_t, uint64_t>>& ranges, std::vector<std::vector<float>>& outputs);

#pragma once

// The audible scrubber's treatment of each rendered block: a sine fade-in after a jump, a
// short transient high cut that softens the first frames of a changed stream, and a two-stage
// high cut that dulls fast movement. Samples are interleaved floats; the functions and the
// filter run on the scrubber's queue (any single thread), never on a device thread.

#include <cstdint>
#include <vector>

// Multiplies the first n = min(llround(seconds × rate), frames / 2) frames by
// sin(π/2 × (i + 1) / (n + 1)) when `fadeIn`, and the last n frames by the mirrored ramp when `fadeOut`.
void MVApplyScrubPreviewEdgeFades(float* samples, uint32_t frameCount, uint32_t channelCount, uint32_t sampleRate,
    bool fadeIn, bool fadeOut, double seconds);
// The 2.8 ms fade-in that starts a stream after a jump.
void MVApplyScrubPreviewSafetyFadeIn(float* samples, uint32_t frameCount, uint32_t channelCount, uint32_t sampleRate);
// A one-pole low pass over the first llround(0.0018 × rate) frames, starting from the block's first
// frame, whose corner (17,000 − 9,200 × min(|v| / 1.1, 1)^1.1 Hz) opens by 35 % of the remaining
// way across those frames. Later frames are untouched.
void MVApplyScrubTransientHighCut(
    float* samples, uint32_t frameCount, uint32_t channelCount, uint32_t sampleRate, double velocity);

// Two one-pole low passes in series at 21,000 − 10,000 × min(|v| / 1.1, 1)^1.6 Hz (the second at
// 0.92 of the first's coefficient). Its state persists from block to block until `reset`.
class MVScrubHighCutFilter {
public:
    // Zeroes the state (keeps its channel count).
    void reset();
    // Filters in place. The state is resized (zeroed) when the channel count changes; when it
    // cannot be allocated, its channel count becomes 0 and nothing is filtered.
    void apply(float* samples, uint32_t frameCount, uint32_t channelCount, uint32_t sampleRate, double velocity);
    // Sizes (and zeroes) the state for `channelCount` channels; false when that fails.
    bool resize(uint32_t channelCount);
    uint32_t channelCount() const { return m_channelCount; }

private:
    std::vector<float> m_firstStage;
    std::vector<float> m_secondStage;
    uint32_t m_channelCount = 0;
};

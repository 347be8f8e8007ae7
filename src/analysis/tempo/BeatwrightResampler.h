#pragma once

// Streaming linear-interpolation resamplers that turn the decoder's output into 22,050 Hz
// analysis audio chunk by chunk. The state carries the position of the next output sample and
// the last input frame across calls, so any split of the same input into chunks yields
// bit-identical output. Positions advance by repeated addition of the step (input rate /
// output rate), never by multiplying an output index, and each value is formed as
// s0 + (float)((double)(s1 - s0) * f) with a float subtraction and a float addition.
//
// A state is owned by one decode on one thread. The consume functions append to `output` and
// may throw std::bad_alloc when it cannot grow; the state is then unchanged apart from output
// samples already appended.

#include <cstdint>
#include <vector>

inline constexpr double BeatwrightAnalysisSampleRate = 22050.0;

struct BeatwrightMonoResampler {
    double inputRate = 1.0;
    double outputRate = BeatwrightAnalysisSampleRate;
    double position = 0.0; // input-frame position of the next output sample
    int64_t consumedFrames = 0; // input frames handed over in earlier calls
    float lastSample = 0.0f; // last input sample of the previous call
    bool hasPrevious = false;
    std::vector<float> output;
    // When the output must grow, it grows by doubling but not beyond this many samples while
    // fewer are held (0: no ceiling), so an owner that reserved its expected size and knows its
    // limit never holds twice the memory it needs.
    uint64_t growthCeiling = 0;
};

struct BeatwrightStereoResampler {
    double inputRate = 1.0;
    double outputRate = BeatwrightAnalysisSampleRate;
    double position = 0.0;
    int64_t consumedFrames = 0;
    float lastFrame[2] = {0.0f, 0.0f};
    bool hasPrevious = false;
    uint32_t channelCount = 1; // 1 or 2
    std::vector<float> output; // interleaved frames of channelCount samples
    uint64_t growthCeiling = 0; // in samples, as for the mono state
};

// Reset the state; an input rate below 1 (or NaN) becomes 1; channel count 0 becomes 1, above 2
// becomes 2.
void BeatwrightResamplerInit(BeatwrightMonoResampler& state, double inputRate);
void BeatwrightStereoResamplerInit(BeatwrightStereoResampler& state, uint32_t channelCount, double inputRate);

// Appends the output samples that `frameCount` more input frames make computable. Without the
// end-of-stream flag, an output sample that needs the frame after the last one waits for the
// next call; with it, that sample holds the last value. Nothing happens (the state untouched)
// for no samples or a frame count that is not above 0.
void BeatwrightResamplerConsumeMonoFrames(
    BeatwrightMonoResampler& state, const float* samples, int64_t frameCount, bool endOfStream);
// `samples` holds frameCount interleaved frames of `sourceChannels`; output channel c takes
// source channel min(c, sourceChannels - 1). Nothing happens when sourceChannels is 0.
void BeatwrightResamplerConsumeStereoFrames(BeatwrightStereoResampler& state, const float* samples, int64_t frameCount,
    uint32_t sourceChannels, bool endOfStream);

#pragma once

// Streaming resamplers that turn the decoder's output into 22,050 Hz analysis audio chunk by
// chunk, band-limited by libswresample's windowed-sinc filter (passband to about 10.7 kHz).
// Without that filter, content above 11,025 Hz folds down into the analysis band, and how it
// folds depends on the source rate and on where the output samples fall between the input
// samples: the same music at 44.1 and at 48 kHz gave onset curves different enough to change
// the tempo's octave. With it, every source rate gives the same analysis audio within the
// filter's stopband (about -90 dB).
//
// Any split of the same input into chunks yields bit-identical output. The filter's delay is
// compensated (output sample k lies at input time k / 22,050 s); the last few milliseconds of
// input stay in the filter until a call with the end-of-stream flag drains them. At the output
// rate itself the input passes through unchanged. A rate libswresample cannot convert falls back
// to linear interpolation between neighbouring input frames.
//
// A state is owned by one decode on one thread. The consume functions append to `output` and
// may throw std::bad_alloc when it cannot grow.

#include <cstdint>
#include <memory>
#include <vector>

struct SwrContext;
struct BeatwrightSwrDeleter {
    void operator()(SwrContext* context) const;
};
using BeatwrightSwrHandle = std::unique_ptr<SwrContext, BeatwrightSwrDeleter>;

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
    BeatwrightSwrHandle converter; // none at the output rate, or when the rate cannot be converted
    bool passThrough = false;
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
    BeatwrightSwrHandle converter;
    bool passThrough = false;
    std::vector<float> frames; // the input's channels picked for the converter
};

// Reset the state; an input rate below 1 (or NaN) becomes 1; channel count 0 becomes 1, above 2
// becomes 2.
void BeatwrightResamplerInit(BeatwrightMonoResampler& state, double inputRate);
void BeatwrightStereoResamplerInit(BeatwrightStereoResampler& state, uint32_t channelCount, double inputRate);

// Appends the output samples that `frameCount` more input frames make computable; with the
// end-of-stream flag, also what the filter still holds. Nothing happens (the state untouched)
// for no samples or a frame count that is not above 0.
void BeatwrightResamplerConsumeMonoFrames(
    BeatwrightMonoResampler& state, const float* samples, int64_t frameCount, bool endOfStream);
// `samples` holds frameCount interleaved frames of `sourceChannels`; output channel c takes
// source channel min(c, sourceChannels - 1). Nothing happens when sourceChannels is 0.
void BeatwrightResamplerConsumeStereoFrames(BeatwrightStereoResampler& state, const float* samples, int64_t frameCount,
    uint32_t sourceChannels, bool endOfStream);

// Drains what the filter still holds once the input has ended (the last 16 output samples or
// so); nothing to do at the output rate or after linear interpolation.
void BeatwrightResamplerFinish(BeatwrightMonoResampler& state);
void BeatwrightResamplerFinish(BeatwrightStereoResampler& state);

#pragma once

// Engines on the null device in manual-step mode: every callback is run by the test itself,
// so nothing depends on wall-clock time.

#include <memory>
#include <vector>

#include "playback/MVMiniAudioEngine.h"

namespace MVPlaybackTest {

inline std::unique_ptr<MVMiniAudioEngine> makeEngine(uint32_t channels, std::vector<MVAudioChannel> deviceMap,
    double seconds = 8.0, const std::vector<std::string>* keys = nullptr, uint32_t sampleRate = 48000)
{
    MVMiniAudioEngine::Options options;
    options.backend = MVAudioBackend::Null;
    options.manualStepping = true;
    options.nullChannelMap = std::move(deviceMap);
    options.hasOutputDevice = true;
    MVResult<std::unique_ptr<MVMiniAudioEngine>> engine
        = MVMiniAudioEngine::create(channels, sampleRate, seconds, keys, options);
    return engine ? std::move(engine.value()) : nullptr;
}

inline std::vector<float> render(MVMiniAudioEngine& engine, uint32_t periods)
{
    std::vector<float> output(size_t(periods) * MVMiniAudioEngine::kDevicePeriodFrames * engine.deviceChannelCount());
    engine.renderManually(periods, output.data());
    return output;
}

// Identity in the first min(source, device) columns.
inline MVAudioRoutingSpecPtr identitySpec(const MVMiniAudioEngine& engine)
{
    std::vector<float> gains(size_t(engine.channels()) * engine.deviceChannelCount(), 0.0f);
    for (uint32_t s = 0; s < engine.channels() && s < engine.deviceChannelCount(); ++s) {
        gains[size_t(s) * engine.deviceChannelCount() + s] = 1.0f;
    }
    return MVAudioRoutingSpecCreate(engine.channels(), engine.deviceChannelCount(), engine.sourceChannelRoleKeys(),
        engine.deviceChannelRoleKeys(), gains.data());
}

// `frames` frames of a constant value per channel.
inline std::vector<float> dc(const std::vector<float>& values, uint32_t frames)
{
    std::vector<float> samples;
    samples.reserve(values.size() * frames);
    for (uint32_t i = 0; i < frames; ++i) {
        samples.insert(samples.end(), values.begin(), values.end());
    }
    return samples;
}

} // namespace MVPlaybackTest

/*
 * Supplies what a scrubber test needs and steps the scrubber by hand. A test writes the WAV, wraps
 * it in a session snapshot, and builds the scrubber with the manual options and a routing
 * provider; it then moves the clock and calls tick or renderEngine. Both of those enter through
 * performQueueSync, so scrubber state is touched on its own queue. The provider and the clock hand
 * out functions that share their counter and time with the test through shared pointers.
 */
#pragma once

// A scrubber over a generated ramp WAV (left = frame / frames, right = −left), whose engine is
// on the null device in manual-step mode and whose clock and ticks the test drives.

#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

#include "media/MVAudioDecodeContract.h"
#include "platform/MVURL.h"
#include "playback/MVAudioOutputPlan.h"
#include "playback/MVAudioScrubber.h"
#include "support/MVTestSupport.h"

namespace MVScrubberTest {

constexpr uint32_t kRate = 48000;

inline float rampValue(double frame, double frames)
{
    return float(frame / frames);
}

inline std::filesystem::path writeRampWav(double seconds, const std::string& name = "ramp.wav")
{
    const std::filesystem::path dir = MVTest::makeTemporaryDirectory("scrubber");
    // The fraction of a frame is cut off. 0.5 s gives 24,000 frames, whose left value is 0.5 at
    // frame 12,000 and stays just under 1 at the last frame.
    const uint32_t frames = uint32_t(seconds * kRate);
    std::vector<float> samples;
    samples.reserve(size_t(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        samples.push_back(rampValue(i, frames));
        samples.push_back(-rampValue(i, frames));
    }
    const std::filesystem::path path = dir / name;
    MVTest::writeWavFile(path, samples, 2, int(kRate), true);
    return path;
}

inline MVAudioOutputPlan sourceLayoutPlan()
{
    return MVAudioOutputPlanMake(true, MVAudioNoSelectedChannelIndex);
}

inline MVAudioScrubberSessionSnapshotPtr snapshotFor(
    const std::filesystem::path& path, const MVAudioOutputPlan& plan = sourceLayoutPlan())
{
    // The same plan goes into the snapshot and into its decode contract, so the two agree.
    return MVAudioScrubberSessionSnapshot::create(MVURL::fileURLWithPath(path.string()), plan,
        MVAudioPlayerDecodeContractMake(MVAudioNoSelectedChannelIndex, {}, plan));
}

// Identity routing, counting its calls.
struct IdentityProvider {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    MVAudioScrubberRoutingSpecProvider block() const
    {
        // The function takes its own share of the counter, so it stays valid after the provider is
        // gone and copies of the provider count together.
        auto counter = calls;
        return [counter](const std::vector<std::string>& sourceKeys, uint32_t sources,
                   const std::vector<std::string>& deviceKeys, uint32_t devices,
                   MVAudioOutputPlan) -> MVResult<MVAudioRoutingSpecPtr> {
            counter->fetch_add(1);
            std::vector<float> gains(size_t(sources) * devices, 0.0f);
            for (uint32_t s = 0; s < sources && s < devices; ++s) {
                // One row per source, one column per device channel: with 2 sources and 3 device
                // channels, entries 0 and 4 are 1. Sources beyond the device width keep an
                // all-zero row.
                gains[size_t(s) * devices + s] = 1.0f;
            }
            return MVAudioRoutingSpecCreate(sources, devices, sourceKeys, deviceKeys, gains.data());
        };
    }
};

struct ManualClock {
    std::shared_ptr<std::atomic<double>> seconds = std::make_shared<std::atomic<double>>(1000.0);
    // Load and store are two steps, so only one thread at a time may advance; others may read
    // meanwhile.
    void advance(double delta) { seconds->store(seconds->load() + delta); }
    std::function<double()> block() const
    {
        auto value = seconds;
        return [value] { return value->load(); };
    }
};

inline MVAudioScrubberOptions manualOptions(const ManualClock& clock)
{
    MVAudioScrubberOptions options;
    options.engineOptions.backend = MVAudioBackend::Null;
    options.engineOptions.manualStepping = true;
    options.engineOptions.nullChannelMap = {MVAudioChannelPosition::FrontLeft, MVAudioChannelPosition::FrontRight};
    options.engineOptions.hasOutputDevice = true;
    options.clock = clock.block();
    options.runsPreviewTimer = false;
    return options;
}

// Runs `periods` device callbacks of the scrubber's engine on its queue; the device output.
inline std::vector<float> renderEngine(MVAudioScrubber& scrubber, uint32_t periods)
{
    std::vector<float> output;
    // The block fills a local by reference, which relies on performQueueSync returning only after
    // the block has run. Without an engine the result stays empty.
    scrubber.performQueueSync([&] {
        MVMiniAudioEngine* engine = scrubber.engineUnlocked();
        if (!engine) {
            return;
        }
        output.resize(size_t(periods) * MVMiniAudioEngine::kDevicePeriodFrames * engine->deviceChannelCount());
        engine->renderManually(periods, output.data());
    });
    return output;
}

inline void tick(MVAudioScrubber& scrubber)
{
    scrubber.performQueueSync([&] { scrubber.handlePreviewTimerTick(); });
}

} // namespace MVScrubberTest

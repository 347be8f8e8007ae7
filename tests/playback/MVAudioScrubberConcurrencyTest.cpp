#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "playback/MVAudioScrubber.h"
#include "playback/MVAudioScrubberTestSupport.h"
#include "support/MVTestSupport.h"

using namespace MVScrubberTest;

namespace {

// Polls `condition` until it holds or `seconds` have passed: the test waits for what it needs to
// see, not for a window that a loaded machine may not honour.
template <typename Condition> bool waitUntil(Condition condition, double seconds = 10.0)
{
    return MVTest::waitUntil(condition, seconds);
}

} // namespace

// The real 144 Hz timer and a null device paced by the clock: input from several threads while
// the preview plays, then stop and destruction with the timer possibly due.
TEST(MVAudioScrubberConcurrency, InputFromManyThreadsWhileTheTimerFeedsTheDevice)
{
    IdentityProvider provider;
    MVAudioScrubberOptions options;
    options.engineOptions.backend = MVAudioBackend::Null;
    options.engineOptions.nullChannelMap = {MVAudioChannelPosition::FrontLeft, MVAudioChannelPosition::FrontRight};
    options.engineOptions.hasOutputDevice = true;
    std::shared_ptr<MVAudioScrubber> scrubber = MVAudioScrubber::create(provider.block(), options);
    const std::filesystem::path wav = writeRampWav(3.0);
    MVResult<bool> prepared = scrubber->prepareWithSessionSnapshot(snapshotFor(wav), 0.8f);
    ASSERT_TRUE(prepared.ok()) << prepared.error().debugDescription();

    scrubber->beginScrubbingAtTime(0.5, 0.05);
    std::atomic<bool> stopInput{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            double time = 0.5 + t * 0.5;
            while (!stopInput.load()) {
                time += 0.003;
                scrubber->updateScrubTime(time, t == 1 ? -0.08 : 0.08);
                scrubber->setVolumeLevel(0.5f + 0.1f * float(t));
                scrubber->setGainUnlocked(t == 2, 3.0f);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    // The device consumes the preview while the input keeps coming.
    uint64_t played = 0;
    EXPECT_TRUE(waitUntil([&] {
        scrubber->performQueueSync([&] { played = scrubber->engineUnlocked()->playedFrames(); });
        return played > 0;
    })) << "the device consumed the preview";
    MVAudioScrubberStateSnapshot state = scrubber->stateSnapshot();
    EXPECT_TRUE(state.sessionActive);
    EXPECT_TRUE(state.previewTimerRunning);

    stopInput.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Holding still: the preview settles at the normal rate and plays on.
    EXPECT_TRUE(waitUntil([&] { return scrubber->stateSnapshot().pendingStreamRate == 1.0; }))
        << scrubber->stateSnapshot().pendingStreamRate;
    EXPECT_TRUE(scrubber->stateSnapshot().previewTimerRunning);

    scrubber->stop();
    state = scrubber->stateSnapshot();
    EXPECT_FALSE(state.sessionActive);
    EXPECT_FALSE(state.previewTimerRunning);
    scrubber->beginScrubbingAtTime(1.0, 0.0);
    ASSERT_TRUE(waitUntil([&] { return scrubber->stateSnapshot().previewTimerRunning; }));
    scrubber.reset(); // destruction while the timer runs
}

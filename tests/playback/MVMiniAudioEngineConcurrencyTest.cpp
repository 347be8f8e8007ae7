#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MVPlaybackTestSupport.h"

using namespace MVPlaybackTest;

// The producer queue writes, re-routes and changes the gain while another thread runs the
// callbacks and a third reads the clocks and meters, as the player's threads do.
TEST(MVMiniAudioEngineConcurrency, ProducerRendererAndReadersShareTheEngine)
{
    const std::vector<std::string> keys{"L", "R"};
    std::unique_ptr<MVMiniAudioEngine> engine
        = makeEngine(2, {MVAudioChannelPosition::FrontLeft, MVAudioChannelPosition::FrontRight}, 0.5, &keys);
    ASSERT_TRUE(engine);
    engine->applyRoutingSpec(identitySpec(*engine).get());
    ASSERT_FALSE(engine->start().has_value());

    // Queued before the device starts: however the threads are scheduled, some of it is played.
    const std::vector<float> chunk = dc({0.3f, -0.3f}, 1024);
    ASSERT_GE(engine->writableFrames(), 1024u);
    engine->enqueuePCMFrames(chunk.data(), 1024);

    constexpr uint32_t kCallbacks = 3000;
    std::atomic<bool> done{false};
    std::thread device([&] {
        std::vector<float> output(MVMiniAudioEngine::kDevicePeriodFrames * 2);
        for (uint32_t i = 0; i < kCallbacks; ++i) {
            engine->renderManually(1, output.data());
        }
        done.store(true);
    });
    std::thread reader([&] {
        uint64_t lastPlayed = 0;
        while (!done.load()) {
            const uint64_t played = engine->playedFrames();
            EXPECT_GE(played, lastPlayed);
            lastPlayed = played;
            for (const auto& [key, level] : engine->sourceChannelMeterLevelsByRoleKey()) {
                EXPECT_GE(level, 0.0f);
                EXPECT_LE(level, 1.0f);
            }
            engine->renderUnderrunCount();
            engine->isSilent();
        }
    });

    uint32_t round = 0;
    uint64_t enqueued = 1024;
    while (!done.load()) {
        if (engine->writableFrames() >= 1024) {
            engine->enqueuePCMFrames(chunk.data(), 1024);
            enqueued += 1024;
        }
        ++round;
        if (round % 50 == 0) {
            engine->setGainUnlocked(round % 100 == 0, 6.0f);
            engine->applyRoutingSpec(identitySpec(*engine).get());
            MVAudioRoutingSpecPtr snapshot = engine->executionRoutingSpecSnapshot();
            EXPECT_TRUE(snapshot);
        }
        if (round % 500 == 0) {
            std::vector<float> replacement = dc({0.1f, 0.1f}, 512);
            engine->replaceQueuedPCMFrames(replacement.data(), 512, 128);
        }
        std::this_thread::yield();
    }
    device.join();
    reader.join();
    EXPECT_GT(engine->playedFrames(), 0u);
    engine->shutdown();
}

// An engine on the paced device is destroyed while its callbacks run: the destructor stops and
// joins the device first, so no callback touches freed memory.
TEST(MVMiniAudioEngineConcurrency, DestroyingAPlayingEngineStopsTheDeviceFirst)
{
    for (int i = 0; i < 5; ++i) {
        MVMiniAudioEngine::Options options;
        options.backend = MVAudioBackend::Null;
        options.hasOutputDevice = true;
        MVResult<std::unique_ptr<MVMiniAudioEngine>> engine
            = MVMiniAudioEngine::create(2, 48000, 0.5, nullptr, options);
        ASSERT_TRUE(engine.ok());
        const std::vector<float> frames = dc({0.2f, 0.2f}, 4800);
        engine.value()->applyRoutingSpec(identitySpec(*engine.value()).get());
        engine.value()->enqueuePCMFrames(frames.data(), 4800);
        ASSERT_FALSE(engine.value()->start().has_value());
        engine.value().reset();
    }
}

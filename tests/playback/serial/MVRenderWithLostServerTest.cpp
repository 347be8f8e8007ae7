// An engine whose PulseAudio server went away: its loss is reported once, off the render
// thread; the render path still allocates and waits on nothing; the owner's waits for silence
// and the shutdown answer at once instead of waiting on callbacks that will never come. This
// binary's operator new and delete count what the calling thread allocates.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "playback/MVMiniAudioEngine.h"
#include "support/MVTestPulseServer.h"
#include "support/MVTestSupport.h"

namespace {

thread_local bool tCounting = false;
std::atomic<uint64_t> gCountedAllocations{0};

void* countedAllocation(std::size_t size) noexcept
{
    if (tCounting) {
        gCountedAllocations.fetch_add(1);
    }
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

void* operator new(std::size_t size)
{
    if (void* pointer = countedAllocation(size)) {
        return pointer;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocation(size);
}
void operator delete(void* pointer) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer) noexcept
{
    std::free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    std::free(pointer);
}

TEST(MVRenderWithLostServer, ALostEngineRendersWithoutAllocatingAndLetsGoAtOnce)
{
    MVTest::PrivatePulseServer server;
    std::string reason;
    if (!server.start(reason, "out", 2)) {
        GTEST_SKIP() << "no private PulseAudio server: " << reason;
    }
    using Clock = std::chrono::steady_clock;
    std::atomic<int> lostCalls{0};
    MVMiniAudioEngineOptions options;
    options.backend = MVAudioBackend::PulseAudio;
    options.outputLostHandler = [&] { ++lostCalls; };
    const std::vector<std::string> keys{"L", "R"};
    MVResult<std::unique_ptr<MVMiniAudioEngine>> created
        = MVMiniAudioEngine::create(2, 48000, 2.0, &keys, std::move(options));
    ASSERT_TRUE(created) << created.error().localizedDescription;
    std::unique_ptr<MVMiniAudioEngine> engine = std::move(created.value());
    std::vector<float> tone(size_t(2) * 48000, 0.25f);
    engine->enqueuePCMFrames(tone.data(), 48000);
    ASSERT_FALSE(engine->start().has_value());
    EXPECT_FALSE(engine->isOutputLost());

    server.stop();
    MVTest::waitUntil([&] { return lostCalls.load() != 0; }, 30);
    ASSERT_EQ(lostCalls.load(), 1);
    EXPECT_TRUE(engine->isOutputLost());

    // The render path as the device would call it, with the connection dead.
    std::vector<float> output(size_t(MVMiniAudioEngine::kDevicePeriodFrames) * engine->deviceChannelCount());
    tCounting = true;
    const uint64_t before = gCountedAllocations.load();
    const Clock::time_point rendering = Clock::now();
    for (int period = 0; period < 200; ++period) {
        engine->renderToOutput(output.data(), MVMiniAudioEngine::kDevicePeriodFrames);
    }
    const uint64_t allocations = gCountedAllocations.load() - before;
    tCounting = false;
    EXPECT_EQ(allocations, 0u);
    EXPECT_LT(Clock::now() - rendering, std::chrono::milliseconds(200));

    const Clock::time_point lettingGo = Clock::now();
    engine->pause();
    EXPECT_TRUE(engine->waitForSilenceWithTimeout(2.0));
    EXPECT_TRUE(engine->prepareForOutputTopologyChange());
    engine->shutdown();
    engine.reset();
    EXPECT_LT(Clock::now() - lettingGo, std::chrono::milliseconds(300)) << "nothing waits on the dead device";
    EXPECT_EQ(lostCalls.load(), 1);
}

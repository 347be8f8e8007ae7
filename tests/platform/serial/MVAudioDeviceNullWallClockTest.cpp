// Paced by the wall clock: these run on their own, after the parallel tests (the serial
// folder, see tests/CMakeLists.txt), so that a loaded machine does not starve them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/MVAudioDevice.h"
#include "support/MVTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

MVAudioDevice::Config nullConfig(MVAudioDevice::DataCallback callback, bool manual)
{
    MVAudioDevice::Config config;
    config.backend = MVAudioBackend::Null;
    config.sampleRate = 48000;
    config.dataCallback = std::move(callback);
    config.manualStepping = manual;
    return config;
}

std::unique_ptr<MVAudioDevice> makeDevice(MVAudioDevice::Config config)
{
    MVResult<std::unique_ptr<MVAudioDevice>> device = MVAudioDevice::create(std::move(config));
    EXPECT_TRUE(device.ok()) << device.error().debugDescription();
    return device.ok() ? std::move(device.value()) : nullptr;
}

} // namespace

TEST(MVAudioDeviceNullWallClock, TenSecondsOfWallTimeRequest480000FramesInPeriodsOf256)
{
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> wrongSizes{0};
    std::atomic<uint64_t> droppedInWindow{0};
    std::atomic<MVAudioDevice*> self{nullptr};
    // Counts the frames requested by callbacks that begin inside the ten-second window. A device
    // starved by a loaded machine may skip periods rather than burst; those count as requested.
    std::atomic<int64_t> windowEnd{std::numeric_limits<int64_t>::max()};
    std::unique_ptr<MVAudioDevice> device = makeDevice(nullConfig(
        [&](float*, uint32_t frameCount) {
            wrongSizes += frameCount != 256 ? 1 : 0;
            if (Clock::now().time_since_epoch().count() < windowEnd.load()) {
                frames += frameCount;
                if (MVAudioDevice* d = self.load()) {
                    droppedInWindow = d->droppedFrameCount();
                }
            }
        },
        false));
    ASSERT_TRUE(device);
    self = device.get();
    const Clock::time_point begin = Clock::now();
    windowEnd = (begin + std::chrono::seconds(10)).time_since_epoch().count();
    ASSERT_FALSE(device->start().has_value());
    std::this_thread::sleep_until(begin + std::chrono::milliseconds(10100));
    ASSERT_FALSE(device->stop().has_value());
    EXPECT_EQ(wrongSizes.load(), 0u);
    EXPECT_NEAR(double(frames.load() + droppedInWindow.load()), 480000.0, 512.0);
}

TEST(MVAudioDeviceNullWallClock, SkipsAheadRatherThanBurstingAfterAStall)
{
    constexpr int kCallbacks = 400;
    std::vector<Clock::time_point> starts(kCallbacks);
    std::atomic<int> count{0};
    std::unique_ptr<MVAudioDevice> device = makeDevice(nullConfig(
        [&](float*, uint32_t) {
            const int index = count.fetch_add(1);
            if (index < kCallbacks) {
                starts[size_t(index)] = Clock::now();
            }
            if (index == 20) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200)); // about 37 periods
            }
        },
        false));
    ASSERT_TRUE(device);
    ASSERT_FALSE(device->start().has_value());
    ASSERT_TRUE(MVTest::waitUntil([&] { return count.load() >= 60; }, 60));
    ASSERT_FALSE(device->stop().has_value());
    // After the stall, at most the buffered periods come quickly; then the pace is one period.
    int quick = 0;
    for (int i = 21; i < 40; ++i) {
        quick += (starts[size_t(i) + 1] - starts[size_t(i)]) < std::chrono::milliseconds(2) ? 1 : 0;
    }
    EXPECT_LE(quick, 3);
    const double spanned = std::chrono::duration<double>(starts[55] - starts[25]).count();
    EXPECT_GT(spanned, 30 * 256.0 / 48000.0 * 0.8);
}

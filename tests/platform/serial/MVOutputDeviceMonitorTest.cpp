/*
 * Checks what the shared output device monitor reports about the default sink, and when. Each test
 * reaches the monitor through shared(), after its environment or private server is in place. The
 * tests change the server with pactl or restart it, then run the main queue so that change
 * handlers can be delivered, and compare the number of calls with currentDevice(). Since handlers
 * arrive on the main queue, a plain sleep would not let them through.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/MVDispatch.h"
#include "platform/MVOutputDeviceMonitor.h"
#include "support/MVTestPulseServer.h"

namespace {

using namespace MVAudioChannelPosition;

void runMainQueueFor(double seconds)
{
    // The condition is never true, so the queue runs for the full time. That is what a check that
    // nothing arrives needs.
    MVRunMainQueueUntil([] { return false; }, seconds);
}

} // namespace

TEST(MVOutputDeviceMonitor, NullBackendReportsItsConfiguredLayout)
{
    ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
    ::setenv("MORVANE_NULL_AUDIO_CHANNELS", "FL,FR,FC,LFE,SL,SR", 1);
    // Fetched after both variables are set, so the monitor sees them even if this is its first
    // use.
    MVOutputDeviceMonitor& monitor = MVOutputDeviceMonitor::shared();
    EXPECT_EQ(monitor.backend(), MVAudioBackend::Null);
    const std::optional<MVOutputDeviceInfo> device = monitor.currentDevice();
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->uid, "null");
    EXPECT_EQ(
        device->channels, (std::vector<MVAudioChannel>{FrontLeft, FrontRight, FrontCenter, LFE, SideLeft, SideRight}));
}

TEST(MVOutputDeviceMonitor, ReportsTheDefaultSinkAndEachChangeOnceOnTheMainQueue)
{
    MVTest::PrivatePulseServer server;
    std::string reason;
    if (!server.start(reason)) {
        GTEST_SKIP() << "no private PulseAudio server: " << reason;
    }
    MVOutputDeviceMonitor& monitor = MVOutputDeviceMonitor::shared();
    ASSERT_EQ(monitor.backend(), MVAudioBackend::PulseAudio);
    std::optional<MVOutputDeviceInfo> device = monitor.currentDevice();
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->uid, "surround");
    EXPECT_FALSE(device->name.empty());
    EXPECT_EQ(device->sampleRate, 48000u);
    EXPECT_EQ(
        device->channels, (std::vector<MVAudioChannel>{FrontLeft, FrontRight, FrontCenter, LFE, BackLeft, BackRight}));

    std::atomic<int> changes{0};
    std::atomic<bool> offMainThread{false};
    const MVOutputDeviceMonitor::Token token = monitor.addChangeHandler([&] {
        // Keeps an earlier true, so one delivery off the main thread is not hidden by later ones
        // on it.
        offMainThread = offMainThread || !MVIsMainThread();
        ++changes;
    });
    ASSERT_EQ(server.pactl({"load-module", "module-null-sink", "sink_name=pair", "channels=2",
                  "sink_properties=device.description=Pair"}),
        0);
    runMainQueueFor(0.5);
    EXPECT_EQ(changes.load(), 0) << "a new sink that is not the default changes nothing";

    ASSERT_EQ(server.pactl({"set-default-sink", "pair"}), 0);
    const auto requested = std::chrono::steady_clock::now();
    // Returns as soon as the first delivery arrives, which keeps the one-second check meaningful.
    // The half second after it is there to catch a duplicate.
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return changes.load() > 0; }, 5.0));
    EXPECT_LT(std::chrono::steady_clock::now() - requested, std::chrono::seconds(1));
    runMainQueueFor(0.5);
    EXPECT_EQ(changes.load(), 1) << "one change, one delivery";
    EXPECT_FALSE(offMainThread.load());
    device = monitor.currentDevice();
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->uid, "pair");
    EXPECT_EQ(device->name, "Pair");
    EXPECT_EQ(device->channels, (std::vector<MVAudioChannel>{FrontLeft, FrontRight}));

    ASSERT_EQ(server.pactl({"set-sink-volume", "pair", "50%"}), 0);
    runMainQueueFor(0.5);
    EXPECT_EQ(changes.load(), 1) << "a volume change is not a device change";

    ASSERT_EQ(server.pactl({"set-default-sink", "surround"}), 0);
    // The count stands at 1 from the first switch, so this waits for the second change.
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return changes.load() > 1; }, 5.0));
    runMainQueueFor(0.3);
    EXPECT_EQ(changes.load(), 2);

    // From here the count must stay at 2, although the default sink changes once more. The handler
    // refers to locals of this test, so it must not outlive them in the shared monitor.
    monitor.removeChangeHandler(token);
    ASSERT_EQ(server.pactl({"set-default-sink", "pair"}), 0);
    runMainQueueFor(0.5);
    EXPECT_EQ(changes.load(), 2) << "a removed handler hears nothing";
}

TEST(MVOutputDeviceMonitor, ReconnectsAfterTheServerRestartsAndReportsItsNewDefaultSink)
{
    MVTest::PrivatePulseServer server;
    std::string reason;
    // The sink's name and channel count differ between the two starts, so the device read at the
    // end can only come from the second server.
    if (!server.start(reason, "before", 2)) {
        GTEST_SKIP() << "no private PulseAudio server: " << reason;
    }
    MVOutputDeviceMonitor& monitor = MVOutputDeviceMonitor::shared();
    std::atomic<int> changes{0};
    const MVOutputDeviceMonitor::Token token = monitor.addChangeHandler([&] { ++changes; });

    server.stop();
    runMainQueueFor(1.0);
    EXPECT_EQ(changes.load(), 0) << "the loss itself is no device to report";
    ASSERT_TRUE(server.start(reason, "after", 6)) << reason;
    // Taken once the server is up again, so the two seconds measure the monitor's reconnection and
    // not the server's start.
    const auto restarted = std::chrono::steady_clock::now();
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return changes.load() > 0; }, 5.0));
    EXPECT_LT(std::chrono::steady_clock::now() - restarted, std::chrono::seconds(2));
    const std::optional<MVOutputDeviceInfo> device = monitor.currentDevice();
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->uid, "after");
    EXPECT_EQ(device->channels.size(), 6u);

    // Watching goes on over the new connection.
    runMainQueueFor(0.3);
    // A restart may bring more than one change, as the test above asks only for more than zero.
    // The next check therefore counts from this value.
    const int afterRestart = changes.load();
    ASSERT_EQ(server.pactl({"load-module", "module-null-sink", "sink_name=pair", "channels=2"}), 0);
    ASSERT_EQ(server.pactl({"set-default-sink", "pair"}), 0);
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return changes.load() > afterRestart; }, 5.0));
    monitor.removeChangeHandler(token);
}

/*
 * Checks how a playback output device is described, starting from bare fields, from a backend's
 * device info, from the null backend and from a private PulseAudio server. Channel positions
 * become short role keys, and a channel without a role shows its number instead. The last test
 * also follows a change of default sink through to the notification on the main thread. Its order
 * matters: the server starts first, the observer is in place before registration, and the sink
 * changes last.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "media/MVPlaybackOutputDevice.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotificationCenter.h"
#include "support/MVTestPulseServer.h"

namespace {

using namespace MVAudioChannelPosition;
using Keys = std::vector<std::string>;

std::vector<std::string> namesOf(const MVPlaybackOutputDevice& device)
{
    std::vector<std::string> names;
    for (const MVPlaybackOutputChannel& channel : device.channels()) {
        names.push_back(channel.displayName());
    }
    return names;
}

} // namespace

TEST(MVPlaybackOutputDevice, ValuesNormaliseTheirFields)
{
    // Channel numbers count from 1, so a 0 is raised to 1.
    const MVPlaybackOutputChannel channel(0, "", "");
    EXPECT_EQ(channel.channelNumber(), 1u);
    const MVPlaybackOutputDevice device("", "", {});
    EXPECT_EQ(device.channelCount(), 0u);
    EXPECT_TRUE(device.uid().empty());
}

TEST(MVPlaybackOutputDevice, PositionsBecomeRoleKeysWithTheSidePairRule)
{
    // The back pair's keys depend on the rest of the layout: next to side channels it takes LRS
    // and RRS, so LS and RS are not given twice. A position without a role gives an empty key and
    // no gap, so key i belongs to position i.
    const struct {
        std::vector<MVAudioChannel> positions;
        Keys keys;
    } cases[] = {
        {{FrontLeft, FrontRight}, {"L", "R"}},
        {{Mono}, {"M"}},
        {{FrontLeft, FrontRight, FrontCenter, LFE, SideLeft, SideRight}, {"L", "R", "C", "LFE", "LS", "RS"}},
        // PulseAudio's own 5.1 has a rear pair and no sides: it reads as the 5.1 surrounds.
        {{FrontLeft, FrontRight, FrontCenter, LFE, BackLeft, BackRight}, {"L", "R", "C", "LFE", "LS", "RS"}},
        {{FrontLeft, FrontRight, FrontCenter, LFE, BackLeft, BackRight, SideLeft, SideRight},
            {"L", "R", "C", "LFE", "LRS", "RRS", "LS", "RS"}},
        // A quadraphonic layout matches no preset either way and keeps its rear keys.
        {{FrontLeft, FrontRight, BackLeft, BackRight}, {"L", "R", "LRS", "RRS"}},
        {{FrontLeft, FrontRight, static_cast<MVAudioChannel>(Aux0 + 1)}, {"L", "R", ""}},
        {{TopFrontLeft, TopFrontCenter, TopBackCenter, TopCenter}, {"LTF", "TFC", "TRC", "TMC"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MVRoleKeysForAudioChannels(c.positions), c.keys);
    }
}

TEST(MVPlaybackOutputDevice, ChannelsWithARoleShowItsNameOthersTheFallback)
{
    MVOutputDeviceInfo info;
    info.uid = "sink";
    info.channels = {FrontLeft, FrontRight, static_cast<MVAudioChannel>(Aux0), SideLeft};
    const MVPlaybackOutputDevicePtr device = MVPlaybackOutputDeviceFromInfo(info);
    EXPECT_EQ(device->uid(), "sink");
    // Nothing but uid and channels was set, so this is the name a device gets by default.
    EXPECT_EQ(device->displayName(), "System Output");
    ASSERT_EQ(device->channelCount(), 4u);
    // Index 2 is the third channel, and the fallback name counts from 1.
    EXPECT_EQ(device->channels()[2].displayName(), "Ch 3");
    EXPECT_EQ(device->channels()[2].roleKey(), "");
    EXPECT_EQ(device->channels()[3].channelNumber(), 4u);
    EXPECT_EQ(device->channels()[0].displayName(), "L");
    // Keys and shown names are spelled differently: the key of this position is LS, its name Ls.
    EXPECT_EQ(device->channels()[3].displayName(), "Ls");
}

TEST(MVPlaybackOutputDevice, NullBackendReportsItsConfiguredLayout)
{
    ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
    ::setenv("MORVANE_NULL_AUDIO_CHANNELS", "FL,FR,FC,LFE,SL,SR", 1);
    const MVPlaybackOutputDevicePtr device = MVCopyCurrentPlaybackOutputDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->channelCount(), 6u);
    EXPECT_EQ(device->roleKeys(), (Keys{"L", "R", "C", "LFE", "LS", "RS"}));
    EXPECT_EQ(device->uid(), "null");
}

TEST(MVPlaybackOutputDevice, PulseAudioSinkAndItsChangeNotification)
{
    MVTest::PrivatePulseServer server;
    std::string reason;
    // Without a server of its own the test can prove nothing, so it is skipped with the reason
    // that start filled in.
    if (!server.start(reason)) {
        GTEST_SKIP() << "no private PulseAudio server: " << reason;
    }
    MVPlaybackOutputDevicePtr device = MVCopyCurrentPlaybackOutputDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->uid(), "surround");
    EXPECT_EQ(device->channelCount(), 6u);
    EXPECT_EQ(device->roleKeys(), (Keys{"L", "R", "C", "LFE", "LS", "RS"}));
    EXPECT_EQ(namesOf(*device), (Keys{"L", "R", "C", "LFE", "Ls", "Rs"}));

    // Atomic because a wrongly posted notification could arrive on another thread. One call off
    // the main thread turns onMain false for good.
    std::atomic<int> posts{0};
    std::atomic<bool> onMain{true};
    // Declared after posts and onMain, which the callback captures by reference, so it is
    // destroyed before them.
    MVNotificationObservation observation(MVNotificationCenter::defaultCenter(),
        MVNotificationCenter::defaultCenter().addObserver(
            MVPlaybackOutputDeviceDidChangeNotification, [&](const MVNotification& note) {
                onMain = onMain && MVIsMainThread();
                // The notification carries no device, so an observer has to fetch the current one
                // itself, as the end of this test does.
                EXPECT_EQ(note.object, nullptr);
                EXPECT_TRUE(note.userInfo.empty());
                ++posts;
            }));
    MVEnsurePlaybackOutputDeviceChangeNotificationsRegistered();
    // The second call must add nothing: a doubled registration would show as two posts for one
    // change below.
    MVEnsurePlaybackOutputDeviceChangeNotificationsRegistered();
    // The condition is never true, so the main queue runs for the full 0.3 seconds and a stray
    // post has time to arrive.
    MVRunMainQueueUntil([] { return false; }, 0.3);
    EXPECT_EQ(posts.load(), 0) << "registering announces nothing";

    // This adds a sink, and the next command makes it the default. The two steps together must
    // give a single post.
    ASSERT_EQ(server.pactl({"load-module", "module-null-sink", "sink_name=pair", "channels=2"}), 0);
    ASSERT_EQ(server.pactl({"set-default-sink", "pair"}), 0);
    const auto changed = std::chrono::steady_clock::now();
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return posts.load() > 0; }, 1.0));
    EXPECT_LT(std::chrono::steady_clock::now() - changed, std::chrono::seconds(1));
    // The wait above ends at the first post. Another half second lets a second one arrive, which
    // the count of 1 then rules out.
    MVRunMainQueueUntil([] { return false; }, 0.5);
    EXPECT_EQ(posts.load(), 1);
    EXPECT_TRUE(onMain.load());
    device = MVCopyCurrentPlaybackOutputDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->uid(), "pair");
    EXPECT_EQ(device->roleKeys(), (Keys{"L", "R"}));
}

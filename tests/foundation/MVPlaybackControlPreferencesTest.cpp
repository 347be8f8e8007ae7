/*
 * Checks how stored playback preferences are read, normalised and announced. The cases drive the
 * setters and readers, and in places write a raw value through MVAppUserDefaults to see that
 * reading corrects it too. An absent key reads as a default, and the setters that return a result
 * give true and post only when the normalised value differs from the current reading. The
 * last-used gain is the exception: it is written every time and posts nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVNotificationRecorder.h"
#include "foundation/MVPlaybackControlPreferences.h"

// Each case starts from nothing stored, whatever the cases before it in the process stored.
class MVPlaybackControlPreferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These are the keys the cases below touch. A key left out would carry its value into the
        // next case and spoil the checks on defaults, so a new preference tested here needs its
        // key added.
        for (const char* key : {"defaultLaunchVolumePercent", "rememberLastVolume", "lastUsedVolumeGain",
                 "rewindSeekSeconds", "forwardSeekSeconds", "trackPlaybackActivationPreference"}) {
            MVAppUserDefaults().removeObject(key);
        }
    }
};

TEST_F(MVPlaybackControlPreferences, LaunchVolumeWithNothingStored)
{
    EXPECT_EQ(MVStoredDefaultLaunchVolumePercent(), 100);
    EXPECT_TRUE(MVStoredRemembersLastVolume());
    EXPECT_EQ(MVStoredDefaultLaunchVolumeGain(), 1.0f);
    EXPECT_EQ(MVStoredLastUsedVolumeGain(), 1.0f);
    EXPECT_EQ(MVResolvedLaunchVolumeGain(), 1.0f);
}

TEST_F(MVPlaybackControlPreferences, LaunchVolumeResolution)
{
    // Remembering is on while its key is absent, so the last-used gain wins over the launch
    // percentage.
    MVStoreLastUsedVolumeGain(0.8f);
    EXPECT_EQ(MVResolvedLaunchVolumeGain(), 0.8f);

    EXPECT_TRUE(MVSetStoredRemembersLastVolume(false));
    // 35 becomes a gain of 35 / 100 = 0.35. With remembering off it alone decides the launch
    // volume, so storing 0.1 just below changes nothing.
    EXPECT_TRUE(MVSetStoredDefaultLaunchVolumePercent(35));
    EXPECT_EQ(MVResolvedLaunchVolumeGain(), 0.35f);
    MVStoreLastUsedVolumeGain(0.1f);
    EXPECT_EQ(MVResolvedLaunchVolumeGain(), 0.35f);

    // Without a last-used gain, remembering falls back to the launch percentage.
    EXPECT_TRUE(MVSetStoredRemembersLastVolume(true));
    MVAppUserDefaults().removeObject("lastUsedVolumeGain");
    EXPECT_EQ(MVStoredLastUsedVolumeGain(), 0.35f);
    EXPECT_EQ(MVResolvedLaunchVolumeGain(), 0.35f);
}

TEST_F(MVPlaybackControlPreferences, LastUsedGainIsNormalisedAndStoredAsAFloat)
{
    MVTest::NotificationRecorder recorder(MVVolumePreferencesDidChangeNotification);
    struct Case {
        float gain;
        float stored;
    };
    // NaN and infinity both become full volume, while finite gains are clamped to 0 through 1: 1.5
    // gives 1 and -0.1 gives 0.
    const Case cases[] = {
        {std::nanf(""), 1.0f},
        {1.5f, 1.0f},
        {-0.1f, 0.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
        {0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        MVStoreLastUsedVolumeGain(c.gain);
        EXPECT_EQ(MVAppUserDefaults().floatForKey("lastUsedVolumeGain"), c.stored) << c.gain;
        EXPECT_EQ(MVStoredLastUsedVolumeGain(), c.stored);
    }
    // Written unconditionally, with no notification.
    EXPECT_EQ(recorder.count(), 0u);
    // A stored value out of range is normalised on reading.
    MVAppUserDefaults().setDouble("lastUsedVolumeGain", 3.0);
    EXPECT_EQ(MVStoredLastUsedVolumeGain(), 1.0f);
}

TEST_F(MVPlaybackControlPreferences, VolumeSettersPostTheirGroup)
{
    MVTest::NotificationRecorder recorder(MVVolumePreferencesDidChangeNotification);
    // 150 normalises to 100, the value an absent key already reads as.
    EXPECT_FALSE(MVSetStoredDefaultLaunchVolumePercent(150));
    EXPECT_FALSE(MVAppUserDefaults().hasObject("defaultLaunchVolumePercent"));
    EXPECT_FALSE(MVSetStoredRemembersLastVolume(true));
    EXPECT_EQ(recorder.count(), 0u);

    // -3 is clamped to 0, which differs from the 100 read so far, so this is the first change to
    // be posted.
    EXPECT_TRUE(MVSetStoredDefaultLaunchVolumePercent(-3));
    EXPECT_EQ(MVStoredDefaultLaunchVolumePercent(), 0);
    ASSERT_EQ(recorder.count(), 1u);
    // Each post carries both volume settings, so a change to one also reports the current value of
    // the other.
    EXPECT_EQ(recorder.last().userInfo.at("defaultPercent"), MVValue(0));
    EXPECT_EQ(recorder.last().userInfo.at("rememberLast"), MVValue(true));

    EXPECT_TRUE(MVSetStoredRemembersLastVolume(false));
    ASSERT_EQ(recorder.count(), 2u);
    EXPECT_EQ(recorder.last().userInfo.at("defaultPercent"), MVValue(0));
    EXPECT_EQ(recorder.last().userInfo.at("rememberLast"), MVValue(false));

    // Unlike the first call with 150, this one is a change, because 0 is stored by now. It makes
    // the third post, and the explicit one below the fourth.
    EXPECT_TRUE(MVSetStoredDefaultLaunchVolumePercent(150));
    EXPECT_EQ(MVStoredDefaultLaunchVolumePercent(), 100);
    EXPECT_EQ(MVStoredDefaultLaunchVolumeGain(), 1.0f);

    MVPostVolumePreferencesDidChangeNotification();
    ASSERT_EQ(recorder.count(), 4u);
    EXPECT_EQ(recorder.last().userInfo.at("defaultPercent"), MVValue(100));
    EXPECT_EQ(recorder.last().object, nullptr);

    // A stored percentage out of range reads clamped.
    MVAppUserDefaults().setInteger("defaultLaunchVolumePercent", 400);
    EXPECT_EQ(MVStoredDefaultLaunchVolumePercent(), 100);
}

TEST_F(MVPlaybackControlPreferences, TransportSeekOptionsAndSetters)
{
    EXPECT_EQ(MVSupportedTransportSeekSecondsOptions(), (std::vector<int64_t>{5, 10, 15, 30, 45, 60}));
    // An amount that is not an option falls back to 10 rather than to the nearest option: 61 gives
    // 10, not 60.
    for (int64_t seconds : {7, 0, -5, 20, 61}) {
        EXPECT_FALSE(MVTransportSeekSecondsOptionIsSupported(seconds));
        EXPECT_EQ(MVNormalizedTransportSeekSeconds(seconds), 10);
    }
    EXPECT_EQ(MVNormalizedTransportSeekSeconds(45), 45);
    EXPECT_EQ(MVStoredRewindSeekSeconds(), 10);
    EXPECT_EQ(MVStoredForwardSeekSeconds(), 10);

    MVTest::NotificationRecorder recorder(MVTransportSeekPreferencesDidChangeNotification);
    // The absent key already reads as 10, so nothing is posted and the two real changes below make
    // the count 2.
    EXPECT_FALSE(MVSetStoredRewindSeekSeconds(10));
    EXPECT_TRUE(MVSetStoredForwardSeekSeconds(30));
    EXPECT_TRUE(MVSetStoredRewindSeekSeconds(45));
    ASSERT_EQ(recorder.count(), 2u);
    EXPECT_EQ(recorder.last().userInfo.at("rewindSeconds"), MVValue(45));
    EXPECT_EQ(recorder.last().userInfo.at("forwardSeconds"), MVValue(30));

    // 20 is not an option: it is stored as 10, and posted again.
    EXPECT_TRUE(MVSetStoredRewindSeekSeconds(20));
    EXPECT_EQ(MVStoredRewindSeekSeconds(), 10);
    EXPECT_EQ(MVAppUserDefaults().integerForKey("rewindSeekSeconds"), 10);
    ASSERT_EQ(recorder.count(), 3u);
    EXPECT_EQ(recorder.last().userInfo.at("rewindSeconds"), MVValue(10));

    // A stored amount that is not an option reads as 10.
    MVAppUserDefaults().setInteger("forwardSeekSeconds", 7);
    EXPECT_EQ(MVStoredForwardSeekSeconds(), 10);
    MVPostTransportSeekPreferencesDidChangeNotification();
    // The post carries the normalised reading, 10, and not the raw 7 in the store.
    EXPECT_EQ(recorder.last().userInfo.at("forwardSeconds"), MVValue(10));
}

TEST_F(MVPlaybackControlPreferences, TrackActivation)
{
    MVTest::NotificationRecorder recorder(MVTrackPlaybackActivationPreferenceDidChangeNotification);
    EXPECT_EQ(MVDefaultTrackPlaybackActivationPreference(), 0);
    EXPECT_EQ(MVStoredTrackPlaybackActivationPreference(), 0);
    EXPECT_FALSE(MVSetStoredTrackPlaybackActivationPreference(2)); // 2 behaves as 0
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_TRUE(MVSetStoredTrackPlaybackActivationPreference(1));
    ASSERT_EQ(recorder.count(), 1u);
    // This post has no payload, so an observer has to read the new preference itself.
    EXPECT_TRUE(recorder.last().userInfo.empty());
    EXPECT_EQ(MVStoredTrackPlaybackActivationPreference(), 1);
    // With 1 stored, the same 2 now counts as a change back to 0 and returns true.
    EXPECT_TRUE(MVSetStoredTrackPlaybackActivationPreference(2));
    EXPECT_EQ(MVStoredTrackPlaybackActivationPreference(), 0);
    MVAppUserDefaults().setInteger("trackPlaybackActivationPreference", 5);
    EXPECT_EQ(MVStoredTrackPlaybackActivationPreference(), 0);
}

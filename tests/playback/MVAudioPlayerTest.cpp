/*
 * Checks the player's behaviour without decoding a real file: its lifetime, decode queue helpers,
 * clock, volume and gain, and how it drops outdated reports. The tests reach internals through
 * MVAudioPlayerTestSeam, which lets them install a session, set the playback time or enter the
 * decode queue directly. Pipeline and engine are touched only from inside a decode queue block.
 * Results that arrive through queues are checked after drainBriefly(), so that a missing
 * announcement can be told from a late one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "platform/MVDispatch.h"
#include "platform/MVNotificationCenter.h"
#include "playback/MVAudioPlayer.h"
#include "playback/MVAudioPlayerTestSeam.h"
#include "playback/MVPlaybackTestSupport.h"
#include "support/MVTestSupport.h"

namespace {

// Builds a session in which only URL, name and duration matter, enough for currentTime() and
// displayName(). A duration of 0 stands for an unknown length.
std::shared_ptr<const MVAudioPlayerRuntimeSessionState> sessionWithDuration(double duration)
{
    MVAudioPlayerRuntimeSessionValues values;
    values.displayName = "tone";
    values.duration = duration;
    return std::make_shared<MVAudioPlayerRuntimeSessionState>(
        MVURL::fileURLWithPath("/tmp/tone.wav"), std::move(values), nullptr);
}

// What the queues hold and what that posts to the main queue, run until everything is quiet.
void drainBriefly()
{
    EXPECT_TRUE(MVTest::settleQueues());
}

} // namespace

TEST(MVAudioPlayer, ConstructionCountsInstancesAndStartsWithNoMedia)
{
    // Counted relative to this baseline, so players alive elsewhere in the process do not disturb
    // the test.
    const uint32_t before = MVAudioPlayer::liveInstanceCount();
    {
        std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create();
        EXPECT_EQ(MVAudioPlayer::liveInstanceCount(), before + 1);
        EXPECT_EQ(player->state(), MVAudioPlayerStateNoMedia);
        EXPECT_EQ(player->stateSnapshot(), MVAudioPlayerStateNoMedia);
        EXPECT_EQ(player->statusMessage(), "");
        EXPECT_EQ(MVAudioPlayerTestSeam::status(*player).currentAsyncStateGeneration(), 1u);
        EXPECT_FALSE(player->currentURL().has_value());
        EXPECT_EQ(player->duration(), 0);
        EXPECT_EQ(player->displayName(), "");
        // The starting volume is not pinned to a value here, only to its legal range.
        EXPECT_GE(player->volume(), 0.0f);
        EXPECT_LE(player->volume(), 1.0f);
    }
    // The count drops as soon as the last shared pointer goes, which shows that an idle player is
    // not kept alive by its own queues or callbacks.
    EXPECT_EQ(MVAudioPlayer::liveInstanceCount(), before);
}

TEST(MVAudioPlayer, DecodeQueueHelpersRunInlineOnTheDecodeQueue)
{
    std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create();
    EXPECT_FALSE(MVAudioPlayerTestSeam::isOnDecodeQueue(*player));
    std::string label;
    bool nestedInline = false;
    MVAudioPlayerTestSeam::performDecodeQueueSync(*player, [&] {
        // "decode" only means that this is not the main queue. The check on the next line proves
        // which queue it really is.
        label = MVDispatchQueue::main()->isCurrent() ? "main" : "decode";
        EXPECT_TRUE(MVAudioPlayerTestSeam::isOnDecodeQueue(*player));
        bool ran = false;
        // If this were queued, it could not run before the surrounding block ends, and the flag
        // copied below would still be false.
        MVAudioPlayerTestSeam::performDecodeQueueAsync(*player, [&] { ran = true; });
        nestedInline = ran; // the asynchronous form runs at once when already there
    });
    EXPECT_EQ(label, "decode");
    EXPECT_TRUE(nestedInline);
    // Empty functions must be accepted by both forms. There is nothing to compare, so returning
    // normally is the test.
    MVAudioPlayerTestSeam::performDecodeQueueSync(*player, {});
    MVAudioPlayerTestSeam::performDecodeQueueAsync(*player, {});
}

TEST(MVAudioPlayer, CurrentTimeIsZeroWithoutMediaAndNeverExceedsTheDuration)
{
    std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create();
    // A time without a session must not show. The 2.5 is kept all the same and appears once a
    // session is installed below.
    MVAudioPlayerTestSeam::setPlaybackTimeSnapshot(*player, 2.5);
    EXPECT_EQ(player->currentTime(), 0);

    MVAudioPlayerTestSeam::setRuntimeSessionState(*player, sessionWithDuration(3.0));
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.5);
    EXPECT_EQ(player->displayName(), "tone");
    ASSERT_TRUE(player->currentURL().has_value());
    // The time may run past the end, here 3.7 in a track of 3.0 seconds, and the reported value is
    // cut to the duration.
    MVAudioPlayerTestSeam::setPlaybackTimeSnapshot(*player, 3.7);
    EXPECT_DOUBLE_EQ(player->currentTime(), 3.0);
    // Each of these must be stored as plain zero. Negative zero compares equal to zero, so the
    // sign bit needs its own check.
    for (double bad : {-1.0, std::numeric_limits<double>::quiet_NaN(), -0.0}) {
        MVAudioPlayerTestSeam::setPlaybackTimeSnapshot(*player, bad);
        EXPECT_EQ(MVAudioPlayerTestSeam::playbackTimeSnapshot(*player), 0.0);
        EXPECT_FALSE(std::signbit(MVAudioPlayerTestSeam::playbackTimeSnapshot(*player)));
    }

    // An unknown duration does not limit the time.
    MVAudioPlayerTestSeam::setRuntimeSessionState(*player, sessionWithDuration(0));
    MVAudioPlayerTestSeam::setPlaybackTimeSnapshot(*player, 12.0);
    EXPECT_DOUBLE_EQ(player->currentTime(), 12.0);
}

TEST(MVAudioPlayer, VolumeIsClampedForwardedToTheEngineAndAnnounced)
{
    std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create();
    std::atomic<int> notifications{0};
    // Registered for this player as the object. The handler refers to a local counter, so the
    // observer has to be removed before the test returns.
    MVNotificationCenter::Token token = MVNotificationCenter::defaultCenter().addObserver(
        MVAudioPlayerVolumeDidChangeNotification, [&](const MVNotification&) { ++notifications; }, player.get());
    // A fresh player has no engine to inspect here, so a stereo test engine is installed on the
    // decode queue, where the pipeline is used.
    MVAudioPlayerTestSeam::performDecodeQueueSync(*player, [&] {
        MVAudioPlayerTestSeam::pipeline(*player).setEngine(
            MVPlaybackTest::makeEngine(2, {MVAudioChannelPosition::FrontLeft, MVAudioChannelPosition::FrontRight}));
        ASSERT_NE(MVAudioPlayerTestSeam::pipeline(*player).engine(), nullptr);
    });

    player->setVolumeLevel(0.5f);
    drainBriefly();
    // Running total of announcements. The change to 0.5 above is the first, and the three
    // announced rows below bring it to 4.
    int expected = 1;
    EXPECT_EQ(notifications.load(), expected);

    struct Case {
        float input;
        float stored;
        bool announced;
    };
    // The order matters, because each row starts from the volume the previous one left. For
    // instance, 0.99995 is ignored only because the volume is already 1.0, a difference of
    // 0.00005.
    const Case cases[] = {
        {1.7f, 1.0f, true},
        {1.00005f, 1.0f, false}, // clamped: no change
        {0.99995f, 1.0f, false}, // within 0.0001: ignored
        {-0.2f, 0.0f, true},
        {0.00005f, 0.0f, false},
        {0.25f, 0.25f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        player->setVolumeLevel(c.input);
        EXPECT_FLOAT_EQ(player->volume(), c.stored);
        // Waits for the queues to empty, so an unwanted announcement would have been counted by
        // now.
        drainBriefly();
        expected += c.announced ? 1 : 0;
        EXPECT_EQ(notifications.load(), expected);
        // Not a legal volume, so a block that never ran cannot pass for a stored 0.
        float engineVolume = -1;
        MVAudioPlayerTestSeam::performDecodeQueueSync(
            *player, [&] { engineVolume = MVAudioPlayerTestSeam::pipeline(*player).engine()->volume(); });
        EXPECT_FLOAT_EQ(engineVolume, c.stored);
    }
    MVNotificationCenter::defaultCenter().removeObserver(token);
}

TEST(MVAudioPlayer, GainChangesNormaliseAndReachTheSnapshot)
{
    std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create();
    EXPECT_FALSE(player->isGainUnlocked());
    // The requested 30 dB is above the limit and is cut to 20 dB.
    player->setGainUnlocked(true, 30.0f);
    EXPECT_TRUE(player->isGainUnlocked());
    EXPECT_FLOAT_EQ(player->gainDB(), 20.0f);
    player->setGainDB(6.0f);
    // The snapshot carries the unlocked flag and the gain together, so both are compared as one
    // value.
    EXPECT_EQ(player->gainStateSnapshot(), (MVGainControllerState{true, 6.0f}));
    // Locking also resets the gain: the 6 dB set above must be back at 0.
    player->setGainUnlocked(false);
    EXPECT_EQ(player->gainStateSnapshot(), (MVGainControllerState{false, 0.0f}));
}

TEST(MVAudioPlayerConcurrency, ExclusiveMutationDropsQueuedDecodeQueueReports)
{
    std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create();
    auto delegateCalls = std::make_shared<std::vector<MVAudioPlayerState>>();
    struct Delegate : MVAudioPlayerDelegate {
        std::shared_ptr<std::vector<MVAudioPlayerState>> calls;
        void audioPlayerDidUpdateMetadata(MVAudioPlayer*) override { }
        void audioPlayerDidChangeState(MVAudioPlayer*, MVAudioPlayerState state, const std::string&) override
        {
            calls->push_back(state);
        }
    };
    auto delegate = std::make_shared<Delegate>();
    delegate->calls = delegateCalls;
    player->setDelegate(delegate);

    // Queues a Finished report stamped with generation 1. The synchronous call ensures it is
    // waiting in the main queue before the mutation begins.
    MVAudioPlayerTestSeam::performDecodeQueueSync(*player, [&] {
        MVAudioPlayerTestSeam::status(*player).dispatchAsyncStateUpdate(MVAudioPlayerStateFinished,
            std::string("Playback finished."), MVAudioPlayerTestSeam::status(*player).currentAsyncStateGeneration());
    });
    // Begin and end have to be paired with the same reason. Timer work on the decode queue is held
    // back in between.
    MVAudioPlayerTestSeam::beginExclusiveDecodeMutation(*player, MVAudioPlayerTestSeam::HoldReason::Transport);
    EXPECT_TRUE(MVAudioPlayerTestSeam::isDecodeTimerWorkSuppressed(*player));
    MVAudioPlayerTestSeam::endExclusiveDecodeMutation(*player, MVAudioPlayerTestSeam::HoldReason::Transport);
    EXPECT_FALSE(MVAudioPlayerTestSeam::isDecodeTimerWorkSuppressed(*player));
    // The pair has moved the generation from 1 to 3, so the report carrying 1 no longer matches.
    EXPECT_EQ(MVAudioPlayerTestSeam::status(*player).currentAsyncStateGeneration(), 3u);
    drainBriefly();
    EXPECT_TRUE(delegateCalls->empty());
    // The dropped report must leave no trace in the snapshot either, not merely stay unannounced.
    EXPECT_EQ(player->stateSnapshot(), MVAudioPlayerStateNoMedia);
}

TEST(MVAudioPlayerConcurrency, AReLocalisationQueuedFromAnotherThreadOutlivesThePlayer)
{
    // Asked for off the main thread, the re-localisation runs later on the main queue; by then
    // the player may be gone, and nothing of it may be touched.
    const uint32_t playersBefore = MVAudioPlayer::liveInstanceCount();
    std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create();
    // Puts a built-in text in place, so the reload has something to re-localise.
    MVAudioPlayerTestSeam::status(*player).updateState(
        MVAudioPlayerStateLoaded, std::string("Loaded and ready to play."), false);
    // Joined at once, so the thread itself no longer uses the player. What remains is the block
    // waiting in the main queue.
    std::thread([&] { player->reloadLocalizedStatusMessage(); }).join();
    std::weak_ptr<MVAudioPlayer> watch = player;
    player.reset();
    // The queued block did not keep the player alive, and running it later finds nothing.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(MVAudioPlayer::liveInstanceCount(), playersBefore);
    // Runs the waiting block after the player has been destroyed. It has to notice this and do
    // nothing.
    drainBriefly();
    EXPECT_EQ(MVAudioPlayer::liveInstanceCount(), playersBefore);
}

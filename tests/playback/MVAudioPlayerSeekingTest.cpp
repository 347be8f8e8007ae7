/*
 * Drives a whole player through seeks and checks three things together: what the delegate hears,
 * whether the completion runs, and which frame the device plays next. Most tests use a scripted
 * decoder and a hand-stepped null device, so time moves only in render() and positions can be
 * compared almost to the frame. Announcements and completions arrive through the main queue, so a
 * test must drain it before looking at them. Failures are switched on through the shared control
 * after the file is open, so that the first open succeeds. One test decodes a generated movie
 * instead, to check the picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "playback/MVAudioPlayerSeekTestSupport.h"
#include "playback/MVAudioPlayerTestSeam.h"

using namespace MVAudioPlayerSeekTest;
using MVAudioPlayerTest::drainMainUntil;
using MVAudioPlayerTest::settle;

namespace {

// One frame at the decoder's fixed 48000 Hz, about 20.8 microseconds; used as the tolerance for
// positions that should not have moved.
constexpr double kFrame = 1.0 / 48000.0;

// The frame index a ramp sample stands for.
double rampFrame(float sample)
{
    // Undoes the decoder's ramp: frame 96000 is stored as 0.0096 and comes back as 96000. It works
    // on device output because the fixture sets the volume to 1.0; any other gain would scale the
    // index. Float rounding costs far less than one frame here, well inside the tolerance of 2
    // used below.
    return double(sample) / double(kRampStep);
}

} // namespace

TEST(MVAudioPlayerSeeking, RequestsWithoutMediaAreIgnoredAndNeverComplete)
{
    PlayerFixture fixture;
    fixture.create();
    bool completed = false;
    fixture.player->seekToTime(3.0, [&] { completed = true; });
    fixture.player->seekToTime(-1.0);
    settle();
    EXPECT_FALSE(completed);
    EXPECT_TRUE(fixture.delegate->events.empty());
    // The generation still being 0 shows that the requests were turned away before they were
    // counted, not started and then dropped.
    EXPECT_EQ(MVAudioPlayerTestSeam::seekRequestGeneration(*fixture.player).load(), 0u);

    // Media of no known length cannot be seeked either.
    PlayerFixture unknownLength;
    // Must be set before open(), because the decoder works out its frame count from it when it is
    // constructed.
    unknownLength.control->seconds = 0;
    unknownLength.create();
    unknownLength.open();
    // Proves that the file did open, so the refusal below comes from the missing duration and not
    // from missing media.
    ASSERT_TRUE(unknownLength.player->currentURL().has_value());
    unknownLength.player->seekToTime(1.0, [&] { completed = true; });
    settle();
    EXPECT_FALSE(completed);
    EXPECT_TRUE(unknownLength.delegate->events.empty());
    EXPECT_EQ(MVAudioPlayerTestSeam::seekRequestGeneration(*unknownLength.player).load(), 0u);
}

TEST(MVAudioPlayerSeeking, TimesAreClampedToTheMedia)
{
    PlayerFixture fixture;
    fixture.control->seconds = 4.0;
    fixture.create();
    fixture.open();
    struct Case {
        double requested;
        double expected;
    };
    // With 4 s of media, -5 becomes 0 and 99 becomes 4. NaN also goes to the end, as in the clamp
    // rule for a known duration.
    for (const Case& c :
        {Case{-5.0, 0.0}, Case{2.5, 2.5}, Case{99.0, 4.0}, Case{std::numeric_limits<double>::quiet_NaN(), 4.0}}) {
        bool completed = false;
        fixture.player->seekToTime(c.requested, [&] { completed = true; });
        ASSERT_TRUE(drainMainUntil([&] { return completed; }, 10.0)) << c.requested;
        EXPECT_DOUBLE_EQ(fixture.player->currentTime(), c.expected) << c.requested;
    }
    // Stopped (state 1) stays state 1.
    EXPECT_EQ(
        fixture.announcements(), (std::vector<std::string>(4, std::to_string(MVAudioPlayerStateLoaded) + " Seeked.")));
}

TEST(MVAudioPlayerSeeking, TwoQuickRequestsAnnounceAndCompleteOnlyTheSecond)
{
    PlayerFixture fixture;
    fixture.create();
    fixture.open();
    fixture.player->play();
    fixture.render(20);
    settle();
    fixture.delegate->events.clear();

    int firstCompletions = 0;
    int secondCompletions = 0;
    fixture.player->seekToTime(5.0, [&] { ++firstCompletions; });
    // Issued before the main queue is drained, so the first request cannot have delivered anything
    // yet. Draining between the two calls would let it complete and defeat the test.
    fixture.player->seekToTime(7.0, [&] { ++secondCompletions; });
    ASSERT_TRUE(drainMainUntil([&] { return secondCompletions > 0; }, 10.0));
    settle();
    EXPECT_EQ(firstCompletions, 0);
    EXPECT_EQ(secondCompletions, 1);
    EXPECT_EQ(fixture.announcements(), (std::vector<std::string>{"2 Seeked and resumed playback."}));
    // Exact equality is possible because nothing is rendered after the seek.
    EXPECT_DOUBLE_EQ(fixture.player->currentTime(), 7.0);
}

TEST(MVAudioPlayerSeeking, ResultsFollowTheStateBeforeTheSeek)
{
    PlayerFixture fixture;
    fixture.control->seconds = 6.0;
    fixture.create();
    fixture.open();
    std::vector<std::string> order;
    // Seeks, drains the main queue until the completion has run, and records the latest
    // announcement as seen from inside that completion. Calling back() there relies on the
    // announcement coming first.
    auto seekAndWait = [&](double time) {
        bool completed = false;
        fixture.player->seekToTime(time, [&] {
            // The announcement has been delivered before the completion runs.
            order.push_back("completion after " + fixture.announcements().back());
            completed = true;
        });
        EXPECT_TRUE(drainMainUntil([&] { return completed; }, 10.0)) << time;
    };

    // Playing: state 2, and the device plays on from the new time.
    fixture.player->play();
    fixture.render(10);
    seekAndWait(2.0);
    EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStatePlaying);
    const std::vector<float> output = fixture.render(10);
    ASSERT_FALSE(output.empty());
    // Size minus 2 picks the left sample of the last stereo frame. Ten periods of 256 frames from
    // 2 s end at frame 96000 + 2560 - 1 = 98559, so audio still queued from before the seek would
    // show up as a far smaller index.
    EXPECT_NEAR(rampFrame(output[output.size() - 2]), 2.0 * 48000 + 10 * 256 - 1, 2.0);

    // Playing to the very end: state 4, the completion still runs.
    seekAndWait(6.0);
    EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStateFinished);

    // `play` in state 4 seeks to the start (1 "Seeked.") and plays (2 "Playing.").
    fixture.player->play();
    ASSERT_TRUE(drainMainUntil([&] { return fixture.player->state() == MVAudioPlayerStatePlaying; }, 10.0));
    // Still 0 although the player is playing, since no period has been rendered since the restart.
    EXPECT_DOUBLE_EQ(fixture.player->currentTime(), 0.0);

    // Paused: state 3, and the following play starts from the new time.
    fixture.render(10);
    fixture.player->pause();
    settle();
    seekAndWait(3.0);
    EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStatePaused);
    fixture.player->play();
    const std::vector<float> resumed = fixture.render(10);
    ASSERT_FALSE(resumed.empty());
    // The same sum from 3 s: 144000 + 2560 - 1 = 146559. It shows that play() after a paused seek
    // starts at the new time and not where the pause happened.
    EXPECT_NEAR(rampFrame(resumed[resumed.size() - 2]), 3.0 * 48000 + 10 * 256 - 1, 2.0);
    settle();

    EXPECT_EQ(fixture.announcements(),
        (std::vector<std::string>{"2 Playing.", "2 Seeked and resumed playback.", "4 Playback finished.", "1 Seeked.",
            "2 Playing.", "3 Paused.", "3 Seeked.", "2 Playing."}));
    // Three entries against four seek outcomes above: the rewind that play() makes by itself
    // announces "1 Seeked." but has no completion from this test.
    EXPECT_EQ(order,
        (std::vector<std::string>{"completion after 2 Seeked and resumed playback.",
            "completion after 4 Playback finished.", "completion after 3 Seeked."}));
}

TEST(MVAudioPlayerSeeking, ARefusedSeekIsRepairedByReopeningAtTheTime)
{
    PlayerFixture fixture;
    fixture.create();
    fixture.open();
    fixture.player->play();
    fixture.render(20);
    MVAudioPlayerDecoder* before = fixture.decoder();
    // Applies to every decoder sharing the control, so the reopened one refuses to seek as well
    // and the target must be reached by decoding from frame 0.
    fixture.control->seekFails = true;
    fixture.delegate->events.clear();

    bool completed = false;
    fixture.player->seekToTime(1.5, [&] { completed = true; });
    ASSERT_TRUE(drainMainUntil([&] { return completed; }, 10.0));
    EXPECT_EQ(fixture.announcements(), (std::vector<std::string>{"2 Seeked and resumed playback."}));
    EXPECT_NE(fixture.decoder(), before);
    // The fixture's own open plus one for the repair.
    EXPECT_EQ(fixture.control->opened.load(), 2);
    EXPECT_DOUBLE_EQ(fixture.player->currentTime(), 1.5);
    // Decoded forward from the start: the device continues exactly at 1.5 s.
    const std::vector<float> output = fixture.render(10);
    ASSERT_FALSE(output.empty());
    // 1.5 s is frame 72000, which falls inside the 71st chunk of 1024 frames. The frames before it
    // in that chunk have to be dropped, or the last index would miss 72000 + 2560 - 1 = 74559.
    EXPECT_NEAR(rampFrame(output[output.size() - 2]), 1.5 * 48000 + 10 * 256 - 1, 2.0);
}

TEST(MVAudioPlayerSeeking, ASeekThatCannotBeCarriedOutKeepsTheMediaWhereItWas)
{
    PlayerFixture fixture;
    fixture.create();
    fixture.open();
    fixture.player->play();
    fixture.render(40);
    const double before = fixture.player->currentTime();
    // Forty periods are 10240 frames, about 0.213 s. A position clearly away from 0 lets the
    // checks below tell "kept" from "reset to the start".
    ASSERT_GT(before, 0.2);
    MVAudioPlayerDecoder* decoder = fixture.decoder();
    fixture.control->seekFails = true;
    fixture.delegate->events.clear();

    // Beyond 20 s a decoder that cannot seek cannot be decoded forward either.
    bool completed = false;
    fixture.player->seekToTime(25.0, [&] { completed = true; });
    // Waits for an event instead of the completion, which a failed seek does not run.
    ASSERT_TRUE(drainMainUntil([&] { return !fixture.delegate->events.empty(); }, 10.0));
    settle();
    EXPECT_FALSE(completed);
    EXPECT_EQ(fixture.announcements(), (std::vector<std::string>{"2 Seek failed."}));
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePlaying);
    // The same decoder object is still in place, so the failed attempt did not replace the one
    // that was playing.
    EXPECT_EQ(fixture.decoder(), decoder);
    ASSERT_TRUE(fixture.player->currentURL().has_value());
    EXPECT_NEAR(fixture.player->currentTime(), before, kFrame);

    // Playback goes on from the same place with the audio that was queued.
    const std::vector<float> output = fixture.render(10);
    ASSERT_FALSE(output.empty());
    EXPECT_NEAR(fixture.player->currentTime(), before + 10 * 256 * kFrame, 2 * kFrame);
    // The last frame played is one before the reported position, which ties the clock to the audio
    // actually heard.
    EXPECT_NEAR(rampFrame(output[output.size() - 2]), std::llround(fixture.player->currentTime() * 48000) - 1, 2.0);

    // Paused, the state stays 3.
    fixture.player->pause();
    settle();
    fixture.delegate->events.clear();
    fixture.player->seekToTime(22.0);
    ASSERT_TRUE(drainMainUntil([&] { return !fixture.delegate->events.empty(); }, 10.0));
    EXPECT_EQ(fixture.announcements(), (std::vector<std::string>{"3 Seek failed."}));
    EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStatePaused);
}

TEST(MVAudioPlayerSeeking, TheRepairRunsOnTheDecodeQueueWhileTheMainThreadStaysFree)
{
    PlayerFixture fixture;
    // Starts at 0, so the second open blocks until the signal below, or for 5 s at most. The first
    // open is not held, so open() works normally.
    fixture.control->laterOpensWaitFor = std::make_shared<MVDispatchSemaphore>(0);
    fixture.create();
    fixture.open();
    fixture.control->seekFails = true;

    bool completed = false;
    fixture.player->seekToTime(1.0, [&] { completed = true; });
    // The repair's open is held back; the main queue keeps running meanwhile.
    bool mainQueueRan = false;
    MVDispatchQueue::main()->async([&] { mainQueueRan = true; });
    // Both conditions have to hold before the signal is given: the block queued on the main queue
    // has run, and the repair has reached its open.
    ASSERT_TRUE(drainMainUntil([&] { return mainQueueRan && fixture.control->laterOpenWaiting.load(); }, 5.0));
    EXPECT_FALSE(completed);
    fixture.control->laterOpensWaitFor->signal();
    ASSERT_TRUE(drainMainUntil([&] { return completed; }, 10.0));
    // Counts the first open too, so neither that one nor the repair's ran on the main thread.
    EXPECT_EQ(fixture.control->openedOnMainThread.load(), 0);
    EXPECT_EQ(fixture.announcements(), (std::vector<std::string>{"1 Seeked."}));
}

TEST(MVAudioPlayerSeeking, ADecoderThatSeeksButCannotDeliverThereIsReopenedWhereItWas)
{
    PlayerFixture fixture;
    fixture.create();
    fixture.open();
    fixture.player->play();
    fixture.render(40);
    const double before = fixture.player->currentTime();
    fixture.delegate->events.clear();

    // The decoder moves to 5 s but fails there, and the repair cannot open the file: the file
    // is opened once more at the position it had.
    fixture.control->nextSeekBreaksDecoding = true;
    // Opens are counted from 0: number 0 is the fixture's, number 1 is the repair and fails,
    // number 2 restores the old position. A failed open is counted as well, hence the total of 3
    // below. The broken-decoding flag is used up by one seek, so the restored decoder delivers
    // again.
    fixture.control->failOpenNumber = 1;
    bool completed = false;
    fixture.player->seekToTime(5.0, [&] { completed = true; });
    ASSERT_TRUE(drainMainUntil([&] { return !fixture.announcements().empty(); }, 10.0));
    settle();
    EXPECT_FALSE(completed);
    EXPECT_EQ(fixture.announcements(), (std::vector<std::string>{"2 Seek failed."}));
    EXPECT_EQ(fixture.control->opened.load(), 3);
    EXPECT_NEAR(fixture.player->currentTime(), before, kFrame);
    const std::vector<float> output = fixture.render(10);
    ASSERT_FALSE(output.empty());
    // Measured from the position before the seek: if that was frame 10240, ten periods end at
    // 10240 + 2560 - 1 = 12799. A replacement decoder that began at 0 or stayed at 5 s would miss
    // this.
    EXPECT_NEAR(rampFrame(output[output.size() - 2]), std::llround(before * 48000) + 10 * 256 - 1, 2.0);
}

TEST(MVAudioPlayerSeeking, ThePictureFollowsTheSeek)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("seek-video");
    const std::filesystem::path movie = MVAudioPlayerTest::makeMedia(folder / "movie.mp4",
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=3", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000:duration=3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "30",
            "-c:a", "aac", "-shortest"});
    setenv("MORVANE_AUDIO_BACKEND", "null", 1);
    // No decoder factory is set, so the player opens the generated movie with its own decoder. The
    // fixture is not used here, which is why the backend variable is set by hand above.
    MVAudioPlayerConfiguration configuration;
    configuration.engineOptions.backend = MVAudioBackend::Null;
    configuration.engineOptions.manualStepping = true;
    std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create(std::move(configuration));
    MVError error;
    ASSERT_TRUE(player->openURL(MVURL::fileURLWithPath(movie.string()), &error)) << error.localizedDescription;
    ASSERT_TRUE(player->hasActiveVideo());

    bool completed = false;
    player->seekToTime(2.0, [&] { completed = true; });
    ASSERT_TRUE(drainMainUntil([&] { return completed; }, 10.0));
    // The video step is queued on the video queue after the announcement: wait for it.
    const auto pictureAtTarget = [&] {
        const MVVideoSessionSnapshotPtr snapshot = player->currentVideoSessionSnapshot();
        // The snapshot may be null, so it is tested first. At 30 frames per second the shown
        // picture may be one frame off, so about 1.967 to 2.033 s is accepted; the small extra
        // term absorbs rounding.
        return snapshot && std::abs(snapshot->currentFrameTimestamp - 2.0) <= 1.0 / 30 + 1e-6;
    };
    EXPECT_TRUE(drainMainUntil(pictureAtTarget, 5.0));
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.0);
}

TEST(MVAudioPlayerSeeking, AnOperationThatOvertakesARunningSeekKeepsItsOwnState)
{
    // The user pauses, stops or plays while the decode queue is still repositioning for a seek:
    // the operation's own state is the one that stands, and the overtaken seek is neither
    // announced nor completed.
    struct Case {
        const char* name;
        bool playingBefore;
        std::function<void(MVAudioPlayer&)> operation;
        MVAudioPlayerState expectedState;
        std::string expectedLastAnnouncement;
        // Whether rendering moves the playback time once the operation has settled.
        bool engineRunsAfterwards;
    };
    const std::vector<Case> cases = {
        {"pause while playing", true, [](MVAudioPlayer& player) { player.pause(); }, MVAudioPlayerStatePaused,
            "3 Paused.", false},
        {"stop while playing", true, [](MVAudioPlayer& player) { player.stop(); }, MVAudioPlayerStateLoaded,
            "1 Stopped.", false},
        {"play while paused", false, [](MVAudioPlayer& player) { player.play(); }, MVAudioPlayerStatePlaying,
            "2 Playing.", true},
        {"unload while playing", true, [](MVAudioPlayer& player) { player.unload(); }, MVAudioPlayerStateNoMedia, "0 ",
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerFixture fixture;
        fixture.create();
        fixture.open();
        fixture.player->play();
        fixture.render(20);
        if (!c.playingBefore) {
            fixture.player->pause();
        }
        settle();
        fixture.delegate->events.clear();

        // Installed only after the setup has played and settled, so that the seek under test is
        // the first one to be held.
        fixture.control->seeksWaitFor = std::make_shared<MVDispatchSemaphore>(0);
        bool completed = false;
        fixture.player->seekToTime(5.0, [&] { completed = true; });
        ASSERT_TRUE(drainMainUntil([&] { return fixture.control->seekWaiting.load(); }, 5.0));
        // The seek is held inside its decode-queue step until the operation has begun.
        const uint64_t generation = MVAudioPlayerTestSeam::status(*fixture.player).currentAsyncStateGeneration();
        // Runs on its own thread because the operation occupies this one; if the call waits for
        // the decode queue, nobody here could release the seek.
        std::thread releaser([&] {
            MVTest::waitUntil([&] {
                return MVAudioPlayerTestSeam::status(*fixture.player).currentAsyncStateGeneration() != generation;
            });
            // Each decoder seek uses up one signal. The spare ones let further seeks caused by the
            // operation pass without sitting out the 5 s limit.
            for (int i = 0; i < 4; ++i) {
                fixture.control->seeksWaitFor->signal();
            }
        });
        c.operation(*fixture.player);
        // The thread refers to locals of this iteration, so it must end before they go out of
        // scope.
        releaser.join();
        settle();

        EXPECT_FALSE(completed);
        ASSERT_FALSE(fixture.announcements().empty());
        EXPECT_EQ(fixture.announcements().back(), c.expectedLastAnnouncement);
        EXPECT_EQ(fixture.player->state(), c.expectedState);
        EXPECT_EQ(fixture.player->stateSnapshot(), c.expectedState);
        // The device consumes audio only when the engine runs.
        const double before = fixture.player->currentTime();
        fixture.render(10);
        // Ten periods are about 53 ms when the engine runs. When it is stopped, or the pipeline
        // has no engine and render() returns at once, the time stays put.
        EXPECT_EQ(fixture.player->currentTime() > before, c.engineRunsAfterwards);
    }
}

TEST(MVAudioPlayerSeeking, TheTrackEndingRightAfterASeekIsAnnouncedAfterTheSeek)
{
    PlayerFixture fixture;
    fixture.create();
    fixture.open();
    fixture.player->play();
    fixture.render(10);
    settle();
    fixture.delegate->events.clear();

    // The main queue is not drained until the pump has seen the end: both reports are queued.
    bool completed = false;
    // Leaves 0.005 * 48000 = 240 frames, less than one period of 256. The seek is therefore not at
    // the end itself, but the first rendered period already runs out of audio.
    fixture.player->seekToTime(fixture.control->seconds - 0.005, [&] { completed = true; });
    fixture.render(4);
    // Polls without draining the main queue, unlike drainMainUntil, so the seek's report is still
    // pending when the end is detected. The snapshot can be watched this way because it changes
    // without the main queue running.
    EXPECT_TRUE(MVTest::waitUntil([&] { return fixture.player->stateSnapshot() == MVAudioPlayerStateFinished; }));
    ASSERT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStateFinished);
    settle();
    EXPECT_TRUE(completed);
    // Both reports are delivered by the single settle() above. In the opposite order the player
    // would be left announcing that it plays after it had finished.
    EXPECT_EQ(
        fixture.announcements(), (std::vector<std::string>{"2 Seeked and resumed playback.", "4 Playback finished."}));
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStateFinished);
    EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStateFinished);
}

/*
 * Checks live scrubbing, where a separate scrubber previews sound while the player's main engine
 * is kept quiet. Each test opens a generated sine file in a ScrubFixture, begins a preview, may
 * move it, and then ends it with a seek, stops it, or drops the media. Whether the transport was
 * playing when the scrub began is remembered and decides whether the end plays on. Announcements
 * arrive through the main queue, so tests note their count before an operation and drain until it
 * grows. The null device runs in real time, so clock checks during playback need wider tolerances
 * than checks while paused.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "foundation/MVLocalization.h"
#include "media/MVPlaybackOutputDevice.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "platform/MVNotificationCenter.h"
#include "playback/MVAudioPlayerTestSeam.h"
#include "playback/MVAudioPlayerTestSupport.h"

using namespace MVAudioPlayerTest;

namespace {

// A player on the paced null device (real time) with English messages and a recording delegate.
struct ScrubFixture {
    std::filesystem::path folder = MVTest::makeTemporaryDirectory("player-scrub");
    std::shared_ptr<MVAudioPlayer> player;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

    // The language is fixed first because tests compare message texts such as "Seeked.". The null
    // backend replaces whatever the passed configuration names, and the delegate is attached
    // before any file is opened so that it hears the first announcements.
    explicit ScrubFixture(MVAudioPlayerConfiguration configuration = {})
    {
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        configuration.engineOptions.backend = MVAudioBackend::Null;
        player = MVAudioPlayer::create(std::move(configuration));
        player->setDelegate(delegate);
        player->setVolumeLevel(1.0f);
    }

    // Writes a sine of the given length, four seconds unless told otherwise, opens it and lets
    // pending work finish. The path is returned for tests that later tamper with the file.
    std::filesystem::path open(double seconds = 4.0)
    {
        const std::filesystem::path file = makeStereoSine(folder / "sine.wav", seconds);
        MVError error;
        EXPECT_TRUE(player->openURL(MVURL::fileURLWithPath(file.string()), &error)) << error.localizedDescription;
        settle();
        return file;
    }

    // Plays for the given time in real time and confirms that the player is still playing. A
    // failed assertion in here leaves this helper only, not the calling test.
    void playFor(double seconds)
    {
        player->play();
        ASSERT_TRUE(playOn(*player, seconds));
        ASSERT_EQ(player->state(), MVAudioPlayerStatePlaying);
    }

    // Runs the main queue until the delegate has heard `count` announcements.
    bool waitForAnnouncements(size_t count)
    {
        // The count is a total since the delegate was attached, not a number of new announcements.
        // Callers therefore read the size before acting and pass that value plus one.
        return drainMainUntil([&] { return delegate->states().size() >= count; }, 3.0);
    }

    // Whether the main engine has gone quiet (two silent device callbacks in a row).
    bool mainEngineSilent()
    {
        bool silent = false;
        MVAudioPlayerTestSeam::performDecodeQueueSync(*player, [&] {
            silent = MVAudioPlayerTestSeam::pipeline(*player).engine()
                && MVAudioPlayerTestSeam::pipeline(*player).engine()->isSilent();
        });
        return silent;
    }
};

} // namespace

TEST(MVAudioPlayerScrubbing, BeginningAScrubWhilePlayingSilencesTheMainEngineAndTheStateStaysPlaying)
{
    ScrubFixture fixture;
    fixture.open();
    fixture.playFor(0.2);
    EXPECT_FALSE(fixture.mainEngineSilent());
    const size_t statesBefore = fixture.delegate->states().size();

    MVError error;
    ASSERT_TRUE(fixture.player->beginLiveScrubPreviewAtTime(1.0, 0.05, &error)) << error.localizedDescription;
    // Nothing is drained between begin and this check: the main engine must already be quiet when
    // begin returns, or the preview would sound on top of it.
    EXPECT_TRUE(fixture.mainEngineSilent());
    // The player goes on reporting Playing although its engine is silent. The fact that it was
    // playing is kept apart in the transport flag, which the end of the scrub relies on.
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePlaying);
    EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStatePlaying);
    EXPECT_TRUE(fixture.player->liveScrubTransportWasPlaying());
    const MVAudioScrubberStateSnapshot scrub = fixture.player->liveScrubPreview()->stateSnapshot();
    EXPECT_TRUE(scrub.sessionActive);
    EXPECT_EQ(scrub.pendingTargetTime, 1.0);
    // The two snapshots are separate objects and are compared by value. The prepared one must
    // match what is derived from the current session state, which is also the basis for reusing
    // the scrubber's engine later.
    EXPECT_TRUE(
        MVAudioScrubberSessionSnapshotsEqual(fixture.player->liveScrubPreview()->preparedSessionSnapshot().get(),
            MVAudioPlayer::liveScrubSessionSnapshotForRuntimeSessionState(fixture.player->runtimeSessionState().get())
                .get()));

    // While the drag lasts the main engine stays quiet and nothing is announced.
    fixture.player->updateLiveScrubPreviewToTime(1.4, 0.08);
    settle();
    EXPECT_TRUE(drainMainUntil([&] { return fixture.mainEngineSilent(); }, 10));
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePlaying);
    EXPECT_EQ(fixture.delegate->states().size(), statesBefore);
    EXPECT_EQ(fixture.player->liveScrubPreview()->stateSnapshot().pendingTargetTime, 1.4);

    // Stopping the preview alone does not restart the main engine.
    fixture.player->stopLiveScrubPreview();
    settle();
    // Thirty device periods give a late restart time to show itself before the engine is checked
    // for silence.
    letDevicePeriodsPass(30);
    EXPECT_TRUE(fixture.mainEngineSilent());
    EXPECT_FALSE(fixture.player->liveScrubTransportWasPlaying());
    EXPECT_FALSE(fixture.player->liveScrubPreview()->stateSnapshot().sessionActive);
}

TEST(MVAudioPlayerScrubbing, EndingWithoutResumeAfterAPlayingScrubPlaysOnFromTheReleasePoint)
{
    ScrubFixture fixture;
    fixture.open();
    // Playing before the scrub is what matters in this test: begin records it, and the end below
    // passes false for resume yet still continues playback.
    fixture.playFor(0.2);
    ASSERT_TRUE(fixture.player->beginLiveScrubPreviewAtTime(0.5, 0.05));
    fixture.player->updateLiveScrubPreviewToTime(2.0, 0.05);
    settle();

    // Taken before the end call, since the seek is announced later from the main queue and would
    // otherwise be counted twice or missed.
    const size_t announced = fixture.delegate->states().size();
    fixture.player->endLiveScrubPreviewSeekingToTime(2.0, false);
    ASSERT_TRUE(fixture.waitForAnnouncements(announced + 1));
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePlaying);
    EXPECT_EQ(fixture.delegate->states().back().message, "Seeked and resumed playback.");
    // Playback has already gone on for a moment when the announcement is seen, so the clock may be
    // up to 0.1 s away from the release point.
    EXPECT_NEAR(fixture.player->currentTime(), 2.0, 0.1);
    EXPECT_FALSE(fixture.player->liveScrubPreview()->stateSnapshot().sessionActive);
    EXPECT_FALSE(fixture.player->liveScrubTransportWasPlaying());

    // It plays on from there: sounding, its clock past the release point and not far beyond.
    EXPECT_TRUE(drainMainUntil([&] { return !fixture.mainEngineSilent() && fixture.player->currentTime() > 2.2; }, 10));
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePlaying);
    EXPECT_GT(fixture.player->currentTime(), 2.2);
    // The upper limit catches a clock that jumps ahead instead of running on from 2.0 s. Reaching
    // 2.2 s takes about 0.2 s of real time, which leaves 0.6 s for delays in waiting.
    EXPECT_LT(fixture.player->currentTime(), 2.8);
}

TEST(MVAudioPlayerScrubbing, EndingWhilePausedSeeksAndStaysPaused)
{
    ScrubFixture fixture;
    fixture.open();
    fixture.playFor(0.1);
    fixture.player->pause();
    ASSERT_EQ(fixture.player->state(), MVAudioPlayerStatePaused);
    ASSERT_TRUE(fixture.player->beginLiveScrubPreviewAtTime(1.0, 0.0));
    // A scrub begun from pause records that nothing was playing, so both endings in this test stay
    // paused, with resume false as well as true.
    EXPECT_FALSE(fixture.player->liveScrubTransportWasPlaying());
    size_t announced = fixture.delegate->states().size();
    // 99 s lies far past the four-second file, and the seek is limited to its duration instead of
    // being refused.
    fixture.player->endLiveScrubPreviewSeekingToTime(99.0, false);
    ASSERT_TRUE(fixture.waitForAnnouncements(announced + 1));
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePaused);
    EXPECT_EQ(fixture.delegate->states().back().message, "Seeked.");
    // The clock stands still while paused, so the position can be compared almost exactly, unlike
    // after a scrub that plays on.
    EXPECT_NEAR(fixture.player->currentTime(), fixture.player->duration(), 1e-9) << "clamped to the media";
    EXPECT_TRUE(drainMainUntil([&] { return fixture.mainEngineSilent(); }, 10));

    // Resuming from a paused scrub keeps the pause: only a playing player plays on.
    ASSERT_TRUE(fixture.player->beginLiveScrubPreviewAtTime(1.0, 0.0));
    announced = fixture.delegate->states().size();
    fixture.player->endLiveScrubPreviewSeekingToTime(1.5, true);
    ASSERT_TRUE(fixture.waitForAnnouncements(announced + 1));
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePaused);
    EXPECT_NEAR(fixture.player->currentTime(), 1.5, 1e-9);
}

TEST(MVAudioPlayerScrubbing, EndingWithoutResumeWhileStillPlayingPausesAtTheReleasePoint)
{
    // The transport was not playing when the scrub began, but playback started meanwhile.
    ScrubFixture fixture;
    fixture.open();
    ASSERT_TRUE(fixture.player->beginLiveScrubPreviewAtTime(1.0, 0.0));
    // Playing starts after begin has recorded a stopped transport. The end therefore finds a
    // playing player without a remembered play, and false for resume means pause.
    fixture.player->play();
    ASSERT_EQ(fixture.player->state(), MVAudioPlayerStatePlaying);
    fixture.player->endLiveScrubPreviewSeekingToTime(3.0, false);
    // The pause takes effect before the end call returns, so the state is checked without
    // draining. The seek finishes later and is awaited by its message, because starting and
    // pausing can add announcements of their own.
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePaused);
    ASSERT_TRUE(drainMainUntil([&] { return fixture.delegate->states().back().message == "Seeked."; }, 3.0));
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePaused);
    EXPECT_NEAR(fixture.player->currentTime(), 3.0, 1e-9);
}

TEST(MVAudioPlayerScrubbing, WithoutMediaBeginFailsWithoutAnErrorAndEndOnlyStops)
{
    ScrubFixture fixture;
    // The error is filled in beforehand so that a write to it would be seen. Having no media makes
    // begin return false without treating it as an error to report.
    MVError error("untouched", 7, "untouched");
    EXPECT_FALSE(fixture.player->beginLiveScrubPreviewAtTime(1.0, 0.1, &error));
    EXPECT_EQ(error.domain, "untouched");
    EXPECT_EQ(MVAudioPlayer::liveScrubSessionSnapshotForRuntimeSessionState(nullptr), nullptr);
    // Asking to resume must not bring a player without media out of its NoMedia state, and no
    // announcement may come of it.
    fixture.player->endLiveScrubPreviewSeekingToTime(1.0, true);
    settle();
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStateNoMedia);
    EXPECT_TRUE(fixture.delegate->states().empty());
}

TEST(MVAudioPlayerScrubbing, APreparationErrorIsHandedBackAndPlaybackIsLeftAlone)
{
    ScrubFixture fixture;
    const std::filesystem::path file = fixture.open();
    fixture.playFor(0.1);
    // The scrubber has to open the file for itself and fails once it is gone, while playback
    // carries on with the file it opened earlier.
    std::filesystem::remove(file);
    MVError error;
    EXPECT_FALSE(fixture.player->beginLiveScrubPreviewAtTime(1.0, 0.1, &error));
    EXPECT_FALSE(error.localizedDescription.empty());
    // A failed begin leaves no trace of a scrub: the transport flag is unset and the main engine
    // is not silenced, so the caller has nothing to end or stop.
    EXPECT_FALSE(fixture.player->liveScrubTransportWasPlaying());
    EXPECT_FALSE(fixture.mainEngineSilent()) << "the main engine keeps playing";
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePlaying);
}

TEST(MVAudioPlayerScrubbing, TheScrubberFollowsThePlayersVolumeGainAndMedia)
{
    ScrubFixture fixture;
    // The same scrubber object is held through the whole test, so the later checks show that it is
    // updated and shut down in place, not swapped for another.
    const std::shared_ptr<MVAudioScrubber> scrubber = fixture.player->liveScrubPreview();
    ASSERT_TRUE(scrubber);
    // Volume and gain are set before any file is open, and the scrubber must already hold them, so
    // that its first preview does not start at another level.
    fixture.player->setVolumeLevel(0.4f);
    fixture.player->setGainUnlocked(true, 4.0f);
    MVAudioScrubberStateSnapshot state = scrubber->stateSnapshot();
    EXPECT_FLOAT_EQ(state.volume, 0.4f);
    EXPECT_TRUE(state.gainUnlocked);
    EXPECT_FLOAT_EQ(state.gainDB, 4.0f);

    fixture.open();
    ASSERT_TRUE(fixture.player->beginLiveScrubPreviewAtTime(0.5, 0.0));
    EXPECT_TRUE(scrubber->stateSnapshot().hasEngine);
    const MVAudioScrubberSessionSnapshotPtr snapshot
        = MVAudioPlayer::liveScrubSessionSnapshotForRuntimeSessionState(fixture.player->runtimeSessionState().get());
    ASSERT_TRUE(snapshot);
    // A session snapshot carries the URL, the output plan and the decode contract of the session,
    // so the preview decodes and routes like the player itself.
    EXPECT_TRUE(snapshot->URL() == fixture.player->currentURL());
    EXPECT_EQ(snapshot->outputPlan(), fixture.player->runtimeSessionState()->outputPlan());
    EXPECT_EQ(snapshot->decodeContract(), fixture.player->runtimeSessionState()->decodeContract());

    // Unloading shuts the scrubber down with the media.
    fixture.player->unload();
    // Read straight after unload without settling: the decoder and engine must be gone by the time
    // the call returns, not at some later point.
    state = scrubber->stateSnapshot();
    EXPECT_FALSE(state.sessionActive);
    EXPECT_FALSE(state.hasDecoder);
    EXPECT_FALSE(state.hasEngine);
}

TEST(MVAudioPlayerScrubbing, ShuttingThePlayerDownShutsTheScrubberDown)
{
    ScrubFixture fixture;
    fixture.open();
    fixture.playFor(0.1);
    ASSERT_TRUE(fixture.player->beginLiveScrubPreviewAtTime(1.0, 0.2));
    fixture.player->shutdown();
    // The scrubber can still be asked for its state after shutdown. It remains as an object, but
    // without a session or an engine.
    const MVAudioScrubberStateSnapshot state = fixture.player->liveScrubPreview()->stateSnapshot();
    EXPECT_FALSE(state.sessionActive);
    EXPECT_FALSE(state.hasEngine);
    EXPECT_FALSE(fixture.player->liveScrubTransportWasPlaying());
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStateNoMedia);
}

TEST(MVAudioPlayerScrubbing, DroppingTheMediaMidScrubHandsThePictureBackToThePlayersClock)
{
    // Unloading, shutting down or failing during a drag ends the preview as a whole: the picture
    // no longer follows the abandoned scrub time (here 2.5 s) but the player's own time.
    struct Case {
        const char* name;
        std::function<void(MVAudioPlayer&)> operation;
    };
    const std::vector<Case> cases = {
        {"unload", [](MVAudioPlayer& player) { player.unload(); }},
        {"shutdown", [](MVAudioPlayer& player) { player.shutdown(); }},
        {"shutdown with completion", [](MVAudioPlayer& player) { player.shutdownWithCompletion(nullptr); }},
        {"failure", [](MVAudioPlayer& player) { MVAudioPlayerTestSeam::handleFatalFailure(player, "Broken.", true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh player, as a case leaves its player shut down, failed or without
        // media.
        ScrubFixture fixture;
        fixture.open();
        ASSERT_TRUE(fixture.player->beginLiveScrubPreviewAtTime(2.5, 0.2));
        // Confirms that the picture really follows the scrub time first. Without this, the zero
        // expected afterwards could also come from a preview that never took hold.
        ASSERT_EQ(fixture.player->currentVideoPresentationTimeSnapshot(), 2.5);
        c.operation(*fixture.player);
        settle();
        EXPECT_EQ(fixture.player->currentVideoPresentationTimeSnapshot(), 0.0);
        EXPECT_FALSE(fixture.player->liveScrubTransportWasPlaying());
    }
}

TEST(MVAudioPlayerScrubbing, RoutingChangesReachTheScrubberWithTheSessionAsItStands)
{
    ScrubFixture fixture;
    fixture.open();
    ASSERT_TRUE(fixture.player->beginLiveScrubPreviewAtTime(1.0, 0.0));
    // Stopping ends the session but keeps the engine for the next scrub. The build count read
    // below is the baseline for telling reuse from rebuilding.
    fixture.player->stopLiveScrubPreview();
    const std::shared_ptr<MVAudioScrubber> scrubber = fixture.player->liveScrubPreview();
    ASSERT_TRUE(scrubber->stateSnapshot().hasEngine);
    const uint64_t builds = scrubber->stateSnapshot().buildCount;

    // A notification without a change kind only reaches the scrubber: its snapshot is renewed
    // (equal to the prepared one, so the next scrub reuses decoder and engine).
    MVNotificationCenter::defaultCenter().post(MVMultichannelOutputRoutingPreferencesDidChangeNotification);
    // No settling comes between the post and this read, so the snapshot has to be renewed while
    // the notification is being delivered.
    const MVAudioScrubberSessionSnapshotPtr renewed = scrubber->preparedSessionSnapshot();
    ASSERT_TRUE(renewed);
    EXPECT_TRUE(renewed->URL() == fixture.player->currentURL());
    ASSERT_TRUE(fixture.player->beginLiveScrubPreviewAtTime(1.0, 0.0));
    // An unchanged count shows that beginning again at the same time found an equal snapshot and
    // built nothing new.
    EXPECT_EQ(scrubber->stateSnapshot().buildCount, builds);
    fixture.player->stopLiveScrubPreview();

    // An output-device change reloads: the scrubber lets its decoder and engine go, and the
    // next scrub builds them again for the new device.
    MVNotificationCenter::defaultCenter().post(MVPlaybackOutputDeviceDidChangeNotification);
    EXPECT_FALSE(scrubber->stateSnapshot().hasEngine);
    // Lets the reload finish first, so that the next scrub is prepared from the session state that
    // belongs to the new device.
    settle();
    ASSERT_TRUE(fixture.player->beginLiveScrubPreviewAtTime(1.0, 0.0));
    // Exactly one more build: the scrub after the device change creates what was let go, once, and
    // the earlier reuse added nothing.
    EXPECT_EQ(scrubber->stateSnapshot().buildCount, builds + 1);
}

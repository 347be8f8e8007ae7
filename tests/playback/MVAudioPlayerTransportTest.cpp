/*
 * Drives a player through play, pause, stop, unload and shutdown, and checks both what it reports
 * about itself and what its delegate is told. The tests separate the state snapshot, which can
 * already show a change, from the announced state and its delegate events, which may still be
 * waiting on the main queue. A typical case opens a generated tone, clears the events that opening
 * recorded, makes its calls, and drains the queue with settle() before it counts events. Where a
 * queued report is itself the subject, the order is strict: the call under test must come before
 * anything drains that queue. The last case runs reader threads against the same player while the
 * main thread changes its state.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "foundation/MVLocalization.h"
#include "foundation/MVStartupProfiler.h"
#include "playback/MVAudioPlayerTestSeam.h"
#include "playback/MVAudioPlayerTestSupport.h"
#include "playback/MVAudioPlayerTransportTestSupport.h"

using namespace MVAudioPlayerTest;

// Pausing counts only as a change from playing to paused. The delegate's count therefore goes from
// 0 after a pause in the loaded state, to 1 after a real pause, to 2 after a resume and a second
// pause.
TEST(MVAudioPlayerTransport, PauseAnnouncesOnceAndOnlyWhilePlaying)
{
    TransportFixture fixture;
    fixture.open(makeStereoSine(fixture.folder / "tone.wav", 3.0));
    // Opening leaves events of its own, so they are dropped here. Otherwise the empty check and
    // the counts below would include them.
    fixture.delegate->events.clear();

    fixture.player->pause(); // state 1: nobody is told
    settle();
    EXPECT_TRUE(fixture.delegate->events.empty());
    EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStateLoaded);

    fixture.player->play();
    // The 0.15 asked for leaves room above the 0.1 that the paused time must exceed further down.
    ASSERT_TRUE(playOn(*fixture.player, 0.15));
    fixture.player->pause();
    settle();
    EXPECT_EQ(fixture.delegate->count(MVAudioPlayerStatePaused), 1);
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePaused);
    EXPECT_EQ(fixture.player->statusMessage(), "Paused.");
    const double pausedAt = fixture.player->currentTime();
    EXPECT_GT(pausedAt, 0.1);
    // The device goes on asking for sound during a pause. Letting 40 periods go by gives a clock
    // that still counted them time to drift away from pausedAt.
    letDevicePeriodsPass(40);
    settle();
    EXPECT_DOUBLE_EQ(fixture.player->currentTime(), pausedAt); // the clock stands still

    // Both snapshots are read with no settle() in between, so each toggle has to change the state
    // before it returns. Only the delegate count needs the drained queue.
    fixture.player->togglePlayback();
    EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStatePlaying);
    fixture.player->togglePlayback();
    EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStatePaused);
    settle();
    EXPECT_EQ(fixture.delegate->count(MVAudioPlayerStatePaused), 2);
}

// A stop on loaded media changes the message but not the state, so the delegate hears nothing. A
// stop during playback does change the state and is announced with the same text.
TEST(MVAudioPlayerTransport, StopTellsOnlyWhenTheStateChanges)
{
    TransportFixture fixture;
    fixture.open(makeStereoSine(fixture.folder / "tone.wav", 3.0));
    fixture.delegate->events.clear();

    fixture.player->stop();
    settle();
    EXPECT_TRUE(fixture.delegate->events.empty());
    EXPECT_EQ(fixture.player->statusMessage(), "Stopped.");

    fixture.player->play();
    ASSERT_TRUE(playOn(*fixture.player, 0.1));
    fixture.player->stop();
    settle();
    const std::vector<RecordingDelegate::Event> states = fixture.delegate->states();
    // One event comes from play and one from stop, so index 1 is the stop. The assertion ends the
    // test before a shorter list could be indexed out of range.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1].state, MVAudioPlayerStateLoaded);
    EXPECT_EQ(states[1].message, "Stopped.");
    // Unlike pause, stop gives up the position and goes back to the start.
    EXPECT_EQ(fixture.player->currentTime(), 0.0);

    // Without media, stop does nothing.
    fixture.player->unload();
    // Clearing straight after unload relies on unload having told the delegate by the time it
    // returns. A report delivered later would land in the emptied list and be taken for one from
    // stop.
    fixture.delegate->events.clear();
    fixture.player->stop();
    settle();
    EXPECT_TRUE(fixture.delegate->events.empty());
    EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStateNoMedia);
}

// The end of the track shows in the snapshot while its report still waits on the main queue. A
// stop made in that gap moves the state on, so the waiting report is out of date when the queue is
// drained and must not reach the delegate.
TEST(MVAudioPlayerTransport, AStopOvertakesAQueuedEndOfTrackReport)
{
    TransportFixture fixture;
    fixture.playToAnUnannouncedEnd();
    ASSERT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStateFinished);
    // Nothing may drain the main queue between the fixture's helper and this call. The finished
    // report would then be delivered first and there would be nothing to overtake.
    fixture.player->stop();
    settle();
    EXPECT_EQ(fixture.delegate->count(MVAudioPlayerStateFinished), 0);
    // back() on an empty vector is undefined, so the list is checked before its last entry is
    // read.
    ASSERT_FALSE(fixture.delegate->states().empty());
    EXPECT_EQ(fixture.delegate->states().back().state, MVAudioPlayerStateLoaded);
    EXPECT_EQ(fixture.delegate->states().back().message, "Stopped.");
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStateLoaded);
}

TEST(MVAudioPlayerTransport, APauseAfterTheEndLetsTheQueuedEndOfTrackReportThrough)
{
    // The end has been reached (state snapshot 4) but not yet announced when a pause arrives,
    // for instance from the video window. Pausing in state 4 changes nothing and tells no one,
    // so the end must still be announced: it is what moves the main window to the next track.
    TransportFixture fixture;
    fixture.playToAnUnannouncedEnd();
    ASSERT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStateFinished);
    // The counterpart to the stop case: a pause leaves the state at finished, so the waiting
    // report still matches it when settle() delivers it.
    fixture.player->pause();
    settle();
    EXPECT_EQ(fixture.delegate->count(MVAudioPlayerStateFinished), 1);
    EXPECT_EQ(fixture.delegate->count(MVAudioPlayerStatePaused), 0);
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStateFinished);
    EXPECT_EQ(fixture.player->statusMessage(), "Playback finished.");
    EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStateFinished);
}

TEST(MVAudioPlayerTransport, PlayAfterTheEndStartsOverAndPlayWithoutMediaDoesNothing)
{
    TransportFixture fixture;
    fixture.player->play();
    settle();
    EXPECT_TRUE(fixture.delegate->events.empty());

    fixture.open(makeStereoSine(fixture.folder / "short.wav", 0.2));
    fixture.player->play();
    // The wait is on state() and not on the snapshot, which may show the end earlier. Once state()
    // says finished, the report has been handled and cannot slip in after the clear below.
    ASSERT_TRUE(drainMainUntil([&] { return fixture.player->state() == MVAudioPlayerStateFinished; }, 5.0));
    fixture.delegate->events.clear();
    fixture.player->play();
    settle();
    const std::vector<RecordingDelegate::Event> states = fixture.delegate->states();
    // A restart from the end is announced in two steps, first back to loaded and then playing, so
    // one play call gives two events here.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].state, MVAudioPlayerStateLoaded);
    EXPECT_EQ(states[1].state, MVAudioPlayerStatePlaying);
    // The second run must reach the end as well, which shows that the restart really plays and
    // does not merely announce it.
    ASSERT_TRUE(drainMainUntil([&] { return fixture.player->state() == MVAudioPlayerStateFinished; }, 5.0));
}

// Contrasts two ways of letting go of media. Unload tells the delegate and keeps the engine for
// the next file, while shutdown is silent and drops the engine too. The same player is reopened
// after each one, so neither may leave it unusable.
TEST(MVAudioPlayerTransport, UnloadAndShutdown)
{
    TransportFixture fixture;
    // Without media: state 0 is announced, without a metadata update.
    fixture.player->unload();
    settle();
    // No clear comes before this check, so the single event also shows that setting up the fixture
    // told the delegate nothing.
    ASSERT_EQ(fixture.delegate->events.size(), 1u);
    EXPECT_EQ(fixture.delegate->events[0].kind, "state");
    EXPECT_EQ(fixture.delegate->events[0].state, MVAudioPlayerStateNoMedia);
    EXPECT_EQ(fixture.delegate->events[0].message, "");

    const std::filesystem::path file = makeStereoSine(fixture.folder / "tone.wav", 1.0);
    fixture.open(file);
    fixture.player->play();
    fixture.delegate->events.clear();
    fixture.player->unload();
    settle();
    // With media loaded there are two events, and their order counts: the metadata update comes
    // before the state.
    ASSERT_EQ(fixture.delegate->events.size(), 2u);
    EXPECT_EQ(fixture.delegate->events[0].kind, "metadata");
    EXPECT_EQ(fixture.delegate->events[1].state, MVAudioPlayerStateNoMedia);
    EXPECT_FALSE(fixture.player->currentURL().has_value());
    EXPECT_EQ(fixture.player->currentTime(), 0.0);
    bool engineKept = false;
    // The pipeline is inspected on the decode queue, and the call waits for the block, so
    // engineKept is set before it is checked.
    MVAudioPlayerTestSeam::performDecodeQueueSync(*fixture.player, [&] {
        engineKept = MVAudioPlayerTestSeam::pipeline(*fixture.player).engine() != nullptr
            && MVAudioPlayerTestSeam::pipeline(*fixture.player).decoder() == nullptr;
    });
    EXPECT_TRUE(engineKept);

    // Shutdown never calls the delegate.
    fixture.open(file);
    fixture.player->play();
    fixture.delegate->events.clear();
    fixture.player->shutdown();
    settle();
    EXPECT_TRUE(fixture.delegate->events.empty());
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStateNoMedia);
    MVAudioPlayerTestSeam::performDecodeQueueSync(
        *fixture.player, [&] { EXPECT_EQ(MVAudioPlayerTestSeam::pipeline(*fixture.player).engine(), nullptr); });

    // The asynchronous form keeps the timer idle until its completion runs on the main queue.
    fixture.open(file);
    fixture.player->play();
    fixture.delegate->events.clear();
    bool completed = false;
    // The block writes to a local variable by reference, so the test has to wait for it before
    // that variable goes out of scope.
    fixture.player->shutdownWithCompletion([&] {
        EXPECT_TRUE(MVIsMainThread());
        completed = true;
    });
    // The main queue has not been drained since the request, so the completion cannot have run
    // yet. This makes the hold on the timer certain to be visible here, not a matter of timing.
    EXPECT_TRUE(MVAudioPlayerTestSeam::isDecodeTimerWorkSuppressed(*fixture.player));
    EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStateNoMedia);
    ASSERT_TRUE(drainMainUntil([&] { return completed; }, 5.0));
    EXPECT_FALSE(MVAudioPlayerTestSeam::isDecodeTimerWorkSuppressed(*fixture.player));
    EXPECT_TRUE(fixture.delegate->events.empty());
    MVAudioPlayerTestSeam::performDecodeQueueSync(
        *fixture.player, [&] { EXPECT_EQ(MVAudioPlayerTestSeam::pipeline(*fixture.player).engine(), nullptr); });

    // A later open builds a new engine.
    fixture.open(file);
    MVAudioPlayerTestSeam::performDecodeQueueSync(
        *fixture.player, [&] { EXPECT_NE(MVAudioPlayerTestSeam::pipeline(*fixture.player).engine(), nullptr); });
}

// Holds on the decode timer have to add up. Shutdown takes one, the pause makes it two and then
// lifts its own, which leaves one. A plain on/off flag would be cleared by the pause and let the
// timer work in the middle of a shutdown.
TEST(MVAudioPlayerTransport, APauseInBetweenDoesNotWakeTheTimerAnAsynchronousShutdownHolds)
{
    TransportFixture fixture;
    fixture.open(makeStereoSine(fixture.folder / "tone.wav", 1.0));
    bool completed = false;
    fixture.player->shutdownWithCompletion([&] { completed = true; });
    // A pause that changes no state takes and lifts a hold of its own.
    fixture.player->pause();
    EXPECT_TRUE(MVAudioPlayerTestSeam::isDecodeTimerWorkSuppressed(*fixture.player));
    // Only the end of the shutdown lifts the remaining hold, so the timer is checked again after
    // the completion.
    ASSERT_TRUE(drainMainUntil([&] { return completed; }, 5.0));
    EXPECT_FALSE(MVAudioPlayerTestSeam::isDecodeTimerWorkSuppressed(*fixture.player));
}

TEST(MVAudioPlayerTransport, AsyncPauseAndStopCompleteOnTheMainQueue)
{
    TransportFixture fixture;
    fixture.open(makeStereoSine(fixture.folder / "tone.wav", 3.0));
    fixture.player->play();
    bool paused = false;
    fixture.player->pauseAsync([&] { paused = true; });
    // The state is read as soon as the completion has run, with no further settling, so the pause
    // must be fully in effect by then. The stop is requested only after that.
    ASSERT_TRUE(drainMainUntil([&] { return paused; }, 5.0));
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePaused);
    bool stopped = false;
    fixture.player->stopAsync([&] { stopped = true; });
    ASSERT_TRUE(drainMainUntil([&] { return stopped; }, 5.0));
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStateLoaded);
    EXPECT_EQ(fixture.player->statusMessage(), "Stopped.");
}

// Reloading builds the message from the current state and does not translate the text shown
// before. That is why a stopped player comes back with different wording after a language change.
TEST(MVAudioPlayerTransport, TheStatusMessageFollowsTheInterfaceLanguage)
{
    TransportFixture fixture;
    fixture.open(makeStereoSine(fixture.folder / "tone.wav", 3.0));
    fixture.player->play();
    EXPECT_EQ(fixture.player->statusMessage(), "Playing.");
    fixture.delegate->events.clear();
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    fixture.player->reloadLocalizedStatusMessage();
    EXPECT_EQ(fixture.player->statusMessage(), "正在播放。");
    // The list is read with no settle() after the reload, so the delegate must be told within that
    // call. It gets a state event even though only the text has changed.
    ASSERT_EQ(fixture.delegate->states().size(), 1u);
    EXPECT_EQ(fixture.delegate->states()[0].message, "正在播放。");

    // "Stopped." becomes the loaded message of the new language.
    fixture.player->stop();
    EXPECT_EQ(fixture.player->statusMessage(), "已停止。");
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    fixture.player->reloadLocalizedStatusMessage();
    EXPECT_EQ(fixture.player->statusMessage(), "Loaded and ready to play.");
}

// Follows the meters and the reactive values from empty, through live playback, to zero on pause
// and empty again after unload.
TEST(MVAudioPlayerTransport, MetersAndTheReactiveSnapshotFollowPlayback)
{
    TransportFixture fixture;
    fixture.open(makeStereoSine(fixture.folder / "tone.wav", 3.0));
    EXPECT_TRUE(fixture.player->currentSourceChannelMeterLevelsByRoleKey().empty());
    EXPECT_EQ(fixture.player->currentAudioReactiveSnapshot(), MVAudioPlayerReactiveSnapshot());
    EXPECT_EQ(fixture.player->currentMultichannelMatrixContext(), nullptr); // stereo routing
    EXPECT_NE(fixture.player->currentPlaybackOutputDeviceSnapshot(), nullptr);

    fixture.player->play();
    std::map<std::string, float> levels;
    // The size is tested before the keys because operator[] on a map inserts a missing key. Each
    // poll also starts from a fresh copy, so nothing carries over from the one before.
    ASSERT_TRUE(drainMainUntil(
        [&] {
            levels = fixture.player->currentSourceChannelMeterLevelsByRoleKey();
            return levels.size() == 2 && levels["L"] > 0.05f && levels["R"] > 0.05f;
        },
        3.0));
    const MVAudioPlayerReactiveSnapshot reactive = fixture.player->currentAudioReactiveSnapshot();
    EXPECT_GT(reactive.energy(), 0.0);
    EXPECT_GT(reactive.timestamp(), 0.0);

    fixture.player->pause();
    // Role keys may remain after a pause, but whichever remain must read exactly zero.
    for (const auto& [key, level] : fixture.player->currentSourceChannelMeterLevelsByRoleKey()) {
        EXPECT_EQ(level, 0.0f) << key;
    }
    fixture.player->unload();
    EXPECT_TRUE(fixture.player->currentSourceChannelMeterLevelsByRoleKey().empty());
    MVAudioPlayerTestSeam::performDecodeQueueSync(
        *fixture.player, [] {}); // the reactive reset runs on the decode queue
    EXPECT_EQ(fixture.player->currentAudioReactiveSnapshot(), MVAudioPlayerReactiveSnapshot());
}

TEST(MVAudioPlayerTransport, TheStartupProfileRecordsThePrewarmTheOpenAndTheFirstAudibleOutput)
{
    ::setenv("MORVANE_STARTUP_PROFILE", "1", 1);
    if (!MVStartupProfilerEnabled()) {
        // The profiler reads its switch once, at its first use in the process, as the program
        // does at launch; CTest runs each case in a process of its own.
        GTEST_SKIP() << "an earlier case of this process used the profiler switched off";
    }
    TransportFixture fixture;
    fixture.open(makeStereoSine(fixture.folder / "tone.wav", 1.0));
    fixture.player->play();
    const std::string firstSound = "MVAudioPlayer.playToFirstAudibleOutput";
    std::string profile;
    // The first-sound entry is the one to wait for, since it appears only once playback is
    // running. The entries checked below belong to the steps before it, so the same copy of the
    // profile serves for them.
    ASSERT_TRUE(drainMainUntil(
        [&] {
            profile = MVStartupProfilerJSON();
            return profile.find(firstSound) != std::string::npos;
        },
        3.0));
    for (const char* name : {"MVAudioPlayer.prewarmDefaultEngine", "MVAudioPlayer.openURL.decoderInit",
             "MVAudioPlayer.openURL.ensureEngine"}) {
        EXPECT_NE(profile.find(name), std::string::npos) << name;
    }
    // play measures from its own request only.
    EXPECT_EQ(profile.find("MVColdOpen.audioPipeline.openURLToFirstAudibleOutput"), std::string::npos);
}

// Three threads call the player's getters without pause while the main thread opens, plays, stops
// and unloads. Their values are barely checked; what counts is that every read stays valid during
// each change.
TEST(MVAudioPlayerConcurrency, ReadersRunWhileTheTransportChanges)
{
    TransportFixture fixture;
    const std::filesystem::path first = makeStereoSine(fixture.folder / "first.wav", 1.0);
    const std::filesystem::path second = makeStereoSine(fixture.folder / "second.flac", 0.5, "flac");
    std::atomic<bool> running{true};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            // Adding every result to a sum keeps the reads in use. None of the terms should be
            // negative, so the total has a simple lower bound.
            double sink = 0;
            while (running.load()) {
                sink += fixture.player->currentTime() + fixture.player->duration();
                sink += double(fixture.player->stateSnapshot());
                sink += fixture.player->currentAudioReactiveSnapshot().energy();
                sink += double(fixture.player->currentSourceChannelMeterLevelsByRoleKey().size());
                sink += double(fixture.player->displayName().size());
                sink += fixture.player->currentURL() ? 1 : 0;
                sink += MVAudioPlayerTestSeam::videoClockCounter(*fixture.player) ? 1 : 0;
                sink += fixture.player->hasLoadedMediaState() ? 1 : 0;
            }
            EXPECT_GE(sink, 0.0);
        });
    }
    // The second round repeats everything on a player that has already been unloaded once, and it
    // also switches again between a WAV and a FLAC file.
    for (int round = 0; round < 2; ++round) {
        fixture.open(first);
        fixture.player->play();
        ASSERT_TRUE(playOn(*fixture.player, 0.1));
        fixture.player->pause();
        fixture.player->play();
        ASSERT_TRUE(playOn(*fixture.player, 0.05));
        fixture.player->stop();
        bool opened = false;
        // The flag takes the result of the open, so a failed open leaves it false and shows up as
        // a timeout in the wait below.
        fixture.player->openURLAsync(MVURL::fileURLWithPath(second.string()), MVAudioNoSelectedChannelIndex,
            std::nullopt, [&](bool ok, const std::optional<MVError>&) { opened = ok; });
        ASSERT_TRUE(drainMainUntil([&] { return opened; }, 5.0));
        fixture.player->play();
        ASSERT_TRUE(drainMainUntil([&] { return fixture.player->state() == MVAudioPlayerStateFinished; }, 5.0));
        fixture.player->unload();
    }
    fixture.player->shutdown();
    // The readers are kept going through shutdown and told to stop only afterwards. They must be
    // joined before the test ends because they use the fixture and the flag by reference.
    running.store(false);
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStateNoMedia);
}

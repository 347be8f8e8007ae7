// The main window as the player's delegate, on the null audio device with generated files: the
// end of a track, failures, callbacks after termination, the video window following the loaded
// file, and a pause still on its way when another play is asked for.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <filesystem>
#include <optional>
#include <random>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVMainMenu.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/playback/MVAudioPlayerSignals.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/playback/MVMainWindowTransportPresenter.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "playback/MVAudioPlayerTestSeam.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/controls/MVWaveformView.h"
#include "ui/video/MVVideoWindow.h"
#include "ui/video/MVVideoWindowController.h"

namespace fs = std::filesystem;
using Tracks = std::vector<std::string>;
using Lists = std::vector<Tracks>;

namespace {

// Builds a real main window controller over playlists saved to disk and drives it through its
// presenters. The list numbers taken by selectPlaylist and load count only the stored lists, while
// the session and the working set also count the Temporary playlist. Stored list 1 therefore shows
// up as playlist 2 in playingPlaylistIndex().
struct Fixture {
    // Each list holds file names under the fixture's folder: ".wav" names are written as 1-s
    // silent-ish WAV files, others must exist already.
    explicit Fixture(const Lists& lists, const fs::path& existingFolder = {})
    {
        // Qt needs its application object before any widget is made, and both the controller and
        // the button below need widgets.
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        // The language is a stored preference, not part of the fixture, so it is put at English
        // each time in case an earlier test left another one.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        // A test passes its own folder when a file has to exist beforehand: a video, which is not
        // generated here, or a WAV of another length.
        folder = existingFolder.empty() ? MVTest::makeTemporaryDirectory("morvane-player-delegate") : existingFolder;
        std::vector<MVPlaylistPtr> stored;
        for (size_t list = 0; list < lists.size(); ++list) {
            std::vector<MVPlaylistItemPtr> items;
            for (const std::string& listed : lists[list]) {
                // A leading "!" marks a track that cannot be played.
                const bool playable = listed.empty() || listed[0] != '!';
                // Only the mark is cut off: "!u0.wav" still yields a real u0.wav. Such a track is
                // unplayable by its item's flag alone, not because its file is missing.
                const std::string name = playable ? listed : listed.substr(1);
                const fs::path path = folder / name;
                // A file the test has already written is kept, such as the ten-minute long.wav.
                // For the others, 8000 mono samples at 8000 Hz make exactly one second.
                if (path.extension() == ".wav" && !fs::exists(path)) {
                    MVTest::writeWavFile(path, std::vector<float>(8000, 0.2f), 1, 8000, false);
                }
                // The title is the file name without its extension, so "r.wav" is listed as "r".
                items.push_back(MVPlaylistItem::createWithFileURL(
                    MVURL::fileURLWithPath(path.string()), path.stem().string(), 0, playable, {}));
            }
            stored.push_back(std::make_shared<MVPlaylist>("list" + std::to_string(list), "List " + std::to_string(list),
                false, MVPlaylistPlaybackModeSequential, items));
        }
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        // The lists must be on disk before the controller is made, since it is given only the
        // store's URL. A constructor cannot use gtest's ASSERT macros, so a failed save is
        // recorded and construction goes on.
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        // The clock has a default initializer, so it already exists when the constructor's body
        // runs. The fixture keeps a share of it, which lets a test hand the same clock to a second
        // controller.
        options.interfaceClock = clock;
        // Reports the shutdown as done at once and leaves the player alone, so tests can still ask
        // for its state after terminate().
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        // No sheet is shown; each one counts as dismissed immediately, because nobody is there to
        // close it.
        options.errorSheetPresenter
            = [](QWidget*, const std::string&, const std::string&, std::function<void()> didEnd) { didEnd(); };
        controller = MVMakeMainWindowController(options);
        // The control panel gets a button owned by the fixture, so playPauseSymbol() can read the
        // symbol the presenter sets on it.
        playPause = std::make_unique<QPushButton>();
        controller->presenters().controlPanel.controlPanelViews().playPauseButton = playPause.get();
    }
    ~Fixture()
    {
        // Members are destroyed in reverse order, which would delete the button while the
        // controller still pointed to it. Dropping the controller first avoids that, and draining
        // then runs what it left on the main queue while the clock and folder still exist.
        controller.reset();
        MVDrainMainQueue();
    }
    bool waitFor(const std::function<bool()>& predicate, int milliseconds = 8000)
    {
        // Main-queue blocks run while this waits. Load completions arrive that way, so merely
        // sleeping would not let them through. The answer is false if the time runs out first.
        return MVWaitForDrainingMainQueue(predicate, milliseconds);
    }
    MVMainWindowController& c() { return *controller; }
    MVAudioPlayer& player() { return *controller->player(); }
    // The reference holds no share in the delegate. A test that calls it after termination must
    // keep the shared pointer itself, as CallbacksAfterTerminationChangeNothing does.
    MVAudioPlayerDelegate& delegate() { return *controller->player()->delegate(); }
    // Stored list `list` (the Temporary playlist comes first).
    void selectPlaylist(int64_t list)
    {
        const int64_t index = list + 1;
        c().presenters().selection.applyProgrammaticPlaylistSelectionIndexes(MVIndexSet{index}, index);
        c().presenters().selection.refreshSelections();
    }
    // True once the newest load has been applied, not just requested. Playback is off by default,
    // so a test can look at the loaded state or call play() itself.
    bool load(int64_t track, int64_t list, bool autoPlay = false)
    {
        const uint64_t before = c().presenters().playback.loadGeneration();
        c().presenters().playback.playTrackAtIndex(track, list + 1, autoPlay);
        // The generation has to rise before playTrackAtIndex returns; if it did not, no load began
        // and the answer is false without waiting. Otherwise the wait lasts until the applied
        // generation catches up with the current one. A load that starts but is not applied runs
        // into the time limit and gives false too.
        return c().presenters().playback.loadGeneration() != before && waitFor([&] {
            return c().presenters().playback.lastAppliedLoadGeneration() == c().presenters().playback.loadGeneration();
        });
    }
    // An empty string as long as no symbol has been set, since Qt gives an invalid value for an
    // unknown property.
    std::string playPauseSymbol() const { return playPause->property("symbolName").toString().toStdString(); }
    // No video window controller counts as not visible. A test that must tell a hidden window from
    // a dropped one has to check the controller itself.
    bool videoWindowVisible() const
    {
        return controller->presenters().video.videoWindowController() != nullptr
            && controller->presenters().video.videoWindowController()->window()->isVisible();
    }
    // Runs the main queue while it waits, so an open still pending may complete in here. A failed
    // ASSERT leaves only this method, and the calling test goes on.
    void terminate()
    {
        bool done = false;
        c().prepareForTerminationWithCompletion([&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
    }

    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    fs::path folder;
    std::unique_ptr<MVMainWindowController> controller;
    std::unique_ptr<QPushButton> playPause;
};

// A serial queue standing in for the player's background queue, blocked until `finish`.
struct HeldQueue {
    MVDispatchQueuePtr queue = MVDispatchQueue::createSerial("test.main-window.asynchronous-transport");
    MVDispatchSemaphore gate;
    bool released = false;

    HeldQueue()
    {
        // The queue is serial, so this first block holds back whatever is queued after it without
        // blocking the test's own thread.
        queue->async([this] { gate.wait(); });
    }
    // Covers a test that leaves early on a failed ASSERT: the block uses this object's gate, so it
    // must have ended before the gate is destroyed.
    ~HeldQueue() { finish(); }
    void finish()
    {
        // The test calls finish() and the destructor calls it again; the flag keeps the gate from
        // being signalled twice.
        if (!released) {
            released = true;
            gate.signal();
        }
        // An empty synchronous job returns only when the jobs queued before it have run. A held
        // pause has thus been carried out by now, though what it reports to the main queue may
        // still be on its way.
        queue->sync([] {});
    }
};

// Makes a two-second clip with a picture and a sine tone; the frequency gives two clips different
// sound. It returns false when ffmpeg fails, which includes an ffmpeg without the libx264 encoder.
bool makeVideo(const fs::path& path, const char* frequency)
{
    const MVTest::ProcessResult made = MVTest::runProcess(
        {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=2", "-f",
            "lavfi", "-i", std::string("sine=frequency=") + frequency + ":duration=2", "-c:v", "libx264", "-pix_fmt",
            "yuv420p", "-c:a", "aac", "-shortest", path.string()});
    return made.exitCode == 0;
}

} // namespace

// The second track is there to be skipped: in sequential mode the end of a.wav would load b.wav,
// which a higher load generation would reveal.
TEST(MVMainWindowPlayerDelegate, APlayOnceFinishShowsTheFullLengthThePlaySymbolAndLoadsNothing)
{
    Fixture f(Lists{Tracks{"a.wav", "b.wav"}});
    f.c().showWindowAndActivate();
    f.selectPlaylist(0);
    // Set on the live playlist, because the fixture stores each list as sequential.
    f.c().core().workingSet().selectedPlaylist()->setPlaybackMode(MVPlaylistPlaybackModePlayOnce);
    ASSERT_TRUE(f.load(0, 0));
    // Taken after the load and before play(), so any later rise can only come from what follows
    // the end of the track.
    const uint64_t generation = f.c().presenters().playback.loadGeneration();
    f.player().play();
    ASSERT_TRUE(f.waitFor([&] { return f.player().state() == MVAudioPlayerStateFinished; }));
    // The end's report has run its course: nothing was loaded after it.
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(f.player().state(), MVAudioPlayerStateFinished);
    EXPECT_EQ(f.c().presenters().playback.loadGeneration(), generation);
    EXPECT_EQ(f.c().core().playbackSession().playingTrackIndex(), 0);
    // 8000 samples at 8000 Hz are exactly 1.0 second, which the label shows as 00:00:01.
    EXPECT_DOUBLE_EQ(f.c().presenters().timeline.lastKnownPlaybackTime(), 1.0);
    EXPECT_EQ(f.playPauseSymbol(), "play.fill");
    ASSERT_NE(f.c().presenters().timeline.playbackTimeLabel(), nullptr);
    EXPECT_EQ(f.c().presenters().timeline.playbackTimeLabel()->text().toStdString(), "00:00:01");
}

// When the finished item belongs to no playlist row, the selected playlist and its current row
// decide what comes next: from row 1 of x, y, z that is row 2. A fallback to the first list would
// give playlist 1 instead of 2.
TEST(MVMainWindowPlayerDelegate, WithoutAPlaylistOfThePlaybackTheSelectedOneAdvances)
{
    Fixture f(Lists{Tracks{"a.wav", "b.wav"}, Tracks{"x.wav", "y.wav", "z.wav"}});
    f.selectPlaylist(0);
    ASSERT_TRUE(f.load(0, 0));
    // The loaded item stands at no playlist row any more; the second list is selected at row 1.
    f.c().core().playbackSession().clearPlaying();
    f.selectPlaylist(1);
    f.c().presenters().selection.applyProgrammaticTrackSelectionIndexes(MVIndexSet{1}, 1, 2);
    ASSERT_EQ(f.c().presenters().selection.currentTrackIndex(), 1);
    f.player().play();
    // The one-second track has to play to its end first, which fits well within the eight-second
    // limit.
    ASSERT_TRUE(f.waitFor([&] { return f.c().core().playbackSession().playingPlaylistIndex() == 2; }));
    EXPECT_EQ(f.c().core().playbackSession().playingTrackIndex(), 2);
}

TEST(MVMainWindowPlayerDelegate, AFailureForgetsThePlayingAndQueuedTrackTheWaveformAndTheVideoWindow)
{
    if (!MVTest::haveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    // The clip is made before the fixture, which generates only missing WAV files and would list a
    // video that is not there.
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-player-delegate");
    ASSERT_TRUE(makeVideo(folder / "clip.mp4", "440"));
    Fixture f(Lists{Tracks{"clip.mp4", "a.wav"}}, folder);
    f.c().showWindowAndActivate();
    f.selectPlaylist(0);
    ASSERT_TRUE(f.load(0, 0));
    ASSERT_TRUE(f.waitFor([&] { return f.videoWindowVisible(); }));
    // A queued track and a waveform length of 2 are set up so that the not-found and 0.0 expected
    // later are real changes and not the starting values.
    MVTest::queueAt(f.c(), 1, 1);
    ASSERT_NE(f.c().presenters().timeline.waveformView(), nullptr);
    f.c().presenters().timeline.waveformView()->setMediaDuration(2);

    // The fixture wrote a.wav itself; removing it makes the open fail. The player is asked
    // directly and not through the playback presenter, so the window learns of the failure only
    // from the player's report.
    fs::remove(folder / "a.wav");
    EXPECT_FALSE(f.player().openURL(MVURL::fileURLWithPath((folder / "a.wav").string())));
    ASSERT_TRUE(f.waitFor([&] { return f.c().core().playbackSession().playingTrackIndex() == MVNotFound; }));
    EXPECT_EQ(f.player().state(), MVAudioPlayerStateFailed);
    EXPECT_EQ(f.c().core().playbackSession().queuedTrackIndex(), MVNotFound);
    EXPECT_EQ(f.c().core().playbackSession().detachedItem(), nullptr);
    EXPECT_EQ(f.c().presenters().timeline.waveformView()->mediaDuration(), 0.0);
    EXPECT_EQ(f.c().presenters().timeline.lastKnownPlaybackTime(), 0.0);
    EXPECT_EQ(f.c().presenters().video.videoWindowController(), nullptr);
}

// Each presenter follows the player's state through a connection of its own. A failure forgets
// the playing track and refreshes the window once; with the transport presenter cut off from
// the reports, the same failure still puts the timeline at the start, clears the waveform and
// redraws the status line, while what only the transport presenter does (forgetting what played,
// asking for the window's refresh) stays undone. The window's controller hears none of them.
TEST(MVMainWindowPlayerDelegate, PresentersFollowThePlayersStateThroughTheirOwnConnections)
{
    Fixture f(Lists{Tracks{"a.wav", "b.wav"}});
    f.selectPlaylist(0);
    ASSERT_TRUE(f.load(0, 0));
    ASSERT_EQ(f.c().core().playbackSession().playingTrackIndex(), 0);
    // Emitting on this object tells the presenters of a state the player itself is not in, so
    // their reactions can be checked apart from the player's behaviour.
    MVAudioPlayerSignals& reports = f.c().playerReports();
    MVMainWindowPresenters parts = f.c().presenters();
    ASSERT_NE(parts.timeline.waveformView(), nullptr);
    {
        QSignalSpy refreshes(&f.c(), &MVMainWindowController::nowPlayingTitleDidRefresh);
        emit reports.playerStateChanged(MVAudioPlayerStateFailed, "Broken");
        EXPECT_EQ(f.c().core().playbackSession().playingTrackIndex(), MVNotFound);
        EXPECT_EQ(refreshes.count(), 1);
    }

    // The first failure made the session forget its track, so another load is needed before there
    // is something to keep.
    ASSERT_TRUE(f.load(0, 0));
    ASSERT_EQ(f.c().core().playbackSession().playingTrackIndex(), 0);
    // QObject::disconnect returns false when there was nothing to cut. The first call therefore
    // proves that the controller has no connection to the reports, and the second that the
    // transport presenter had one, which is now gone.
    EXPECT_FALSE(QObject::disconnect(&reports, nullptr, &f.c(), nullptr));
    ASSERT_TRUE(QObject::disconnect(&reports, nullptr, &parts.transport, nullptr));
    // Values other than zero, so that the return to zero below can only come from the timeline's
    // own connection.
    parts.timeline.setLastKnownPlaybackTime(0.5);
    parts.timeline.waveformView()->setMediaDuration(1);
    const uint64_t statusLines = parts.controlPanel.playbackStatusLabelRefreshCount();
    QSignalSpy refreshes(&f.c(), &MVMainWindowController::nowPlayingTitleDidRefresh);
    emit reports.playerStateChanged(MVAudioPlayerStateFailed, "Broken");
    EXPECT_EQ(parts.timeline.lastKnownPlaybackTime(), 0.0);
    EXPECT_EQ(parts.timeline.waveformView()->mediaDuration(), 0.0);
    EXPECT_EQ(parts.controlPanel.playbackStatusLabelRefreshCount(), statusLines + 1);
    EXPECT_EQ(f.c().core().playbackSession().playingTrackIndex(), 0);
    EXPECT_EQ(refreshes.count(), 0);
    // The toolbar, the video window and the desktop's now-playing information listen too.
    EXPECT_TRUE(QObject::disconnect(&reports, &MVAudioPlayerSignals::playerStateChanged, &parts.toolbar, nullptr));
    EXPECT_TRUE(QObject::disconnect(&reports, &MVAudioPlayerSignals::playerStateChanged, &parts.video, nullptr));
    EXPECT_TRUE(QObject::disconnect(&reports, &MVAudioPlayerSignals::playerStateChanged, &parts.nowPlaying, nullptr));
}

TEST(MVMainWindowPlayerDelegate, CallbacksAfterTerminationChangeNothing)
{
    Fixture f(Lists{Tracks{"a.wav", "b.wav"}});
    f.selectPlaylist(0);
    ASSERT_TRUE(f.load(0, 0));
    // With a track queued, a finish that was still obeyed would load it and raise the generation,
    // and a failure would clear both the playing and the queued track.
    MVTest::queueAt(f.c(), 1, 1);
    // The player lets go of its delegate as the program ends; the calls may still be under way.
    const std::shared_ptr<MVAudioPlayerDelegate> delegate = f.controller->player()->delegate();
    ASSERT_TRUE(delegate);
    f.terminate();
    const uint64_t generation = f.c().presenters().playback.loadGeneration();
    QSignalSpy refreshes(&f.c(), &MVMainWindowController::nowPlayingTitleDidRefresh);
    for (MVAudioPlayerState state : {MVAudioPlayerStateFinished, MVAudioPlayerStateFailed, MVAudioPlayerStateNoMedia}) {
        delegate->audioPlayerDidChangeState(f.controller->player().get(), state, "");
    }
    delegate->audioPlayerDidUpdateMetadata(f.controller->player().get());
    // What the calls may have put on the main queue has to run before the checks, or they could
    // pass merely by looking too early.
    MVDrainMainQueue();
    EXPECT_EQ(f.c().presenters().playback.loadGeneration(), generation);
    EXPECT_EQ(f.c().core().playbackSession().playingTrackIndex(), 0);
    EXPECT_EQ(f.c().core().playbackSession().queuedTrackIndex(), 1);
    EXPECT_EQ(refreshes.count(), 0);
}

TEST(MVMainWindowPlayerDelegate, AnOpenThatCompletesAfterTheTerminationWorkLoadsNothing)
{
    Fixture f(Lists{Tracks{"a.wav", "b.wav"}});
    f.selectPlaylist(0);
    const uint64_t applied = f.c().presenters().playback.lastAppliedLoadGeneration();
    const int64_t playing = f.c().core().playbackSession().playingTrackIndex();
    // The open's completion comes through the main queue, so the termination work runs first.
    std::optional<bool> answered;
    // The optional tells an answer of false from no answer yet; the test expects the first.
    f.c().presenters().playback.loadTrackAtIndexAsync(
        1, 1, true, true, [&](bool ok, const std::optional<MVError>&) { answered = ok; });
    f.terminate();
    // A load overtaken by termination still calls its completion, with false, so a caller waiting
    // for the answer is not left hanging.
    ASSERT_TRUE(f.waitFor([&] { return answered.has_value(); }));
    EXPECT_FALSE(*answered);
    EXPECT_EQ(f.c().presenters().playback.lastAppliedLoadGeneration(), applied);
    EXPECT_EQ(f.c().core().playbackSession().playingTrackIndex(), playing);
    EXPECT_NE(f.player().state(), MVAudioPlayerStatePlaying);
}

TEST(MVMainWindowPlayerDelegate, AWaveformStillBeingAnalysedAtTheTerminationWorkShowsNothing)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-player-delegate");
    // Long enough that its analysis is still running when the termination work begins.
    MVTest::writeWavFile(folder / "long.wav", std::vector<float>(size_t(8000) * 600, 0.2f), 1, 8000, false);
    Fixture f(Lists{Tracks{"long.wav"}}, folder);
    f.c().showWindowAndActivate();
    MVMainWindowTimelinePresenter& timeline = f.c().presenters().timeline;
    ASSERT_NE(timeline.waveformView(), nullptr);
    f.selectPlaylist(0);
    // The identifier must change with the load. Without that proof that an analysis was asked for,
    // an empty waveform at the end would show nothing.
    const uint64_t request = timeline.waveformState().waveformRequestIdentifier();
    ASSERT_TRUE(f.load(0, 0));
    ASSERT_NE(timeline.waveformState().waveformRequestIdentifier(), request);
    f.terminate();
    // The cancelled analysis comes back meanwhile; what it brings is not shown.
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    // Neither samples nor progress may remain: a result that arrives late is dropped, and the
    // loading display is back at zero.
    EXPECT_EQ(timeline.waveformView()->waveformSamples(), nullptr);
    EXPECT_EQ(timeline.waveformView()->loadingProgress(), 0.0);
}

TEST(MVMainWindowPlayerDelegate, APendingPauseDoesNotStopTheTrackPlayedAfterIt)
{
    Fixture f(Lists{Tracks{"a.wav", "b.wav"}});
    f.selectPlaylist(0);
    ASSERT_TRUE(f.load(0, 0, true));
    ASSERT_TRUE(f.waitFor([&] { return f.player().state() == MVAudioPlayerStatePlaying; }));
    // Declared after the fixture and so destroyed before it: the held pause is let go while the
    // player still exists.
    HeldQueue held;
    MVAudioPlayerTestSeam::setAsynchronousTransportQueue(f.player(), held.queue);

    // Space pauses (the pause waits on its queue), then the user plays the next row.
    f.c().presenters().playback.togglePlayback();
    ASSERT_TRUE(f.load(1, 0, true));
    ASSERT_TRUE(f.waitFor([&] { return f.player().state() == MVAudioPlayerStatePlaying; }));
    // Only now does the pause run, after the second track has started. It has to recognise that a
    // later play overtook it; otherwise b.wav would stop here.
    held.finish();
    ASSERT_TRUE(MVTest::waitForQuietQueues()); // the pause's report has landed
    EXPECT_EQ(f.player().state(), MVAudioPlayerStatePlaying);
    EXPECT_EQ(f.player().stateSnapshot(), MVAudioPlayerStatePlaying);
    EXPECT_EQ(f.c().core().playbackSession().playingTrackIndex(), 1);
    EXPECT_EQ(f.playPauseSymbol(), "pause.fill");

    // Pause and play again before the pause ran: still playing; a lone pause pauses.
    HeldQueue again;
    // A fresh queue is needed, because the first one has been released and would run the pause at
    // once.
    MVAudioPlayerTestSeam::setAsynchronousTransportQueue(f.player(), again.queue);
    f.c().presenters().playback.togglePlayback();
    // The pause has not run, so the player has not stopped yet, but this press must still count as
    // play. Taken as a second pause, it would leave the track paused once the gate opens.
    f.c().presenters().playback.togglePlayback();
    again.finish();
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(f.player().state(), MVAudioPlayerStatePlaying);
    // The gate is open by now, so this pause goes straight through. The button's symbol is waited
    // for because it follows the player's report.
    f.c().presenters().playback.togglePlayback();
    ASSERT_TRUE(f.waitFor([&] { return f.playPauseSymbol() == "play.fill"; }));
    EXPECT_EQ(f.player().state(), MVAudioPlayerStatePaused);
}

TEST(MVMainWindowPlayerDelegate, TheVideoWindowFollowsTheLoadedFile)
{
    if (!MVTest::haveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-player-delegate");
    ASSERT_TRUE(makeVideo(folder / "one.mp4", "440"));
    ASSERT_TRUE(makeVideo(folder / "two.mp4", "660"));
    Fixture f(Lists{Tracks{"one.mp4", "two.mp4", "tone.wav"}}, folder);
    f.c().showWindowAndActivate();
    f.selectPlaylist(0);
    // Nothing is loaded yet, so there is no picture to show or hide.
    EXPECT_FALSE(f.c().presenters().video.canToggleVideoWindowVisibility());

    // A video file shows its window.
    ASSERT_TRUE(f.load(0, 0));
    ASSERT_TRUE(f.waitFor([&] { return f.videoWindowVisible(); }));
    EXPECT_TRUE(f.c().presenters().video.canToggleVideoWindowVisibility());
    MVVideoWindowController* first = f.c().presenters().video.videoWindowController();
    EXPECT_TRUE(first->presentationState().videoRendererAttached);

    // Closed by hand, it stays closed through more metadata and state reports of that file.
    first->window()->close();
    ASSERT_FALSE(f.videoWindowVisible());
    f.delegate().audioPlayerDidUpdateMetadata(&f.player());
    f.delegate().audioPlayerDidChangeState(&f.player(), MVAudioPlayerStateLoaded, "");
    MVDrainMainQueue();
    // The same controller is still there: closing by hand hides the window but does not drop it,
    // which is why the toggle can bring it back.
    EXPECT_EQ(f.c().presenters().video.videoWindowController(), first);
    EXPECT_FALSE(f.videoWindowVisible());

    // The toggle shows it and hides it again.
    f.c().presenters().video.toggleVideoWindowVisibility();
    EXPECT_TRUE(f.videoWindowVisible());
    f.c().presenters().video.toggleVideoWindowVisibility();
    EXPECT_FALSE(f.videoWindowVisible());
    EXPECT_EQ(f.c().presenters().video.videoWindowController(), first);

    // The next video file shows it.
    ASSERT_TRUE(f.load(1, 0));
    ASSERT_TRUE(f.waitFor([&] { return f.videoWindowVisible(); }));

    // Audio-only metadata closes and drops it; the toggle then does nothing.
    ASSERT_TRUE(f.load(2, 0));
    // The controller itself must be gone, not just its window hidden, so waiting for visibility to
    // end would prove too little.
    ASSERT_TRUE(f.waitFor([&] { return f.c().presenters().video.videoWindowController() == nullptr; }));
    EXPECT_FALSE(f.c().presenters().video.canToggleVideoWindowVisibility());
    f.c().presenters().video.toggleVideoWindowVisibility();
    EXPECT_EQ(f.c().presenters().video.videoWindowController(), nullptr);
    // A state report without a window creates none.
    f.delegate().audioPlayerDidChangeState(&f.player(), MVAudioPlayerStateLoaded, "");
    EXPECT_EQ(f.c().presenters().video.videoWindowController(), nullptr);

    // While the program ends the toggle does nothing, even with a picture loaded.
    ASSERT_TRUE(f.load(0, 0));
    ASSERT_TRUE(f.waitFor([&] { return f.videoWindowVisible(); }));
    // Hidden before termination, so that a toggle that still worked would show the window and fail
    // the last check.
    f.c().presenters().video.toggleVideoWindowVisibility();
    ASSERT_FALSE(f.videoWindowVisible());
    f.terminate();
    EXPECT_FALSE(f.c().presenters().video.canToggleVideoWindowVisibility());
    f.c().presenters().video.toggleVideoWindowVisibility();
    EXPECT_FALSE(f.videoWindowVisible());
}

TEST(MVMainWindowPlayerDelegate, AnAsynchronousPersistenceJobInsideASynchronousOneRunsInline)
{
    Fixture f(Lists{});
    std::vector<int> order;
    // The synchronous call returns only after its job has run, so the order can be read right
    // after it. Had the inner job been queued, 2 would come after 3 or still be missing.
    f.c().core().playlistPersistence()->performPlaylistPersistenceQueueSync([&] {
        order.push_back(1);
        // Queued behind the running job would run after it; inline it runs now.
        f.c().core().playlistPersistence()->performPlaylistPersistenceQueueAsync([&] { order.push_back(2); });
        order.push_back(3);
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Unmuting looks for a volume to return to. Here the current volume, the one remembered before
// muting and the launch volume are all zero, so full volume is the only way to be heard again.
TEST(MVMainWindowPlaybackChecks, MuteFromSilenceWithNothingRememberedAndASilentLaunchVolumeGoesToFull)
{
    Fixture f(Lists{});
    // Both preferences are stored outside the fixture, so their values are kept here and put back
    // at the end.
    const bool remembers = MVStoredRemembersLastVolume();
    const float lastUsed = MVStoredLastUsedVolumeGain();
    MVSetStoredRemembersLastVolume(true);
    f.c().presenters().controlPanel.applyVolumeGain(0);
    f.c().presenters().controlPanel.volumeState().lastNonZeroVolumeBeforeMute = 0;
    MVStoreLastUsedVolumeGain(0);
    // Checks the precondition: with an audible launch volume the toggle could return to that, and
    // the fallback to full would go untested.
    ASSERT_LE(MVResolvedLaunchVolumeGain(), 0.0001f);
    f.c().presenters().commands.performMenuAction(MVMenuAction::ToggleMute);
    EXPECT_FLOAT_EQ(f.player().volume(), 1.0f);
    MVSetStoredRemembersLastVolume(remembers);
    MVStoreLastUsedVolumeGain(lastUsed);
}

TEST(MVMainWindowPlaybackChecks, TheToneStopsAndStartsAgainFromTheBeginningAndItsAbsenceIsSaidInChinese)
{
    Fixture f(Lists{Tracks{"a.wav"}});
    std::vector<std::string> errors;
    // The fixture's own controller discards error texts, so it is replaced by one that records
    // them, reading the same store in the same folder. The fixture's button is not handed to the
    // new controller, so playPauseSymbol() says nothing about it.
    f.controller.reset();
    MVDrainMainQueue();
    {
        // A fixture whose error sheets are recorded.
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = MVURL::fileURLWithPath((f.folder / "playlists.plist").string());
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = f.clock;
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        options.errorSheetPresenter
            = [&errors](QWidget*, const std::string&, const std::string& text, std::function<void()> didEnd) {
                  errors.push_back(text);
                  didEnd();
              };
        f.controller = MVMakeMainWindowController(options);
    }
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    f.c().presenters().playback.setTuningForkAudioURLResolver([] { return std::optional<MVURL>(); });
    f.c().presenters().playback.toggleTuningForkPlayback();
    // The result is ignored on purpose: if no sheet appears within a second, the check below reads
    // the message still pending instead.
    f.waitFor([&] { return !errors.empty(); }, 1000);
    EXPECT_EQ(errors.empty() ? f.c().presenters().errorSheets.pendingErrorMessage().value_or("") : errors[0],
        "找不到内置音叉音频。");
    MVSetStoredAppLanguage(MVAppLanguageEnglish);

    // Three seconds of tone, long enough to be stopped in the middle and to leave room for the
    // check below two seconds.
    std::vector<float> tone(size_t(3 * 8000), 0.2f);
    const fs::path fork = f.folder / "fork.wav";
    MVTest::writeWavFile(fork, tone, 1, 8000, false);
    f.c().presenters().playback.setTuningForkAudioURLResolver([fork] { return MVURL::fileURLWithPath(fork.string()); });
    f.c().presenters().playback.toggleTuningForkPlayback();
    ASSERT_TRUE(f.waitFor([&] { return f.player().state() == MVAudioPlayerStatePlaying; }));
    // Playback must have moved past the start, or finding the position at 0.0 after the stop would
    // prove nothing.
    ASSERT_TRUE(f.waitFor([&] { return f.player().currentTime() > 0.05; }));
    f.c().presenters().playback.toggleTuningForkPlayback();
    // Stopped means back at the start.
    EXPECT_TRUE(
        f.waitFor([&] { return f.player().state() == MVAudioPlayerStateLoaded && f.player().currentTime() == 0.0; }));
    // Started again, it plays from the beginning: the tone file is opened anew.
    const double before = f.player().currentTime();
    f.c().presenters().playback.toggleTuningForkPlayback();
    ASSERT_TRUE(f.waitFor([&] { return f.player().state() == MVAudioPlayerStatePlaying; }));
    EXPECT_EQ(before, 0.0);
    EXPECT_LT(f.player().currentTime(), 2.0);
    EXPECT_TRUE(f.c().presenters().playback.isTuningForkPlaybackActive());
}

TEST(MVMainWindowPlaybackChecks, WrappedAndRandomPlayableIndexes)
{
    // These become playlists 1 to 4 of the working set, after the Temporary one. Their playable
    // rows are 1 in the first, none in the second, 2 and 5 in the third, and 2 in the fourth.
    Fixture f(Lists{Tracks{"!u0.wav", "p.wav", "!u1.wav"}, Tracks{"!x.wav", "!y.wav"},
        Tracks{"!r0.wav", "!r1.wav", "r2.wav", "!r3.wav", "!r4.wav", "r5.wav"},
        Tracks{"!s0.wav", "!s1.wav", "s2.wav"}});
    const MVPlaylistWorkingSet& set = f.c().core().workingSet();
    const MVPlaylist* mixed = set.playlistAtIndex(1).get();
    // Going forward from row 1, rows 2 and 0 are unplayable, so the search comes round to row 1
    // itself. The starting row is a valid answer, but the last one tried.
    EXPECT_EQ(MVPlaylistWorkingSet::wrappedPlayableTrackIndexInPlaylist(mixed, 1, 1), 1);
    // Without a starting row, a backward search begins at the end: row 2 is unplayable, so row 1
    // is found.
    EXPECT_EQ(MVPlaylistWorkingSet::wrappedPlayableTrackIndexInPlaylist(mixed, MVNotFound, -1), 1);
    EXPECT_EQ(
        MVPlaylistWorkingSet::wrappedPlayableTrackIndexInPlaylist(set.playlistAtIndex(2).get(), 0, 1), MVNotFound);
    EXPECT_FALSE(MVPlaylistWorkingSet::playlistHasPlayableTracks(set.playlistAtIndex(2).get()));

    // The fixed seed makes the draws the same in each run.
    std::mt19937 generator(20261215);
    // Gives an index from 0 to count - 1, both included. The count must be at least 1, since 0 - 1
    // would wrap round to the largest unsigned value.
    const MVRandomIndexSource random
        = [&generator](uint64_t count) { return std::uniform_int_distribution<uint64_t>(0, count - 1)(generator); };
    // Rows 2 and 5 are playable and 2 is the current one, so only 5 may be drawn. One draw could
    // hit 5 by chance; fifty make a wrongly admitted row 2 show.
    for (int draw = 0; draw < 50; ++draw) {
        EXPECT_EQ(MVPlaylistWorkingSet::randomPlayableTrackIndexInPlaylist(set.playlistAtIndex(3).get(), 2, random), 5);
    }
    // The current row is the only playable one, so it is returned again instead of not-found.
    EXPECT_EQ(MVPlaylistWorkingSet::randomPlayableTrackIndexInPlaylist(set.playlistAtIndex(4).get(), 2, random), 2);
}

TEST(MVMainWindowPlaybackChecks, ASelectionThatLostTheSelectedPlaylistMovesToItsHighest)
{
    Fixture f(Lists{Tracks{"a.wav", "b.wav"}, Tracks{"x.wav", "y.wav", "z.wav"}, Tracks{"p.wav", "q.wav", "r.wav"}});
    // The first and the third list selected, the first one shown.
    f.c().presenters().selection.applyProgrammaticPlaylistSelectionIndexes(MVIndexSet{1, 3}, 1);
    f.c().presenters().selection.refreshSelections();
    ASSERT_EQ(f.c().presenters().selection.selectedPlaylistIndex(), 1);

    // The selection loses the shown playlist: the highest selected one is shown, with its
    // remembered track.
    f.c().core().workingSet().storeSelectedTrackIndex(1, 3);
    // Goes straight to the coordinator, which is told only the selected rows and not which
    // playlist to show. Settling that is left to refreshSelections().
    f.c().presenters().selection.listCoordinator().playlistSelectionCoordinator().setSelectionIndexes(MVIndexSet{2, 3});
    f.c().presenters().selection.refreshSelections();
    EXPECT_EQ(f.c().presenters().selection.selectedPlaylistIndex(), 3);
    // Row 1 is the track stored for playlist 3 just above, so the playlist comes back with its own
    // row.
    EXPECT_EQ(f.c().presenters().selection.currentTrackIndex(), 1);
    EXPECT_EQ(f.c().presenters().selection.trackSelectionCoordinator().selectionIndexes(), (MVIndexSet{1}));
    EXPECT_EQ(f.c().presenters().selection.listCoordinator().playlistSelectionCoordinator().selectionIndexes(),
        (MVIndexSet{2, 3}));
    // Playlist 3 is the third stored list, with p, q and r. Its contents are checked too, since
    // the index alone could change while the old tracks stayed visible.
    ASSERT_EQ(f.c().core().workingSet().visibleTrackItems().size(), 3u);
    EXPECT_EQ(f.c().core().workingSet().visibleTrackItems()[2]->title(), "r");
    // Nothing selected at all: no playlist.
    f.c().presenters().selection.listCoordinator().playlistSelectionCoordinator().setSelectionIndexes(MVIndexSet{});
    // An empty selection has no highest playlist to fall back on, so the index becomes not-found
    // and the visible tracks are cleared with it.
    f.c().presenters().selection.refreshSelections();
    EXPECT_EQ(f.c().presenters().selection.selectedPlaylistIndex(), MVNotFound);
    EXPECT_TRUE(f.c().core().workingSet().visibleTrackItems().empty());
}

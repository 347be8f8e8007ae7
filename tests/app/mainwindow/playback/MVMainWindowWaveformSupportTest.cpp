// The main window's side of the waveform on the null audio device: requests and their re-show,
// the loading percentage in the status line, clicks and scrubs reaching the player, a scrub cut
// short by focus loss, key markers from stored key results, layout changes without a track.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "analysis/key/MVKeyAnalyzer.h"
#include "analysis/key/MVKeyCacheStore.h"
#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/controls/MVWaveformKeyMarkers.h"
#include "ui/controls/MVWaveformView.h"

namespace fs = std::filesystem;

namespace {

// Runs a real main window controller against a temporary folder and a generated WAV file, and
// checks that waveform view, timeline, status line and player agree. A test builds a Fixture,
// usually calls loadTrack, then sends mouse events or calls presenters directly. The timeline and
// the view are often checked at once, but player and analysis results arrive later, so those
// checks go through waitFor, which drains the main queue while it polls. The mutex, condition
// variable and released flag let a test keep an analysis unfinished for as long as it needs.
struct Fixture {
    explicit Fixture(double seconds)
    {
        // Qt widgets can only be created once the application object exists, so this precedes the
        // controller.
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        // The tests compare English label text, so the language is fixed before the window is
        // built.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-waveform");
        file = (folder / "track.wav").string();
        // One channel at 8000 samples per second: 200 seconds give 1,600,000 samples.
        MVTest::writeWavFile(file, std::vector<float>(size_t(seconds * 8000), 0.3f), 1, 8000, false);
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.alertPresenter = [](const std::string&, const std::string&) {};
        controller = MVMakeMainWindowController(options);
        controller->showWindowAndActivate();
        controller->presenters().timeline.waveformView()->resize(620, 80);
    }
    ~Fixture()
    {
        // Released first, so that an analysis parked in holdAnalyses can return. The controller is
        // then reset by hand: members are destroyed in reverse order of declaration, and left to
        // that it would outlive the mutex and condition variable, which are declared after it and
        // which the held analyzer uses. The drain runs what is still queued while the other
        // members exist.
        releaseAnalyses();
        controller.reset();
        MVDrainMainQueue();
    }
    bool waitFor(const std::function<bool()>& predicate, int milliseconds = 8000)
    {
        return MVWaitForDrainingMainQueue(predicate, milliseconds);
    }
    // An analysis that reports 0.3 and then waits for the test.
    void holdAnalyses()
    {
        // The handler captures the fixture. Call this before loadTrack, so that the analysis
        // started by the load is the held one.
        controller->presenters().timeline.waveformState().setAnalyzer(
            [this](const MVURL&, uint64_t, int64_t, int64_t, MVWaveformProgressHandler progress,
                MVWaveformCancellationHandler cancelled, MVError*) -> MVWaveformSamples {
                ++analyses;
                progress(nullptr, 0.3, false);
                // Until the test releases it; the cancellation is a flag it can only look at.
                std::unique_lock<std::mutex> lock(releaseMutex);
                while (!released && !cancelled()) {
                    // Cancelling does not notify the condition, hence the timed wait: a
                    // cancellation is seen after about 5 ms, a release at once. The loop also
                    // copes with spurious wakeups.
                    releasing.wait_for(lock, std::chrono::milliseconds(5));
                }
                return std::make_shared<const std::vector<float>>(4096, 0.5f);
            });
    }
    bool loadTrack()
    {
        MVMainWindowController& c = *controller;
        c.presenters().audioIntake.appendExternalAudioURLsToTemporaryPlaylist({MVURL::fileURLWithPath(file)}, false, 0);
        // The intake fills the playlist asynchronously, and the track at index 0 can only be
        // played once it is there.
        if (!waitFor([&] { return !c.playlists()[0]->items().empty(); })) {
            return false;
        }
        // Remembered so that a load that never began is told apart from one that finished. Without
        // the comparison, the equality below could already hold from an earlier load and the wait
        // would pass at once.
        const uint64_t before = c.presenters().playback.loadGeneration();
        c.presenters().playback.playTrackAtIndex(0, 0, false);
        return c.presenters().playback.loadGeneration() != before && waitFor([&] {
            return c.presenters().playback.lastAppliedLoadGeneration() == c.presenters().playback.loadGeneration();
        });
    }
    // Sends one left-button event at a fraction of the content width, halfway down. The caller
    // supplies the timestamp, so the time between press, move and release does not depend on how
    // fast the test runs. Delivery is synchronous: the view has handled the event on return.
    void mouse(QEvent::Type type, double fraction, uint64_t milliseconds)
    {
        MVWaveformView* view = controller->presenters().timeline.waveformView();
        const QRectF content = view->waveformContentRect();
        const QPointF point(content.left() + fraction * content.width(), content.center().y());
        // On release the left button is the one that changed but is no longer held, so the set of
        // held buttons is empty.
        QMouseEvent event(type, point, view->mapToGlobal(point), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        event.setTimestamp(milliseconds);
        QCoreApplication::sendEvent(view, &event);
    }

    fs::path folder;
    std::string file;
    std::unique_ptr<MVMainWindowController> controller;
    // The flag is set under the lock that the waiting analysis holds while testing it, so the
    // wakeup cannot be missed. It is never reset: later analyses of the same fixture do not block,
    // and a second call, as from the destructor, does no harm.
    void releaseAnalyses()
    {
        std::lock_guard<std::mutex> lock(releaseMutex);
        released = true;
        releasing.notify_all();
    }
    std::mutex releaseMutex;
    std::condition_variable releasing;
    bool released = false;
    // Atomic because the analysis counts on another thread while the test reads it here.
    std::atomic<int> analyses{0};
};

} // namespace

TEST(MVMainWindowWaveformSupport, AClickSeeksAndTheTimeLabelFollows)
{
    Fixture f(200);
    MVMainWindowController& c = *f.controller;
    ASSERT_TRUE(f.loadTrack());
    MVWaveformView* view = c.presenters().timeline.waveformView();
    ASSERT_NEAR(view->mediaDuration(), 200, 0.01);
    ASSERT_TRUE(view->isEnabled());
    f.mouse(QEvent::MouseButtonPress, 0.4, 1000);
    f.mouse(QEvent::MouseButtonRelease, 0.4, 1040);
    // The timeline, its label and the view follow at once, without draining the queue. Only the
    // player's own clock is waited for.
    EXPECT_NEAR(c.presenters().timeline.lastKnownPlaybackTime(), 80, 0.2);
    EXPECT_EQ(c.presenters().timeline.playbackTimeLabel()->text(), "00:01:20");
    EXPECT_NEAR(view->progress(), 0.4, 0.001);
    EXPECT_TRUE(f.waitFor([&] { return std::abs(c.player()->currentTime() - 80) < 0.2; }));
    // Seeking by click does not start playback.
    EXPECT_EQ(c.core().currentAudioPlayerState(), MVAudioPlayerStateLoaded);
}

TEST(MVMainWindowWaveformSupport, ReRequestingTheLoadingTrackStartsNoSecondAnalysis)
{
    Fixture f(5);
    MVMainWindowController& c = *f.controller;
    f.holdAnalyses();
    ASSERT_TRUE(f.loadTrack());
    // Reaching 0.3 shows that the held analysis has started and reported, so its count can be read
    // now.
    ASSERT_TRUE(f.waitFor([&] { return c.presenters().timeline.waveformState().waveformLoadingProgress() >= 0.3; }));
    EXPECT_EQ(f.analyses.load(), 1);
    EXPECT_TRUE(c.presenters().controlPanel.playbackStatusLabel()->text().endsWith(" · Waveform 30%"))
        << c.presenters().controlPanel.playbackStatusLabel()->text().toStdString();
    // Every request (and every clearing) takes a new identifier: an unchanged one means none began.
    const uint64_t request = c.presenters().timeline.waveformState().waveformRequestIdentifier();
    // loadTrack insists on a new load generation, so the audio really is loaded again while the
    // waveform request stays as it was.
    ASSERT_TRUE(f.loadTrack()); // the same track again
    EXPECT_EQ(c.presenters().timeline.waveformState().waveformRequestIdentifier(), request);
    EXPECT_EQ(f.analyses.load(), 1);
    EXPECT_NEAR(c.presenters().timeline.waveformView()->loadingProgress(), 0.3, 1e-9);

    // The status line is refreshed in steps of 5 %.
    c.presenters().timeline.waveformState().applyWaveformLoadingProgress(0.24, true);
    // The state was set directly because presenting 0.24 after 0.3 would be ignored as a step
    // back. What counts is crossing a multiple of 5 %, not the distance: 0.24 to 0.26 passes 25 %
    // and refreshes the label, while 0.26 to 0.29 is further but stays below 30 % and does not.
    uint64_t before = c.presenters().controlPanel.playbackStatusLabelRefreshCount();
    c.presenters().timeline.presentWaveformLoadingProgress(0.26);
    EXPECT_EQ(c.presenters().controlPanel.playbackStatusLabelRefreshCount(), before + 1);
    before = c.presenters().controlPanel.playbackStatusLabelRefreshCount();
    c.presenters().timeline.presentWaveformLoadingProgress(0.29);
    EXPECT_EQ(c.presenters().controlPanel.playbackStatusLabelRefreshCount(), before);
    c.presenters().timeline.presentWaveformLoadingProgress(0.1); // backwards without samples: ignored
    EXPECT_NEAR(c.presenters().timeline.waveformState().waveformLoadingProgress(), 0.29, 1e-9);

    // Once the analysis may finish, progress reaches 1, the waveform part leaves the status line
    // and the view has samples.
    f.releaseAnalyses();
    ASSERT_TRUE(f.waitFor([&] { return c.presenters().timeline.waveformState().waveformLoadingProgress() >= 1.0; }));
    EXPECT_FALSE(c.presenters().controlPanel.playbackStatusLabel()->text().contains("Waveform"));
    ASSERT_TRUE(c.presenters().timeline.waveformView()->waveformSamples());
}

TEST(MVMainWindowWaveformSupport, ScrubsEndPausedOrPlayingAsTheyBegan)
{
    Fixture f(20);
    MVMainWindowController& c = *f.controller;
    ASSERT_TRUE(f.loadTrack());
    MVAudioPlayer& player = *c.player();
    MVWaveformView* view = c.presenters().timeline.waveformView();

    // Begun paused: ends paused at the release point. (A scrub moves finer than the pointer.)
    f.mouse(QEvent::MouseButtonPress, 0.2, 5000);
    // Called directly instead of waiting for the hold timer; this turns the press into a scrub.
    view->handleHoldTimeout();
    EXPECT_TRUE(view->isScrubbing());
    f.mouse(QEvent::MouseMove, 0.5, 5300);
    EXPECT_FALSE(c.presenters().timeline.waveformLiveScrubResumePlaybackPending());
    f.mouse(QEvent::MouseButtonRelease, 0.5, 5320);
    const double released = c.presenters().timeline.lastKnownPlaybackTime();
    // The press was at 0.2 of 20 seconds, which is 4 seconds. The release at 0.5 would be 10 for a
    // click, but a scrub covers less, so the test only asks for clear movement and takes the real
    // end point from the timeline.
    EXPECT_GT(released, 4.5);
    EXPECT_TRUE(f.waitFor([&] { return std::abs(player.currentTime() - released) < 0.1; }));
    EXPECT_NE(player.state(), MVAudioPlayerStatePlaying);

    // Begun playing: playback resumes where the scrub was let go.
    player.play();
    ASSERT_TRUE(f.waitFor([&] { return player.state() == MVAudioPlayerStatePlaying; }));
    f.mouse(QEvent::MouseButtonPress, 0.6, 9000);
    view->handleHoldTimeout();
    // Set because the player was playing when the scrub began. It has to be cleared by the
    // release, or a later scrub begun paused could resume playback.
    EXPECT_TRUE(c.presenters().timeline.waveformLiveScrubResumePlaybackPending());
    f.mouse(QEvent::MouseMove, 0.25, 9300);
    f.mouse(QEvent::MouseButtonRelease, 0.25, 9320);
    const double resumedAt = c.presenters().timeline.lastKnownPlaybackTime();
    // Begun at 0.6, or 12 seconds, and dragged left, so the end must lie before the start.
    EXPECT_LT(resumedAt, 11.5);
    EXPECT_FALSE(c.presenters().timeline.waveformLiveScrubResumePlaybackPending());
    // The player keeps running while it is polled, so the upper bound leaves two seconds of room.
    EXPECT_TRUE(f.waitFor([&] {
        return player.state() == MVAudioPlayerStatePlaying && player.currentTime() >= resumedAt - 0.1
            && player.currentTime() < resumedAt + 2;
    }));

    // Focus lost mid-scrub: the scrub ends at the last reported time.
    f.mouse(QEvent::MouseButtonPress, 0.1, 12000);
    view->handleHoldTimeout();
    f.mouse(QEvent::MouseMove, 0.7, 12300);
    // Read before the scrub is finished, as the value the timeline must keep exactly.
    const double reported = view->interactionTime();
    EXPECT_GT(reported, 2.5);
    c.presenters().timeline.finishWaveformInteractionIfNeededPreservingPlaybackState(false);
    EXPECT_FALSE(view->isScrubbing());
    EXPECT_NEAR(c.presenters().timeline.lastKnownPlaybackTime(), reported, 1e-9);
    // Playback was running when this scrub began, so the clock may have moved on by the time it is
    // polled; hence the wider tolerance.
    EXPECT_TRUE(f.waitFor([&] { return std::abs(player.currentTime() - reported) < 1.0; }));
}

TEST(MVMainWindowWaveformSupport, KeyMarkersComeFromStoredKeyResults)
{
    Fixture f(180);
    MVMainWindowController& c = *f.controller;
    ASSERT_TRUE(f.loadTrack());
    // Without a stored result there is nothing to mark, so the markers below can only come from
    // the one stored next.
    EXPECT_TRUE(c.presenters().timeline.waveformView()->keyModulationMarkers().empty());
    const MVPlaylistItemPtr item = c.core().playbackSession().playingItem();
    ASSERT_TRUE(item);
    MVKeyTimelineSegments segments{MVKeyTimelineSegment::create(0, 60, 0, 0, false, 0.9),
        MVKeyTimelineSegment::create(60, 120, 21, 9, true, 0.9),
        MVKeyTimelineSegment::create(120, 180, 0, 0, false, 0.9)};
    // Stored under the playing item's own URL, metadata signature and channel index and with the
    // analyzer's current version, so that the refresh can find it for this item.
    MVKeyCacheStore::sharedStore().storeResult(MVKeyAnalysisResult::create(true, 0, false, 0.9, 0.8, true, 440, 0, 0,
                                                   180, segments, 1.0, MVKeyAnalyzer::algorithmVersion(), "C major"),
        item->resolvedFileURL(), item->metadataSignature(), item->playbackChannelIndex());
    c.refreshInterface();
    const MVWaveformKeyModulationMarkers& markers = c.presenters().timeline.waveformView()->keyModulationMarkers();
    // One marker for each segment, including the last, which returns to the first key. The
    // assertion stops the test before the indexing below.
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0]->displayLabel(), "C");
    EXPECT_TRUE(markers[0]->isSegmentStart());
    // The segment created with its flag set is labelled in lower case, the C major ones in upper
    // case.
    EXPECT_EQ(markers[1]->displayLabel(), "a");
    EXPECT_EQ(markers[2]->displayLabel(), "C");
    // No media: no markers.
    c.player()->unload();
    // Unloading reaches the view asynchronously; a duration of 0 shows that it has arrived.
    ASSERT_TRUE(f.waitFor([&] { return c.presenters().timeline.waveformView()->mediaDuration() == 0; }));
    c.presenters().timeline.refreshWaveformKeyModulationMarkers();
    EXPECT_TRUE(c.presenters().timeline.waveformView()->keyModulationMarkers().empty());
}

TEST(MVMainWindowWaveformSupport, LayoutChangesWithoutATrackClearTheView)
{
    Fixture f(1);
    MVMainWindowController& c = *f.controller;
    c.presenters().timeline.waveformChannelLayoutDidChange(1);
    EXPECT_EQ(c.presenters().timeline.waveformView()->waveformChannelLayout(), 1);
    EXPECT_FALSE(c.presenters().timeline.waveformView()->waveformSamples());
    c.presenters().timeline.waveformChannelLayoutDidChange(2);
    EXPECT_EQ(c.presenters().timeline.waveformView()->waveformChannelLayout(), 0); // automatic shows as mono
    // The state keeps the requested layout, 2, although the view was given 0.
    EXPECT_EQ(c.presenters().timeline.waveformState().waveformRequestedChannelLayout(), 2);
    // Through the stored preference's notification.
    MVSetStoredWaveformChannelLayout(1);
    // The change is delivered through the main queue, so the view only follows after a drain.
    MVDrainMainQueue();
    EXPECT_EQ(c.presenters().timeline.waveformView()->waveformChannelLayout(), 1);
    // The stored preference outlives the fixture, so 0 is left behind for later tests, and the
    // change is delivered while the controller still exists.
    MVSetStoredWaveformChannelLayout(0);
    MVDrainMainQueue();
}

// The timeline presenter on its own, with a fake window, bare labels and a bare waveform view, a
// player on the null sound device and a stepped interface clock: what the time texts show after a
// load, a seek and the end of a track, when the playback tick runs, when a title change fades, and
// that the playing file's waveform reaches the view.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cmath>

#include "app/mainwindow/MVMainWindowPlaybackFakes.h"
#include "ui/controls/MVContentFadeTransition.h"
#include "ui/controls/MVInlineEditableTextField.h"
#include "ui/panels/MVControlPanelBlocks.h"

using MVTest::PlaybackScene;

namespace {

// The panel's four timeline views, made bare in a plain window.
struct TimelineViews {
    explicit TimelineViews(MVMainWindowTimelinePresenter& timeline)
    {
        title = new QLabel(&window);
        elapsed = new QLabel(&window);
        duration = new QLabel(&window);
        waveform = new MVWaveformView(&window);
        waveform->resize(400, 60);
        timeline.setTimelineViews(title, elapsed, duration, waveform);
    }
    QWidget window;
    QLabel* title;
    QLabel* elapsed;
    QLabel* duration;
    MVWaveformView* waveform;
};

std::string text(const QLabel* label)
{
    return label->text().toStdString();
}

} // namespace

TEST(MVMainWindowTimelinePresenterFakes, TheTimesFollowTheFileAndASeekLeadsUntilThePlayerReports)
{
    PlaybackScene scene({"p"}, 180.0);
    TimelineViews views(scene.timeline);
    QSignalSpy refreshRequests(&scene.timeline, &MVMainWindowTimelinePresenter::interfaceRefreshRequested);
    ASSERT_TRUE(scene.load(0));
    scene.timeline.playerDidChangeState(scene.player->state());
    EXPECT_EQ(text(views.duration), "00:03:00");
    EXPECT_EQ(text(views.elapsed), "00:00:00");
    EXPECT_TRUE(views.waveform->isEnabled());
    EXPECT_DOUBLE_EQ(views.waveform->mediaDuration(), scene.player->duration());

    // A seek past the end stops at the end; one to 42 s shows at once and moves the player.
    scene.timeline.commitWaveformSeekToTime(500);
    EXPECT_EQ(text(views.elapsed), "00:03:00");
    EXPECT_DOUBLE_EQ(scene.timeline.lastKnownPlaybackTime(), scene.player->duration());
    scene.timeline.commitWaveformSeekToTime(42);
    EXPECT_EQ(text(views.elapsed), "00:00:42");
    EXPECT_NEAR(views.waveform->progress(), 42 / scene.player->duration(), 1e-9);
    EXPECT_EQ(refreshRequests.count(), 2);
    EXPECT_TRUE(scene.waitFor([&] { return std::abs(scene.player->currentTime() - 42) < 0.5; }));

    // Until the player reports, a refresh never asks it where it is: the seek's target leads.
    const uint64_t queries = scene.timeline.playbackPositionQueryCount();
    scene.player->play();
    scene.timeline.refreshPlaybackTimelineAllowPositionQuery(true, false);
    EXPECT_EQ(scene.timeline.playbackPositionQueryCount(), queries);
    EXPECT_EQ(text(views.elapsed), "00:00:42");
    scene.timeline.playerDidReportPositionAtTime(42);
    scene.timeline.refreshPlaybackTimelineAllowPositionQuery(true, false);
    EXPECT_EQ(scene.timeline.playbackPositionQueryCount(), queries + 1);

    // While the elapsed-time editor is open the text stays as typed.
    MVInlineEditableTextField* editor = new MVInlineEditableTextField(&views.window);
    scene.timeline.setCurrentTimeEditorField(editor);
    editor->beginEditing("00:01:2");
    views.elapsed->setText("00:01:2");
    scene.timeline.refreshPlaybackTimelineAllowPositionQuery(true, false);
    EXPECT_EQ(text(views.elapsed), "00:01:2");
}

TEST(MVMainWindowTimelinePresenterFakes, TheFinishedTrackShowsItsLengthAndAnUnloadClearsTheWaveform)
{
    PlaybackScene scene({"p"}, 3.0);
    TimelineViews views(scene.timeline);
    ASSERT_TRUE(scene.load(0));
    scene.timeline.commitWaveformSeekToTime(1);

    scene.timeline.playerDidChangeState(MVAudioPlayerStateFinished);
    EXPECT_EQ(text(views.elapsed), "00:00:03");
    EXPECT_DOUBLE_EQ(views.waveform->progress(), 1.0);

    scene.player->unload();
    scene.timeline.playerDidChangeState(MVAudioPlayerStateNoMedia);
    EXPECT_EQ(text(views.elapsed), "00:00:00");
    EXPECT_DOUBLE_EQ(scene.timeline.lastKnownPlaybackTime(), 0);
    EXPECT_EQ(views.waveform->waveformSamples(), nullptr);
    EXPECT_DOUBLE_EQ(views.waveform->progress(), 0);
    EXPECT_DOUBLE_EQ(views.waveform->mediaDuration(), 0);
    EXPECT_FALSE(views.waveform->isEnabled());
}

// The 1/30 s tick costs a wake-up each time: it runs only while something moves where it can be seen.
TEST(MVMainWindowTimelinePresenterFakes, TheTickRunsOnlyWhilePlayingInTheAssembledWindowThatCanBeSeen)
{
    struct Case {
        const char* name;
        bool playing;
        bool assembled;
        bool ending;
        bool seen;
        bool runs;
    };
    const Case cases[] = {
        {"playing", true, true, false, true, true},
        {"paused", false, true, false, true, false},
        {"the window still being assembled", true, false, false, true, false},
        {"termination began", true, true, true, true, false},
        {"nothing it moves can be seen", true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackScene scene({"p"}, 60.0);
        TimelineViews views(scene.timeline);
        ASSERT_TRUE(scene.load(0, 1, c.playing));
        scene.timeline.setInterfaceAssembled(c.assembled);
        scene.host.seen = c.seen;
        if (c.ending) {
            scene.host.termination.beginPreparing();
        }
        scene.timeline.updatePlaybackTimelineTimerState();
        EXPECT_EQ(scene.timeline.uiTimerRunning(), c.runs);
        EXPECT_EQ(scene.clock->validTimerCount(), c.runs ? 1u : 0u);
        if (!c.runs) {
            continue;
        }
        // Each tick refreshes the timeline; the first one after a pause stops the tick itself.
        QSignalSpy refreshes(&scene.timeline, &MVMainWindowTimelinePresenter::playbackTimelineDidRefreshAtPosition);
        scene.clock->advance(0.1);
        EXPECT_EQ(refreshes.count(), 3);
        scene.player->pause();
        // (Long enough for the key labels' fade as the waveform came on, which runs on the
        // same clock, to end too.)
        scene.clock->advance(0.3);
        EXPECT_EQ(refreshes.count(), 3);
        EXPECT_FALSE(scene.timeline.uiTimerRunning());
        EXPECT_EQ(scene.clock->validTimerCount(), 0u);
    }
}

// A title change on the shown window cross-fades; the first real title replacing the panel's
// placeholder, a hidden window and a title without a file change at once.
TEST(MVMainWindowTimelinePresenterFakes, ATitleChangeFadesOnlyOnTheShownWindowAfterTheFirstTitle)
{
    struct Case {
        const char* name;
        bool shown;
        bool placeholder;
        bool loaded;
        bool fades;
    };
    const Case cases[] = {
        {"a new title on the shown window", true, false, true, true},
        {"the first title after the placeholder", true, true, true, false},
        {"the window not shown", false, false, true, false},
        {"nothing loaded", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackScene scene({"p"});
        TimelineViews views(scene.timeline);
        views.window.show();
        scene.host.shownWindow = c.shown ? &views.window : nullptr;
        if (c.loaded) {
            ASSERT_TRUE(scene.load(0));
        }
        views.title->setText("Before");
        views.title->setProperty(MVControlPanelPlaceholderTextProperty, c.placeholder);
        scene.timeline.updateNowPlayingTitlePresentation("After");
        EXPECT_EQ(text(views.title), "After");
        EXPECT_EQ(MVContentFadeTransition::running(views.title, "MVNowPlayingTitleFade") != nullptr, c.fades);
        // The same title again changes nothing.
        scene.timeline.updateNowPlayingTitlePresentation("After");
        EXPECT_EQ(text(views.title), "After");
    }
}

// The waveform is analysed off this thread; its result lands in the view, and the status line is
// told while it loads.
TEST(MVMainWindowTimelinePresenterFakes, ThePlayingFilesWaveformReachesTheView)
{
    PlaybackScene scene({"p"}, 2.0);
    TimelineViews views(scene.timeline);
    QSignalSpy refreshRequests(&scene.timeline, &MVMainWindowTimelinePresenter::interfaceRefreshRequested);
    QSignalSpy statusChanges(&scene.timeline, &MVMainWindowTimelinePresenter::waveformLoadingStatusDidChange);
    ASSERT_TRUE(scene.load(0));
    // The last progress report may show the whole waveform before the analysis ends: its end
    // is the refresh it asks for.
    ASSERT_TRUE(scene.waitFor([&] { return refreshRequests.count() >= 1; }));
    ASSERT_TRUE(views.waveform->waveformSamples());
    EXPECT_FALSE(views.waveform->waveformSamples()->empty());
    EXPECT_DOUBLE_EQ(views.waveform->loadingProgress(), 1.0);
    EXPECT_GE(statusChanges.count(), 1);
    EXPECT_EQ(scene.timeline.waveformLoadingStatusSuffix("Playing"), "Playing");

    // A request for nothing playable clears the view.
    scene.timeline.requestWaveformForURL(std::nullopt, MVNotFound);
    EXPECT_EQ(views.waveform->waveformSamples(), nullptr);
    EXPECT_DOUBLE_EQ(views.waveform->loadingProgress(), 0);
}

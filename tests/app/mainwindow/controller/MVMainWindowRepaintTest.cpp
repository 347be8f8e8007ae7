// What the main window repaints while music plays and while it is paused: on the interface
// timer's ticks only the elapsed time and the waveform repaint (each its own small area), never
// the panels, the chrome, the buttons or the particle overlay; paused, nothing repaints and the
// timer is stopped; minimized or hidden, nothing repaints and the timer sleeps until the window is
// restored. Counted with the real window on the null sound device, the window's clock and the
// device's periods stepped by the tests.

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayerTestSeam.h"
#include "playback/MVMiniAudioEngine.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVPaintEventCounter.h"
#include "support/MVTestSupport.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/controls/MVCachedBackdrop.h"
#include "ui/controls/MVWaveformView.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/panels/MVControlPanelBlocks.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"

namespace fs = std::filesystem;

namespace {

struct Fixture {
    // `clock`: the interface clock the window's timers and animations run on (none: the system's).
    // `steppedSound`: the null device renders only when the test calls `playOn`.
    explicit Fixture(std::shared_ptr<MVInterfaceClock> clock = nullptr, bool steppedSound = false)
    {
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-repaint");
        // Ten seconds of a quiet tone: the played part moves about two pixels per tick.
        const fs::path track = folder / "tone.wav";
        std::vector<float> samples(size_t(10 * 22050));
        for (size_t index = 0; index < samples.size(); ++index) {
            samples[index] = 0.2f * float(std::sin(double(index) * 0.05));
        }
        MVTest::writeWavFile(track, samples, 1, 22050, false);
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        const std::vector<MVPlaylistItemPtr> items{
            MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(track.string()), "tone", 0, true, std::nullopt)};
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(
            {std::make_shared<MVPlaylist>("list", "List", false, MVPlaylistPlaybackModeSequential, items)})));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.playerConfiguration.engineOptions.manualStepping = steppedSound;
        options.alertPresenter = [](const std::string&, const std::string&) {};
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = std::move(clock);
        controller = MVMakeMainWindowController(options);
        controller->showWindowAndActivate();
        controller->completeDeferredInterfaceAssemblyIfNeeded();
    }
    ~Fixture()
    {
        controller.reset();
        MVDrainMainQueue();
    }
    bool waitFor(const std::function<bool()>& predicate, int milliseconds = 10000)
    {
        return MVWaitForDrainingMainQueue(predicate, milliseconds);
    }
    // Renders `seconds` of sound on the stepped device (whole periods, keeping pace with the
    // seconds asked for so far) and brings the player's time up to date.
    void playOn(double seconds)
    {
        MVAudioPlayer& player = *controller->player();
        MVAudioPlayerTestSeam::performDecodeQueueSync(player, [&] {
            MVAudioPlayerPipeline& pipeline = MVAudioPlayerTestSeam::pipeline(player);
            MVMiniAudioEngine* engine = pipeline.engine();
            if (!engine) {
                return;
            }
            soundSeconds += seconds;
            const double periodSeconds = double(MVMiniAudioEngine::kDevicePeriodFrames) / double(engine->sampleRate());
            while (double(renderedPeriods + 1) * periodSeconds <= soundSeconds + 1e-9) {
                std::optional<MVError> ignored;
                pipeline.fillBufferToTargetFrames(pipeline.targetFramesForSeconds(1.0), &ignored);
                engine->renderManually(1);
                ++renderedPeriods;
            }
            pipeline.updatePlaybackTime();
        });
    }
    static std::string describe(const MVTest::PaintEventCounter& counter)
    {
        std::ostringstream text;
        for (const auto& [name, count] : counter.byName()) {
            text << name << " × " << count << "; ";
        }
        return text.str();
    }

    fs::path folder;
    std::unique_ptr<MVMainWindowController> controller;
    double soundSeconds = 0;
    uint64_t renderedPeriods = 0;
};

} // namespace

TEST(MVMainWindowRepaint, PlaybackRepaintsOnlyTheElapsedTimeAndTheWaveform)
{
    // The window's ticks and the sound both stepped: a tick's worth of sound, then the tick,
    // however slowly the machine runs.
    const auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    MVManualMainQueueClock deferred;
    Fixture f(clock, true);
    MVMainWindowController& c = *f.controller;
    c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({1}, 1);
    c.presenters().selection.refreshSelections();
    c.presenters().playback.playTrackAtIndex(0, 1, true);
    ASSERT_TRUE(f.waitFor([&] { return c.player()->state() == MVAudioPlayerStatePlaying; }));
    MVWaveformView* waveform = c.presenters().timeline.waveformView();
    QLabel* elapsed = c.presenters().timeline.playbackTimeLabel();
    ASSERT_NE(waveform, nullptr);
    ASSERT_NE(elapsed, nullptr);
    // The waveform's analysis lands first; it repaints more than a tick does.
    ASSERT_TRUE(f.waitFor([&] { return waveform->isWaveformPresent(); }));
    constexpr double kTick = 1.0 / 30;
    const auto tick = [&] {
        f.playOn(kTick);
        deferred.advance(kTick);
        clock->advance(kTick);
        return MVTest::waitForQuietQueues();
    };
    const std::set<const QWidget*> ticking{waveform, elapsed};
    MVTest::PaintEventCounter counter;
    const auto onlyTicking = [&] {
        const auto painted = counter.byWidget();
        return std::all_of(
            painted.begin(), painted.end(), [&](const auto& entry) { return ticking.count(entry.first); });
    };
    // The landing's own repaints (the new title's fade, the row it selects) are over once three
    // ticks in a row paint the ticking parts alone; counted from then until the played part has
    // moved on ten ticks and the elapsed second has changed (at most 6 s of the 10-s tone).
    int ticks = 0;
    for (; ticks < 90 && counter.countFor(waveform) < 3; ++ticks) {
        ASSERT_TRUE(tick());
        if (!onlyTicking()) {
            counter.reset();
        }
    }
    ASSERT_GE(counter.countFor(waveform), 3) << "after " << ticks << " ticks: " << Fixture::describe(counter);
    counter.reset();
    for (ticks = 0; ticks < 90 && (counter.countFor(waveform) < 10 || counter.countFor(elapsed) < 1); ++ticks) {
        ASSERT_TRUE(tick());
    }
    ASSERT_EQ(c.player()->state(), MVAudioPlayerStatePlaying);
    for (const auto& [widget, count] : counter.byWidget()) {
        const QRect area = counter.paintedRegion(widget).boundingRect();
        EXPECT_TRUE(ticking.count(widget) == 1)
            << MVTest::PaintEventCounter::nameOf(widget) << " repainted " << count << " times during playback, in "
            << area.x() << "," << area.y() << " " << area.width() << "×" << area.height() << " of " << widget->width()
            << "×" << widget->height() << "; all: " << Fixture::describe(counter);
    }
    // The played part moved on most ticks, and the elapsed second changed at least once.
    EXPECT_GE(counter.countFor(waveform), 10) << Fixture::describe(counter);
    EXPECT_GE(counter.countFor(elapsed), 1) << Fixture::describe(counter);
    EXPECT_LE(counter.countFor(waveform), ticks) << "at most one repaint a tick: " << Fixture::describe(counter);
    // Drawn over a backdrop made once, not once per tick.
    EXPECT_LE(waveform->cachedBackdrop().captureCount(), 3);
}

TEST(MVMainWindowRepaint, APausedWindowRepaintsNothingAndItsTimerSleeps)
{
    const auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    MVManualMainQueueClock deferred;
    Fixture f(clock);
    MVMainWindowController& c = *f.controller;
    c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({1}, 1);
    c.presenters().selection.refreshSelections();
    c.presenters().playback.playTrackAtIndex(0, 1, true);
    ASSERT_TRUE(f.waitFor([&] { return c.player()->state() == MVAudioPlayerStatePlaying; }));
    ASSERT_TRUE(f.waitFor([&] { return c.presenters().timeline.waveformView()->isWaveformPresent(); }));
    EXPECT_TRUE(c.presenters().timeline.uiTimerRunning());
    // The waveform's reveal, the key overlay's fade as it came on, the deferred steps and a few
    // ticks played out.
    deferred.advance(1);
    clock->advance(1);
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_FALSE(c.presenters().timeline.waveformView()->isKeyOverlayFading());

    c.presenters().playback.togglePlayback();
    ASSERT_TRUE(f.waitFor([&] { return c.player()->state() == MVAudioPlayerStatePaused; }));
    // The play button's symbol changes at once (its cross-fade played out); after that the
    // window is still, however long its clock runs on.
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    deferred.advance(0.3);
    clock->advance(0.3);
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    MVTest::PaintEventCounter counter;
    deferred.advance(0.7);
    clock->advance(0.7);
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(counter.total(), 0) << Fixture::describe(counter);
    EXPECT_FALSE(c.presenters().timeline.uiTimerRunning());
}

// The lists' fade-in at start-up ran on Qt's own animation timer: in a paused window whose clock
// stood still its last frame, which drops the lists' opacity effects and repaints them with all
// that lies over them (25 paints), came whenever the wall clock said. It runs on the window's
// interface clock, as the window's other fades.
TEST(MVMainWindowRepaint, TheListsFadeInAtStartUpOnTheWindowsClock)
{
    const auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    MVManualMainQueueClock deferred;
    Fixture f(clock);
    MVMainWindowController& c = *f.controller;
    const std::vector<QWidget*> lists{c.presenters().sidebar.playlistSidebarScrollView(),
        c.presenters().trackList.trackScrollView(), c.presenters().trackList.trackColumnHeaderView()};
    const auto opacities = [&] {
        std::vector<double> values;
        for (QWidget* list : lists) {
            const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(list->graphicsEffect());
            values.push_back(effect != nullptr ? effect->opacity() : 1.0);
        }
        return values;
    };
    const std::vector<double> start = opacities();
    ASSERT_TRUE(std::any_of(start.begin(), start.end(), [](double value) { return value < 1; }));

    // However long the wall clock runs, the lists stand where the window's clock has them.
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(opacities(), start);
    clock->advance(0.08);
    const std::vector<double> halfway = opacities();
    for (size_t index = 0; index < lists.size(); ++index) {
        SCOPED_TRACE(MVTest::PaintEventCounter::nameOf(lists[index]));
        if (start[index] < 1) {
            EXPECT_GT(halfway[index], start[index]);
            EXPECT_LT(halfway[index], 1);
        }
    }
    // Its time and the frame after it.
    clock->advance(0.08 + 1.0 / 60);
    for (QWidget* list : lists) {
        EXPECT_EQ(list->graphicsEffect(), nullptr) << MVTest::PaintEventCounter::nameOf(list);
    }
    // Its last frame is drawn; after it nothing of the fade is left to repaint the lists.
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    MVTest::PaintEventCounter counter;
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    for (QWidget* list : lists) {
        EXPECT_EQ(counter.countFor(list), 0)
            << MVTest::PaintEventCounter::nameOf(list) << "; all: " << Fixture::describe(counter);
    }
}

// Minimized or hidden, the window cannot be seen: its tick sleeps and nothing repaints while the
// music plays on; restored, the timeline shows where playback stands now and the tick runs again.
TEST(MVMainWindowRepaint, AMinimizedOrHiddenWindowPaintsNothingAndItsTickSleepsUntilRestored)
{
    const auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    MVManualMainQueueClock deferred;
    Fixture f(clock);
    MVMainWindowController& c = *f.controller;
    MVMainWindowTimelinePresenter& timeline = c.presenters().timeline;
    c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({1}, 1);
    c.presenters().selection.refreshSelections();
    c.presenters().playback.playTrackAtIndex(0, 1, true);
    ASSERT_TRUE(f.waitFor([&] { return c.player()->state() == MVAudioPlayerStatePlaying; }));
    ASSERT_TRUE(f.waitFor([&] { return timeline.waveformView()->isWaveformPresent(); }));
    deferred.advance(1);
    clock->advance(1);
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    ASSERT_TRUE(timeline.uiTimerRunning());
    QWidget* window = c.window();

    // The offscreen platform keeps a minimized window exposed and may redraw it as it changes
    // state (a display server would not): there the tick and what it moves are counted, the
    // paints only for the hidden window.
    struct Way {
        const char* name;
        void (*away)(QWidget*);
        void (*back)(QWidget*);
        bool countsPaints;
    };
    const Way ways[] = {
        {"minimized", [](QWidget* w) { w->showMinimized(); }, [](QWidget* w) { w->showNormal(); }, false},
        {"hidden", [](QWidget* w) { w->hide(); }, [](QWidget* w) { w->show(); }, true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const uint64_t starts = timeline.uiTimerStartCount();
        way.away(window);
        EXPECT_FALSE(timeline.uiTimerRunning());
        const double stale = timeline.lastKnownPlaybackTime();
        const uint64_t queries = timeline.playbackPositionQueryCount();
        // The change itself may redraw once (the window no longer active); then it stays still.
        deferred.advance(0.5);
        clock->advance(0.5);
        ASSERT_TRUE(MVTest::waitForQuietQueues());
        MVTest::PaintEventCounter counter;
        const QString elapsedText = timeline.playbackTimeLabel()->text();
        const double progress = timeline.waveformView()->progress();
        // A second of the interface's clock, and the music a good way on.
        deferred.advance(1);
        clock->advance(1);
        ASSERT_TRUE(f.waitFor([&] { return c.player()->currentTime() > stale + 0.3; }));
        ASSERT_TRUE(MVTest::waitForQuietQueues());
        if (way.countsPaints) {
            EXPECT_EQ(counter.total(), 0) << Fixture::describe(counter);
        }
        EXPECT_EQ(timeline.playbackPositionQueryCount(), queries);
        EXPECT_EQ(timeline.playbackTimeLabel()->text(), elapsedText);
        EXPECT_DOUBLE_EQ(timeline.waveformView()->progress(), progress);
        EXPECT_EQ(c.player()->state(), MVAudioPlayerStatePlaying);

        way.back(window);
        ASSERT_TRUE(timeline.uiTimerRunning());
        EXPECT_EQ(timeline.uiTimerStartCount(), starts + 1);
        // Before the first frame: the position the music has reached, not the one it was hidden at.
        const double now = c.player()->currentTime();
        EXPECT_GT(timeline.lastKnownPlaybackTime(), stale + 0.3);
        EXPECT_NEAR(timeline.lastKnownPlaybackTime(), now, 0.25);
        EXPECT_NEAR(
            timeline.waveformView()->progress(), timeline.lastKnownPlaybackTime() / c.player()->duration(), 1e-6);
        // And the tick moves it on again.
        const uint64_t restored = timeline.playbackPositionQueryCount();
        clock->advance(1.0 / 30 * 3 + 1e-6);
        EXPECT_EQ(timeline.playbackPositionQueryCount(), restored + 3);
    }
    // Restored while paused: nothing to move, the tick stays asleep.
    window->showMinimized();
    c.presenters().playback.togglePlayback();
    ASSERT_TRUE(f.waitFor([&] { return c.player()->state() == MVAudioPlayerStatePaused; }));
    window->showNormal();
    EXPECT_FALSE(timeline.uiTimerRunning());
}

TEST(MVMainWindowRepaint, BackdropsHoldWhatLiesBehindUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfb("MVMainWindowRepaint.DISABLED_BackdropsOnX11", "1600x1000x24"));
}

// The elapsed time and the waveform paint over copies of what lies behind them: hidden, the
// window shows there exactly what the copies hold, in the light and the dark appearance.
TEST(MVMainWindowRepaint, DISABLED_BackdropsOnX11)
{
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    for (int64_t theme : {int64_t(1), int64_t(2)}) {
        SCOPED_TRACE(theme == 2 ? "dark" : "light");
        MVSetStoredInterfaceThemeMode(theme);
        Fixture f;
        MVMainWindowController& c = *f.controller;
        c.window()->move(40, 40);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window()));
        c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({1}, 1);
        c.presenters().selection.refreshSelections();
        c.presenters().playback.playTrackAtIndex(0, 1, true);
        ASSERT_TRUE(f.waitFor([&] { return c.player()->state() == MVAudioPlayerStatePlaying; }));
        ASSERT_TRUE(f.waitFor([&] { return c.presenters().timeline.waveformView()->isWaveformPresent(); }));
        auto* elapsed = static_cast<MVTailTruncatingLabel*>(c.presenters().timeline.playbackTimeLabel());
        // Both have drawn over their backdrops once the waveform is in.
        ASSERT_TRUE(f.waitFor([&] {
            return elapsed->cachedBackdrop() != nullptr && elapsed->cachedBackdrop()->captureCount() > 0
                && c.presenters().timeline.waveformView()->cachedBackdrop().captureCount() > 0;
        }));
        ASSERT_TRUE(MVTest::waitForQuietQueues());
        const std::vector<std::pair<QWidget*, const MVCachedBackdrop*>> views{
            {c.presenters().timeline.waveformView(), &c.presenters().timeline.waveformView()->cachedBackdrop()},
            {elapsed, elapsed->cachedBackdrop()}};
        for (const auto& [view, backdrop] : views) {
            SCOPED_TRACE(MVTest::PaintEventCounter::nameOf(view));
            const QImage copy = backdrop->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            ASSERT_EQ(copy.size(), view->size());
            const QRect onScreen(view->mapToGlobal(QPoint(0, 0)), view->size());
            // Hidden in place: the row keeps its layout.
            QSizePolicy policy = view->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            view->setSizePolicy(policy);
            view->hide();
            // Drawn now where it stood, and the X server caught up with it.
            view->parentWidget()->repaint(view->geometry());
            QGuiApplication::sync();
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(onScreen);
            view->show();
            // The screen shows the window's pixels as they are, alpha aside.
            int differing = 0;
            for (int y = 0; y < copy.height(); ++y) {
                for (int x = 0; x < copy.width(); ++x) {
                    const QRgb held = copy.pixel(x, y);
                    const QRgb shown = screen.pixel(x, y);
                    const int distance = std::max({std::abs(qRed(held) - qRed(shown)),
                        std::abs(qGreen(held) - qGreen(shown)), std::abs(qBlue(held) - qBlue(shown))});
                    differing += distance > 3 ? 1 : 0;
                }
            }
            EXPECT_LE(differing, copy.width() * copy.height() / 100)
                << differing << " of " << copy.width() * copy.height() << " pixels differ";
            const std::string name
                = "repaint-backdrop-" + view->objectName().toStdString() + (theme == 2 ? "-dark" : "-light");
            copy.save(QString::fromStdString((MVTest::screenshotFolder() / (name + "-held.png")).string()));
            screen.save(QString::fromStdString((MVTest::screenshotFolder() / (name + "-shown.png")).string()));
        }
    }
}

// The control panel's inline editors: what they prefill, what a commit does to the player, and
// how opening, closing and clicking elsewhere behave, with the main window's presenter on the
// null audio device and generated WAV files.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/panels/MVMainWindowInlineEditorPresenter.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/MVSteppedInterfaceClock.h"

namespace fs = std::filesystem;
using Tracks = std::vector<std::string>;
using Lists = std::vector<Tracks>;

namespace {

// Replaces the audible beep with a counter, so a test can assert that a refused commit beeped, and
// how many times.
class SilentField final : public MVInlineEditableTextField {
public:
    using MVInlineEditableTextField::MVInlineEditableTextField;
    int beeps = 0;
    void beep() override { ++beeps; }
};

// Builds a complete main window controller around a temporary folder. Each inner vector of `lists`
// becomes one stored playlist, and each name in it becomes a generated WAV of `seconds` length;
// with the default argument an empty set of playlists is stored.
struct Fixture {
    explicit Fixture(const std::vector<std::vector<std::string>>& lists = {}, double seconds = 1.0)
    {
        // Comes before anything that could create a widget, since Qt needs the application object
        // to exist first.
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-inline-editors");
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        std::vector<MVPlaylistPtr> stored;
        for (size_t list = 0; list < lists.size(); ++list) {
            std::vector<MVPlaylistItemPtr> items;
            for (const std::string& name : lists[list]) {
                items.push_back(
                    MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(wav(name, seconds)), name, 0, true, {}));
            }
            stored.push_back(std::make_shared<MVPlaylist>("list" + std::to_string(list), "List " + std::to_string(list),
                false, MVPlaylistPlaybackModeSequential, items));
        }
        // The store has to be on disk before the controller is made, because the controller is
        // pointed at this same file through `playlistStoreURL`.
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        // An explicitly empty list, which differs from leaving the option unset: the controller
        // gets no flushers to run.
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        // The fixture keeps its own reference to the clock it hands over. None of the tests here
        // steps it.
        options.interfaceClock = clock;
        // Reports completion at once, so tearing the controller down doesn't wait for a real
        // player shutdown. The sheet presenter below likewise ends immediately instead of putting
        // up a dialog that nobody would dismiss.
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        options.errorSheetPresenter
            = [](QWidget*, const std::string&, const std::string&, std::function<void()> didEnd) { didEnd(); };
        controller = MVMakeMainWindowController(options);
    }
    ~Fixture()
    {
        // The controller goes first, then the queue is drained, so that work it left on the main
        // queue runs while the folder path, the clock and the other members still exist. Members
        // are destroyed only after this body returns.
        controller.reset();
        MVDrainMainQueue();
    }
    std::string wav(const std::string& name, double seconds)
    {
        // The file name depends on `name` alone, so a track named in two lists is written once and
        // shared. The samples are mono at 8000 per second: 180 seconds gives 1,440,000 of them.
        const fs::path path = folder / (name + ".wav");
        if (!fs::exists(path)) {
            MVTest::writeWavFile(path, std::vector<float>(size_t(seconds * 8000), 0.2f), 1, 8000, false);
        }
        return path.string();
    }
    bool waitFor(const std::function<bool()>& predicate, int milliseconds = 5000)
    {
        return MVWaitForDrainingMainQueue(predicate, milliseconds);
    }
    MVMainWindowController& c() { return *controller; }
    MVMainWindowInlineEditorPresenter& editors() { return controller->presenters().inlineEditors; }
    MVAudioPlayer& player() { return *controller->player(); }
    // Loads a track and waits until the load is applied. `playlist` counts the fixture's own lists
    // from 0 while the presenter's index is one higher, so `load(0, 0)` asks for playlist index 1.
    bool load(int64_t track, int64_t playlist)
    {
        const uint64_t before = c().presenters().playback.loadGeneration();
        c().presenters().playback.playTrackAtIndex(track, playlist + 1, false);
        // The generation must have moved before waiting makes sense. If the request were refused,
        // the last applied generation could already equal the current one, and the wait would
        // succeed on an older load.
        return c().presenters().playback.loadGeneration() != before && waitFor([&] {
            return c().presenters().playback.lastAppliedLoadGeneration() == c().presenters().playback.loadGeneration();
        });
    }
    // The three editor cells in a shown host window, as the control panel lays them out.
    void installEditors()
    {
        host = c().chrome().controlPanelContentHostView();
        auto cell = [&](int x) {
            auto* container = new QWidget(host);
            container->setGeometry(x, 10, 90, 24);
            return container;
        };
        // A reference, so the assignments below fill in the presenter's own set of views.
        MVMainWindowInlineEditorViews& v = editors().inlineEditorViews();
        v.currentTimeValueContainer = cell(10);
        timeField = new SilentField(v.currentTimeValueContainer);
        v.currentTimeEditorField = timeField;
        v.currentTimeActivationView = new QWidget(v.currentTimeValueContainer);
        v.volumePercentageValueContainer = cell(110);
        percentField = new SilentField(v.volumePercentageValueContainer);
        v.volumePercentageEditorField = percentField;
        v.volumePercentageActivationView = new QWidget(v.volumePercentageValueContainer);
        // The control panel presenter and the editor presenter share one label, here and for
        // decibels below. Text written by the first is therefore what sits beneath the editor of
        // the second.
        c().presenters().controlPanel.controlPanelViews().volumePercentageLabel
            = new QLabel(v.volumePercentageValueContainer);
        v.volumePercentageLabel = c().presenters().controlPanel.controlPanelViews().volumePercentageLabel;
        v.volumeDecibelValueContainer = cell(210);
        // The decibel cell has separate display and edit containers as siblings, so the whole
        // display part can be hidden while the field is open.
        v.volumeDecibelDisplayContainer = new QWidget(v.volumeDecibelValueContainer);
        c().presenters().controlPanel.controlPanelViews().volumeDecibelLabel
            = new QLabel(v.volumeDecibelDisplayContainer);
        v.volumeDecibelLabel = c().presenters().controlPanel.controlPanelViews().volumeDecibelLabel;
        v.volumeDecibelEditContainer = new QWidget(v.volumeDecibelValueContainer);
        v.volumeDecibelEditContainer->setGeometry(0, 0, 90, 24);
        decibelField = new SilentField(v.volumeDecibelEditContainer);
        v.volumeDecibelEditorField = decibelField;
        v.volumeDecibelActivationView = new QWidget(v.volumeDecibelValueContainer);
        for (MVInlineEditableTextField* field : {timeField.data(), percentField.data(), decibelField.data()}) {
            field->setGeometry(0, 0, 90, 24);
            // Hidden explicitly before the window is shown, because Qt would otherwise show these
            // children along with their parent.
            field->hide();
        }
        elsewhere = new QPushButton("elsewhere", host);
        // Well below the cells, which span y 10 to 34, so a click on it falls outside all the
        // editors.
        elsewhere->setGeometry(10, 200, 100, 30);
        // Runs once all the views are assigned, since the presenter can only set up fields it
        // already has.
        editors().configureInlineEditors();
        c().window()->show();
        QApplication::setActiveWindow(c().window());
        // Focus needs an active window; the tests that check `hasFocus()` or type into a field
        // depend on this.
        EXPECT_TRUE(QTest::qWaitForWindowActive(c().window()));
    }
    // Lets the field take the focus and select its text (it does so on the next turn).
    void settle()
    {
        // Events are processed on both sides of the drain: the first pass may queue main queue
        // work, and that work may in turn post Qt events.
        QCoreApplication::processEvents();
        MVDrainMainQueue();
        QCoreApplication::processEvents();
    }

    // Declared before `controller`, and so destroyed after it.
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    fs::path folder;
    std::unique_ptr<MVMainWindowController> controller;
    // The widgets below belong to the window's widget tree through their parents. `QPointer` owns
    // nothing and turns null when the tree is deleted.
    QPointer<QWidget> host;
    QPointer<SilentField> timeField;
    QPointer<SilentField> percentField;
    QPointer<SilentField> decibelField;
    QPointer<QPushButton> elsewhere;
};

} // namespace

TEST(MVMainWindowInlineEditors, TimeCommitsSeekWithinTheFile)
{
    Fixture f(Lists{Tracks{"long"}}, 180.0);
    EXPECT_FALSE(f.editors().commitEditedCurrentTimeString("90")); // nothing loaded
    ASSERT_TRUE(f.load(0, 0));
    // One, two or three parts are accepted: "1:30" is 60 + 30 = 90. "2:00:00" is 7200 seconds and
    // is clamped to the file's 180, while four parts, empty parts and an overflowing number are
    // refused.
    const struct {
        const char* text;
        bool ok;
        double seconds;
    } cases[]
        = {{"90", true, 90}, {"1:30", true, 90}, {"0:01:30", true, 90}, {"2:00:00", true, 180}, {"1:2:3:4", false, 0},
            {"1::2", false, 0}, {":30", false, 0}, {"", false, 0}, {"99999999999999999999", false, 0}};
    for (const auto& c : cases) {
        // No commit can produce -1, so a refused text is shown to have left the time alone, and
        // the repeated 90s are each shown to have written it anew.
        f.c().presenters().timeline.setLastKnownPlaybackTime(-1);
        EXPECT_EQ(f.editors().commitEditedCurrentTimeString(c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(f.c().presenters().timeline.lastKnownPlaybackTime(), c.seconds) << c.text;
            // The timeline has the new time as soon as the commit returns, but the player may
            // reach it later, hence the wait.
            EXPECT_TRUE(f.waitFor([&] { return std::abs(f.player().currentTime() - c.seconds) < 0.01; })) << c.text;
        } else {
            EXPECT_EQ(f.c().presenters().timeline.lastKnownPlaybackTime(), -1) << c.text;
        }
    }
    // Paused (not playing): the prefill is the last known time, not a fresh position.
    f.c().presenters().timeline.setLastKnownPlaybackTime(42.4);
    EXPECT_EQ(f.editors().editableCurrentTimeString(), "00:00:42");
    f.c().presenters().timeline.setLastKnownPlaybackTime(500);
    // 500 lies past the end, so the prefill is limited to the file's 180 seconds.
    EXPECT_EQ(f.editors().editableCurrentTimeString(), "00:03:00");
}

TEST(MVMainWindowInlineEditors, VolumeCommitsAndPrefills)
{
    Fixture f;
    f.c().presenters().controlPanel.applyVolumeGain(0.5);
    EXPECT_EQ(f.editors().editableVolumePercentageString(), "50");
    // The decibel text is the attenuation without its sign: -20 × log10(0.5) is about 6.02, shown
    // as "6.0".
    EXPECT_EQ(f.editors().editableVolumeDecibelString(), "6.0");
    // Infinite attenuation means a gain of exactly zero.
    EXPECT_TRUE(f.editors().commitEditedVolumeDecibelString("∞"));
    EXPECT_FLOAT_EQ(f.player().volume(), 0.0f);
    for (const char* text : {"0", "0.0"}) {
        // Moves the gain away from 1 before each text, so full volume can only come from the
        // commit.
        f.c().presenters().controlPanel.applyVolumeGain(0.2);
        EXPECT_TRUE(f.editors().commitEditedVolumeDecibelString(text)) << text;
        EXPECT_FLOAT_EQ(f.player().volume(), 1.0f) << text;
    }
    EXPECT_TRUE(f.editors().commitEditedVolumeDecibelString("6"));
    // 10^(-6/20) = 0.501187, the inverse of the prefill's formula.
    EXPECT_NEAR(f.player().volume(), 0.501187, 1e-6);
    EXPECT_TRUE(f.editors().commitEditedVolumePercentageString("25"));
    EXPECT_FLOAT_EQ(f.player().volume(), 0.25f);
    EXPECT_FALSE(f.editors().commitEditedVolumePercentageString("abc"));
    // A negative attenuation would be a gain above 1. It is refused, and the 25 % set above stays.
    EXPECT_FALSE(f.editors().commitEditedVolumeDecibelString("-3"));
    EXPECT_FLOAT_EQ(f.player().volume(), 0.25f);
}

TEST(MVMainWindowInlineEditors, TimeEditorOpensOnlyWithAFileAndRefusesBadText)
{
    Fixture f(Lists{Tracks{"long"}}, 180.0);
    f.installEditors();
    f.editors().beginEditingCurrentTime();
    EXPECT_FALSE(f.editors().hasActiveCurrentTimeEditor());
    ASSERT_TRUE(f.load(0, 0));
    f.c().presenters().timeline.setLastKnownPlaybackTime(61);
    f.editors().beginEditingCurrentTime();
    f.settle();
    ASSERT_TRUE(f.editors().hasActiveCurrentTimeEditor());
    EXPECT_EQ(f.timeField->text().toStdString(), "00:01:01");
    // `installEditors` makes no time label, so a missing one is accepted; if there is one, it must
    // be hidden during the edit.
    EXPECT_TRUE(f.c().presenters().timeline.playbackTimeLabel() == nullptr
        || f.c().presenters().timeline.playbackTimeLabel()->isHidden());
    EXPECT_TRUE(f.editors().inlineEditorViews().currentTimeActivationView->isHidden());

    // Signs and letters cannot be typed; a point gives the seconds a fraction, in the seconds only.
    f.timeField->selectAll();
    // Traced through: "-", "a" and "x" are dropped, and so is the second point, which leaves
    // "1:30.5". Selecting all first makes the typing replace the prefilled time.
    QTest::keyClicks(f.timeField, "-1a:3x0.5.");
    EXPECT_EQ(f.timeField->text().toStdString(), "1:30.5");
    ASSERT_NE(f.editors().inlineEditorViews().currentTimeInlineEditorEventMonitor, nullptr);
    {
        // A click in another window is not a click outside the editor.
        QWidget other;
        other.resize(100, 100);
        other.show();
        QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(50, 50));
        EXPECT_TRUE(f.editors().hasActiveCurrentTimeEditor());
    }
    f.editors().endCurrentTimeEditingWithCommit(true);
    EXPECT_FALSE(f.editors().hasActiveCurrentTimeEditor());
    // "1:30.5" is 60 + 30.5 seconds.
    EXPECT_DOUBLE_EQ(f.c().presenters().timeline.lastKnownPlaybackTime(), 90.5);
    EXPECT_FALSE(f.editors().inlineEditorViews().currentTimeActivationView->isHidden());

    f.editors().beginEditingCurrentTime();
    f.settle();
    // Set directly rather than typed, so malformed text reaches the commit without passing through
    // the keystrokes.
    f.timeField->setText("1::2");
    f.editors().endCurrentTimeEditingWithCommit(true);
    EXPECT_EQ(f.timeField->beeps, 1);
    EXPECT_DOUBLE_EQ(f.c().presenters().timeline.lastKnownPlaybackTime(), 90.5);
}

TEST(MVMainWindowInlineEditors, OpeningTheDecibelEditorCommitsThePercentFirst)
{
    Fixture f;
    f.installEditors();
    f.c().presenters().controlPanel.applyVolumeGain(0.5);
    f.editors().beginEditingVolumePercentage();
    f.settle();
    ASSERT_EQ(f.editors().activeVolumeInlineEditorKind(), 1);
    EXPECT_EQ(f.percentField->text().toStdString(), "50");
    // Changed but not committed here; opening the decibel editor has to do that.
    f.percentField->setText("40");
    f.editors().beginEditingVolumeDecibels();
    f.settle();
    EXPECT_FLOAT_EQ(f.player().volume(), 0.4f);
    EXPECT_EQ(f.editors().activeVolumeInlineEditorKind(), 2);
    EXPECT_FALSE(f.percentField->isEditingValue());
    EXPECT_EQ(f.c().presenters().controlPanel.controlPanelViews().volumePercentageLabel->text().toStdString(), "40%");
    EXPECT_TRUE(f.decibelField->isEditingValue());
    EXPECT_TRUE(f.editors().inlineEditorViews().volumeDecibelDisplayContainer->isHidden());
    // -20 × log10(0.4) is about 7.96, so the prefill was taken after the percentage was committed.
    // The earlier gain of 0.5 would have given "6.0".
    EXPECT_EQ(f.decibelField->text().toStdString(), "8.0");
}

TEST(MVMainWindowInlineEditors, ClickElsewhereInTheWindowCommitsAndStillReachesItsTarget)
{
    Fixture f;
    f.installEditors();
    f.c().presenters().controlPanel.applyVolumeGain(0.5);
    int clicks = 0;
    QObject::connect(f.elsewhere, &QPushButton::clicked, [&] { ++clicks; });

    f.editors().beginEditingVolumePercentage();
    f.settle();
    ASSERT_TRUE(f.editors().hasActiveInlineVolumeEditor());
    EXPECT_TRUE(f.percentField->hasFocus());
    // Typed without `selectAll`: opening the editor has selected the "50", so these keys replace
    // it.
    QTest::keyClicks(f.percentField, "30");
    // The monitor comes with the first edit.
    EXPECT_NE(f.editors().inlineEditorViews().volumeInlineEditorEventMonitor, nullptr);
    // A click inside the editor's own cell leaves it open.
    QTest::mouseClick(f.percentField, Qt::LeftButton, {}, QPoint(80, 12));
    EXPECT_TRUE(f.editors().hasActiveInlineVolumeEditor());
    QTest::mouseClick(f.elsewhere, Qt::LeftButton);
    EXPECT_FALSE(f.editors().hasActiveInlineVolumeEditor());
    EXPECT_FLOAT_EQ(f.player().volume(), 0.3f);
    // The click that closed the editor was passed on to the button, and exactly once.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(f.editors().inlineEditorViews().volumeInlineEditorEventMonitor, nullptr);

    // The main window stops being the active window: the volume editor commits.
    f.editors().beginEditingVolumeDecibels();
    f.settle();
    ASSERT_TRUE(f.decibelField->hasFocus());
    f.decibelField->selectAll();
    QTest::keyClicks(f.decibelField, "20");
    QWidget other;
    other.resize(100, 100);
    other.show();
    QApplication::setActiveWindow(&other);
    // The result is not checked here because the next expectation reports a timeout. The wait is
    // needed as the change of active window may be handled later.
    f.waitFor([&] { return !f.editors().hasActiveInlineVolumeEditor(); }, 2000);
    EXPECT_FALSE(f.editors().hasActiveInlineVolumeEditor());
    // 20 dB of attenuation is 10^(-20/20) = 0.1.
    EXPECT_NEAR(f.player().volume(), 0.1, 1e-6);
    EXPECT_FALSE(f.editors().inlineEditorViews().volumeDecibelDisplayContainer->isHidden());
}

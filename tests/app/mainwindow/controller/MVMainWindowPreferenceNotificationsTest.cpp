// The running main window follows what the settings window stores: theme mode and text tone,
// accent, seek steps and language, each at once and only once the panels are assembled; the
// control panel exists right after construction; losing the keyboard to another window ends
// the pointer's and the keys' held interactions; quitting drops an open inline edit.

#include <QImage>
#include <QTableView>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVCommandKeyEvents.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/panels/MVMainWindowInlineEditorPresenter.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVStoredPreferences.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "services/MVShortcutCommandDescriptor.h"
#include "services/MVThemeManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/controls/MVHoverHelpTracker.h"
#include "ui/controls/MVWaveformView.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVPanelPresentation.h"
#include "ui/settings/MVSettingsWindowController.h"

namespace fs = std::filesystem;

namespace {

// The tests drive a real main window controller on the null audio backend. Each builds a Fixture,
// most call show() to wait for the full assembly, and some load a generated track. They then write
// a stored preference or post a notification, drain the main queue so that queued reactions run,
// and read the result from the window's own widgets. The stored preferences outlive a single
// fixture, so they are set to known values both before the window is built and after it is gone.
struct Fixture {
    // The application comes first, since widgets need it. The preferences are stored before the
    // controller is made, so the window starts out from English, theme mode 1 (light), ten-second
    // seek steps and the default accent, whatever ran earlier.
    Fixture()
    {
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        MVSetStoredInterfaceThemeMode(1);
        MVSetStoredRewindSeekSeconds(10);
        MVSetStoredForwardSeekSeconds(10);
        MVThemeManager::sharedManager().setStoredAccentColor(MVThemeManager::defaultAccentColor());
        folder = MVTest::makeTemporaryDirectory("morvane-preference-changes");
        file = (folder / "track.wav").string();
        // 30 × 8000 = 240000 equal samples, mono at 8000 Hz, make a track of 30 seconds. That is
        // long enough to contain the 20-second position typed in the inline editor test.
        MVTest::writeWavFile(file, std::vector<float>(size_t(30 * 8000), 0.3f), 1, 8000, false);
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        // Shutdown reports done within the call, as the error sheet below does. The quitting test
        // relies on this: it expects its completion to have run as soon as the call returns,
        // without draining the queue.
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        options.alertPresenter = [](const std::string&, const std::string&) {};
        options.errorSheetPresenter
            = [](QWidget*, const std::string&, const std::string&, std::function<void()> didEnd) { didEnd(); };
        controller = MVMakeMainWindowController(options);
    }
    // The window goes first and the queue is drained after it, so work it left behind runs here
    // and not in the next test. Only then are the preferences put back, when this window can no
    // longer react to them.
    ~Fixture()
    {
        controller.reset();
        MVDrainMainQueue();
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        MVSetStoredInterfaceThemeMode(0);
        MVSetStoredRewindSeekSeconds(10);
        MVSetStoredForwardSeekSeconds(10);
        MVThemeManager::sharedManager().setStoredAccentColor(MVThemeManager::defaultAccentColor());
    }
    MVMainWindowController& c() { return *controller; }
    // The reference points into the controller's presenters, so it must not be used once the
    // controller is reset.
    const MVMainWindowControlPanelViews& views() { return controller->presenters().controlPanel.controlPanelViews(); }
    // Tests that need the assembled window call this first. A failed ASSERT_TRUE returns from this
    // function only, so the calling test itself carries on. The window is made active at the end
    // because the focus test starts from an active window.
    void show()
    {
        controller->showWindowAndActivate();
        ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return controller->hasCompletedFullInterfaceAssembly(); }, 60000));
        QApplication::setActiveWindow(controller->window());
        QCoreApplication::processEvents();
    }
    // Reports failure as a bool so that a test can stop with its own ASSERT_TRUE. It waits in two
    // stages, first for the file to appear in the first playlist, then for its load to be applied.
    bool loadTrack()
    {
        MVMainWindowController& w = *controller;
        w.presenters().audioIntake.appendExternalAudioURLsToTemporaryPlaylist({MVURL::fileURLWithPath(file)}, false, 0);
        if (!MVWaitForDrainingMainQueue([&] { return !w.playlists()[0]->items().empty(); }, 8000)) {
            return false;
        }
        // The generation is read before the request so that an unchanged number shows that no load
        // began. If it was 4, the request must make it 5 at once, and the wait then ends when the
        // last applied generation is 5 too. Without this check, a request that did nothing would
        // already look finished, as 4 equals 4.
        const uint64_t before = w.presenters().playback.loadGeneration();
        // The tests that need sound call play() themselves after this returns.
        w.presenters().playback.playTrackAtIndex(0, 0, false);
        return w.presenters().playback.loadGeneration() != before
            && MVWaitForDrainingMainQueue(
                [&] {
                    return w.presenters().playback.lastAppliedLoadGeneration()
                        == w.presenters().playback.loadGeneration();
                },
                8000);
    }

    fs::path folder;
    std::string file;
    std::unique_ptr<MVMainWindowController> controller;
};

// The colour of the most opaque pixels of a button's icon (its symbol's body).
QColor symbolColour(const QAbstractButton* button)
{
    // Rendered at twice the icon size, so thin strokes have more pixels that are fully covered.
    const QImage image = button->icon().pixmap(button->iconSize() * 2).toImage();
    QColor best;
    int alpha = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Antialiased edges have a lower alpha than the body, so they lose. The comparison is
            // strict: among equally opaque pixels the first one, by row and then by column, is
            // kept.
            if (pixel.alpha() > alpha) {
                alpha = pixel.alpha();
                best = pixel;
            }
        }
    }
    return best;
}

// Hues lie on a circle of 360 degrees, so the shorter way round counts. For 350 and 10 the plain
// difference is 340, and the result is min(340, 20) = 20.
int hueDistance(const QColor& a, const QColor& b)
{
    const int difference = std::abs(a.hsvHue() - b.hsvHue());
    return std::min(difference, 360 - difference);
}

using MVTest::keyEventForCommand;

} // namespace

TEST(MVMainWindowPreferenceNotifications, TheControlPanelIsBuiltWithTheWindow)
{
    Fixture f;
    // Not shown, not assembled: the panel's controls are there already.
    EXPECT_FALSE(f.c().hasCompletedFullInterfaceAssembly());
    EXPECT_NE(f.c().presenters().controlPanel.playbackStatusLabel(), nullptr);
    EXPECT_NE(f.views().playPauseButton, nullptr);
    EXPECT_NE(f.views().forwardSeekButton, nullptr);
    EXPECT_NE(f.c().presenters().timeline.waveformView(), nullptr);
    // A button that merely existed without a place in the window would be its own top level, so
    // this also proves that it is parented there.
    EXPECT_EQ(f.views().playPauseButton->window(), f.c().window());
}

TEST(MVMainWindowPreferenceNotifications, ThemeModeAppliesOnceAndATextToneAlways)
{
    Fixture f;
    f.show();
    MVMainWindowController& c = f.c();
    // The fixture stored mode 1, so the window has to start light for the change to mode 2 to
    // prove anything.
    ASSERT_FALSE(c.chrome().appearanceIsDark());
    MVSetStoredInterfaceThemeMode(2);
    MVDrainMainQueue();
    EXPECT_TRUE(c.chrome().appearanceIsDark());
    // Lightness runs from 0 to 255, and 128 splits dark from light.
    EXPECT_LT(c.window()->palette().color(QPalette::Window).lightness(), 128);

    // A marker palette shows whether the theme was applied again.
    QPalette marker = QApplication::palette();
    marker.setColor(QPalette::Window, QColor(1, 2, 3));
    // Applying a theme replaces the application's palette, so the marker's odd window colour
    // survives only if nothing was applied.
    const auto markerStands = [] { return QApplication::palette().color(QPalette::Window) == QColor(1, 2, 3); };
    struct Case {
        const std::string* name;
        MVValue::Dictionary userInfo;
        // Whether the notification is expected to replace the marker palette.
        bool applies;
    };
    // The stored mode is 2 throughout these cases. The string "1" would mean light if it were read
    // as a mode, so the window staying dark shows that it is ignored.
    const Case cases[] = {
        {&MVInterfaceThemeModeDidChangeNotification, {{"mode", MVValue(int64_t(2))}}, false}, // the mode shown
        {&MVInterfaceThemeModeDidChangeNotification, {}, false}, // no mode: the stored one, shown
        {&MVInterfaceThemeModeDidChangeNotification, {{"mode", MVValue(std::string("1"))}}, false}, // not a number
        {&MVInterfaceCustomTextToneDidChangeNotification, {{"tone", MVValue(int64_t(1))}}, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(*test.name + " " + std::to_string(test.userInfo.size()));
        // Set anew for each case, because a case that applies the theme wipes the marker out.
        QApplication::setPalette(marker);
        // Posted directly and not through the preference setter, so that the case decides exactly
        // what the notification carries, including nothing.
        MVNotificationCenter::defaultCenter().post(*test.name, test.userInfo);
        MVDrainMainQueue();
        EXPECT_EQ(!markerStands(), test.applies);
        EXPECT_TRUE(c.chrome().appearanceIsDark());
    }

    // Back to light from the settings window's store: the panels follow.
    MVSetStoredInterfaceThemeMode(1);
    MVDrainMainQueue();
    EXPECT_FALSE(c.chrome().appearanceIsDark());
    EXPECT_GT(c.window()->palette().color(QPalette::Window).lightness(), 128);
}

TEST(MVMainWindowPreferenceNotifications, AccentReachesButtonsListsAndToolbarOnlyOnceAssembled)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    QAbstractButton* play = f.views().playPauseButton;
    ASSERT_NE(play, nullptr);
    // Taken before any accent change. The red stored next must leave these pixels alone, as the
    // window is not assembled yet.
    const QColor before = symbolColour(play);
    const MVThemeColor red{0.85, 0.12, 0.2, 1};
    MVThemeManager::sharedManager().setStoredAccentColor(red);
    MVDrainMainQueue();
    EXPECT_EQ(symbolColour(play).rgb(), before.rgb()) << "the assembly applies the accent itself";

    f.show();
    // A second, clearly different accent, stored after the assembly. Its hue is about 140 and the
    // red's about 353, so a button still drawn in red would be 147 degrees off and fail.
    const MVThemeColor green{0.1, 0.7, 0.3, 1};
    MVThemeManager::sharedManager().setStoredAccentColor(green);
    MVDrainMainQueue();
    const QColor accent = MVQColor(green);
    for (QAbstractButton* button :
        {f.views().previousButton.data(), f.views().rewindSeekButton.data(), play, f.views().forwardSeekButton.data(),
            f.views().nextButton.data(), c.presenters().sidebar.sidebarPanelViews().addTracksButton.data(),
            c.presenters().sidebar.sidebarPanelViews().createPlaylistButton.data()}) {
        ASSERT_NE(button, nullptr);
        SCOPED_TRACE(button->objectName().toStdString() + " " + button->accessibleName().toStdString());
        const QColor drawn = symbolColour(button);
        EXPECT_GT(drawn.alpha(), 0);
        // Ten degrees leave room for rounding in the drawn icon. A grey symbol fails as well: Qt
        // gives it the hue -1, which is 141 away from 140.
        EXPECT_LE(hueDistance(drawn, accent), 10) << drawn.name().toStdString();
    }
    for (QTableView* table : {c.presenters().sidebar.playlistSidebarTable(), c.presenters().trackList.trackTable()}) {
        ASSERT_NE(table, nullptr);
        // The inactive group colours the selection while the list's window is not the active one,
        // as when the settings window is in front.
        EXPECT_EQ(table->palette().color(QPalette::Inactive, QPalette::Highlight).rgb(), accent.rgb());
    }
    EXPECT_EQ(play->property(MVButtonContentTintColorProperty).value<QColor>(), MVQColor(green));

    // The play button keeps the accent when the refresh swaps its symbol.
    ASSERT_TRUE(f.loadTrack());
    c.player()->play();
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] { return c.core().currentAudioPlayerState() == MVAudioPlayerStatePlaying; }, 8000));
    // Refreshed by hand, so the symbol swap has happened before it is checked and does not depend
    // on the timer.
    c.refreshInterface();
    EXPECT_EQ(play->property("symbolName").toString(), "pause.fill");
    // The swap draws a new icon, so the colour has to be measured again.
    EXPECT_LE(hueDistance(symbolColour(play), accent), 10);
}

TEST(MVMainWindowPreferenceNotifications, SeekStepsAndLanguageRelabelTheSeekButtons)
{
    Fixture f;
    f.show();
    QAbstractButton* rewind = f.views().rewindSeekButton;
    QAbstractButton* forward = f.views().forwardSeekButton;
    struct Case {
        int64_t rewindSeconds;
        int64_t forwardSeconds;
        int64_t language;
        const char* rewindLabel;
        const char* forwardLabel;
    };
    // The rows change one thing at a time. From the fixture's 10 and 10 in English, the first
    // changes only the forward step, the second only the rewind step, the third only the language.
    // The last changes both steps while the language stays Chinese.
    for (const Case& test : {Case{10, 30, MVAppLanguageEnglish, "Back 10 Seconds", "Forward 30 Seconds"},
             Case{5, 30, MVAppLanguageEnglish, "Back 5 Seconds", "Forward 30 Seconds"},
             Case{5, 30, MVAppLanguageSimplifiedChinese, "后退 5 秒", "前进 30 秒"},
             Case{60, 45, MVAppLanguageSimplifiedChinese, "后退 60 秒", "前进 45 秒"}}) {
        SCOPED_TRACE(test.forwardLabel);
        MVSetStoredRewindSeekSeconds(test.rewindSeconds);
        MVSetStoredForwardSeekSeconds(test.forwardSeconds);
        MVSetStoredAppLanguage(test.language);
        // One drain serves all three setters, so the labels must come out right however many
        // notifications were queued together.
        MVDrainMainQueue();
        EXPECT_EQ(rewind->property("symbolName").toString().toStdString(),
            "gobackward." + std::to_string(test.rewindSeconds));
        EXPECT_EQ(forward->property("symbolName").toString().toStdString(),
            "goforward." + std::to_string(test.forwardSeconds));
        EXPECT_EQ(rewind->accessibleName().toStdString(), test.rewindLabel);
        EXPECT_EQ(forward->accessibleName().toStdString(), test.forwardLabel);
        // The hover help is kept apart from the accessible name, so it could go stale on its own.
        EXPECT_EQ(MVHoverHelpTracker::hoverHelpTextForView(forward), test.forwardLabel);
    }
}

TEST(MVMainWindowPreferenceNotifications, LanguageRelabelsTheStatusLineWhilePlaying)
{
    Fixture f;
    f.show();
    MVMainWindowController& c = f.c();
    ASSERT_TRUE(f.loadTrack());
    c.player()->play();
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] { return c.core().currentAudioPlayerState() == MVAudioPlayerStatePlaying; }, 8000));
    c.refreshInterface();
    const QString english = c.presenters().controlPanel.playbackStatusLabel()->text();
    ASSERT_FALSE(english.isEmpty());
    // True if the text holds a character of the CJK Unified Ideographs block. This tells the two
    // languages apart without fixing the exact status wording.
    const auto hasHan = [](const QString& text) {
        return std::any_of(
            text.begin(), text.end(), [](QChar ch) { return ch.unicode() >= 0x4E00 && ch.unicode() <= 0x9FFF; });
    };
    EXPECT_FALSE(hasHan(english)) << english.toStdString();
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    // No refreshInterface() call here: the new text has to come from the language change.
    MVDrainMainQueue();
    const QString chinese = c.presenters().controlPanel.playbackStatusLabel()->text();
    EXPECT_TRUE(hasHan(chinese)) << chinese.toStdString();
    EXPECT_EQ(c.presenters().sidebar.sidebarPanel()->views().sidebarTitleLabel->text(), QStringLiteral("歌单"));
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    MVDrainMainQueue();
    // The waveform's progress may join the line meanwhile (" · Waveform 33%"); the state stays.
    const QString again = c.presenters().controlPanel.playbackStatusLabel()->text();
    EXPECT_FALSE(hasHan(again)) << again.toStdString();
    // section(" · ", 0, 0) keeps what stands before the first separator, so "X · Waveform 33%" and
    // "X" compare equal.
    EXPECT_EQ(again.section(QStringLiteral(" · "), 0, 0), english.section(QStringLiteral(" · "), 0, 0));
    EXPECT_EQ(c.presenters().sidebar.sidebarPanel()->views().sidebarTitleLabel->text(), QStringLiteral("Playlists"));
}

// Three interactions are started and each is asserted to be running before the focus moves. No
// mouse release or key up is ever sent, so only the loss of activation can end them.
TEST(MVMainWindowPreferenceNotifications, FocusMovingToTheSettingsWindowEndsHeldInteractions)
{
    Fixture f;
    f.show();
    MVMainWindowController& c = f.c();
    ASSERT_TRUE(f.loadTrack());
    c.player()->play();
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] { return c.core().currentAudioPlayerState() == MVAudioPlayerStatePlaying; }, 8000));
    ASSERT_TRUE(c.window()->isActiveWindow());

    // A waveform drag held past the hold time.
    MVWaveformView* view = c.presenters().timeline.waveformView();
    // A fixed size gives the content rectangle a known room, and the press lands 30% along it at
    // mid-height.
    view->resize(620, 80);
    const QRectF content = view->waveformContentRect();
    const QPointF point(content.left() + 0.3 * content.width(), content.center().y());
    QMouseEvent press(
        QEvent::MouseButtonPress, point, view->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    press.setTimestamp(1000);
    QCoreApplication::sendEvent(view, &press);
    // The timeout is called directly, so the test need not hold the press in real time. The same
    // is done for the jump key's hold timer below.
    view->handleHoldTimeout();
    ASSERT_TRUE(view->isScrubbing());
    // A hover help text in the status line.
    c.presenters().hoverHelp.hoverHelpTracker().pointerEnteredView(f.views().nextButton);
    ASSERT_EQ(c.presenters().hoverHelp.activeHoverHelpText(), std::optional<std::string>("Next"));
    // A jump key held into the shuttle.
    MVMainWindowTransportShuttle& shuttle = c.presenters().shuttle;
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(
        keyEventForCommand(MVShortcutCommandForwardJump, MVKeyEvent::KeyDown), c.window()));
    shuttle.handlePendingDirectionalTransportHoldTimer();
    ASSERT_TRUE(shuttle.isVideoShuttleActive());

    // Declared after the fixture, so it is destroyed before it and stays open through all the
    // checks.
    MVSettingsWindowController settings;
    settings.showWindowAndActivate();
    QApplication::setActiveWindow(settings.window());
    // Delivers the activation change to both windows before anything is checked.
    QCoreApplication::processEvents();
    ASSERT_FALSE(c.window()->isActiveWindow());
    EXPECT_FALSE(view->isScrubbing());
    EXPECT_FALSE(c.presenters().hoverHelp.activeHoverHelpText().has_value());
    EXPECT_NE(c.presenters().controlPanel.playbackStatusLabel()->text(), QStringLiteral("Next"));
    EXPECT_FALSE(shuttle.isVideoShuttleActive());
    // The timer has to stop too, or a later timeout could take up the hold again.
    EXPECT_FALSE(shuttle.holdTimerActive());
}

TEST(MVMainWindowPreferenceNotifications, QuittingCancelsEachOpenInlineEditor)
{
    // Pointers to members let one body run for all the editors: one names the method that opens
    // the editor, the other the field it then appears in.
    struct Case {
        const char* name;
        void (MVMainWindowInlineEditorPresenter::*begin)();
        QPointer<MVInlineEditableTextField> MVMainWindowInlineEditorViews::*field;
        const char* typed;
    };
    for (const Case& test : {Case{"time", &MVMainWindowInlineEditorPresenter::beginEditingCurrentTime,
                                 &MVMainWindowInlineEditorViews::currentTimeEditorField, "0:0:20"},
             Case{"percent", &MVMainWindowInlineEditorPresenter::beginEditingVolumePercentage,
                 &MVMainWindowInlineEditorViews::volumePercentageEditorField, "35"},
             Case{"decibels", &MVMainWindowInlineEditorPresenter::beginEditingVolumeDecibels,
                 &MVMainWindowInlineEditorViews::volumeDecibelEditorField, "12"}}) {
        SCOPED_TRACE(test.name);
        // A new window for each case, as the previous one has already been prepared for
        // termination.
        Fixture f;
        f.show();
        MVMainWindowController& c = f.c();
        ASSERT_TRUE(f.loadTrack());
        // The track is loaded but not started, so neither value should move by itself before the
        // comparison at the end.
        const double volume = c.player()->volume();
        const double time = c.presenters().timeline.lastKnownPlaybackTime();
        (c.presenters().inlineEditors.*test.begin)();
        QCoreApplication::processEvents();
        MVInlineEditableTextField* field = c.presenters().inlineEditors.inlineEditorViews().*test.field;
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->isEditingValue());
        // Selected first so that the typed text replaces the shown value. Return is not pressed,
        // so the new value is still uncommitted when the quit comes.
        field->selectAll();
        QTest::keyClicks(field, test.typed);
        bool finished = false;
        c.prepareForTerminationWithCompletion([&] { finished = true; });
        EXPECT_TRUE(finished);
        EXPECT_FALSE(field->isEditingValue());
        // Compared with the values from before the edit: had quitting committed the text, the
        // typed 35 or 12 would show up in the volume, or 0:0:20 in the time.
        EXPECT_DOUBLE_EQ(c.player()->volume(), volume);
        EXPECT_DOUBLE_EQ(c.presenters().timeline.lastKnownPlaybackTime(), time);
    }
}

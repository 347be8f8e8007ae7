// The main window's toolbar buttons and hover help: the stored slots become buttons with the
// right visibility, enabling, texts, symbols and tints; the tuning fork plays, pauses and ends
// through its button; a hovered button's text takes the status line's place.

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVMainMenu.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVToolbarSlotCatalog.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "services/MVThemeManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/controls/MVHoverHelpTracker.h"
#include "ui/controls/MVSymbolContrast.h"
#include "ui/controls/MVToolbarButton.h"
#include "ui/controls/MVTuningFork.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVUtilityButtonsGridSlotView.h"

namespace fs = std::filesystem;

namespace {

// Runs a whole main window on the null audio backend, with its playlist store in a new temporary
// folder. The preferences are stored before the controller is made, so every test starts from
// English texts, the default slots and theme mode 0. Tests then act through the buttons, the
// presenters or the stored preferences, and read the result back from the same window.
struct ToolbarFixture {
    ToolbarFixture()
    {
        MVTest::appTestApplication();
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        MVSetStoredToolbarSlotIdentifiers(MVDefaultToolbarSlotIdentifiers());
        MVSetStoredInterfaceThemeMode(0);
        folder = MVTest::makeTemporaryDirectory("morvane-toolbar");
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        // Alerts are collected as "title: details" instead of being shown, so a test can check
        // that one came or that none did.
        options.alertPresenter = [this](const std::string& title, const std::string& details) {
            alerts.push_back(title + ": " + details);
        };
        // An explicit empty list: this controller is given no named stores to flush.
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        controller = MVMakeMainWindowController(options);
        controller->showWindowAndActivate();
        // The ASSERT macros return from the enclosing function, which a constructor does not
        // allow. A timeout here is therefore recorded as a failure, and the test body still runs.
        EXPECT_TRUE(
            waitFor([&] { return controller->presenters().toolbar.toolbarButtons().size() == MVToolbarSlotCount; }));
        // Hover help speaks only while the window is active, so the hover test depends on this
        // wait.
        EXPECT_TRUE(waitFor([&] { return controller->window()->isActiveWindow(); }));
    }
    ~ToolbarFixture()
    {
        // The tone resolver is set for the whole process, so a test's replacement is cleared here.
        // The controller goes before the queue is drained, so that blocks it left behind run now,
        // while the folder and the alerts still exist, and not during the next test.
        MVSetTuningForkAudioURLResolverForTesting({});
        controller.reset();
        MVDrainMainQueue();
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }
    bool waitFor(const std::function<bool()>& predicate, int milliseconds = 5000)
    {
        return MVWaitForDrainingMainQueue(predicate, milliseconds);
    }
    // Looks the button up on each call, so it stays right after a new assignment rebuilds the
    // slots. A slot that does not exist throws from at().
    MVToolbarButton* button(size_t slot) { return controller->presenters().toolbar.toolbarButtons().at(slot); }
    // Empty when the view has no hover text at all, which is how the tests tell an unused slot
    // from one with a text.
    std::optional<std::string> help(size_t slot) { return MVHoverHelpTracker::hoverHelpTextForView(button(slot)); }
    std::string status() { return controller->presenters().controlPanel.playbackStatusLabel()->text().toStdString(); }

    fs::path folder;
    std::vector<std::string> alerts;
    std::unique_ptr<MVMainWindowController> controller;
};

// Delivers a made-up enter event without moving the real pointer. The same point, (2, 2) in the
// view, is given in view, window and screen coordinates. sendEvent returns after the event is
// handled, so the caller can check the status line on its next line.
void enter(QWidget* view)
{
    QEnterEvent event(QPointF(2, 2), view->mapTo(view->window(), QPointF(2, 2)), view->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(view, &event);
}

void leave(QWidget* view)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(view, &event);
}

} // namespace

TEST(MVMainWindowToolbar, SlotsBecomeButtonsWithTheirTextsAndSymbols)
{
    ToolbarFixture f;
    MVMainWindowController& c = *f.controller;
    EXPECT_EQ(c.presenters().toolbar.toolbarSlotIdentifiers(), MVDefaultToolbarSlotIdentifiers());

    // "settings" (slot 9): an enabled button speaking "Open Settings".
    MVToolbarButton* settings = f.button(9);
    EXPECT_TRUE(settings->isVisibleTo(c.window()));
    EXPECT_TRUE(settings->isEnabled());
    EXPECT_TRUE(c.presenters().toolbar.toolbarButtonHasAction(9));
    EXPECT_EQ(settings->accessibleName(), "Open Settings");
    EXPECT_EQ(f.help(9), "Open Settings");
    // The text is spoken in the status line, so Qt's own tooltip stays empty and does not show it
    // a second time.
    EXPECT_TRUE(settings->toolTip().isEmpty());
    EXPECT_FALSE(settings->symbolImage().image.isNull());

    // "none" (slots 2 to 5): hidden, no action, no hover text.
    for (size_t slot = 2; slot <= 5; ++slot) {
        EXPECT_FALSE(f.button(slot)->isVisibleTo(c.window())) << slot;
        EXPECT_FALSE(c.presenters().toolbar.toolbarButtonHasAction(slot)) << slot;
        EXPECT_FALSE(f.help(slot)) << slot;
    }

    // The video window's slot with nothing that has a picture: visible, disabled, saying why.
    EXPECT_TRUE(f.button(1)->isVisibleTo(c.window()));
    // Visibility and enabling are separate: a slot that is assigned but cannot act now stays in
    // place, while a "none" slot disappears.
    EXPECT_FALSE(f.button(1)->isEnabled());
    EXPECT_EQ(f.help(1), "No video window is available for the current media");

    // The appearance slot follows the stored theme mode at once.
    MVSetStoredInterfaceThemeMode(2);
    // Nothing waits between storing the mode and reading the button, so the refresh has to happen
    // within the setter.
    EXPECT_EQ(
        f.button(8)->symbolImage().accessibilityDescription, "Current: Dark mode. Click to switch to Custom mode.");
    EXPECT_EQ(f.help(8), "Current: Dark mode. Click to switch to Custom mode.");
    // The command steps the stored mode from 2 to 3, and the help must then name Custom mode and
    // offer the one after it.
    c.presenters().commands.performMenuAction(MVMenuAction::CycleAppearanceMode);
    EXPECT_EQ(MVStoredInterfaceThemeMode(), 3);
    EXPECT_EQ(f.help(8), "Current: Custom mode. Click to switch to Follow System.");
    MVSetStoredInterfaceThemeMode(0);

    // A new assignment rebuilds the slots: settings moved to slot 0, slot 9 emptied.
    std::vector<std::string> assignment = MVDefaultToolbarSlotIdentifiers();
    assignment[0] = "settings";
    assignment[9] = "none";
    MVSetStoredToolbarSlotIdentifiers(assignment);
    EXPECT_EQ(f.help(0), "Open Settings");
    EXPECT_FALSE(f.help(9));
    EXPECT_FALSE(f.button(9)->isVisibleTo(c.window()));
    // The accent checks below take slot 0 to be the ZUNO Mode slot, so the default assignment has
    // to be back first.
    MVSetStoredToolbarSlotIdentifiers(MVDefaultToolbarSlotIdentifiers());

    // An active slot takes the accent; an inactive one the secondary label colour.
    const QColor accent = MVQColor(MVThemeManager::sharedManager().accentColor());
    EXPECT_NE(f.button(0)->contentTintColor(), accent);
    c.toggleZUNOMode();
    EXPECT_TRUE(c.appearanceState().zunoModeEnabled);
    EXPECT_EQ(f.button(0)->contentTintColor(), accent);
    EXPECT_EQ(f.help(0), "Disable ZUNO Mode particle effects");
    // The toggle flips the mode, so a second call puts it back and must take the accent away
    // again.
    c.toggleZUNOMode();
    EXPECT_NE(f.button(0)->contentTintColor(), accent);
}

TEST(MVMainWindowToolbar, TheTuningForkPlaysPausesAndEndsThroughItsButton)
{
    ToolbarFixture f;
    MVMainWindowController& c = *f.controller;
    EXPECT_EQ(f.help(6), "Play tuning fork reference tone");
    EXPECT_TRUE(f.button(6)->isEnabled());
    f.button(6)->click();
    // The tone starts asynchronously. The checks below mean nothing unless it is playing, hence an
    // ASSERT.
    ASSERT_TRUE(f.waitFor([&] { return c.player()->state() == MVAudioPlayerStatePlaying; }));
    EXPECT_TRUE(c.presenters().playback.isTuningForkPlaybackLoaded());
    EXPECT_TRUE(c.presenters().playback.isTuningForkPlaybackActive());
    EXPECT_TRUE(c.presenters().playback.isTuningForkPlaybackURL(c.player()->currentURL()));
    EXPECT_EQ(f.help(6), "Stop tuning fork reference tone");
    EXPECT_EQ(f.button(6)->contentTintColor(), MVQColor(MVThemeManager::sharedManager().accentColor()));

    // Paused: still stoppable.
    c.player()->pause();
    ASSERT_TRUE(f.waitFor([&] { return c.player()->state() == MVAudioPlayerStatePaused; }));
    EXPECT_EQ(f.help(6), "Stop tuning fork reference tone");
    // Finished: offered again.
    c.player()->seekToTime(c.player()->duration() - 0.05);
    c.player()->play();
    ASSERT_TRUE(f.waitFor([&] { return c.player()->state() == MVAudioPlayerStateFinished; }, 8000));
    // Active and loaded are different questions: a finished tone is no longer active, though it
    // stays loaded, as the next test checks.
    EXPECT_FALSE(c.presenters().playback.isTuningForkPlaybackActive());
    EXPECT_EQ(f.help(6), "Play tuning fork reference tone");

    // Play again, then the button stops it.
    f.button(6)->click();
    ASSERT_TRUE(f.waitFor([&] { return c.player()->state() == MVAudioPlayerStatePlaying; }));
    f.button(6)->click();
    // Stopping leaves the player in the Loaded state, with the tone still open, and not without
    // media.
    ASSERT_TRUE(f.waitFor([&] { return c.player()->state() == MVAudioPlayerStateLoaded; }));
    EXPECT_TRUE(f.alerts.empty());
}

TEST(MVMainWindowToolbar, NoTrackFollowsTheToneWhenItEnds)
{
    ToolbarFixture f;
    MVMainWindowController& c = *f.controller;
    const fs::path track = f.folder / "next.wav";
    // 22050 samples at a rate of 22050 make one second. This track gives the player something to
    // advance to; without it the test would pass even if the tone's end did start the next track.
    MVTest::writeWavFile(track, std::vector<float>(22050, 0.1f), 1, 22050, false);
    c.presenters().audioIntake.appendURLsToTemporaryPlaylist({MVURL::fileURLWithPath(track.string())});
    c.presenters().playback.toggleTuningForkPlayback();
    ASSERT_TRUE(f.waitFor([&] { return c.player()->state() == MVAudioPlayerStatePlaying; }));
    c.player()->seekToTime(c.player()->duration() - 0.05);
    ASSERT_TRUE(f.waitFor([&] { return c.player()->state() == MVAudioPlayerStateFinished; }, 8000));
    // A mistaken advance would begin only after the end is reported, so checking the state as soon
    // as it reads Finished could pass too early.
    ASSERT_TRUE(MVTest::waitForQuietQueues()); // the end's report has run its course
    EXPECT_EQ(c.player()->state(), MVAudioPlayerStateFinished);
    EXPECT_TRUE(c.presenters().playback.isTuningForkPlaybackLoaded());
}

TEST(MVMainWindowToolbar, AMissingToneLeavesItsButtonShownButDisabled)
{
    ToolbarFixture f;
    MVMainWindowController& c = *f.controller;
    MVSetTuningForkAudioURLResolverForTesting([] { return std::optional<MVURL>(); });
    // The fixture built the buttons while the tone could still be found, so they are refreshed by
    // hand after the resolver is replaced.
    c.presenters().toolbar.refreshToolbarButtons();
    EXPECT_TRUE(f.button(6)->isVisibleTo(c.window()));
    EXPECT_FALSE(f.button(6)->isEnabled());
    // The disabled button would ignore a click, so the command is called directly. It has to
    // report the missing tone and leave the player without media.
    c.presenters().playback.toggleTuningForkPlayback();
    EXPECT_TRUE(f.waitFor([&] { return !f.alerts.empty(); }));
    EXPECT_EQ(c.player()->state(), MVAudioPlayerStateNoMedia);
}

TEST(MVMainWindowToolbar, AHoveredButtonSpeaksInTheStatusLine)
{
    ToolbarFixture f;
    MVMainWindowController& c = *f.controller;
    // Taken before any hover and required to have text, so that getting it back later can be told
    // from an empty line.
    const std::string before = f.status();
    ASSERT_FALSE(before.empty());
    enter(f.button(9));
    EXPECT_EQ(f.status(), "Open Settings");
    EXPECT_EQ(c.presenters().hoverHelp.activeHoverHelpView(), f.button(9));
    // Moving straight onto the tuning fork: its enter may come before the settings' leave.
    enter(f.button(6));
    // This late leave comes from a view that is no longer the active one, so it must not clear the
    // tuning fork's text. Only the fork's own leave brings the status back.
    leave(f.button(9));
    EXPECT_EQ(f.status(), "Play tuning fork reference tone");
    leave(f.button(6));
    EXPECT_EQ(f.status(), before);

    // A slot emptied under the pointer gives the status back at once.
    enter(f.button(9));
    std::vector<std::string> assignment = MVDefaultToolbarSlotIdentifiers();
    assignment[9] = "none";
    MVSetStoredToolbarSlotIdentifiers(assignment);
    // No leave event was sent: the status comes back because the slot lost its help while it was
    // the active view.
    EXPECT_EQ(f.status(), before);
    MVSetStoredToolbarSlotIdentifiers(MVDefaultToolbarSlotIdentifiers());

    // The window or application stops being active: cleared.
    enter(f.button(8));
    EXPECT_NE(f.status(), before);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    // Activation passes to the other window through events, so it is waited for. The hover must
    // already be cleared by then, again without a leave event.
    ASSERT_TRUE(f.waitFor([&] { return !c.window()->isActiveWindow(); }));
    EXPECT_EQ(f.status(), before);
    EXPECT_EQ(c.presenters().hoverHelp.activeHoverHelpView(), nullptr);
    // Inactive, the controls do not speak.
    enter(f.button(8));
    EXPECT_EQ(f.status(), before);
}

// For each theme, with ZUNO Mode off and then on, computes the colour a symbol really shows on its
// tile and requires a contrast of at least 3 between the two.
TEST(MVMainWindowToolbar, SymbolsStandOutFromTheirTilesInEveryTheme)
{
    ToolbarFixture f;
    MVMainWindowController& c = *f.controller;
    MVThemeManager& theme = MVThemeManager::sharedManager();
    // A tone of 0 stands for dark text and 1 for light. A background without a value clears the
    // stored custom colours.
    struct Case {
        const char* name;
        int64_t mode;
        int64_t tone;
        std::optional<MVThemeColor> background;
    };
    // The custom cases include pairs where text and background are close, such as light text on
    // near-white, where a tint that simply followed the text tone would hardly be seen.
    const Case cases[] = {
        {"light", 1, 0, std::nullopt},
        {"dark", 2, 0, std::nullopt},
        {"custom, light text on near-white", 3, 1, MVThemeColor{0.97, 0.97, 0.98, 1}},
        {"custom, dark text on near-white", 3, 0, MVThemeColor{0.97, 0.97, 0.98, 1}},
        {"custom, dark text on near-black", 3, 0, MVThemeColor{0.08, 0.08, 0.09, 1}},
        {"custom, light text on near-black", 3, 1, MVThemeColor{0.08, 0.08, 0.09, 1}},
        {"custom, light text on mid grey", 3, 1, MVThemeColor{0.55, 0.55, 0.56, 1}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        theme.setStoredBackgroundSolidColor(test.background);
        theme.setStoredFloatingBlockSolidColor(test.background);
        MVSetStoredInterfaceCustomTextTone(test.tone);
        MVSetStoredInterfaceThemeMode(test.mode);
        for (const bool active : {false, true}) {
            // The toggle flips and does not set, so it is called only when the mode differs. Each
            // theme ends with the mode on, and the next one's first pass turns it off again.
            if (active != c.appearanceState().zunoModeEnabled) {
                c.toggleZUNOMode();
            }
            c.presenters().toolbar.refreshToolbarButtons();
            int checked = 0;
            for (MVToolbarButton* button : c.presenters().toolbar.toolbarButtons()) {
                if (!button->isVisibleTo(c.window())) {
                    continue;
                }
                MVUtilityButtonsGridSlotView* tile = nullptr;
                // Climbs from the button through its parents to the nearest grid slot view, and
                // stops with null if there is none.
                for (QWidget* view = button; view != nullptr && tile == nullptr; view = view->parentWidget()) {
                    tile = qobject_cast<MVUtilityButtonsGridSlotView*>(view);
                }
                ASSERT_NE(tile, nullptr);
                // Brings the tile's colours up to date with the theme just stored before they are
                // read.
                tile->refreshNeumorphicAppearance();
                // The tile's face as it is drawn, and the symbol's tint over it.
                const MVUtilitySlotColors& colours = tile->colors();
                // The face is a gradient, so its midpoint stands for the whole. It is made opaque
                // because the blend below treats it as the bottom layer.
                QColor face = MVQColor(*MVControlUtilityMixColor(colours.gradientStart, colours.gradientEnd, 0.5));
                face.setAlphaF(1.0f);
                const QColor tint = button->contentTintColor();
                const double alpha = tint.alphaF();
                // Blends the tint over the face by its alpha: a face channel of 0.2 under a tint
                // of 1.0 at alpha 0.5 shows as 0.6. Measuring the tint alone would overstate the
                // contrast of a translucent one.
                const QColor shown = QColor::fromRgbF(float(face.redF() + (tint.redF() - face.redF()) * alpha),
                    float(face.greenF() + (tint.greenF() - face.greenF()) * alpha),
                    float(face.blueF() + (tint.blueF() - face.blueF()) * alpha));
                EXPECT_GE(MVContrastRatio(shown, face), 3.0)
                    << button->objectName().toStdString() << " tint " << tint.name(QColor::HexArgb).toStdString()
                    << " on " << face.name().toStdString();
                ++checked;
            }
            // Hidden buttons are skipped, so without this count the loop could pass having checked
            // nothing.
            EXPECT_GE(checked, 6);
        }
    }
    // The last pass leaves the mode on. The colours, tone and theme mode are stored outside the
    // fixture, whose destructor does not reset them, so they are put back here.
    if (c.appearanceState().zunoModeEnabled) {
        c.toggleZUNOMode();
    }
    theme.setStoredBackgroundSolidColor(std::nullopt);
    theme.setStoredFloatingBlockSolidColor(std::nullopt);
    MVSetStoredInterfaceCustomTextTone(0);
    MVSetStoredInterfaceThemeMode(0);
}

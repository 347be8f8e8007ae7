// What the General, View and Shortcuts pages store survives a restart: one process acts through the
// pages' controls and quits, a second process on the same scratch configuration reads the
// getters, the controls and "Current.morvanekeys" back. Each change posts its notification
// once; setting an unchanged value posts nothing.
//
// The settings window is made directly here; MVSettingsWindowRestartTest (tests/app) runs two
// launches of the real application delegate, which opens it and quits through its handshake.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <filesystem>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVToolbarSlotCatalog.h"
#include "services/MVShortcutManager.h"
#include "services/MVThemeManager.h"
#include "support/MVTestSupport.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVAccentSlider.h"
#include "ui/settings/MVSettingsGeneralPage.h"
#include "ui/settings/MVSettingsPageTestSupport.h"
#include "ui/settings/MVSettingsShortcutsPageController.h"
#include "ui/settings/MVSettingsViewPageController.h"
#include "ui/settings/MVSettingsWindowController.h"

namespace fs = std::filesystem;

namespace {

// Checks persistence across two real processes. The enabled test launches the two DISABLED_ tests
// one after the other with the same environment. The first drives the pages' controls, applies
// each set of values twice to compare notification counts, and then synchronizes the defaults. The
// second reads the values back through the getters, a new window's controls and the preset file.
// The processes share nothing but the scratch folders and the suite name, so the second test's
// literals must match what the first one enters, and it has to run after it.
const std::string kPlay = "transport.playPause";
// Ctrl on the keyboard is stored as the Command flag, so this is the mask expected after a
// Ctrl+Alt+Shift key press.
constexpr uint64_t kCtrlAltShift = MVShortcutModifierCommand | MVShortcutModifierOption | MVShortcutModifierShift;

// Selects as a user would. Qt does not emit activated for a change made with setCurrentIndex, so
// the signal is emitted by hand for handlers connected to it. With item data the index is looked
// up from the value; without it, value 1 simply means index 1.
void choose(QComboBox* popup, int64_t value)
{
    // Pop-ups without item data are indexed by their value.
    const int index
        = popup->itemData(0).isValid() ? MVSettingsPopupIndexForValue(popup, value) : static_cast<int>(value);
    // A failed ASSERT returns from this helper alone, so the calling test carries on with the
    // pop-up unchanged and its later expectations fail too.
    ASSERT_GE(index, 0) << value;
    popup->setCurrentIndex(index);
    emit popup->activated(index);
}

MVShortcutRecorderControl* playRecorder(MVSettingsWindowController& c)
{
    return c.shortcutsPage().shortcutRecorderControlsByCommandIdentifier().at(kPlay).data();
}

} // namespace

TEST(MVSettingsPagesPersistence, SurvivesARestart)
{
    const fs::path scratch = MVTest::makeTemporaryDirectory("settings-restart");
    // Handed unchanged to both runs. If any path or the suite name differed between them, the
    // second process would look for the values in another place.
    const std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + (scratch / "config").string(),
        "XDG_DATA_HOME=" + (scratch / "data").string(), "XDG_CACHE_HOME=" + (scratch / "cache").string(),
        "MORVANE_USER_DEFAULTS_SUITE=com.morvane.tests.settings-restart",
        "MORVANE_SHORTCUT_PRESETS_DIR=" + (scratch / "presets").string()};
    const auto run = [&](const std::string& test) {
        // The filter names a DISABLED_ test, which gtest skips unless the extra flag is given.
        return MVTest::runProcess({MVTest::currentExecutablePath().string(), "--gtest_also_run_disabled_tests",
                                      "--gtest_filter=MVSettingsPagesPersistence." + test},
            environment);
    };
    MVTest::expectOneTestPassed(run("DISABLED_FirstLaunchActs"));
    MVTest::expectOneTestPassed(run("DISABLED_SecondLaunchReadsBack"));
}

TEST(MVSettingsPagesPersistence, DISABLED_FirstLaunchActs)
{
    MVTest::uiTestApplication();
    MVTest::NotificationCounter posts({MVVolumePreferencesDidChangeNotification,
        MVTransportSeekPreferencesDidChangeNotification, MVTrackPlaybackActivationPreferenceDidChangeNotification,
        MVAppLanguageDidChangeNotification, MVShortcutAssignmentsDidChangeNotification});
    // No shortcut manager is set here, so the recorded key is expected in the shared manager,
    // which is the one queried below.
    MVSettingsWindowController::Options options;
    // Every value entered below is meant to be accepted silently, so a beep or an alert counts as
    // a failure.
    options.beep = [] { ADD_FAILURE() << "no beep expected"; };
    options.alertRunner = [](const MVSettingsAlert& alert) {
        ADD_FAILURE() << "no alert expected: " << alert.message;
        return -1;
    };
    MVSettingsWindowController c(options);

    // Run twice by this test, so it must lead to the same state from either starting point.
    const auto act = [&c] {
        c.generalPage().defaultLaunchVolumeField()->setText("35");
        c.generalPage().defaultLaunchVolumeFieldCommitted(c.generalPage().defaultLaunchVolumeField());
        // A click toggles the box. Without this check the second run would tick it again, changing
        // the stored value and posting once more.
        if (c.generalPage().rememberLastVolumeCheckbox()->isChecked()) {
            c.generalPage().rememberLastVolumeCheckbox()->click();
        }
        choose(c.generalPage().rewindSeekSecondsPopupButton(), 30);
        choose(c.generalPage().forwardSeekSecondsPopupButton(), 45);
        choose(c.generalPage().trackPlaybackActivationPopupButton(), 1);
        choose(c.generalPage().languagePopupButton(), 1);
        QApplication::processEvents();
        // Looked up after the language change and its queued events, so that the pointer is not
        // one taken before the page reacted.
        MVShortcutRecorderControl* recorder = playRecorder(c);
        recorder->setRecording(true);
        QTest::keyClick(recorder, Qt::Key_9, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    };
    act();
    // The volume name is expected twice, for the level and the remember checkbox, and the seek
    // name twice, for rewind and forward. The others have one change each.
    const std::map<std::string, int> once
        = {{MVVolumePreferencesDidChangeNotification, 2}, {MVTransportSeekPreferencesDidChangeNotification, 2},
            {MVTrackPlaybackActivationPreferenceDidChangeNotification, 1}, {MVAppLanguageDidChangeNotification, 1},
            {MVShortcutAssignmentsDidChangeNotification, 1}};
    // Compares whole maps. A name that was never posted has no entry, so a missing post fails as
    // surely as an extra one.
    EXPECT_EQ(posts.counts, once);
    ASSERT_TRUE(MVShortcutManager::sharedManager().shortcutForCommandIdentifier(kPlay).has_value());
    EXPECT_EQ(MVShortcutManager::sharedManager().shortcutForCommandIdentifier(kPlay)->modifierFlags(), kCtrlAltShift);

    // The View page.
    MVTest::NotificationCounter viewPosts({MVInterfaceThemeModeDidChangeNotification,
        MVInterfaceCustomTextToneDidChangeNotification, MVWindowMaterialOpacityDidChangeNotification,
        MVFloatingBlockMaterialOpacityDidChangeNotification, MVFloatingBlockShadowDepthDidChangeNotification,
        MVWaveformChannelLayoutDidChangeNotification, MVToolbarConfigurationDidChangeNotification});
    const auto actOnView = [&c] {
        const MVSettingsViewPageControls& v = c.viewPage().controls();
        choose(v.appearanceModePopupButton, 3);
        v.customTextTonePopupButton->setCurrentIndex(1);
        c.viewPage().customTextToneSelectionChanged(v.customTextTonePopupButton);
        // Sets the slider and then calls its handler directly, in that order because the handler
        // is given nothing but the slider. Positions run in percent while the stored value is a
        // fraction: 40 here is read back as 0.4 by the second launch.
        const auto drag = [&c](MVAccentSlider* slider, double value,
                              void (MVSettingsViewPageController::*action)(MVAccentSlider*)) {
            slider->setDoubleValue(value);
            (c.viewPage().*action)(slider);
        };
        drag(v.windowMaterialOpacitySlider, 40, &MVSettingsViewPageController::windowMaterialOpacitySliderChanged);
        drag(v.floatingBlockMaterialOpacitySlider, 60,
            &MVSettingsViewPageController::floatingBlockMaterialOpacitySliderChanged);
        drag(
            v.floatingBlockShadowDepthSlider, 70, &MVSettingsViewPageController::floatingBlockShadowDepthSliderChanged);
        v.accentHexField->setText("#3366CC");
        c.viewPage().accentHexFieldCommitted(v.accentHexField);
        v.backgroundSolidHexField->setText("#202830");
        c.viewPage().backgroundSolidHexFieldCommitted(v.backgroundSolidHexField);
        v.waveformChannelLayoutPopupButton->setCurrentIndex(2);
        c.viewPage().waveformChannelLayoutSelectionChanged(v.waveformChannelLayoutPopupButton);
        // The menu owns its actions, so it is kept alive until the chosen one has been handled.
        // Index 2 is the slot that the second launch reads back as "settings".
        std::unique_ptr<QMenu> menu = c.viewPage().toolbarSlotMenuForButton(v.toolbarSlotButtons[2]);
        c.viewPage().toolbarSlotMenuItemSelected(menu->actions().at(6)); // "settings"
    };
    // Two passes with equal values: the first may post, the second must not, which leaves each
    // count at 1.
    actOnView();
    actOnView();
    for (const auto& [name, count] : viewPosts.counts) {
        EXPECT_EQ(count, 1) << name;
    }
    // The loop above visits just the names that were posted, so this size check is what catches
    // one that never was.
    EXPECT_EQ(viewPosts.counts.size(), 7u);

    // The same values again: stored already, so nothing is posted (the shortcut is written again
    // and announced, as recording always does).
    act();
    // Counts run on from the first pass, so the shortcut goes from 1 to 2 and the other four stay
    // as they were.
    std::map<std::string, int> twice = once;
    twice[MVShortcutAssignmentsDidChangeNotification] = 2;
    EXPECT_EQ(posts.counts, twice);
    // Has to succeed before this process ends, since the next one sees only what reached the
    // scratch configuration.
    EXPECT_TRUE(MVAppUserDefaults().synchronize());
}

TEST(MVSettingsPagesPersistence, DISABLED_SecondLaunchReadsBack)
{
    MVTest::uiTestApplication();
    // The getters are read before a window exists, so these values cannot come from a page being
    // built.
    EXPECT_EQ(MVStoredDefaultLaunchVolumePercent(), 35);
    EXPECT_FALSE(MVStoredRemembersLastVolume());
    EXPECT_EQ(MVStoredRewindSeekSeconds(), 30);
    EXPECT_EQ(MVStoredForwardSeekSeconds(), 45);
    EXPECT_EQ(MVStoredTrackPlaybackActivationPreference(), 1);
    EXPECT_EQ(MVStoredAppLanguage(), 1);

    MVSettingsWindowController c;
    EXPECT_EQ(c.generalPage().defaultLaunchVolumeField()->text(), "35");

    EXPECT_EQ(MVStoredInterfaceThemeMode(), 3);
    EXPECT_EQ(MVStoredInterfaceCustomTextTone(), 1);
    EXPECT_DOUBLE_EQ(MVStoredWindowMaterialOpacity(), 0.4);
    EXPECT_DOUBLE_EQ(MVStoredFloatingBlockMaterialOpacity(), 0.6);
    EXPECT_DOUBLE_EQ(MVStoredFloatingBlockShadowDepth(), 0.7);
    EXPECT_EQ(MVStoredWaveformChannelLayout(), 2);
    EXPECT_EQ(MVStoredToolbarSlotIdentifiers().at(2), "settings");
    const MVSettingsViewPageControls& v = c.viewPage().controls();
    EXPECT_EQ(v.appearanceModePopupButton->currentIndex(), 3);
    EXPECT_EQ(v.customTextTonePopupButton->currentIndex(), 1);
    EXPECT_EQ(v.windowMaterialOpacityValueLabel->text(), "40%");
    EXPECT_EQ(v.floatingBlockMaterialOpacityValueLabel->text(), "60%");
    EXPECT_EQ(v.floatingBlockShadowDepthValueLabel->text(), "70%");
    EXPECT_EQ(v.accentHexField->text(), "#3366CC");
    EXPECT_EQ(v.backgroundSolidHexField->text(), "#202830");
    EXPECT_EQ(v.waveformChannelLayoutPopupButton->currentIndex(), 2);
    // The captions compared from here on are English because language 1 was stored by the first
    // launch.
    EXPECT_EQ(v.toolbarSlotButtons[2]->text(), "Settings");
    EXPECT_FALSE(c.generalPage().rememberLastVolumeCheckbox()->isChecked());
    EXPECT_EQ(c.generalPage().rewindSeekSecondsPopupButton()->currentText(), "30");
    EXPECT_EQ(c.generalPage().forwardSeekSecondsPopupButton()->currentText(), "45");
    EXPECT_EQ(c.generalPage().trackPlaybackActivationPopupButton()->currentText(), "Single-click play");
    EXPECT_EQ(c.generalPage().languagePopupButton()->currentText(), "English");

    MVShortcutManager& manager = MVShortcutManager::sharedManager();
    const std::optional<MVKeyboardShortcut> shortcut = manager.shortcutForCommandIdentifier(kPlay);
    ASSERT_TRUE(shortcut.has_value());
    EXPECT_EQ(shortcut->modifierFlags(), kCtrlAltShift);
    EXPECT_EQ(playRecorder(c)->shortcut(), shortcut);
    // The file is read directly as well, so the check does not rest on the manager's own state.
    // Its entry must equal the dictionary form of the loaded shortcut, and the whole text is
    // printed if it does not.
    const std::vector<uint8_t> bytes = MVTest::readFileBytes(fs::path(manager.currentPresetFileURL().path()));
    const std::string current(bytes.begin(), bytes.end());
    const auto entry = nlohmann::json::parse(current)["shortcuts"][kPlay];
    EXPECT_EQ(entry, shortcut->dictionaryRepresentation()) << current;
}

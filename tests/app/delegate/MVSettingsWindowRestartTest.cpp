// The settings window as the program opens it, across a restart: the first launch runs the real
// application delegate, opens each page through the delegate's openers, acts through the
// controls (General, View, Audio with the player's six-channel null device, Shortcuts) and
// quits through the termination handshake without flushing anything itself; the second launch
// on the same scratch configuration reads the getters and the pages back.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/MVAppLaunch.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVToolbarSlotCatalog.h"
#include "media/MVMultichannelOrderingStandard.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "services/MVShortcutManager.h"
#include "support/MVTestRestartHarness.h"
#include "ui/controls/MVOutputMatrixView.h"
#include "ui/settings/MVSettingsAudioPage.h"
#include "ui/settings/MVSettingsAudioPageController.h"
#include "ui/settings/MVSettingsGeneralPage.h"
#include "ui/settings/MVSettingsShortcutsPageController.h"
#include "ui/settings/MVSettingsViewPage.h"
#include "ui/settings/MVSettingsViewPageController.h"

namespace {

const std::string kPlay = "transport.playPause";
// The flags expected for Ctrl+Alt+Shift: the Ctrl key press sent in the first launch is stored as
// the Command flag, and Alt as Option.
constexpr uint64_t kCtrlAltShift = MVShortcutModifierCommand | MVShortcutModifierOption | MVShortcutModifierShift;

// Repeats the drain, so that work queued while one turn runs still gets a later turn before the
// test looks at the result.
void drain()
{
    for (int turn = 0; turn < 4; ++turn) {
        MVDrainMainQueue();
    }
}

// Chooses an entry by its item data as a user would. `setCurrentIndex` doesn't emit `activated`,
// which Qt keeps for user choices, so it is emitted by hand. Data that is not in the popup gives
// index -1 and fails the assertion, which leaves this helper but not the calling test.
void chooseData(QComboBox* popup, const QString& data)
{
    const int index = popup->findData(data);
    ASSERT_GE(index, 0) << data.toStdString();
    popup->setCurrentIndex(index);
    emit popup->activated(index);
}

void chooseValue(QComboBox* popup, int64_t value)
{
    // Popups whose first item carries data are searched for the value; in the others the value is
    // itself the index, so 3 picks the fourth entry.
    const int index
        = popup->itemData(0).isValid() ? MVSettingsPopupIndexForValue(popup, value) : static_cast<int>(value);
    ASSERT_GE(index, 0) << value;
    popup->setCurrentIndex(index);
    emit popup->activated(index);
}

// Both launches work the identifier out from the same list, so the second can compare it without
// being told what the first chose. `at(1)` throws if fewer than two standards are supported.
std::string secondOrderingStandard()
{
    return MVSupportedMultichannelOrderingStandards().at(1)->identifier();
}

// The Audio page shows the player's device: the six channels of the null device.
void expectThePlayersSixChannelNullDevice(const MVSettingsAudioPageControls& audio)
{
    // The controls are checked before they are used; a failure returns from this helper only, and
    // the calling test goes on.
    ASSERT_TRUE(audio.multichannelOutputDeviceDetailLabel);
    EXPECT_TRUE(audio.multichannelOutputDeviceDetailLabel->text().contains(QStringLiteral("6")))
        << audio.multichannelOutputDeviceDetailLabel->text().toStdString();
    EXPECT_TRUE(
        audio.outputVersionLabel->text().contains(QString::fromStdString(MVLocalizedPair("空设备", "Null device"))))
        << audio.outputVersionLabel->text().toStdString();
    ASSERT_TRUE(audio.multichannelMatrixView);
    EXPECT_EQ(audio.multichannelMatrixView->columnLabels().size(), 6u);
}

} // namespace

TEST(MVSettingsWindowRestart, WhatThePagesStoreSurvivesQuittingTheProgram)
{
    // The variable gives the null device six channels in the launches, which the 5.1 layout and
    // the six matrix columns depend on.
    const MVTest::RestartHarness harness("settings-app-restart", {"MORVANE_NULL_AUDIO_CHANNELS=6"});
    // The `DISABLED_` prefix keeps both launches out of an ordinary run, where they would lack the
    // harness's configuration and their order; the second is meaningful only after the first.
    harness.expectLaunchesPass("MVSettingsWindowRestart", "DISABLED_FirstLaunchActs", "DISABLED_SecondLaunchReadsBack");
}

TEST(MVSettingsWindowRestart, DISABLED_FirstLaunchActs)
{
    MVTest::AppLaunch app;

    MVSettingsWindowController& general = app.openSettings(0);
    EXPECT_EQ(general.selectedSection(), MVSettingsSection::General);
    general.generalPage().defaultLaunchVolumeField()->setText("35");
    // `setText` doesn't emit `editingFinished`, so the commit handler is called directly. The
    // accent field below is handled the same way.
    general.generalPage().defaultLaunchVolumeFieldCommitted(general.generalPage().defaultLaunchVolumeField());

    MVSettingsWindowController& view = app.openSettings(1);
    EXPECT_EQ(&view, &general) << "one settings window for the program";
    EXPECT_EQ(view.selectedSection(), MVSettingsSection::View);
    const MVSettingsViewPageControls& v = view.viewPage().controls();
    chooseValue(v.appearanceModePopupButton, 3);
    v.accentHexField->setText("#3366CC");
    view.viewPage().accentHexFieldCommitted(v.accentHexField);
    // The menu belongs to the test and must outlive the use of its action. Button 2 is the third
    // slot, which the second launch reads back with `at(2)`.
    std::unique_ptr<QMenu> menu = view.viewPage().toolbarSlotMenuForButton(v.toolbarSlotButtons[2]);
    view.viewPage().toolbarSlotMenuItemSelected(menu->actions().at(6)); // "settings"

    MVSettingsWindowController& audioPage = app.openSettings(2);
    EXPECT_EQ(audioPage.selectedSection(), MVSettingsSection::Audio);
    const MVSettingsAudioPageControls& audio = audioPage.audioPage().controls();
    expectThePlayersSixChannelNullDevice(audio);
    // Unlocking, layout and ordering come before the matrix edit, because a routing is stored per
    // device and layout: the edit has to land under "null" and "5.1", where the second launch
    // looks.
    audio.multichannelOutputLockButton->click();
    drain();
    chooseData(audio.multichannelLayoutPopupButton, "5.1");
    drain();
    chooseData(audio.multichannelOrderingStandardPopupButton, QString::fromStdString(secondOrderingStandard()));
    drain();
    MVOutputMatrixView* matrix = audio.multichannelMatrixView;
    ASSERT_EQ(matrix->columnLabels().size(), 6u);
    MVMultichannelRoutingMatrix next = matrix->routingMatrix();
    // Always makes a real change: {3} becomes {3, 4}, and anything else becomes {3}. Both results
    // start with 3, which is what the second launch can rely on without knowing which one was
    // taken.
    next["C"] = next["C"] == std::vector<int64_t>{3} ? std::vector<int64_t>{3, 4} : std::vector<int64_t>{3};
    matrix->setRoutingMatrix(next);
    // Passes the edited matrix to the page through its change handler, as the step that gets the
    // routing stored.
    audioPage.audioPage().outputMatrixViewDidChangeRouting(matrix);
    drain();
    EXPECT_TRUE(audio.resetMultichannelRoutingButton->isEnabled());

    MVSettingsWindowController& shortcuts = app.openSettings(3);
    MVShortcutRecorderControl* recorder
        = shortcuts.shortcutsPage().shortcutRecorderControlsByCommandIdentifier().at(kPlay).data();
    // Recording is switched on first, so that the key press is taken as the new shortcut.
    recorder->setRecording(true);
    QTest::keyClick(recorder, Qt::Key_9, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);

    // No store is flushed here: quitting must leave everything on disk.
    EXPECT_EQ(app.quit(), 0);
}

TEST(MVSettingsWindowRestart, DISABLED_SecondLaunchReadsBack)
{
    MVTest::AppLaunch app;
    // The stored values are read before a settings page is opened, so they are what the first
    // launch left and not something a page wrote on opening.
    EXPECT_EQ(MVStoredDefaultLaunchVolumePercent(), 35);
    EXPECT_EQ(MVStoredInterfaceThemeMode(), 3);
    EXPECT_EQ(MVStoredToolbarSlotIdentifiers().at(2), "settings");
    EXPECT_TRUE(MVStoredMultichannelOutputUnlocked());
    EXPECT_EQ(MVStoredPreferredMultichannelLayoutIdentifier(), "5.1");
    EXPECT_EQ(MVStoredPreferredMultichannelOrderingStandardIdentifier(), secondOrderingStandard());
    const auto stored = MVStoredMultichannelRoutingMatrixForDeviceUID("null", "5.1");
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->count("C"));
    // Only the first channel is fixed, since the stored list may be {3} or {3, 4}; the Audio page
    // is compared with the whole list further down.
    EXPECT_EQ(stored->at("C").front(), 3);
    const std::optional<MVKeyboardShortcut> play
        = MVShortcutManager::sharedManager().shortcutForCommandIdentifier(kPlay);
    // Without this check, a missing shortcut would be dereferenced on the next line.
    ASSERT_TRUE(play.has_value());
    EXPECT_EQ(play->modifierFlags(), kCtrlAltShift);

    MVSettingsWindowController& general = app.openSettings(0);
    EXPECT_EQ(general.generalPage().defaultLaunchVolumeField()->text(), "35");

    MVSettingsWindowController& view = app.openSettings(1);
    const MVSettingsViewPageControls& v = view.viewPage().controls();
    EXPECT_EQ(v.appearanceModePopupButton->currentIndex(), 3);
    EXPECT_EQ(v.accentHexField->text(), "#3366CC");

    MVSettingsWindowController& audioPage = app.openSettings(2);
    const MVSettingsAudioPageControls& audio = audioPage.audioPage().controls();
    expectThePlayersSixChannelNullDevice(audio);
    EXPECT_EQ(audio.lockSymbolName, "lock.open.fill");
    EXPECT_EQ(audio.multichannelLayoutPopupButton->currentData().toString(), "5.1");
    // The page must show the routing that was read from the store above, whichever of the two
    // lists it is.
    EXPECT_EQ(audio.multichannelMatrixView->routingMatrix().at("C"), stored->at("C"));

    MVSettingsWindowController& shortcuts = app.openSettings(3);
    EXPECT_EQ(shortcuts.shortcutsPage().shortcutRecorderControlsByCommandIdentifier().at(kPlay)->shortcut(), play);
    EXPECT_EQ(app.quit(), 0);
}

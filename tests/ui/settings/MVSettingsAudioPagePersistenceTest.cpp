// What the Audio page stores survives a restart: one process acts through the page's controls
// on the six-channel null device (split on, metrics 1 + 2 + 16, unlocked, layout "5.1", the
// second ordering standard, C routed to channel 3) and quits; a second process on the same
// scratch configuration reads the getters and the page back. Each change posts once.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "foundation/MVStoredPreferences.h"
#include "media/MVMultichannelOrderingStandard.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "platform/MVDispatch.h"
#include "support/MVTestSupport.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVOutputMatrixView.h"
#include "ui/settings/MVSettingsAudioPageController.h"
#include "ui/settings/MVSettingsPageTestSupport.h"
#include "ui/settings/MVSettingsWindowController.h"

namespace fs = std::filesystem;

namespace {

// The null backend's device and nothing loaded.
struct NullDevicePlayer final : MVSettingsPlayerService {
    MVPlaybackOutputDevicePtr currentPlaybackOutputDeviceSnapshot() const override
    {
        // The device is the one this process really runs on, so its channel count follows the
        // environment set by the parent test.
        return MVCopyCurrentPlaybackOutputDevice();
    }
    MVMultichannelMatrixContextPtr currentMultichannelMatrixContext() const override { return nullptr; }
    MVAudioPlayerState currentAudioPlayerState() const override { return MVAudioPlayerStateNoMedia; }
    std::map<std::string, float> currentMultichannelSourceMeterLevelsByRoleKey() const override { return {}; }
    MVAudioBackend outputBackend() const override { return MVAudioBackend::Null; }
};

std::shared_ptr<const MVSettingsPlayerService> nullDeviceMainWindow()
{
    return std::make_shared<NullDevicePlayer>();
}

void drain()
{
    // Several passes are made so that work queued while one pass runs is still carried out before
    // the caller looks at the result.
    for (int turn = 0; turn < 4; ++turn) {
        MVDrainMainQueue();
    }
}

void choose(QComboBox* popup, const QString& identifier)
{
    const int index = popup->findData(identifier);
    // findData gives -1 for an unknown identifier. A failed ASSERT leaves only this helper, so the
    // calling test goes on with the old choice and reports further failures.
    ASSERT_GE(index, 0) << identifier.toStdString();
    popup->setCurrentIndex(index);
    // QComboBox emits activated only when a user picks an entry, not on setCurrentIndex, so the
    // signal is sent by hand to act as that pick.
    emit popup->activated(index);
}

} // namespace

TEST(MVSettingsAudioPagePersistence, SurvivesARestart)
{
    const fs::path scratch = MVTest::makeTemporaryDirectory("audio-restart");
    // Both child processes get this same environment. Their configuration, data and cache live
    // under the scratch folder, so the second finds what the first stored and the user's own
    // settings stay out of it.
    const std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + (scratch / "config").string(),
        "XDG_DATA_HOME=" + (scratch / "data").string(), "XDG_CACHE_HOME=" + (scratch / "cache").string(),
        "MORVANE_USER_DEFAULTS_SUITE=com.morvane.tests.audio-restart",
        "MORVANE_SHORTCUT_PRESETS_DIR=" + (scratch / "presets").string(), "MORVANE_AUDIO_BACKEND=null",
        "MORVANE_NULL_AUDIO_CHANNELS=6"};
    // The test starts its own executable again with a filter for a single test. The DISABLED_
    // prefix keeps the two halves out of a normal run, so the extra flag is needed to run them
    // here.
    const auto run = [&](const std::string& test) {
        return MVTest::runProcess({MVTest::currentExecutablePath().string(), "--gtest_also_run_disabled_tests",
                                      "--gtest_filter=MVSettingsAudioPagePersistence." + test},
            environment);
    };
    // The order matters: the first process must have quit before the second starts, so that
    // anything read back can only come from storage.
    MVTest::expectOneTestPassed(run("DISABLED_FirstLaunchActs"));
    MVTest::expectOneTestPassed(run("DISABLED_SecondLaunchReadsBack"));
}

TEST(MVSettingsAudioPagePersistence, DISABLED_FirstLaunchActs)
{
    MVTest::uiTestApplication();
    // Counting starts before the window exists, so a post caused by merely opening the page would
    // also break the exact counts below.
    MVTest::NotificationCounter posts(
        {MVRuvuVARImportPreferencesDidChangeNotification, MVLoudnessDisplayPreferencesDidChangeNotification,
            MVMultichannelOutputRoutingPreferencesDidChangeNotification});
    MVSettingsWindowController controller;
    controller.setPlayerService(nullDeviceMainWindow());
    controller.showWindowAndActivateSelectingAudioPage();
    drain();
    const MVSettingsAudioPageControls& c = controller.audioPage().controls();

    c.automaticallySplitRuvuVARCheckbox->click();
    // Each click flips one bit of the stored metrics. The result 19 is 1 + 2 + 16, so the mask
    // starts as 1 + 8 = 9 and goes through 11 and 27 before the click on 8 leaves 19.
    c.loudnessDisplayMetricCheckboxesByMetric.at(2)->click();
    c.loudnessDisplayMetricCheckboxesByMetric.at(16)->click();
    c.loudnessDisplayMetricCheckboxesByMetric.at(8)->click();
    c.multichannelOutputLockButton->click();
    drain();
    choose(c.multichannelLayoutPopupButton, "5.1");
    drain();
    // The second standard is looked up by position, so the test does not depend on its name. The
    // other process repeats the same lookup.
    const std::string second = MVSupportedMultichannelOrderingStandards().at(1)->identifier();
    choose(c.multichannelOrderingStandardPopupButton, QString::fromStdString(second));
    drain();

    MVOutputMatrixView* matrix = c.multichannelMatrixView;
    ASSERT_EQ(matrix->columnLabels().size(), 6u);
    MVMultichannelRoutingMatrix next = matrix->routingMatrix();
    next["C"] = {3};
    // If C already goes to channel 3 alone, the same matrix would be no change. Both variants
    // start with 3, which is why the second process checks only the front of the list.
    if (next == matrix->routingMatrix()) {
        next["C"] = {3, 4}; // make it a change either way
    }
    matrix->setRoutingMatrix(next);
    // The matrix is set from code, so the page is told of the new routing directly, in place of a
    // click on a cell.
    controller.audioPage().outputMatrixViewDidChangeRouting(matrix);
    drain();

    EXPECT_EQ(posts[MVRuvuVARImportPreferencesDidChangeNotification], 1);
    // Three metric checkboxes were clicked, and each must post once; none of the posts may be
    // merged or doubled.
    EXPECT_EQ(posts[MVLoudnessDisplayPreferencesDidChangeNotification], 3);
    // Lock, layout, ordering standard, matrix.
    EXPECT_EQ(posts[MVMultichannelOutputRoutingPreferencesDidChangeNotification], 4);
    EXPECT_EQ(MVStoredLoudnessDisplayMetrics(), 19u);
}

TEST(MVSettingsAudioPagePersistence, DISABLED_SecondLaunchReadsBack)
{
    MVTest::uiTestApplication();
    EXPECT_TRUE(MVStoredAutomaticallySplitRuvuVAR());
    EXPECT_EQ(MVStoredLoudnessDisplayMetrics(), 1u + 2u + 16u);
    EXPECT_TRUE(MVStoredMultichannelOutputUnlocked());
    EXPECT_EQ(MVStoredPreferredMultichannelLayoutIdentifier(), "5.1");
    const std::string second = MVSupportedMultichannelOrderingStandards().at(1)->identifier();
    EXPECT_EQ(MVStoredPreferredMultichannelOrderingStandardIdentifier(), second);
    // Routing is stored per device and layout, so the lookup needs both the null device's UID and
    // the layout chosen in the first process.
    const auto stored = MVStoredMultichannelRoutingMatrixForDeviceUID("null", "5.1");
    // These two must be ASSERTs: the lines after them dereference the optional and call at(),
    // which fail without a matrix or a C entry.
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->count("C"));
    EXPECT_EQ(stored->at("C").front(), 3);

    MVSettingsWindowController controller;
    controller.setPlayerService(nullDeviceMainWindow());
    controller.showWindowAndActivateSelectingAudioPage();
    drain();
    const MVSettingsAudioPageControls& c = controller.audioPage().controls();
    EXPECT_TRUE(c.automaticallySplitRuvuVARCheckbox->isChecked());
    for (const auto& [metric, checkbox] : c.loudnessDisplayMetricCheckboxesByMetric) {
        // Metric 8 must come back unchecked, so the loop covers the boxes that are off as well as
        // the three that are on.
        EXPECT_EQ(checkbox->isChecked(), metric == 1 || metric == 2 || metric == 16) << metric;
    }
    EXPECT_EQ(c.lockSymbolName, "lock.open.fill");
    EXPECT_EQ(c.multichannelLayoutPopupButton->currentData().toString(), "5.1");
    EXPECT_EQ(c.multichannelOrderingStandardPopupButton->currentData().toString().toStdString(), second);
    EXPECT_EQ(c.multichannelMatrixView->routingMatrix().at("C"), stored->at("C"));
    // A matrix of the user's own is stored for this device and layout, so there is something to
    // reset.
    EXPECT_TRUE(c.resetMultichannelRoutingButton->isEnabled());
}

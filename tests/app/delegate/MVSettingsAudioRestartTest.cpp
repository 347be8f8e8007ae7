// The Audio page across a restart of the program: the first launch changes each setting through
// the page's controls (one notification per change) and quits through the termination
// handshake; the second launch reads the getters and the page back and plays a six-channel file
// on the six-channel null device, whose routing must be the one the page shows.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <cmath>
#include <set>

#include "app/MVAppLaunch.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "media/MVMultichannelOrderingStandard.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "platform/MVNotificationCenter.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVTestRestartHarness.h"
#include "support/MVTestSupport.h"
#include "ui/controls/MVOutputMatrixView.h"
#include "ui/settings/MVSettingsAudioPage.h"
#include "ui/settings/MVSettingsAudioPageController.h"

namespace {

// The bit set that the first launch leaves stored and the second expects, 19 in all. The two tests
// run as separate launches and share only this constant and the stored preferences, so it must
// change together with the list of boxes clicked below.
constexpr uint64_t kMetrics = 1 + 2 + 16;

// Work that runs in one turn may queue more, so several turns pass before a test reads its
// counters or the stored values.
void drain()
{
    for (int turn = 0; turn < 4; ++turn) {
        MVDrainMainQueue();
    }
}

void chooseData(QComboBox* popup, const QString& data)
{
    // findData gives -1 when no entry carries the data. The assertion then leaves only this
    // helper, and the calling test goes on.
    const int index = popup->findData(data);
    ASSERT_GE(index, 0) << data.toStdString();
    popup->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand after the index is in place.
    emit popup->activated(index);
}

std::string secondOrderingStandard()
{
    // Both launches work the identifier out from the same list position, so nothing has to be
    // passed between them. at() throws if the list has fewer than two entries.
    return MVSupportedMultichannelOrderingStandards().at(1)->identifier();
}

// Counts the posts of the notifications the Audio page's settings announce.
struct NotificationCounter {
    NotificationCounter()
    {
        for (const std::string& name :
            {MVRuvuVARImportPreferencesDidChangeNotification, MVLoudnessDisplayPreferencesDidChangeNotification,
                MVMultichannelOutputRoutingPreferencesDidChangeNotification}) {
            MVNotificationCenter& center = MVNotificationCenter::defaultCenter();
            // The handler keeps its own copy of the name, since the loop's reference ends with the
            // loop. It also holds this, so a counter must stay at the address where it was built.
            observations.emplace_back(
                center, center.addObserver(name, [this, name](const MVNotification&) { ++counts[name]; }));
        }
    }
    // The posts since the last call, by name.
    std::map<std::string, int> take() { return std::exchange(counts, {}); }

    // A name has an entry only once it has been posted, and take() leaves the map empty. Comparing
    // with a one-entry map therefore also shows that the other two names were not posted.
    std::map<std::string, int> counts;
    // Declared after counts, so destroyed before the map that the handlers write to.
    std::vector<MVNotificationObservation> observations;
};

// The device channels (1-based) that the routing spec sends the source role to.
std::vector<int64_t> routedDeviceChannels(const MVAudioRoutingSpec& spec, const std::string& role)
{
    std::vector<int64_t> channels;
    for (uint32_t source = 0; source < spec.sourceChannelCount; ++source) {
        if (spec.sourceRoleKeys.at(source) != role) {
            continue;
        }
        for (uint32_t device = 0; device < spec.deviceChannelCount; ++device) {
            if (spec.gain(source, device) != 0) {
                // Device indexes start at 0 and the matrix's channels at 1: a gain at device index
                // 2 gives channel 3. For one source the channels come out in ascending order,
                // which matters because the caller compares whole vectors.
                channels.push_back(int64_t(device) + 1);
            }
        }
    }
    return channels;
}

} // namespace

TEST(MVSettingsAudioRestart, TheAudioPagesSettingsSurviveARestartAndRouteThePlayer)
{
    const MVTest::RestartHarness harness("settings-audio-restart", {"MORVANE_NULL_AUDIO_CHANNELS=6"});
    // GoogleTest passes over tests with the DISABLED_ prefix in an ordinary run. These two make
    // sense only in this order, as the second reads what the first stored.
    harness.expectLaunchesPass("MVSettingsAudioRestart", "DISABLED_FirstLaunchChangesTheAudioPage",
        "DISABLED_SecondLaunchAgreesWithThePlayer");
}

TEST(MVSettingsAudioRestart, DISABLED_FirstLaunchChangesTheAudioPage)
{
    MVTest::AppLaunch app;
    MVSettingsWindowController& page = app.openSettings(2);
    const MVSettingsAudioPageControls& audio = page.audioPage().controls();
    // Created after the page is open, so posts made during launch and opening are not counted.
    NotificationCounter counter;
    const std::string split = MVRuvuVARImportPreferencesDidChangeNotification;
    const std::string loudness = MVLoudnessDisplayPreferencesDidChangeNotification;
    const std::string routing = MVMultichannelOutputRoutingPreferencesDidChangeNotification;
    using Counts = std::map<std::string, int>;

    // The click below toggles the box, so it must start off for the second launch to find it on.
    ASSERT_FALSE(MVStoredAutomaticallySplitRuvuVAR());
    audio.automaticallySplitRuvuVARCheckbox->click();
    drain();
    EXPECT_EQ(counter.take(), (Counts{{split, 1}}));

    // From the default (1 + 8) to 1 + 2 + 16, a box at a time.
    ASSERT_EQ(MVStoredLoudnessDisplayMetrics(), 9u);
    // Each click flips one bit: 9 becomes 11, then 27, and the last click clears 8 to leave 19.
    // Both switching on and switching off are covered.
    for (uint64_t metric : {uint64_t(2), uint64_t(16), uint64_t(8)}) {
        page.audioPage().controls().loudnessDisplayMetricCheckboxesByMetric.at(metric)->click();
        drain();
        EXPECT_EQ(counter.take(), (Counts{{loudness, 1}})) << metric;
    }
    EXPECT_EQ(MVStoredLoudnessDisplayMetrics(), kMetrics);

    page.audioPage().controls().multichannelOutputLockButton->click();
    drain();
    EXPECT_EQ(counter.take(), (Counts{{routing, 1}}));
    chooseData(page.audioPage().controls().multichannelLayoutPopupButton, "5.1");
    drain();
    EXPECT_EQ(counter.take(), (Counts{{routing, 1}}));
    chooseData(page.audioPage().controls().multichannelOrderingStandardPopupButton,
        QString::fromStdString(secondOrderingStandard()));
    drain();
    EXPECT_EQ(counter.take(), (Counts{{routing, 1}}));

    // C away to channel 4, then to channel 3: each edit one stored write and one notification.
    for (int64_t channel : {int64_t(4), int64_t(3)}) {
        // The view is looked up again for each edit, so no pointer taken before a drain is used
        // after it.
        MVOutputMatrixView* matrix = page.audioPage().controls().multichannelMatrixView;
        ASSERT_TRUE(matrix);
        // Six columns show that the page is working with six output channels, so channels 4 and 3
        // both exist.
        ASSERT_EQ(matrix->columnLabels().size(), 6u);
        MVMultichannelRoutingMatrix next = matrix->routingMatrix();
        // Only the row for C is replaced; the other roles keep what the page showed. The last pass
        // leaves 3, the value the second launch looks for.
        next["C"] = {channel};
        matrix->setRoutingMatrix(next);
        // The view is changed and the page is then told of it in a separate call. The two together
        // must give one post, so a second one from either step would fail the count.
        page.audioPage().outputMatrixViewDidChangeRouting(matrix);
        drain();
        EXPECT_EQ(counter.take(), (Counts{{routing, 1}})) << channel;
        // The matrix is stored per device and layout, so it is found only under this pair.
        const auto stored = MVStoredMultichannelRoutingMatrixForDeviceUID("null", "5.1");
        ASSERT_TRUE(stored) << channel;
        EXPECT_EQ(stored->at("C"), std::vector<int64_t>{channel});
    }
    EXPECT_EQ(app.quit(), 0);
}

TEST(MVSettingsAudioRestart, DISABLED_SecondLaunchAgreesWithThePlayer)
{
    MVTest::AppLaunch app;
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    // The getters.
    EXPECT_TRUE(MVStoredAutomaticallySplitRuvuVAR());
    // The getters are read before the page is opened, so nothing done on opening can account for
    // these values.
    EXPECT_EQ(MVStoredLoudnessDisplayMetrics(), kMetrics);
    EXPECT_TRUE(MVStoredMultichannelOutputUnlocked());
    EXPECT_EQ(MVStoredPreferredMultichannelLayoutIdentifier(), "5.1");
    EXPECT_EQ(MVStoredPreferredMultichannelOrderingStandardIdentifier(), secondOrderingStandard());
    const auto stored = MVStoredMultichannelRoutingMatrixForDeviceUID("null", "5.1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at("C"), std::vector<int64_t>{3});

    // The page.
    MVSettingsWindowController& page = app.openSettings(2);
    const MVSettingsAudioPageControls& audio = page.audioPage().controls();
    EXPECT_TRUE(audio.automaticallySplitRuvuVARCheckbox->isChecked());
    for (const auto& [metric, box] : audio.loudnessDisplayMetricCheckboxesByMetric) {
        // Covers every box on the page, including those never clicked. With 19 stored, 19 & 16 is
        // 16, so that box is checked, while 19 & 8 is 0, so that one is not.
        EXPECT_EQ(box->isChecked(), (kMetrics & metric) != 0) << metric;
    }
    EXPECT_EQ(audio.lockSymbolName, "lock.open.fill");
    EXPECT_EQ(audio.multichannelLayoutPopupButton->currentData().toString(), "5.1");
    EXPECT_EQ(audio.multichannelOrderingStandardPopupButton->currentData().toString().toStdString(),
        secondOrderingStandard());
    ASSERT_TRUE(audio.multichannelMatrixView);
    // A copy, taken before playback, so that the player is compared with what the page showed on
    // opening.
    const MVMultichannelRoutingMatrix shown = audio.multichannelMatrixView->routingMatrix();
    EXPECT_EQ(shown.at("C"), std::vector<int64_t>{3});

    // The player: a six-channel file plays under the stored preferences and routes each row
    // where the page shows it.
    if (!MVTest::haveProgram("ffmpeg")) {
        // The skip returns from the test here, after the getters and the page have been checked.
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    // A 5.1 file: its channel mask names the roles, so it plays in the "5.1" routing namespace.
    const auto folder = MVTest::makeTemporaryDirectory("settings-audio-restart-file");
    const auto file = folder / "six.wav";
    // One sine tone is copied into all six channels; the checks below look at routing gains, not
    // at the sound.
    const MVTest::ProcessResult made = MVTest::runProcess({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi",
        "-i", "sine=frequency=440:duration=4:sample_rate=48000", "-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0",
        "-c:a", "pcm_s16le", file.string()});
    ASSERT_EQ(made.exitCode, 0) << made.standardError;
    app.delegate().handleIncomingAudioURLs({MVURL::fileURLWithPath(file.string())});
    MVMainWindowController& controller = app.mainWindowController();
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] { return controller.core().currentAudioPlayerState() == MVAudioPlayerStatePlaying; }, 10000));
    const auto session = controller.player()->runtimeSessionState();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->routingPreferencesSnapshot());
    // The preferences the session took are checked before the routing built for it, so a failure
    // shows which of the two disagrees.
    const MVAudioPlayerRoutingPreferencesSnapshot& preferences = *session->routingPreferencesSnapshot();
    EXPECT_TRUE(preferences.outputPlan().multichannelUnlocked);
    EXPECT_EQ(preferences.preferredLayoutIdentifier(), "5.1");
    EXPECT_EQ(preferences.orderingStandardIdentifier(), secondOrderingStandard());
    ASSERT_TRUE(preferences.storedRoutingMatrix())
        << "resolved layout " << preferences.resolvedLayoutIdentifier() << " device "
        << (preferences.outputDeviceSnapshot() ? preferences.outputDeviceSnapshot()->uid() : "none") << " routing mode "
        << int(preferences.outputPlan().routingMode) << " matrix context "
        << (session->matrixContext() ? session->matrixContext()->layoutIdentifier() : "none");
    EXPECT_EQ(preferences.storedRoutingMatrix()->at("C"), std::vector<int64_t>{3});
    const MVAudioRoutingSpec* spec = session->routingSpec();
    ASSERT_NE(spec, nullptr);
    ASSERT_EQ(spec->deviceChannelCount, 6u);
    ASSERT_EQ(spec->sourceChannelCount, 6u);
    std::set<std::string> compared;
    for (const std::string& role : spec->sourceRoleKeys) {
        const auto row = shown.find(role);
        if (row == shown.end()) {
            // A role the page does not show has no row to compare with; the count after the loop
            // keeps such a skip from passing unnoticed.
            continue;
        }
        EXPECT_EQ(routedDeviceChannels(*spec, role), row->second) << role;
        compared.insert(role);
    }
    EXPECT_TRUE(compared.count("C"));
    // The set holds distinct roles, so with six source channels this passes only if each has its
    // own role and each was compared.
    EXPECT_EQ(compared.size(), 6u);
    // The page, refreshed with the file playing, still shows the stored matrix.
    EXPECT_EQ(app.openSettings(2).audioPage().controls().multichannelMatrixView->routingMatrix().at("C"),
        std::vector<int64_t>{3});
    EXPECT_EQ(app.quit(), 0);
}

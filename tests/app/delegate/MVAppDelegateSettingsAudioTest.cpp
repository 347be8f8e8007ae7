// The settings window the application opens reads the main window's player on its Audio page:
// the output device (the six-channel null device), what runs ("Null device"), the channel roles
// of the file that plays as the matrix rows, and its meter levels while it plays, none while
// paused.

#include <gtest/gtest.h>

#include <QLabel>
#include <cmath>
#include <cstdlib>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVAppDelegate.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/controls/MVOutputMatrixView.h"
#include "ui/settings/MVSettingsAudioPage.h"
#include "ui/settings/MVSettingsAudioPageController.h"
#include "ui/settings/MVSettingsWindowController.h"

namespace {

// The null device's layout is read when the player starts; multichannel output is unlocked so
// that the file's own channels play. Both are restored afterwards.
struct SixChannelNullDevice {
    SixChannelNullDevice()
    {
        ::setenv("MORVANE_NULL_AUDIO_CHANNELS", "6", 1);
        MVSetStoredMultichannelOutputUnlocked(true);
    }
    ~SixChannelNullDevice()
    {
        ::unsetenv("MORVANE_NULL_AUDIO_CHANNELS");
        MVSetStoredMultichannelOutputUnlocked(false);
    }
};

} // namespace

TEST(MVAppDelegateSettingsAudio, TheAudioPageReadsTheMainWindowsPlayer)
{
    SixChannelNullDevice device;
    MVTest::appTestApplication();
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    const auto folder = MVTest::makeTemporaryDirectory("settings-audio-player");
    // Ten seconds of a loud tone on all six channels.
    std::vector<float> samples(size_t(10 * 48000) * 6);
    for (size_t frame = 0; frame < samples.size() / 6; ++frame) {
        const float value = 0.5F * std::sin(float(frame) * 0.05F);
        for (size_t channel = 0; channel < 6; ++channel) {
            samples[frame * 6 + channel] = value;
        }
    }
    const auto file = folder / "six.wav";
    MVTest::writeWavFile(file, samples, 6, 48000, true);

    MVAppDelegateOptions options;
    options.controllerOptions.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
    options.controllerOptions.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    options.controllerOptions.alertPresenter
        = [](const std::string& title, const std::string& details) { ADD_FAILURE() << title << ": " << details; };
    options.exitProcess = [](int) {};
    auto delegate = std::make_unique<MVAppDelegate>(options);
    delegate->ensureMainWindowController();
    MVMainWindowController& controller = *delegate->mainWindowController();

    // Nothing loaded: the device already, no meters.
    delegate->openPreferencesWindowSelectingAudio();
    MVSettingsWindowController* settings = delegate->settingsWindowController();
    ASSERT_NE(settings, nullptr);
    const MVSettingsAudioPageControls& audio = settings->audioPage().controls();
    ASSERT_TRUE(audio.multichannelMatrixView);
    EXPECT_TRUE(audio.outputVersionLabel->text().contains("Null device"))
        << audio.outputVersionLabel->text().toStdString();
    EXPECT_TRUE(audio.multichannelOutputDeviceDetailLabel->text().contains("6 output channels"))
        << audio.multichannelOutputDeviceDetailLabel->text().toStdString();
    EXPECT_TRUE(audio.multichannelMatrixView->rowMeterLevelsByRoleKey().empty());

    // Playing: the file's six roles are the rows and the meters move.
    delegate->handleIncomingAudioURLs({MVURL::fileURLWithPath(file.string())});
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] { return controller.core().currentAudioPlayerState() == MVAudioPlayerStatePlaying; }, 10000));
    MVOutputMatrixView* matrix = settings->audioPage().controls().multichannelMatrixView;
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] {
            matrix = settings->audioPage().controls().multichannelMatrixView;
            return matrix != nullptr && matrix->rowRoleKeys().size() == 6 && !matrix->rowMeterLevelsByRoleKey().empty();
        },
        5000))
        << "rows " << (matrix ? matrix->rowRoleKeys().size() : 0) << " levels "
        << (matrix ? matrix->rowMeterLevelsByRoleKey().size() : 0) << " source levels "
        << controller.core().currentMultichannelSourceMeterLevelsByRoleKey().size() << " timer "
        << settings->audioPage().isMeterTimerRunning() << " visible " << settings->window()->isVisible();
    EXPECT_TRUE(settings->audioPage().isMeterTimerRunning());
    EXPECT_EQ(matrix->rowRoleKeys(), controller.core().currentMultichannelMatrixContext()->matrixRowRoleKeys());
    EXPECT_EQ(matrix->columnLabels().size(), 6u);

    // Paused: the next tick empties the meters.
    controller.presenters().playback.togglePlayback();
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] { return controller.core().currentAudioPlayerState() == MVAudioPlayerStatePaused; }, 5000));
    settings->audioPage().refreshMultichannelMeterDisplay();
    EXPECT_TRUE(settings->audioPage().controls().multichannelMatrixView->rowMeterLevelsByRoleKey().empty());

    delegate.reset();
    MVDrainMainQueue();
}

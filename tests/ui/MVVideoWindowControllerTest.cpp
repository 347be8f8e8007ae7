// The video window with a real player on the null sound device and generated media: the
// overlays on a stepped clock, the transport, seeking with the slider (and a seek that never
// lands), volume, keys, preset drops and the window's size for a video.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVTimeFormatter.h"
#include "platform/MVDispatch.h"
#include "platform/MVUserDefaults.h"
#include "playback/MVAudioPlayer.h"
#include "playback/MVVideoTestMedia.h"
#include "services/MVAppearancePreset.h"
#include "support/MVTestSupport.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/MVUITestApplication.h"
#include "ui/MVWindowManagerBarrier.h"
#include "ui/controls/MVAccentSlider.h"
#include "ui/controls/MVDropHostingView.h"
#include "ui/video/MVVideoCaptionView.h"
#include "ui/video/MVVideoOverlayBand.h"
#include "ui/video/MVVideoSeekSlider.h"
#include "ui/video/MVVideoView.h"
#include "ui/video/MVVideoWindow.h"
#include "ui/video/MVVideoWindowController.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the main window: it counts what the video window asks of it and answers with the
// values a test has set. With the defaults it consumes no key and reports no shuttle.
class FakeShortcuts final : public MVVideoWindowShortcutHandler {
public:
    bool handleApplicationShortcutKeyEvent(const MVKeyEvent& event, QWidget* window) override
    {
        ++offered;
        lastWindow = window;
        return consume;
    }
    void stopVideoShuttleIfNeeded() override { ++shuttleStops; }
    bool isVideoShuttleActive() const override { return shuttleActive; }
    double videoShuttlePresentationTime() const override { return shuttleTime; }

    bool consume = false;
    int offered = 0;
    QWidget* lastWindow = nullptr;
    int shuttleStops = 0;
    bool shuttleActive = false;
    double shuttleTime = 0;
};

// Qt's events and the program's main queue, both, until the condition holds.
bool pumpUntil(const std::function<bool()>& condition, double seconds = 5)
{
    // The steady clock measures real time here, since opening, seeking and window changes do not
    // follow the stepped clock of the overlays.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        // The main queue gets short slices of 0.005 seconds, so that Qt's events have their turn
        // in between. Neither queue can be left out, because player reports and window events
        // arrive by different ways.
        if (MVRunMainQueueUntil(condition, 0.005)) {
            return true;
        }
    }
    // One last look after the deadline, for a condition that came true during the final pass.
    return condition();
}

// Runs what the players have queued on their decode queues, then what that posted to the main
// queue and Qt's events, in a few rounds: a seek or a volume change asked for by now has been
// carried out and announced, so what has not happened will not.
void settle(std::initializer_list<MVAudioPlayer*> players = {})
{
    for (int round = 0; round < 4; ++round) {
        for (MVAudioPlayer* player : players) {
            // Called for its wait on the player's decode queue; the answer is not used.
            player->debugHasDecoder();
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Comes after the decode queues, so that what they have just posted is delivered in the
        // same round. Later rounds pick up work started by those deliveries.
        MVDrainMainQueue();
    }
}

// A 10-second 320 × 240 test pattern with a tone.
const fs::path& videoWithSound()
{
    // Built by the first test that asks and shared by the rest of the process, so the encoder runs
    // once.
    static const fs::path path = [] {
        const fs::path folder = MVTest::makeTemporaryDirectory("morvane-video-window");
        const fs::path file = folder / "pattern.mp4";
        // At 25 frames a second, "-g 25" puts at most one second between key frames, so a seek
        // never has far to decode from the key frame before it.
        MVVideoTest::runFFmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=10", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=44100:duration=10", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25",
            "-c:a", "aac", "-shortest", file.string()});
        return file;
    }();
    return path;
}

// Base classes are constructed before members and before SetUp(), so the QApplication exists by
// the time a test creates a controller.
class MVVideoWindowControllerTest : public ::testing::Test, public MVTest::UITestApplicationFirst {
protected:
    void SetUp() override
    {
        // The window's frame is kept in the preferences between controllers. Without this removal
        // a test would open with the geometry an earlier one left instead of 960 x 600.
        MVAppUserDefaults().removeObject(MVVideoWindowFrameAutosaveName);
        clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    }

    std::unique_ptr<MVVideoWindowController> makeController(
        std::shared_ptr<MVAudioPlayer> player, QRectF visible = QRectF(0, 0, 1920, 1080))
    {
        // Replaces what would depend on the machine: time moves only when a test advances the
        // clock, the screen is a fixed rectangle, and alerts are collected in a list instead of
        // being shown.
        MVVideoWindowController::Options options;
        options.clock = clock;
        options.visibleFrameProvider = [visible] { return visible; };
        options.alertPresenter
            = [this](const std::string& message, const std::string& details) { alerts.emplace_back(message, details); };
        auto controller = std::make_unique<MVVideoWindowController>(player, options);
        // The controller gets plain pointers to the fixture's members, here and in the alert
        // callback, so it has to be destroyed before the fixture. The tests keep it in a local
        // variable.
        controller->setShortcutCommandHandler(&shortcuts);
        return controller;
    }

    std::shared_ptr<MVAudioPlayer> openedPlayer()
    {
        auto player = MVAudioPlayer::create();
        MVError error;
        // A failed open is recorded but does not stop the test; the player is returned either way.
        EXPECT_TRUE(player->openURL(MVURL::fileURLWithPath(videoWithSound().string()), &error))
            << error.localizedDescription;
        return player;
    }

    // Shutdown finishes later through a callback, so events are pumped until it arrives. The tests
    // destroy the controller first, so that no window is following the player while it shuts down.
    static void shutDown(const std::shared_ptr<MVAudioPlayer>& player)
    {
        bool done = false;
        player->shutdownWithCompletion([&done] { done = true; });
        pumpUntil([&done] { return done; });
    }

    // A press and release on the seek slider at a fraction of its width, optionally moving
    // between them.
    static QPoint sliderPoint(MVVideoSeekSlider* slider, double fraction)
    {
        // The fraction is taken along the slider's track, not the whole widget. A track that
        // starts at 10 and is 200 wide would put 0.3 at x = 70.
        const QRectF bar = MVAccentSliderBaseTrackRectForBounds(QRectF(slider->rect()));
        return QPoint(static_cast<int>(std::lround(bar.x() + bar.width() * fraction)), slider->height() / 2);
    }

    std::shared_ptr<MVTest::SteppedInterfaceClock> clock;
    FakeShortcuts shortcuts;
    std::vector<std::pair<std::string, std::string>> alerts;
};

} // namespace

TEST_F(MVVideoWindowControllerTest, WithoutMediaTheTransportRestsAtZero)
{
    auto player = MVAudioPlayer::create();
    auto controller = makeController(player);
    controller->showVideoWindow();
    EXPECT_FALSE(controller->seekSlider()->isEnabled());
    // The maximum rests at 1, which keeps the slider's range from being empty while there is no
    // duration.
    EXPECT_EQ(controller->seekSlider()->maximumValue(), 1);
    EXPECT_EQ(controller->seekSlider()->doubleValue(), 0);
    EXPECT_EQ(controller->currentTimeLabel()->text(), "00:00:00");
    EXPECT_EQ(controller->durationLabel()->text(), "00:00:00");
    EXPECT_EQ(controller->playPauseSymbolName(), "play.fill");
    EXPECT_EQ(controller->window()->windowTitle().toStdString(), MVLocalizedPair("视频", "Video"));
    controller.reset();
    shutDown(player);
}

TEST_F(MVVideoWindowControllerTest, OverlaysFadeOutAfterStillnessAndBackOnMovement)
{
    auto controller = makeController(nullptr);
    controller->showVideoWindow();
    const auto bands = controller->immersiveOverlayViews();
    ASSERT_EQ(bands.size(), 2u);
    clock->advance(0.2);
    for (auto* band : bands) {
        EXPECT_TRUE(band->isVisible());
        EXPECT_DOUBLE_EQ(band->overlayAlpha(), 1);
    }
    // 1.35 s after the show the fade-out starts and lasts 0.28 s.
    clock->advance(1.15 + 0.14);
    // The clock now stands at 0.2 + 1.29 = 1.49 s after the show, 0.14 s into the fade and half
    // way through it, so the opacity must lie strictly between its ends.
    EXPECT_GT(bands[0]->overlayAlpha(), 0.001);
    EXPECT_LT(bands[0]->overlayAlpha(), 1);
    // A move during the fade brings the bands back.
    QMouseEvent move(
        QEvent::MouseMove, QPointF(100, 100), QPointF(100, 100), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(controller->videoView(), &move);
    // A little longer than the 0.28 s fade, so the bands are fully back.
    clock->advance(0.3);
    for (auto* band : bands) {
        EXPECT_TRUE(band->isVisible());
        EXPECT_DOUBLE_EQ(band->overlayAlpha(), 1);
    }
    // Still again: hidden 1.35 + 0.28 s after the move.
    clock->advance(1.05 + 0.29);
    // Counted from the move, 0.3 + 1.34 = 1.64 s have passed, just beyond the 1.63 s at which the
    // bands are gone.
    for (auto* band : bands) {
        EXPECT_FALSE(band->isVisible());
        EXPECT_EQ(band->overlayAlpha(), 0);
    }
    // The overlays are hidden, but the cursor stays because the window is not full screen. The
    // next test has the other case.
    EXPECT_FALSE(controller->isCursorHidden());
}

TEST_F(MVVideoWindowControllerTest, FullScreenHidesTheCursorAfterTheFade)
{
    auto controller = makeController(nullptr);
    controller->showVideoWindow();
    controller->toggleFullScreen();
    // The change to full screen is carried out by the window system in real time, so this waits on
    // events and not on the stepped clock.
    pumpUntil([&] { return controller->isFullScreen(); }, 2);
    ASSERT_TRUE(controller->isFullScreen());
    // Starts the stillness period afresh from a known moment. Two seconds then cover the 1.35 s
    // wait and the 0.28 s fade.
    controller->handleVideoWindowMouseActivity();
    clock->advance(2);
    EXPECT_TRUE(controller->isCursorHidden());
    EXPECT_EQ(controller->window()->cursor().shape(), Qt::BlankCursor);
    // Activity brings the cursor back at once: the clock is not advanced before the check.
    controller->handleVideoWindowMouseActivity();
    EXPECT_FALSE(controller->isCursorHidden());
}

TEST_F(MVVideoWindowControllerTest, WindowTakesTheVideosShape)
{
    auto controller = makeController(nullptr);
    controller->showVideoWindow();
    EXPECT_EQ(controller->window()->size(), QSize(960, 600));
    EXPECT_EQ(controller->window()->geometry().center(), QPoint(960, 540));

    auto snapshot = std::make_shared<MVVideoSessionSnapshot>(
        MVVideoSessionSnapshot{MVURL::fileURLWithPath("/media/wide.mp4"), 0, 10, 0, {1920, 1080}, 0, 25, "h264"});
    controller->applyVideoSessionSnapshot(snapshot);
    // The width is kept and the height follows the video: 960 x 1080 / 1920 = 540. The picture
    // then fills the window without bars.
    EXPECT_EQ(controller->window()->size(), QSize(960, 540));
    EXPECT_EQ(controller->presentationState().appliedAspectRatio, (MVVideoSize{1920, 1080}));
    EXPECT_EQ(controller->videoView()->pictureRect(), QRectF(0, 0, 960, 540));

    // The user's size stays while the same file keeps its size.
    controller->window()->resize(700, 500);
    controller->applyVideoSessionSnapshot(snapshot);
    EXPECT_EQ(controller->window()->size(), QSize(700, 500));
    // At 700 wide a 16:9 picture is 393.75 high, rounded to 394. The 106 rows left over are split
    // evenly, which puts the top at 53.
    EXPECT_EQ(controller->videoView()->pictureRect(), QRectF(0, 53, 700, 394));

    // Another file reshapes it; none leaves the frame and empties the picture.
    auto portrait = std::make_shared<MVVideoSessionSnapshot>(*snapshot);
    portrait->mediaURL = MVURL::fileURLWithPath("/media/tall.mp4");
    portrait->naturalSize = {1080, 1920};
    controller->applyVideoSessionSnapshot(portrait);
    // Here the height sets the limit: 1000 x 1080 / 1920 = 562.5, which becomes 562.
    EXPECT_EQ(controller->window()->size(), QSize(562, 1000));
    controller->applyVideoSessionSnapshot(nullptr);
    EXPECT_EQ(controller->window()->size(), QSize(562, 1000));
    EXPECT_EQ(controller->videoView()->videoContentSize(), (MVVideoSize{}));
    // The remembered file is cleared together with the picture, while the window's own size stays
    // as it was.
    EXPECT_FALSE(controller->presentationState().presentedVideoMediaURL);
}

TEST_F(MVVideoWindowControllerTest, FrameIsStoredAndRestored)
{
    {
        auto controller = makeController(nullptr);
        controller->showVideoWindow();
        // The scope ends right after this line, so the stored frame is read once the controller is
        // gone, and the second controller cannot be confused with the first.
        controller->window()->setGeometry(200, 150, 800, 450);
    }
    const auto stored = MVAppUserDefaults().stringForKey(MVVideoWindowFrameAutosaveName);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, "200 150 800 450");
    auto controller = makeController(nullptr);
    // The stored size is applied on construction, before the window is shown.
    EXPECT_EQ(controller->window()->size(), QSize(800, 450));
    // Damaged frames are ignored.
    for (const char* damaged : {"", "1 2 3", "0 0 nan 400", "0 0 100000 400", "a b c d"}) {
        MVAppUserDefaults().setObject(MVVideoWindowFrameAutosaveName, MVValue(std::string(damaged)));
        auto fresh = makeController(nullptr);
        EXPECT_EQ(fresh->window()->size(), QSize(960, 600)) << damaged;
    }
}

TEST_F(MVVideoWindowControllerTest, SliderDragPreviewsAndSeeksOnceOnRelease)
{
    auto player = openedPlayer();
    auto controller = makeController(player);
    controller->showVideoWindow();
    controller->refreshFromAudioPlayer();
    MVVideoSeekSlider* slider = controller->seekSlider();
    ASSERT_TRUE(slider->isEnabled());
    EXPECT_NEAR(slider->maximumValue(), player->duration(), 1e-9);

    // A drag: no seek until the release.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, sliderPoint(slider, 0.3));
    EXPECT_TRUE(controller->presentationState().seekSliderInteractionActive);
    // The move is built by hand to say that no button changed while the left one is held, which is
    // what a drag looks like to the widget.
    QMouseEvent drag(QEvent::MouseMove, QPointF(sliderPoint(slider, 0.5)),
        slider->mapToGlobal(QPointF(sliderPoint(slider, 0.5))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &drag);
    // Lets any seek already asked for finish, so a position still near 0 proves that none was
    // made.
    settle({player.get()});
    EXPECT_NEAR(player->currentTime(), 0, 0.05);
    const double target = slider->doubleValue();
    // The pointer lands on whole pixels, so the value is only near the middle of the ten seconds,
    // hence the tolerance of 0.2.
    EXPECT_NEAR(target, player->duration() * 0.5, 0.2);
    // During the drag the label shows the slider's time, while the player itself is still at the
    // start.
    EXPECT_EQ(
        controller->currentTimeLabel()->text().toStdString(), MVTimeFormatter::stringFromTimeInterval(target, true));

    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, sliderPoint(slider, 0.5));
    EXPECT_FALSE(controller->presentationState().seekSliderInteractionActive);
    // After the release the slider stops following the player until the seek has landed. Without
    // this, a position reported from before the seek would pull the knob back.
    EXPECT_TRUE(controller->presentationState().suppressSeekSliderFeedback);
    ASSERT_TRUE(pumpUntil([&] { return !controller->presentationState().suppressSeekSliderFeedback; }));
    EXPECT_NEAR(player->currentTime(), target, 0.1);
    EXPECT_NEAR(slider->doubleValue(), player->currentTime(), 0.1);

    // A press and release without moving still seeks, to the slider's value.
    const double before = slider->doubleValue();
    // Pressing the centre of the knob should leave the value where it is, so the seek that follows
    // goes to the position already shown.
    const QPoint knob = slider->knobRect().center().toPoint();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, knob);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, knob);
    ASSERT_TRUE(pumpUntil([&] { return !controller->presentationState().suppressSeekSliderFeedback; }));
    EXPECT_NEAR(player->currentTime(), before, 0.1);
    controller.reset();
    shutDown(player);
}

TEST_F(MVVideoWindowControllerTest, ClosingMidDragCommitsNothing)
{
    auto player = openedPlayer();
    auto controller = makeController(player);
    controller->showVideoWindow();
    MVVideoSeekSlider* slider = controller->seekSlider();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, sliderPoint(slider, 0.6));
    ASSERT_TRUE(controller->presentationState().seekSliderInteractionActive);
    // Closing ends the drag with the button still down. The settle below gives a mistaken seek
    // time to show up before the position is checked.
    controller->window()->close();
    EXPECT_FALSE(controller->presentationState().seekSliderInteractionActive);
    EXPECT_FALSE(controller->presentationState().suppressSeekSliderFeedback);
    EXPECT_FALSE(controller->presentationState().videoRendererAttached);
    // Closing also asks the main window, once, to stop a running shuttle.
    EXPECT_EQ(shortcuts.shuttleStops, 1);
    settle({player.get()});
    EXPECT_NEAR(player->currentTime(), 0, 0.05);
    controller.reset();
    shutDown(player);
}

TEST_F(MVVideoWindowControllerTest, ASeekOvertakenByAPauseNoLongerHoldsTheSlider)
{
    auto player = openedPlayer();
    auto controller = makeController(player);
    controller->showVideoWindow();
    player->play();
    pumpUntil([&] { return player->state() == MVAudioPlayerStatePlaying; });
    MVVideoSeekSlider* slider = controller->seekSlider();
    // Press and release at one point on the track already start a seek; no drag is needed.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, sliderPoint(slider, 0.7));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, sliderPoint(slider, 0.7));
    ASSERT_TRUE(controller->presentationState().suppressSeekSliderFeedback);
    // The pause overtakes the seek; its state report reaches the window through the main window.
    player->pause();
    // In these tests no main window passes the player's reports on, so the test makes that call
    // itself, right after the pause and before the seek can be reported as done.
    controller->audioPlayerDidReportState();
    EXPECT_FALSE(controller->presentationState().suppressSeekSliderFeedback);
    settle({player.get()});
    // With the hold released, a refresh may move the slider again, and it goes to wherever the
    // player really stands.
    controller->refreshFromAudioPlayer();
    EXPECT_NEAR(slider->doubleValue(), player->currentTime(), 0.05);
    controller.reset();
    shutDown(player);
}

TEST_F(MVVideoWindowControllerTest, MediaUnloadedDuringADragSeeksNothing)
{
    auto player = openedPlayer();
    auto controller = makeController(player);
    controller->showVideoWindow();
    MVVideoSeekSlider* slider = controller->seekSlider();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, sliderPoint(slider, 0.4));
    // The media goes away while the button is still down, so the release has nothing to seek in.
    // The slider must end up disabled at 0, with no hold left waiting for a seek that will never
    // come.
    player->unload();
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, sliderPoint(slider, 0.4));
    EXPECT_FALSE(controller->presentationState().seekSliderInteractionActive);
    EXPECT_FALSE(controller->presentationState().suppressSeekSliderFeedback);
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(slider->doubleValue(), 0);
    controller.reset();
    shutDown(player);
}

TEST_F(MVVideoWindowControllerTest, VolumeFromTheWindowReachesPlayerAndPreference)
{
    auto player = openedPlayer();
    auto other = MVAudioPlayer::create();
    auto controller = makeController(player);
    controller->showVideoWindow();
    controller->volumeSlider()->setSliderPosition(3000); // 0.3, as a drag would
    EXPECT_NEAR(player->volume(), 0.3, 1e-6);
    EXPECT_NEAR(MVAppUserDefaults().doubleForKey("lastUsedVolumeGain"), 0.3, 1e-6);

    // Another player's change is not ours; our player's is.
    settle({player.get()});
    controller->volumeSlider()->setDoubleValue(0.77);
    other->setVolumeLevel(0.1f);
    // Both players are given time to announce their changes, so a slider still at 0.77 shows that
    // the other player's 0.1 was ignored.
    settle({player.get(), other.get()});
    EXPECT_NEAR(controller->volumeSlider()->doubleValue(), 0.77, 1e-9);
    player->setVolumeLevel(0.6f);
    // The player keeps its volume as a float, and 0.6f differs slightly from the double 0.6, so
    // the comparison needs a tolerance.
    ASSERT_TRUE(pumpUntil([&] { return std::abs(controller->volumeSlider()->doubleValue() - 0.6) < 1e-6; }));
    controller.reset();
    shutDown(player);
    shutDown(other);
}

TEST_F(MVVideoWindowControllerTest, ShuttleTimeAndKeysGoThroughTheMainWindow)
{
    auto player = openedPlayer();
    auto controller = makeController(player);
    controller->showVideoWindow();
    shortcuts.shuttleActive = true;
    shortcuts.shuttleTime = 3.2;
    controller->refreshTransportUIFromAudioPlayer();
    // While a shuttle is active its time is shown in place of the player's. The label drops the
    // fraction of 3.2 seconds, but the slider keeps it.
    EXPECT_EQ(controller->currentTimeLabel()->text(), "00:00:03");
    EXPECT_NEAR(controller->seekSlider()->doubleValue(), 3.2, 1e-9);
    shortcuts.shuttleTime = 99; // clamped to the duration
    controller->refreshTransportUIFromAudioPlayer();
    EXPECT_NEAR(controller->seekSlider()->doubleValue(), player->duration(), 1e-9);

    // A consumed key never reaches the widgets; an unconsumed one does.
    shortcuts.consume = true;
    QTest::keyClick(controller->contentView(), Qt::Key_Space);
    EXPECT_EQ(shortcuts.offered, 2); // press and release
    EXPECT_EQ(shortcuts.lastWindow, controller->window());
    controller.reset();
    shutDown(player);
}

TEST_F(MVVideoWindowControllerTest, PlayPauseFollowsThePlayer)
{
    auto player = openedPlayer();
    auto controller = makeController(player);
    controller->showVideoWindow();
    controller->togglePlayback();
    // Starting shows at once, in the player's state and in the button, whereas the pause further
    // down has to be waited for.
    EXPECT_EQ(player->state(), MVAudioPlayerStatePlaying);
    EXPECT_EQ(controller->playPauseSymbolName(), "pause.fill");
    // The refresh timer exists only while there is movement to follow: it is there during playback
    // and gone again after the pause.
    EXPECT_EQ(controller->presentationState().transportRefreshTimer != nullptr, true);
    // The pause shows once it has happened.
    controller->togglePlayback();
    ASSERT_TRUE(pumpUntil([&] { return controller->playPauseSymbolName() == "play.fill"; }));
    EXPECT_EQ(player->state(), MVAudioPlayerStatePaused);
    EXPECT_EQ(controller->presentationState().transportRefreshTimer, nullptr);
    controller.reset();
    shutDown(player);
}

TEST_F(MVVideoWindowControllerTest, PresetDropsApplyAndOtherFilesAreRefused)
{
    auto controller = makeController(nullptr);
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-video-drop");
    // The dropped preset is the default appearance in the dark theme mode: the mode found is put
    // back at the end, so the tests after this one in the process see what they saw before.
    struct PutBack {
        // The mode is read when the object is constructed, before any preset is applied, and the
        // destructor restores it even if an ASSERT leaves the test early.
        int64_t mode = MVStoredInterfaceThemeMode();
        ~PutBack() { MVSetStoredInterfaceThemeMode(mode); }
    } putBack;
    const fs::path preset = folder / "Night.morvanetheme";
    ASSERT_TRUE(MVAppearancePreset::writeDefaultPresetToURL(MVURL::fileURLWithPath(preset.string())));
    nlohmann::json root;
    {
        std::ifstream in(preset);
        in >> root;
    }
    // Dark theme mode, wherever the writer keeps it.
    std::function<void(nlohmann::json&)> setDark = [&](nlohmann::json& node) {
        // Goes down through nested objects but not into arrays, and changes each "interfaceTheme"
        // it meets. The function holds itself by reference, which is why it is a std::function and
        // not a plain lambda.
        for (auto& [key, value] : node.items()) {
            if (key == "interfaceTheme") {
                value = "dark";
            } else if (value.is_object()) {
                setDark(value);
            }
        }
    };
    setDark(root);
    // The stream is a temporary that closes at the end of the statement, so the edited preset is
    // fully written before it is dropped.
    std::ofstream(preset) << root.dump();
    const fs::path audio = folder / "song.wav";
    std::ofstream(audio) << "RIFF";
    const fs::path broken = folder / "Broken.morvanetheme";
    std::ofstream(broken) << "{ not json";

    const auto& validator = controller->contentView()->fileURLValidator();
    ASSERT_TRUE(validator);
    // The validator is asked directly which files it would accept: the preset passes and the audio
    // file does not.
    EXPECT_TRUE(validator(MVURL::fileURLWithPath(preset.string())));
    EXPECT_FALSE(validator(MVURL::fileURLWithPath(audio.string())));

    // Emitting the signal stands for a finished drop, without a real drag through the window
    // system.
    emit controller->contentView()->filesDropped({MVURL::fileURLWithPath(preset.string())});
    // The word "dark" in the preset is stored as mode 2.
    EXPECT_EQ(MVStoredInterfaceThemeMode(), 2);
    EXPECT_TRUE(alerts.empty());

    emit controller->contentView()->filesDropped({MVURL::fileURLWithPath(broken.string())});
    // The first drop left the list empty, so this single alert belongs to the broken file. It
    // carries a title and a non-empty explanation.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, MVLocalizedPair("导入外观预设失败", "Failed to import appearance preset"));
    EXPECT_FALSE(alerts[0].second.empty());
}

TEST_F(MVVideoWindowControllerTest, FirstOpensBesideTheMainWindowNotOverIt)
{
    const QRectF screen(0, 0, 1920, 1080);
    struct Case {
        const char* name;
        QRect mainWindow;
    };
    // Main windows where the screen leaves room beside them, left, centre and right.
    const Case cases[] = {
        {"main window on the left", QRect(0, 0, 760, 1000)},
        {"main window centred, room below", QRect(460, 40, 1000, 420)},
        {"main window on the right", QRect(1100, 60, 800, 900)},
    };
    // Each case leaves space for 960 x 600 on one side only: 1920 - 760 = 1160 columns to the
    // right, 1080 - 460 = 620 rows below, and 1100 columns to the left.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // SetUp() runs once for the whole test, so the frame has to be removed in every pass; one
        // stored by the pass before would win over the placement being tested.
        MVAppUserDefaults().removeObject(MVVideoWindowFrameAutosaveName);
        QWidget mainWindow;
        mainWindow.setGeometry(test.mainWindow);
        mainWindow.show();
        auto controller = makeController(nullptr, screen);
        controller->setPlacementAnchor(&mainWindow);
        controller->showVideoWindow();
        const QRect video = controller->window()->geometry();
        EXPECT_EQ(video.size(), QSize(960, 600));
        EXPECT_TRUE(screen.toRect().contains(video));
        // The main window counts with its frame, so the video may not cover its title bar or
        // borders either.
        EXPECT_FALSE(video.intersects(mainWindow.frameGeometry()))
            << video.x() << "," << video.y() << " over " << test.mainWindow.x() << "," << test.mainWindow.y();
    }
    // A frame the user gave it before wins over the placement.
    MVAppUserDefaults().setObject(MVVideoWindowFrameAutosaveName, MVValue(std::string("100 100 800 450")));
    QWidget mainWindow;
    mainWindow.setGeometry(0, 0, 900, 900);
    mainWindow.show();
    auto controller = makeController(nullptr, screen);
    controller->setPlacementAnchor(&mainWindow);
    controller->showVideoWindow();
    // The stored frame lies inside the main window's 900 x 900, so it would fail the check above,
    // yet it is used unchanged.
    EXPECT_EQ(controller->window()->geometry(), QRect(100, 100, 800, 450));
}

TEST_F(MVVideoWindowControllerTest, FullScreenShowsTheCueInThePicture)
{
    auto controller = makeController(nullptr);
    controller->showVideoWindow();
    MVVideoCaptionView* caption = controller->fullScreenCaptionView();
    ASSERT_NE(caption, nullptr);
    controller->setSubtitleText("明天早上八点在车站见");
    EXPECT_FALSE(caption->isVisible()); // the subtitle window shows it while the window is not full screen

    controller->toggleFullScreen();
    ASSERT_TRUE(pumpUntil([&] { return controller->isFullScreen(); }, 2));
    // The caption may appear a little after the window reports full screen, so it is waited for
    // separately.
    EXPECT_TRUE(pumpUntil([&] { return caption->isVisible(); }));
    EXPECT_EQ(caption->text(), QString::fromUtf8("明天早上八点在车站见"));
    // Inside the picture, centred, above the transport band.
    const QRect content = controller->contentView()->rect();
    EXPECT_TRUE(content.contains(caption->geometry()));
    EXPECT_LE(caption->geometry().bottom(), controller->controlsOverlayView()->geometry().top());
    // Halving odd and even widths in whole pixels can move the centre by one.
    EXPECT_LE(std::abs(caption->geometry().center().x() - content.center().x()), 1);
    // A short cue stands on one line, not wrapped into a narrow column.
    EXPECT_EQ(caption->laidOutLines(), QStringList{QString::fromUtf8("明天早上八点在车站见")});
    // Below two line spacings there is room for one line and its padding, but not for a second
    // line.
    EXPECT_LT(caption->height(), 2 * QFontMetrics(caption->font()).lineSpacing());
    EXPECT_GT(caption->width(), QFontMetrics(caption->font()).horizontalAdvance(caption->text()));

    // Painting draws what was laid out; only a new cue lays out again, once.
    const int layouts = caption->layoutCount();
    for (int paint = 0; paint < 3; ++paint) {
        caption->repaint();
    }
    // Setting the same text again must not lay it out again, since nothing has changed.
    controller->setSubtitleText("明天早上八点在车站见");
    EXPECT_EQ(caption->layoutCount(), layouts);
    controller->setSubtitleText("Second cue");
    EXPECT_EQ(caption->layoutCount(), layouts + 1);
    caption->repaint();
    EXPECT_EQ(caption->layoutCount(), layouts + 1);

    // A runaway cue (a whole file on one line) is cut, and fits the picture, its last line
    // saying that text was left out.
    controller->setSubtitleText(std::string(2'000'000, 'x'));
    // At most 400 units of the cue and the ellipsis that marks the cut.
    EXPECT_LE(caption->text().size(), 401);
    EXPECT_TRUE(content.contains(caption->geometry()));
    // However long the cue is, the caption takes up no more than a third of the content's height.
    EXPECT_LE(caption->height(), content.height() / 3);
    ASSERT_FALSE(caption->laidOutLines().isEmpty());
    EXPECT_TRUE(caption->laidOutLines().back().endsWith(QChar(0x2026)));

    controller->setSubtitleText("");
    EXPECT_FALSE(caption->isVisible());
    controller->setSubtitleText("Second line");
    // The window is still full screen, so a new cue shows again straight after the empty one hid
    // the caption.
    EXPECT_TRUE(caption->isVisible());
    controller->toggleFullScreen();
    ASSERT_TRUE(pumpUntil([&] { return !controller->isFullScreen(); }, 2));
    settle();
    EXPECT_FALSE(caption->isVisible());
}

TEST(MVVideoCaptionView, ACueIsBoundedAtACharacter)
{
    struct Case {
        std::string text;
        qsizetype length; // UTF-16 units shown, "…" included
        bool cut;
    };
    const std::string han = "歌"; // three UTF-8 bytes, one UTF-16 unit
    // A thousand characters are 3000 bytes but 1000 UTF-16 units, so this case tells a limit on
    // units from one on bytes.
    std::string manyHan;
    for (int index = 0; index < 1000; ++index) {
        manyHan += han;
    }
    std::string smileys;
    for (int index = 0; index < 300; ++index) {
        smileys += "\xF0\x9F\x98\x80"; // two UTF-16 units each
    }
    // Blanks at the ends do not count: "two words" is 9 units. Exactly 400 letters stay whole,
    // while 401 become 400 and the ellipsis, again 401. Of the 300 smileys, 200 fill the 400
    // units. The word after 5000 spaces lies beyond the part that is read, so nothing is left.
    const Case cases[] = {
        {"  two words \n", 9, false}, {std::string(400, 'a'), 400, false}, {std::string(401, 'a'), 401, true},
        {manyHan, 401, true}, {smileys, 401, true}, // 400 units end between two smileys
        {std::string(5000, ' ') + "late", 0, false}, // only the first part is read
    };
    for (const Case& test : cases) {
        const QString shown = MVVideoCaptionBoundedText(test.text);
        EXPECT_EQ(shown.size(), test.length) << test.text.substr(0, 20);
        EXPECT_EQ(shown.endsWith(QChar(0x2026)), test.cut);
        // A replacement character would mean that the text was cut inside a UTF-8 sequence before
        // it was decoded.
        EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
        if (test.cut) {
            // The unit before the ellipsis must not be the first half of a surrogate pair, or the
            // cut would have split a character.
            EXPECT_FALSE(shown.at(shown.size() - 2).isHighSurrogate());
        }
    }
}

TEST(MVVideoWindowWithWindowManager, OpensBesideTheMainWindowAndTakesTheFocusOnlyWhenAsked)
{
    // Both programs are needed: Xvfb provides a screen without hardware, and openbox places
    // windows and hands out the focus.
    if (!MVTest::haveProgram("Xvfb") || !MVTest::haveProgram("openbox")) {
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    }
    // The test proper has a DISABLED_ name, so an ordinary run passes over it. It is started from
    // here by its full name on a virtual 1600 x 1000 screen, and that run must report one passed
    // test.
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfbWithWindowManager("MVVideoWindowWithWindowManager.DISABLED_OnX11", "1600x1000x24"));
}

// The window manager places and focuses: a main window where the video first opened over it
// (980 x 560 at 620,20 on a 1600 x 1000 screen), a video that starts by itself (the next track)
// and one the user opens.
TEST(MVVideoWindowWithWindowManager, DISABLED_OnX11)
{
    MVTest::uiTestApplication();
    // On any other platform plugin there would be no X11 window manager to test against.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    MVAppUserDefaults().removeObject(MVVideoWindowFrameAutosaveName);
    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Main"));
    mainWindow.setGeometry(620, 20, 980, 560);
    mainWindow.show();
    // The main window has to hold the focus first; otherwise the check that it kept the focus
    // would say nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));

    MVVideoWindowController quiet(nullptr);
    quiet.setPlacementAnchor(&mainWindow);
    quiet.window()->resize(960, 540);
    quiet.showVideoWindow(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(quiet.window()));
    // Once the window manager has dealt with the new window, it would have handed the focus over.
    ASSERT_TRUE(MVTest::waitForWindowManager());
    EXPECT_EQ(QApplication::activeWindow(), &mainWindow) << "a video that started by itself took the focus";
    const QRect video = quiet.window()->frameGeometry();
    const QRect main = mainWindow.frameGeometry();
    EXPECT_FALSE(video.intersects(main)) << video.x() << "," << video.y() << " " << video.width() << "x"
                                         << video.height() << " over " << main.x() << "," << main.y() << " "
                                         << main.width() << "x" << main.height();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(video));
    // The main window leaves 620 columns to its left and 420 rows below it, and 960 x 540 fits in
    // neither. The video has to be made smaller to stay clear, but must not shrink below 480.
    EXPECT_GE(video.width(), 480);
    quiet.window()->close();

    // Removes any frame stored for the first window, so that the second controller starts from the
    // placement rule too.
    MVAppUserDefaults().removeObject(MVVideoWindowFrameAutosaveName);
    MVVideoWindowController opened(nullptr);
    opened.setPlacementAnchor(&mainWindow);
    // The argument is the only difference in how the two windows are shown: true asks for the
    // focus, which the first window had to leave alone.
    opened.showVideoWindow(true);
    EXPECT_TRUE(QTest::qWaitForWindowActive(opened.window())) << "a video the user opened shows in front, focused";
    opened.window()->close();
    MVAppUserDefaults().removeObject(MVVideoWindowFrameAutosaveName);
}

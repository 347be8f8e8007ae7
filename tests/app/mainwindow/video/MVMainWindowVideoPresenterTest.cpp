// The main window opens the video window for a file with a picture, passes its keys to the
// main window's shortcuts, and closes it when a file without a picture is loaded; the presenter
// does the same for a bare player and a stand-in host.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/commands/MVMainWindowShortcutKeyHandler.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "app/mainwindow/video/MVMainWindowVideoPresenter.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/controls/MVDropHostingView.h"
#include "ui/video/MVVideoCaptionView.h"
#include "ui/video/MVVideoWindow.h"
#include "ui/video/MVVideoWindowController.h"

namespace fs = std::filesystem;

namespace {

bool makeVideo(const fs::path& path)
{
    return MVTest::runProcess(
               {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                   "testsrc=size=320x180:rate=25:duration=4", "-f", "lavfi", "-i", "sine=frequency=440:duration=4",
                   "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path.string()})
               .exitCode
        == 0;
}

// Records what the video window asks of the main window.
class StandInHost final : public MVMainWindowVideoPresenterHost, public MVMainWindowShortcutKeyHandler {
public:
    std::string videoPresenterSubtitleText() const override { return cue; }
    bool handleApplicationShortcutKeyEvent(const MVKeyEvent& event, QWidget* window) override
    {
        offeredKeys.push_back(event.charactersIgnoringModifiers);
        keyWindow = window;
        return true;
    }

    MVWindowTermination termination;
    std::string cue;
    std::vector<std::string> offeredKeys;
    QWidget* keyWindow = nullptr;
};

} // namespace

TEST(MVMainWindowVideoPresenter, AFileShowsItsWindowOnceTheToggleAndTheKeysGoThroughTheHost)
{
    if (!MVTest::haveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    MVTest::appTestApplication();
    ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    const fs::path video = MVTest::makeTemporaryDirectory("morvane-video-presenter") / "clip.mp4";
    ASSERT_TRUE(makeVideo(video));
    auto player = MVAudioPlayer::create();
    StandInHost host;
    host.cue = "the cue of the moment";
    MVMainWindowTransportShuttle shuttle(*player, host.termination);
    QWidget mainWindow;
    auto presenter
        = std::make_unique<MVMainWindowVideoPresenter>(host, host.termination, player, shuttle, host, &mainWindow);
    QSignalSpy toggled(presenter.get(), &MVMainWindowVideoPresenter::videoWindowVisibilityDidChange);

    // Nothing with a picture: no window, and the command says why.
    presenter->syncVideoWindowPresentationAllowAutoShow(true);
    EXPECT_EQ(presenter->videoWindowController(), nullptr);
    EXPECT_FALSE(presenter->canToggleVideoWindowVisibility());
    EXPECT_EQ(presenter->videoWindowToggleButtonHelpText(), "No video window is available for the current media");
    presenter->toggleVideoWindowVisibility();
    EXPECT_EQ(toggled.count(), 0);

    MVError error;
    ASSERT_TRUE(player->openURL(MVURL::fileURLWithPath(video.string()), &error)) << error.localizedDescription;
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return presenter->canToggleVideoWindowVisibility(); }, 8000));
    // A state report makes no window; new metadata shows one, beside the main window.
    presenter->syncVideoWindowPresentationAllowAutoShow(false);
    EXPECT_EQ(presenter->videoWindowController(), nullptr);
    presenter->syncVideoWindowPresentationAllowAutoShow(true);
    MVVideoWindowController* controller = presenter->videoWindowController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(presenter->isVideoWindowVisible());
    EXPECT_EQ(presenter->videoWindow(), controller->window());
    ASSERT_NE(controller->fullScreenCaptionView(), nullptr);
    EXPECT_EQ(controller->fullScreenCaptionView()->text().toStdString(), host.cue);
    EXPECT_EQ(presenter->videoWindowToggleButtonHelpText(), "Hide video window");

    // Keys the window passes on reach the host with the video window as their source.
    MVKeyEvent space;
    space.charactersIgnoringModifiers = " ";
    EXPECT_TRUE(controller->handleVideoWindowShortcutKeyEvent(space));
    EXPECT_EQ(host.offeredKeys, std::vector<std::string>{" "});
    EXPECT_EQ(host.keyWindow, controller->window());

    // Hidden by the toggle, it stays hidden through more metadata of the same file.
    EXPECT_GE(toggled.count(), 1) << "the window came on the screen";
    toggled.clear();
    presenter->toggleVideoWindowVisibility();
    EXPECT_FALSE(presenter->isVideoWindowVisible());
    EXPECT_GE(toggled.count(), 1);
    presenter->syncVideoWindowPresentationAllowAutoShow(true);
    EXPECT_FALSE(presenter->isVideoWindowVisible());
    EXPECT_EQ(presenter->videoWindowController(), controller);
    toggled.clear();
    presenter->toggleVideoWindowVisibility();
    EXPECT_TRUE(presenter->isVideoWindowVisible());
    EXPECT_GE(toggled.count(), 1);

    // Minimized by the user (its own button or the desktop's), it is not on the screen: the
    // toolbar hears of it, the command offers to show it, and the command brings it back as it
    // was instead of closing it.
    toggled.clear();
    controller->window()->showMinimized();
    EXPECT_GE(toggled.count(), 1);
    EXPECT_FALSE(presenter->isVideoWindowVisible());
    EXPECT_EQ(presenter->videoWindowToggleButtonHelpText(), "Show video window");
    presenter->toggleVideoWindowVisibility();
    EXPECT_TRUE(presenter->isVideoWindowVisible());
    EXPECT_FALSE(controller->window()->isMinimized());
    EXPECT_EQ(presenter->videoWindowToggleButtonHelpText(), "Hide video window");
    // Closed by its own button: the toolbar hears of that too.
    toggled.clear();
    controller->window()->close();
    EXPECT_GE(toggled.count(), 1);
    EXPECT_FALSE(presenter->isVideoWindowVisible());
    presenter->toggleVideoWindowVisibility();
    EXPECT_TRUE(presenter->isVideoWindowVisible());

    // An ending host: the command is off and the window no longer follows the player.
    host.termination.beginPreparing();
    EXPECT_FALSE(presenter->canToggleVideoWindowVisibility());
    player->unload();
    presenter->syncVideoWindowPresentationAllowAutoShow(false);
    EXPECT_EQ(presenter->videoWindowController(), controller);
    presenter->dropVideoWindowController();
    EXPECT_EQ(presenter->videoWindowController(), nullptr);

    presenter.reset();
    bool done = false;
    player->shutdownWithCompletion([&done] { done = true; });
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return done; }, 8000));
}

TEST(MVMainWindowVideo, AVideoFileOpensItsWindowAndAnAudioFileClosesIt)
{
    if (!MVTest::haveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    MVTest::appTestApplication();
    ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-main-video");
    const fs::path video = folder / "clip.mp4";
    const MVTest::ProcessResult made = MVTest::runProcess({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi",
        "-i", "testsrc=size=320x180:rate=25:duration=4", "-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-c:v",
        "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", video.string()});
    ASSERT_EQ(made.exitCode, 0) << made.standardError;
    const fs::path tone = folder / "tone.wav";
    MVTest::writeWavFile(tone, std::vector<float>(22050, 0.2f), 1, 22050, false);

    const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
    std::vector<MVPlaylistItemPtr> items{
        MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(video.string()), "clip", 0, true, std::nullopt),
        MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(tone.string()), "tone", 0, true, std::nullopt)};
    std::vector<MVPlaylistPtr> stored{
        std::make_shared<MVPlaylist>("list", "List", false, MVPlaylistPlaybackModeSequential, items)};
    ASSERT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
    MVMainWindowControllerOptions options;
    options.playlistStoreURL = store;
    options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
    auto controller = MVMakeMainWindowController(options);
    controller->showWindowAndActivate();
    const auto waitFor
        = [](const std::function<bool()>& predicate) { return MVWaitForDrainingMainQueue(predicate, 8000); };

    controller->presenters().playback.playTrackAtIndex(0, 1, false);
    ASSERT_TRUE(waitFor([&] {
        return controller->presenters().video.videoWindowController() != nullptr
            && controller->presenters().video.videoWindowController()->window()->isVisible();
    }));
    MVVideoWindowController* video1 = controller->presenters().video.videoWindowController();
    EXPECT_TRUE(video1->presentationState().videoRendererAttached);
    EXPECT_EQ(video1->videoView() != nullptr, true);

    // Space in the video window is the main window's play/pause. The offscreen platform has no
    // window manager to make the video window the active one, so the test says it is.
    controller->presenters().commands.setShortcutWindowStateProviders(
        [] { return true; }, [video1]() -> QWidget* { return video1->window(); });
    const MVAudioPlayerState before = controller->player()->state();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(video1->contentView(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(video1->contentView(), &release);
    EXPECT_TRUE(waitFor([&] { return controller->player()->state() != before; }));

    controller->presenters().playback.playTrackAtIndex(1, 1, false);
    ASSERT_TRUE(waitFor([&] { return controller->presenters().video.videoWindowController() == nullptr; }));
    controller.reset();
    MVDrainMainQueue();
}

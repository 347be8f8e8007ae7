// The main window opens the video window for a file with a picture, passes its keys to the
// main window's shortcuts, and closes it when a file without a picture is loaded.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/MVMainWindowController.h"
#include "foundation/MVLocalization.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/controls/MVDropHostingView.h"
#include "ui/video/MVVideoWindow.h"
#include "ui/video/MVVideoWindowController.h"

namespace fs = std::filesystem;

// Plays a generated clip and then a tone in a real main window, and follows the video window
// through the video presenter: it becomes visible, takes a key, and is gone again. The steps build
// on each other, since the key needs the open window and the closing needs the clip to have opened
// one. Loading and window changes arrive through the main queue, so each step waits on a condition
// instead of checking at once.
TEST(MVMainWindowVideo, AVideoFileOpensItsWindowAndAnAudioFileClosesIt)
{
    // The clip is made by running ffmpeg, so a machine without it skips the test instead of
    // failing.
    if (!MVTest::haveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    MVTest::appTestApplication();
    ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-main-video");
    const fs::path video = folder / "clip.mp4";
    // The clip has both a picture and a sound track of four seconds. Only errors are logged, so
    // the assertion below prints just the reason when the encoding fails.
    const MVTest::ProcessResult made = MVTest::runProcess({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi",
        "-i", "testsrc=size=320x180:rate=25:duration=4", "-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-c:v",
        "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", video.string()});
    ASSERT_EQ(made.exitCode, 0) << made.standardError;
    const fs::path tone = folder / "tone.wav";
    // 22050 samples in one channel at 22050 Hz make one second of sound with no picture.
    MVTest::writeWavFile(tone, std::vector<float>(22050, 0.2f), 1, 22050, false);

    const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
    // The order here fixes the track indexes used below: the clip is 0 and the tone is 1.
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
    // Draining the main queue while waiting lets the blocks that open and close the window run; a
    // plain sleep would hold them back.
    const auto waitFor
        = [](const std::function<bool()>& predicate) { return MVWaitForDrainingMainQueue(predicate, 8000); };

    controller->playTrackAtIndex(0, 1, false);
    // This must be fatal, because the lines below dereference the window controller.
    ASSERT_TRUE(waitFor([&] {
        return controller->videoPresenter().videoWindowController() != nullptr
            && controller->videoPresenter().videoWindowController()->window()->isVisible();
    }));
    MVVideoWindowController* video1 = controller->videoPresenter().videoWindowController();
    EXPECT_TRUE(video1->presentationState().videoRendererAttached);
    EXPECT_EQ(video1->videoView() != nullptr, true);

    // Space in the video window is the main window's play/pause. The offscreen platform has no
    // window manager to make the video window the active one, so the test says it is.
    controller->setShortcutWindowStateProviders(
        [] { return true; }, [video1]() -> QWidget* { return video1->window(); });
    // The state is noted before the key, and only a change from it is asked for, so the check
    // holds whether the clip was playing or paused at that moment.
    const MVAudioPlayerState before = controller->player()->state();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // The event goes straight to the content view, past the window system, so the key has to find
    // its way from there to the main window's shortcuts.
    QApplication::sendEvent(video1->contentView(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(video1->contentView(), &release);
    EXPECT_TRUE(waitFor([&] { return controller->player()->state() != before; }));

    controller->playTrackAtIndex(1, 1, false);
    // A null controller is how the presenter tells that no video window is left.
    ASSERT_TRUE(waitFor([&] { return controller->videoPresenter().videoWindowController() == nullptr; }));
    controller.reset();
    MVDrainMainQueue();
}

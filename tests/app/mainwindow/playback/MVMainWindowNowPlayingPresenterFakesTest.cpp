// The desktop's media controls presenter on its own: a fake window counts its raise, quit and open
// requests, the playback presenter made with its own fakes, and the media player interface on a
// private session bus (the test runs again under dbus-run-session). The desktop's commands reach
// the window and the transport, what plays is published, and after the stop nothing more is.

#include <gtest/gtest.h>

#include <QUrl>
#include <filesystem>

#include "app/delegate/MVMPRISService.h"
#include "app/delegate/MVRemoteCommandHandlers.h"
#include "app/mainwindow/MVMainWindowPlaybackFakes.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/playback/MVMainWindowNowPlayingPresenter.h"
#include "support/MVTestPrivateBus.h"

using MVTest::PlaybackScene;

namespace {

struct FakeDesktopWindow {
    explicit FakeDesktopWindow(MVMainWindowNowPlayingPresenter& nowPlaying)
    {
        QObject::connect(&nowPlaying, &MVMainWindowNowPlayingPresenter::raiseWindowRequested, [this] { ++raises; });
        QObject::connect(&nowPlaying, &MVMainWindowNowPlayingPresenter::quitRequested, [this] { ++quits; });
        QObject::connect(&nowPlaying, &MVMainWindowNowPlayingPresenter::fileOpenRequested,
            [this](const MVURL& url) { opened.push_back(url); });
    }

    int raises = 0;
    int quits = 0;
    std::vector<MVURL> opened;
};

} // namespace

TEST(MVMainWindowNowPlayingPresenterFakes, DesktopControlsOnAPrivateSessionBus)
{
    if (!MVTest::haveProgram("dbus-run-session")) {
        GTEST_SKIP() << "dbus-run-session is not installed";
    }
    const std::vector<std::string> command{MVTest::currentExecutablePath().string(), "--gtest_also_run_disabled_tests",
        "--gtest_filter=MVMainWindowNowPlayingPresenterFakes.DISABLED_DesktopControlsReachTheWindowAndTheTransport"};
    const MVTest::ProcessResult child = MVTest::runProcess(MVTest::privateSessionBusCommand(command));
    MVTest::expectOneTestPassed(child);
}

TEST(MVMainWindowNowPlayingPresenterFakes, DISABLED_DesktopControlsReachTheWindowAndTheTransport)
{
    PlaybackScene scene({"pp"}, 30.0);
    MVMainWindowNowPlayingPresenter nowPlaying(scene.player, scene.playback);
    FakeDesktopWindow desktop(nowPlaying);
    ASSERT_TRUE(MVMediaPlayerRuntimeIsUsable());
    MVMPRISService* service = MVMPRISService::shared();
    ASSERT_NE(service, nullptr);
    nowPlaying.configureRemoteCommands();
    EXPECT_EQ(nowPlaying.nowPlayingInfoRefreshCount(), 1u);
    EXPECT_EQ(service->playbackStatus().toStdString(), "Stopped");

    // Raise and quit go to the window; a file reaches it with its path standardized, a URI that
    // names no local file never does.
    service->raise();
    service->quit();
    EXPECT_EQ(desktop.raises, 1);
    EXPECT_EQ(desktop.quits, 1);
    std::filesystem::create_directories(scene.folder / "sub");
    const std::string track = scene.item(0)->fileURL()->path();
    const QString roundabout
        = QUrl::fromLocalFile(QString::fromStdString((scene.folder / "sub" / "..").string())).toString() + "/"
        + QString::fromStdString(std::filesystem::path(track).filename().string());
    EXPECT_FALSE(service->openUri(roundabout).has_value());
    EXPECT_TRUE(service->openUri("https://example.com/a.wav").has_value());
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0].path(), track);

    // The media keys drive the transport: play-pause with nothing loaded plays the selected
    // playlist's first track, next the following one; what plays is then published.
    ASSERT_TRUE(scene.settle([&] { service->playPause(); }));
    EXPECT_EQ(scene.session.playingTrackIndex(), 0);
    EXPECT_EQ(scene.player->state(), MVAudioPlayerStatePlaying);
    ASSERT_TRUE(scene.settle([&] { service->next(); }));
    EXPECT_EQ(scene.session.playingTrackIndex(), 1);
    nowPlaying.refreshNowPlayingInfo();
    EXPECT_EQ(nowPlaying.nowPlayingInfoRefreshCount(), 2u);
    EXPECT_EQ(service->playbackStatus().toStdString(), "Playing");

    // Stopped (the window is closing): the desktop reaches nothing, a file is refused and nothing
    // is published.
    nowPlaying.stop();
    service->raise();
    service->quit();
    EXPECT_EQ(desktop.raises, 1);
    EXPECT_EQ(desktop.quits, 1);
    EXPECT_TRUE(service->openUri(QUrl::fromLocalFile(QString::fromStdString(track)).toString()).has_value());
    EXPECT_EQ(desktop.opened.size(), 1u);
    const uint64_t loads = scene.playback.loadGeneration();
    service->next();
    service->playPause();
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(scene.playback.loadGeneration(), loads);
    EXPECT_EQ(scene.player->state(), MVAudioPlayerStatePlaying);
    nowPlaying.refreshNowPlayingInfo();
    EXPECT_EQ(nowPlaying.nowPlayingInfoRefreshCount(), 2u);
}

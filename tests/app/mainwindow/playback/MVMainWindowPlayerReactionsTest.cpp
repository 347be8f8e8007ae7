// The main window's reactions to the player's metadata and to the loudness display
// preferences: each refreshes what it changes, and nothing once termination has begun.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "foundation/MVStoredPreferences.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Each test passes its own folder, so the playlist store is a file there and the two tests share
// no saved playlists.
std::unique_ptr<MVMainWindowController> makeController(const fs::path& folder)
{
    MVTest::appTestApplication();
    MVMainWindowControllerOptions options;
    options.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
    options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    // An explicitly empty list: termination is given no stores to flush.
    options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
    // Calls done before returning, so the player's shutdown step adds no wait to termination.
    options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
    return MVMakeMainWindowController(options);
}

} // namespace

TEST(MVMainWindowPlayerReactions, LoudnessDisplayPreferencesRedrawTheStatusUntilTermination)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-player-reactions");
    auto controller = makeController(folder);
    MVDrainMainQueue();
    // Read after the drain, so refreshes queued while the controller was being built are already
    // in the baseline and cannot pass for a reaction to the notification.
    const uint64_t before = controller->presenters().controlPanel.playbackStatusLabelRefreshCount();
    MVNotificationCenter::defaultCenter().post(MVLoudnessDisplayPreferencesDidChangeNotification);
    MVDrainMainQueue();
    EXPECT_GT(controller->presenters().controlPanel.playbackStatusLabelRefreshCount(), before);

    bool done = false;
    controller->prepareForTerminationWithCompletion([&] { done = true; });
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return done; }, 5000));
    // A new baseline, since termination may itself refresh the label; from here the count must
    // stay exactly equal, not merely grow less.
    const uint64_t ended = controller->presenters().controlPanel.playbackStatusLabelRefreshCount();
    MVNotificationCenter::defaultCenter().post(MVLoudnessDisplayPreferencesDidChangeNotification);
    // Without this drain a refresh still waiting in the queue would go unnoticed and the equality
    // below would pass too early.
    MVDrainMainQueue();
    EXPECT_EQ(controller->presenters().controlPanel.playbackStatusLabelRefreshCount(), ended);
    controller.reset();
    MVDrainMainQueue();
}

TEST(MVMainWindowPlayerReactions, NewMetadataRefreshesTheWindowUntilTermination)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-player-reactions");
    auto controller = makeController(folder);
    MVDrainMainQueue();
    // Holding a shared pointer keeps the delegate alive through termination, so the late call
    // below reaches a live object even if the player has let go of it.
    const std::shared_ptr<MVAudioPlayerDelegate> delegate = controller->player()->delegate();
    ASSERT_NE(delegate, nullptr);
    QSignalSpy refreshes(controller.get(), &MVMainWindowController::nowPlayingTitleDidRefresh);
    delegate->audioPlayerDidUpdateMetadata(controller->player().get());
    MVDrainMainQueue();
    EXPECT_GT(refreshes.count(), 0);

    bool done = false;
    controller->prepareForTerminationWithCompletion([&] { done = true; });
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return done; }, 5000));
    // A second spy starts from zero, while the first would also count refreshes made during
    // termination.
    QSignalSpy refreshesAfterTermination(controller.get(), &MVMainWindowController::nowPlayingTitleDidRefresh);
    delegate->audioPlayerDidUpdateMetadata(controller->player().get());
    MVDrainMainQueue();
    EXPECT_EQ(refreshesAfterTermination.count(), 0);
    // Destroys the controller before the last drain, so work its destruction queues runs inside
    // this test.
    controller.reset();
    MVDrainMainQueue();
}

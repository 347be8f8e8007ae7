// The start-up fade of the Temporary playlist in the main window, on a stepped interface clock
// and a fake of the table rows' fade operations.

#include <QTableView>
#include <gtest/gtest.h>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/sidebar/MVInitialPlaylistSelectionAnimation.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionRowOperations.h"
#include "foundation/MVLocalization.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/MVSteppedInterfaceClock.h"

namespace {

// Runs the fade through a complete window controller, so that the path from showing the window to
// the row operations is tested as one piece. The fixture builds the controller with a clock that
// moves only when told and swaps in the recording row operations before the window is shown. A
// test shows the window, drains the main queue to get the fade prepared, then advances the clock
// across the retry delay. The recorded calls are checked along with the animation's state and the
// pending style in the selection coordinator.
struct FakeRows final : MVMainWindowSelectionRowOperations {
    std::vector<std::pair<std::string, int64_t>> calls;
    void prepareSelectionFade(QTableView*, int64_t row) override { calls.emplace_back("prepare", row); }
    void animateSelectionFadeIn(QTableView*, int64_t row) override { calls.emplace_back("fade", row); }
    // A refresh concerns no single row, so -1 fills the row's place in the record.
    void refreshVisibleSelectionAppearance(QTableView*) override { calls.emplace_back("refresh", -1); }
    size_t count(const std::string& kind) const
    {
        return size_t(std::count_if(calls.begin(), calls.end(), [&](const auto& call) { return call.first == kind; }));
    }
};

struct Fixture {
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    std::shared_ptr<FakeRows> rows = std::make_shared<FakeRows>();
    std::unique_ptr<MVMainWindowController> controller;

    Fixture()
    {
        // Comes first because Qt needs its application object before any widget is created.
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-initial-selection");
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = clock;
        // Reports completion at once, within the call, so closing the controller has no player
        // shutdown to wait for.
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        controller = MVMakeMainWindowController(options);
        controller->presenters().trackList.setSelectionRowOperations(rows);
    }
    ~Fixture()
    {
        // The controller goes first, and the drain then runs what its teardown left on the main
        // queue while the clock and the row fake still exist.
        controller.reset();
        MVDrainMainQueue();
    }
    MVMainWindowController& c() { return *controller; }
};

} // namespace

TEST(MVMainWindowInitialSelection, TheTemporaryPlaylistFadesInOnceItsRowShows)
{
    Fixture f;
    f.c().showWindowAndActivate();
    MVDrainMainQueue();
    const MVInitialPlaylistSelectionAnimation* animation
        = f.c().presenters().sidebar.initialPlaylistSelectionAnimation();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(f.rows->count("prepare"), 1u);
    EXPECT_TRUE(animation->pending());
    EXPECT_TRUE(f.c().presenters().sidebar.shouldHoldInitialTemporaryPlaylistSelectionInPreparedStateForRow(0));
    EXPECT_EQ(f.c().presenters().selection.playlistSelectionCoordinator().pendingSelectionAnimationStyle(), 2);
    EXPECT_EQ(f.rows->count("fade"), 0u);

    // The delay is 0.08 s: 0.079 falls just short of it and the next step reaches 0.081. Stopping
    // on either side avoids relying on exact floating-point equality.
    f.clock->advance(0.079);
    EXPECT_EQ(f.rows->count("fade"), 0u);
    f.clock->advance(0.002);
    ASSERT_EQ(f.rows->count("fade"), 1u);
    // Being the last call recorded also shows that no refresh follows a fade that has started.
    EXPECT_EQ(f.rows->calls.back(), std::make_pair(std::string("fade"), int64_t(0)));
    EXPECT_FALSE(animation->pending());
    EXPECT_EQ(f.c().presenters().selection.playlistSelectionCoordinator().pendingSelectionAnimationStyle(), 0);
    EXPECT_FALSE(f.c().presenters().sidebar.shouldHoldInitialTemporaryPlaylistSelectionInPreparedStateForRow(0));
    // Once only.
    f.clock->advance(1);
    // The second just passed has room for twelve more delays of 0.08 s, so a leftover retry would
    // appear here as a second fade.
    EXPECT_EQ(f.rows->count("fade"), 1u);
}

TEST(MVMainWindowInitialSelection, ARowThatNeverShowsIsDroppedAfter25Attempts)
{
    Fixture f;
    f.c().showWindowAndActivate();
    MVDrainMainQueue();
    // Hidden after the fade was prepared but before the clock moves, so every attempt finds the
    // row out of sight.
    f.c().presenters().sidebar.playlistSidebarTable()->hide();
    const MVInitialPlaylistSelectionAnimation* animation
        = f.c().presenters().sidebar.initialPlaylistSelectionAnimation();
    ASSERT_NE(animation, nullptr);
    // Attempts run at multiples of 0.08 s, so 24 have run by 1.92 s; the extra 0.001 absorbs
    // rounding. `attempts()` already reads 25 because it includes the one still queued. That one
    // runs at 2.00 s, within the next step, and drops the fade.
    f.clock->advance(0.08 * 24 + 0.001);
    EXPECT_TRUE(animation->pending());
    EXPECT_EQ(animation->attempts(), 25);
    f.clock->advance(0.08);
    EXPECT_FALSE(animation->pending());
    EXPECT_FALSE(animation->startScheduled());
    EXPECT_EQ(f.rows->count("fade"), 0u);
    // The drop ends in a single refresh of the rows where the fade would have been.
    EXPECT_EQ(f.rows->count("refresh"), 1u);
    EXPECT_EQ(f.c().presenters().selection.playlistSelectionCoordinator().pendingSelectionAnimationStyle(), 0);
    // Nothing is retried afterwards.
    f.clock->advance(1);
    EXPECT_EQ(animation->attempts(), 25);
}

// Track activation through the selection fade and the reveal of a track, with a scheduler the
// test steps and a fake of the table rows' fade operations.

#include <QItemSelectionModel>
#include <QTableView>
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionRowOperations.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/MVSteppedInterfaceClock.h"

namespace fs = std::filesystem;
using Tracks = std::vector<std::string>;
using Lists = std::vector<Tracks>;

namespace {

// Keeps the calls in order with their row but not their table, so a track row and a sidebar row of
// the same number look alike here.
struct FakeRows final : MVMainWindowSelectionRowOperations {
    std::vector<std::pair<std::string, int64_t>> calls;
    void prepareSelectionFade(QTableView*, int64_t row) override { calls.emplace_back("prepare", row); }
    void animateSelectionFadeIn(QTableView*, int64_t row) override { calls.emplace_back("fade", row); }
};

struct Fixture {
    // Stores one playlist per entry of `lists`. The Temporary playlist takes index 0, so lists[0]
    // is playlist 1 and lists[1] is playlist 2 in the tests.
    explicit Fixture(const Lists& lists)
    {
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-fade");
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        std::vector<MVPlaylistPtr> stored;
        for (size_t list = 0; list < lists.size(); ++list) {
            std::vector<MVPlaylistItemPtr> items;
            for (const std::string& name : lists[list]) {
                const fs::path path = folder / (name + ".wav");
                // The tracks are real files on disk, because the tests follow an activation as far
                // as the finished load.
                MVTest::writeWavFile(path, std::vector<float>(8000, 0.2f), 1, 8000, false);
                items.push_back(MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(path), name, 0, true, {}));
            }
            stored.push_back(std::make_shared<MVPlaylist>("list" + std::to_string(list), "List " + std::to_string(list),
                false, MVPlaylistPlaybackModeSequential, items));
        }
        // Written before the controller is made, which is given the same URL below and so starts
        // with these playlists.
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = std::make_shared<MVTest::SteppedInterfaceClock>();
        // Reports the shutdown as done at once, so closing the window does not wait for the
        // player.
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        controller = MVMakeMainWindowController(options);
        c().showWindowAndActivate();
        // Lets the work queued by showing the window run first; the fakes installed next then
        // record only what a test sets off.
        MVDrainMainQueue();
        c().presenters().trackList.setSelectionRowOperations(rows);
        // Nothing scheduled runs by itself: each block waits in `steps` with its delay until a
        // test calls step().
        c().presenters().trackList.setSelectionStepScheduler(
            [this](double seconds, std::function<void()> block) { steps.emplace_back(seconds, std::move(block)); });
    }
    ~Fixture()
    {
        // The waiting blocks go before the controller whose objects they may refer to. The queue
        // is drained last, while the fixture's other members still exist.
        steps.clear();
        controller.reset();
        MVDrainMainQueue();
    }
    MVMainWindowController& c() { return *controller; }
    // The rows the track table itself shows selected.
    MVIndexSet tableSelection()
    {
        MVIndexSet rows;
        // selectedRows() lists a row only when all its columns are selected, so a partly selected
        // row would be missing from the result.
        for (const QModelIndex& index : c().presenters().trackList.trackTable()->selectionModel()->selectedRows()) {
            rows.insert(index.row());
        }
        return rows;
    }
    void selectPlaylists(const MVIndexSet& rows, int64_t active)
    {
        // The order matters: the selection decides which playlist is shown, its rows are then
        // sorted and loaded into the table, and only then can the selection be put on them.
        c().presenters().selection.applyProgrammaticPlaylistSelectionIndexes(rows, active);
        c().core().workingSet().resortShownPlaylist();
        c().presenters().trackList.reloadTrackTable();
        c().presenters().selection.refreshSelections();
    }
    // Runs the oldest scheduled step; answers its delay.
    double step()
    {
        // A failed EXPECT does not leave the function, and ASSERT cannot be used in one that
        // returns a value. Hence the check below, which keeps front() off an empty list; -1 equals
        // no delay a test expects.
        EXPECT_FALSE(steps.empty());
        if (steps.empty()) {
            return -1;
        }
        // Taken out of the list before it runs, because a block may schedule the next step: the
        // kickoff appends the playback step while it is running.
        auto [seconds, block] = std::move(steps.front());
        steps.erase(steps.begin());
        block();
        return seconds;
    }
    bool waitForLoad()
    {
        // Keeps handling events until the newest load has been applied, and answers false on
        // timeout. With no load started the two generations may already be equal, so call it only
        // after the step or click that starts one.
        return QTest::qWaitFor([&] {
            MVDrainMainQueue();
            return c().presenters().playback.lastAppliedLoadGeneration() == c().presenters().playback.loadGeneration();
        });
    }

    fs::path folder;
    std::unique_ptr<MVMainWindowController> controller;
    // Shared with the presenter, so a test can read the calls while the presenter uses the object.
    std::shared_ptr<FakeRows> rows = std::make_shared<FakeRows>();
    std::vector<std::pair<double, std::function<void()>>> steps;
};

} // namespace

TEST(MVMainWindowSelectionFade, SingleClickSelectsFadesThenPlays)
{
    Fixture f(Lists{Tracks{"a", "b", "c"}});
    f.selectPlaylists({1}, 1);
    ASSERT_NE(f.c().presenters().trackList.trackTable(), nullptr);
    ASSERT_EQ(f.c().presenters().trackList.trackTable()->model()->rowCount(), 3);
    // Each load raises this number, so an unchanged value below shows that playback has not
    // started yet.
    const uint64_t generation = f.c().presenters().playback.loadGeneration();
    // The click itself selects the row, notes the pending track and prepares the fade. The fade
    // and the playback each wait for a step of their own.
    f.c().presenters().trackList.handleTrackRowPrimaryActivationRequestForRow(1);
    EXPECT_EQ(f.c().presenters().selection.currentTrackIndex(), 1);
    EXPECT_EQ(f.tableSelection(), MVIndexSet{1});
    EXPECT_EQ(f.c().core().playbackSession().pendingImmediateTrackIndex(), 1);
    EXPECT_EQ(f.c().presenters().selection.trackSelectionCoordinator().pendingSelectionAnimationStyle(), 2);
    EXPECT_EQ(f.rows->calls, (std::vector<std::pair<std::string, int64_t>>{{"prepare", 1}}));
    EXPECT_EQ(f.c().presenters().playback.loadGeneration(), generation);

    EXPECT_EQ(f.step(), 0.0); // the kickoff, on the next turn
    EXPECT_EQ(f.rows->calls.back(), (std::pair<std::string, int64_t>{"fade", 1}));
    EXPECT_EQ(f.c().presenters().selection.trackSelectionCoordinator().pendingSelectionAnimationStyle(), 0);
    EXPECT_EQ(f.c().presenters().playback.loadGeneration(), generation);
    EXPECT_DOUBLE_EQ(f.step(), 0.1); // playback 0.1 s after the fade began
    ASSERT_TRUE(f.waitForLoad());
    EXPECT_EQ(f.c().core().playbackSession().playingPlaylistIndex(), 1);
    EXPECT_EQ(f.c().core().playbackSession().playingTrackIndex(), 1);
}

TEST(MVMainWindowSelectionFade, SwitchingPlaylistsBeforeKickoffStillPlaysTheClickedTrack)
{
    Fixture f(Lists{Tracks{"a", "b", "c"}, Tracks{"x", "y"}});
    f.selectPlaylists({1}, 1);
    // Row 2 is "c". The playlist shown next has only rows 0 and 1, so the pending click must
    // remember its playlist as well as its row.
    f.c().presenters().trackList.handleTrackRowPrimaryActivationRequestForRow(2);
    f.selectPlaylists({2}, 2);
    // The row is no longer selected in the shown playlist: no fade, playback at once.
    EXPECT_EQ(f.step(), 0.0);
    ASSERT_TRUE(f.waitForLoad());
    EXPECT_EQ(f.c().core().playbackSession().playingPlaylistIndex(), 1);
    EXPECT_EQ(f.c().core().playbackSession().playingTrackIndex(), 2);
    // The kickoff started playback itself, so no second step with the 0.1 s delay was scheduled.
    EXPECT_TRUE(f.steps.empty());
}

TEST(MVMainWindowSelectionFade, ClickedTrackRemovedBeforePlaybackPlaysNothing)
{
    Fixture f(Lists{Tracks{"a", "b"}});
    f.selectPlaylists({1}, 1);
    const uint64_t generation = f.c().presenters().playback.loadGeneration();
    f.c().presenters().trackList.handleTrackRowPrimaryActivationRequestForRow(1);
    f.step();
    // Between the fade and the playback step, "b" is taken out. The clicked index 1 is then past
    // the end of a list that holds only "a".
    std::vector<MVPlaylistItemPtr> items = f.c().core().workingSet().playlistAtIndex(1)->items();
    items.erase(items.begin() + 1);
    f.c().core().workingSet().playlistAtIndex(1)->setItems(items);
    // The playback step still runs, but it must start no load and must clear the pending track.
    f.step();
    EXPECT_EQ(f.c().presenters().playback.loadGeneration(), generation);
    EXPECT_EQ(f.c().core().playbackSession().pendingImmediateTrackIndex(), MVNotFound);
}

TEST(MVMainWindowSelectionFade, DoubleClickPlaysAtOnceAndBadRowsDoNothing)
{
    Fixture f(Lists{Tracks{"a", "b"}});
    f.selectPlaylists({1}, 1);
    const uint64_t generation = f.c().presenters().playback.loadGeneration();
    // One bad row for each kind of click: -1 lies before the list, and 7 is past its two tracks.
    f.c().presenters().trackList.handleTrackRowPrimaryActivationRequestForRow(-1);
    f.c().presenters().trackList.handleTrackRowSecondaryActivationRequestForRow(7);
    EXPECT_EQ(f.c().presenters().playback.loadGeneration(), generation);
    EXPECT_TRUE(f.steps.empty());
    // A double click bypasses the scheduler, so the load is awaited without calling step().
    f.c().presenters().trackList.handleTrackRowSecondaryActivationRequestForRow(0);
    EXPECT_TRUE(f.steps.empty());
    ASSERT_TRUE(f.waitForLoad());
    EXPECT_EQ(f.c().core().playbackSession().playingTrackIndex(), 0);
}

TEST(MVMainWindowSelectionFade, RevealSwitchesPlaylistKeepingTheOthersSelected)
{
    Fixture f(Lists{Tracks{"a", "b"}, Tracks{"x", "y", "z"}});
    f.selectPlaylists({1}, 1);
    // The track comes first, then the playlist: this is "z", the third track of the second stored
    // list.
    f.c().presenters().trackList.revealTrackAtIndex(2, 2);
    EXPECT_EQ(f.c().presenters().selection.selectedPlaylistIndex(), 2);
    EXPECT_EQ(f.c().presenters().selection.playlistSelectionCoordinator().selectionIndexes(), (MVIndexSet{1, 2}));
    EXPECT_EQ(f.c().presenters().selection.currentTrackIndex(), 2);
    EXPECT_EQ(f.tableSelection(), MVIndexSet{2});
    // The track of the other playlist is selected without a fade; the sidebar row fades.
    for (const auto& call : f.rows->calls) {
        // Track and playlist are both number 2, so this cannot tell the tables apart. That the
        // track does not fade shows in the single step and the style 0 below.
        EXPECT_EQ(call.second, 2);
    }
    EXPECT_EQ(f.steps.size(), 1u);
    EXPECT_EQ(f.c().presenters().selection.trackSelectionCoordinator().pendingSelectionAnimationStyle(), 0);

    // Out of range: nothing.
    f.c().presenters().trackList.revealTrackAtIndex(9, 2);
    // The call before names a track past the three of playlist 2, this one a playlist that does
    // not exist. Neither may add to the one step already waiting.
    f.c().presenters().trackList.revealTrackAtIndex(0, 9);
    EXPECT_EQ(f.steps.size(), 1u);
    f.step();
    EXPECT_EQ(f.rows->calls.back(), (std::pair<std::string, int64_t>{"fade", 2}));
}

TEST(MVMainWindowSelectionFade, SelectionCallbackSelectingNothingStillRunsAfterKickoff)
{
    Fixture f(Lists{Tracks{"a"}});
    f.selectPlaylists({1}, 1);
    int after = 0;
    // The callback leaves row 0 unselected, so there is nothing to fade in and the last callback
    // runs within the kickoff, with no further step.
    f.c().presenters().trackList.performProgrammaticSelectionFade(
        f.c().presenters().trackList.trackTable(), 0, [] {}, 0, [&] { ++after; });
    f.step();
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(f.steps.empty());
    // No table or a negative row: the callbacks run at once.
    f.c().presenters().trackList.performProgrammaticSelectionFade(
        nullptr, 0, [&] { ++after; }, 0, [&] { ++after; });
    // Both callbacks ran without a step: 1 from before plus 2 makes 3.
    EXPECT_EQ(after, 3);
    // Without a selection callback nothing runs.
    f.c().presenters().trackList.performProgrammaticSelectionFade(
        f.c().presenters().trackList.trackTable(), 0, nullptr, 0, [&] { ++after; });
    // Still 3, as a null selection callback keeps the last callback from running too.
    EXPECT_EQ(after, 3);
}

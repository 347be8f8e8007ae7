// The window follows the working set's changes by itself, whoever makes them: changes made one
// by one refresh it once on the next turn of the main queue, however many there were; the
// changes of a batch refresh it once when the batch ends, on the same turn. The refresh shows
// the selected playlist's rows with the selection mirrored into the table and the sidebar's names.

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "support/MVTrackTableTestSupport.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/MVSteppedInterfaceClock.h"

namespace {

// The file at folder/title.wav is not created here; the item only carries its path. The title
// matters most, since the tests read it back from the name column to tell which track a row shows.
MVPlaylistItemPtr item(const std::filesystem::path& folder, const std::string& title)
{
    return MVPlaylistItem::createWithFileURL(
        MVURL::fileURLWithPath((folder / (title + ".wav")).string()), title, 10, true, std::nullopt);
}

// Brings up a real controller over a playlist store written beforehand to a temporary folder. When
// the constructor returns, the window is assembled, the second row of "List" is selected and the
// main queue has been drained, so a test can count refreshes from a quiet start.
struct Fixture {
    Fixture()
    {
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-playlist-change-refresh");
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        // Once loaded, these two lists are reached as playlists()[1] and playlists()[2]; index 0
        // belongs to an entry that is not among those stored here.
        const std::vector<MVPlaylistPtr> stored{
            std::make_shared<MVPlaylist>("list", "List", false, MVPlaylistPlaybackModeSequential,
                std::vector<MVPlaylistItemPtr>{item(folder, "a"), item(folder, "b")}),
            std::make_shared<MVPlaylist>("other", "Other", false, MVPlaylistPlaybackModeSequential,
                std::vector<MVPlaylistItemPtr>{item(folder, "o")})};
        // The file has to exist before the controller is made, because the controller gets only
        // its URL. The check is an EXPECT since a fatal ASSERT cannot be used in a constructor.
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = std::make_shared<MVTest::SteppedInterfaceClock>();
        // Reports completion at once, so the termination test does not wait for a real player to
        // stop.
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        options.alertPresenter = [](const std::string&, const std::string&) {};
        controller = MVMakeMainWindowController(options);
        controller->showWindowAndActivate();
        EXPECT_TRUE(MVRunMainQueueUntil([&] { return controller->hasCompletedFullInterfaceAssembly(); }, 60));
        // The stored list shown, its second track selected.
        MVMainWindowController& c = *controller;
        c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({1}, 1);
        c.presenters().selection.refreshSelections();
        c.presenters().selection.applyProgrammaticTrackSelectionRow(1, 1, 1);
        c.presenters().trackList.reloadTrackTable();
        // Runs whatever the selection calls above have queued. A refresh left over from the setup
        // would otherwise be counted by a test's spy.
        MVDrainMainQueue();
    }
    ~Fixture()
    {
        // The controller goes first and the queue is drained after it, so blocks still queued at
        // teardown run here and not during the next test.
        controller.reset();
        MVDrainMainQueue();
    }
    // Reads the list that the controller loaded, not the object built for the store, because the
    // working set must be given the list it manages.
    MVPlaylist& list() const { return *controller->playlists()[1]; }
    // Asks the table's selection model rather than the selection presenter, so a selection that
    // was not mirrored into the table shows up as a wrong row.
    std::vector<int> selectedTrackRows() const
    {
        std::vector<int> rows;
        for (const QModelIndex& index :
            controller->presenters().trackList.trackTable()->selectionModel()->selectedRows()) {
            rows.push_back(index.row());
        }
        return rows;
    }

    std::filesystem::path folder;
    std::unique_ptr<MVMainWindowController> controller;
};

} // namespace

TEST(MVMainWindowPlaylistChangeRefresh, ChangesMadeOneByOneRefreshTheWindowOnceOnTheNextTurn)
{
    Fixture f;
    MVMainWindowController& c = *f.controller;
    ASSERT_EQ(c.presenters().trackList.trackTable()->model()->rowCount(), 2);
    ASSERT_EQ(f.selectedTrackRows(), std::vector<int>{1});
    // One emission of this signal is taken as one refresh of the window. The spy is attached after
    // the fixture has settled, so it starts at zero.
    QSignalSpy refreshes(&c, &MVMainWindowController::nowPlayingTitleDidRefresh);

    constexpr int kInserted = 40;
    for (int index = 0; index < kInserted; ++index) {
        // Each insertion at 0 pushes the earlier rows down by one. "b" starts at row 1, so after
        // 40 insertions it is at row 41, which is kInserted + 1.
        ASSERT_TRUE(c.core().workingSet().insertItems(f.list(), 0, {item(f.folder, "new " + std::to_string(index))}));
    }
    // The loop has not gone back to the main queue, so a refresh scheduled by the first insertion
    // cannot have run yet.
    EXPECT_EQ(refreshes.count(), 0) << "the refresh waits for the turn to end";

    MVDrainMainQueue();
    EXPECT_EQ(refreshes.count(), 1);
    ASSERT_EQ(c.presenters().trackList.trackTable()->model()->rowCount(), kInserted + 2);
    EXPECT_EQ(
        MVTrackTableCellText(c.presenters().trackList.trackTable(), kInserted + 1, MVTrackNameColumnIdentifier), "b");
    // The selection stays on its track, "b", below the inserted rows.
    EXPECT_EQ(f.selectedTrackRows(), std::vector<int>{kInserted + 1});
}

TEST(MVMainWindowPlaylistChangeRefresh, ABatchRefreshesTheWindowOnceWhenItEndsOnTheSameTurn)
{
    Fixture f;
    MVMainWindowController& c = *f.controller;
    QSignalSpy refreshes(&c, &MVMainWindowController::nowPlayingTitleDidRefresh);
    {
        // The inner scope sets the end of the batch: its destructor runs at the closing brace,
        // before the next count is read.
        MVPlaylistChangeBatch batch(c.core().workingSet());
        ASSERT_TRUE(c.core().workingSet().removeItems(f.list(), {0}));
        ASSERT_TRUE(c.core().workingSet().renamePlaylist(f.list(), "Renamed"));
        // The rows go from a, b to b after the removal, then to b, c, since index 1 is now the end
        // of the list.
        ASSERT_TRUE(c.core().workingSet().insertItems(f.list(), 1, {item(f.folder, "c")}));
        EXPECT_EQ(refreshes.count(), 0) << "nothing is refreshed inside the batch";
    }
    // There is no drain before this check, so the refresh must have happened while the batch was
    // being destroyed.
    EXPECT_EQ(refreshes.count(), 1);
    EXPECT_EQ(MVListCellText(c.presenters().sidebar.playlistSidebarTable(), 1), "Renamed");
    ASSERT_EQ(c.presenters().trackList.trackTable()->model()->rowCount(), 2);
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackNameColumnIdentifier), "b");
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 1, MVTrackNameColumnIdentifier), "c");
    // The selection stays on its track, "b", which moved up a row.
    EXPECT_EQ(f.selectedTrackRows(), std::vector<int>{0});

    // A change of another playlist refreshes the sidebar on the next turn.
    ASSERT_TRUE(c.core().workingSet().renamePlaylist(*c.playlists()[2], "Elsewhere"));
    // Still 1, because a change outside a batch waits for the queue again.
    EXPECT_EQ(refreshes.count(), 1);
    MVDrainMainQueue();
    // Exactly one more, which also shows that the batch left no second refresh waiting in the
    // queue.
    EXPECT_EQ(refreshes.count(), 2);
    EXPECT_EQ(MVListCellText(c.presenters().sidebar.playlistSidebarTable(), 2), "Elsewhere");
    ASSERT_EQ(c.presenters().trackList.trackTable()->model()->rowCount(), 2);
}

TEST(MVMainWindowPlaylistChangeRefresh, NothingIsRefreshedOnceTerminationHasBegun)
{
    Fixture f;
    MVMainWindowController& c = *f.controller;
    bool done = false;
    c.prepareForTerminationWithCompletion([&] { done = true; });
    MVRunMainQueueUntil([&] { return done; }, 5);
    ASSERT_TRUE(done);
    // Attached only after termination has completed, so refreshes during the shutdown itself do
    // not count.
    QSignalSpy refreshes(&c, &MVMainWindowController::nowPlayingTitleDidRefresh);
    // The working set still accepts changes at this point; it is the window that must no longer
    // react. The single insertion covers the queued refresh and the batch below covers the
    // immediate one.
    ASSERT_TRUE(c.core().workingSet().insertItems(f.list(), 0, {item(f.folder, "late")}));
    {
        MVPlaylistChangeBatch batch(c.core().workingSet());
        ASSERT_TRUE(c.core().workingSet().removeItems(f.list(), {0}));
    }
    // Without this drain a refresh queued by the insertion would go unseen, and a count of 0 would
    // prove nothing.
    MVDrainMainQueue();
    EXPECT_EQ(refreshes.count(), 0);
}

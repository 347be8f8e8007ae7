// The main window's track table order: header clicks cycle descending, ascending and the
// playlist's own order, the selection follows its items, and titles read the file cache.

#include <gtest/gtest.h>

#include <QTableView>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/MVMainWindowController.h"
#include "app/mainwindow/MVMainWindowControllerOptions.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "support/MVTrackTableTestSupport.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "tracklist/MVTrackSorting.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"

namespace {

// Builds a real main window over a playlist saved to a temporary directory and drives its track
// table through header clicks. The stored order is b (30 s), a (10 s), c (20 s) and gone (0 s,
// missing), which reads "bacg" and differs from every order the first test sorts into. The
// constructor has to finish the interface assembly and select the stored list before a test clicks
// or reads. Titles come from the working set, while the tests also read the table's cells and
// selection model, so the two sides are checked against each other.
struct Fixture {
    Fixture()
    {
        // Widgets need an application object, so this comes before the window is made.
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        // The tests compare literal English texts such as "gone (File Missing/Damaged)", so the
        // language is fixed before the window is built.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        const auto folder = MVTest::makeTemporaryDirectory("morvane-track-sorting");
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        std::vector<MVPlaylistItemPtr> items;
        const std::pair<const char*, double> tracks[] = {{"b", 30}, {"a", 10}, {"c", 20}};
        for (const auto& [title, seconds] : tracks) {
            items.push_back(MVPlaylistItem::createWithFileURL(
                MVURL::fileURLWithPath((folder / (std::string(title) + ".wav")).string()), std::string(title), seconds,
                true, std::nullopt));
        }
        // Stored as missing and with duration 0, this item gives one row without a duration, for
        // the sort and for the dashes.
        items.push_back(MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath((folder / "gone.wav").string()),
            std::string("gone"), 0, false, std::string("missing")));
        const std::vector<MVPlaylistPtr> stored{
            std::make_shared<MVPlaylist>("list", "List", false, MVPlaylistPlaybackModeSequential, items)};
        // The list is written before the controller exists, because the controller is only given
        // the store's URL.
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.alertPresenter = [](const std::string&, const std::string&) {};
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        controller = MVMakeMainWindowController(options);
        controller->showWindowAndActivate();
        // The assembly goes on through the main queue after the window is shown, so the queue is
        // run until it ends. EXPECT is used because a fatal gtest assertion cannot return from a
        // constructor.
        EXPECT_TRUE(MVRunMainQueueUntil([&] { return controller->hasCompletedFullInterfaceAssembly(); }, 60));
        // The stored list stands at index 1 in the window, although it is the only one saved.
        controller->presenters().selection.applyProgrammaticPlaylistSelectionIndexes({1}, 1);
        controller->presenters().selection.refreshSelections();
    }
    ~Fixture()
    {
        // The controller goes first, so that blocks its teardown leaves on the main queue run here
        // and not in the next test.
        controller.reset();
        MVDrainMainQueue();
    }
    std::string titles() const
    {
        std::string result;
        // One letter for each row, from the top: "gone" gives g, an item without a title gives a
        // question mark.
        for (const auto& item : controller->core().workingSet().visibleTrackItems()) {
            result += item->title().value_or("?").substr(0, 1);
        }
        return result;
    }
    // A click on the drawn column header's title of the column.
    void click(const std::string& column)
    {
        // Calls the header's sort dispatch directly, so no pixel position or column width matters.
        controller->presenters().trackList.trackColumnHeaderView()->dispatchSortInteractionForColumnIdentifier(column);
    }
    // The header's indicator states, by column, of the columns that show one.
    std::string indicators() const
    {
        std::string result;
        for (const auto& descriptor : controller->presenters().trackList.trackColumnHeaderView()->columnDescriptors()) {
            // State 0 is a column without an indicator. Entries are joined with no separator, so a
            // second column showing one would break a comparison with "track-duration:2".
            if (descriptor.sortIndicatorState != 0) {
                result += descriptor.columnIdentifier + ":" + std::to_string(descriptor.sortIndicatorState);
            }
        }
        return result;
    }

    std::unique_ptr<MVMainWindowController> controller;
};

} // namespace

// Follows the track "a" through a whole cycle on the duration column: row 1, row 2 descending, row
// 1 ascending, then no sort.
TEST(MVMainWindowTrackSorting, HeaderClicksCycleAndTheSelectionFollowsItsItems)
{
    Fixture f;
    MVMainWindowController& c = *f.controller;
    ASSERT_NE(c.presenters().trackList.trackTable(), nullptr);
    ASSERT_EQ(f.titles(), "bacg");
    c.presenters().selection.applyProgrammaticTrackSelectionRow(1, MVNotFound, 1); // "a"

    // Descending puts 30, 20 and 10 seconds first and the item without a duration last: b, c, a,
    // g.
    f.click(MVTrackDurationColumnIdentifier);
    EXPECT_EQ(f.titles(), "bcag"); // the missing one has no duration: last descending
    EXPECT_EQ(c.presenters().trackList.selectedPlaylistTrackSortDirection(), MVTrackSortDirectionDescending);
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), 2);
    // Two numberings are in play: "a" now stands at row 2 of the table, but its stored index still
    // counts in the playlist's own order.
    EXPECT_EQ(c.core().workingSet().storedSelectedTrackIndexForPlaylistAtIndex(1), 1); // manual index of "a"
    // The indicator state is 2 for descending here and 1 for ascending after the next click.
    EXPECT_EQ(f.indicators(), "track-duration:2");
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackNameColumnIdentifier), "b");

    f.click(MVTrackDurationColumnIdentifier);
    // Ascending is the exact reverse, so the missing item comes first and "a" moves from row 2 to
    // row 1.
    EXPECT_EQ(f.titles(), "gacb");
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), 1);
    EXPECT_EQ(f.indicators(), "track-duration:1");
    // The table's selection moved with the item.
    ASSERT_EQ(c.presenters().trackList.trackTable()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(c.presenters().trackList.trackTable()->selectionModel()->selectedRows()[0].row(), 1);
    // The third click removes the sort instead of starting over, and the indicator goes with it.
    f.click(MVTrackDurationColumnIdentifier);
    EXPECT_EQ(f.titles(), "bacg");
    EXPECT_FALSE(c.presenters().trackList.selectedPlaylistHasActiveTrackSort());
    EXPECT_EQ(f.indicators(), "");

    // With no sort active, this click makes duration descending again. Had the name column carried
    // on that cycle, it would sort ascending, "abcg", instead of "gcba".
    f.click(MVTrackDurationColumnIdentifier);
    f.click(MVTrackNameColumnIdentifier); // another column starts descending
    EXPECT_EQ(c.presenters().trackList.selectedPlaylistTrackSortColumnIdentifier(), "track-name");
    EXPECT_EQ(f.titles(), "gcba");
}

// Nothing is sorted here, so rows are playlist positions: row 0 is "b" and row 3 is "gone".
TEST(MVMainWindowTrackSorting, MissingFilesAreMarkedAndDurationsWithoutValueShowDashes)
{
    Fixture f;
    MVMainWindowController& c = *f.controller;
    ASSERT_EQ(c.presenters().trackList.trackTable()->model()->rowCount(), 4);
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 3, MVTrackNameColumnIdentifier),
        "gone (File Missing/Damaged)");
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 3, MVTrackDurationColumnIdentifier), "--:--");
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackDurationColumnIdentifier), "00:30");
    // A title shown asks for its file; the files are resolved in the background and found where
    // they were stored.
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackNameColumnIdentifier), "b");
    // Both conditions are needed: the first item has its answer, and no other lookup is still
    // under way that could change the cells later.
    EXPECT_TRUE(MVRunMainQueueUntil(
        [&] {
            return c.presenters().trackList.trackFiles().hasResolvedItem(*c.core().workingSet().visibleTrackItems()[0])
                && c.presenters().trackList.trackFiles().pendingCount() == 0;
        },
        5));
    // Read again after the lookup, the title is still plain, without the missing mark that row 3
    // carries.
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackNameColumnIdentifier), "b");
}

// The main window's lists are table views over the working set's models: the Temporary
// playlist is found by its identifier, a store that cannot be read is reported in a sheet, the
// track table shows the stored columns fitted to its viewport under the drawn column header,
// and the column preferences re-apply while the window lives.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableView>
#include <filesystem>
#include <fstream>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "support/MVTrackTableTestSupport.h"
#include "tracklist/MVTrackColumnPreferences.h"
#include "tracklist/MVTrackSorting.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"
#include "ui/tracktable/MVTrackColumnLayout.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace {

// The column preferences live in the application's user defaults, outside any one fixture, and
// tests here change them: a finished drag stores width ratios and one test stores a set of visible
// columns. The fixture clears all three keys before it makes its controller and again after the
// controller is gone, so each test starts from the default columns.
void clearColumnPreferences()
{
    for (const std::string& key : {MVVisibleTrackColumnIdentifiersDefaultsKey, MVTrackColumnWidthRatiosDefaultsKey,
             MVOrderedTrackColumnIdentifiersDefaultsKey}) {
        MVAppUserDefaults().removeObject(key);
    }
}

// The title doubles as the file name: item(folder, "b", 30) points to folder/b.wav with a duration
// of 30 seconds. No audio is written there, and the item is marked available all the same, so the
// tests work on stored titles and durations alone.
MVPlaylistItemPtr item(const std::filesystem::path& folder, const std::string& title, double seconds)
{
    return MVPlaylistItem::createWithFileURL(
        MVURL::fileURLWithPath((folder / (title + ".wav")).string()), title, seconds, true, std::nullopt);
}

// Builds a controller over a playlist store in a new temporary folder but does not show its
// window. Tests call show() themselves, so they can first check what the controller loaded and
// which messages wait for a window. The sheet callback below keeps a pointer to the fixture, so a
// fixture must stay where it was constructed.
struct Fixture {
    // `storeBytes`: the playlists file's bytes instead of the playlists below.
    explicit Fixture(std::optional<std::string> storeBytes = std::nullopt)
    {
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        // The tests compare English text such as "Temporary", so the language is fixed before the
        // controller is made.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        clearColumnPreferences();
        folder = MVTest::makeTemporaryDirectory("morvane-main-track-table");
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        if (storeBytes) {
            // The stream is a temporary that closes at the end of this statement, so the bytes are
            // on file before the controller reads the store.
            std::ofstream(store.path(), std::ios::binary) << *storeBytes;
        } else {
            // A stored playlist that claims the Temporary playlist's identifier is kept under one of
            // its own; the window's Temporary playlist is always a new one.
            const std::vector<MVPlaylistPtr> stored{
                std::make_shared<MVPlaylist>("list", "List", false, MVPlaylistPlaybackModeSequential,
                    std::vector<MVPlaylistItemPtr>{item(folder, "b", 30), item(folder, "a", 10)}),
                std::make_shared<MVPlaylist>(MVPlaylistTemporaryPlaylistID, "Old temporary", false,
                    MVPlaylistPlaybackModeSequential, std::vector<MVPlaylistItemPtr>{item(folder, "x", 5)})};
            // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
            // cannot be used in a constructor.
            EXPECT_TRUE(
                MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        }
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = std::make_shared<MVTest::SteppedInterfaceClock>();
        // Reports the player's shutdown as done at once, so tearing down the controller waits for
        // no audio work.
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        options.alertPresenter = [](const std::string&, const std::string&) {};
        // Records the sheet as "title: text" and ends it within the same call, as if the user had
        // dismissed it immediately. No real sheet opens that would need an answer.
        options.errorSheetPresenter
            = [this](QWidget*, const std::string& title, const std::string& text, std::function<void()> didEnd) {
                  sheets.push_back(title + ": " + text);
                  didEnd();
              };
        controller = MVMakeMainWindowController(options);
    }
    // The order matters. The controller goes first, while the list its sheet callback writes to
    // still exists; then the work left on the main queue runs. The preferences are cleared last,
    // because a living window applies column changes as soon as they are stored.
    ~Fixture()
    {
        controller.reset();
        MVDrainMainQueue();
        clearColumnPreferences();
    }
    // Assembly of the interface finishes through the main queue, so the queue is run until the
    // controller reports completion, for 60 seconds at most. The tests use the tables, the column
    // layout and the header only after this.
    void show()
    {
        controller->showWindowAndActivate();
        EXPECT_TRUE(MVRunMainQueueUntil([&] { return controller->hasCompletedFullInterfaceAssembly(); }, 60));
    }
    std::vector<std::string> headerColumns() const
    {
        std::vector<std::string> result;
        for (const auto& descriptor : controller->presenters().trackList.trackColumnHeaderView()->columnDescriptors()) {
            result.push_back(descriptor.columnIdentifier);
        }
        return result;
    }
    // The left edge of each column as the header draws it, in the same order as headerColumns().
    std::vector<double> headerXs() const
    {
        std::vector<double> result;
        for (const auto& descriptor : controller->presenters().trackList.trackColumnHeaderView()->columnDescriptors()) {
            result.push_back(descriptor.frame.x());
        }
        return result;
    }

    std::filesystem::path folder;
    std::vector<std::string> sheets;
    std::unique_ptr<MVMainWindowController> controller;
};

// The columns shown when no preference is stored, in display order. "track-notes" exists too but
// is not among them.
const std::vector<std::string> kDefaultColumns = {"track-name", "track-artist", "track-format", "track-sample-rate",
    "track-quality", "track-channels", "track-duration"};

} // namespace

TEST(MVMainWindowTrackTable, TheTemporaryPlaylistIsFoundByItsIdentifierAndTheListsShowTheWorkingSet)
{
    Fixture f;
    MVMainWindowController& c = *f.controller;
    // Two playlists were stored and three are loaded: a new, empty Temporary playlist at index 0,
    // then the stored ones in their order at 1 and 2. This is why later selections use index 1 for
    // "List".
    ASSERT_EQ(c.playlists().size(), 3u);
    EXPECT_EQ(c.playlists()[0]->playlistID(), MVPlaylistTemporaryPlaylistID);
    EXPECT_TRUE(c.playlists()[0]->items().empty());
    EXPECT_EQ(c.playlists()[1]->playlistID(), "list");
    EXPECT_EQ(c.playlists()[2]->name(), "Old temporary");
    EXPECT_NE(c.playlists()[2]->playlistID(), MVPlaylistTemporaryPlaylistID);
    EXPECT_EQ(c.playlists()[2]->items().size(), 1u);
    EXPECT_EQ(c.core().workingSet().temporaryPlaylistIndex(), 0);
    // The user is told that the file was repaired and where its copy lies.
    ASSERT_TRUE(c.presenters().errorSheets.pendingErrorMessage().has_value());
    EXPECT_NE(c.presenters().errorSheets.pendingErrorMessage()->find("playlists-corrupt-"), std::string::npos);

    f.show();
    ASSERT_NE(c.presenters().sidebar.playlistSidebarTable(), nullptr);
    // Compares pointers: the view must show the presenter's own model, not another one with equal
    // content.
    EXPECT_EQ(c.presenters().sidebar.playlistSidebarTable()->model(), c.presenters().sidebar.playlistSidebarModel());
    EXPECT_EQ(c.presenters().trackList.trackTable()->model(), c.presenters().trackList.trackTableModel());
    EXPECT_EQ(MVListCellText(c.presenters().sidebar.playlistSidebarTable(), 0), "Temporary");
    EXPECT_EQ(MVListCellText(c.presenters().sidebar.playlistSidebarTable(), 1), "List");
    // No other playlist has been selected yet, and the Temporary playlist is empty; "List" would
    // give two rows.
    EXPECT_EQ(c.presenters().trackList.trackTable()->model()->rowCount(), 0);

    c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({1}, 1);
    c.presenters().selection.refreshSelections();
    ASSERT_EQ(c.presenters().trackList.trackTable()->model()->rowCount(), 2);
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 1, MVTrackNameColumnIdentifier), "a");
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackDurationColumnIdentifier), "00:30");
    c.presenters().selection.applyProgrammaticTrackSelectionRow(1, MVNotFound, 1);
    // A reload must not lose the selection: row 1 stays the one selected row in the view, and the
    // working set still has index 1.
    c.presenters().trackList.reloadTrackTable();
    ASSERT_EQ(c.presenters().trackList.trackTable()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(c.presenters().trackList.trackTable()->selectionModel()->selectedRows()[0].row(), 1);
    EXPECT_EQ(c.core().workingSet().selectedTrackIndex(), 1);
}

TEST(MVMainWindowTrackTable, AStoreThatCannotBeReadIsReportedOnceTheWindowShows)
{
    Fixture f(std::string("not a property list"));
    MVMainWindowController& c = *f.controller;
    // Nothing could be loaded from the bytes, so the new Temporary playlist is the only one.
    ASSERT_EQ(c.playlists().size(), 1u);
    EXPECT_EQ(c.core().workingSet().temporaryPlaylistIndex(), 0);
    ASSERT_TRUE(c.presenters().errorSheets.pendingErrorMessage().has_value());
    EXPECT_FALSE(c.presenters().errorSheets.pendingErrorMessage()->empty());
    EXPECT_TRUE(f.sheets.empty()) << "no window yet";
    f.show();
    // The wait's result is not checked here, since the size assertion below fails if no sheet came
    // within 5 seconds, and also if more than one did.
    MVRunMainQueueUntil([&] { return !f.sheets.empty(); }, 5);
    ASSERT_EQ(f.sheets.size(), 1u);
    // Showing the message uses it up, so it cannot be reported a second time.
    EXPECT_FALSE(c.presenters().errorSheets.pendingErrorMessage().has_value());
}

TEST(MVMainWindowTrackTable, TheStoredColumnsAreFittedUnderTheColumnHeader)
{
    Fixture f;
    MVMainWindowController& c = *f.controller;
    f.show();
    ASSERT_NE(c.presenters().trackList.trackColumnLayout(), nullptr);
    ASSERT_NE(c.presenters().trackList.trackColumnHeaderView(), nullptr);
    EXPECT_TRUE(c.presenters().trackList.trackTable()->horizontalHeader()->isHidden());
    EXPECT_EQ(c.presenters().trackList.trackColumnHeaderView()->height(), MVTrackColumnHeaderHeight);
    EXPECT_EQ(c.presenters().trackList.trackColumnLayout()->currentColumnIdentifiers(), kDefaultColumns);
    EXPECT_EQ(f.headerColumns(), kDefaultColumns);

    // A fixed viewport width makes the expected numbers independent of the size the platform gives
    // the window.
    c.presenters().trackList.trackColumnLayout()->setViewportWidthOverride(1000);
    c.presenters().trackList.updateTrackTableColumnWidths();
    // The widths fill the viewport exactly: 329 + 139 + 104 + 116 + 127 + 81 + 104 = 1000.
    EXPECT_EQ(c.presenters().trackList.trackColumnLayout()->currentWidths(),
        (std::vector<double>{329, 139, 104, 116, 127, 81, 104}));
    // Each position is the sum of the widths before it, for example 329 + 139 = 468 for the third
    // column. This ties the header to the layout's widths.
    EXPECT_EQ(f.headerXs(), (std::vector<double>{0, 329, 468, 572, 688, 815, 896}));

    // A divider drag holds the coalesced re-fit until it ends.
    c.presenters().trackList.trackColumnHeaderView()->dispatchResizeBeganForDividerIndex(1);
    EXPECT_TRUE(c.presenters().trackList.trackColumnHeaderResizeInteractionActive());
    // The call returns the distance the divider really moved; here the full 50 is granted.
    EXPECT_EQ(c.presenters().trackList.trackColumnHeaderView()->dispatchResizeUpdateForDividerIndex(1, 50), 50);
    c.presenters().trackList.trackColumnLayout()->setViewportWidthOverride(800);
    c.presenters().trackList.updateTrackTableColumnWidths();
    // Column 1 keeps its dragged width, 139 + 50 = 189, although the viewport shrank to 800 and an
    // update was asked for during the drag.
    EXPECT_EQ(c.presenters().trackList.trackColumnLayout()->currentWidths()[1], 189);
    c.presenters().trackList.trackColumnHeaderView()->dispatchResizeEndedWithDidResize(true);
    EXPECT_FALSE(c.presenters().trackList.trackColumnHeaderResizeInteractionActive());
    // The fixture cleared this preference at the start, so a value here was stored during this
    // test.
    EXPECT_TRUE(MVStoredTrackColumnWidthRatios().has_value());

    // Another window (the settings) changes the shown columns: they are applied at once.
    ASSERT_TRUE(MVSetStoredVisibleTrackColumnIdentifiers(std::vector<std::string>{"track-duration", "track-notes"}));
    // The list was stored as duration, then notes, yet the name column is added in front and notes
    // comes before duration: the stored set chooses which columns show, not their order. The main
    // queue is not run in between, so the change has to arrive within the storing call.
    EXPECT_EQ(c.presenters().trackList.trackColumnLayout()->currentColumnIdentifiers(),
        (std::vector<std::string>{"track-name", "track-notes", "track-duration"}));
    EXPECT_EQ(f.headerColumns(), (std::vector<std::string>{"track-name", "track-notes", "track-duration"}));
}

TEST(MVMainWindowTrackTable, TheHeaderShowsTheSelectedPlaylistsSort)
{
    Fixture f;
    MVMainWindowController& c = *f.controller;
    f.show();
    c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({1}, 1);
    c.presenters().selection.refreshSelections();
    c.presenters().trackList.trackColumnHeaderView()->dispatchSortInteractionForColumnIdentifier(
        MVTrackNameColumnIdentifier);
    // Descending by name gives b before a, which is also the stored order; the indicator checked
    // next is what tells the sorted list from the unsorted one.
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackNameColumnIdentifier), "b");
    EXPECT_EQ(c.presenters().trackList.trackColumnHeaderView()->columnDescriptors()[0].sortIndicatorState,
        MVTrackSortDirectionDescending);

    // The Temporary playlist has no sort: its header shows none.
    c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({0}, 0);
    c.presenters().selection.refreshSelections();
    // The sort belongs to the playlist and not to the header, so selecting another playlist must
    // refresh the indicator that the click had set.
    EXPECT_EQ(c.presenters().trackList.trackColumnHeaderView()->columnDescriptors()[0].sortIndicatorState,
        MVTrackSortDirectionNone);
}

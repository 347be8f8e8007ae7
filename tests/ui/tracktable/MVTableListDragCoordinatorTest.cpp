/*
 * Checks drags within and between the playlist sidebar and the track table, from the data a drag
 * carries to the change its drop makes. The first fixture is itself the coordinator's host: it
 * supplies two real tables and a real working set, and logs in calls what the coordinator asks
 * for. A test usually makes the data, begins the drag, validates a point and accepts the drop,
 * with the coordinator's drag context linking the steps. The second fixture sends Qt drag events
 * to the tables instead, so that the drop support makes those calls.
 */
#include <gtest/gtest.h>

#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QUrl>

#include "../MVUITestApplication.h"
#include "tracklist/MVTrackDragPayloads.h"
#include "tracklist/MVTrackTableTestHost.h"
#include "tracklist/MVTrackTableTestItems.h"
#include "ui/tracktable/MVTableListDragCoordinator.h"
#include "ui/tracktable/MVTableListDropSupport.h"

namespace {

using MVTrackTableTest::item;
using MVTrackTableTest::titled;

// The window becomes the table's owner; the model stays the caller's. Rows are 28 px high and
// scrolled per pixel, which lets the tests name a row or an insertion line by plain arithmetic.
MVContextMenuTableView* makeList(QWidget* window, QStandardItemModel* model, int x)
{
    auto* table = new MVContextMenuTableView(window);
    table->setModel(model);
    table->setFrameShape(QFrame::NoFrame);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setDefaultSectionSize(28);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setGeometry(x, 0, 200, 400);
    return table;
}

// The main window as the drags see it: a sidebar of [Temporary, A, B, Managed], A holding
// [a, b, c, d, e] and shown in the track table.
struct MVTableListDragCoordinatorTest : ::testing::Test, MVTest::UITestApplicationFirst, MVTableListDragHost {
    // The working set is built on this host, so the host has to be declared first.
    MVTrackTableTest::Host workingSetHost;
    MVPlaylistWorkingSet workingSet{workingSetHost};
    QWidget window;
    QStandardItemModel sidebarModel;
    QStandardItemModel trackModel;
    MVContextMenuTableView* sidebar = makeList(&window, &sidebarModel, 0);
    MVContextMenuTableView* tracks = makeList(&window, &trackModel, 220);
    MVListSelectionCoordinator sidebarSelection;
    MVListSelectionCoordinator trackSelection;
    // Owned by the coordinator, which is built from it on the next line; kept here so that a test
    // can step the autoscrolling by hand.
    MVManualFrameDriver* driver = new MVManualFrameDriver;
    MVTableListDragCoordinator coordinator{*this, std::unique_ptr<MVFrameDriver>(driver)};

    // What the host was asked to do, in order, with "save" mixed in whenever the working set
    // reports a change to be saved.
    std::vector<std::string> calls;
    // The last state asked for by row. Rows shown again stay in the map as false, so an empty map
    // is not the sign that nothing is hidden.
    std::map<int64_t, bool> hiddenSidebarRows;
    std::map<int64_t, bool> hiddenTrackRows;
    std::vector<MVPlaylistItemPtr> imported;
    MVPlaylistChangeSubscription subscription;

    MVTableListDragCoordinatorTest()
    {
        workingSetHost.workingSet = &workingSet;
        // Loading no playlists still leaves Temporary at index 0, so the three added below get
        // indexes 1, 2 and 3, the numbers used throughout the tests.
        workingSet.loadPlaylists({}, std::nullopt);
        addPlaylist("A", {titled("a"), titled("b"), titled("c"), titled("d"), titled("e")});
        addPlaylist("B", {titled("x"), titled("y")});
        addPlaylist("Managed", {}, true);
        // The window's save follows the working set's changes.
        subscription = workingSet.subscribe([this](const MVPlaylistChange& change) {
            // Subscribed after the playlists went in, so filling the fixture logs no save and a
            // test can expect calls to be empty.
            if (change.needsSave()) {
                calls.push_back("save");
            }
        });
        select(1);
        window.resize(440, 400);
        window.show();
        // Lets the layout settle, so that points map correctly and the scroll ranges fit the rows.
        QCoreApplication::processEvents();
    }

    void addPlaylist(const std::string& name, std::vector<MVPlaylistItemPtr> items, bool managed = false)
    {
        // MVNotFound as the index appends the playlist, which keeps the indexes in the order of
        // the calls.
        workingSet.insertPlaylist(std::make_shared<MVPlaylist>(name, name, false, managed, std::nullopt,
                                      MVPlaylistPlaybackModePlayOnce, std::move(items)),
            MVNotFound);
        // The model has rows but no contents; the tables need no more than the count to place
        // points.
        sidebarModel.setRowCount(int(workingSet.playlists().size()));
    }

    // The index is set first because the resort works on the shown playlist, and the row count is
    // taken last from the resulting items. Call it again after changing the shown playlist's
    // items, or the table keeps its old number of rows.
    void select(int64_t playlistIndex)
    {
        workingSetHost.shownPlaylistIndex = playlistIndex;
        workingSet.resortShownPlaylist();
        trackModel.setRowCount(int(workingSet.visibleTrackItems().size()));
    }

    // Reads the playlist's own order, which differs from the table's when the table shows its
    // tracks sorted.
    std::vector<std::string> titlesOf(int64_t playlistIndex) const
    {
        std::vector<std::string> titles;
        for (const MVPlaylistItemPtr& track : workingSet.playlistAtIndex(playlistIndex)->items()) {
            titles.push_back(track->title().value_or(""));
        }
        return titles;
    }

    // The window point at `y` pixels into a list.
    QPointF at(QTableView* table, double y) const
    {
        return QPointF(table->viewport()->mapTo(&window, QPoint(20, 0))) + QPointF(0, y);
    }
    // The middle of a row, as long as the list is not scrolled: row 2 is at 2 × 28 + 14 = 70. A
    // row past the end gives a point on the blank area.
    QPointF onRow(QTableView* table, int row) const { return at(table, row * 28 + 14); }

    // The host.
    QTableView* dragHostPlaylistTable() const override { return sidebar; }
    QTableView* dragHostTrackTable() const override { return tracks; }
    MVPlaylistWorkingSet& dragHostWorkingSet() override { return workingSet; }
    MVListSelectionCoordinator* dragHostSelectionCoordinator(QTableView* table) override
    {
        // A table that is neither of the two lists has no selection coordinator.
        return table == sidebar ? &sidebarSelection : table == tracks ? &trackSelection : nullptr;
    }
    // Logs the move without making it, so the playlists keep their order and later steps of a test
    // can reuse the same row numbers. The track move below does the same.
    void movePlaylistsAtIndexes(const MVIndexSet& rows, int64_t dropRow) override
    {
        calls.push_back("move playlists " + MVListCoordinatorEncodedIndexSet(rows) + " to " + std::to_string(dropRow));
    }
    void moveTracksAtIndexes(const MVIndexSet& rows, int64_t playlistIndex, int64_t dropRow) override
    {
        calls.push_back("move tracks " + MVListCoordinatorEncodedIndexSet(rows) + " of " + std::to_string(playlistIndex)
            + " to " + std::to_string(dropRow));
    }
    bool importCopiedTrackItemsToManagedPlaylist(
        const std::vector<MVPlaylistItemPtr>& items, const MVPlaylistPtr&, int64_t playlistIndex) override
    {
        // Keeps the items for the test to count and reports success; the managed playlist itself
        // stays empty.
        imported = items;
        calls.push_back("import into " + std::to_string(playlistIndex));
        return true;
    }
    void dragHostReloadPlaylistSidebar() override { calls.push_back("reload sidebar"); }
    void dragHostReloadTrackTable() override { calls.push_back("reload tracks"); }
    void dragHostRefreshSelections() override { calls.push_back("refresh selections"); }
    void dragHostRefreshInterface() override { calls.push_back("refresh interface"); }
    void dragHostSetRowHiddenDuringDrag(QTableView* table, int64_t row, bool hidden) override
    {
        (table == sidebar ? hiddenSidebarRows : hiddenTrackRows)[row] = hidden;
    }

    bool anyHidden(const std::map<int64_t, bool>& rows) const
    {
        return std::any_of(rows.begin(), rows.end(), [](const auto& entry) { return entry.second; });
    }
    std::unique_ptr<QMimeData> dragOf(QTableView* table, const MVIndexSet& rows)
    {
        return coordinator.mimeDataForRows(table, rows);
    }
};

} // namespace

TEST_F(MVTableListDragCoordinatorTest, TheTemporaryPlaylistNeverDragsAndNothingLandsBeforeIt)
{
    // One Temporary row refuses the whole drag; row 1 is not dragged on its own.
    EXPECT_EQ(dragOf(sidebar, {0, 1}), nullptr);
    auto data = dragOf(sidebar, {1, 2});
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data(MVPlaylistDragPasteboardType), "1,2");
    EXPECT_FALSE(data->hasFormat(MVTrackDragPasteboardType));
    EXPECT_FALSE(data->hasUrls());

    // The drag begins with row 2 although the data lists 1 and 2. The move logged below names row
    // 2 alone, so the context's rows count, not the payload's.
    coordinator.beginDraggingState(sidebar, {2});
    // The top edge would be insertion row 0; it is raised to 1, just below Temporary, and the drop
    // is still allowed.
    EXPECT_EQ(coordinator.validateDrop(sidebar, data.get(), sidebar, at(sidebar, 0)), Qt::MoveAction);
    EXPECT_EQ(coordinator.dragContext()->targetDropRow, 1);
    EXPECT_EQ(coordinator.dropIndicator(sidebar).row, 1);
    EXPECT_TRUE(coordinator.acceptDrop(sidebar, data.get(), sidebar, at(sidebar, 0)));
    EXPECT_EQ(calls.back(), "move playlists 2 to 1");
    // Accepting ends the drag by itself: context and indicator are cleared without
    // draggingSessionDidEnd.
    EXPECT_EQ(coordinator.dragContext(), nullptr);
    EXPECT_EQ(coordinator.dropIndicator(sidebar).row, -1);
}

TEST_F(MVTableListDragCoordinatorTest, MovesThatChangeNothingAreRefused)
{
    struct Case {
        MVIndexSet rows;
        int64_t dropRow;
        bool noOp;
    };
    // Drop rows are gaps between rows, 0 to 5 for the five tracks. A contiguous block stays where
    // it is when dropped at its start, inside it or just after it, so {2, 3} ignores 2, 3 and 4. A
    // block with a hole is pulled together by the drop, so {1, 3} to 2 is a real move.
    const Case cases[] = {
        {{2, 3}, 2, true},
        {{2, 3}, 3, true},
        {{2, 3}, 4, true},
        {{2, 3}, 5, false}, // [a, b, e, c, d]
        {{1, 3}, 2, false}, // not contiguous: [a, b, d, c, e]
        {{7, 8}, 2, true}, // past the end
        {{}, 2, true},
        {{2}, 6, true},
        {{2}, -1, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(MVListCoordinatorEncodedIndexSet(item.rows) + " to " + std::to_string(item.dropRow));
        EXPECT_EQ(MVTableListDragCoordinator::isNoOpMove(item.rows, item.dropRow, 5), item.noOp);
    }
    // The index of the first moved row once the dragged rows are taken out: both 2 and 3 lie above
    // gap 5, so 5 − 2 = 3. For {1, 3} to 2 just row 1 lies above, so 2 − 1 = 1.
    EXPECT_EQ(MVTableListDragCoordinator::adjustedDropDestination({2, 3}, 5), 3);
    EXPECT_EQ(MVTableListDragCoordinator::adjustedDropDestination({1, 3}, 2), 1);

    // Through the drag: rows 2 and 3 over insertion rows 2 … 5 of the track table.
    auto data = dragOf(tracks, {2, 3});
    coordinator.beginDraggingState(tracks, {2, 3});
    for (int row : {2, 3, 4}) {
        // A multiple of 28 is the top edge of a row and so falls exactly on the insertion line
        // before it.
        EXPECT_EQ(coordinator.validateDrop(tracks, data.get(), tracks, at(tracks, row * 28)), Qt::IgnoreAction) << row;
    }
    EXPECT_EQ(coordinator.validateDrop(tracks, data.get(), tracks, at(tracks, 5 * 28)), Qt::MoveAction);
    EXPECT_TRUE(coordinator.acceptDrop(tracks, data.get(), tracks, at(tracks, 5 * 28)));
    // The host gets the gap as it was before the rows are removed, 5, and not the adjusted 3.
    EXPECT_EQ(calls.back(), "move tracks 2,3 of 1 to 5");

    // A no-op that reaches acceptance is answered yes and changes nothing.
    calls.clear();
    coordinator.beginDraggingState(tracks, {2, 3});
    EXPECT_TRUE(coordinator.acceptDrop(tracks, data.get(), tracks, at(tracks, 3 * 28)));
    // Looks for moves alone, since ending the drag may still log refreshes.
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const auto& call) { return call.rfind("move", 0) == 0; }), 0);
}

TEST_F(MVTableListDragCoordinatorTest, InsertionRowKeepsHalfAPixelOfHysteresis)
{
    // The middle of row 0, at 14, divides gap 0 from gap 1. Coming from gap 0, the pointer has to
    // be half a pixel past it: 14.2 stays at 0 and 14.6 goes to 1. Back from gap 1, 13.9 is
    // enough.
    EXPECT_EQ(coordinator.proposedDropRow(tracks, at(tracks, 14.2), 0), 0);
    EXPECT_EQ(coordinator.proposedDropRow(tracks, at(tracks, 14.6), 0), 1);
    EXPECT_EQ(coordinator.proposedDropRow(tracks, at(tracks, 13.9), 1), 0);
    // With no earlier gap to hold on to, the plain middle decides, so the same 14.2 now gives 1.
    EXPECT_EQ(coordinator.proposedDropRow(tracks, at(tracks, 14.2), MVNotFound), 1);
    EXPECT_EQ(coordinator.proposedDropRow(tracks, at(tracks, -30), MVNotFound), 0);
    // Five rows end at 140, so the blank area below them means the end of the list.
    EXPECT_EQ(coordinator.proposedDropRow(tracks, at(tracks, 390), MVNotFound), 5);
    select(3); // the empty managed playlist
    // With no rows the answer is 0, whatever the earlier gap was.
    EXPECT_EQ(coordinator.proposedDropRow(tracks, at(tracks, 100), 2), 0);
    // The sidebar never offers a row before the Temporary playlist.
    EXPECT_EQ(coordinator.clampedDropRow(sidebar, 0), 1);
    // Four playlists leave gap 4, after the last, as the highest.
    EXPECT_EQ(coordinator.clampedDropRow(sidebar, 9), 4);
}

TEST_F(MVTableListDragCoordinatorTest, TracksOverTheSidebarAreCopiedOntoAnotherPlaylist)
{
    // Playlist 1 is shown, so rows 0 and 1 are a and b.
    auto data = dragOf(tracks, {0, 1});
    coordinator.beginDraggingState(tracks, {0, 1});
    EXPECT_FALSE(anyHidden(hiddenTrackRows)); // dragged track rows stay visible

    // Playlist 1 is where the tracks come from, and copying them onto it is refused. The refusal
    // also leaves no indicator behind.
    EXPECT_EQ(coordinator.validateDrop(sidebar, data.get(), tracks, onRow(sidebar, 1)), Qt::IgnoreAction); // own
    EXPECT_EQ(coordinator.dropIndicator(sidebar).row, -1);
    EXPECT_EQ(coordinator.validateDrop(sidebar, data.get(), tracks, onRow(sidebar, 8)), Qt::IgnoreAction); // blank
    // Temporary cannot be dragged, but it does take tracks.
    EXPECT_EQ(coordinator.validateDrop(sidebar, data.get(), tracks, onRow(sidebar, 0)), Qt::CopyAction); // Temporary
    EXPECT_EQ(coordinator.validateDrop(sidebar, data.get(), tracks, onRow(sidebar, 2)), Qt::CopyAction);
    EXPECT_EQ(coordinator.dropIndicator(sidebar).row, 2);
    // Tracks land on a playlist as a whole, so the indicator marks the row and not a gap between
    // rows.
    EXPECT_EQ(coordinator.dropIndicator(sidebar).position, MVTableDropPosition::On);

    EXPECT_TRUE(coordinator.acceptDrop(sidebar, data.get(), tracks, onRow(sidebar, 2)));
    // The copies go after the tracks already there, in the order of the dragged rows.
    EXPECT_EQ(titlesOf(2), (std::vector<std::string>{"x", "y", "a", "b"}));
    // Copies with identities of their own: what plays or is edited in one playlist is not the other's.
    EXPECT_NE(workingSet.playlistAtIndex(2)->items()[2], workingSet.playlistAtIndex(1)->items()[0]);
    // The whole log in order: the sidebar is reloaded and the interface refreshed once, and the
    // working set's change asks for a single save. No track move is among them, since the source
    // keeps its tracks.
    EXPECT_EQ(calls, (std::vector<std::string>{"reload sidebar", "refresh interface", "save"}));
    EXPECT_EQ(titlesOf(1).size(), 5u);

    // A managed playlist takes them through its import.
    EXPECT_EQ(coordinator.validateDrop(sidebar, data.get(), tracks, onRow(sidebar, 3)), Qt::CopyAction);
    // The host's import is called here in place of a direct insertion, with the playlist's index
    // and both tracks.
    EXPECT_TRUE(coordinator.acceptDrop(sidebar, data.get(), tracks, onRow(sidebar, 3)));
    EXPECT_EQ(calls.back(), "import into 3");
    EXPECT_EQ(imported.size(), 2u);
}

TEST_F(MVTableListDragCoordinatorTest, ASortedTableDragsTheTracksItShows)
{
    // Shown in reverse: rows 0 and 1 are e and d.
    auto& playlist = *workingSet.playlistAtIndex(1);
    // Changes the shown order alone; the playlist keeps a to e. Rows must therefore be looked up
    // among the visible items, or the drag would carry a and b.
    workingSet.showTrackItemsInOrder({playlist.items().rbegin(), playlist.items().rend()});
    auto data = dragOf(tracks, {0, 1});
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 2);
    // The file need not exist: the URL is made from the track's path.
    EXPECT_EQ(urls[0].toLocalFile(), "/nonexistent/e.wav");
    EXPECT_EQ(urls[1].toLocalFile(), "/nonexistent/d.wav");

    ASSERT_EQ(coordinator.validateDrop(sidebar, data.get(), tracks, onRow(sidebar, 2)), Qt::CopyAction);
    EXPECT_TRUE(coordinator.acceptDrop(sidebar, data.get(), tracks, onRow(sidebar, 2)));
    // B receives the tracks in the order in which the table showed them.
    EXPECT_EQ(titlesOf(2), (std::vector<std::string>{"x", "y", "e", "d"}));
}

TEST_F(MVTableListDragCoordinatorTest, EachFileTravelsOnceEvenWhenTwoRowsShowIt)
{
    const auto first = item("/music/one.wav");
    // Another spelling of the first path. Comparing the strings as they stand would put the same
    // file into the drag twice.
    const auto again = item("/music/./one.wav");
    const auto other = item("/music/two.wav");
    // The items are replaced before select, which takes the visible items and the row count from
    // them.
    workingSet.playlistAtIndex(2)->setItems({first, other, again});
    select(2);
    auto data = dragOf(tracks, {0, 1, 2});
    const QList<QUrl> urls = data->urls();
    // Three rows give two files, with the first appearance keeping its place.
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0].toLocalFile(), "/music/one.wav");
    EXPECT_EQ(urls[1].toLocalFile(), "/music/two.wav");
    // Starts at 0 so that the 2 expected below can come from the decoding alone.
    int64_t source = 0;
    // The rows are not reduced along with the files: a reorder has to move all three.
    EXPECT_EQ(MVListCoordinatorDecodedTrackDragIndexes(data->data(MVTrackDragPasteboardType).toStdString(), &source),
        (MVIndexSet{0, 1, 2}));
    EXPECT_EQ(source, 2);
}

TEST_F(MVTableListDragCoordinatorTest, DraggedSidebarRowsHideUntilTheDragEndsHoweverItEnds)
{
    // The two endings without a branch of their own both run through draggingSessionDidEnd. The
    // hidden rows are kept from one round to the next, so a round that left some hidden would fail
    // here.
    for (const std::string ending : {"drop", "outside", "cancel", "stop"}) {
        SCOPED_TRACE(ending);
        auto data = dragOf(sidebar, {1, 2});
        coordinator.beginDraggingState(sidebar, {1, 2});
        EXPECT_TRUE(hiddenSidebarRows[1]);
        EXPECT_TRUE(hiddenSidebarRows[2]);
        EXPECT_FALSE(hiddenSidebarRows[3]);
        if (ending == "drop") {
            // The gap after Managed, 4 × 28 = 112, lies past both dragged rows, so this is a real
            // move.
            ASSERT_EQ(coordinator.validateDrop(sidebar, data.get(), sidebar, at(sidebar, 4 * 28)), Qt::MoveAction);
            // No draggingSessionDidEnd follows, so accepting has to show the hidden rows again on
            // its own.
            EXPECT_TRUE(coordinator.acceptDrop(sidebar, data.get(), sidebar, at(sidebar, 4 * 28)));
        } else if (ending == "stop") {
            coordinator.stop();
        } else {
            coordinator.draggingSessionDidEnd(sidebar, Qt::IgnoreAction);
        }
        EXPECT_FALSE(anyHidden(hiddenSidebarRows));
        EXPECT_EQ(coordinator.dragContext(), nullptr);
        // The selection coordinator holds the dragged rows as well and has to let go of them at
        // every ending.
        EXPECT_TRUE(sidebarSelection.draggingIndexes().empty());
    }
}

TEST_F(MVTableListDragCoordinatorTest, DragsFromOutsideAreRefusedWithoutAContext)
{
    // A payload in the track drag's own format, so the source is the one thing that can give it
    // away.
    QMimeData foreign;
    foreign.setData(MVTrackDragPasteboardType, R"({"sourcePlaylistIndex":1,"rows":[0,1]})");
    QWidget stranger;
    // Qt reports a null source for a drag from another program; the stranger is a widget of this
    // program that is neither list.
    for (const QObject* source : {static_cast<const QObject*>(nullptr), static_cast<const QObject*>(&stranger)}) {
        EXPECT_EQ(coordinator.validateDrop(tracks, &foreign, source, at(tracks, 5 * 28)), Qt::IgnoreAction);
        EXPECT_EQ(coordinator.dragContext(), nullptr);
        EXPECT_EQ(coordinator.validateDrop(sidebar, &foreign, source, onRow(sidebar, 2)), Qt::IgnoreAction);
        // Accepting is tried as well, because a drop must be refused on its own account and not
        // just because validation came first.
        EXPECT_FALSE(coordinator.acceptDrop(sidebar, &foreign, source, onRow(sidebar, 2)));
        EXPECT_FALSE(coordinator.acceptDrop(tracks, &foreign, source, at(tracks, 5 * 28)));
    }
    EXPECT_EQ(titlesOf(2).size(), 2u);
    EXPECT_TRUE(calls.empty());

    // The same payload from our track table, whose start we did not see, gets a context.
    EXPECT_EQ(coordinator.validateDrop(tracks, &foreign, tracks, at(tracks, 5 * 28)), Qt::MoveAction);
    ASSERT_NE(coordinator.dragContext(), nullptr);
    EXPECT_EQ(coordinator.dragContext()->sourcePlaylistIndex, 1);
    EXPECT_TRUE(coordinator.acceptDrop(tracks, &foreign, tracks, at(tracks, 5 * 28)));
    EXPECT_EQ(calls.back(), "move tracks 0,1 of 1 to 5");

    // A playlist drag never lands on the track table.
    auto playlists = dragOf(sidebar, {1});
    EXPECT_EQ(coordinator.validateDrop(tracks, playlists.get(), sidebar, at(tracks, 28)), Qt::IgnoreAction);
}

TEST_F(MVTableListDragCoordinatorTest, RowsPastTheEndAndStaleContextsAreRefused)
{
    QMimeData past;
    // The playlist has five tracks, rows 0 to 4, so both of these rows are past its end.
    past.setData(MVTrackDragPasteboardType, R"({"sourcePlaylistIndex":1,"rows":[7,8]})");
    EXPECT_EQ(coordinator.validateDrop(tracks, &past, tracks, at(tracks, 28)), Qt::IgnoreAction);
    EXPECT_EQ(coordinator.validateDrop(sidebar, &past, tracks, onRow(sidebar, 2)), Qt::IgnoreAction);
    // Clears whatever the two attempts left, so that the next part starts without a context.
    coordinator.draggingSessionDidEnd(tracks, Qt::IgnoreAction);

    // The track table shows another playlist by now: the drag's context no longer applies.
    auto data = dragOf(tracks, {0});
    coordinator.beginDraggingState(tracks, {0});
    // The context still names playlist 1 while the table shows playlist 2. Row 0 now means x
    // instead of a, so following it would move the wrong track.
    select(2);
    EXPECT_EQ(coordinator.validateDrop(tracks, data.get(), tracks, at(tracks, 2 * 28)), Qt::IgnoreAction);
}

TEST_F(MVTableListDragCoordinatorTest, AutoscrollMovesTheInsertionLineWithTheRows)
{
    for (int index = 0; index < 60; ++index) {
        // Adds one track by replacing the whole list with a longer copy; 60 rounds make 65 tracks.
        workingSet.playlistAtIndex(1)->setItems([&] {
            auto items = workingSet.playlistAtIndex(1)->items();
            items.push_back(titled("more"));
            return items;
        }());
    }
    select(1);
    QCoreApplication::processEvents(); // the scroll range follows the new rows
    // 65 rows take 1820 px, so the range ends at 1420 and 600 can be reached. The assertion below
    // would catch a range that has not yet grown.
    tracks->verticalScrollBar()->setValue(600);
    ASSERT_EQ(tracks->verticalScrollBar()->value(), 600);
    auto data = dragOf(tracks, {0});
    coordinator.beginDraggingState(tracks, {0});
    // One pixel below the top edge is inside the autoscroll zone, and validating the drop is what
    // starts the scrolling.
    ASSERT_EQ(coordinator.validateDrop(tracks, data.get(), tracks, at(tracks, 1)), Qt::MoveAction);
    const int64_t before = coordinator.dragContext()->targetDropRow;
    for (int tick = 0; tick < 30; ++tick) {
        // No further drag event is sent. The pointer rests while about 77 px of rows, over two of
        // them, pass beneath it, so the coordinator has to work out the gap again from the last
        // point as it scrolls.
        driver->step(tick);
    }
    EXPECT_LT(tracks->verticalScrollBar()->value(), 600);
    EXPECT_LT(coordinator.dragContext()->targetDropRow, before);
    coordinator.draggingSessionDidEnd(tracks, Qt::MoveAction);
    // The end of the session has to stop the driver, or the list would go on scrolling after the
    // drag.
    EXPECT_FALSE(driver->isRunning());
}

namespace {

// The lists with their drop support, as the main window attaches them.
struct MVTableListDropSupportTest : MVTableListDragCoordinatorTest {
    // Built on the coordinator of the base fixture, which is complete by the time this member is
    // constructed.
    MVTableListDropSupport support{coordinator};
    // What the resolver below answers. The events in these tests are made by hand with no running
    // QDrag behind them, so they carry no source; a test sets it here, and null stands for another
    // program.
    const QObject* dragSource = nullptr;

    MVTableListDropSupportTest()
    {
        support.attachTable(sidebar, true);
        support.attachTable(tracks, false);
        support.setSourceResolver([this](const QDropEvent*) { return dragSource; });
    }

    // Sends a drag move (or a drop) at `location` (window coordinates) to a list's viewport.
    bool send(QTableView* table, QEvent::Type type, const QMimeData* data, QPointF location,
        Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction)
    {
        // Events carry positions in the coordinates of the widget they are sent to, while the
        // tests work in window coordinates.
        const QPointF position = table->viewport()->mapFrom(&window, location);
        if (type != QEvent::DragEnter) {
            // Qt hands moves and drops to the widget that took the last drag entry.
            QDragEnterEvent enter(position.toPoint(), offered, data, Qt::LeftButton, Qt::NoModifier);
            // The result of this extra entry is not recorded; lastAction and the returned value
            // belong to the event that was asked for.
            QCoreApplication::sendEvent(table->viewport(), &enter);
        }
        if (type == QEvent::Drop) {
            QDropEvent drop(position, offered, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(table->viewport(), &drop);
            // Read after delivery, because the handlers answer by changing the event.
            lastAction = drop.dropAction();
            return drop.isAccepted();
        }
        // The type is passed on, so this path serves an entry as well as a move. Its position is
        // rounded to whole pixels, while the drop above keeps its fraction.
        QDragMoveEvent move(position.toPoint(), offered, data, Qt::LeftButton, Qt::NoModifier, type);
        QCoreApplication::sendEvent(table->viewport(), &move);
        lastAction = move.dropAction();
        return move.isAccepted();
    }
    Qt::DropAction lastAction = Qt::IgnoreAction;
};

} // namespace

TEST_F(MVTableListDropSupportTest, DragEventsOverTheListsGoThroughTheCoordinator)
{
    auto data = dragOf(tracks, {0, 1});
    // Begins the session as a real table drag would, so the later moves find a context.
    coordinator.draggingSessionWillBegin(tracks, {0, 1});
    dragSource = tracks;
    EXPECT_TRUE(send(sidebar, QEvent::DragEnter, data.get(), onRow(sidebar, 2)));
    EXPECT_TRUE(send(sidebar, QEvent::DragMove, data.get(), onRow(sidebar, 2)));
    EXPECT_EQ(lastAction, Qt::CopyAction);
    EXPECT_EQ(coordinator.dropIndicator(sidebar).row, 2);
    ASSERT_NE(support.dropIndicatorOverlay(sidebar), nullptr);
    EXPECT_FALSE(send(sidebar, QEvent::DragMove, data.get(), onRow(sidebar, 1))); // their own playlist
    // The refusal just before must not end the drag: back on B, the same drag is accepted again.
    EXPECT_TRUE(send(sidebar, QEvent::DragMove, data.get(), onRow(sidebar, 2)));
    EXPECT_TRUE(send(sidebar, QEvent::Drop, data.get(), onRow(sidebar, 2)));
    EXPECT_EQ(titlesOf(2), (std::vector<std::string>{"x", "y", "a", "b"}));

    // A reorder within the track table, offered as a copy only, is still made.
    coordinator.draggingSessionWillBegin(tracks, {0});
    EXPECT_TRUE(send(tracks, QEvent::DragMove, data.get(), at(tracks, 3 * 28), Qt::CopyAction));
    // A reorder is a move by nature, but the answer has to be one of the offered actions, so copy
    // is reported while the host is asked for a move.
    EXPECT_EQ(lastAction, Qt::CopyAction);
    EXPECT_TRUE(send(tracks, QEvent::Drop, data.get(), at(tracks, 3 * 28), Qt::CopyAction));
    EXPECT_EQ(calls.back(), "move tracks 0 of 1 to 3");
}

TEST_F(MVTableListDropSupportTest, EventsFromOtherProgramsAreRefused)
{
    QMimeData foreign;
    foreign.setData(MVTrackDragPasteboardType, R"({"sourcePlaylistIndex":1,"rows":[0]})");
    // Null is how a drag from another program appears.
    dragSource = nullptr;
    // For the entry the action is what counts; whether it was accepted is left open.
    send(sidebar, QEvent::DragEnter, &foreign, onRow(sidebar, 2));
    EXPECT_EQ(lastAction, Qt::IgnoreAction);
    EXPECT_FALSE(send(sidebar, QEvent::DragMove, &foreign, onRow(sidebar, 2)));
    EXPECT_FALSE(send(sidebar, QEvent::Drop, &foreign, onRow(sidebar, 2)));
    // Sent without relying on the refused moves, since the track table has to turn the drop down
    // by itself.
    EXPECT_FALSE(send(tracks, QEvent::Drop, &foreign, at(tracks, 3 * 28)));
    EXPECT_EQ(titlesOf(2).size(), 2u);
    EXPECT_TRUE(calls.empty());

    QMimeData files; // files from a file manager are the window's to take, not the lists'
    files.setUrls({QUrl::fromLocalFile("/music/one.wav")});
    EXPECT_FALSE(send(tracks, QEvent::DragEnter, &files, at(tracks, 28)));
}

TEST_F(MVTableListDropSupportTest, ATableDragCarriesRowsFilesAndAPictureAndOffersOthersACopy)
{
    Qt::DropActions offered;
    bool hadPicture = false;
    QList<QUrl> urls;
    // Takes the place of running the QDrag, which would wait for a real pointer. The runner plays
    // the pointer's part: it moves over B, drops there and returns the resulting action.
    tracks->setDragRunner([&](QDrag* drag, Qt::DropActions actions) {
        offered = actions;
        hadPicture = !drag->pixmap().isNull();
        // Copied out here, because the checks come after the drag is over.
        urls = drag->mimeData()->urls();
        EXPECT_NE(coordinator.dragContext(), nullptr); // the drag began before it runs
        // Set inside the runner, so the events sent next are taken as coming from the track table.
        dragSource = tracks;
        send(sidebar, QEvent::DragMove, drag->mimeData(), onRow(sidebar, 2), actions);
        return send(sidebar, QEvent::Drop, drag->mimeData(), onRow(sidebar, 2), actions) ? Qt::CopyAction
                                                                                         : Qt::IgnoreAction;
    });
    tracks->selectRowIndexes({1, 2});
    ASSERT_TRUE(tracks->performManualDrag({1, 2}));
    // A track drag offers a copy and nothing else, so no receiver is told that it may take the
    // files away. Reordering inside the table has to work with that offer.
    EXPECT_EQ(offered, Qt::DropActions(Qt::CopyAction));
    EXPECT_TRUE(hadPicture);
    EXPECT_EQ(urls.size(), 2);
    // Rows 1 and 2 are b and c, appended to B by the drop inside the runner.
    EXPECT_EQ(titlesOf(2), (std::vector<std::string>{"x", "y", "b", "c"}));
    EXPECT_EQ(coordinator.dragContext(), nullptr); // ended

    // The sidebar's drags move playlists and offer nothing to other programs; Temporary never drags.
    sidebar->setDragRunner([&](QDrag*, Qt::DropActions actions) {
        offered = actions;
        return Qt::IgnoreAction;
    });
    // Row 0 is Temporary, so there is nothing to drag and the call reports that no drag took
    // place.
    EXPECT_FALSE(sidebar->performManualDrag({0, 1}));
    // True although the runner answers IgnoreAction: the result says that a drag ran, not that it
    // was dropped anywhere.
    ASSERT_TRUE(sidebar->performManualDrag({1, 2}));
    EXPECT_EQ(offered, Qt::DropActions(Qt::MoveAction));
    // Nothing was dropped, so it is the end of the session that has to show rows 1 and 2 again.
    EXPECT_FALSE(anyHidden(hiddenSidebarRows));
}

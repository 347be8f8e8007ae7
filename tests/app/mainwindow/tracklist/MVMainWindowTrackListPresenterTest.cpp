// The track list presenter on its own: a stand-in window answers its host and the list
// coordinator's, a recording fake stands for the window's selections, and the working set, the
// playback session and the playlist commands are real. No window is built: what is checked is
// which item a row stands for after the view sorted or moved it, and which rows are drawn again.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/tracklist/MVMainWindowListCoordinator.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "app/mainwindow/tracklist/MVTrackListSelection.h"
#include "library/MVPlaylist.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistCommands.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "ui/controls/MVListSelectionCoordinator.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace {

// What the presenter asks of the window's selections, kept as the last request left it.
class RecordedSelection final : public MVTrackListSelection {
public:
    int64_t selectedPlaylistIndex() const override { return playlist; }
    int64_t currentTrackIndex() const override { return current; }
    void setCurrentTrackIndex(int64_t index) override { current = index; }
    void setSelectedPlaylistIndex(int64_t index) override { playlist = index; }
    int64_t applyProgrammaticPlaylistSelectionIndexes(const MVIndexSet&, int64_t activeRow) override
    {
        return activeRow;
    }
    void applyActivatedPlaylistSelectionUpdate(const std::optional<MVTableListSelectionUpdate>&) override { }
    MVTableListSelectionUpdate applyProgrammaticTrackSelectionIndexes(
        const MVIndexSet& indexes, int64_t activeRow, int64_t) override
    {
        rows = indexes;
        current = activeRow;
        MVTableListSelectionUpdate update;
        update.selectionIndexes = indexes;
        update.activeRow = activeRow;
        return update;
    }
    void applyResolvedTrackSelectionUpdate(
        const std::optional<MVTableListSelectionUpdate>&, int64_t manualTrackIndex, int64_t) override
    {
        rememberedTrack = manualTrackIndex;
    }
    void clearProgrammaticTrackSelectionForPlaylistAtIndex(int64_t) override
    {
        rows.clear();
        current = MVNotFound;
        rememberedTrack = MVNotFound;
    }
    void refreshSelections() override { ++refreshes; }

    MVIndexSet rows;
    int64_t playlist = MVNotFound;
    int64_t current = MVNotFound;
    int64_t rememberedTrack = MVNotFound;
    int refreshes = 0;
};

class StandInWindow final : public MVPlaylistWorkingSetHost, public MVMainWindowTrackListPresenterHost {
public:
    StandInWindow()
        : workingSet(*this)
        , session(workingSet)
        , commands(workingSet, session, [] {})
        , coordinator(workingSet)
        , trackList(*this, termination, workingSet, session, commands, coordinator, selection)
    {
    }

    // The track list's host: no window, no menus, no fades.
    bool trackListWindowWasPresented() const override { return false; }
    bool trackListHidesDeferredContentForReveal() const override { return false; }
    std::shared_ptr<MVInterfaceClock> trackListInterfaceClock() const override { return nullptr; }
    QMenu* trackListTrackContextMenu() override { return nullptr; }
    QMenu* trackListPlaylistContextMenu() override { return nullptr; }
    void trackListRefreshInterface(bool) override { }
    bool trackListImportCopiedTrackItems(const std::vector<MVPlaylistItemPtr>&, int64_t) override { return false; }
    // The working set's host: the sidebar's selected row.
    int64_t workingSetSelectedPlaylistIndex() const override { return shownPlaylistIndex; }

    int64_t shownPlaylistIndex = MVNotFound;
    MVWindowTermination termination;
    MVPlaylistWorkingSet workingSet;
    MVPlaybackSession session;
    MVPlaylistCommands commands;
    MVMainWindowListCoordinator coordinator;
    RecordedSelection selection;
    MVMainWindowTrackListPresenter trackList;
};

MVPlaylistPtr playlist(const std::string& identifier, const std::vector<std::string>& titles)
{
    std::vector<MVPlaylistItemPtr> items;
    for (const std::string& title : titles) {
        items.push_back(MVPlaylistItem::createWithFileURL(
            MVURL::fileURLWithPath("/m/" + title + ".wav"), title, 1, true, std::nullopt));
    }
    return std::make_shared<MVPlaylist>(identifier, identifier, false, MVPlaylistPlaybackModeSequential, items);
}

// The Temporary playlist (index 0), A (index 1: c a d b, shown) and B (index 2: x).
void showPlaylists(StandInWindow& window)
{
    window.workingSet.loadPlaylists({playlist("A", {"c", "a", "d", "b"}), playlist("B", {"x"})}, std::nullopt);
    window.shownPlaylistIndex = 1;
    window.workingSet.resortShownPlaylist();
}

std::string visibleTitles(const StandInWindow& window)
{
    std::string titles;
    for (const MVPlaylistItemPtr& item : window.workingSet.visibleTrackItems()) {
        titles += item->title().value_or("?");
    }
    return titles;
}

// The rows each dataChanged since the spy began covered, all together.
std::set<int> redrawnRows(const QSignalSpy& spy)
{
    std::set<int> rows;
    for (const QList<QVariant>& arguments : spy) {
        const auto top = arguments.at(0).value<QModelIndex>();
        const auto bottom = arguments.at(1).value<QModelIndex>();
        for (int row = top.row(); row <= bottom.row(); ++row) {
            rows.insert(row);
        }
    }
    return rows;
}

} // namespace

TEST(MVMainWindowTrackListPresenter, ADoubleClickedRowAsksToPlayTheItemItShowsInAnyOrder)
{
    MVTest::appTestApplication();
    StandInWindow window;
    showPlaylists(window);
    const MVPlaylistPtr shown = window.workingSet.playlistAtIndex(1);
    QSignalSpy requests(&window.trackList, &MVMainWindowTrackListPresenter::trackPlayRequested);

    // The playlist's own order, then sorted by title both ways: each row plays its own item.
    for (const char* order : {"cadb", "dcba", "abcd"}) {
        SCOPED_TRACE(order);
        ASSERT_EQ(visibleTitles(window), order);
        for (int64_t row = 0; row < 4; ++row) {
            requests.clear();
            window.trackList.handleTrackRowSecondaryActivationRequestForRow(row);
            ASSERT_EQ(requests.count(), 1);
            const int64_t track = requests.at(0).at(0).toLongLong();
            EXPECT_EQ(requests.at(0).at(1).toLongLong(), 1);
            ASSERT_GE(track, 0);
            ASSERT_LT(track, 4);
            EXPECT_EQ(shown->items()[size_t(track)], window.workingSet.visibleTrackItems()[size_t(row)]);
        }
        window.trackList.toggleTrackSortForColumnIdentifier(MVTrackNameColumnIdentifier);
    }
    requests.clear();
    window.trackList.handleTrackRowSecondaryActivationRequestForRow(4);
    EXPECT_EQ(requests.count(), 0) << "a row past the list plays nothing";
}

TEST(MVMainWindowTrackListPresenter, TheNowPlayingMarkRedrawsOnlyTheRowsItLeavesAndReaches)
{
    MVTest::appTestApplication();
    StandInWindow window;
    showPlaylists(window);
    const std::vector<MVPlaylistItemPtr> a = window.workingSet.playlistAtIndex(1)->items();
    const MVPlaylistItemPtr x = window.workingSet.playlistAtIndex(2)->items()[0];
    QSignalSpy redraws(window.trackList.trackTableModel(), &QAbstractItemModel::dataChanged);

    struct Step {
        const char* name;
        MVPlaylistItemPtr item;
        std::string playlist;
        std::set<int> redrawn;
    };
    const Step steps[] = {
        {"the first item to play", a[1], "A", {1}},
        {"another item of the shown playlist", a[3], "A", {1, 3}},
        {"the same item again", a[3], "A", {}},
        {"an item of a playlist not shown", x, "B", {3}},
        {"back to the shown playlist", a[0], "A", {0}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        redraws.clear();
        window.session.play(step.item, step.playlist);
        EXPECT_EQ(redrawnRows(redraws), step.redrawn);
    }
    // A detached item stands in no row, even one whose item the shown playlist holds: the mark
    // leaves row 0 and reaches none.
    redraws.clear();
    window.session.playDetached(a[2], "A", 2);
    EXPECT_EQ(redrawnRows(redraws), std::set<int>{0});
    for (int row = 0; row < int(a.size()); ++row) {
        EXPECT_FALSE(window.trackList.trackTableModel()->index(row, 0).data(MVTrackTableModel::NowPlayingRole).toBool())
            << row;
    }
}

TEST(MVMainWindowTrackListPresenter, SortingKeepsTheTrackSelectionOnItsItem)
{
    MVTest::appTestApplication();
    StandInWindow window;
    showPlaylists(window);
    // "a", the playlist's second track, selected in the playlist's own order.
    window.coordinator.trackSelectionCoordinator().setSelectionIndexes({1});
    window.selection.current = 1;

    // Each click on the title column goes on in the cycle none → descending → ascending → none.
    struct Step {
        const char* order;
        int64_t row;
    };
    for (const Step& step : {Step{"dcba", 3}, Step{"abcd", 0}, Step{"cadb", 1}}) {
        SCOPED_TRACE(step.order);
        window.trackList.toggleTrackSortForColumnIdentifier(MVTrackNameColumnIdentifier);
        ASSERT_EQ(visibleTitles(window), step.order);
        EXPECT_EQ(window.selection.rows, MVIndexSet{step.row});
        EXPECT_EQ(window.selection.current, step.row);
        EXPECT_EQ(window.selection.rememberedTrack, 1) << "remembered in the playlist's own order";
        window.coordinator.trackSelectionCoordinator().setSelectionIndexes(window.selection.rows);
    }
}

TEST(MVMainWindowTrackListPresenter, MovingTracksKeepsTheSelectionOnTheMovedItems)
{
    MVTest::appTestApplication();
    StandInWindow window;
    showPlaylists(window);
    // "c" and "a" selected, "a" the current row; both go to the end.
    window.coordinator.applyProgrammaticTrackSelectionUpdate({0, 1}, 1);
    window.selection.current = 1;

    window.trackList.moveTracksAtIndexes({0, 1}, 1, 4);

    EXPECT_EQ(visibleTitles(window), "dbca");
    EXPECT_EQ(window.coordinator.trackSelectionCoordinator().selectionIndexes(), (MVIndexSet{2, 3}));
    EXPECT_EQ(window.selection.current, 3);
}

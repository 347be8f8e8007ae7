// The selection presenter on its own, with a stand-in window: a refresh brings back the
// remembered track of a playlist shown again after it left the sidebar's selection, keeps the
// track selection while the shown playlist stays selected, and asks the lists to reload once;
// a track selection is remembered by the item's index in the playlist's own order, whatever
// order the table shows; a right-click on a sidebar row is heard once.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/tracklist/MVMainWindowListCoordinator.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionPresenter.h"
#include "library/MVPlaylist.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/controls/MVListSelectionCoordinator.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"

namespace {

class StandInWindow final : public MVPlaylistWorkingSetHost {
public:
    StandInWindow()
        : workingSet(*this)
        , coordinator(workingSet)
        , selection(workingSet, coordinator)
    {
    }

    // As the window answers: the presenter's selected playlist.
    int64_t workingSetSelectedPlaylistIndex() const override { return selection.selectedPlaylistIndex(); }

    // Shows the playlists with `active` active, as a click in the sidebar would, and refreshes.
    void showPlaylists(const MVIndexSet& playlists, int64_t active)
    {
        selection.applyProgrammaticPlaylistSelectionIndexes(playlists, active);
        selection.refreshSelections();
    }

    MVPlaylistWorkingSet workingSet;
    MVMainWindowListCoordinator coordinator;
    MVMainWindowSelectionPresenter selection;
};

MVPlaylistPtr playlist(const std::string& identifier, int tracks)
{
    std::vector<MVPlaylistItemPtr> items;
    for (int index = 0; index < tracks; ++index) {
        const std::string title = identifier + std::to_string(index);
        items.push_back(MVPlaylistItem::createWithFileURL(
            MVURL::fileURLWithPath("/m/" + title + ".wav"), title, 1, true, std::nullopt));
    }
    return std::make_shared<MVPlaylist>(identifier, identifier, false, MVPlaylistPlaybackModeSequential, items);
}

// The Temporary playlist (index 0, which the working set makes), A (index 1, three tracks) and
// B (index 2, two tracks).
void addPlaylists(StandInWindow& window)
{
    MVPlaylistChangeBatch batch(window.workingSet);
    window.selection.selectLoadedPlaylist(
        window.workingSet.loadPlaylists({playlist("A", 3), playlist("B", 2)}, std::nullopt));
}

} // namespace

TEST(MVMainWindowSelectionPresenter, APlaylistShownAgainComesBackWithItsRememberedTrack)
{
    MVTest::appTestApplication();
    StandInWindow window;
    addPlaylists(window);
    MVMainWindowSelectionPresenter& selection = window.selection;
    QSignalSpy reloads(&selection, &MVMainWindowSelectionPresenter::selectionsDidRefresh);

    window.showPlaylists({2}, 2);
    EXPECT_EQ(selection.selectedPlaylistIndex(), 2);
    EXPECT_EQ(window.workingSet.visibleTrackItems(), window.workingSet.playlistAtIndex(2)->items());
    selection.applyProgrammaticTrackSelectionRow(1, 1, 2);
    EXPECT_EQ(selection.currentTrackIndex(), 1);

    // A, which has no remembered track, is shown without a track selected.
    window.showPlaylists({1}, 1);
    EXPECT_EQ(selection.currentTrackIndex(), MVNotFound);
    EXPECT_TRUE(selection.trackSelectionCoordinator().selectionIndexes().empty());

    // B comes back with its track.
    window.showPlaylists({2}, 2);
    EXPECT_EQ(selection.currentTrackIndex(), 1);
    EXPECT_EQ(selection.trackSelectionCoordinator().selectionIndexes(), MVIndexSet{1});

    // While B stays in the sidebar's selection, showing it again keeps the rows selected now.
    selection.applyProgrammaticTrackSelectionRow(0, 0, 2);
    window.showPlaylists({1, 2}, 1);
    window.showPlaylists({1, 2}, 2);
    EXPECT_EQ(selection.currentTrackIndex(), 0);
    EXPECT_EQ(reloads.count(), 5) << "the lists reload once per refresh";
}

TEST(MVMainWindowSelectionPresenter, ATrackSelectionIsRememberedInThePlaylistsOwnOrder)
{
    MVTest::appTestApplication();
    StandInWindow window;
    addPlaylists(window);
    MVMainWindowSelectionPresenter& selection = window.selection;
    window.showPlaylists({1}, 1);
    // The table shows A's tracks in reverse order.
    std::vector<MVPlaylistItemPtr> reversed = window.workingSet.playlistAtIndex(1)->items();
    std::reverse(reversed.begin(), reversed.end());
    window.workingSet.showTrackItemsInOrder(reversed);

    const MVTableListSelectionUpdate update = selection.applyProgrammaticTrackSelectionIndexes({0}, 0, 1);
    selection.applyResolvedTrackSelectionUpdate(update, MVNotFound, 1);
    EXPECT_EQ(selection.currentTrackIndex(), 0);
    EXPECT_EQ(window.workingSet.selectedTrackPlaylistID(), std::optional<std::string>("A"));
    EXPECT_EQ(window.workingSet.selectedTrackPersistentIndex(), 2) << "the top row is A's last track";

    // A manual index given with the update wins over the active row's.
    selection.applyResolvedTrackSelectionUpdate(update, 1, 1);
    EXPECT_EQ(window.workingSet.selectedTrackPersistentIndex(), 1);

    selection.clearProgrammaticTrackSelectionForPlaylistAtIndex(1);
    EXPECT_EQ(selection.currentTrackIndex(), MVNotFound);
    EXPECT_EQ(window.workingSet.selectedTrackPersistentIndex(), MVNotFound);
}

TEST(MVMainWindowSelectionPresenter, TheWorkingSetShowsThePlaylistTheSidebarSelectsAfterEachChange)
{
    MVTest::appTestApplication();
    StandInWindow window;
    addPlaylists(window);
    const MVPlaylistWorkingSet& workingSet = window.workingSet;
    MVMainWindowSelectionPresenter& selection = window.selection;
    MVListSelectionCoordinator& sidebar = selection.playlistSelectionCoordinator();
    EXPECT_EQ(workingSet.selectedPlaylistIndex(), 0) << "a load selects the Temporary playlist";

    // Each way the sidebar's selection changes, with the row the working set shows then.
    struct Step {
        const char* what;
        std::function<void()> change;
        int64_t shown;
    };
    const std::vector<Step> steps{
        {"a click applied by the table", [&] { sidebar.recordAppliedSelectionIndexes({2}, 2); }, 2},
        {"rows selected without an active one",
            [&] {
                sidebar.setSelectionIndexes({1, 2});
                sidebar.setActiveRow(MVNotFound);
            },
            2},
        {"a press on a row of the selection", [&] { sidebar.setLastInteractionRow(1); }, 1},
        {"the press forgotten", [&] { sidebar.resetPointerInteractionState(); }, 2},
        {"a selection made by code", [&] { selection.applyProgrammaticPlaylistSelectionIndexes({1}, 1); }, 1},
        {"the active row set", [&] { selection.setSelectedPlaylistIndex(2); }, 2},
        {"a repair after the list got shorter",
            [&] {
                window.workingSet.removePlaylists({2});
                sidebar.validateSelectionForItemCount(window.workingSet.playlists().size(), MVNotFound);
            },
            1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(selection.selectedPlaylistIndex(), step.shown);
        EXPECT_EQ(workingSet.selectedPlaylistIndex(), step.shown);
    }
}

// A right-click on a sidebar row asks once to show that playlist, however often the lists were
// attached, and a table no longer attached asks nothing.
TEST(MVMainWindowSelectionPresenter, ARightClickOnAPlaylistAsksOnceToShowItWhereverTheTablesWereAttached)
{
    MVTest::appTestApplication();
    StandInWindow window;
    addPlaylists(window);
    MVPlaylistSidebarModel model(window.workingSet);
    const auto makeTable = [&] {
        auto table = std::make_unique<MVContextMenuTableView>();
        table->setModel(&model);
        table->resize(240, 200);
        table->verticalHeader()->setDefaultSectionSize(30);
        return table;
    };
    const std::unique_ptr<MVContextMenuTableView> first = makeTable();
    const std::unique_ptr<MVContextMenuTableView> second = makeTable();
    QSignalSpy asked(&window.coordinator, &MVMainWindowListCoordinator::playlistActivationRequested);
    const QPoint rowTwo(20, int(first->rowViewportPosition(2)) + 10);

    window.coordinator.attachTables(first.get(), nullptr);
    window.coordinator.attachTables(first.get(), nullptr);
    first->menuForPosition(rowTwo);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.front().at(0).toLongLong(), 2);

    window.coordinator.attachTables(second.get(), nullptr);
    first->menuForPosition(rowTwo);
    EXPECT_EQ(asked.count(), 1);
    second->menuForPosition(rowTwo);
    EXPECT_EQ(asked.count(), 2);
}

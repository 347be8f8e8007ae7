// The sidebar presenter on its own, with a stand-in window: activating a playlist decides the
// sidebar's selection and runs behind the track list's cross-fade only when it switches
// playlists; the header's buttons go out as signals; the list shows the working set's playlists,
// follows their changes without being told and fits its name column to its width.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSignalSpy>
#include <QWidget>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowListCoordinator.h"
#include "library/MVPlaylist.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/mainwindow/MVMainWindowTrackSearchState.h"
#include "ui/mainwindow/MVSidebarPanel.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"

namespace {

// Stands in for the window towards both the presenter and the working set, so that an activation
// can be followed through real selection code without a main window. When the playlist changes,
// the presenter calls the transition hook, whose block calls back into the presentation hook;
// otherwise it presents directly. The presentation hook notes what it was given and passes it to
// the list coordinator, from which the working set in turn learns which playlist is shown. Tests
// set a starting selection in the coordinator, act on the presenter and compare the notes with the
// resulting selection.
class StandInWindow final : public MVMainWindowSidebarPresenterHost, public MVPlaylistWorkingSetHost {
public:
    StandInWindow()
        : workingSet(*this)
        , coordinator(workingSet)
        , sidebar(*this, termination, workingSet, coordinator)
    {
    }

    // The sidebar presenter's host.
    bool sidebarPresenterHidesDeferredContentForReveal() const override { return false; }
    QWidget* sidebarPresenterWindow() const override { return nullptr; }
    std::shared_ptr<MVInterfaceClock> sidebarPresenterInterfaceClock() const override { return nullptr; }
    void sidebarPresenterSetHoverHelpText(QWidget*, const std::optional<std::string>&) override { }
    QMenu* sidebarPresenterContextMenu() override { return nullptr; }
    void sidebarPresenterPrepareSelectionFade(QTableView*, int64_t) override { }
    void sidebarPresenterAnimateSelectionFade(QTableView*, int64_t) override { }
    void sidebarPresenterRefreshVisibleSelectionAppearance(QTableView*) override { }
    void sidebarPresenterLayoutListsForSelectionAnimation() override { }
    // Notes `inTransition` at the moment of the call, then applies the selection, so that the
    // coordinator holds the new state by the time the presenter gets control back.
    void sidebarPresenterPresentPlaylistSelection(const MVIndexSet& selection, int64_t activeIndex) override
    {
        presented.push_back({selection, activeIndex, inTransition});
        coordinator.applyProgrammaticPlaylistSelectionUpdate(selection, activeIndex);
    }
    // The working set's host: the playlist shown is the sidebar's.
    int64_t workingSetSelectedPlaylistIndex() const override
    {
        // Reads the coordinator, which is built after the working set, so this must not be asked
        // while the working set is being constructed.
        return coordinator.sharedPlaylistSelectionCoordinator()->activeOrResolvedRow();
    }
    // The block runs synchronously between setting and clearing the flag. A presentation made
    // inside it is therefore marked as behind the transition, and one made before or after it is
    // not.
    void sidebarPresenterPerformTrackListTransition(const std::function<void()>& block) override
    {
        ++transitions;
        inTransition = true;
        block();
        inTransition = false;
    }

    struct Presentation {
        MVIndexSet selection;
        int64_t active;
        bool behindTransition;
    };
    // The sidebar selects one playlist.
    void select(int64_t index) { coordinator.applyProgrammaticPlaylistSelectionUpdate({index}, index); }
    std::vector<Presentation> presented;
    int transitions = 0;
    bool inTransition = false;

    // The order of these four matters: members are built in the order declared, and the sidebar
    // takes references to the three above it, as the coordinator does to the working set.
    // Destruction runs the other way, so nothing outlives what it refers to.
    MVWindowTermination termination;
    MVPlaylistWorkingSet workingSet;
    MVMainWindowListCoordinator coordinator;
    MVMainWindowSidebarPresenter sidebar;
};

// One string serves as both of the first two arguments, and the item list is empty because these
// tests deal with rows and names, not tracks.
MVPlaylistPtr playlist(const std::string& identifier)
{
    return std::make_shared<MVPlaylist>(
        identifier, identifier, false, MVPlaylistPlaybackModeSequential, std::vector<MVPlaylistItemPtr>{});
}

// The Temporary playlist (which the working set makes) and three saved ones.
void addPlaylists(StandInWindow& window)
{
    // `loadPlaylists` returns the row to select, and passing it on gives the coordinator a
    // starting selection. Four rows result, 0 to 3, which is why 9 and -1 serve as bad indexes in
    // the cases below.
    window.select(window.workingSet.loadPlaylists({playlist("One"), playlist("Two"), playlist("Three")}, std::nullopt));
}

} // namespace

TEST(MVMainWindowSidebarPresenter, ActivationSelectsThePlaylistAndCrossFadesOnlyWhenItSwitches)
{
    MVTest::appTestApplication();
    struct Case {
        const char* name;
        MVIndexSet selectedBefore;
        int64_t activeBefore;
        int64_t index;
        bool preserving;
        // Empty when nothing is presented.
        MVIndexSet presented;
        bool transition;
    };
    // Take the third case: rows 1 and 3 are selected with 1 active, and row 2 is activated while
    // preserving. The presented set is {1, 2, 3} with 2 active, behind a transition because the
    // active row moved from 1 to 2. Without preserving, the same start gives {2}. Activating row 1
    // again still presents {1}, but with no transition.
    const Case cases[] = {
        {"another playlist", {1}, 1, 2, false, {2}, true},
        {"the presented playlist again", {1}, 1, 1, false, {1}, false},
        {"keeping the other selected rows", {1, 3}, 1, 2, true, {1, 2, 3}, true},
        {"dropping the other selected rows", {1, 3}, 1, 2, false, {2}, true},
        {"an index past the playlists", {1}, 1, 9, false, {}, false},
        {"a negative index", {1}, 1, -1, false, {}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StandInWindow window;
        addPlaylists(window);
        // Goes straight to the coordinator rather than through the host's hook, so `presented` is
        // still empty when the activation begins.
        window.coordinator.applyProgrammaticPlaylistSelectionUpdate(test.selectedBefore, test.activeBefore);

        window.sidebar.activatePlaylistAtIndex(test.index, test.preserving);

        // An empty expected set marks an index that must be turned away before either hook is
        // called; a transition with nothing to present would fail here too.
        if (test.presented.empty()) {
            EXPECT_TRUE(window.presented.empty());
            EXPECT_EQ(window.transitions, 0);
            continue;
        }
        ASSERT_EQ(window.presented.size(), 1u);
        EXPECT_EQ(window.presented[0].selection, test.presented);
        EXPECT_EQ(window.presented[0].active, test.index);
        // The flag shows that the presentation happened inside the block, and the count below that
        // there was exactly one transition; neither check alone covers both.
        EXPECT_EQ(window.presented[0].behindTransition, test.transition);
        EXPECT_EQ(window.transitions, test.transition ? 1 : 0);
    }
}

TEST(MVMainWindowSidebarPresenter, SelectingAPlaylistDropsTheOtherSelectedRows)
{
    MVTest::appTestApplication();
    StandInWindow window;
    addPlaylists(window);
    window.coordinator.applyProgrammaticPlaylistSelectionUpdate({1, 2}, 2);

    window.sidebar.selectPlaylistAtIndex(3);
    ASSERT_EQ(window.presented.size(), 1u);
    EXPECT_EQ(window.presented[0].selection, MVIndexSet{3});
    // Looks past the recorded call to the coordinator's own state, where rows 1 and 2 must be gone
    // and not merely joined by 3.
    EXPECT_EQ(window.coordinator.playlistSelectionCoordinator().selectionIndexes(), MVIndexSet{3});
}

TEST(MVMainWindowSidebarPresenter, TheHeaderButtonsAskForTheirCommands)
{
    MVTest::appTestApplication();
    StandInWindow window;
    QWidget content;
    // The widget is never shown, so no window layout would give it a size.
    content.resize(260, 600);
    window.sidebar.configureSidebarPanelShell(&content, std::make_shared<MVMainWindowTrackSearchState>());
    ASSERT_NE(window.sidebar.sidebarPanel(), nullptr);
    // A second shell is never built.
    MVSidebarPanel* panel = window.sidebar.sidebarPanel();
    window.sidebar.configureSidebarPanelShell(&content, std::make_shared<MVMainWindowTrackSearchState>());
    EXPECT_EQ(window.sidebar.sidebarPanel(), panel);

    const MVMainWindowSidebarPanelViews& views = window.sidebar.sidebarPanelViews();
    struct Case {
        QAbstractButton* button;
        // A pointer to the signal lets one loop serve the four buttons, since `QSignalSpy` accepts
        // it directly.
        void (MVMainWindowSidebarPresenter::*signal)();
    };
    const Case cases[] = {
        {views.createPlaylistButton, &MVMainWindowSidebarPresenter::createPlaylistRequested},
        {views.renamePlaylistButton, &MVMainWindowSidebarPresenter::renamePlaylistRequested},
        {views.deletePlaylistButton, &MVMainWindowSidebarPresenter::deletePlaylistRequested},
        {views.addTracksButton, &MVMainWindowSidebarPresenter::addTracksRequested},
    };
    for (const Case& test : cases) {
        ASSERT_NE(test.button, nullptr);
        // A new spy for each case, connected before the click, so the count holds just this
        // click's signal and not those of earlier cases.
        QSignalSpy asked(&window.sidebar, test.signal);
        test.button->click();
        EXPECT_EQ(asked.count(), 1) << test.button->objectName().toStdString();
    }

    // Rename and delete need one saved playlist; adding tracks any one playlist; all of them no
    // managed-library operation under way.
    window.sidebar.updateActionButtonsEnabled(true, false, true);
    EXPECT_TRUE(views.createPlaylistButton->isEnabled());
    EXPECT_FALSE(views.renamePlaylistButton->isEnabled());
    EXPECT_FALSE(views.deletePlaylistButton->isEnabled());
    EXPECT_TRUE(views.addTracksButton->isEnabled());
    // Across these two calls the create and add buttons follow the first argument and rename
    // follows the second; the third is true both times. Turning the first two around shows that
    // the buttons are switched in both directions.
    window.sidebar.updateActionButtonsEnabled(false, true, true);
    EXPECT_FALSE(views.createPlaylistButton->isEnabled());
    EXPECT_TRUE(views.renamePlaylistButton->isEnabled());
    EXPECT_FALSE(views.addTracksButton->isEnabled());
}

TEST(MVMainWindowSidebarPresenter, TheListFollowsThePlaylistsAndFitsItsNameColumn)
{
    MVTest::appTestApplication();
    StandInWindow window;
    addPlaylists(window);
    QWidget content;
    content.resize(260, 600);
    window.sidebar.configureSidebarPanelShell(&content, std::make_shared<MVMainWindowTrackSearchState>());
    window.sidebar.configurePlaylistSidebarList();
    QTableView* table = window.sidebar.playlistSidebarTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model(), window.sidebar.playlistSidebarModel());
    // Three saved playlists plus the Temporary one.
    ASSERT_EQ(table->model()->rowCount(), 4);

    // Renamed and added through the working set: nobody reloads the list by hand.
    ASSERT_TRUE(window.workingSet.renamePlaylist(*window.workingSet.playlists()[2], "Renamed"));
    // Row 2 of the table is entry 2 of the working set, so an index from one can be used with the
    // other.
    EXPECT_EQ(table->model()->index(2, 0).data().toString(), QStringLiteral("Renamed"));
    ASSERT_TRUE(window.workingSet.insertPlaylist(playlist("Four"), MVNotFound));
    // Checked straight after the insertion, with no event processing between, so the model has to
    // follow within the call itself.
    EXPECT_EQ(table->model()->rowCount(), 5);

    // The sidebar's own selection is the playlists' selection: what code puts is there at once,
    // and a reload keeps it.
    window.coordinator.attachTables(table, nullptr);
    // The table has just been attached, so the coordinator can carry this selection over to the
    // view. The null beside it stands for the track table, which this test does not have.
    window.coordinator.applyProgrammaticPlaylistSelectionUpdate({1, 3}, 1);
    // Collects into a set because the order in which Qt returns selected rows is of no interest
    // here, and reads the view afresh at each call.
    const auto selectedRows = [table] {
        std::set<int> rows;
        for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
            rows.insert(index.row());
        }
        return rows;
    };
    EXPECT_EQ(selectedRows(), (std::set<int>{1, 3}));
    // Afterwards both the view's rows and the coordinator's own indexes are compared, so a
    // selection lost on either side in the reload is noticed.
    window.sidebar.reloadPlaylistSidebar();
    EXPECT_EQ(selectedRows(), (std::set<int>{1, 3}));
    EXPECT_EQ(window.coordinator.playlistSelectionCoordinator().selectionIndexes(), (MVIndexSet{1, 3}));

    for (const int width : {120, 240, 400}) {
        table->resize(width, 300);
        // The table is not shown, so the viewport is given the same width by hand instead of being
        // left to a layout pass.
        table->viewport()->resize(width, 300);
        window.sidebar.updatePlaylistSidebarColumnWidth();
        // The expected width comes from the shared width function, cut to whole pixels because Qt
        // column widths are integers.
        EXPECT_EQ(table->columnWidth(0), int(MVPlaylistSidebarColumnWidthsForAvailableWidth(width).column)) << width;
    }
}

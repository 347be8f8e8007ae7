// The main window's lists under the pointer and under code: clicks, Shift and Ctrl clicks and
// presses inside a selection; an emptied sidebar; programmatic selections; which click plays a
// track; and playlist activation with the track list's cross-fade on a stepped clock.

#include <QTableView>
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <map>

#include "analysis/tempo/MVBPMAnalyzer.h"
#include "app/MVAppTestApplication.h"
#include "app/MVMainWindowAnalysisFakes.h"
#include "app/MVSettledScreen.h"
#include "app/core/MVApplicationCore.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "support/MVTrackTableTestSupport.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "tracklist/MVTrackColumnPreferences.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/controls/MVListSelectionCoordinator.h"
#include "ui/tracktable/MVListTableView.h"
#include "ui/tracktable/MVTrackListTransition.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace {

MVPlaylistItemPtr item(const std::filesystem::path& folder, const std::string& title, double seconds)
{
    return MVPlaylistItem::createWithFileURL(
        MVURL::fileURLWithPath((folder / (title + ".wav")).string()), title, seconds, true, std::nullopt);
}

void clearPreferences()
{
    for (const std::string& key : {MVVisibleTrackColumnIdentifiersDefaultsKey, MVTrackColumnWidthRatiosDefaultsKey,
             MVOrderedTrackColumnIdentifiersDefaultsKey}) {
        MVAppUserDefaults().removeObject(key);
    }
    MVSetStoredTrackPlaybackActivationPreference(MVTrackPlaybackActivationDoubleClick);
}

struct Fixture {
    explicit Fixture(bool show = true)
    {
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        clearPreferences();
        const auto folder = MVTest::makeTemporaryDirectory("morvane-list-selection");
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        std::vector<MVPlaylistItemPtr> five;
        for (const auto& [title, seconds] :
            std::vector<std::pair<std::string, double>>{{"e", 10}, {"d", 20}, {"c", 30}, {"b", 40}, {"a", 50}}) {
            five.push_back(item(folder, title, seconds));
        }
        const std::vector<MVPlaylistPtr> stored{
            std::make_shared<MVPlaylist>("A", "A", false, MVPlaylistPlaybackModeSequential, five),
            std::make_shared<MVPlaylist>("B", "B", false, MVPlaylistPlaybackModeSequential,
                std::vector<MVPlaylistItemPtr>{item(folder, "x", 5), item(folder, "y", 6)}),
            std::make_shared<MVPlaylist>("C", "C", false, MVPlaylistPlaybackModeSequential,
                std::vector<MVPlaylistItemPtr>{item(folder, "z", 7)}),
            std::make_shared<MVPlaylist>(
                "D", "D", false, MVPlaylistPlaybackModeSequential, std::vector<MVPlaylistItemPtr>{})};
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = clock;
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        options.alertPresenter = [](const std::string&, const std::string&) {};
        controller = MVMakeMainWindowController(options);
        controller->presenters().trackList.setSelectionStepScheduler(
            [this](double seconds, std::function<void()> block) { steps.emplace_back(seconds, std::move(block)); });
        if (show) {
            controller->showWindowAndActivate();
        } else {
            controller->completeDeferredInterfaceAssemblyIfNeeded();
        }
        EXPECT_TRUE(MVRunMainQueueUntil([&] { return controller->hasCompletedFullInterfaceAssembly(); }, 60));
        if (show) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
        }
        clock->advance(2);
    }
    ~Fixture()
    {
        controller.reset();
        MVDrainMainQueue();
        clearPreferences();
    }
    MVMainWindowController& c() { return *controller; }
    MVListTableView* sidebar()
    {
        return qobject_cast<MVListTableView*>(controller->presenters().sidebar.playlistSidebarTable());
    }
    MVListTableView* tracks()
    {
        return qobject_cast<MVListTableView*>(controller->presenters().trackList.trackTable());
    }
    static QPoint center(QTableView* table, int row, int column = 0)
    {
        return table->visualRect(table->model()->index(row, column)).center();
    }
    void click(QTableView* table, int row, Qt::KeyboardModifiers modifiers = {}, int column = -1)
    {
        if (column < 0) {
            column = MVTrackTableModel::sectionForColumnIdentifier(MVTrackNameColumnIdentifier);
            if (table == controller->presenters().sidebar.playlistSidebarTable()) {
                column = 0;
            }
        }
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, center(table, row, column));
    }
    static MVIndexSet selected(QTableView* table)
    {
        MVIndexSet rows;
        for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
            rows.insert(index.row());
        }
        return rows;
    }

    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    std::vector<std::pair<double, std::function<void()>>> steps;
    std::unique_ptr<MVMainWindowController> controller;
};

} // namespace

TEST(MVMainWindowListSelection, SidebarClicksPresentPlaylistsAndCtrlKeepsTheOthers)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    ASSERT_NE(f.sidebar(), nullptr);
    ASSERT_NE(f.tracks(), nullptr);
    EXPECT_EQ(c.presenters().sidebar.playlistSidebarTable()->verticalHeader()->defaultSectionSize(), 34);
    EXPECT_EQ(c.presenters().trackList.trackTable()->verticalHeader()->defaultSectionSize(), 28);

    f.click(c.presenters().sidebar.playlistSidebarTable(), 1);
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), 1);
    EXPECT_EQ(c.presenters().trackList.trackTable()->model()->rowCount(), 5);
    EXPECT_EQ(Fixture::selected(c.presenters().sidebar.playlistSidebarTable()), MVIndexSet{1});
    const uint64_t generation = c.presenters().trackList.trackListTransition()->generation();
    EXPECT_GE(generation, 1u) << "a switch from the Temporary playlist cross-fades";

    // Clicking the presented playlist again changes only its appearance.
    f.click(c.presenters().sidebar.playlistSidebarTable(), 1);
    EXPECT_EQ(c.presenters().trackList.trackListTransition()->generation(), generation);
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), 1);

    // Ctrl adds the row and presents it; the others stay selected.
    f.click(c.presenters().sidebar.playlistSidebarTable(), 3, Qt::ControlModifier);
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), 3);
    EXPECT_EQ(Fixture::selected(c.presenters().sidebar.playlistSidebarTable()), (MVIndexSet{1, 3}));
    EXPECT_EQ(c.presenters().selection.playlistSelectionCoordinator().selectionIndexes(), (MVIndexSet{1, 3}));
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackNameColumnIdentifier), "z");

    // A plain press inside the selection may begin a drag of its rows: it keeps the selection
    // while held; a release without a drag is a click on that playlist alone.
    QTest::mousePress(c.presenters().sidebar.playlistSidebarTable()->viewport(), Qt::LeftButton, {},
        Fixture::center(c.presenters().sidebar.playlistSidebarTable(), 1));
    EXPECT_EQ(Fixture::selected(c.presenters().sidebar.playlistSidebarTable()), (MVIndexSet{1, 3}));
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), 3);
    QTest::mouseRelease(c.presenters().sidebar.playlistSidebarTable()->viewport(), Qt::LeftButton, {},
        Fixture::center(c.presenters().sidebar.playlistSidebarTable(), 1));
    EXPECT_EQ(Fixture::selected(c.presenters().sidebar.playlistSidebarTable()), MVIndexSet{1});
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), 1);
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackNameColumnIdentifier), "e");
}

TEST(MVMainWindowListSelection, AClickAfterSelectAllSelectsTheClickedRowAlone)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    QTableView* tracks = c.presenters().trackList.trackTable();
    f.click(c.presenters().sidebar.playlistSidebarTable(), 1);
    f.click(tracks, 0);
    tracks->setFocus();
    // Select All, as Edit › Select All (Ctrl+A) does in the focused list.
    QMetaObject::invokeMethod(tracks, "selectAll");
    ASSERT_EQ(Fixture::selected(tracks), (MVIndexSet{0, 1, 2, 3, 4}));

    f.click(tracks, 2);
    EXPECT_EQ(Fixture::selected(tracks), MVIndexSet{2});
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), 2);
    EXPECT_EQ(tracks->currentIndex().row(), 2);
    EXPECT_EQ(c.presenters().selection.trackSelectionCoordinator().selectionIndexes(), MVIndexSet{2});
    f.click(tracks, 4);
    EXPECT_EQ(Fixture::selected(tracks), MVIndexSet{4});
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), 4);
    QTest::keyClick(tracks, Qt::Key_Up);
    EXPECT_EQ(Fixture::selected(tracks), MVIndexSet{3});
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), 3);

    // A double click inside a selection narrows it and plays the row.
    QMetaObject::invokeMethod(tracks, "selectAll");
    ASSERT_EQ(Fixture::selected(tracks), (MVIndexSet{0, 1, 2, 3, 4}));
    const uint64_t loads = c.presenters().playback.loadGeneration();
    f.steps.clear();
    MVSendDoubleClick(tracks->viewport(), Fixture::center(tracks, 1));
    EXPECT_EQ(Fixture::selected(tracks), MVIndexSet{1});
    EXPECT_TRUE(c.presenters().playback.loadGeneration() > loads
        || c.core().playbackSession().pendingImmediateTrackIndex() == 1);
}

TEST(MVMainWindowListSelection, AResultThatArrivesLaterLeavesTheSelectionWhereTheUserPutIt)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    MVTest::HeldAnalyses held;
    c.presenters().analysis.setTaskFactory(held.factory());
    QTableView* tracks = c.presenters().trackList.trackTable();
    f.click(c.presenters().sidebar.playlistSidebarTable(), 1);
    f.click(tracks, 2);
    c.presenters().analysis.analyzeTempoForSelectedTrack(nullptr);
    ASSERT_EQ(held.runs.size(), 1u);
    EXPECT_TRUE(c.presenters().analysis.bpmAnalysisRunning());

    // The user moves on while the tempo of row 2 is measured.
    f.click(tracks, 3);
    ASSERT_EQ(Fixture::selected(tracks), MVIndexSet{3});
    held.runs[0]->finish(
        std::make_shared<const MVBPMAnalysisResult>(true, 128, "", 0.9, 0.9, 0.8, 0.1, std::nullopt, std::nullopt, 0.01,
            4, 4, 0, 0, false, 30, MVBPMAnalyzer::algorithmVersion(), false, std::nullopt, std::nullopt));
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return !c.presenters().analysis.bpmAnalysisRunning(); }, 10));
    EXPECT_EQ(c.core().workingSet().playlistAtIndex(1)->items()[2]->bpm(), 128);
    EXPECT_EQ(Fixture::selected(tracks), MVIndexSet{3});
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), 3);
    EXPECT_EQ(c.presenters().selection.trackSelectionCoordinator().selectionIndexes(), MVIndexSet{3});

    // A result for the selected track keeps it selected.
    c.presenters().analysis.analyzeTempoForSelectedTrack(nullptr);
    ASSERT_EQ(held.runs.size(), 2u);
    held.runs[1]->finish(
        std::make_shared<const MVBPMAnalysisResult>(true, 90, "", 0.9, 0.9, 0.8, 0.1, std::nullopt, std::nullopt, 0.01,
            4, 4, 0, 0, false, 30, MVBPMAnalyzer::algorithmVersion(), false, std::nullopt, std::nullopt));
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return !c.presenters().analysis.bpmAnalysisRunning(); }, 10));
    EXPECT_EQ(c.core().workingSet().playlistAtIndex(1)->items()[3]->bpm(), 90);
    EXPECT_EQ(Fixture::selected(tracks), MVIndexSet{3});
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), 3);
}

TEST(MVMainWindowListSelection, EmptyingTheSidebarShowsNoPlaylistAndKeepsTheRememberedTrack)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    f.click(c.presenters().sidebar.playlistSidebarTable(), 1);
    f.click(c.presenters().trackList.trackTable(), 2);
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), 2);
    EXPECT_EQ(c.core().workingSet().selectedTrackPlaylistID(), std::optional<std::string>("A"));
    EXPECT_EQ(c.core().workingSet().selectedTrackPersistentIndex(), 2);

    c.presenters().sidebar.playlistSidebarTable()->selectionModel()->clearSelection();
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), MVNotFound);
    EXPECT_EQ(c.presenters().trackList.trackTable()->model()->rowCount(), 0);
    EXPECT_EQ(c.core().workingSet().selectedTrackPlaylistID(), std::optional<std::string>("A"));
    EXPECT_EQ(c.core().workingSet().selectedTrackPersistentIndex(), 2);
}

TEST(MVMainWindowListSelection, ShiftAndCtrlClicksInTheTrackTable)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    c.presenters().sidebar.activatePlaylistAtIndex(1, false);
    ASSERT_EQ(c.presenters().selection.currentTrackIndex(), MVNotFound);
    // No anchor: the clicked row alone.
    f.click(c.presenters().trackList.trackTable(), 2, Qt::ShiftModifier);
    EXPECT_EQ(Fixture::selected(c.presenters().trackList.trackTable()), MVIndexSet{2});
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), 2);
    f.click(c.presenters().trackList.trackTable(), 0, Qt::ControlModifier);
    EXPECT_EQ(Fixture::selected(c.presenters().trackList.trackTable()), (MVIndexSet{0, 2}));
    f.click(c.presenters().trackList.trackTable(), 2, Qt::ControlModifier);
    EXPECT_EQ(Fixture::selected(c.presenters().trackList.trackTable()), MVIndexSet{0});
    f.click(c.presenters().trackList.trackTable(), 3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Fixture::selected(c.presenters().trackList.trackTable()), (MVIndexSet{0, 1, 2, 3}));
    EXPECT_EQ(c.presenters().selection.trackSelectionCoordinator().selectionIndexes(), (MVIndexSet{0, 1, 2, 3}));
    // The remembered track is the active row's, by its place in the playlist.
    EXPECT_EQ(c.core().workingSet().selectedTrackPersistentIndex(), 3);
}

TEST(MVMainWindowListSelection, ProgrammaticSelectionsAreValidatedAndLeaveAnEqualTableAlone)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    c.presenters().sidebar.activatePlaylistAtIndex(1, false);
    const MVTableListSelectionUpdate update
        = c.presenters().selection.applyProgrammaticTrackSelectionIndexes({2, 9}, 9, 1);
    EXPECT_EQ(update.selectionIndexes, MVIndexSet{2});
    EXPECT_EQ(update.activeRow, 2);
    EXPECT_TRUE(update.selectionSetChanged);
    EXPECT_EQ(Fixture::selected(c.presenters().trackList.trackTable()), MVIndexSet{2});

    QSignalSpy changes(c.presenters().trackList.trackTable()->selectionModel(), &QItemSelectionModel::selectionChanged);
    const MVTableListSelectionUpdate again = c.presenters().selection.applyProgrammaticTrackSelectionIndexes({2}, 2, 1);
    EXPECT_FALSE(again.selectionSetChanged);
    EXPECT_EQ(changes.count(), 0);

    // While rows are dragged the model keeps the selection from before the drag.
    c.presenters().selection.trackSelectionCoordinator().setDragMode(
        MVListSelectionCoordinator::DragModeInsideApplication);
    c.presenters().trackList.trackTable()->selectionModel()->select(
        c.presenters().trackList.trackTable()->model()->index(4, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const auto during = c.presenters().selection.listCoordinator().selectionUpdateForTableView(
        c.presenters().trackList.trackTable(), 2, MVIndexSet{2});
    ASSERT_TRUE(during.has_value());
    EXPECT_FALSE(during->selectionSetChanged);
    EXPECT_EQ(c.presenters().selection.trackSelectionCoordinator().selectionIndexes(), MVIndexSet{2});
    c.presenters().selection.trackSelectionCoordinator().setDragMode(MVListSelectionCoordinator::DragModeNone);
}

TEST(MVMainWindowListSelection, WhichClickPlays)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    c.presenters().sidebar.activatePlaylistAtIndex(1, false);

    // Single-click activation: a double click plays once.
    MVSetStoredTrackPlaybackActivationPreference(MVTrackPlaybackActivationSingleClick);
    f.steps.clear();
    MVSendDoubleClick(
        c.presenters().trackList.trackTable()->viewport(), Fixture::center(c.presenters().trackList.trackTable(), 1));
    EXPECT_EQ(f.steps.size(), 1u) << "one selection fade leading to playback";
    EXPECT_EQ(c.core().playbackSession().pendingImmediateTrackIndex(), 1);

    // Clicks in the notes column never play.
    ASSERT_TRUE(MVSetStoredVisibleTrackColumnIdentifiers(std::vector<std::string>{"track-notes"}));
    const int notes = MVTrackTableModel::sectionForColumnIdentifier(MVTrackNotesColumnIdentifier);
    ASSERT_FALSE(c.presenters().trackList.trackTable()->isColumnHidden(notes));
    f.steps.clear();
    f.click(c.presenters().trackList.trackTable(), 2, {}, notes);
    EXPECT_TRUE(f.steps.empty());
    MVSetStoredTrackPlaybackActivationPreference(MVTrackPlaybackActivationDoubleClick);
    const uint64_t loads = c.presenters().playback.loadGeneration();
    MVSendDoubleClick(c.presenters().trackList.trackTable()->viewport(),
        Fixture::center(c.presenters().trackList.trackTable(), 2, notes));
    EXPECT_EQ(c.presenters().playback.loadGeneration(), loads);

    // Without a clicked row the selected row is activated.
    QTest::mouseClick(c.presenters().trackList.trackTable()->viewport(), Qt::LeftButton, {},
        QPoint(10, c.presenters().trackList.trackTable()->viewport()->height() - 2));
    EXPECT_EQ(f.tracks()->clickedRow(), -1);
    c.presenters().selection.applyProgrammaticTrackSelectionRow(3, MVNotFound, 1);
    EXPECT_EQ(c.presenters().selection.listCoordinator().resolvedActivatedRowForTrackTableView(
                  c.presenters().trackList.trackTable()),
        3);
}

TEST(MVMainWindowListSelection, ActivationRemembersTracksAndCrossFadesOnce)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    MVTrackListTransition& transition = *c.presenters().trackList.trackListTransition();
    c.presenters().sidebar.activatePlaylistAtIndex(1, false);
    c.presenters().selection.applyProgrammaticTrackSelectionRow(4, 4, 1); // "a", manual index 4
    f.clock->advance(1);

    // The presented playlist again: no cross-fade.
    const uint64_t generation = transition.generation();
    c.presenters().sidebar.activatePlaylistAtIndex(1, false);
    EXPECT_EQ(transition.generation(), generation);

    // Sorted by title ascending, "a" (manual 4) is row 0: it comes back selected from B.
    c.presenters().trackList.toggleTrackSortForColumnIdentifier(MVTrackNameColumnIdentifier);
    c.presenters().trackList.toggleTrackSortForColumnIdentifier(MVTrackNameColumnIdentifier);
    ASSERT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackNameColumnIdentifier), "a");
    c.presenters().sidebar.activatePlaylistAtIndex(2, false);
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), MVNotFound);
    f.clock->advance(0.03);
    c.presenters().sidebar.activatePlaylistAtIndex(1, false);
    EXPECT_EQ(transition.generation(), generation + 2);
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), 0);
    EXPECT_EQ(Fixture::selected(c.presenters().trackList.trackTable()), MVIndexSet{0});
    EXPECT_EQ(transition.listAlphaValue(), 0);
    f.clock->advance(0.34);
    EXPECT_FALSE(transition.overlayView()->isVisible());
    EXPECT_EQ(transition.listAlphaValue(), 1);

    // A remembered index past the end: no track, and the pair is forgotten.
    c.core().workingSet().storeSelectedTrackIndex(0, 3); // C's only track, which then leaves it
    c.playlists()[3]->setItems({});
    c.presenters().sidebar.activatePlaylistAtIndex(3, false);
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), MVNotFound);
    EXPECT_FALSE(c.core().workingSet().selectedTrackPlaylistID().has_value());

    // Keeping the sidebar's selection.
    c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({1, 3}, 3);
    c.presenters().sidebar.activatePlaylistAtIndex(2, true);
    EXPECT_EQ(c.presenters().selection.playlistSelectionCoordinator().selectionIndexes(), (MVIndexSet{1, 2, 3}));
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), 2);
    EXPECT_EQ(Fixture::selected(c.presenters().sidebar.playlistSidebarTable()), (MVIndexSet{1, 2, 3}));
}

TEST(MVMainWindowListSelection, ARightClickSelectsTheRowUnderThePointerAndShowsThatPlaylist)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    f.click(c.presenters().sidebar.playlistSidebarTable(), 1);
    f.click(c.presenters().trackList.trackTable(), 2);

    // A track row outside the selection becomes the selection before its menu opens.
    f.tracks()->menuForPosition(Fixture::center(f.tracks(), 4));
    EXPECT_EQ(Fixture::selected(f.tracks()), MVIndexSet{4});
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), 4);

    // A sidebar row outside the selection is selected and shown.
    f.sidebar()->menuForPosition(Fixture::center(f.sidebar(), 2));
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), 2);
    EXPECT_EQ(Fixture::selected(f.sidebar()), MVIndexSet{2});
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackNameColumnIdentifier), "x");

    // One inside a multi-row selection keeps the other rows and shows the clicked playlist.
    f.click(c.presenters().sidebar.playlistSidebarTable(), 3, Qt::ControlModifier);
    ASSERT_EQ(Fixture::selected(f.sidebar()), (MVIndexSet{2, 3}));
    f.sidebar()->menuForPosition(Fixture::center(f.sidebar(), 2));
    EXPECT_EQ(Fixture::selected(f.sidebar()), (MVIndexSet{2, 3}));
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), 2);
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackNameColumnIdentifier), "x");
}

TEST(MVMainWindowListSelection, RowsChangedByOthersKeepTheSelectionOnItsTracks)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    f.click(c.presenters().sidebar.playlistSidebarTable(), 1);
    f.click(c.presenters().trackList.trackTable(), 3);
    f.click(c.presenters().trackList.trackTable(), 2, Qt::ControlModifier);
    ASSERT_EQ(Fixture::selected(f.tracks()), (MVIndexSet{2, 3}));
    MVPlaylistWorkingSet& workingSet = c.core().workingSet();
    const MVPlaylistPtr list = workingSet.playlistAtIndex(1);
    ASSERT_EQ(list->name(), "A");
    // The tracks of the selected and the current row after the refresh that follows each change
    // (by title: a missing file's cell adds a note once its check ends).
    const auto shown = [&] {
        MVDrainMainQueue();
        const auto* model = qobject_cast<const MVTrackTableModel*>(f.tracks()->model());
        const auto title = [model](int64_t row) {
            const MVPlaylistItemPtr item = model->itemAtRow(int(row));
            return item ? item->title().value_or("") : std::string("none");
        };
        std::vector<std::string> names;
        for (const int64_t row : Fixture::selected(f.tracks())) {
            names.push_back(title(row));
        }
        names.push_back("current " + title(c.presenters().selection.currentTrackIndex()));
        return names;
    };
    ASSERT_EQ(shown(), (std::vector<std::string>{"c", "b", "current c"}));

    // Tracks arrive above the selection, as from a managed folder or another window's intake.
    workingSet.insertItems(*list, 0,
        {MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath("/music/new.wav"), "new", 3, true, std::nullopt)});
    EXPECT_EQ(shown(), (std::vector<std::string>{"c", "b", "current c"}));
    // Tracks above and one of the selection leave; the rest of the selection stays.
    workingSet.removeItems(*list, {0, 1, 4});
    EXPECT_EQ(shown(), (std::vector<std::string>{"c", "current c"}));
    // A batch that changes the rows and refreshes the selections before it ends (which any
    // caller may do) carries the selection along as well.
    {
        MVPlaylistChangeBatch batch(workingSet);
        workingSet.removeItems(*list, {0});
        c.presenters().selection.refreshSelections();
    }
    EXPECT_EQ(shown(), (std::vector<std::string>{"c", "current c"}));
    // Shown again after another playlist, the playlist comes back with that track.
    f.click(c.presenters().sidebar.playlistSidebarTable(), 2);
    f.click(c.presenters().sidebar.playlistSidebarTable(), 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"c", "current c"}));
    // A batch that changes the rows and then puts a selection of its own keeps that one.
    {
        MVPlaylistChangeBatch batch(workingSet);
        workingSet.moveItems(*list, {1}, 0);
        c.presenters().selection.applyProgrammaticTrackSelectionIndexes({0}, 0, MVNotFound);
        c.presenters().selection.setCurrentTrackIndex(0);
    }
    EXPECT_EQ(shown(), (std::vector<std::string>{"a", "current a"}));
    EXPECT_EQ(c.presenters().selection.trackSelectionCoordinator().selectionIndexes(), MVIndexSet{0});
    // The last row selected, rows above it leave in a batch that refreshes the selections before
    // it ends: the row is past the list's new length only in the numbering still to be told.
    const int64_t last = f.tracks()->model()->rowCount() - 1;
    f.click(c.presenters().trackList.trackTable(), int(last));
    const std::vector<std::string> lastShown = shown();
    ASSERT_EQ(lastShown.size(), 2u);
    {
        MVPlaylistChangeBatch batch(workingSet);
        workingSet.removeItems(*list, {0});
        c.presenters().selection.refreshSelections();
    }
    EXPECT_EQ(shown(), lastShown);
    // The rows put in another order all over (the table tells it as a new layout, not as moves).
    std::vector<MVPlaylistItemPtr> reversed = list->items();
    for (const char* name : {"p", "q", "r"}) {
        reversed.push_back(MVPlaylistItem::createWithFileURL(
            MVURL::fileURLWithPath(std::string("/music/") + name + ".wav"), name, 3, true, std::nullopt));
    }
    workingSet.setItems(*list, reversed);
    ASSERT_EQ(shown(), lastShown);
    // Each new order is made of the items the playlist holds now: the launch's metadata refresh
    // may land meanwhile (on a busy machine) and merge what it learnt into a new item, which a
    // stale copy would replace with the old one, a track the selection does not hold.
    reversed = list->items();
    std::reverse(reversed.begin(), reversed.end());
    workingSet.setItems(*list, reversed);
    EXPECT_EQ(shown(), lastShown);
    // New rows between every two old ones, too many runs for row signals: the table is told its
    // rows anew, and the selection still finds its track.
    const auto track = [](const std::string& name) {
        return MVPlaylistItem::createWithFileURL(
            MVURL::fileURLWithPath("/music/" + name + ".wav"), name, 3, true, std::nullopt);
    };
    std::vector<MVPlaylistItemPtr> longer = list->items();
    for (int index = 0; index < 80; ++index) {
        longer.push_back(track("o" + std::to_string(index)));
    }
    workingSet.setItems(*list, longer);
    ASSERT_EQ(shown(), lastShown);
    std::vector<MVPlaylistItemPtr> interleaved;
    for (const MVPlaylistItemPtr& item : list->items()) {
        interleaved.push_back(track("n" + std::to_string(interleaved.size())));
        interleaved.push_back(item);
    }
    QSignalSpy resets(f.tracks()->model(), &QAbstractItemModel::modelReset);
    workingSet.setItems(*list, interleaved);
    EXPECT_EQ(shown(), lastShown);
    EXPECT_EQ(resets.count(), 1);
}

TEST(MVMainWindowListSelection, AHiddenWindowSwitchesAtOnce)
{
    Fixture f(false);
    MVMainWindowController& c = f.c();
    ASSERT_NE(c.presenters().trackList.trackListTransition(), nullptr);
    c.presenters().sidebar.activatePlaylistAtIndex(2, false);
    EXPECT_EQ(c.presenters().trackList.trackListTransition()->generation(), 0u);
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), 2);
    EXPECT_EQ(c.presenters().trackList.trackTable()->model()->rowCount(), 2);
    c.presenters().sidebar.activatePlaylistAtIndex(9, false);
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), 2);
}

namespace {

// The largest difference of any channel between two pictures of one size.
int largestChannelDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            largest = std::max(
                {largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
        }
    }
    return largest;
}

QImage trackListPicture(MVMainWindowController& c)
{
    QWidget* list = c.presenters().trackList.trackTable();
    const QRect area(list->mapTo(c.window(), QPoint(0, 0)), list->size());
    return c.window()->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(MVMainWindowListSelectionScreenshot, MeasuredUnderXvfb)
{
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVMainWindowListSelectionScreenshot.DISABLED_OnX11"));
}

TEST(MVMainWindowListSelectionScreenshot, DISABLED_OnX11)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    c.presenters().sidebar.activatePlaylistAtIndex(1, false);
    f.clock->advance(1);
    QCoreApplication::processEvents();
    const QImage before = trackListPicture(c);
    const std::filesystem::path folder = MVTest::screenshotFolder();
    before.save(QString::fromStdString((folder / "list-switch-before.png").string()));

    // Right after the switch the picture of the old list covers the new one.
    c.presenters().sidebar.activatePlaylistAtIndex(2, false);
    const QImage during = trackListPicture(c);
    during.save(QString::fromStdString((folder / "list-switch-during.png").string()));
    ASSERT_EQ(during.size(), before.size());
    EXPECT_LE(largestChannelDifference(before, during), 3);

    // 0.34 s later the new list shows.
    f.clock->advance(0.35);
    QCoreApplication::processEvents();
    const QImage after = trackListPicture(c);
    after.save(QString::fromStdString((folder / "list-switch-after.png").string()));
    EXPECT_GT(largestChannelDifference(before, after), 60);
    EXPECT_EQ(c.presenters().trackList.trackListTransition()->listAlphaValue(), 1);
}

TEST(MVMainWindowListSelectionScreenshot, ANewListFadingInIsDrawnOverThePanelNotOverTheLastList)
{
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfb("MVMainWindowListSelectionScreenshot.DISABLED_FadingListOnX11"));
}

// Halfway through the cross-fade from a playlist of five tracks to one of one (the clock stepped
// there), the rows the new list leaves empty show the panel's background on the screen: no row of
// the list before left under the fading one.
TEST(MVMainWindowListSelectionScreenshot, DISABLED_FadingListOnX11)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    c.presenters().sidebar.activatePlaylistAtIndex(1, false); // A, five tracks
    f.clock->advance(1);
    (void)MVGrabSettledScreen();
    ASSERT_EQ(c.presenters().trackList.trackTable()->model()->rowCount(), 5);
    c.presenters().sidebar.activatePlaylistAtIndex(3, false); // C, one track
    // The old list's picture has just gone (0.16 s); the new list is on its way in.
    f.clock->advance(0.17);
    MVTrackListTransition& transition = *c.presenters().trackList.trackListTransition();
    ASSERT_GT(transition.listAlphaValue(), 0.2);
    ASSERT_LT(transition.listAlphaValue(), 0.95);
    const QImage screen = MVGrabSettledScreen();
    QTableView* table = c.presenters().trackList.trackTable();
    QWidget* viewport = table->viewport();
    ASSERT_EQ(table->model()->rowCount(), 1);
    // Below the one row: rows 2 to 5 of the list before.
    const int rowBottom = table->visualRect(table->model()->index(0, 0)).bottom() + 1;
    const int height = std::min(viewport->height() - rowBottom, 4 * (rowBottom + 2));
    ASSERT_GT(height, 40);
    // Clear of the panel's rim at the viewport's edges.
    const QRect inWindow(
        viewport->mapTo(c.window(), QPoint(6, rowBottom + 2)), QSize(viewport->width() - 12, height - 2));
    const QRect onScreen(c.window()->mapToGlobal(inWindow.topLeft()), inWindow.size());
    const std::filesystem::path folder = MVTest::screenshotFolder();
    screen.copy(c.window()->frameGeometry()).save(QString::fromStdString((folder / "list-switch-fading.png").string()));
    // The panel's background there: the commonest colour.
    std::map<QRgb, int> counts;
    for (int y = onScreen.top(); y <= onScreen.bottom(); ++y) {
        for (int x = onScreen.left(); x <= onScreen.right(); ++x) {
            ++counts[screen.pixel(x, y)];
        }
    }
    const QColor background(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
    })->first);
    int ghost = 0;
    QRect where;
    for (int y = onScreen.top(); y <= onScreen.bottom(); ++y) {
        for (int x = onScreen.left(); x <= onScreen.right(); ++x) {
            const QColor p = screen.pixelColor(x, y);
            const bool off = std::max({std::abs(p.red() - background.red()), std::abs(p.green() - background.green()),
                                 std::abs(p.blue() - background.blue())})
                > 16;
            ghost += off;
            if (off) {
                where = where.united(QRect(x, y, 1, 1));
            }
        }
    }
    EXPECT_LT(double(ghost) / double(onScreen.width() * onScreen.height()), 0.001)
        << "the list before shows under the fading list (" << ghost << " pixels, alpha " << transition.listAlphaValue()
        << ", within " << where.x() << "," << where.y() << " " << where.width() << "x" << where.height() << " of "
        << onScreen.x() << "," << onScreen.y() << " " << onScreen.width() << "x" << onScreen.height() << ")";
    f.clock->advance(1);
}

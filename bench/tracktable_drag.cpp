// Dragging a whole large playlist onto another one in the sidebar:
//   bench_tracktable_drag [benchmark options]
// 100,000 generated items (no real files) shown in the track table, all of them dragged over
// the playlist sidebar for 100 pointer moves and dropped on another playlist. Printed first:
// the longest single validation during the moves (each runs on the main thread while the
// pointer moves: target at most 16 ms, one frame) and the drop's time, with a check that the
// drop appended the tracks once. The benchmarks: making the drag's data, one validation, and
// the drop with its copies.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/tracktable/MVTableListDragCoordinator.h"

namespace {

constexpr int kItems = 100000;

struct WorkingSetHost : MVPlaylistWorkingSetHost {
    // The sidebar's selected row.
    int64_t shownPlaylistIndex = MVNotFound;
    int64_t workingSetSelectedPlaylistIndex() const override { return shownPlaylistIndex; }
};

// Acts as the window that hosts the drag: the coordinator asks it for the tables, their selections
// and the working set, while the moves, imports and refreshes it may ask for do nothing. A drop's
// result is therefore read from the playlists in workingSet.
struct Fixture : MVTableListDragHost {
    WorkingSetHost workingSetHost;
    MVPlaylistWorkingSet workingSet{workingSetHost};
    QWidget window;
    QStandardItemModel sidebarModel;
    QStandardItemModel trackModel;
    QTableView* sidebar = new QTableView(&window);
    QTableView* tracks = new QTableView(&window);
    MVListSelectionCoordinator sidebarSelection;
    MVListSelectionCoordinator trackSelection;
    // Takes the fixture while it is still being built, so it comes after the tables, selections
    // and working set that the host methods hand out.
    MVTableListDragCoordinator coordinator{*this};
    MVIndexSet allRows;

    // Sets up the row numbers the rest of the code counts on: row 1 is the big playlist, shown and
    // dragged from, and row 2 the empty playlist that receives the drop. The order of the
    // insertions must stay in step with them.
    Fixture()
    {
        workingSet.loadPlaylists({}, std::nullopt);
        workingSetHost.shownPlaylistIndex = 1;
        std::vector<MVPlaylistItemPtr> items;
        items.reserve(kItems);
        for (int index = 0; index < kItems; ++index) {
            MVPlaylistItemFields fields;
            fields.playable = true;
            fields.title = "Track " + std::to_string(index);
            fields.duration = 180;
            items.push_back(
                MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath("/music/album " + std::to_string(index / 12)
                                                      + "/" + std::to_string(index) + ".flac"),
                    fields));
            allRows.insert(index);
        }
        workingSet.insertPlaylist(std::make_shared<MVPlaylist>("big", "Big", false, 0, std::move(items)), MVNotFound);
        workingSet.insertPlaylist(
            std::make_shared<MVPlaylist>("other", "Other", false, 0, std::vector<MVPlaylistItemPtr>{}), MVNotFound);
        workingSet.resortShownPlaylist();
        sidebarModel.setRowCount(3);
        trackModel.setRowCount(kItems);
        for (QTableView* table : {sidebar, tracks}) {
            // overSidebarRow computes with this same height of 28; changing one without the other
            // puts the pointer over the wrong row.
            table->verticalHeader()->setDefaultSectionSize(28);
            table->verticalHeader()->hide();
        }
        sidebar->setModel(&sidebarModel);
        tracks->setModel(&trackModel);
        sidebar->setGeometry(0, 0, 200, 400);
        tracks->setGeometry(220, 0, 600, 400);
        window.resize(820, 400);
        window.show();
        // Lets the pending show and layout events run before a position is mapped from the sidebar
        // to the window.
        QCoreApplication::processEvents();
    }

    // The middle of a sidebar row's height, in window coordinates. Row 2 gives the point (20, 2 *
    // 28 + 14 = 70) in the viewport, and mapTo adds the viewport's offset within the window.
    // Scrolling is not considered: three rows take 84 pixels of a 400 pixel table.
    QPointF overSidebarRow(int row) const
    {
        return QPointF(sidebar->viewport()->mapTo(&window, QPoint(20, row * 28 + 14)));
    }

    QTableView* dragHostPlaylistTable() const override { return sidebar; }
    QTableView* dragHostTrackTable() const override { return tracks; }
    MVPlaylistWorkingSet& dragHostWorkingSet() override { return workingSet; }
    MVListSelectionCoordinator* dragHostSelectionCoordinator(QTableView* table) override
    {
        return table == sidebar ? &sidebarSelection : &trackSelection;
    }
    void movePlaylistsAtIndexes(const MVIndexSet&, int64_t) override { }
    void moveTracksAtIndexes(const MVIndexSet&, int64_t, int64_t) override { }
    bool importCopiedTrackItemsToManagedPlaylist(
        const std::vector<MVPlaylistItemPtr>&, const MVPlaylistPtr&, int64_t) override
    {
        return false;
    }
    void dragHostReloadPlaylistSidebar() override { }
    void dragHostReloadTrackTable() override { }
    void dragHostRefreshSelections() override { }
    void dragHostRefreshInterface() override { }
};

Fixture& fixture()
{
    // Built on first use, which must come after main has made the QApplication, since it creates
    // widgets. It is never deleted, so its widgets are not destroyed after the application object
    // at exit. The report and the benchmarks share it, including what is left in playlist 2.
    static Fixture* made = new Fixture;
    return *made;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The drag as a user makes it: 100 moves over the sidebar's rows, then the drop.
void reportWholeDrag()
{
    Fixture& f = fixture();
    const auto made = std::chrono::steady_clock::now();
    std::unique_ptr<QMimeData> data = f.coordinator.mimeDataForRows(f.tracks, f.allRows);
    const double making = millisecondsSince(made);
    f.coordinator.draggingSessionWillBegin(f.tracks, f.allRows);
    double longest = 0;
    for (int move = 0; move < 100; ++move) {
        const auto start = std::chrono::steady_clock::now();
        f.coordinator.validateDrop(f.sidebar, data.get(), f.tracks, f.overSidebarRow(move % 3));
        longest = std::max(longest, millisecondsSince(start));
    }
    // Move 99 was over row 0 (99 % 3), so the pointer is brought to row 2 before the drop there.
    // This call does not count towards the longest time.
    f.coordinator.validateDrop(f.sidebar, data.get(), f.tracks, f.overSidebarRow(2));
    const size_t before = f.workingSet.playlistAtIndex(2)->items().size();
    const auto dropped = std::chrono::steady_clock::now();
    const bool accepted = f.coordinator.acceptDrop(f.sidebar, data.get(), f.tracks, f.overSidebarRow(2));
    const double drop = millisecondsSince(dropped);
    f.coordinator.draggingSessionDidEnd(f.tracks, Qt::CopyAction);
    const size_t appended = f.workingSet.playlistAtIndex(2)->items().size() - before;
    std::printf("drag of %d tracks: data made in %.1f ms; longest validation over the sidebar %.2f ms "
                "(target <= 16); drop %.1f ms, %s, %zu tracks appended (%s)\n",
        kItems, making, longest, drop, accepted ? "accepted" : "REFUSED", appended,
        appended == size_t(kItems) ? "once" : "WRONG");
    // Takes the copies out again, so the benchmarks that follow start with an empty target.
    f.workingSet.playlistAtIndex(2)->setItems({});
}

void BM_MakeDragData(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.coordinator.mimeDataForRows(f.tracks, f.allRows));
    }
}
BENCHMARK(BM_MakeDragData)->Unit(benchmark::kMillisecond);

// Each pointer move over the sidebar, the payload decoded once per drag.
void BM_ValidateOverSidebar(benchmark::State& state)
{
    Fixture& f = fixture();
    std::unique_ptr<QMimeData> data = f.coordinator.mimeDataForRows(f.tracks, f.allRows);
    // Begun once outside the loop, so every iteration is another move of the same drag, not a new
    // drag.
    f.coordinator.draggingSessionWillBegin(f.tracks, f.allRows);
    int move = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            f.coordinator.validateDrop(f.sidebar, data.get(), f.tracks, f.overSidebarRow(++move % 3)));
    }
    f.coordinator.draggingSessionDidEnd(f.tracks, Qt::IgnoreAction);
}
BENCHMARK(BM_ValidateOverSidebar)->Unit(benchmark::kMicrosecond);

void BM_DropCopies(benchmark::State& state)
{
    Fixture& f = fixture();
    std::unique_ptr<QMimeData> data = f.coordinator.mimeDataForRows(f.tracks, f.allRows);
    for (auto _ : state) {
        state.PauseTiming();
        // Without this each iteration would add another 100,000 items to the target, and later
        // drops would be timed on an ever longer playlist.
        f.workingSet.playlistAtIndex(2)->setItems({});
        f.coordinator.draggingSessionWillBegin(f.tracks, f.allRows);
        f.coordinator.validateDrop(f.sidebar, data.get(), f.tracks, f.overSidebarRow(2));
        state.ResumeTiming();
        f.coordinator.acceptDrop(f.sidebar, data.get(), f.tracks, f.overSidebarRow(2));
        state.PauseTiming();
        f.coordinator.draggingSessionDidEnd(f.tracks, Qt::CopyAction);
        // The timer must be running again when the iteration ends, because the next one begins by
        // pausing it.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DropCopies)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A platform chosen in the environment wins; otherwise no display is needed. This has to
    // happen before QApplication is constructed, which is when Qt loads its platform plugin.
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication application(argc, argv);
    // Runs before the benchmark options are read, so the report is printed whatever filter is
    // given.
    reportWholeDrag();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

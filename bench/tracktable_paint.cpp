// The track table's hand-painted cells in software rendering (offscreen raster):
//   bench_tracktable_paint [benchmark options]
// 100,000 generated items in the track table model, shown in a table of 28-pixel rows whose
// cells are painted by the list delegate (drawing values, no widget per cell). Measured:
// painting one page of 36 rows × 14 columns (target under 4 ms); one frame of a selection fade
// (clock step, content tick, repaint of what the frame invalidated), with the counter
// "rows_per_frame" showing that only the fading row asks to be repainted.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/tracktable/MVListCellDelegate.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace {

// Both benchmarks draw one shared table into an image, and the table is built before any timed
// loop, so filling the model is not measured. The working set asks the host which playlist is
// selected, the model is built on that set, and the delegate paints the cells under a clock
// stepped by hand. Selection, scroll position and clock time carry over from one benchmark to the
// next. The fixture creates widgets, so the application object must exist before it is first asked
// for.
constexpr int kItems = 100000;
constexpr int kPageRows = 36;
constexpr int kRowHeight = 28;

struct Host : MVPlaylistWorkingSetHost {
    // The sidebar's selected row.
    int64_t shownPlaylistIndex = MVNotFound;
    int64_t workingSetSelectedPlaylistIndex() const override { return shownPlaylistIndex; }
};

// Time moves only when the benchmark says so.
using ManualClock = MVTest::SteppedInterfaceClock;

std::vector<MVPlaylistItemPtr> generatedItems()
{
    static const char* const kTitles[] = {"夜曲", "晴天", "稻香", "Alpha", "beta", "Ωmega", "춤", "さくら"};
    static const char* const kArtists[] = {"周杰伦", "Björk", "The Band", "", "林俊杰"};
    static const char* const kFormats[] = {"WAV", "FLAC", "MP3", "AAC"};
    std::vector<MVPlaylistItemPtr> items;
    items.reserve(kItems);
    for (int index = 0; index < kItems; ++index) {
        MVPlaylistItemFields fields;
        // The number cycles through 20,000 values, so each full title occurs five times: item 3 is
        // "Alpha 3757" (23757 % 20000), and so is item 20003. The largest product, 99999 * 7919,
        // still fits an int.
        fields.title = std::string(kTitles[index % 8]) + " " + std::to_string((index * 7919) % 20000);
        // Every fifth item has an empty artist, so blank cells are painted too.
        fields.artist = kArtists[index % 5];
        fields.formatDisplayName = kFormats[index % 4];
        fields.duration = double((index * 37) % 600);
        fields.sampleRate = index % 3 == 0 ? 48000 : 44100;
        fields.bitDepth = 24;
        fields.channelCount = 2;
        fields.metadataTempo = double(index % 180);
        fields.playable = true;
        items.push_back(MVPlaylistItem::createWithFileURL(
            MVURL::fileURLWithPath("/nonexistent/library/" + std::to_string(index) + ".wav"), fields));
    }
    return items;
}

// Member order matters: the set takes the host in its initializer, so the host must be declared
// before it.
struct Fixture {
    Host host;
    MVPlaylistWorkingSet set{host};
    std::unique_ptr<MVTrackTableModel> model;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    QTableView table;
    MVListCellDelegate* delegate = nullptr;
    QImage target;

    Fixture()
    {
        set.loadPlaylists({}, std::nullopt);
        // Index 1 relies on one playlist already standing ahead of the inserted one. The model is
        // reloaded only after both the index and the playlist are in place.
        host.shownPlaylistIndex = 1;
        set.insertPlaylist(std::make_shared<MVPlaylist>("big", "Big", false, 0, generatedItems()), MVNotFound);
        model = std::make_unique<MVTrackTableModel>(set, MVTrackResolvedFileCache::create());
        model->reloadForSelectedPlaylist();
        table.setModel(model.get());
        table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table.verticalHeader()->setDefaultSectionSize(kRowHeight);
        table.verticalHeader()->hide();
        table.horizontalHeader()->hide();
        table.setShowGrid(false);
        table.setWordWrap(false);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        table.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With no headers, scroll bars or frame, the viewport fills the widget: 14 columns give
        // 1204 × 1008 pixels.
        table.setFrameShape(QFrame::NoFrame);
        for (int column = 0; column < model->columnCount(); ++column) {
            table.setColumnWidth(column, 86);
        }
        delegate = new MVListCellDelegate(&table, 0, MVTrackTableModel::ContentInsetsRole, clock);
        table.setItemDelegate(delegate);
        table.resize(86 * model->columnCount(), kPageRows * kRowHeight);
        table.show();
        // Delivers the pending show and layout events before the scroll position and viewport size
        // are used.
        QCoreApplication::processEvents();
        table.verticalScrollBar()->setValue(50000 * kRowHeight);
        target = QImage(table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        // Puts a selected row on the painted page, as the view scrolls to its current row.
        table.selectRow(50003);
    }
};

Fixture& fixture()
{
    // Never deleted, so no widget is destroyed at exit after the application object has gone.
    static Fixture* made = new Fixture;
    return *made;
}

void BM_PaintPage(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        QPainter painter(&f.target);
        f.table.viewport()->render(&painter);
    }
    state.counters["rows"] = double(f.table.viewport()->height() / kRowHeight);
    state.counters["columns"] = double(f.model->columnCount());
}
BENCHMARK(BM_PaintPage)->Unit(benchmark::kMillisecond);

void BM_FadeFrame(benchmark::State& state)
{
    Fixture& f = fixture();
    const int row = f.table.rowAt(5 * kRowHeight);
    f.table.selectRow(row);
    uint64_t frames = 0;
    // Read after the selection change, whose own requests are thus left out, but before the fade
    // starts.
    const uint64_t rowsBefore = f.delegate->rowRepaintRequestCount();
    f.delegate->animateSelectionFade(row);
    for (auto _ : state) {
        MVRoundedTableRowView* view = f.delegate->existingRowView(row);
        // A finished fade is restarted with the timer paused, so each timed frame has a fade to
        // draw.
        if (!view || !view->fadeAnimationAttached()) {
            state.PauseTiming();
            f.delegate->animateSelectionFade(row);
            state.ResumeTiming();
        }
        f.clock->advance(1.0 / 60);
        ++frames;
        // What a frame invalidated: the fading row.
        const QRect dirty(0, f.table.rowViewportPosition(row), f.target.width(), kRowHeight);
        QPainter painter(&f.target);
        // The offset puts the strip at its own place in the image; the default would draw it at
        // the top left corner.
        f.table.viewport()->render(&painter, dirty.topLeft(), QRegion(dirty));
    }
    // One request per frame gives 1.0; asking for the whole page would give about 36.
    state.counters["rows_per_frame"] = double(f.delegate->rowRepaintRequestCount() - rowsBefore) / double(frames);
}
BENCHMARK(BM_FadeFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt chooses its platform plugin here, so the variable must be set earlier.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The track table model on a large playlist:
//   bench_tracktable_model [benchmark options]
// 100,000 generated items (CJK and Latin titles, artists and formats repeated across items, one
// duration in 50 NaN), no real files. Measured: rebuilding the visible rows with a model reset
// (target under 100 ms); each column sorted in both directions as the header click does it,
// keys and layout change included (target under 200 ms); the texts of one visible page of
// 40 rows; the main queue's longest wait while a page is shown and the rows' files are
// being resolved in the background (target at most 16 ms); and, in a playlist of 300,000 items,
// the interface thread's part of one item's metadata merge: the item replaced in its playlist,
// the row in the model and the working set's rows, the row's change told to the views, the
// merge told to the working set's observers (target under 1 ms).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "library/MVPlaylistItemEditor.h"
#include "support/MVMainThreadStallProbe.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "ui/tracktable/MVTrackTableModel.h"
#include "ui/tracktable/MVWorkingSetMetadataResolverHost.h"

namespace {

constexpr int kItems = 100000;

struct Host : MVPlaylistWorkingSetHost {
    // The sidebar's selected row.
    int64_t shownPlaylistIndex = MVNotFound;
    int64_t workingSetSelectedPlaylistIndex() const override { return shownPlaylistIndex; }
};

std::vector<MVPlaylistItemPtr> generatedItems(int count = kItems)
{
    static const char* const kTitles[] = {"夜曲", "晴天", "稻香", "Alpha", "beta", "Ωmega", "춤", "さくら"};
    static const char* const kArtists[] = {"周杰伦", "Björk", "  The Band", "", "林俊杰"};
    static const char* const kFormats[] = {"WAV", "FLAC", "MP3", "AAC"};
    static const char* const kCodecs[] = {"pcm_s24le", "flac", "mp3", "aac"};
    std::vector<MVPlaylistItemPtr> items;
    items.reserve(size_t(count));
    for (int index = 0; index < count; ++index) {
        MVPlaylistItemFields fields;
        fields.title = std::string(kTitles[index % 8]) + " " + std::to_string((int64_t(index) * 7919) % 20000);
        fields.artist = kArtists[index % 5];
        fields.formatDisplayName = kFormats[index % 4];
        fields.codecName = kCodecs[index % 4];
        fields.duration = index % 50 == 0 ? std::nan("") : double((index * 37) % 600);
        fields.sampleRate = index % 3 == 0 ? 48000 : 44100;
        fields.bitDepth = index % 4 < 2 ? 24 : 0;
        fields.bitRate = index % 4 >= 2 ? 320000 : 0;
        fields.channelCount = 2;
        fields.metadataTempo = double(index % 180);
        fields.finderLabelNumbers
            = index % 7 == 0 ? std::vector<int64_t>{int64_t(index % 7 + 1)} : std::vector<int64_t>{};
        fields.playable = true;
        items.push_back(MVPlaylistItem::createWithFileURL(
            MVURL::fileURLWithPath("/nonexistent/library/" + std::to_string(index) + ".wav"), fields));
    }
    return items;
}

struct Fixture {
    Host host;
    MVPlaylistWorkingSet set{host};
    std::shared_ptr<MVTrackResolvedFileCache> files = MVTrackResolvedFileCache::create();
    std::unique_ptr<MVTrackTableModel> model;
    MVPlaylistPtr playlist;

    Fixture()
    {
        set.loadPlaylists({}, std::nullopt);
        host.shownPlaylistIndex = 1;
        playlist = std::make_shared<MVPlaylist>("big", "Big", false, 0, generatedItems());
        set.insertPlaylist(playlist, MVNotFound);
        model = std::make_unique<MVTrackTableModel>(set, files);
        model->reloadForSelectedPlaylist();
    }
};

Fixture& fixture()
{
    static Fixture* made = new Fixture;
    return *made;
}

void BM_RebuildAndReset(benchmark::State& state)
{
    Fixture& f = fixture();
    f.set.sortState().clearForPlaylist(f.playlist.get());
    for (auto _ : state) {
        f.model->reloadForSelectedPlaylist();
    }
}
BENCHMARK(BM_RebuildAndReset)->Unit(benchmark::kMillisecond);

// One header click from the unsorted state: the column sorted descending (argument 2) or
// ascending (argument 1), shown as a layout change.
void BM_SortColumn(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::string& column = MVAllTrackColumnIdentifiersInDisplayOrder()[size_t(state.range(0))];
    const MVTrackSortDirection direction = state.range(1);
    state.SetLabel(column + (direction == MVTrackSortDirectionAscending ? " ascending" : " descending"));
    for (auto _ : state) {
        state.PauseTiming();
        f.set.sortState().clearForPlaylist(f.playlist.get());
        f.set.resortShownPlaylist();
        f.set.sortState().setColumnIdentifier(column, direction, f.playlist.get());
        state.ResumeTiming();
        f.set.resortShownPlaylist();
    }
}
BENCHMARK(BM_SortColumn)->ArgsProduct({benchmark::CreateDenseRange(0, 13, 1), {1, 2}})->Unit(benchmark::kMillisecond);

void BM_VisiblePageTexts(benchmark::State& state)
{
    Fixture& f = fixture();
    int first = 0;
    for (auto _ : state) {
        first = (first + 4099) % (kItems - 40);
        for (int row = first; row < first + 40; ++row) {
            for (int column = 0; column < f.model->columnCount(); ++column) {
                benchmark::DoNotOptimize(f.model->data(f.model->index(row, column)));
            }
        }
    }
}
BENCHMARK(BM_VisiblePageTexts)->Unit(benchmark::kMillisecond);

// Pages shown one after another, every 16 ms, while their items' files are resolved in the
// background: the longest wait of the main queue.
void BM_MainQueueStallWhileResolving(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.files->removeAll();
        MVBench::MainThreadStallProbe probe;
        probe.start();
        for (int page = 0; page < 60; ++page) {
            const int first = (page * 1663) % (kItems - 40);
            for (int row = first; row < first + 40; ++row) {
                for (int column = 0; column < f.model->columnCount(); ++column) {
                    benchmark::DoNotOptimize(f.model->data(f.model->index(row, column)));
                }
            }
            MVRunMainQueueUntil([] { return false; }, 0.016);
        }
        probe.stop();
        MVRunMainQueueUntil([&] { return f.files->pendingCount() == 0; }, 5);
        state.counters["longest_main_wait_ms"] = probe.longestWaitMilliseconds();
    }
}
BENCHMARK(BM_MainQueueStallWhileResolving)->Iterations(3)->Unit(benchmark::kMillisecond);

// One merge at a time, as the resolver applies them on the interface thread while the rows
// of a large playlist are shown; the merged item is made beforehand (on the resolver's queue).
void BM_MergeOneItemOf300000(benchmark::State& state)
{
    constexpr int kLarge = 300000;
    static Host host;
    static MVPlaylistWorkingSet set{host};
    static MVPlaybackSession session{set};
    static std::unique_ptr<MVTrackTableModel> model;
    static std::unique_ptr<MVWorkingSetMetadataResolverHost> resolverHost;
    static MVPlaylistPtr playlist;
    if (!model) {
        set.loadPlaylists({}, std::nullopt);
        host.shownPlaylistIndex = 1;
        playlist = std::make_shared<MVPlaylist>("large", "Large", false, 0, generatedItems(kLarge));
        set.insertPlaylist(playlist, MVNotFound);
        model = std::make_unique<MVTrackTableModel>(set, MVTrackResolvedFileCache::create());
        model->reloadForSelectedPlaylist();
        resolverHost
            = std::make_unique<MVWorkingSetMetadataResolverHost>(set, model.get(), MVWorkingSetMetadataResolverHooks{});
        // The rows' lookup is made once, as the first resolved file or merge makes it.
        benchmark::DoNotOptimize(model->rowForItem(playlist->items().front().get()));
    }
    int64_t changedRows = 0;
    const QMetaObject::Connection counting = QObject::connect(model.get(), &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& top, const QModelIndex& bottom) { changedRows += bottom.row() - top.row() + 1; });
    int64_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        next = (next + 7919) % kLarge;
        const MVPlaylistItemPtr item = playlist->items()[size_t(next)];
        const MVPlaylistItemPtr merged
            = item->itemByApplyingEditor([](MVPlaylistItemEditor& editor) { editor.sampleRate = 96000; });
        state.ResumeTiming();
        playlist->replaceItemAtIndex(size_t(next), merged);
        resolverHost->metadataResolverRecordReplacement(item, merged);
        resolverHost->metadataResolverDidReplaceSelectedPlaylistItems({{item.get(), merged}}, {merged});
        resolverHost->metadataResolverDidMergeItems({{playlist.get(), MVIndexSet{next}}});
    }
    QObject::disconnect(counting);
    state.counters["rows_changed_per_merge"] = double(changedRows) / double(state.iterations());
}
BENCHMARK(BM_MergeOneItemOf300000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

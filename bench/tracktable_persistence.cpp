// Playlist persistence and metadata resolution on a large library:
//   bench_tracktable_persistence [benchmark options]
// 1,000 real WAV files (0.1 s each) in a temporary folder, probed once; 100 playlists of
// 1,000 items on them (100,000 items, each an object of its own, as a loaded playlist file
// gives). Measured, each with the main queue's longest wait (target at most 16 ms, one frame)
// as `longest_main_wait_ms`:
//   - a save: from the request to the file written (the 150 ms debounce included);
//   - the start-up load of the playlist file: the read and parse on the persistence queue, the
//     main thread only appending the stored playlists and reloading the lists; beside it, the
//     inline load of small files, for the window's inline byte limit (`main_thread_ms`);
//   - a refresh scan of every item, with the 1,000 items of one playlist stale;
//   - 10,000 merges into one 100,000-item playlist shown in the track table model, unsorted
//     and sorted by duration (with `rows_out_of_order` at the end, which must be 0).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "library/MVPlaylistItemEditor.h"
#include "media/MVFFmpegDecoder.h"
#include "support/MVMainThreadStallProbe.h"
#include "tracklist/MVMetadataResolver.h"
#include "tracklist/MVPlaylistPersistence.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"
#include "ui/tracktable/MVTrackTableModel.h"
#include "ui/tracktable/MVWorkingSetMetadataResolverHost.h"

namespace {

constexpr int kFiles = 1000;
constexpr int kPlaylists = 100;

struct Host : MVPlaylistWorkingSetHost {
    // The sidebar's selected row.
    int64_t shownPlaylistIndex = MVNotFound;
    int64_t workingSetSelectedPlaylistIndex() const override { return shownPlaylistIndex; }
};

void writeWav(const std::filesystem::path& path, int index)
{
    const uint32_t rate = 44100;
    const uint32_t frames = rate / 10;
    const uint32_t dataBytes = frames * 4;
    std::string bytes = "RIFF";
    const auto u32 = [&](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(char((value >> shift) & 0xff));
        }
    };
    const auto u16 = [&](uint16_t value) {
        bytes.push_back(char(value & 0xff));
        bytes.push_back(char(value >> 8));
    };
    u32(36 + dataBytes);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    bytes += "data";
    u32(dataBytes);
    for (uint32_t frame = 0; frame < frames * 2; ++frame) {
        u16(uint16_t((frame * (index + 1)) & 0x3fff));
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

struct Library {
    std::filesystem::path folder;
    std::vector<MVURL> urls;
    std::vector<MVPlaylistItemPtr> fallbacks; // before probing: location only
    std::vector<MVPlaylistItemPtr> complete; // after probing

    Library()
    {
        folder = std::filesystem::temp_directory_path() / ("morvane-bench-persistence-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        for (int index = 0; index < kFiles; ++index) {
            const auto path = folder / ("track " + std::to_string(index) + ".wav");
            writeWav(path, index);
            const MVURL url = MVURL::fileURLWithPath(path.string());
            urls.push_back(url);
            const auto fallback = MVPlaylistItem::createWithFileURL(url, std::nullopt, 0, true, std::nullopt);
            fallbacks.push_back(fallback);
            const auto record = MVMetadataResolver::resolvedMetadataForProbe(
                url, MVFFmpegDecoder::audioFileInfoForURL(url), MVPlaylistItem::metadataSignatureForFileURL(url));
            complete.push_back(MVMetadataResolver::playlistItemForFileURL(url, fallback, fallback, record, {}));
        }
    }
    ~Library() { std::filesystem::remove_all(folder); }

    // 100 playlists of 1,000 items: every file once per playlist, each item an object of its own.
    std::vector<MVPlaylistPtr> playlists(bool staleFirst) const
    {
        std::vector<MVPlaylistPtr> result{MVPlaylistWorkingSet::makeTemporaryPlaylist()};
        for (int playlist = 0; playlist < kPlaylists; ++playlist) {
            std::vector<MVPlaylistItemPtr> items;
            items.reserve(kFiles);
            for (int index = 0; index < kFiles; ++index) {
                const auto& base = staleFirst && playlist == 0 ? fallbacks[size_t(index)] : complete[size_t(index)];
                items.push_back(base->itemAsDistinctCopy());
            }
            result.push_back(std::make_shared<MVPlaylist>(
                "playlist-" + std::to_string(playlist), "Playlist " + std::to_string(playlist), false, 0, items));
        }
        return result;
    }
};

Library& library()
{
    static Library* const shared = new Library();
    return *shared;
}

// Drains the main queue, as the event loop does, until the condition holds.
void runMainQueueUntil(const std::function<bool()>& done)
{
    MVRunMainQueueUntil(done, 120);
}

void BM_SaveRequestToFileWritten(benchmark::State& state)
{
    Library& lib = library();
    auto playlists = lib.playlists(false);
    auto store = std::make_shared<MVPlaylistStore>(MVURL::fileURLWithPath((lib.folder / "playlists.plist").string()));
    MVPlaylistPersistenceHooks hooks;
    hooks.playlists = [&] { return playlists; };
    auto persistence = MVPlaylistPersistence::create(
        store, MVDispatchQueue::createSerial("com.morvane.player.playlists.persistence"), hooks);
    int round = 0;
    for (auto _ : state) {
        MVBench::MainThreadStallProbe probe;
        probe.start();
        ++round;
        playlists[1 + size_t(round % kPlaylists)]->setName("Renamed " + std::to_string(round));
        const size_t before = persistence->completedSaveGenerations().size();
        persistence->requestPersistPlaylistsSave();
        runMainQueueUntil([&] { return persistence->completedSaveGenerations().size() > before; });
        probe.stop();
        MVRunMainQueueUntil([] { return false; }, 0.005);
        state.counters["longest_main_wait_ms"] = probe.longestWaitMilliseconds();
    }
}
BENCHMARK(BM_SaveRequestToFileWritten)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The playlist file of the first `playlists` playlists (1,000 items each), written once.
MVURL playlistFileOf(int playlists)
{
    Library& lib = library();
    const auto path = lib.folder / ("load-" + std::to_string(playlists) + ".plist");
    if (!std::filesystem::exists(path)) {
        auto all = lib.playlists(false);
        all.resize(size_t(playlists) + 1);
        MVPlaylistStore(MVURL::fileURLWithPath(path.string())).savePlaylists(MVPlaylist::snapshots(all));
    }
    return MVURL::fileURLWithPath(path.string());
}

// The start-up load as the window does it: the request, the read and parse on the persistence
// queue, and on the main thread the stored playlists appended to the working set, the sidebar
// and the shown table reloaded.
void BM_LoadPlaylistFileInTheBackground(benchmark::State& state)
{
    const MVURL file = playlistFileOf(kPlaylists);
    const auto queue = MVDispatchQueue::createSerial("com.morvane.player.playlists.persistence");
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<Host>();
        auto set = std::make_unique<MVPlaylistWorkingSet>(*host);
        set->loadPlaylists({}, std::nullopt);
        host->shownPlaylistIndex = 0;
        auto files = MVTrackResolvedFileCache::create([](const MVPlaylistItem& item) { return item.originalURL(); });
        auto model = std::make_unique<MVTrackTableModel>(*set, files);
        auto sidebar = std::make_unique<MVPlaylistSidebarModel>(*set);
        MVPlaylistPersistenceHooks hooks;
        hooks.playlists = [&set] { return set->playlists(); };
        auto persistence = MVPlaylistPersistence::create(std::make_shared<MVPlaylistStore>(file), queue, hooks);
        bool installed = false;
        state.ResumeTiming();
        MVBench::MainThreadStallProbe probe;
        probe.start();
        persistence->loadPlaylistsAsynchronously([&](MVPlaylistLoadOutcome outcome) {
            set->appendLoadedPlaylists(std::move(outcome.playlists), outcome.error);
            sidebar->reload();
            model->reloadForSelectedPlaylist();
            installed = true;
        });
        runMainQueueUntil([&] { return installed; });
        probe.stop();
        MVRunMainQueueUntil([] { return false; }, 0.005);
        state.counters["longest_main_wait_ms"] = probe.longestWaitMilliseconds();
        size_t items = 0;
        for (const auto& playlist : set->playlists()) {
            items += playlist->items().size();
        }
        state.counters["items"] = double(items);
        state.counters["sidebar_rows"] = sidebar->rowCount();
        state.PauseTiming();
        persistence.reset();
        sidebar.reset();
        model.reset();
        set.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadPlaylistFileInTheBackground)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The inline load (the read and parse on the calling thread) of a file of N playlists of 1,000
// items: what a file at the window's inline byte limit costs the first frame.
void BM_LoadPlaylistFileInline(benchmark::State& state)
{
    const MVURL file = playlistFileOf(int(state.range(0)));
    auto store = std::make_shared<MVPlaylistStore>(file);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto loaded = store->loadPlaylists();
        benchmark::DoNotOptimize(loaded);
        state.counters["main_thread_ms"]
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        size_t items = 0;
        for (const auto& playlist : loaded) {
            items += playlist->items().size();
        }
        state.counters["items"] = double(items);
        state.counters["file_kib"] = double(std::filesystem::file_size(file.path())) / 1024;
        state.PauseTiming();
        loaded.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadPlaylistFileInline)
    ->Arg(0)
    ->Arg(1)
    ->Arg(4)
    ->Arg(100)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

struct ResolverFixture {
    Host host;
    MVPlaylistWorkingSet set{host};
    std::shared_ptr<MVTrackResolvedFileCache> files
        = MVTrackResolvedFileCache::create([](const MVPlaylistItem& item) { return item.originalURL(); });
    MVTrackTableModel model{set, files};
    std::unique_ptr<MVWorkingSetMetadataResolverHost> resolverHost;
    MVMetadataResolverPtr resolver;
    int saves = 0;

    explicit ResolverFixture(std::vector<MVPlaylistPtr> playlists)
    {
        set.loadPlaylists(std::move(playlists), std::nullopt);
        host.shownPlaylistIndex = 0;
        resolverHost
            = std::make_unique<MVWorkingSetMetadataResolverHost>(set, &model, MVWorkingSetMetadataResolverHooks{});
        QObject::connect(resolverHost.get(), &MVWorkingSetMetadataResolverHost::shownRowsReplaced, resolverHost.get(),
            [this] { ++saves; });
        MVMetadataResolverConfiguration configuration;
        configuration.tempoLookup = [](auto&&...) { return std::optional<MVStoredTempoResult>(); };
        resolver = MVMetadataResolver::create(
            *resolverHost, MVDispatchQueue::createSerial("com.morvane.player.playlists.metadata"), configuration);
    }
    ~ResolverFixture() { resolver->shutdown(); }
    bool settled() const { return resolver->activeKeyCount() == 0 && resolver->pendingRequestCount() == 0; }
};

void BM_RefreshScan(benchmark::State& state)
{
    Library& lib = library();
    for (auto _ : state) {
        state.PauseTiming();
        ResolverFixture f(lib.playlists(true));
        state.ResumeTiming();
        MVBench::MainThreadStallProbe probe;
        probe.start();
        f.resolver->refreshStoredMetadataForAllPlaylists();
        // The scan's stale items are enqueued, probed and merged.
        runMainQueueUntil([&] { return f.resolver->probeCount() >= uint64_t(kFiles) && f.settled(); });
        probe.stop();
        state.counters["longest_main_wait_ms"] = probe.longestWaitMilliseconds();
        state.counters["probes"] = double(f.resolver->probeCount());
        state.counters["merge_passes"] = double(f.resolver->mergePassCount());
    }
}
BENCHMARK(BM_RefreshScan)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TenThousandMergesIntoAPlaylistOnScreen(benchmark::State& state)
{
    Library& lib = library();
    const bool sorted = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        // One playlist of 100,000 fallback items (every file 100 times), selected and shown.
        std::vector<MVPlaylistItemPtr> items;
        items.reserve(size_t(kFiles) * kPlaylists);
        for (int copy = 0; copy < kPlaylists; ++copy) {
            for (int index = 0; index < kFiles; ++index) {
                items.push_back(lib.fallbacks[size_t(index)]->itemAsDistinctCopy());
            }
        }
        auto big = std::make_shared<MVPlaylist>("big", "Big", false, 0, items);
        ResolverFixture f({big});
        f.host.shownPlaylistIndex = 1;
        if (sorted) {
            f.set.sortState().setColumnIdentifier(MVTrackDurationColumnIdentifier, 1, big.get());
        }
        f.model.reloadForSelectedPlaylist();
        state.ResumeTiming();
        MVBench::MainThreadStallProbe probe;
        probe.start();
        // Requested as an intake does, a slice per main-queue turn.
        for (int64_t index = 0; index < 10000; ++index) {
            const auto& item = items[size_t(index)];
            f.resolver->enqueueMetadataResolutionForFileURL(item->originalURL(), item, "big", index, true);
            if (index % 500 == 499) {
                MVDrainMainQueue();
            }
        }
        runMainQueueUntil([&] { return f.settled(); });
        // A pending re-sort of the sorted playlist.
        MVRunMainQueueUntil([] { return false; }, 0.3);
        probe.stop();
        state.counters["longest_main_wait_ms"] = probe.longestWaitMilliseconds();
        state.counters["probes"] = double(f.resolver->probeCount());
        state.counters["merge_passes"] = double(f.resolver->mergePassCount());
        state.counters["resorts"] = double(f.resolver->resortCount());
        state.counters["background_resorts"] = double(f.resolverHost->backgroundResortCount());
        // What the table shows at the end: every merged track in its sorted place.
        const auto& rows = f.set.visibleTrackItems();
        size_t outOfOrder = 0;
        for (size_t row = 1; sorted && row < rows.size(); ++row) {
            outOfOrder += rows[row - 1]->duration() > rows[row]->duration() ? 1 : 0;
        }
        state.counters["rows_out_of_order"] = double(outOfOrder);
        state.counters["saves"] = f.saves;
    }
}
BENCHMARK(BM_TenThousandMergesIntoAPlaylistOnScreen)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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

// Track search on generated libraries of 10,000 and 100,000 tracks (Chinese, Japanese, Korean,
// accented Latin and full-width titles, file names, playlists, devices): the index build, cold
// (nothing romanised yet) and again, and 2,000 queries (titles, pinyin, initials, prefixes,
// typos, misses) with their median, 95th percentile and slowest time. The index is built on one
// thread ("threads:1") and as the program builds it ("threads:0": a large library on several
// threads); queries run on the calling thread. "unique-han" libraries give every Chinese title
// characters of its own, so that nothing is romanised twice.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>

#include "../tests/search/MVTrackSearchTestLibrary.h"
#include "search/MVTrackSearchEngine.h"
#include "search/MVTrackSearchIndexBuilder.h"

namespace {

constexpr size_t kQueries = 2000;

// Titles of four random common Han characters each, in playlists of 100.
std::vector<MVPlaylistPtr> uniqueHanLibrary(size_t trackCount)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> character(0x4E00, 0x9FA5);
    std::vector<MVPlaylistPtr> playlists;
    std::vector<MVPlaylistItemPtr> items;
    for (size_t i = 0; i < trackCount; ++i) {
        std::u16string title;
        for (int k = 0; k < 4; ++k) {
            title.push_back(static_cast<char16_t>(character(random)));
        }
        MVPlaylistItemArguments arguments;
        arguments.title = MVTextUTF8FromUTF16(title);
        arguments.playable = true;
        items.push_back(MVPlaylistItem::createWithFileURL(
            MVURL::fileURLWithPath("/nonexistent/" + std::to_string(i) + ".flac"), arguments));
        if (items.size() == 100) {
            playlists.push_back(std::make_shared<MVPlaylist>(
                "p" + std::to_string(i), "列表", false, MVPlaylistPlaybackModeSequential, std::move(items)));
            items.clear();
        }
    }
    return playlists;
}

const std::vector<MVTrackSearchSourceSnapshot>& records(size_t trackCount, bool uniqueHan)
{
    static std::map<std::pair<size_t, bool>, std::vector<MVTrackSearchSourceSnapshot>> made;
    auto& entry = made[{trackCount, uniqueHan}];
    if (entry.empty()) {
        entry = MVTrackSearchEngine::snapshotRecordsWithPlaylists(
            uniqueHan ? uniqueHanLibrary(trackCount) : MVTrackSearchTestLibrary::makeLibrary(trackCount, 1));
    }
    return entry;
}

MVTrackSearchIndexPtr build(const std::vector<MVTrackSearchSourceSnapshot>& snapshot, int64_t threads)
{
    return threads > 0
        ? MVTrackSearchIndexBuilder::buildIndexWithSnapshotRecords(snapshot, static_cast<size_t>(threads))
        : MVTrackSearchEngine::buildIndexWithSnapshotRecords(snapshot);
}

void BM_BuildIndexCold(benchmark::State& state)
{
    const auto& snapshot = records(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        MVTrackSearchForgetRomanisationMemo();
        benchmark::DoNotOptimize(build(snapshot, state.range(2)));
    }
}
BENCHMARK(BM_BuildIndexCold)
    ->ArgsProduct({{10'000, 100'000}, {0, 1}, {1, 0}})
    ->ArgNames({"tracks", "unique-han", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_BuildIndexAgain(benchmark::State& state)
{
    const auto& snapshot = records(static_cast<size_t>(state.range(0)), false);
    build(snapshot, state.range(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(build(snapshot, state.range(1)));
    }
}
BENCHMARK(BM_BuildIndexAgain)
    ->ArgsProduct({{10'000, 100'000}, {1, 0}})
    ->ArgNames({"tracks", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

void BM_Queries(benchmark::State& state)
{
    const size_t trackCount = static_cast<size_t>(state.range(0));
    const auto playlists = MVTrackSearchTestLibrary::makeLibrary(trackCount, 1);
    const auto index = MVTrackSearchEngine::buildIndexWithPlaylists(playlists);
    const auto queries = MVTrackSearchTestLibrary::makeQueries(playlists, kQueries, 2);
    std::vector<double> milliseconds;
    std::vector<std::pair<double, std::string>> slowest;
    for (auto _ : state) {
        milliseconds.clear();
        slowest.clear();
        for (const std::string& query : queries) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(MVTrackSearchEngine::searchIndex(index, query, 200));
            const double elapsed
                = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            milliseconds.push_back(elapsed);
            slowest.emplace_back(elapsed, query);
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    // The slowest queries, to see what kind of query costs most.
    std::sort(slowest.rbegin(), slowest.rend());
    for (size_t i = 0; i < 12 && i < slowest.size(); ++i) {
        std::fprintf(stderr, "  %8.2f ms  \"%s\"\n", slowest[i].first, slowest[i].second.c_str());
    }
    state.counters["p50_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["p95_ms"] = milliseconds[milliseconds.size() * 95 / 100];
    state.counters["max_ms"] = milliseconds.back();
}
BENCHMARK(BM_Queries)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();

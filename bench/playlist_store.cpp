// Load and save of a "playlists.plist" holding 100 playlists of 1,000 items each:
//   bench_playlist_store [benchmark options]
// The items point at 1,000 real files in a temporary folder (every item's location descriptor
// is refreshed from its file while loading, as at start-up) and carry the fields a probed,
// analysed track has. Target: load and save each under 1 s in a release build.
// What counts:
//   BM_LoadPlaylists: the file to playlists (the items are decoded and built on several threads).
//   BM_SavePlaylists: a real save, from the playlists to the file: every playlist's dictionary
//     (the item dictionaries are built on several threads), the binary property list, the write,
//     and freeing the dictionaries afterwards (the store frees a list handed over on several
//     threads). Nothing is cached between rounds: every save builds every item dictionary
//     again, as every real save does. The playlists are the ones a load made, so the
//     100,000 items are distinct objects, as after a launch; the first playlist's name changes
//     every round, so every save writes. BM_SavePlaylistsUnchanged is the same with nothing
//     changed: the file is found up to date and not written.
// The parts:
//   BM_SaveRepresentationsChanged / Unchanged: the store alone, given ready dictionaries.
//   BM_PersistentRepresentations: building the dictionaries of every playlist.
//   BM_ItemDictionaries: one playlist's item dictionaries on one thread.
//   BM_ParsePlaylistFile: decoding the whole file into one value (what other property-list
//     files get); BM_ItemsFromDictionaries: one playlist's items on one thread.
// Wall time is what counts: the work is spread over the processors.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/MVPlaylistItemEditor.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVPlist.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPlaylistCount = 100;
constexpr int kItemsPerPlaylist = 1000;

struct Fixture {
    fs::path folder;
    // The playlists as made in memory: 1,000 items, each in every playlist.
    std::vector<MVPlaylistPtr> playlists;
    MVValue::Array representations;
    // The same playlists as a load makes them: 100,000 distinct items.
    std::vector<MVPlaylistPtr> loaded;

    Fixture()
    {
        char pattern[] = "/tmp/morvane-bench-playlists-XXXXXX";
        folder = ::mkdtemp(pattern);
        fs::create_directories(folder / "media");
        std::vector<MVPlaylistItemPtr> items;
        for (int i = 0; i < kItemsPerPlaylist; ++i) {
            const fs::path file
                = folder / "media" / ("Artist " + std::to_string(i % 37) + " - Track " + std::to_string(i) + ".flac");
            std::ofstream(file) << "x";
            MVPlaylistItemArguments a;
            a.originalURL = MVURL::fileURLWithPath(file.string());
            a.title = "Track " + std::to_string(i);
            a.duration = 180.0 + i * 0.37;
            a.playable = true;
            a.errorMessage = "";
            a.metadataSignature = MVPlaylistItem::metadataSignatureForFileURL(a.originalURL);
            a.sampleRate = 44100;
            a.bitDepth = 16;
            a.bitDepthKind = 1;
            a.bitRate = 900000 + i;
            a.channelCount = 2;
            a.formatDisplayName = "FLAC";
            a.artist = "Artist " + std::to_string(i % 37);
            a.codecName = "flac";
            a.finderLabelNumbers = {1 + i % 7};
            a.bpm = 90 + (i % 60);
            a.bpmConfidence = 0.8;
            a.bpmAlgorithmVersion = "tempo-v3";
            a.detectedMeterNumerator = 4;
            a.detectedMeterDenominator = 4;
            a.meterConfidence = 0.7;
            items.push_back(MVPlaylistItem::create(a)->itemByApplyingEditor([](MVPlaylistItemEditor& editor) {
                editor.sourceChannelRoleKeys = std::vector<std::string>{"L", "R"};
            }));
        }
        for (int p = 0; p < kPlaylistCount; ++p) {
            playlists.push_back(std::make_shared<MVPlaylist>("playlist-" + std::to_string(p),
                "Playlist " + std::to_string(p), false, MVPlaylistPlaybackModeSequential, items));
        }
        representations = MVPlaylist::persistentRepresentations(playlists);
        MVPlaylistStore loader = store();
        loader.savePlaylistRepresentations(representations);
        loaded = loader.loadPlaylists();
    }

    ~Fixture()
    {
        std::error_code error;
        fs::remove_all(folder, error);
    }

    MVPlaylistStore store() const
    {
        return MVPlaylistStore(MVURL::fileURLWithPath((folder / "playlists.plist").string()));
    }
};

Fixture& fixture()
{
    static Fixture shared;
    return shared;
}

void BM_LoadPlaylists(benchmark::State& state)
{
    MVPlaylistStore store = fixture().store();
    if (!store.savePlaylistRepresentations(fixture().representations)) {
        state.SkipWithError("save failed");
        return;
    }
    size_t items = 0;
    std::vector<MVPlaylistPtr> loaded;
    for (auto _ : state) {
        // Freeing the previous round's playlists is no part of a load (at start-up there is
        // nothing to free).
        state.PauseTiming();
        loaded.clear();
        state.ResumeTiming();
        MVError error;
        loaded = store.loadPlaylists(&error);
        items = 0;
        for (const MVPlaylistPtr& playlist : loaded) {
            items += playlist->items().size();
        }
        benchmark::DoNotOptimize(loaded);
    }
    if (items != static_cast<size_t>(kPlaylistCount) * kItemsPerPlaylist) {
        state.SkipWithError("wrong item count");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(fixture().folder / "playlists.plist"));
}

// The full save: playlists to dictionaries to file. The first playlist's name changes every
// round, so every save writes.
void BM_SavePlaylists(benchmark::State& state)
{
    MVPlaylistStore store = fixture().store();
    const std::vector<MVPlaylistPtr>& playlists = fixture().loaded;
    const std::string name = playlists[0]->name();
    int round = 0;
    for (auto _ : state) {
        playlists[0]->setName(name + " round " + std::to_string(round++));
        if (!store.savePlaylistRepresentations(MVPlaylist::persistentRepresentations(playlists))) {
            state.SkipWithError("save failed");
            break;
        }
    }
    playlists[0]->setName(name);
}

// The full save of playlists that the file already holds: the dictionaries, the bytes, one
// read and one comparison, no write.
void BM_SavePlaylistsUnchanged(benchmark::State& state)
{
    MVPlaylistStore store = fixture().store();
    const std::vector<MVPlaylistPtr>& playlists = fixture().loaded;
    store.savePlaylistRepresentations(MVPlaylist::persistentRepresentations(playlists));
    for (auto _ : state) {
        if (!store.savePlaylistRepresentations(MVPlaylist::persistentRepresentations(playlists))) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

// The store alone, given ready dictionaries: the first playlist's name alternates, so every
// save writes.
void BM_SaveRepresentationsChanged(benchmark::State& state)
{
    MVPlaylistStore store = fixture().store();
    MVValue::Array representations = fixture().representations;
    int round = 0;
    for (auto _ : state) {
        (*representations[0].dictionaryIf())["name"] = MVValue("Playlist 0 round " + std::to_string(round++));
        if (!store.savePlaylistRepresentations(representations)) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

// The store alone, given what the file already holds: one read and one comparison, no write.
void BM_SaveRepresentationsUnchanged(benchmark::State& state)
{
    MVPlaylistStore store = fixture().store();
    store.savePlaylistRepresentations(fixture().representations);
    for (auto _ : state) {
        if (!store.savePlaylistRepresentations(fixture().representations)) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

// The parts of a load: reading the property list, and making the items of one playlist.
void BM_ParsePlaylistFile(benchmark::State& state)
{
    MVPlaylistStore store = fixture().store();
    store.savePlaylistRepresentations(fixture().representations);
    for (auto _ : state) {
        MVResult<MVValue> root = MVPlist::readFile(fixture().folder / "playlists.plist");
        benchmark::DoNotOptimize(root);
    }
}

void BM_ItemsFromDictionaries(benchmark::State& state)
{
    const MVValue::Array& items = *fixture().representations[0].find("items")->arrayIf();
    for (auto _ : state) {
        for (const MVValue& item : items) {
            benchmark::DoNotOptimize(MVPlaylistItem::itemFromDictionary(item));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(items.size()));
}

// What the caller does before every save: the dictionaries of every playlist. Freeing them is
// not counted here (BM_SavePlaylists counts it).
void BM_PersistentRepresentations(benchmark::State& state)
{
    MVValue::Array representations;
    for (auto _ : state) {
        representations = MVPlaylist::persistentRepresentations(fixture().loaded);
        benchmark::DoNotOptimize(representations);
        state.PauseTiming();
        representations.clear();
        state.ResumeTiming();
    }
}

// One playlist's item dictionaries on one thread (built, then freed).
void BM_ItemDictionaries(benchmark::State& state)
{
    const std::vector<MVPlaylistItemPtr>& items = fixture().loaded[0]->items();
    for (auto _ : state) {
        for (const MVPlaylistItemPtr& item : items) {
            benchmark::DoNotOptimize(item->persistentRepresentation());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(items.size()));
}

} // namespace

BENCHMARK(BM_LoadPlaylists)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SavePlaylists)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SavePlaylistsUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SaveRepresentationsChanged)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SaveRepresentationsUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ParsePlaylistFile)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ItemsFromDictionaries)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PersistentRepresentations)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ItemDictionaries)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();

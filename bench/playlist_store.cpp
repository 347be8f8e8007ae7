// Load and save of a "playlists.plist" of a chosen size and shape:
//   bench_playlist_store [--items=N] [--playlists=P] [--library=DIR] [benchmark options]
//   bench_playlist_store --measure=FILE --items=N      (the fresh-process figures alone)
// N items in all (default 100,000), spread evenly over P playlists (default one per 1,000
// items; --playlists=1 is one large playlist). Typical runs: --items=10000, 100000, 300000,
// each with the default shape and with --playlists=1.
// Every item is a distinct track with a real file of its own in a temporary folder (every
// item's location descriptor is refreshed from its file while loading, as at start-up) and
// carries the fields a probed, analysed track has: distinct path, title, signature and bit
// rate; artist, format, codec and algorithm version repeated across the library.
// Targets (release build): 300,000 items as 300 x 1,000 and as 1 x 300,000 load and save
// each under 1 s, with a peak under 1.5 KB and a resident size after loading under 1 KB per item.
//
// --library=DIR keeps the track files and the playlist file in DIR (made on the first run of a
// shape, reused after), so that a timing tool can run `--measure=DIR/playlists.plist` again and
// again on the same library.
// Before the benchmarks the program measures one load and one save in a fresh process of its
// own that holds nothing else, and prints per item:
//   load: wall and processor seconds (user + system, every thread of the process);
//         peak = the highest resident size during the load above the size before it;
//         resident = the resident size once the load has returned, the playlists held;
//   save: peak = the highest resident size during a full save above the size before it
//         (the loaded playlists held throughout, as in the running program).
// The benchmarks:
//   BM_LoadPlaylists: the file to playlists.
//   BM_SavePlaylists: a real save, from the playlists to the file, as the program does it.
//     Nothing is cached between rounds; the first playlist's name changes every round, so
//     every save writes. BM_SavePlaylistsUnchanged: the same with nothing changed (the file
//     is found up to date and not written).
//   BM_SaveRepresentationsChanged / Unchanged: the store alone, given ready dictionaries.
//   BM_PersistentRepresentations: building the dictionaries of every playlist.
//   BM_ItemDictionaries / BM_ItemsFromDictionaries: up to 1,000 items' dictionaries made, and
//     items read from them, on one thread.
//   BM_ParsePlaylistFile: decoding the whole file into one value (what other property-list
//     files get).
// Wall time is what counts: the work is spread over the processors.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "library/MVPlaylistItemEditor.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVPlist.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

size_t gItemCount = 100000;
size_t gPlaylistCount = 0; // 0: one per 1,000 items
std::string gLibraryFolder; // --library: kept between runs; "" for a temporary one

constexpr size_t kFilesPerFolder = 1000;

// A /proc/self/status field in kB.
double statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::strtod(line.c_str() + length + 1, nullptr);
        }
    }
    return 0.0;
}

void resetPeakResidentSize()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

fs::path trackFile(const fs::path& folder, size_t i)
{
    return folder / "media" / ("Album " + std::to_string(i / kFilesPerFolder))
        / ("Artist " + std::to_string(i % 37) + " - Track " + std::to_string(i) + ".flac");
}

MVPlaylistItemPtr makeTrack(const fs::path& file, size_t i)
{
    MVPlaylistItemArguments a;
    a.originalURL = MVURL::fileURLWithPath(file.string());
    a.title = "Track " + std::to_string(i);
    a.duration = 180.0 + static_cast<double>(i % 1000) * 0.37;
    a.playable = true;
    a.errorMessage = "";
    a.metadataSignature = MVPlaylistItem::metadataSignatureForFileURL(a.originalURL);
    a.sampleRate = 44100;
    a.bitDepth = 16;
    a.bitDepthKind = 1;
    a.bitRate = 900000 + static_cast<int64_t>(i);
    a.channelCount = 2;
    a.formatDisplayName = "FLAC";
    a.artist = "Artist " + std::to_string(i % 37);
    a.codecName = "flac";
    a.finderLabelNumbers = {1 + static_cast<int64_t>(i % 7)};
    a.bpm = 90 + static_cast<double>(i % 60);
    a.bpmConfidence = 0.8;
    a.bpmAlgorithmVersion = "tempo-v3";
    a.detectedMeterNumerator = 4;
    a.detectedMeterDenominator = 4;
    a.meterConfidence = 0.7;
    return MVPlaylistItem::create(a)->itemByApplyingEditor([](MVPlaylistItemEditor& editor) {
        editor.sourceChannelRoleKeys = std::vector<std::string>{"L", "R"};
    });
}

size_t playlistCount()
{
    return gPlaylistCount != 0 ? gPlaylistCount : std::max<size_t>(1, gItemCount / 1000);
}

// The folder with its track files and "playlists.plist"; removed at exit.
struct Library {
    fs::path folder;

    bool kept = false;

    Library()
    {
        if (!gLibraryFolder.empty()) {
            folder = gLibraryFolder;
            kept = true;
            if (fs::exists(file())) {
                return; // made by an earlier run with the same shape
            }
            fs::create_directories(folder);
        } else {
            char pattern[] = "/tmp/morvane-bench-playlists-XXXXXX";
            folder = ::mkdtemp(pattern);
        }
        std::vector<MVPlaylistItemPtr> items;
        items.reserve(gItemCount);
        for (size_t i = 0; i < gItemCount; ++i) {
            const fs::path file = trackFile(folder, i);
            if (i % kFilesPerFolder == 0) {
                fs::create_directories(file.parent_path());
            }
            const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (descriptor >= 0) {
                (void)::write(descriptor, "x", 1);
                ::close(descriptor);
            }
            items.push_back(makeTrack(file, i));
        }
        const size_t count = playlistCount();
        std::vector<MVPlaylistPtr> playlists;
        size_t next = 0;
        for (size_t p = 0; p < count; ++p) {
            const size_t end = gItemCount * (p + 1) / count;
            std::vector<MVPlaylistItemPtr> own(
                items.begin() + static_cast<std::ptrdiff_t>(next), items.begin() + static_cast<std::ptrdiff_t>(end));
            next = end;
            playlists.push_back(std::make_shared<MVPlaylist>("playlist-" + std::to_string(p),
                "Playlist " + std::to_string(p), false, MVPlaylistPlaybackModeSequential, std::move(own)));
        }
        store().savePlaylistRepresentations(MVPlaylist::persistentRepresentations(playlists));
    }

    ~Library()
    {
        if (kept) {
            return;
        }
        std::error_code error;
        fs::remove_all(folder, error);
    }

    fs::path file() const { return folder / "playlists.plist"; }
    MVPlaylistStore store() const { return MVPlaylistStore(MVURL::fileURLWithPath(file().string())); }
};

Library& library()
{
    static Library shared;
    return shared;
}

// A save as the program makes one: the playlists' dictionaries, handed over to the store.
bool saveAsTheProgramDoes(MVPlaylistStore& store, const std::vector<MVPlaylistPtr>& playlists)
{
    return store.savePlaylists(MVPlaylist::snapshots(playlists));
}

size_t itemCount(const std::vector<MVPlaylistPtr>& playlists)
{
    size_t items = 0;
    for (const MVPlaylistPtr& playlist : playlists) {
        items += playlist->items().size();
    }
    return items;
}

// The playlists a load makes, kept for the save benchmarks; made after the memory figures.
struct Loaded {
    std::vector<MVPlaylistPtr> playlists;
    MVValue::Array representations;

    Loaded()
    {
        MVPlaylistStore store = library().store();
        playlists = store.loadPlaylists();
        representations = MVPlaylist::persistentRepresentations(playlists);
    }
};

Loaded& loaded()
{
    static Loaded shared;
    return shared;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// User and system seconds of every thread of the process so far.
std::pair<double, double> processorSeconds()
{
    struct rusage usage { };
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds
        = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// Processor seconds of the calling thread so far.
double threadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// `threadBefore`: the calling thread's seconds at the start. Its share is what cannot spread over
// the processors (plus its part of what does): the wall time on an idle machine is about that.
std::string processorText(std::pair<double, double> before, double threadBefore)
{
    const std::pair<double, double> now = processorSeconds();
    char text[128];
    std::snprintf(text, sizeof text, "cpu %.3f s (user %.3f, sys %.3f; calling thread %.3f)",
        now.first - before.first + now.second - before.second, now.first - before.first, now.second - before.second,
        threadSeconds() - threadBefore);
    return text;
}

// One load and one save of the file; figures per item. Run in a fresh process (see main), so
// that no memory freed earlier is there for the load to reuse unseen.
void printMemoryFigures(const fs::path& file)
{
    MVPlaylistStore store(MVURL::fileURLWithPath(file.string()));
    const double items = static_cast<double>(gItemCount);
    const auto perItem = [&](double kilobytes) { return kilobytes * 1024.0 / items; };

    resetPeakResidentSize();
    const double beforeLoad = statusKilobytes("VmRSS");
    auto start = std::chrono::steady_clock::now();
    std::pair<double, double> processor = processorSeconds();
    double thread = threadSeconds();
    MVError error;
    std::vector<MVPlaylistPtr> playlists = store.loadPlaylists(&error);
    const double loadSeconds = secondsSince(start);
    const std::string loadProcessor = processorText(processor, thread);
    const double loadPeak = statusKilobytes("VmHWM") - beforeLoad;
    const double loadResident = statusKilobytes("VmRSS") - beforeLoad;

    resetPeakResidentSize();
    const double beforeSave = statusKilobytes("VmRSS");
    // A changed name, so that the save writes; taken back by the next run on a kept library.
    const std::string name = playlists[0]->name();
    const std::string mark = " (saved)";
    playlists[0]->setName(name.ends_with(mark) ? name.substr(0, name.size() - mark.size()) : name + mark);
    start = std::chrono::steady_clock::now();
    processor = processorSeconds();
    thread = threadSeconds();
    const bool saved = saveAsTheProgramDoes(store, playlists);
    const double saveSeconds = secondsSince(start);
    const std::string saveProcessor = processorText(processor, thread);
    const double savePeak = statusKilobytes("VmHWM") - beforeSave;

    std::printf("playlist store: %zu items in %zu playlists, file %.1f MB (%.0f bytes per item)\n",
        itemCount(playlists), playlists.size(), static_cast<double>(fs::file_size(file)) / 1048576.0,
        static_cast<double>(fs::file_size(file)) / items);
    std::printf("  load: %.3f s, %s, peak %.0f B/item (%.1f MB), resident after load %.0f B/item (%.1f MB)\n",
        loadSeconds, loadProcessor.c_str(), perItem(loadPeak), loadPeak / 1024.0, perItem(loadResident),
        loadResident / 1024.0);
    std::printf("  save: %.3f s%s, %s, peak %.0f B/item (%.1f MB) above the loaded playlists\n", saveSeconds,
        saved ? "" : " (FAILED)", saveProcessor.c_str(), perItem(savePeak), savePeak / 1024.0);
    std::fflush(stdout);
}

// The figures measured by this program started afresh on the library's file.
void measureInFreshProcess(const char* program)
{
    const std::string file = "--measure=" + library().file().string();
    const std::string items = "--items=" + std::to_string(gItemCount);
    std::vector<char*> arguments{
        const_cast<char*>(program), const_cast<char*>(file.c_str()), const_cast<char*>(items.c_str()), nullptr};
    std::fflush(stdout);
    pid_t child = 0;
    int status = 0;
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments.data(), environ) == 0) {
        ::waitpid(child, &status, 0);
    }
    // The measuring save renamed a playlist: the file the benchmarks use is written anew.
    MVPlaylistStore store = library().store();
    store.savePlaylistRepresentations(MVPlaylist::persistentRepresentations(store.loadPlaylists()));
}

void BM_LoadPlaylists(benchmark::State& state)
{
    MVPlaylistStore store = library().store();
    size_t items = 0;
    std::vector<MVPlaylistPtr> playlists;
    for (auto _ : state) {
        // Freeing the previous round's playlists is no part of a load (at start-up there is
        // nothing to free).
        state.PauseTiming();
        playlists.clear();
        state.ResumeTiming();
        MVError error;
        playlists = store.loadPlaylists(&error);
        items = itemCount(playlists);
        benchmark::DoNotOptimize(playlists);
    }
    if (items != gItemCount) {
        state.SkipWithError("wrong item count");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(library().file()));
}

// The full save: playlists to file. The first playlist's name changes every round, so every
// save writes.
void BM_SavePlaylists(benchmark::State& state)
{
    MVPlaylistStore store = library().store();
    const std::vector<MVPlaylistPtr>& playlists = loaded().playlists;
    const std::string name = playlists[0]->name();
    int round = 0;
    for (auto _ : state) {
        playlists[0]->setName(name + " round " + std::to_string(round++));
        if (!saveAsTheProgramDoes(store, playlists)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    playlists[0]->setName(name);
}

// The full save of playlists that the file already holds: no write.
void BM_SavePlaylistsUnchanged(benchmark::State& state)
{
    MVPlaylistStore store = library().store();
    const std::vector<MVPlaylistPtr>& playlists = loaded().playlists;
    saveAsTheProgramDoes(store, playlists);
    for (auto _ : state) {
        if (!saveAsTheProgramDoes(store, playlists)) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

// The store alone, given ready dictionaries: the first playlist's name alternates, so every
// save writes.
void BM_SaveRepresentationsChanged(benchmark::State& state)
{
    MVPlaylistStore store = library().store();
    MVValue::Array& representations = loaded().representations;
    const MVValue name = *representations[0].find("name");
    int round = 0;
    for (auto _ : state) {
        (*representations[0].dictionaryIf())["name"] = MVValue("Playlist 0 round " + std::to_string(round++));
        if (!store.savePlaylistRepresentations(representations)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    (*representations[0].dictionaryIf())["name"] = name;
}

// The store alone, given what the file already holds: one read and one comparison, no write.
void BM_SaveRepresentationsUnchanged(benchmark::State& state)
{
    MVPlaylistStore store = library().store();
    store.savePlaylistRepresentations(loaded().representations);
    for (auto _ : state) {
        if (!store.savePlaylistRepresentations(loaded().representations)) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

void BM_ParsePlaylistFile(benchmark::State& state)
{
    for (auto _ : state) {
        MVResult<MVValue> root = MVPlist::readFile(library().file());
        benchmark::DoNotOptimize(root);
    }
}

void BM_ItemsFromDictionaries(benchmark::State& state)
{
    const MVValue::Array& items = *loaded().representations[0].find("items")->arrayIf();
    const size_t count = std::min<size_t>(items.size(), 1000);
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            benchmark::DoNotOptimize(MVPlaylistItem::itemFromDictionary(items[i]));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

// What a save does first: the dictionaries of every playlist. Freeing them is not counted.
void BM_PersistentRepresentations(benchmark::State& state)
{
    MVValue::Array representations;
    for (auto _ : state) {
        representations = MVPlaylist::persistentRepresentations(loaded().playlists);
        benchmark::DoNotOptimize(representations);
        state.PauseTiming();
        representations.clear();
        state.ResumeTiming();
    }
}

void BM_ItemDictionaries(benchmark::State& state)
{
    const std::vector<MVPlaylistItemPtr>& items = loaded().playlists[0]->items();
    const size_t count = std::min<size_t>(items.size(), 1000);
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            benchmark::DoNotOptimize(items[i]->persistentRepresentation());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

} // namespace

BENCHMARK(BM_LoadPlaylists)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SavePlaylists)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SavePlaylistsUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SaveRepresentationsChanged)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SaveRepresentationsUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ParsePlaylistFile)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ItemsFromDictionaries)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PersistentRepresentations)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ItemDictionaries)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    std::string measure;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--measure=")) {
            measure = argument.substr(10);
            continue;
        }
        if (argument.starts_with("--items=")) {
            gItemCount = std::strtoull(argument.c_str() + 8, nullptr, 10);
        } else if (argument.starts_with("--library=")) {
            gLibraryFolder = argument.substr(10);
        } else if (argument.starts_with("--playlists=")) {
            gPlaylistCount = std::strtoull(argument.c_str() + 12, nullptr, 10);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (gItemCount == 0 || playlistCount() > gItemCount) {
        std::fprintf(
            stderr, "usage: bench_playlist_store [--items=N] [--playlists=P] [--library=DIR] [benchmark options]\n");
        return 2;
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) {
        return 1;
    }
    if (!measure.empty()) {
        printMemoryFigures(measure);
        return 0;
    }
    library();
    measureInFreshProcess(argv[0]);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

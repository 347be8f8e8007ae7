// The audio intake on a large drop:
//   bench_tracktable_intake [benchmark options]
// 10,000 generated files (9,000 MP3-named files and 1,000 small stereo WAV files, which the
// intake probes) dropped onto an unsorted playlist of 100,000 items. Measured: the main queue's
// longest wait while the batch runs (target at most 16 ms, one frame), whether the progress
// texts only ever count up, and the time from the drop until the items are appended.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/MVBenchFiles.h"
#include "support/MVMainThreadStallProbe.h"
#include "ui/tracktable/MVAudioFileIntake.h"

namespace {

constexpr int kPlaylistItems = 100000;
constexpr int kFiles = 10000;
constexpr int kWavEvery = 10;

// The files to drop, written once and removed with the object. The folder is cleared first, so
// files left by an interrupted run do not stay beside the new ones.
struct Fixture {
    std::filesystem::path folder;
    std::vector<MVURL> files;
    Fixture()
    {
        folder = std::filesystem::temp_directory_path() / "morvane-bench-intake";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (int index = 0; index < kFiles; ++index) {
            const bool wav = index % kWavEvery == 0;
            const auto path = folder / ("track " + std::to_string(index) + (wav ? ".wav" : ".mp3"));
            if (wav) {
                MVBenchWriteSilentWav(path, 80, 8000); // 80 frames of 16-bit stereo at 8 kHz
            } else {
                std::ofstream(path) << "ID3";
            }
            files.push_back(MVURL::fileURLWithPath(path.string()));
        }
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

std::vector<MVPlaylistItemPtr> existingItems()
{
    std::vector<MVPlaylistItemPtr> items;
    items.reserve(kPlaylistItems);
    MVPlaylistItemFields fields;
    fields.playable = true;
    for (int index = 0; index < kPlaylistItems; ++index) {
        fields.title = "Song " + std::to_string(index);
        items.push_back(MVPlaylistItem::createWithFileURL(
            MVURL::fileURLWithPath("/nonexistent/library/" + std::to_string(index) + ".flac"), fields));
    }
    return items;
}

// Receives the intake's calls and keeps what the benchmark reports. intakeAppendItems changes the
// playlist, and intakeDidAppend sets the flag that ends the benchmark's wait. Each iteration makes
// a new host, so the counts start at zero.
struct Host : MVAudioFileIntakeHost {
    std::vector<MVPlaylistPtr> playlists;
    long lastProgress = 0;
    bool monotone = true;
    int progressTexts = 0;
    bool appended = false;
    int64_t inserted = 0;
    MVPlaylistPtr intakePlaylistAtIndex(int64_t index) const override
    {
        return index >= 0 && index < int64_t(playlists.size()) ? playlists[size_t(index)] : nullptr;
    }
    int64_t intakeIndexOfPlaylistWithIdentifier(const std::string& identifier) const override
    {
        for (size_t index = 0; index < playlists.size(); ++index) {
            if (playlists[index]->playlistID() == identifier) {
                return int64_t(index);
            }
        }
        return MVNotFound;
    }
    bool intakeAutomaticallySplits() const override { return true; }
    void intakeSetProgressText(const std::optional<std::string>& text) override
    {
        if (!text) {
            return;
        }
        ++progressTexts;
        // "Adding audio files... n/m": the count before the slash.
        const size_t slash = text->rfind('/');
        // Searches backwards from the slash. In "Adding audio files... 250/10000" it finds the
        // space before 250, and the digits between the two give done = 250.
        const size_t space = text->rfind(' ', slash);
        long done = 0;
        std::from_chars(text->data() + space + 1, text->data() + slash, done);
        // Strictly greater: after 250, a second 250 or a 200 clears the flag, which then stays
        // cleared for this host. A first count of 0 clears it too, since lastProgress starts at 0.
        monotone = monotone && done > lastProgress;
        lastProgress = done;
    }
    void intakeShowError(const std::string& message) override { std::fprintf(stderr, "%s\n", message.c_str()); }
    void intakeImportIntoManagedPlaylist(const std::vector<MVURL>&, int64_t, bool) override { }
    // Builds a new list, the old items followed by the added ones, and sets it whole. With 100,000
    // items already there, this copying is part of the drop time.
    void intakeAppendItems(MVPlaylist& playlist, std::vector<MVPlaylistItemPtr> items) override
    {
        std::vector<MVPlaylistItemPtr> all = playlist.items();
        all.insert(all.end(), items.begin(), items.end());
        playlist.setItems(std::move(all));
    }
    void intakeDidAppend(const MVAudioFileIntakeOutcome& outcome, bool) override
    {
        appended = true;
        inserted = outcome.insertedCount;
    }
};

void BM_DropTenThousandFiles(benchmark::State& state)
{
    static Fixture fixture;
    const std::vector<MVPlaylistItemPtr> base = existingItems();
    for (auto _ : state) {
        auto host = std::make_shared<Host>();
        // New playlists for every iteration, so each drop starts from the same 100,000 items. The
        // big one is at index 1, the index given to addAudioURLs below.
        host->playlists
            = {std::make_shared<MVPlaylist>("temporary", "Temporary", true, 0, std::vector<MVPlaylistItemPtr>{}),
                std::make_shared<MVPlaylist>("big", "Big", false, 0, base)};
        auto intake = MVAudioFileIntake::create(host);
        MVBench::MainThreadStallProbe probe;
        probe.start();
        const auto start = std::chrono::steady_clock::now();
        intake->addAudioURLs(fixture.files, 1, false);
        // Runs the main queue until intakeDidAppend has been called or 600 seconds have gone by;
        // in the latter case appended_items stays 0.
        MVRunMainQueueUntil([&] { return host->appended; }, 600);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        probe.stop();
        // The condition is never true, so this runs the main queue for another 10 ms after the
        // measurement, giving work still queued a chance to run before this iteration's host and
        // intake go out of scope.
        MVRunMainQueueUntil([] { return false; }, 0.01);
        // With UseManualTime this value is the iteration's time, so building the playlists and the
        // extra 10 ms are not counted.
        state.SetIterationTime(seconds);
        // Each iteration overwrites the counters, so the report shows those of the last of the
        // three.
        state.counters["longest_main_wait_ms"] = probe.longestWaitMilliseconds();
        state.counters["progress_monotone"] = host->monotone ? 1 : 0;
        state.counters["progress_texts"] = host->progressTexts;
        state.counters["appended_items"] = double(host->inserted);
        state.counters["seconds_until_appended"] = seconds;
    }
}
BENCHMARK(BM_DropTenThousandFiles)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Constructed first, so that Qt takes its own options out of argv before the benchmark library
    // reads it, and kept alive until the runs are over.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

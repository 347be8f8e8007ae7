// Subtitle parsing and cue lookup: a 10,000-cue SubRip text, a 2,000-line LRC text, and
// 1,000,000 lookups at random times in each document.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "foundation/MVMetadataTextDecoding.h"
#include "library/MVSubtitleDocument.h"
#include "library/MVSubtitleParsing.h"

namespace {

// Builds synthetic SRT and LRC texts in memory and measures parsing them, decoding the SRT text,
// loading it from a file and finding cues by time. The two text builders each fill a
// function-local static on first use, so every benchmark of a format works on the same string. The
// lookup benchmarks parse their document first and then share one timing loop.
constexpr int kSRTCues = 10'000;
constexpr int kLRCLines = 2'000;
constexpr int kLookups = 1'000'000;

// Splits by integer division, so 3,750,000 ms with a comma gives 01:02:30,000. SRT puts a comma
// before the milliseconds, hence the separator parameter.
std::string clock(int64_t milliseconds, char separator)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld%c%03lld",
        static_cast<long long>(milliseconds / 3'600'000), static_cast<long long>(milliseconds / 60'000 % 60),
        static_cast<long long>(milliseconds / 1000 % 60), separator, static_cast<long long>(milliseconds % 1000));
    return buffer;
}

const std::string& srtText()
{
    static const std::string text = [] {
        std::string result;
        for (int i = 0; i < kSRTCues; ++i) {
            // Cues start 2.5 s apart and last 2 s, leaving a half-second gap after each, so a
            // fifth of the timeline has no cue. The lookup duration for SRT relies on this
            // spacing.
            const int64_t start = int64_t(i) * 2500;
            result += std::to_string(i + 1) + "\n" + clock(start, ',') + " --> " + clock(start + 2000, ',') + "\n";
            result += "<i>Line " + std::to_string(i) + " of the dialogue</i>\nand a second line &amp; more\n\n";
        }
        return result;
    }();
    return text;
}

const std::string& lrcText()
{
    static const std::string text = [] {
        std::string result = "[ti:Benchmark]\n[ar:Morvane]\n[offset:+250]\n";
        for (int i = 0; i < kLRCLines; ++i) {
            char stamp[24];
            const int centiseconds = i * 310;
            std::snprintf(stamp, sizeof stamp, "[%02d:%02d.%02d]", centiseconds / 6000, centiseconds / 100 % 60,
                centiseconds % 100);
            result += std::string(stamp) + "Lyric line number " + std::to_string(i) + "\n";
        }
        return result;
    }();
    return text;
}

void lookups(benchmark::State& state, const MVSubtitleDocument& document, double duration)
{
    // The fixed seed repeats the same sequence on every run, and drawing the times before the loop
    // keeps the generator out of the measurement.
    std::mt19937_64 generator(42);
    std::uniform_real_distribution<double> time(0, duration);
    std::vector<double> times(kLookups);
    for (double& t : times) {
        t = time(generator);
    }
    for (auto _ : state) {
        int64_t found = 0;
        for (const double t : times) {
            // Counting the hits gives each lookup a used result, which DoNotOptimize below then
            // keeps alive.
            found += document.cueIndexForTime(t) != MVNotFound;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_ParseSRT10000Cues(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<MVSubtitleCue> cues = MVParseIntervalSubtitleBlocks(srtText(), false);
        benchmark::DoNotOptimize(cues.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(srtText().size()));
}

void BM_LoadSRTFile10000Cues(benchmark::State& state)
{
    const std::filesystem::path path
        = std::filesystem::temp_directory_path() / ("morvane-bench-" + std::to_string(::getpid()) + ".srt");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the first load.
    std::ofstream(path, std::ios::binary) << srtText();
    for (auto _ : state) {
        auto document = MVSubtitleDocument::documentWithFileURL(MVURL::fileURLWithPath(path.string()));
        benchmark::DoNotOptimize(document.ok());
    }
    std::filesystem::remove(path);
}

// The text decoding share of a load: every candidate encoding is tried and scored.
void BM_DecodeSRTText10000Cues(benchmark::State& state)
{
    for (auto _ : state) {
        std::optional<std::string> text = MVMetadataDecodedStringFromData(std::string_view(srtText()));
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(srtText().size()));
}

void BM_ParseLRC2000Lines(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<MVSubtitleCue> cues = MVParseLRCCues(lrcText());
        benchmark::DoNotOptimize(cues.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(lrcText().size()));
}

void BM_Lookup1MRandomTimesSRT(benchmark::State& state)
{
    const MVSubtitleDocument document(MVParseIntervalSubtitleBlocks(srtText(), false), "SRT");
    // Seconds covered by the text: 10,000 × 2.5 = 25,000. It must follow the cue spacing in
    // srtText, or times would miss part of the document or run past its end.
    lookups(state, document, kSRTCues * 2.5);
}

void BM_Lookup1MRandomTimesLRC(benchmark::State& state)
{
    const MVSubtitleDocument document(MVParseLRCCues(lrcText()), "LRC");
    // 2,000 lines × 3.1 s = 6,200 s, matching the step in lrcText.
    lookups(state, document, kLRCLines * 3.1);
}

} // namespace

BENCHMARK(BM_ParseSRT10000Cues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSRTFile10000Cues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSRTText10000Cues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseLRC2000Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup1MRandomTimesSRT)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup1MRandomTimesLRC)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

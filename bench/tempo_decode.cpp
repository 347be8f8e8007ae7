// Analysis decoding of the tempo engine: speed and peak memory of turning a file into 22,050 Hz
// analysis audio, without and with the decoded-audio cache:
//   bench_tempo_decode [benchmark options]
// Media (10- and 25-minute stereo 44.1 kHz FLACs and a 40-minute mono one) is made once with
// ffmpeg in a temporary folder, removed at the end. Counters: "analysisMB" is the record's
// samples, in memory or spilled to a file as the program decodes; "peakMB" the rise of the
// process's resident high-water mark during one decode (reset before it through
// /proc/self/clear_refs). Targets: without the cache, peak at most 1.25 x the mono audio (only
// it stays in memory; the channel pair goes to a file); with it, at most 1.25 x the analysis
// audio; the 40-minute file cut at 30 minutes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/tempo/BeatwrightAnalysisDecoding.h"
#include "analysis/tempo/BeatwrightDecodedCache.h"
#include "support/MVBenchProcess.h"

namespace {

struct Media {
    std::filesystem::path folder;
    std::filesystem::path tenMinutes;
    std::filesystem::path fortyMinutes;
    std::filesystem::path twentyFiveMinutes;
};

const Media& media()
{
    static const Media made = [] {
        char pattern[] = "/tmp/morvane-bench-tempo-XXXXXX";
        const std::filesystem::path folder = mkdtemp(pattern);
        Media result{folder, folder / "stereo-10min.flac", folder / "mono-40min.flac", folder / "stereo-25min.flac"};
        const int ten = MVBench::runQuietly({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
            "anoisesrc=sample_rate=44100:duration=600:amplitude=0.2:color=pink", "-af", "pan=stereo|c0=c0|c1=0.7*c0",
            "-c:a", "flac", result.tenMinutes.string()});
        const int forty = MVBench::runQuietly({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
            "anoisesrc=sample_rate=44100:duration=2400:amplitude=0.2:color=pink", "-c:a", "flac",
            result.fortyMinutes.string()});
        const int twentyFive = MVBench::runQuietly({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
            "anoisesrc=sample_rate=44100:duration=1500:amplitude=0.2:color=pink", "-af", "pan=stereo|c0=c0|c1=0.7*c0",
            "-c:a", "flac", result.twentyFiveMinutes.string()});
        if (ten != 0 || forty != 0 || twentyFive != 0) {
            std::fprintf(stderr, "bench_tempo_decode: could not make the media with ffmpeg\n");
            std::exit(1);
        }
        return result;
    }();
    return made;
}

// A /proc/self/status field in kB.
double statusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtod(line.c_str() + field.size() + 1, nullptr);
        }
    }
    return 0.0;
}

void resetPeakResidentSize()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void decodeForAnalysis(benchmark::State& state, const std::filesystem::path& file, bool cached)
{
    BeatwrightDecodeOptions options;
    // As the program decodes: the channel pair spilled to a file unless the cache keeps it.
    options.spillFolder = media().folder / "spill";
    if (cached) {
        options.cacheEnabled = true;
        options.cacheFolder = MVURL::fileURLWithPath((media().folder / "cache").string(), true);
        options.cacheCapacityBytes = BeatwrightDecodedCacheCapacityBytes;
        if (!BeatwrightDecodeAnalysisPCM(MVURL::fileURLWithPath(file.string()), options).ok()) {
            state.SkipWithError("the first decode failed");
            return;
        }
    }
    double peak = 0.0;
    double analysis = 0.0;
    double seconds = 0.0;
    bool truncated = false;
    for (auto _ : state) {
        resetPeakResidentSize();
        const double before = statusKilobytes("VmRSS");
        auto decoded = BeatwrightDecodeAnalysisPCM(MVURL::fileURLWithPath(file.string()), options);
        if (!decoded) {
            state.SkipWithError(decoded.error().debugDescription().c_str());
            return;
        }
        peak = std::max(peak, (statusKilobytes("VmHWM") - before) / 1024.0);
        const BeatwrightDecodedPCM& pcm = *decoded.value();
        const uint64_t spilled = pcm.stereoSpill ? pcm.stereoSpill->sampleCount() : 0;
        analysis = static_cast<double>((pcm.monoPCMData.size() + pcm.stereoPCMData.size() + spilled) * sizeof(float))
            / 1048576.0;
        seconds = pcm.duration;
        truncated = pcm.truncated;
    }
    state.counters["analysisMB"] = analysis;
    state.counters["peakMB"] = peak;
    state.counters["peak/analysis"] = analysis > 0 ? peak / analysis : 0.0;
    state.counters["seconds"] = seconds;
    state.counters["truncated"] = truncated ? 1 : 0;
}

void BM_TenMinutesStereo(benchmark::State& state)
{
    decodeForAnalysis(state, media().tenMinutes, false);
}
void BM_TenMinutesStereoCacheHit(benchmark::State& state)
{
    decodeForAnalysis(state, media().tenMinutes, true);
}
void BM_TwentyFiveMinutesStereo(benchmark::State& state)
{
    decodeForAnalysis(state, media().twentyFiveMinutes, false);
}
void BM_FortyMinutesMonoIsCut(benchmark::State& state)
{
    decodeForAnalysis(state, media().fortyMinutes, false);
}

BENCHMARK(BM_TenMinutesStereo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TenMinutesStereoCacheHit)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TwentyFiveMinutesStereo)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FortyMinutesMonoIsCut)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    media();
    benchmark::RunSpecifiedBenchmarks();
    std::error_code ignored;
    std::filesystem::remove_all(media().folder, ignored);
    benchmark::Shutdown();
    return 0;
}

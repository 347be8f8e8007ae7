// Waveform overview speed beside MVFFmpegDecoder decoding the same file to 48 kHz float:
//   bench_waveform [benchmark options]
// Media (a 10-minute stereo 44.1 kHz FLAC and a 5-minute 6-channel 48 kHz WAV) is made once with
// ffmpeg in a temporary folder, which also holds the cache folder; both are removed at the end.
// Each file is measured cold (empty cache folder) and cached, 4096 stereo values with progress
// and cancellation handlers as the waveform view passes them. Afterwards each time is printed
// per minute of audio with the ratios to the decode time (wall time, and processor time of all
// threads). Targets: cold at most 0.75x the decode time on the FLAC and 1.0x on the WAV; cached
// under 5 ms. The decoder decodes FLAC on several threads and the analysis on one, so the FLAC
// ratio of wall times grows on an idle machine with many cores; the processor-time ratio does
// not depend on that.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analysis/waveform/MVWaveformAnalyzer.h"
#include "analysis/waveform/MVWaveformCache.h"
#include "media/MVFFmpegDecoder.h"
#include "support/MVBenchNoiseMedia.h"
#include "support/MVBenchProcess.h"

namespace {

constexpr uint64_t kSampleCount = 4096;

const MVBenchNoiseMedia& media()
{
    static const MVBenchNoiseMedia made = MVBenchMakeNoiseMedia("bench-waveform");
    return made;
}

void emptyCacheFolder()
{
    MVWaveformAnalyzerCachePruneQueue()->sync([] {});
    if (const std::optional<MVURL> folder = MVWaveformAnalyzerResolvedCacheDirectoryURL()) {
        std::error_code ignored;
        for (const auto& item : std::filesystem::directory_iterator(folder->path(), ignored)) {
            if (item.path().extension() == ".bin") {
                std::filesystem::remove(item.path(), ignored);
            }
        }
    }
}

bool request(benchmark::State& state, const std::filesystem::path& file)
{
    MVError error;
    double lastProgress = 0;
    const MVWaveformSamples samples = MVWaveformAnalyzer::waveformSamplesForURL(
        MVURL::fileURLWithPath(file.string()), kSampleCount, 1, MVNotFound,
        [&](const MVWaveformSamples&, double progress, bool) { lastProgress = progress; }, [] { return false; },
        &error);
    if (!samples || samples->size() != 2 * kSampleCount || lastProgress != 1.0) {
        state.SkipWithError(samples ? "incomplete waveform" : error.debugDescription().c_str());
        return false;
    }
    benchmark::DoNotOptimize(samples->data());
    return true;
}

void waveformCold(benchmark::State& state, const std::filesystem::path& file)
{
    for (auto _ : state) {
        state.PauseTiming();
        emptyCacheFolder();
        state.ResumeTiming();
        if (!request(state, file)) {
            return;
        }
    }
}

void waveformCached(benchmark::State& state, const std::filesystem::path& file)
{
    emptyCacheFolder();
    if (!request(state, file)) {
        return;
    }
    MVWaveformAnalyzerCachePruneQueue()->sync([] {});
    for (auto _ : state) {
        if (!request(state, file)) {
            return;
        }
    }
}

void decode(benchmark::State& state, const std::filesystem::path& file)
{
    const auto contract = MVAudioDecodeContract::create(MVAudioOutputModeSourceLayout, MVAudioNoSelectedChannelIndex,
        {}, {}, MVAudioDownmixPolicyResamplerLayout, true);
    for (auto _ : state) {
        auto opened = MVFFmpegDecoder::create(file, contract);
        if (!opened) {
            state.SkipWithError(opened.error().debugDescription().c_str());
            return;
        }
        MVFFmpegDecoder& decoder = *opened.value();
        while (!decoder.isAtEndOfStream()) {
            auto chunk = decoder.decodeNextChunk();
            if (!chunk) {
                state.SkipWithError(chunk.error().debugDescription().c_str());
                return;
            }
            benchmark::DoNotOptimize(chunk.value()->pcmData().data());
        }
    }
}

void BM_DecodeFlac(benchmark::State& state)
{
    decode(state, media().flac);
}
void BM_WaveformColdFlac(benchmark::State& state)
{
    waveformCold(state, media().flac);
}
void BM_WaveformCachedFlac(benchmark::State& state)
{
    waveformCached(state, media().flac);
}
void BM_DecodeWav6(benchmark::State& state)
{
    decode(state, media().wav);
}
void BM_WaveformColdWav6(benchmark::State& state)
{
    waveformCold(state, media().wav);
}
void BM_WaveformCachedWav6(benchmark::State& state)
{
    waveformCached(state, media().wav);
}

BENCHMARK(BM_DecodeFlac)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_WaveformColdFlac)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_WaveformCachedFlac)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_DecodeWav6)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_WaveformColdWav6)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_WaveformCachedWav6)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime()->MeasureProcessCPUTime();

// Keeps each run's mean wall time so that the summary can be printed at the end.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                m_seconds[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
                m_cpuSeconds[run.run_name.function_name]
                    = run.cpu_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary(const char* label, double minutes, const std::string& decodeName, const std::string& coldName,
        const std::string& cachedName, double coldTarget) const
    {
        const auto decoded = m_seconds.find(decodeName);
        const auto cold = m_seconds.find(coldName);
        const auto cached = m_seconds.find(cachedName);
        if (decoded == m_seconds.end() || cold == m_seconds.end() || cached == m_seconds.end()) {
            return;
        }
        const double ratio = cold->second / decoded->second;
        std::printf("%s: per minute of audio: decode %.2f ms, waveform cold %.2f ms, cached %.4f ms\n", label,
            1000.0 * decoded->second / minutes, 1000.0 * cold->second / minutes, 1000.0 * cached->second / minutes);
        std::printf("%s: cold / decode %.3f (target at most %.2f: %s); cached %.3f ms (target under 5 ms: %s)\n", label,
            ratio, coldTarget, ratio <= coldTarget ? "met" : "MISSED", 1000.0 * cached->second,
            cached->second < 0.005 ? "met" : "MISSED");
        // On a busy machine wall times swing with the load; the processor time of all threads
        // is the steadier comparison.
        std::printf("%s: processor time (all threads) cold / decode %.3f\n", label,
            m_cpuSeconds.at(coldName) / m_cpuSeconds.at(decodeName));
    }

private:
    std::map<std::string, double> m_seconds;
    std::map<std::string, double> m_cpuSeconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const MVBenchNoiseMedia& made = media();
    // A cache folder of the bench's own, resolved before any request.
    ::setenv("MORVANE_CACHE_DIR", (made.folder / "caches").c_str(), 1);
    ::setenv("MORVANE_APP_SUPPORT_DIR", (made.folder / "support").c_str(), 1);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary(
        "10-minute stereo FLAC", 10.0, "BM_DecodeFlac", "BM_WaveformColdFlac", "BM_WaveformCachedFlac", 0.75);
    reporter.printSummary(
        "5-minute 6-channel WAV", 5.0, "BM_DecodeWav6", "BM_WaveformColdWav6", "BM_WaveformCachedWav6", 1.0);
    std::error_code ignored;
    std::filesystem::remove_all(made.folder, ignored);
    benchmark::Shutdown();
    return 0;
}

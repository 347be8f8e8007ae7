// Decode speed of MVFFmpegDecoder beside the ffmpeg command line on the same files:
//   bench_decode [benchmark options]
// Media (a 10-minute stereo 44.1 kHz FLAC and a 5-minute 6-channel 48 kHz WAV) is made once
// with ffmpeg in a temporary folder, removed at the end. After the runs, the ratio of each file's decoder time to
// `ffmpeg -i F -ar 48000 -f f32le -` is printed; the target is a ratio of at most 1.0.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "media/MVFFmpegDecoder.h"
#include "support/MVBenchNoiseMedia.h"
#include "support/MVBenchProcess.h"

namespace {

const MVBenchNoiseMedia& media()
{
    static const MVBenchNoiseMedia made = MVBenchMakeNoiseMedia("bench-decode");
    return made;
}

void decodeWithMorvane(benchmark::State& state, const std::filesystem::path& file, bool stereo)
{
    const auto contract = stereo ? MVAudioDecodeContract::create(MVAudioOutputModeStereo, MVAudioNoSelectedChannelIndex,
                              {"L", "R"}, {}, MVAudioDownmixPolicyLegacyStereoMix, false)
                                 : MVAudioDecodeContract::create(MVAudioOutputModeSourceLayout,
                                     MVAudioNoSelectedChannelIndex, {}, {}, MVAudioDownmixPolicyResamplerLayout, true);
    uint64_t frames = 0;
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
            frames += chunk.value()->frameCount();
            benchmark::DoNotOptimize(chunk.value()->pcmData().data());
        }
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void decodeWithCommandLine(benchmark::State& state, const std::filesystem::path& file)
{
    for (auto _ : state) {
        if (MVBench::runQuietly(
                {"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-ar", "48000", "-f", "f32le", "-"})
            != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
}

void BM_MorvaneFlac(benchmark::State& state)
{
    decodeWithMorvane(state, media().flac, false);
}
void BM_FFmpegCommandLineFlac(benchmark::State& state)
{
    decodeWithCommandLine(state, media().flac);
}
void BM_MorvaneWav6(benchmark::State& state)
{
    decodeWithMorvane(state, media().wav, false);
}
void BM_FFmpegCommandLineWav6(benchmark::State& state)
{
    decodeWithCommandLine(state, media().wav);
}
// The player's stereo contract on the 6-channel file (a downmix the command line above does not do).
void BM_MorvaneWav6StereoMix(benchmark::State& state)
{
    decodeWithMorvane(state, media().wav, true);
}

BENCHMARK(BM_MorvaneFlac)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_FFmpegCommandLineFlac)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_MorvaneWav6)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_FFmpegCommandLineWav6)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_MorvaneWav6StereoMix)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Keeps each run's mean wall time so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                m_seconds[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatio(const char* label, const std::string& ours, const std::string& theirs) const
    {
        const auto a = m_seconds.find(ours);
        const auto b = m_seconds.find(theirs);
        if (a != m_seconds.end() && b != m_seconds.end() && b->second > 0) {
            std::printf("ratio %s (decoder / ffmpeg command line): %.3f %s\n", label, a->second / b->second,
                a->second <= b->second ? "(target met)" : "(SLOWER than the target)");
        }
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    media();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("10-minute stereo FLAC", "BM_MorvaneFlac", "BM_FFmpegCommandLineFlac");
    reporter.printRatio("6-channel WAV", "BM_MorvaneWav6", "BM_FFmpegCommandLineWav6");
    std::error_code ignored;
    std::filesystem::remove_all(media().flac.parent_path(), ignored);
    benchmark::Shutdown();
    return 0;
}

// File-probe speed beside ffprobe on the same files, in the same run:
//   bench_probe [benchmark options]
// 200 short files of ten kinds (WAV s16 / s24 / f32, broadcast WAV with bext and iXML, FLAC,
// MP3, M4A, Opus, AC-3 5.1, MKA) are made once with ffmpeg in a temporary folder and removed
// at the end. One iteration probes all 200 files:
//   BM_MorvaneProbe           MVFFmpegDecoder::audioFileInfoForURL on each file
//   BM_MorvaneProbeAndArtwork the probe followed by the embedded-artwork read
//   BM_FFprobe                `ffprobe -v error -show_format -show_streams FILE` for each file
//   BM_LibavformatOpenOnly    avformat_open_input + avformat_find_stream_info in this process
//                             (the floor under the probe: what is left is the probe's own work)
//   BM_MorvaneProbeKind/N     the probe on the 20 files of one kind (labelled), per file
//   BM_MorvaneProbeLongWav    the probe of one 10-minute 24-bit stereo WAV (about 170 MB): the
//                             cost must not grow with the audio data
// Target: a WAV probes in less than 4 ms, and in no more than twice the time of a FLAC file.
// The per-file times and the ratio of the probe to ffprobe are printed at the end; the target
// is a ratio below 1.0.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "media/MVFFmpegDecoder.h"
#include "media/MVFFmpegLocalInput.h"
#include "support/MVBenchProcess.h"

namespace {

constexpr int kFilesPerKind = 20;

struct Kind {
    std::string name;
    std::string extension;
    std::vector<std::string> arguments; // between the input and the output file
    std::string channels; // "mono", "stereo" or "5.1"
};

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all = {
        {"wav s16", "wav", {"-c:a", "pcm_s16le"}, "stereo"},
        {"wav s24", "wav", {"-c:a", "pcm_s24le"}, "stereo"},
        {"wav f32 5.1", "wav", {"-c:a", "pcm_f32le"}, "5.1"},
        {"bwf bext", "wav",
            {"-c:a", "pcm_s24le", "-write_bext", "1", "-metadata", "time_reference=172800000", "-metadata",
                "comment=dFRAMERATE=25\nsTAKE=3"},
            "stereo"},
        {"flac", "flac", {"-c:a", "flac", "-metadata", "title=Probe", "-metadata", "artist=Bench"}, "stereo"},
        {"mp3", "mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, "stereo"},
        {"m4a", "m4a", {"-c:a", "aac", "-b:a", "128k"}, "stereo"},
        {"opus", "opus", {"-c:a", "libopus", "-b:a", "96k"}, "stereo"},
        {"ac3 5.1", "ac3", {"-c:a", "ac3", "-b:a", "384k"}, "5.1"},
        {"mka", "mka", {"-c:a", "flac"}, "stereo"},
    };
    return all;
}

// Files of kind k are media()[k * kFilesPerKind ...]; the long WAV is the last file.
const std::vector<std::filesystem::path>& media()
{
    static const std::vector<std::filesystem::path> files = [] {
        char pattern[] = "/tmp/morvane-bench-probe-XXXXXX";
        const std::filesystem::path folder = mkdtemp(pattern);
        const std::vector<Kind>& kinds = ::kinds();
        std::vector<std::filesystem::path> made;
        for (size_t kind = 0; kind < kinds.size(); ++kind) {
            for (int copy = 0; copy < kFilesPerKind; ++copy) {
                const std::filesystem::path file = folder
                    / ("file-" + std::to_string(kind) + "-" + std::to_string(copy) + "." + kinds[kind].extension);
                const std::string duration = std::to_string(2 + copy % 5);
                std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=" + std::to_string(220 + 20 * copy) + ":sample_rate=48000:duration=" + duration,
                    "-af", "aformat=channel_layouts=" + kinds[kind].channels};
                argv.insert(argv.end(), kinds[kind].arguments.begin(), kinds[kind].arguments.end());
                argv.push_back(file.string());
                if (MVBench::runQuietly(argv) != 0) {
                    std::fprintf(stderr, "bench_probe: could not make %s with ffmpeg\n", file.c_str());
                    std::exit(1);
                }
                made.push_back(file);
            }
        }
        return made;
    }();
    return files;
}

const std::filesystem::path& longWav()
{
    static const std::filesystem::path file = [] {
        const std::filesystem::path path = media().front().parent_path() / "long.wav";
        if (MVBench::runQuietly({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                "sine=frequency=330:sample_rate=48000:duration=600", "-ac", "2", "-c:a", "pcm_s24le", path.string()})
            != 0) {
            std::fprintf(stderr, "bench_probe: could not make %s with ffmpeg\n", path.c_str());
            std::exit(1);
        }
        return path;
    }();
    return file;
}

void setPerFileCounter(benchmark::State& state)
{
    state.counters["per file"] = benchmark::Counter(static_cast<double>(state.iterations() * media().size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MorvaneProbe(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::filesystem::path& file : media()) {
            auto info = MVFFmpegDecoder::audioFileInfoForURL(file);
            if (!info) {
                state.SkipWithError(info.error().debugDescription().c_str());
                return;
            }
            benchmark::DoNotOptimize(info.value().get());
        }
    }
    setPerFileCounter(state);
}

void BM_MorvaneProbeKind(benchmark::State& state)
{
    const size_t kind = static_cast<size_t>(state.range(0));
    state.SetLabel(kinds()[kind].name);
    for (auto _ : state) {
        for (int copy = 0; copy < kFilesPerKind; ++copy) {
            auto info = MVFFmpegDecoder::audioFileInfoForURL(media()[kind * kFilesPerKind + size_t(copy)]);
            if (!info) {
                state.SkipWithError(info.error().debugDescription().c_str());
                return;
            }
            benchmark::DoNotOptimize(info.value().get());
        }
    }
    state.counters["per file"] = benchmark::Counter(static_cast<double>(state.iterations() * kFilesPerKind),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MorvaneProbeLongWav(benchmark::State& state)
{
    for (auto _ : state) {
        auto info = MVFFmpegDecoder::audioFileInfoForURL(longWav());
        if (!info) {
            state.SkipWithError(info.error().debugDescription().c_str());
            return;
        }
        benchmark::DoNotOptimize(info.value().get());
    }
}

void BM_MorvaneProbeAndArtwork(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::filesystem::path& file : media()) {
            auto info = MVFFmpegDecoder::audioFileInfoForURL(file);
            auto artwork = MVFFmpegDecoder::embeddedArtworkDataForURL(file);
            if (!info || !artwork) {
                state.SkipWithError("probe failed");
                return;
            }
            benchmark::DoNotOptimize(info.value().get());
        }
    }
    setPerFileCounter(state);
}

void BM_FFprobe(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::filesystem::path& file : media()) {
            if (MVBench::runQuietly({"ffprobe", "-v", "error", "-show_format", "-show_streams", file.string()}) != 0) {
                state.SkipWithError("ffprobe failed");
                return;
            }
        }
    }
    setPerFileCounter(state);
}

void BM_LibavformatOpenOnly(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::filesystem::path& file : media()) {
            MVAVFormatContextHandle context;
            if (MVFFmpegOpenLocalFileInput(file, context) < 0
                || avformat_find_stream_info(context.get(), nullptr) < 0) {
                state.SkipWithError("libavformat failed");
                return;
            }
            benchmark::DoNotOptimize(context.get());
        }
    }
    setPerFileCounter(state);
}

BENCHMARK(BM_MorvaneProbe)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_MorvaneProbeKind)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_MorvaneProbeLongWav)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_MorvaneProbeAndArtwork)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_FFprobe)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_LibavformatOpenOnly)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Keeps each run's mean wall time per file so that the comparison can be printed at the end.
class PerFileReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // The runs over all files; the per-kind and long-file runs print their own figures.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.run_name.args.empty()
                && run.run_name.function_name != "BM_MorvaneProbeLongWav") {
                m_secondsPerFile[run.run_name.function_name] = run.real_accumulated_time
                    / static_cast<double>(run.iterations) / static_cast<double>(media().size());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const
    {
        for (const auto& [name, seconds] : m_secondsPerFile) {
            std::printf("%-28s %9.3f ms per file\n", name.c_str(), seconds * 1000.0);
        }
        const auto ours = m_secondsPerFile.find("BM_MorvaneProbe");
        const auto theirs = m_secondsPerFile.find("BM_FFprobe");
        if (ours != m_secondsPerFile.end() && theirs != m_secondsPerFile.end() && theirs->second > 0) {
            std::printf("ratio probe / ffprobe per file: %.3f %s\n", ours->second / theirs->second,
                ours->second < theirs->second ? "(target met)" : "(SLOWER than the target)");
        }
    }

private:
    std::map<std::string, double> m_secondsPerFile;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    media();
    longWav();
    PerFileReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    std::error_code ignored;
    std::filesystem::remove_all(media().front().parent_path(), ignored);
    benchmark::Shutdown();
    return 0;
}

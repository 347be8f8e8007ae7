// Loudness measurement speed and figures beside libebur128 on the same decoded audio:
//   bench_loudness [benchmark options]
// A 10-minute stereo 44.1 kHz FLAC and a 5-minute 5.1 48 kHz WAV with changing levels are made
// once with ffmpeg in a temporary folder (removed at the end) and decoded once to 48 kHz float
// chunks. Each run then measures those chunks with MVLoudnessMeasurement and with libebur128
// (modes I, LRA, S, M and true peak; momentary and short-term read after every 100 ms for the
// maxima). Afterwards both sets of figures, the time ratio (ours / libebur128, target at most
// 1.0) and the analyzer's end-to-end time (decode and measure) per minute of audio are printed.

#include <benchmark/benchmark.h>

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/loudness/MVLoudnessAnalyzer.h"
#include "analysis/loudness/MVLoudnessMeasurement.h"
#include "media/MVFFmpegDecoder.h"
#include "support/MVBenchProcess.h"

namespace {

// The samples are interleaved: a chunk holds a multiple of `channels` floats, while `frames`
// counts one sample per channel. Both meters read these same chunks, so decoding stays out of
// their timings.
struct Decoded {
    std::filesystem::path file;
    int64_t channels = 0;
    std::vector<std::string> roleKeys;
    std::vector<std::vector<float>> chunks;
    int64_t frames = 0;
    // The 48000 is the rate the audio was decoded to, not that of the source file. 28,800,000
    // frames give 10.0 minutes.
    double minutes() const { return static_cast<double>(frames) / 48000.0 / 60.0; }
};

struct Media {
    Decoded stereo;
    Decoded surround;
};

// Any decoding error ends the process, so a caller never receives a partly decoded file that would
// make the figures or the time per minute misleading.
Decoded decodeOnce(const std::filesystem::path& file)
{
    Decoded decoded;
    decoded.file = file;
    auto opened = MVFFmpegDecoder::create(file, MVLoudnessAnalyzerDecodeContractForSelectedChannel(MVNotFound));
    if (!opened) {
        std::fprintf(stderr, "bench_loudness: %s\n", opened.error().debugDescription().c_str());
        std::exit(1);
    }
    MVFFmpegDecoder& decoder = **opened;
    decoded.channels = decoder.outputChannels();
    decoded.roleKeys = decoder.outputChannelRoleKeys();
    // The end is told by the decoder's flag and not by an empty chunk. Chunks without frames are
    // therefore dropped and decoding goes on.
    while (!decoder.isAtEndOfStream()) {
        auto chunk = decoder.decodeNextChunk();
        if (!chunk) {
            std::fprintf(stderr, "bench_loudness: %s\n", chunk.error().debugDescription().c_str());
            std::exit(1);
        }
        if ((*chunk)->frameCount() > 0) {
            decoded.chunks.push_back((*chunk)->pcmData());
            decoded.frames += (*chunk)->frameCount();
        }
    }
    return decoded;
}

// The first call runs ffmpeg and decodes both files, and later calls return the same object. The
// function-local static holds all samples until the process ends, about 230 MB for the stereo file
// (28.8 million frames of 2 floats) and 346 MB for the surround file.
const Media& media()
{
    static const Media made = [] {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/morvane-bench-loudness-XXXXXX";
        const std::filesystem::path folder = mkdtemp(pattern);
        const std::filesystem::path flac = folder / "stereo-10min.flac";
        const std::filesystem::path wav = folder / "surround-5min.wav";
        // Pink noise and a chord under a slow swell and a faster pulse: levels that move
        // like music, so that gating and the loudness range have work to do.
        const int madeFlac = MVBench::runQuietly({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
            "anoisesrc=sample_rate=44100:duration=600:amplitude=0.25:color=pink", "-f", "lavfi", "-i",
            "aevalsrc=0.2*sin(2*PI*220*t)+0.1*sin(2*PI*277.2*t)+0.1*sin(2*PI*329.6*t):s=44100:d=600", "-filter_complex",
            "[0][1]amix=inputs=2:normalize=0,volume='0.55+0.45*sin(2*PI*t/47)*abs(sin(2*PI*t/3.1))':eval=frame,"
            "pan=stereo|c0=c0|c1=0.8*c0",
            "-c:a", "flac", flac.string()});
        // The gain moves between 0.05 and 0.95 over 29 seconds, and eval=frame makes ffmpeg work
        // it out again for each audio frame instead of once. All six channels are scaled copies of
        // one noise source, so they differ in level only.
        const int madeWav = MVBench::runQuietly({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
            "anoisesrc=sample_rate=48000:duration=300:amplitude=0.25:color=pink", "-af",
            "volume='0.5+0.45*sin(2*PI*t/29)':eval=frame,"
            "pan=5.1|c0=c0|c1=0.9*c0|c2=0.8*c0|c3=0.3*c0|c4=0.6*c0|c5=0.5*c0",
            "-c:a", "pcm_s16le", wav.string()});
        // Both exit codes are checked before either file is decoded, as every benchmark here draws
        // on this one object.
        if (madeFlac != 0 || madeWav != 0) {
            std::fprintf(stderr, "bench_loudness: could not make the media with ffmpeg\n");
            std::exit(1);
        }
        return Media{decodeOnce(flac), decodeOnce(wav)};
    }();
    return made;
}

// The keys are the meter's name, a space and the label, such as "morvane stereo". The measuring
// functions store under them and printFigures builds the same text to look them up, so a change of
// wording must be made on both sides.
std::map<std::string, MVLoudnessFigures>& figures()
{
    static std::map<std::string, MVLoudnessFigures> all;
    return all;
}

// Creating the meter, feeding it and finishing it are all timed, as init and destroy are on the
// libebur128 side. An error leaves before the figures are stored, so a failed run adds none to the
// summary.
void measureWithMorvane(benchmark::State& state, const Decoded& decoded, const std::string& label)
{
    MVLoudnessFigures last;
    for (auto _ : state) {
        // The last argument is the length in seconds: 28,800,000 frames give 600.0.
        auto created = MVLoudnessMeasurement::create(
            decoded.channels, 48000, decoded.roleKeys, static_cast<double>(decoded.frames) / 48000.0);
        if (!created) {
            state.SkipWithError(created.error().debugDescription().c_str());
            return;
        }
        MVLoudnessMeasurement& measurement = **created;
        for (const std::vector<float>& chunk : decoded.chunks) {
            // The size counts floats over all channels, so 8192 floats of stereo are passed as
            // 4096 frames. Here a value that tests true is the error, the opposite of `created`
            // and `finished`.
            if (auto error = measurement.process(chunk.data(), static_cast<int64_t>(chunk.size()) / decoded.channels)) {
                state.SkipWithError(error->debugDescription().c_str());
                return;
            }
        }
        auto finished = measurement.finish();
        if (!finished) {
            state.SkipWithError(finished.error().debugDescription().c_str());
            return;
        }
        last = *finished;
    }
    // Each iteration measures the same chunks, so the figures of the last one stand for the run.
    figures()["morvane " + label] = last;
}

// libebur128 keeps no maximum for momentary and short-term loudness, so the loop cuts the audio
// into 100 ms blocks and polls both after each. That polling is part of the measured time.
void measureWithEbur128(benchmark::State& state, const Decoded& decoded, const std::string& label)
{
    const unsigned channels = static_cast<unsigned>(decoded.channels);
    MVLoudnessFigures last;
    for (auto _ : state) {
        ebur128_state* meter = ebur128_init(channels, 48000,
            EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_S | EBUR128_MODE_M | EBUR128_MODE_TRUE_PEAK);
        // Roles are set from the decoder's keys, so the weights follow the real channel order and
        // not the library's default layout.
        for (unsigned channel = 0; channel < channels; ++channel) {
            // Weight 0 for LFE, 1.41 for the surrounds, 1.0 for the rest.
            const std::string& key = decoded.roleKeys[channel];
            // A centre channel also ends in the last case, which does no harm to the sum because
            // left and centre carry the same weight.
            const int role = key == "LFE" ? EBUR128_UNUSED
                : key == "LS"             ? EBUR128_LEFT_SURROUND
                : key == "RS"             ? EBUR128_RIGHT_SURROUND
                                          : EBUR128_LEFT;
            ebur128_set_channel(meter, channel, role);
        }
        // Starting at minus infinity lets any finite reading replace it, including very quiet
        // ones. Starting at 0 would hide every value below 0 LUFS.
        double momentaryMax = -HUGE_VAL;
        double shortTermMax = -HUGE_VAL;
        size_t blockFill = 0; // frames of the current 100 ms block already given
        for (const std::vector<float>& chunk : decoded.chunks) {
            const size_t frames = chunk.size() / channels;
            size_t done = 0;
            while (done < frames) {
                // Blocks run on across chunk borders. With chunks of 4096 frames, the first leaves
                // the block at 4096, the second gives 704 to complete it and its other 3392 open
                // the next block. `blockFill` is below 4800 here, so `take` is at least 1 and the
                // loop moves on.
                const size_t take = std::min(frames - done, size_t{4800} - blockFill);
                ebur128_add_frames_float(meter, chunk.data() + done * channels, take);
                done += take;
                blockFill += take;
                // 4800 frames are 100 ms at 48 kHz. A block left incomplete at the end of the
                // audio gets no reading of its own.
                if (blockFill == 4800) {
                    blockFill = 0;
                    double value = 0.0;
                    if (ebur128_loudness_momentary(meter, &value) == EBUR128_SUCCESS) {
                        momentaryMax = std::max(momentaryMax, value);
                    }
                    if (ebur128_loudness_shortterm(meter, &value) == EBUR128_SUCCESS) {
                        shortTermMax = std::max(shortTermMax, value);
                    }
                }
            }
        }
        double peak = 0.0;
        for (unsigned channel = 0; channel < channels; ++channel) {
            double value = 0.0;
            if (ebur128_true_peak(meter, channel, &value) == EBUR128_SUCCESS) {
                peak = std::max(peak, value);
            }
        }
        ebur128_loudness_global(meter, &last.integratedLoudnessLUFS);
        ebur128_loudness_range(meter, &last.loudnessRangeLU);
        last.momentaryMaxLUFS = momentaryMax;
        last.shortTermMaxLUFS = shortTermMax;
        // The library gives the peak as linear amplitude, so 1.0 becomes 0 dBTP and 0.5 about
        // -6.02. A peak of 0 becomes minus infinity.
        last.truePeakDBTP = 20.0 * std::log10(peak);
        // Each iteration creates its own meter, so it has to be freed here or memory would grow
        // with the iteration count.
        ebur128_destroy(&meter);
    }
    figures()["libebur128 " + label] = last;
}

// Only the path is taken from `decoded`. The analyzer opens and decodes the file again in each
// iteration, which is what sets this time apart from the measuring benchmarks.
void analyzeEndToEnd(benchmark::State& state, const Decoded& decoded)
{
    for (auto _ : state) {
        auto result = MVLoudnessAnalyzer::analyzeURL(MVURL::fileURLWithPath(decoded.file.string()), MVNotFound);
        if (!result) {
            state.SkipWithError(result.error().debugDescription().c_str());
            return;
        }
        benchmark::DoNotOptimize(result->get());
    }
}

// The function names of these benchmarks are repeated as strings in main, where the summary looks
// up their times. Renaming one without the other makes its line vanish from the summary.
void BM_MorvaneStereoFlac(benchmark::State& state)
{
    measureWithMorvane(state, media().stereo, "stereo");
}
void BM_Ebur128StereoFlac(benchmark::State& state)
{
    measureWithEbur128(state, media().stereo, "stereo");
}
void BM_MorvaneSurroundWav(benchmark::State& state)
{
    measureWithMorvane(state, media().surround, "surround");
}
void BM_Ebur128SurroundWav(benchmark::State& state)
{
    measureWithEbur128(state, media().surround, "surround");
}
void BM_AnalyzerEndToEndStereoFlac(benchmark::State& state)
{
    analyzeEndToEnd(state, media().stereo);
}
void BM_AnalyzerEndToEndSurroundWav(benchmark::State& state)
{
    analyzeEndToEnd(state, media().surround);
}

// UseRealTime makes wall time decide how many iterations fill the 3 seconds, so work done on other
// threads counts too.
BENCHMARK(BM_MorvaneStereoFlac)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_Ebur128StereoFlac)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_MorvaneSurroundWav)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_Ebur128SurroundWav)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_AnalyzerEndToEndStereoFlac)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_AnalyzerEndToEndSurroundWav)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Keeps each benchmark's mean wall time for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // The accumulated time covers all iterations, so 3.2 s over 40 iterations is kept
                // as 0.08 s. Aggregate rows and failed runs are left out, and with repetitions a
                // later run replaces the earlier one.
                m_seconds[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        // The base class still prints the usual table; without this call only the summary would
        // appear.
        ConsoleReporter::ReportRuns(runs);
    }

    // Gives 0.0 for a benchmark that was filtered out or failed, which printSummary takes as "no
    // result".
    double seconds(const std::string& name) const
    {
        const auto found = m_seconds.find(name);
        return found == m_seconds.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> m_seconds;
};

void printFigures(const char* who, const std::string& label)
{
    // Uses find and not operator[], which would add an empty entry and print zeros for a benchmark
    // that did not run.
    const auto found = figures().find(std::string(who) + " " + label);
    if (found == figures().end()) {
        return;
    }
    const MVLoudnessFigures& f = found->second;
    std::printf("  %-10s I %8.3f LUFS  M max %8.3f  S max %8.3f  true peak %7.3f dBTP  LRA %6.3f LU\n", who,
        f.integratedLoudnessLUFS, f.momentaryMaxLUFS, f.shortTermMaxLUFS, f.truePeakDBTP, f.loudnessRangeLU);
}

void printSummary(const SummaryReporter& reporter, const char* title, const std::string& label, const Decoded& decoded,
    const std::string& ours, const std::string& theirs, const std::string& endToEnd)
{
    std::printf("%s (%.1f min):\n", title, decoded.minutes());
    printFigures("morvane", label);
    printFigures("libebur128", label);
    const double a = reporter.seconds(ours);
    const double b = reporter.seconds(theirs);
    // Both times are needed, which also keeps the division away from zero. With 0.40 s against
    // 0.50 s the ratio is 0.800 and the target is met.
    if (a > 0 && b > 0) {
        std::printf(
            "  ratio (morvane / libebur128): %.3f %s\n", a / b, a <= b ? "(target met)" : "(SLOWER than the target)");
    }
    const double e = reporter.seconds(endToEnd);
    if (e > 0) {
        // Three seconds for a 10-minute file print as 300.0 ms per minute.
        std::printf("  analyzer end to end: %.1f ms per minute of audio\n", 1000.0 * e / decoded.minutes());
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Makes the media before any benchmark starts, and after the argument check, so that a
    // mistyped option ends the program without waiting for ffmpeg.
    media();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter, "10-minute stereo FLAC", "stereo", media().stereo, "BM_MorvaneStereoFlac",
        "BM_Ebur128StereoFlac", "BM_AnalyzerEndToEndStereoFlac");
    printSummary(reporter, "5-minute 5.1 WAV", "surround", media().surround, "BM_MorvaneSurroundWav",
        "BM_Ebur128SurroundWav", "BM_AnalyzerEndToEndSurroundWav");
    std::error_code ignored;
    // Both files share this folder, so removing the parent of one removes the two. The error_code
    // overload keeps a failed removal from throwing after the results are printed.
    std::filesystem::remove_all(media().stereo.file.parent_path(), ignored);
    benchmark::Shutdown();
    return 0;
}

// Open-to-sound of the audio player beside a minimal ffmpeg run on the same files:
//   bench_open_to_sound [benchmark options]
// For a 10-second stereo WAV, FLAC and MP3 (made once with ffmpeg in a temporary folder), each
// iteration times openURLAsync followed by play in its completion, up to the moment the null
// device's render callback produces the first non-silent frame. "Warm" reuses one player (a
// track change in the running application); "Cold" uses a new player whose default engine was
// prewarmed before the clock starts (the first track after launch: the device starts inside
// the measurement). Beside them, the wall time of `ffmpeg -i F -t 0.1 -f null -`. At the end
// the ratio of open-to-sound to the ffmpeg run is printed per file; the target is below 1.0.
// Every warm round starts from a stopped player, so that only the sound of the file just
// opened counts. Runs under --benchmark_repetitions=N; the summary gives the mean over the
// repetitions and how many runs heard no sound (the target is none).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/MVDispatch.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVBenchProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Media {
    std::filesystem::path folder;
    std::filesystem::path wav;
    std::filesystem::path flac;
    std::filesystem::path mp3;
};

const Media& media()
{
    static const Media made = [] {
        char pattern[] = "/tmp/morvane-bench-open-XXXXXX";
        const std::filesystem::path folder = mkdtemp(pattern);
        Media result{folder, folder / "tone.wav", folder / "tone.flac", folder / "tone.mp3"};
        const std::vector<std::pair<std::filesystem::path, std::string>> files
            = {{result.wav, "pcm_s16le"}, {result.flac, "flac"}, {result.mp3, "libmp3lame"}};
        for (const auto& [path, codec] : files) {
            const int status = MVBench::runQuietly(
                {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=10",
                    "-ac", "2", "-c:a", codec, path.string()},
                true);
            if (status != 0) {
                std::fprintf(stderr, "bench_open_to_sound: could not make %s with ffmpeg\n", path.c_str());
                std::exit(1);
            }
        }
        return result;
    }();
    return made;
}

MVAudioPlayerConfiguration nullConfiguration()
{
    MVAudioPlayerConfiguration configuration;
    configuration.engineOptions.backend = MVAudioBackend::Null;
    return configuration;
}

// The player's engine has rendered its first audible frame since the last start.
bool producedSound(MVAudioPlayer& player)
{
    return player.debugLastStartToFirstAudibleOutputSeconds() >= 0;
}

// What one round's completion reports. The completion holds it (and only a weak reference to
// the player), so a completion that runs after its round has given up writes nowhere it
// should not.
struct Round {
    bool failed = false;
    bool playing = false; // play() was called for this round's file
};

// Seconds from openURLAsync to the first non-silent frame at the device; negative on failure.
// Sound counts only after this round's completion has started playback: the engine's
// first-audible time is reset by that start.
double openToSound(const std::shared_ptr<MVAudioPlayer>& player, const std::filesystem::path& file)
{
    auto round = std::make_shared<Round>();
    const std::weak_ptr<MVAudioPlayer> weakPlayer = player;
    const Clock::time_point start = Clock::now();
    player->openURLAsync(MVURL::fileURLWithPath(file.string()), MVAudioNoSelectedChannelIndex, std::nullopt,
        [round, weakPlayer](bool ok, const std::optional<MVError>&) {
            const std::shared_ptr<MVAudioPlayer> player = weakPlayer.lock();
            if (!ok || !player) {
                round->failed = true;
                return;
            }
            player->play();
            round->playing = true;
        });
    // Spin on the main thread: it runs the completion, then watches for sound.
    const Clock::time_point deadline = start + std::chrono::seconds(5);
    while (!round->failed && Clock::now() < deadline) {
        MVDrainMainQueue();
        if (round->playing && player->stateSnapshot() == MVAudioPlayerStatePlaying && producedSound(*player)) {
            return std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    return -1.0;
}

void openToSoundWarm(benchmark::State& state, const std::filesystem::path& file)
{
    std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create(nullConfiguration());
    // One untimed round opens the device, as the running application has.
    if (openToSound(player, file) < 0) {
        state.SkipWithError("no sound");
        player->shutdown();
        return;
    }
    for (auto _ : state) {
        // A track change starts from silence: the previous round's file is stopped first.
        state.PauseTiming();
        player->stop();
        MVDrainMainQueue();
        state.ResumeTiming();
        const double seconds = openToSound(player, file);
        if (seconds < 0) {
            state.SkipWithError("no sound");
            break;
        }
        state.SetIterationTime(seconds);
    }
    player->shutdown();
}

void openToSoundCold(benchmark::State& state, const std::filesystem::path& file)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create(nullConfiguration());
        player->debugHasEngine(); // answered on the decode queue: the prewarm has run
        state.ResumeTiming();
        const double seconds = openToSound(player, file);
        state.PauseTiming();
        player->shutdown();
        player.reset();
        state.ResumeTiming();
        if (seconds < 0) {
            state.SkipWithError("no sound");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void ffmpegShortRun(benchmark::State& state, const std::filesystem::path& file)
{
    for (auto _ : state) {
        if (MVBench::runQuietly({"ffmpeg", "-nostdin", "-i", file.string(), "-t", "0.1", "-f", "null", "-"}, true)
            != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
}

#define MV_OPEN_TO_SOUND(Format, member)                                                                               \
    void BM_OpenToSoundWarm##Format(benchmark::State& state)                                                           \
    {                                                                                                                  \
        openToSoundWarm(state, media().member);                                                                        \
    }                                                                                                                  \
    void BM_OpenToSoundCold##Format(benchmark::State& state)                                                           \
    {                                                                                                                  \
        openToSoundCold(state, media().member);                                                                        \
    }                                                                                                                  \
    void BM_FFmpegShortRun##Format(benchmark::State& state)                                                            \
    {                                                                                                                  \
        ffmpegShortRun(state, media().member);                                                                         \
    }                                                                                                                  \
    BENCHMARK(BM_OpenToSoundWarm##Format)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);               \
    BENCHMARK(BM_OpenToSoundCold##Format)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);               \
    BENCHMARK(BM_FFmpegShortRun##Format)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

MV_OPEN_TO_SOUND(Wav, wav)
MV_OPEN_TO_SOUND(Flac, flac)
MV_OPEN_TO_SOUND(Mp3, mp3)

// Keeps each benchmark's mean time over its runs (all repetitions) and how many runs failed,
// so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) {
                continue;
            }
            Totals& totals = m_totals[run.run_name.function_name];
            ++totals.runs;
            if (run.error_occurred) {
                ++totals.failedRuns;
            } else {
                totals.seconds += run.real_accumulated_time;
                totals.iterations += static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printFailures() const
    {
        for (const auto& [name, totals] : m_totals) {
            if (name.find("OpenToSound") != std::string::npos) {
                std::printf("%s: %d of %d runs heard no sound\n", name.c_str(), totals.failedRuns, totals.runs);
            }
        }
    }

    void printRatio(const std::string& format) const
    {
        const double ffmpeg = meanSeconds("BM_FFmpegShortRun" + format);
        if (ffmpeg <= 0) {
            return;
        }
        for (const char* kind : {"Warm", "Cold"}) {
            const double ours = meanSeconds(std::string("BM_OpenToSound") + kind + format);
            if (ours <= 0) {
                continue;
            }
            std::printf("ratio %s %s (open-to-sound %.2f ms / ffmpeg -t 0.1 %.2f ms): %.3f %s\n", format.c_str(), kind,
                ours * 1e3, ffmpeg * 1e3, ours / ffmpeg, ours < ffmpeg ? "(target met)" : "(SLOWER than the target)");
        }
    }

private:
    struct Totals {
        double seconds = 0;
        double iterations = 0;
        int runs = 0;
        int failedRuns = 0;
    };

    double meanSeconds(const std::string& name) const
    {
        const auto found = m_totals.find(name);
        return found == m_totals.end() || found->second.iterations <= 0
            ? 0.0
            : found->second.seconds / found->second.iterations;
    }

    std::map<std::string, Totals> m_totals;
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
    for (const char* format : {"Wav", "Flac", "Mp3"}) {
        reporter.printRatio(format);
    }
    reporter.printFailures();
    std::error_code ignored;
    std::filesystem::remove_all(media().folder, ignored);
    benchmark::Shutdown();
    return 0;
}

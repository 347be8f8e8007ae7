// Open-to-sound of the audio player beside a minimal ffmpeg run on the same files:
//   bench_open_to_sound [benchmark options]
// For a 10-second stereo WAV, FLAC and MP3 (made once with ffmpeg in a temporary folder), each
// iteration times openURLAsync followed by play in its completion, up to the moment the null
// device's render callback produces the first non-silent frame. "Warm" reuses one player (a
// track change in the running application); "Cold" uses a new player whose default engine was
// prewarmed before the clock starts (the first track after launch: the device starts inside
// the measurement). Beside them, the wall time of `ffmpeg -i F -t 0.1 -f null -`. At the end
// the ratio of open-to-sound to the ffmpeg run is printed per file; the target is below 1.0.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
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

// Seconds from openURLAsync to the first non-silent frame at the device; negative on failure.
double openToSound(MVAudioPlayer& player, const std::filesystem::path& file)
{
    bool failed = false;
    const Clock::time_point start = Clock::now();
    player.openURLAsync(MVURL::fileURLWithPath(file.string()), MVAudioNoSelectedChannelIndex, std::nullopt,
        [&](bool ok, const std::optional<MVError>&) {
            if (ok) {
                player.play();
            } else {
                failed = true;
            }
        });
    // Spin on the main thread: it runs the completion, then watches for sound.
    const Clock::time_point deadline = start + std::chrono::seconds(5);
    while (!failed && Clock::now() < deadline) {
        MVDrainMainQueue();
        if (player.stateSnapshot() == MVAudioPlayerStatePlaying && producedSound(player)) {
            return std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    return -1.0;
}

void openToSoundWarm(benchmark::State& state, const std::filesystem::path& file)
{
    std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create(nullConfiguration());
    // One untimed round opens the device, as the running application has.
    if (openToSound(*player, file) < 0) {
        state.SkipWithError("no sound");
        return;
    }
    for (auto _ : state) {
        const double seconds = openToSound(*player, file);
        if (seconds < 0) {
            state.SkipWithError("no sound");
            return;
        }
        state.SetIterationTime(seconds);
        state.PauseTiming();
        player->stop();
        state.ResumeTiming();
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
        const double seconds = openToSound(*player, file);
        if (seconds < 0) {
            state.SkipWithError("no sound");
            return;
        }
        state.SetIterationTime(seconds);
        state.PauseTiming();
        player->shutdown();
        player.reset();
        state.ResumeTiming();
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

// Keeps each run's mean time so that the ratios can be printed at the end.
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

    void printRatio(const std::string& format) const
    {
        const auto ffmpeg = m_seconds.find("BM_FFmpegShortRun" + format);
        if (ffmpeg == m_seconds.end() || ffmpeg->second <= 0) {
            return;
        }
        for (const char* kind : {"Warm", "Cold"}) {
            const auto ours = m_seconds.find(std::string("BM_OpenToSound") + kind + format);
            if (ours == m_seconds.end()) {
                continue;
            }
            std::printf("ratio %s %s (open-to-sound %.2f ms / ffmpeg -t 0.1 %.2f ms): %.3f %s\n", format.c_str(), kind,
                ours->second * 1e3, ffmpeg->second * 1e3, ours->second / ffmpeg->second,
                ours->second < ffmpeg->second ? "(target met)" : "(SLOWER than the target)");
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
    for (const char* format : {"Wav", "Flac", "Mp3"}) {
        reporter.printRatio(format);
    }
    std::error_code ignored;
    std::filesystem::remove_all(media().folder, ignored);
    benchmark::Shutdown();
    return 0;
}

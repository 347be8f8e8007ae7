// Speed of the key detector's whole detection (preparation, trim, tuning, chroma features, the 24
// network scores and the key timeline: 12 s windows, the key path, post-processing and the passes
// that consult the audio) on 4 minutes of 44.1 kHz stereo: a slow chord progression of sines with
// overtones. "x_realtime" is seconds of audio analysed per second on one core.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "analysis/key/key_detector/key_detector.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> progression(double seconds, int rate)
{
    const int chords[4][3] = {{60, 64, 67}, {65, 69, 72}, {67, 71, 74}, {60, 64, 67}};
    const size_t frames = size_t(seconds * rate);
    std::vector<float> samples(frames * 2);
    for (size_t n = 0; n < frames; ++n) {
        const double t = double(n) / rate;
        const auto& chord = chords[size_t(t / 2.0) % 4];
        double value = 0;
        for (int note : chord) {
            const double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
            for (int h = 1; h <= 3; ++h) {
                value += 0.1 / h * std::sin(2.0 * kPi * f * h * t);
            }
        }
        samples[2 * n] = float(value);
        samples[2 * n + 1] = float(value);
    }
    return samples;
}

void BM_KeyDetectorFourMinutes(benchmark::State& state)
{
    const double seconds = 240.0;
    const auto samples = progression(seconds, 44100);
    for (auto _ : state) {
        key_detector_result result;
        const int status = key_detector_detect_interleaved_f32(samples.data(), samples.size() / 2, 2, 44100, &result);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(result.best_class);
    }
    state.counters["x_realtime"]
        = benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same through the cancel hook the key analysis gives (asked at every chroma frame, window
// and slice): what the analysis's cancellation points cost.
void BM_KeyDetectorFourMinutesWithCancelHook(benchmark::State& state)
{
    const double seconds = 240.0;
    const auto samples = progression(seconds, 44100);
    std::atomic<bool> cancelled{false};
    const key_detector_cancel_fn ask
        = [](void* user) { return static_cast<std::atomic<bool>*>(user)->load(std::memory_order_relaxed); };
    for (auto _ : state) {
        key_detector_result result;
        const int status = key_detector_detect_interleaved_f32_with_cancel(
            samples.data(), samples.size() / 2, 2, 44100, &result, nullptr, nullptr, ask, &cancelled);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(result.best_class);
    }
    state.counters["x_realtime"]
        = benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_KeyDetectorFourMinutes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KeyDetectorFourMinutesWithCancelHook)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();

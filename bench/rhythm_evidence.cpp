// Rhythm evidence of one 12-second segment at 22,050 Hz (264,600 samples, 2,052 frames):
//   bench_rhythm_evidence [benchmark options]
// The fast level (four bands), the enhanced level (spectrogram, fast bands, harmonic/percussive
// split, six bands) and the harmonic/percussive split alone, in milliseconds per segment.
// The segment is clicks at 120 BPM over a quiet tone and noise: its fast evidence is not clear,
// so the enhanced level really runs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "analysis/rhythm/MVHPSSTempoEvidenceExtractor.h"
#include "analysis/rhythm/MVMidSideRhythmExtractor.h"
#include "analysis/rhythm/MVMultiBandRhythmExtractor.h"

namespace {

constexpr double kSampleRate = 22050.0;
constexpr size_t kSegmentSamples = 264600;

// Built on the first call and shared by the benchmarks after that. The fixed generator seed gives
// the same noise on each run with the same standard library, so timings compare like with like.
// Callers fetch it before their timed loop, which keeps the synthesis out of the figures.
const std::vector<float>& segment()
{
    static const std::vector<float> samples = [] {
        std::vector<float> made(kSegmentSamples);
        std::mt19937 generator(3);
        std::normal_distribution<float> noise(0.0f, 0.05f);
        for (size_t i = 0; i < made.size(); ++i) {
            const double t = static_cast<double>(i) / kSampleRate;
            // Seconds since the last click; 0.5 s is 11,025 samples, so each click starts exactly
            // on a sample.
            const double sinceClick = std::fmod(t, 0.5);
            // A 10 ms burst of 1 kHz, about 221 samples. Its envelope has fallen to exp(-4), about
            // 0.018, when it is cut off, so the end adds hardly any step.
            const double click
                = sinceClick < 0.01 ? 0.8 * std::exp(-sinceClick * 400.0) * std::sin(2 * M_PI * 1000 * t) : 0.0;
            made[i] = static_cast<float>(click + 0.2 * std::sin(2 * M_PI * 220 * t)) + noise(generator);
        }
        return made;
    }();
    return samples;
}

void FastLevel(benchmark::State& state)
{
    const std::vector<float>& samples = segment();
    for (auto _ : state) {
        auto bundle = MVMultiBandRhythmExtractor::extractEvidence(
            samples.data(), samples.size(), kSampleRate, std::string("mono"), 1.0, false);
        benchmark::DoNotOptimize(bundle);
    }
}

void EnhancedLevel(benchmark::State& state)
{
    const std::vector<float>& samples = segment();
    // One untimed run proves that the segment reaches the enhanced level, recognised by its six
    // bands. Otherwise the benchmark ends with an error instead of reporting the cost of a cheaper
    // route under this name.
    auto probe = MVMultiBandRhythmExtractor::extractEvidence(
        samples.data(), samples.size(), kSampleRate, std::string("mono"), 1.0, true);
    if (probe == nullptr || probe->bandFeatures().size() != 6) {
        state.SkipWithError("the segment did not take the enhanced level");
        return;
    }
    for (auto _ : state) {
        auto bundle = MVMultiBandRhythmExtractor::extractEvidence(
            samples.data(), samples.size(), kSampleRate, std::string("mono"), 1.0, true);
        benchmark::DoNotOptimize(bundle);
    }
}

void HarmonicPercussiveSplit(benchmark::State& state)
{
    const std::vector<float>& samples = segment();
    std::vector<float> spectrogram;
    std::vector<float> rms;
    // Whole 2048-sample windows at a hop of 128: 262,552 / 128 gives 2,051, plus the first makes
    // 2,052. The last 24 samples fill no window. The subtraction is unsigned, so the segment must
    // hold at least 2,048 samples.
    const uint64_t frames = (kSegmentSamples - 2048) / 128 + 1;
    // Done once before the loop, so that only the split is timed.
    if (!MVMultiBandBuildLogSpectrogram(samples.data(), frames, spectrogram, rms)) {
        state.SkipWithError("no spectrogram");
        return;
    }
    for (auto _ : state) {
        auto evidence = MVHPSSTempoEvidenceExtractor::extract(spectrogram, frames, 1024);
        benchmark::DoNotOptimize(evidence);
    }
}

void MonoFeaturesEnhancedRoute(benchmark::State& state)
{
    const std::vector<float>& samples = segment();
    // The 12 is kSegmentSamples / kSampleRate; change it together with them.
    const auto rhythmicSegment = MVRhythmicSegment::create(0, 0, kSegmentSamples, 0, 12, 0.5, 0.5, 0.5, 0.5);
    for (auto _ : state) {
        auto features = MVMultiBandRhythmExtractor::extractFeatures(
            samples.data(), samples.size(), kSampleRate, rhythmicSegment, true);
        benchmark::DoNotOptimize(features);
    }
}

void MidSideEnhancedRoute(benchmark::State& state)
{
    const std::vector<float>& samples = segment();
    // A wide stereo picture: the side signal is analysed too.
    std::vector<float> stereo(kSegmentSamples * 2);
    for (size_t i = 0; i < kSegmentSamples; ++i) {
        stereo[2 * i] = samples[i];
        // The right channel is the inverted left for the first 2,000 samples (91 ms) of each half
        // second, which covers the click. There the channels sum to zero, so the clicks live only
        // in their difference; elsewhere right is 0.3 of left and the sum dominates.
        stereo[2 * i + 1] = i % 11025 < 2000 ? -samples[i] : 0.3f * samples[i];
    }
    const auto rhythmicSegment = MVRhythmicSegment::create(0, 0, kSegmentSamples, 0, 12, 0.5, 0.5, 0.5, 0.5);
    for (auto _ : state) {
        // Takes the length in frames, not in interleaved floats, of which there are twice as many.
        auto features = MVMidSideRhythmExtractor::extractFeatures(
            stereo.data(), kSegmentSamples, 2, kSampleRate, rhythmicSegment, true);
        benchmark::DoNotOptimize(features);
    }
}

} // namespace

BENCHMARK(FastLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(EnhancedLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(HarmonicPercussiveSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(MonoFeaturesEnhancedRoute)->Unit(benchmark::kMillisecond);
BENCHMARK(MidSideEnhancedRoute)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

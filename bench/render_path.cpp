// Cost of one 256-frame render callback of the output engine, with the gain boost on (the
// processed path: per-frame boost, soft limiter, gate and transition ramps, routing, meters,
// history), at 2, 6 and 8 channels:
//   bench_render_path [benchmark options]
// The callback runs on the null device stepped by hand, so the figure includes the device's
// own volume and clipping pass. The counter budget_pct is the callback's time as a share of
// its real-time budget (256 frames at 48 kHz = 5.33 ms); the target is under 1 % at 8 channels.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "playback/MVMiniAudioEngine.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kPeriod = MVMiniAudioEngine::kDevicePeriodFrames;
constexpr double kBudgetSeconds = double(kPeriod) / kRate;

std::vector<MVAudioChannel> layoutFor(uint32_t channels)
{
    return MVStandardAudioChannelMap(channels);
}

void BM_RenderCallback(benchmark::State& state)
{
    const uint32_t channels = uint32_t(state.range(0));
    MVMiniAudioEngine::Options options;
    options.backend = MVAudioBackend::Null;
    options.manualStepping = true;
    options.nullChannelMap = layoutFor(channels);
    options.hasOutputDevice = true;
    MVResult<std::unique_ptr<MVMiniAudioEngine>> created
        = MVMiniAudioEngine::create(channels, kRate, 8.0, nullptr, options);
    if (!created) {
        state.SkipWithError(created.error().debugDescription().c_str());
        return;
    }
    MVMiniAudioEngine& engine = *created.value();

    // Every source channel on its own device channel, plus the centre folded into the fronts
    // where there is one, so that rows carry more than one weight.
    std::vector<float> gains(size_t(channels) * channels, 0.0f);
    for (uint32_t s = 0; s < channels; ++s) {
        gains[size_t(s) * channels + s] = 1.0f;
    }
    if (channels > 2) {
        gains[2 * channels + 0] = 0.70710677f;
        gains[2 * channels + 1] = 0.70710677f;
    }
    MVAudioRoutingSpecPtr spec = MVAudioRoutingSpecCreate(channels, channels, nullptr, nullptr, gains.data());
    engine.applyRoutingSpec(spec.get());

    // Eight seconds of a quiet multi-tone signal; the boost drives it into the limiter now and then.
    const uint32_t block = kRate * 4;
    std::vector<float> signal(size_t(block) * channels);
    for (uint32_t i = 0; i < block; ++i) {
        for (uint32_t c = 0; c < channels; ++c) {
            signal[size_t(i) * channels + c] = 0.45f * std::sin(0.01f * float(i) * float(c + 1));
        }
    }
    engine.enqueuePCMFrames(signal.data(), block);
    engine.enqueuePCMFrames(signal.data(), block);
    engine.setGainUnlocked(true, 6.0f);
    engine.start();
    std::vector<float> output(size_t(kPeriod) * channels);
    engine.renderManually(4, nullptr); // past the gate and the boost ramp

    for (auto _ : state) {
        engine.renderManually(1, output.data());
        benchmark::DoNotOptimize(output.data());
        if (engine.bufferedFrames() < kPeriod) {
            state.PauseTiming();
            engine.enqueuePCMFrames(signal.data(), block);
            state.ResumeTiming();
        }
    }
    state.counters["budget_pct"] = benchmark::Counter(
        double(state.iterations()) * kBudgetSeconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["underruns"] = double(engine.renderUnderrunCount());
    engine.shutdown();
}

} // namespace

BENCHMARK(BM_RenderCallback)->Arg(2)->Arg(6)->Arg(8)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

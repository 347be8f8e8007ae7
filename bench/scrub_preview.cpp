// Cost of the audible scrubber's work on each 144 Hz tick (period 6.94 ms):
//   BM_PreviewBlock/channels   one 256-frame preview block during a retarget crossfade, with
//                              Catmull-Rom reads from both caches, the high cut and the
//                              transient high cut (the most expensive kind of block);
//   BM_CacheRefill             one source-cache refill (seek and decode of 1.6 s of a stereo
//                              float WAV), which happens only when the scrub leaves the cache.
//   bench_scrub_preview [benchmark options]
// budget_pct is the time as a share of one tick; a tick renders at most about five blocks.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "media/MVFFmpegDecoder.h"
#include "playback/MVAudioOutputPlan.h"
#include "playback/MVAudioScrubberFilters.h"
#include "playback/MVAudioScrubberPreviewStream.h"
#include "playback/MVAudioScrubberSourceCache.h"
#include "playback/MVAudioScrubberVelocityCurves.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr double kTickSeconds = 1.0 / 144.0;

std::vector<float> tone(uint32_t frames, uint32_t channels)
{
    std::vector<float> samples(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint32_t c = 0; c < channels; ++c) {
            samples[size_t(i) * channels + c] = 0.3f * float(std::sin(0.01 * double(i) * double(c + 1)));
        }
    }
    return samples;
}

void BM_PreviewBlock(benchmark::State& state)
{
    const uint32_t channels = uint32_t(state.range(0));
    const uint32_t cacheFrames = MVScrubSourceCacheFrameCount(kRate);
    MVAudioScrubberSourceCache primary;
    MVAudioScrubberSourceCache secondary;
    primary.replaceContents(0, channels, tone(cacheFrames, channels));
    secondary.replaceContents(0, channels, tone(cacheFrames, channels));
    MVScrubHighCutFilter highCut;
    std::vector<float> block(size_t(MVScrubPreviewBlockFrameCount) * channels);
    MVAudioScrubberPreviewStream stream;
    for (auto _ : state) {
        stream.reset();
        stream.start(20000.0, 3.05);
        stream.retarget(40000.0, -3.05, double(cacheFrames), MVScrubRetargetCrossfadeFrameCount(kRate));
        stream.render(block.data(), MVScrubPreviewBlockFrameCount, channels, double(cacheFrames), primary, secondary);
        highCut.apply(block.data(), MVScrubPreviewBlockFrameCount, channels, kRate, 0.8);
        MVApplyScrubTransientHighCut(block.data(), MVScrubPreviewBlockFrameCount, channels, kRate, 0.8);
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["budget_pct"] = benchmark::Counter(
        double(state.iterations()) * kTickSeconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PreviewBlock)->Arg(2)->Arg(8);

void writeFloatWav(const std::filesystem::path& path, const std::vector<float>& samples, uint16_t channels)
{
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t dataBytes = uint32_t(samples.size() * 4);
    out.write("RIFF", 4);
    put32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(3);
    put16(channels);
    put32(kRate);
    put32(kRate * channels * 4);
    put16(uint16_t(channels * 4));
    put16(32);
    out.write("data", 4);
    put32(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(dataBytes));
}

void BM_CacheRefill(benchmark::State& state)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "morvane_bench_scrub.wav";
    writeFloatWav(path, tone(kRate * 10, 2), 2);
    const MVAudioOutputPlan plan = MVAudioOutputPlanMake(true, MVAudioNoSelectedChannelIndex);
    MVResult<std::unique_ptr<MVFFmpegDecoder>> decoder
        = MVFFmpegDecoder::create(path, MVAudioPlayerDecodeContractMake(MVAudioNoSelectedChannelIndex, {}, plan));
    if (!decoder) {
        state.SkipWithError(decoder.error().debugDescription().c_str());
        return;
    }
    MVAudioScrubberSourceCache cache;
    double centre = 100000.0;
    for (auto _ : state) {
        centre = centre > 400000.0 ? 100000.0 : centre + 50000.0;
        benchmark::DoNotOptimize(cache.refillAround(decoder.value().get(), centre));
    }
    state.counters["budget_pct"] = benchmark::Counter(
        double(state.iterations()) * kTickSeconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::filesystem::remove(path);
}
BENCHMARK(BM_CacheRefill)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

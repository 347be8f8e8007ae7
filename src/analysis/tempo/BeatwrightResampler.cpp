#include "analysis/tempo/BeatwrightResampler.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kFirstCapacity = 1 << 16;

// Makes room for `more` samples: doubling, but not past the ceiling while below it.
void makeRoom(std::vector<float>& output, size_t more, uint64_t ceiling)
{
    const size_t needed = output.size() + more;
    if (needed <= output.capacity()) {
        return;
    }
    size_t capacity = std::max(output.capacity() * 2, kFirstCapacity);
    if (ceiling > 0 && output.size() < ceiling) {
        capacity = std::min<size_t>(capacity, ceiling);
    }
    output.reserve(std::max(capacity, needed));
}

float interpolate(float s0, float s1, double f)
{
    return s0 + static_cast<float>(static_cast<double>(s1 - s0) * f);
}

double usableRate(double rate)
{
    return rate >= 1.0 ? rate : 1.0; // NaN fails the test too
}

} // namespace

void BeatwrightResamplerInit(BeatwrightMonoResampler& state, double inputRate)
{
    state = BeatwrightMonoResampler();
    state.inputRate = usableRate(inputRate);
}

void BeatwrightStereoResamplerInit(BeatwrightStereoResampler& state, uint32_t channelCount, double inputRate)
{
    state = BeatwrightStereoResampler();
    state.inputRate = usableRate(inputRate);
    state.channelCount = std::clamp<uint32_t>(channelCount, 1, 2);
}

void BeatwrightResamplerConsumeMonoFrames(
    BeatwrightMonoResampler& state, const float* samples, int64_t frameCount, bool endOfStream)
{
    if (samples == nullptr || frameCount <= 0) {
        return;
    }
    const int64_t n = frameCount;
    const double step = state.inputRate / state.outputRate;
    const int64_t base = state.consumedFrames;
    const int64_t lastIndex = base + n - 1;
    while (static_cast<double>(lastIndex) >= state.position) {
        const double d = state.position - static_cast<double>(base);
        const int64_t i = static_cast<int64_t>(std::floor(d));
        const double f = d - static_cast<double>(i);
        if (i < 0 && !state.hasPrevious) {
            break;
        }
        if (i + 1 >= n && !endOfStream) {
            break;
        }
        const float s0 = i < 0 ? state.lastSample : samples[i];
        const int64_t j = std::max<int64_t>(i + 1, 0);
        const float s1 = j < n ? samples[j] : s0;
        makeRoom(state.output, 1, state.growthCeiling);
        state.output.push_back(interpolate(s0, s1, f));
        state.position = state.position + step;
    }
    state.lastSample = samples[n - 1];
    state.hasPrevious = true;
    state.consumedFrames += n;
}

void BeatwrightResamplerConsumeStereoFrames(BeatwrightStereoResampler& state, const float* samples, int64_t frameCount,
    uint32_t sourceChannels, bool endOfStream)
{
    if (samples == nullptr || frameCount <= 0 || sourceChannels == 0) {
        return;
    }
    const int64_t n = frameCount;
    const int64_t S = sourceChannels;
    const uint32_t C = std::clamp<uint32_t>(state.channelCount, 1, 2);
    const double step = state.inputRate / state.outputRate;
    const int64_t base = state.consumedFrames;
    const int64_t lastIndex = base + n - 1;
    while (static_cast<double>(lastIndex) >= state.position) {
        const double d = state.position - static_cast<double>(base);
        const int64_t i = static_cast<int64_t>(std::floor(d));
        const double f = d - static_cast<double>(i);
        if (i < 0 && !state.hasPrevious) {
            break;
        }
        if (i + 1 >= n && !endOfStream) {
            break;
        }
        const int64_t j = std::max<int64_t>(i + 1, 0);
        makeRoom(state.output, C, state.growthCeiling);
        for (uint32_t c = 0; c < C; ++c) {
            const int64_t source = std::min<int64_t>(c, S - 1);
            const float s0 = i < 0 ? state.lastFrame[c] : samples[i * S + source];
            const float s1 = j < n ? samples[j * S + source] : s0;
            state.output.push_back(interpolate(s0, s1, f));
        }
        state.position = state.position + step;
    }
    for (uint32_t c = 0; c < C; ++c) {
        state.lastFrame[c] = samples[(n - 1) * S + std::min<int64_t>(c, S - 1)];
    }
    state.hasPrevious = true;
    state.consumedFrames += n;
}

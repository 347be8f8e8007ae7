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

// Output values gathered on the stack and appended a few hundred at a time, so the loop that
// forms them keeps its state in registers instead of going through the vector for every value.
// The output grows as makeRoom lets it, by exactly what is appended.
class OutputBatch {
public:
    OutputBatch(std::vector<float>& output, uint64_t ceiling)
        : m_output(output)
        , m_ceiling(ceiling)
    {
    }

    bool full(size_t more) const { return m_count + more > kCapacity; }
    void add(float value) { m_values[m_count++] = value; }

    void flush()
    {
        makeRoom(m_output, m_count, m_ceiling);
        m_output.insert(m_output.end(), m_values, m_values + m_count);
        m_count = 0;
    }

private:
    static constexpr size_t kCapacity = 512;
    std::vector<float>& m_output;
    uint64_t m_ceiling;
    float m_values[kCapacity];
    size_t m_count = 0;
};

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
    OutputBatch batch(state.output, state.growthCeiling);
    double position = state.position;
    while (static_cast<double>(lastIndex) >= position) {
        const double d = position - static_cast<double>(base);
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
        if (batch.full(1)) {
            batch.flush();
            state.position = position; // the position of the next value not yet appended
        }
        batch.add(interpolate(s0, s1, f));
        position = position + step;
    }
    batch.flush();
    state.position = position;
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
    OutputBatch batch(state.output, state.growthCeiling);
    double position = state.position;
    while (static_cast<double>(lastIndex) >= position) {
        const double d = position - static_cast<double>(base);
        const int64_t i = static_cast<int64_t>(std::floor(d));
        const double f = d - static_cast<double>(i);
        if (i < 0 && !state.hasPrevious) {
            break;
        }
        if (i + 1 >= n && !endOfStream) {
            break;
        }
        const int64_t j = std::max<int64_t>(i + 1, 0);
        if (batch.full(C)) {
            batch.flush();
            state.position = position; // the position of the next frame not yet appended
        }
        for (uint32_t c = 0; c < C; ++c) {
            const int64_t source = std::min<int64_t>(c, S - 1);
            const float s0 = i < 0 ? state.lastFrame[c] : samples[i * S + source];
            const float s1 = j < n ? samples[j * S + source] : s0;
            batch.add(interpolate(s0, s1, f));
        }
        position = position + step;
    }
    batch.flush();
    state.position = position;
    for (uint32_t c = 0; c < C; ++c) {
        state.lastFrame[c] = samples[(n - 1) * S + std::min<int64_t>(c, S - 1)];
    }
    state.hasPrevious = true;
    state.consumedFrames += n;
}

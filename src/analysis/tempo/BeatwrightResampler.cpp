#include "analysis/tempo/BeatwrightResampler.h"

#include <algorithm>
#include <cmath>
#include <new>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

void BeatwrightSwrDeleter::operator()(SwrContext* context) const
{
    swr_free(&context);
}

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

// libswresample's converter from `rate` to the analysis rate for interleaved floats of `channels`;
// none when the rate is not a whole number of hertz in its range or the converter cannot be made.
BeatwrightSwrHandle makeResampleConverter(uint32_t channels, double rate)
{
    if (!(rate >= 1000.0 && rate <= 1.0e6) || rate != std::floor(rate)) {
        return nullptr;
    }
    AVChannelLayout layout;
    av_channel_layout_default(&layout, static_cast<int>(channels));
    SwrContext* created = nullptr;
    const int result = swr_alloc_set_opts2(&created, &layout, AV_SAMPLE_FMT_FLT,
        static_cast<int>(BeatwrightAnalysisSampleRate), &layout, AV_SAMPLE_FMT_FLT, static_cast<int>(rate), 0, nullptr);
    av_channel_layout_uninit(&layout);
    BeatwrightSwrHandle converter(created);
    if (result < 0 || !converter) {
        return nullptr;
    }
    // Linear-phase and without the default delay: output sample k lies at input time k / rate.
    av_opt_set_int(converter.get(), "filter_size", 32, 0);
    av_opt_set_double(converter.get(), "cutoff", 0.97, 0);
    if (swr_init(converter.get()) < 0) {
        return nullptr;
    }
    return converter;
}

// Runs `frames` interleaved frames (or, with none, the filter's remainder) through the
// converter and appends what comes out.
void resampleInto(SwrContext* converter, uint32_t channels, const float* input, int64_t frames,
    std::vector<float>& output, uint64_t ceiling)
{
    std::vector<float> spare;
    for (;;) {
        const int room = swr_get_out_samples(converter, static_cast<int>(frames));
        if (room <= 0) {
            return;
        }
        const size_t before = output.size();
        const size_t roomSamples = static_cast<size_t>(room) * channels;
        const auto* in = reinterpret_cast<const uint8_t*>(input);
        int made = 0;
        if (roomSamples <= output.capacity() - before) {
            output.resize(before + roomSamples);
            auto* out = reinterpret_cast<uint8_t*>(output.data() + before);
            made = swr_convert(converter, &out, room, input != nullptr ? &in : nullptr, static_cast<int>(frames));
            output.resize(before + static_cast<size_t>(std::max(made, 0)) * channels);
        } else {
            // The converter's room is an upper bound: at the end of an output reserved for the
            // whole file it asks for a little more than comes out, and growing by it would double
            // the buffer (a copy and as many fresh pages again) for a few samples. What comes out
            // lands here first, and the output grows only by that.
            spare.resize(roomSamples);
            auto* out = reinterpret_cast<uint8_t*>(spare.data());
            made = swr_convert(converter, &out, room, input != nullptr ? &in : nullptr, static_cast<int>(frames));
            const size_t madeSamples = static_cast<size_t>(std::max(made, 0)) * channels;
            makeRoom(output, madeSamples, ceiling);
            output.insert(output.end(), spare.begin(), spare.begin() + static_cast<ptrdiff_t>(madeSamples));
        }
        if (input != nullptr || made <= 0) {
            return;
        }
    }
}

constexpr int64_t kLargestResampleCall = 1 << 24; // frames handed to the converter at once

} // namespace

void BeatwrightResamplerInit(BeatwrightMonoResampler& state, double inputRate)
{
    state = BeatwrightMonoResampler();
    state.inputRate = usableRate(inputRate);
    state.passThrough = state.inputRate == state.outputRate;
    if (!state.passThrough) {
        state.converter = makeResampleConverter(1, state.inputRate);
    }
}

void BeatwrightStereoResamplerInit(BeatwrightStereoResampler& state, uint32_t channelCount, double inputRate)
{
    state = BeatwrightStereoResampler();
    state.inputRate = usableRate(inputRate);
    state.channelCount = std::clamp<uint32_t>(channelCount, 1, 2);
    state.passThrough = state.inputRate == state.outputRate;
    if (!state.passThrough) {
        state.converter = makeResampleConverter(state.channelCount, state.inputRate);
    }
}

namespace {

void linearMonoFrames(BeatwrightMonoResampler& state, const float* samples, int64_t frameCount, bool endOfStream)
{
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

void linearStereoFrames(BeatwrightStereoResampler& state, const float* samples, int64_t frameCount,
    uint32_t sourceChannels, bool endOfStream)
{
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

} // namespace

void BeatwrightResamplerConsumeMonoFrames(
    BeatwrightMonoResampler& state, const float* samples, int64_t frameCount, bool endOfStream)
{
    if (samples == nullptr || frameCount <= 0) {
        return;
    }
    if (state.passThrough) {
        makeRoom(state.output, static_cast<size_t>(frameCount), state.growthCeiling);
        state.output.insert(state.output.end(), samples, samples + frameCount);
    } else if (state.converter) {
        for (int64_t at = 0; at < frameCount; at += kLargestResampleCall) {
            resampleInto(state.converter.get(), 1, samples + at, std::min(kLargestResampleCall, frameCount - at),
                state.output, state.growthCeiling);
        }
        if (endOfStream) {
            resampleInto(state.converter.get(), 1, nullptr, 0, state.output, state.growthCeiling);
        }
    } else {
        linearMonoFrames(state, samples, frameCount, endOfStream);
        return;
    }
    state.lastSample = samples[frameCount - 1];
    state.hasPrevious = true;
    state.consumedFrames += frameCount;
}

void BeatwrightResamplerConsumeStereoFrames(BeatwrightStereoResampler& state, const float* samples, int64_t frameCount,
    uint32_t sourceChannels, bool endOfStream)
{
    if (samples == nullptr || frameCount <= 0 || sourceChannels == 0) {
        return;
    }
    if (!state.passThrough && !state.converter) {
        linearStereoFrames(state, samples, frameCount, sourceChannels, endOfStream);
        return;
    }
    const uint32_t C = std::clamp<uint32_t>(state.channelCount, 1, 2);
    const float* picked = samples;
    if (sourceChannels != C) {
        // Output channel c takes source channel min(c, S - 1).
        state.frames.resize(static_cast<size_t>(frameCount) * C);
        for (int64_t i = 0; i < frameCount; ++i) {
            for (uint32_t c = 0; c < C; ++c) {
                state.frames[static_cast<size_t>(i) * C + c]
                    = samples[i * sourceChannels + std::min(c, sourceChannels - 1)];
            }
        }
        picked = state.frames.data();
    }
    if (state.passThrough) {
        makeRoom(state.output, static_cast<size_t>(frameCount) * C, state.growthCeiling);
        state.output.insert(state.output.end(), picked, picked + frameCount * C);
    } else {
        for (int64_t at = 0; at < frameCount; at += kLargestResampleCall) {
            resampleInto(state.converter.get(), C, picked + at * C, std::min(kLargestResampleCall, frameCount - at),
                state.output, state.growthCeiling);
        }
        if (endOfStream) {
            resampleInto(state.converter.get(), C, nullptr, 0, state.output, state.growthCeiling);
        }
    }
    for (uint32_t c = 0; c < C; ++c) {
        state.lastFrame[c] = picked[(frameCount - 1) * C + c];
    }
    state.hasPrevious = true;
    state.consumedFrames += frameCount;
}

void BeatwrightResamplerFinish(BeatwrightMonoResampler& state)
{
    if (state.converter && state.hasPrevious) {
        resampleInto(state.converter.get(), 1, nullptr, 0, state.output, state.growthCeiling);
    }
}

void BeatwrightResamplerFinish(BeatwrightStereoResampler& state)
{
    if (state.converter && state.hasPrevious) {
        resampleInto(state.converter.get(), std::clamp<uint32_t>(state.channelCount, 1, 2), nullptr, 0, state.output,
            state.growthCeiling);
    }
}

/*
 * Turns decoded frames into one or two channels of planar float by a fixed mixing matrix. make()
 * sets up a converter that changes only the sample format and notes which outputs are plain copies
 * of a source channel. mix() then lays each frame out as source planes in m_planar, by its own
 * loops or through the converter, and mv_output() builds each output from those planes. Planes lie
 * one frame's sample count apart, so the buffers are laid out anew by each call.
 * MVWaveformAnalyzerDefaultMixCoefficients gives a matrix in the row order that make() expects.
 */
#include "analysis/waveform/MVWaveformFrameMixer.h"

#include <climits>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

namespace {

// The resampler's default centre and surround levels (-3 dB, held in single precision there).
constexpr double kDefaultMixLevel = static_cast<float>(M_SQRT1_2);
// The resampler's largest channel count (SWR_CH_MAX).
constexpr int kResamplerMaximumChannels = 64;

using MVFloat4 = float __attribute__((vector_size(16)));

// y = k * x, or y += k * x, four samples at a time.
void mv_scaled(float* __restrict y, const float* __restrict x, float k, size_t count)
{
    const MVFloat4 scale = {k, k, k, k};
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        MVFloat4 v;
        // Loading and storing through memcpy asks for no 16-byte alignment. Planes start at
        // multiples of the frame's sample count, which need not be a multiple of four.
        std::memcpy(&v, x + i, sizeof v);
        v *= scale;
        std::memcpy(y + i, &v, sizeof v);
    }
    // Takes the samples that do not fill a vector: for a count of 10 the loop above stops at 8 and
    // this one does 8 and 9.
    for (; i < count; ++i) {
        y[i] = k * x[i];
    }
}

// `y` must already hold a first term, which mv_output() writes with mv_scaled.
void mv_addScaled(float* __restrict y, const float* __restrict x, float k, size_t count)
{
    const MVFloat4 scale = {k, k, k, k};
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        MVFloat4 v;
        MVFloat4 sum;
        std::memcpy(&v, x + i, sizeof v);
        std::memcpy(&sum, y + i, sizeof sum);
        sum += v * scale;
        std::memcpy(y + i, &sum, sizeof sum);
    }
    for (; i < count; ++i) {
        y[i] += k * x[i];
    }
}

// Integer samples to float as the resampler converts them: the integer rounded to the nearest
// float, times a power of two (exact), so that both roads give the same bits.
constexpr float kS16Scale = 1.0f / (1 << 15);
// The shift needs an unsigned 1, since 2^31 does not fit a 32-bit signed int.
constexpr float kS32Scale = 1.0f / (1U << 31);

// Writes one plane after the other, `count` floats apart, reading every `channels`-th sample from
// the channel's own first one. For 2 channels and 3 samples, L0 R0 L1 R1 L2 R2 becomes L0 L1 L2 R0
// R1 R2.
template <typename Sample, typename Convert>
void mv_deinterleave(const uint8_t* data, size_t channels, size_t count, float* planar, Convert convert)
{
    const auto* samples = reinterpret_cast<const Sample*>(data);
    for (size_t channel = 0; channel < channels; ++channel) {
        float* __restrict y = planar + channel * count;
        const Sample* __restrict x = samples + channel;
        for (size_t i = 0; i < count; ++i) {
            y[i] = convert(x[i * channels]);
        }
    }
}

template <typename Sample, typename Convert>
void mv_convertPlane(const uint8_t* data, size_t count, float* __restrict y, Convert convert)
{
    const auto* __restrict x = reinterpret_cast<const Sample*>(data);
    for (size_t i = 0; i < count; ++i) {
        y[i] = convert(x[i]);
    }
}

} // namespace

// Packed formats hold all channels in extended_data[0], planar ones have a pointer per channel.
// m_planar must already have room for m_channels * count floats, which mix() sees to. An unlisted
// format returns false before anything is written, so mix() can still turn to the converter.
bool MVWaveformFrameMixer::mv_convert(const AVFrame* frame, size_t count)
{
    const auto channels = static_cast<size_t>(m_channels);
    float* planar = m_planar.data();
    auto s16 = [](int16_t x) { return static_cast<float>(x) * kS16Scale; };
    auto s32 = [](int32_t x) { return static_cast<float>(x) * kS32Scale; };
    auto flt = [](float x) { return x; };
    switch (m_format) {
    case AV_SAMPLE_FMT_S16:
        mv_deinterleave<int16_t>(frame->extended_data[0], channels, count, planar, s16);
        return true;
    case AV_SAMPLE_FMT_S32:
        mv_deinterleave<int32_t>(frame->extended_data[0], channels, count, planar, s32);
        return true;
    case AV_SAMPLE_FMT_FLT:
        mv_deinterleave<float>(frame->extended_data[0], channels, count, planar, flt);
        return true;
    case AV_SAMPLE_FMT_S16P:
    case AV_SAMPLE_FMT_S32P:
    case AV_SAMPLE_FMT_FLTP:
        for (size_t channel = 0; channel < channels; ++channel) {
            const uint8_t* data = frame->extended_data[channel];
            float* y = planar + channel * count;
            if (m_format == AV_SAMPLE_FMT_S16P) {
                mv_convertPlane<int16_t>(data, count, y, s16);
            } else if (m_format == AV_SAMPLE_FMT_S32P) {
                mv_convertPlane<int32_t>(data, count, y, s32);
            } else {
                // These samples are already planar float, so the bits are copied as they are.
                std::memcpy(y, data, count * sizeof(float));
            }
        }
        return true;
    default:
        return false;
    }
}

std::unique_ptr<MVWaveformFrameMixer> MVWaveformFrameMixer::make(const AVChannelLayout& source, AVSampleFormat format,
    int sampleRate, std::vector<float> coefficients, int outputs, bool throughResampler)
{
    const int channels = source.nb_channels;
    // mv_output() indexes the coefficients by output * channels + channel without checking, so the
    // size has to match exactly here.
    if (channels <= 0 || outputs <= 0 || coefficients.size() != static_cast<size_t>(channels * outputs)) {
        return nullptr;
    }
    std::unique_ptr<MVWaveformFrameMixer> mixer(new MVWaveformFrameMixer());
    SwrContext* created = nullptr;
    // The layout is only copied (this FFmpeg's signature lacks the const).
    AVChannelLayout* layout = const_cast<AVChannelLayout*>(&source);
    // Layout and rate are the same on both sides, so the converter neither mixes nor resamples;
    // mixing is left to mv_output().
    if (swr_alloc_set_opts2(&created, layout, AV_SAMPLE_FMT_FLTP, sampleRate, layout, format, sampleRate, 0, nullptr)
        < 0) {
        swr_free(&created);
        return nullptr;
    }
    mixer->m_converter.reset(created);
    // Straight to planar float in one pass, rather than through planar integers first.
    if (mixer->m_converter) {
        av_opt_set_sample_fmt(mixer->m_converter.get(), "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0);
    }
    if (!mixer->m_converter || swr_init(mixer->m_converter.get()) < 0) {
        return nullptr;
    }
    mixer->m_format = format;
    mixer->m_throughResampler = throughResampler;
    mixer->m_channels = channels;
    mixer->m_outputs = outputs;
    mixer->m_coefficients = std::move(coefficients);
    mixer->m_copiedChannel.assign(static_cast<size_t>(outputs), -1);
    // A row is a copy only when its single nonzero coefficient is exactly 1. The row {0, 1} copies
    // channel 1, while {0.5, 0} and {1, 1} are mixed.
    for (int output = 0; output < outputs; ++output) {
        int ones = 0;
        int nonzero = 0;
        int index = -1;
        for (int channel = 0; channel < channels; ++channel) {
            const float k = mixer->m_coefficients[static_cast<size_t>(output * channels + channel)];
            nonzero += k != 0.0f ? 1 : 0;
            if (k == 1.0f) {
                ++ones;
                index = channel;
            }
        }
        if (ones == 1 && nonzero == 1) {
            mixer->m_copiedChannel[static_cast<size_t>(output)] = index;
        }
    }
    mixer->m_planes.resize(static_cast<size_t>(channels));
    return mixer;
}

// The result points into m_planar for a copied channel and into m_mixed otherwise, so the caller
// must not free it or keep it past the next mix().
const float* MVWaveformFrameMixer::mv_output(int output, size_t frames)
{
    const int copied = m_copiedChannel[static_cast<size_t>(output)];
    if (copied >= 0) {
        return m_planar.data() + static_cast<size_t>(copied) * frames;
    }
    float* y = m_mixed.data() + static_cast<size_t>(output) * frames;
    // The first channel that contributes overwrites the row and the later ones add to it, so what
    // an earlier frame left there needs no clearing.
    bool started = false;
    for (int channel = 0; channel < m_channels; ++channel) {
        const float k = m_coefficients[static_cast<size_t>(output * m_channels + channel)];
        if (k == 0.0f) {
            continue;
        }
        const float* x = m_planar.data() + static_cast<size_t>(channel) * frames;
        if (started) {
            mv_addScaled(y, x, k, frames);
        } else {
            mv_scaled(y, x, k, frames);
            started = true;
        }
    }
    // A row of zeros has written nothing yet, so the old samples must be cleared to give silence.
    if (!started) {
        std::memset(y, 0, frames * sizeof(float));
    }
    return y;
}

int MVWaveformFrameMixer::mix(const AVFrame* frame, const float*& left, const float*& right, int64_t& frames)
{
    // A frame without samples is a success with null pointers and 0 frames.
    const size_t count = frame->nb_samples > 0 ? static_cast<size_t>(frame->nb_samples) : 0;
    left = nullptr;
    right = nullptr;
    frames = 0;
    if (count == 0) {
        return 0;
    }
    // The buffers only grow, and both together for the same sample count, so checking one is
    // enough. This must come before the plane pointers are taken, because a resize can move the
    // memory.
    if (m_planar.size() < count * static_cast<size_t>(m_channels)) {
        m_planar.resize(count * static_cast<size_t>(m_channels));
        m_mixed.resize(count * static_cast<size_t>(m_outputs));
    }
    for (int channel = 0; channel < m_channels; ++channel) {
        m_planes[static_cast<size_t>(channel)]
            = reinterpret_cast<uint8_t*>(m_planar.data() + static_cast<size_t>(channel) * count);
    }
    // Our own loops run only for a frame with the format and channel count given to make().
    // mv_convert comes last in the test because it is the step that writes.
    if (!m_throughResampler && frame->format == m_format && frame->ch_layout.nb_channels == m_channels
        && mv_convert(frame, count)) {
        frames = static_cast<int64_t>(count);
    } else {
        const int converted = swr_convert(m_converter.get(), m_planes.data(), static_cast<int>(count),
            const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        // On failure the outputs keep the null pointers and the 0 set at the start.
        if (converted < 0) {
            return converted;
        }
        // The converter neither resamples nor delays, so every input sample comes out at once;
        // the planes are laid out for `count` samples each.
        frames = converted;
    }
    left = mv_output(0, count);
    right = m_outputs > 1 ? mv_output(1, count) : nullptr;
    return 0;
}

std::optional<std::vector<float>> MVWaveformAnalyzerDefaultMixCoefficients(
    const AVChannelLayout& source, const AVChannelLayout& output)
{
    const int channels = source.nb_channels;
    const int outputs = output.nb_channels;
    if (channels <= 0 || outputs <= 0) {
        return std::nullopt;
    }
    std::vector<float> coefficients(static_cast<size_t>(channels * outputs), 0.0f);
    // Equal layouts get the identity matrix, in which make() recognises each row as a plain copy.
    if (av_channel_layout_compare(&source, &output) == 0) {
        for (int i = 0; i < outputs; ++i) {
            coefficients[static_cast<size_t>(i * channels + i)] = 1.0f;
        }
        return coefficients;
    }
    // The resampler scales a full square of its largest channel count in the matrix it is given,
    // whatever the layouts, so the matrix must be that large (a smaller one is written past).
    if (channels > kResamplerMaximumChannels || outputs > kResamplerMaximumChannels) {
        return std::nullopt;
    }
    std::vector<double> matrix(static_cast<size_t>(kResamplerMaximumChannels * kResamplerMaximumChannels), 0.0);
    // The 0.0 is the level of the low-frequency channel, and INT_MAX as the largest allowed sum
    // keeps the rows from being scaled down.
    if (swr_build_matrix2(&source, &output, kDefaultMixLevel, kDefaultMixLevel, 0.0, INT_MAX, 1.0, matrix.data(),
            kResamplerMaximumChannels, AV_MATRIX_ENCODING_NONE, nullptr)
        < 0) {
        return std::nullopt;
    }
    // Repacks from a stride of 64 to a stride of `channels`: with 6 source channels, row 1,
    // channel 2 moves from index 66 to index 8.
    for (int row = 0; row < outputs; ++row) {
        for (int channel = 0; channel < channels; ++channel) {
            coefficients[static_cast<size_t>(row * channels + channel)]
                = static_cast<float>(matrix[static_cast<size_t>(row * kResamplerMaximumChannels + channel)]);
        }
    }
    return coefficients;
}

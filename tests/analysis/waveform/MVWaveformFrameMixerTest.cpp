/*
 * Compares two mixers built from the same layout, format and coefficients, one converting samples
 * itself and one forced through the resampler. Both receive the same generated frame, and their
 * float outputs are compared as raw bytes. Six formats, four mixes and four frame sizes give 96
 * frames, each with its own seed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "analysis/waveform/MVWaveformFrameMixer.h"

namespace {

// A frame of `count` samples per channel in `format`, filled with random bits plus the extremes.
MVAVFrameHandle randomFrame(AVSampleFormat format, int channels, int count, uint32_t seed)
{
    MVAVFrameHandle frame(av_frame_alloc());
    frame->format = format;
    frame->nb_samples = count;
    frame->sample_rate = 48000;
    av_channel_layout_default(&frame->ch_layout, channels);
    // Format, sample count and channel layout must be set before this call, since FFmpeg sizes the
    // buffers from them.
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    std::mt19937 random(seed);
    const int planes = av_sample_fmt_is_planar(format) ? channels : 1;
    // Bytes in one plane. For six channels of seven 16-bit samples, an interleaved frame has one
    // plane of 2 * 7 * 6 = 84 bytes and a planar frame six planes of 14.
    const size_t bytes = static_cast<size_t>(av_get_bytes_per_sample(format)) * static_cast<size_t>(count)
        * static_cast<size_t>(av_sample_fmt_is_planar(format) ? 1 : channels);
    for (int plane = 0; plane < planes; ++plane) {
        uint8_t* data = frame->extended_data[plane];
        if (format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_FLTP) {
            // Floats are drawn as values because random bits could form NaNs, which need not keep
            // their bit pattern through arithmetic. The range goes past full scale, so clipping in
            // just one of the mixers would show.
            std::uniform_real_distribution<float> value(-1.5f, 1.5f);
            for (size_t i = 0; i < bytes / sizeof(float); ++i) {
                const float sample = value(random);
                std::memcpy(data + i * sizeof(float), &sample, sizeof sample);
            }
        } else {
            for (size_t i = 0; i < bytes; ++i) {
                data[i] = static_cast<uint8_t>(random());
            }
            // The extremes, where a conversion most easily differs.
            if (format == AV_SAMPLE_FMT_S32 || format == AV_SAMPLE_FMT_S32P) {
                // 16777217 is 2^24 + 1, one more than a float can hold exactly at that size. With
                // the default rounding it becomes 16777216, while -16777219 becomes -16777220, so
                // the two cover rounding towards zero and away from it.
                const int32_t extremes[] = {
                    std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), -1, 16777217, -16777219};
                std::memcpy(data, extremes, sizeof extremes);
            } else {
                // Only the 16-bit formats of this test get here. Another integer format added to
                // the list would need extremes of its own width.
                const int16_t extremes[] = {std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
                std::memcpy(data, extremes, sizeof extremes);
            }
        }
    }
    return frame;
}

// The mixer's own conversion of integer and float samples gives the same bits as the
// resampler's, for interleaved and planar frames, copied and mixed outputs alike.
TEST(WaveformFrameMixer, OwnConversionEqualsTheResamplersBitForBit)
{
    const AVSampleFormat formats[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S32P,
        AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP};
    struct Case {
        int channels;
        int outputs;
        // One row of input gains per output, stored one after the other: in the mix from six to
        // two, the first six values feed the left output and the last six the right.
        std::vector<float> coefficients;
    };
    const std::vector<Case> cases = {
        {2, 2, {1, 0, 0, 1}},
        {2, 1, {0.5f, 0.5f}},
        {6, 2, {0.6863f, 0, 0.4853f, 0.3431f, 0.4853f, 0, 0, 0.6863f, 0.4853f, 0.3431f, 0, 0.4853f}},
        {1, 1, {1}},
    };
    uint32_t seed = 1;
    for (const AVSampleFormat format : formats) {
        for (const Case& mix : cases) {
            AVChannelLayout layout;
            av_channel_layout_default(&layout, mix.channels);
            auto own = MVWaveformFrameMixer::make(layout, format, 48000, mix.coefficients, mix.outputs);
            // The final argument sends this mixer through the resampler, which makes it the
            // reference.
            auto resampler = MVWaveformFrameMixer::make(layout, format, 48000, mix.coefficients, mix.outputs, true);
            ASSERT_TRUE(own && resampler);
            // Several frame sizes, the later ones smaller than the buffers of the first.
            for (const int count : {4096, 1, 7, 1153}) {
                // Sizes 1, 7 and 1153 are odd, so a loop that converts samples in blocks also has
                // to handle a remainder.
                const MVAVFrameHandle frame = randomFrame(format, mix.channels, count, seed++);
                const float* ownLeft = nullptr;
                const float* ownRight = nullptr;
                const float* referenceLeft = nullptr;
                const float* referenceRight = nullptr;
                int64_t ownFrames = 0;
                int64_t referenceFrames = 0;
                ASSERT_EQ(own->mix(frame.get(), ownLeft, ownRight, ownFrames), 0);
                ASSERT_EQ(resampler->mix(frame.get(), referenceLeft, referenceRight, referenceFrames), 0);
                ASSERT_EQ(ownFrames, count);
                ASSERT_EQ(referenceFrames, count);
                // A null right pointer means there is no second output. Both mixers must agree on
                // that before the right side is compared.
                ASSERT_EQ(ownRight == nullptr, referenceRight == nullptr);
                const auto bytes = static_cast<size_t>(count) * sizeof(float);
                // Comparing bytes is stricter than comparing floats, for which 0.0 and -0.0 are
                // equal.
                EXPECT_EQ(std::memcmp(ownLeft, referenceLeft, bytes), 0)
                    << av_get_sample_fmt_name(format) << " " << mix.channels << " to " << mix.outputs << ", " << count;
                if (ownRight != nullptr) {
                    EXPECT_EQ(std::memcmp(ownRight, referenceRight, bytes), 0)
                        << av_get_sample_fmt_name(format) << " " << mix.channels << " to " << mix.outputs;
                }
            }
            av_channel_layout_uninit(&layout);
        }
    }
}

} // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "analysis/tempo/BeatwrightAnalysisDecoding.h"
#include "analysis/tempo/BeatwrightResampler.h"

namespace {

std::vector<float> ramp(size_t count, float scale)
{
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i) {
        samples[i] = std::sin(static_cast<float>(i) * scale) + 0.001f * static_cast<float>(i % 7);
    }
    return samples;
}

// Feeds `input` in chunks of the given sizes (cycled), the last chunk with `endFlag`.
std::vector<float> resampleMono(
    const std::vector<float>& input, double rate, const std::vector<size_t>& sizes, bool endFlag = false)
{
    BeatwrightMonoResampler state;
    BeatwrightResamplerInit(state, rate);
    size_t at = 0;
    for (size_t k = 0; at < input.size(); ++k) {
        const size_t n = std::min(sizes[k % sizes.size()], input.size() - at);
        BeatwrightResamplerConsumeMonoFrames(
            state, input.data() + at, static_cast<int64_t>(n), endFlag && at + n == input.size());
        at += n;
    }
    return state.output;
}

std::vector<float> resampleStereo(const std::vector<float>& interleaved, uint32_t sourceChannels, uint32_t channels,
    double rate, const std::vector<size_t>& sizes)
{
    BeatwrightStereoResampler state;
    BeatwrightStereoResamplerInit(state, channels, rate);
    const size_t frames = interleaved.size() / sourceChannels;
    size_t at = 0;
    for (size_t k = 0; at < frames; ++k) {
        const size_t n = std::min(sizes[k % sizes.size()], frames - at);
        BeatwrightResamplerConsumeStereoFrames(
            state, interleaved.data() + at * sourceChannels, static_cast<int64_t>(n), sourceChannels, false);
        at += n;
    }
    return state.output;
}

bool bitIdentical(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

TEST(BeatwrightResampler, OneSecondAt48kHzGives22050SamplesAlignedWithTheInput)
{
    std::vector<float> input(48000);
    std::iota(input.begin(), input.end(), 0.0f); // the value is the input position
    // The filter holds the last 16 output samples until the end-of-stream flag drains it.
    const std::vector<float> held = resampleMono(input, 48000.0, {48000});
    EXPECT_EQ(held.size(), 22034u);
    const std::vector<float> output = resampleMono(input, 48000.0, {48000}, true);
    ASSERT_EQ(output.size(), 22050u);
    // Output sample k lies at input position k × 48000 / 22050: the filter adds no delay. (The
    // first and last few samples also see how the filter extends the signal past its ends.)
    for (size_t k = 32; k < 22018; ++k) {
        const double expected = static_cast<double>(k) * 48000.0 / 22050.0;
        ASSERT_NEAR(output[k], expected, 0.01 + 1e-5 * expected) << k;
    }
}

TEST(BeatwrightResampler, EveryChunkingGivesBitIdenticalOutput)
{
    const std::vector<float> input = ramp(20011, 0.037f);
    const std::vector<float> whole = resampleMono(input, 48000.0, {input.size()});
    const std::vector<std::vector<size_t>> chunkings = {{1}, {2}, {3, 1, 4, 1, 5, 9}, {1024}, {4095, 1}, {7919}};
    for (const auto& sizes : chunkings) {
        SCOPED_TRACE(sizes.front());
        EXPECT_TRUE(bitIdentical(resampleMono(input, 48000.0, sizes), whole));
        EXPECT_TRUE(bitIdentical(resampleMono(input, 44100.0, sizes), resampleMono(input, 44100.0, {input.size()})));
    }

    // The same for interleaved frames of three source channels taken as two.
    const std::vector<float> interleaved = ramp(3 * 9001, 0.011f);
    const std::vector<float> stereoWhole = resampleStereo(interleaved, 3, 2, 48000.0, {9001});
    for (const auto& sizes : chunkings) {
        EXPECT_TRUE(bitIdentical(resampleStereo(interleaved, 3, 2, 48000.0, sizes), stereoWhole));
    }
}

TEST(BeatwrightResampler, AtTheOutputRateTheInputPassesThroughUnchanged)
{
    const std::vector<float> input = ramp(1000, 0.1f);
    EXPECT_TRUE(bitIdentical(resampleMono(input, 22050.0, {333}), input));
    EXPECT_TRUE(bitIdentical(resampleMono(input, 22050.0, {333}, true), input));
}

TEST(BeatwrightResampler, ARateTheFilterCannotTakeFallsBackToLinearInterpolation)
{
    // 22,050.5 Hz is not a whole number of hertz: neighbouring frames are interpolated linearly,
    // so a ramp stays exact.
    std::vector<float> input(2000);
    std::iota(input.begin(), input.end(), 0.0f);
    const std::vector<float> output = resampleMono(input, 22050.5, {700});
    ASSERT_GT(output.size(), 1900u);
    double position = 0.0;
    for (size_t k = 0; k < output.size(); ++k) {
        ASSERT_NEAR(output[k], position, 0.001) << k;
        position = position + 22050.5 / 22050.0;
    }
}

TEST(BeatwrightResampler, StereoTakesTheFirstTwoSourceChannelsAndMonoSourcesRepeat)
{
    // Six channels of DC 0.1 ... 0.6.
    std::vector<float> six;
    for (int i = 0; i < 4800; ++i) {
        for (int c = 0; c < 6; ++c) {
            six.push_back(0.1f * static_cast<float>(c + 1));
        }
    }
    const std::vector<float> stereo = resampleStereo(six, 6, 2, 48000.0, {1000});
    ASSERT_EQ(stereo.size() % 2, 0u);
    // The filter passes a constant with a gain of 1 within a few parts in ten million.
    for (size_t i = 0; i < stereo.size(); i += 2) {
        ASSERT_NEAR(stereo[i], 0.1f, 1e-6f);
        ASSERT_NEAR(stereo[i + 1], 0.2f, 1e-6f);
    }

    // One source channel into two output channels: both carry it.
    const std::vector<float> mono = ramp(5000, 0.05f);
    const std::vector<float> doubled = resampleStereo(mono, 1, 2, 48000.0, {700});
    const std::vector<float> single = resampleMono(mono, 48000.0, {700});
    ASSERT_EQ(doubled.size(), 2 * single.size());
    for (size_t i = 0; i < single.size(); ++i) {
        ASSERT_EQ(doubled[2 * i], single[i]);
        ASSERT_EQ(doubled[2 * i + 1], single[i]);
    }
}

TEST(BeatwrightResampler, InitLimitsRateAndChannelsAndEmptyInputChangesNothing)
{
    BeatwrightStereoResampler stereo;
    BeatwrightStereoResamplerInit(stereo, 0, 0.5);
    EXPECT_EQ(stereo.channelCount, 1u);
    EXPECT_EQ(stereo.inputRate, 1.0);
    BeatwrightStereoResamplerInit(stereo, 6, std::nan(""));
    EXPECT_EQ(stereo.channelCount, 2u);
    EXPECT_EQ(stereo.inputRate, 1.0);

    BeatwrightMonoResampler mono;
    BeatwrightResamplerInit(mono, 48000.0);
    const float sample = 1.0f;
    BeatwrightResamplerConsumeMonoFrames(mono, nullptr, 10, false);
    BeatwrightResamplerConsumeMonoFrames(mono, &sample, 0, true);
    BeatwrightResamplerConsumeMonoFrames(mono, &sample, -1, true);
    BeatwrightResamplerConsumeStereoFrames(stereo, &sample, 1, 0, true);
    EXPECT_FALSE(mono.hasPrevious);
    EXPECT_EQ(mono.consumedFrames, 0);
    EXPECT_TRUE(mono.output.empty());
    EXPECT_FALSE(stereo.hasPrevious);
}

TEST(BeatwrightNormalizeFloatBuffer, ZerosStayZeroAndAConstantIsFilteredCentredAndScaledToPeakOne)
{
    std::vector<float> zeros(512, 0.0f);
    BeatwrightNormalizeFloatBuffer(zeros.data(), zeros.size());
    EXPECT_EQ(zeros, std::vector<float>(512, 0.0f));

    std::vector<float> ones(2000, 1.0f);
    BeatwrightNormalizeFloatBuffer(ones.data(), ones.size());
    float peak = 0.0f;
    for (const float v : ones) {
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_NEAR(peak, 1.0f, 1e-6f);
    // The filter's output decays by 0.995 per sample, so the samples fall steadily.
    for (size_t i = 1; i < ones.size(); ++i) {
        ASSERT_LT(ones[i], ones[i - 1]);
    }
    EXPECT_NEAR(ones.front(), 1.0f, 1e-6f);

    BeatwrightNormalizeFloatBuffer(nullptr, 10);
    float untouched = 3.0f;
    BeatwrightNormalizeFloatBuffer(&untouched, 0);
    EXPECT_EQ(untouched, 3.0f);
}

namespace {

// `seconds` of the sum of the given tones (hertz, amplitude) sampled at `rate`.
std::vector<float> tones(const std::vector<std::pair<double, double>>& partials, double seconds, double rate)
{
    std::vector<float> samples(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i) {
        double value = 0.0;
        for (const auto& [frequency, amplitude] : partials) {
            value += amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate + 0.25);
        }
        samples[i] = static_cast<float>(value);
    }
    return samples;
}

double rms(const std::vector<float>& samples, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

} // namespace

TEST(BeatwrightResampler, ContentAboveTheAnalysisBandDoesNotFoldIntoIt)
{
    // A 15 kHz tone and a 20 kHz tone lie above 11,025 Hz: nothing of them may remain.
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        for (const double frequency : {15000.0, 20000.0}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, tone " << frequency);
            const std::vector<float> output = resampleMono(tones({{frequency, 0.5}}, 1.0, rate), rate, {4096});
            ASSERT_GT(output.size(), 20000u);
            EXPECT_LT(rms(output, 1000, 20000), 0.5 * 0.001); // below -60 dB of the tone
        }
    }
}

TEST(BeatwrightResampler, TheSameMusicAtAnyRateGivesTheSameAnalysisAudio)
{
    // Tones across the analysis band: the outputs from 44.1, 48 and 96 kHz agree sample by sample.
    const std::vector<std::pair<double, double>> partials
        = {{110.0, 0.3}, {1234.5, 0.2}, {4321.0, 0.2}, {7777.0, 0.1}, {9500.0, 0.1}};
    const std::vector<float> reference = resampleMono(tones(partials, 1.0, 44100.0), 44100.0, {1000});
    for (const double rate : {48000.0, 96000.0, 88200.0}) {
        SCOPED_TRACE(rate);
        const std::vector<float> output = resampleMono(tones(partials, 1.0, rate), rate, {1000});
        ASSERT_GT(output.size(), 21000u);
        double largest = 0.0;
        for (size_t i = 100; i < 21000; ++i) {
            largest = std::max(largest, static_cast<double>(std::fabs(output[i] - reference[i])));
        }
        EXPECT_LT(largest, 0.003);
    }
    // The end-of-stream flag drains what the filter holds: a second at 48 kHz gives a second.
    const std::vector<float> whole = resampleMono(tones(partials, 1.0, 48000.0), 48000.0, {4800}, true);
    EXPECT_EQ(whole.size(), 22050u);
}

// An output reserved for what the whole input gives keeps that buffer to the end: the converter
// asks for more room than it fills, and the last chunks must not double the buffer for it. Mono
// and stereo, 44.1 and 48 kHz, chunks as a decoder hands them over; the samples are the ones an
// unreserved output gets.
TEST(BeatwrightResampler, AnOutputReservedForTheWholeInputIsNeverReallocated)
{
    for (const double rate : {44100.0, 48000.0}) {
        for (const uint32_t channels : {1u, 2u}) {
            SCOPED_TRACE(rate);
            SCOPED_TRACE(channels);
            const size_t frames = static_cast<size_t>(7.3 * rate);
            const std::vector<float> input = ramp(frames * channels, 0.021f);
            const size_t expected = static_cast<size_t>(std::ceil(7.3 * 22050.0)) + 2;
            std::vector<float> output;
            std::vector<float> unreserved;
            for (const bool reserve : {true, false}) {
                BeatwrightMonoResampler mono;
                BeatwrightStereoResampler stereo;
                BeatwrightResamplerInit(mono, rate);
                BeatwrightStereoResamplerInit(stereo, channels, rate);
                std::vector<float>& made = channels == 1 ? mono.output : stereo.output;
                if (reserve) {
                    made.reserve(expected * channels);
                }
                const float* const buffer = made.data();
                for (size_t at = 0; at < frames; at += 1152) {
                    const size_t n = std::min<size_t>(1152, frames - at);
                    const bool end = at + n == frames;
                    if (channels == 1) {
                        BeatwrightResamplerConsumeMonoFrames(mono, input.data() + at, static_cast<int64_t>(n), end);
                    } else {
                        BeatwrightResamplerConsumeStereoFrames(
                            stereo, input.data() + at * 2, static_cast<int64_t>(n), 2, end);
                    }
                }
                ASSERT_LE(made.size(), expected * channels);
                ASSERT_GE(made.size(), (expected - 4) * channels);
                if (reserve) {
                    EXPECT_EQ(made.data(), buffer);
                    EXPECT_EQ(made.capacity(), expected * channels);
                    output = made;
                } else {
                    unreserved = made;
                }
            }
            EXPECT_TRUE(bitIdentical(output, unreserved));
        }
    }
}

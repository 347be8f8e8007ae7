/*
 * Compares a two-step normaliser with normalising a whole buffer at once, which serves as the
 * reference. BeatwrightNormalizeMonoAndMeasureChannels first normalises the mono signal in place
 * and measures the raw channels; BeatwrightNormalizedChannelRanges then needs that result together
 * with the same raw channels to produce chosen ranges. The tests ask for equal values or bits, not
 * closeness, with lengths and ranges set around the checkpoint spacing. One test reads the
 * channels from disk instead of memory, and the last covers NaN samples and absent signals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

#include "analysis/tempo/BeatwrightAnalysisDecoding.h"
#include "analysis/tempo/BeatwrightSampleSpill.h"
#include "analysis/tempo/BeatwrightStreamingNormalization.h"

namespace {

// The same count and seed give the same samples; different seeds keep the mono signal and the
// channels unrelated. The values average about 0.1, so removing the mean has an effect.
std::vector<float> noise(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.6f, 0.8f);
    std::vector<float> samples(count);
    for (float& sample : samples) {
        sample = value(random);
    }
    return samples;
}

// Channel c of the interleaved frames, normalised as a buffer of its own.
std::vector<float> normalisedChannel(const std::vector<float>& interleaved, uint64_t channels, uint64_t c)
{
    // channels must not be 0, and c must be below it.
    std::vector<float> channel(interleaved.size() / channels);
    for (size_t i = 0; i < channel.size(); ++i) {
        channel[i] = interleaved[i * channels + c];
    }
    BeatwrightNormalizeFloatBuffer(channel.data(), channel.size());
    return channel;
}

} // namespace

// The mono signal normalised beside the channels, and ranges resumed from the noted filter
// states (gaps of several notes, ranges that touch, overlap or start on a note), give the very
// bits of normalising each signal as a whole.
TEST(BeatwrightStreamingNormalization, MatchesWholeBufferNormalisationBitForBit)
{
    constexpr uint64_t K = BeatwrightStereoNormalization::kCheckpointSpacing;
    struct Case {
        uint64_t channels;
        uint64_t frames;
        uint64_t monoCount;
    };
    // Lengths are set against the spacing K: a partial last block, frames that end exactly on a
    // multiple of K beside a longer mono signal, a mono signal that ends first, one and three
    // channels, and no mono signal at all.
    const Case cases[] = {{2, 5 * K + 123, 5 * K + 123}, {2, 3 * K, 3 * K + 700}, {2, 3 * K + 9, 2 * K},
        {1, 4 * K + 1, 4 * K + 1}, {3, 2 * K + 50, 2 * K + 50}, {2, 100, 0}};
    // First frame and count, not in rising order. {3K, 700} starts on a checkpoint, {3K + 600,
    // 2000} overlaps its last 100 frames, and {2K - 5, 10} crosses one. The last count runs past
    // the end: with 5K + 123 frames it is cut to K + 33.
    const std::vector<std::pair<uint64_t, uint64_t>> ranges
        = {{K + 17, 300}, {3 * K, 700}, {3 * K + 600, 2000}, {0, 10}, {2 * K - 5, 10}, {4 * K + 90, 99999}};
    for (const Case& c : cases) {
        const std::vector<float> interleaved = noise(c.frames * c.channels, 11);
        std::vector<float> mono = noise(c.monoCount, 12);
        // Copied before the measuring call, which overwrites mono.
        std::vector<float> expectedMono = mono;
        BeatwrightNormalizeFloatBuffer(expectedMono.data(), expectedMono.size());
        const BeatwrightStereoNormalization measured = BeatwrightNormalizeMonoAndMeasureChannels(
            mono.data(), mono.size(), interleaved.data(), c.frames, c.channels);
        // An empty vector may hand memcmp a null pointer.
        if (!mono.empty()) {
            EXPECT_EQ(std::memcmp(mono.data(), expectedMono.data(), mono.size() * sizeof(float)), 0)
                << c.channels << " channels, " << c.frames << " frames";
        }

        std::vector<std::vector<float>> outputs;
        // The ranges are computed from the raw channels and the measurements, so the interleaved
        // samples must still be there unchanged.
        BeatwrightNormalizedChannelRanges(measured, interleaved.data(), ranges, outputs);
        ASSERT_EQ(outputs.size(), ranges.size());
        for (uint64_t channel = 0; channel < c.channels; ++channel) {
            const std::vector<float> expected = normalisedChannel(interleaved, c.channels, channel);
            for (size_t r = 0; r < ranges.size(); ++r) {
                // The start is limited first; otherwise c.frames - first would wrap round for a
                // range past the end. With 3K + 9 frames, {3K + 600, 2000} becomes start 3K + 9
                // and count 0, and {3K, 700} shrinks to 9 frames.
                const uint64_t first = std::min(ranges[r].first, c.frames);
                const uint64_t count = std::min(ranges[r].second, c.frames - first);
                ASSERT_EQ(outputs[r].size(), count * c.channels);
                for (uint64_t i = 0; i < count; ++i) {
                    ASSERT_EQ(outputs[r][i * c.channels + channel], expected[first + i])
                        << c.channels << " channels, range " << r << ", frame " << first + i;
                }
            }
        }
    }
}

// The channels read back from a spill file, block by block, give the very values of the
// channels held in memory: the measuring pass, its checkpoints and every range.
TEST(BeatwrightStreamingNormalization, SpilledChannelsGiveTheValuesOfChannelsInMemory)
{
    constexpr uint64_t K = BeatwrightStereoNormalization::kCheckpointSpacing;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "beatwright-spill-test";
    const std::vector<std::pair<uint64_t, uint64_t>> ranges
        = {{K + 17, 300}, {3 * K, 700}, {3 * K + 600, 2000}, {0, 10}, {2 * K - 5, 10}, {4 * K + 90, 99999}};
    for (const uint64_t channels : {uint64_t{1}, uint64_t{2}}) {
        // With 2K the mono signal ends while the channels go on for another 3K + 123 frames.
        for (const uint64_t monoCount : {5 * K + 123, 2 * K}) {
            const uint64_t frames = 5 * K + 123;
            std::vector<float> interleaved = noise(frames * channels, 21);
            // With one channel this index is frame K + 3, with two it is the right sample of frame
            // K + 1. Either way it lies just past a checkpoint, so later checkpoints are compared
            // with its effect in them.
            interleaved[K * channels + 3] = std::numeric_limits<float>::infinity(); // the sample-by-sample pass
            std::vector<float> inMemoryMono = noise(monoCount, 22);
            // Copied while still raw, as the next call normalises inMemoryMono in place.
            std::vector<float> spilledMono = inMemoryMono;
            const BeatwrightStereoNormalization inMemory = BeatwrightNormalizeMonoAndMeasureChannels(
                inMemoryMono.data(), inMemoryMono.size(), interleaved.data(), frames, channels);

            const auto spill = BeatwrightSampleSpill::create(folder);
            ASSERT_TRUE(spill);
            ASSERT_TRUE(spill->append(interleaved.data(), interleaved.size()));
            // The spill was given a flat run of samples, so the reader needs the channel count to
            // cut it into frames.
            BeatwrightFrameReader reader(*spill, channels);
            const BeatwrightStereoNormalization spilled
                = BeatwrightNormalizeMonoAndMeasureChannels(spilledMono.data(), spilledMono.size(), reader);
            // Compared as bytes: the infinity leaves NaNs behind it.
            const auto sameBits = [](const std::vector<float>& a, const std::vector<float>& b) {
                // NaN is unequal to itself, so == on the vectors would fail on equal data. The
                // length is checked first to keep memcmp inside both buffers.
                return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
            };
            EXPECT_TRUE(sameBits(spilledMono, inMemoryMono));
            EXPECT_TRUE(sameBits(spilled.mean, inMemory.mean));
            EXPECT_TRUE(sameBits(spilled.scale, inMemory.scale));
            EXPECT_EQ(spilled.scaled, inMemory.scaled);
            EXPECT_TRUE(sameBits(spilled.checkpoints, inMemory.checkpoints));

            std::vector<std::vector<float>> expected;
            BeatwrightNormalizedChannelRanges(inMemory, interleaved.data(), ranges, expected);
            std::vector<std::vector<float>> outputs;
            // The reader has already served the measuring pass and the ranges are out of order, so
            // it must be able to go back to earlier frames.
            BeatwrightNormalizedChannelRanges(spilled, reader, ranges, outputs);
            ASSERT_EQ(outputs.size(), expected.size());
            for (size_t r = 0; r < ranges.size(); ++r) {
                ASSERT_EQ(outputs[r].size(), expected[r].size());
                EXPECT_EQ(std::memcmp(outputs[r].data(), expected[r].data(), outputs[r].size() * sizeof(float)), 0)
                    << channels << " channels, range " << r;
            }
        }
    }
    // Each spill is destroyed at the end of its round, so none is left when the folder is removed.
    std::filesystem::remove_all(folder);
}

TEST(BeatwrightStreamingNormalization, NonFiniteAudioAndMissingSignals)
{
    // A NaN in one channel: its frames are all NaN, the other channel is measured as usual.
    std::vector<float> interleaved = noise(2 * 9000, 3);
    // The left sample of frame 5000. The range checked below starts 3000 frames later, so the NaN
    // reaches it through what was measured or carried along, not by lying inside it.
    interleaved[2 * 5000] = std::numeric_limits<float>::quiet_NaN();
    // An absent mono signal is a null pointer with a count of 0.
    const BeatwrightStereoNormalization measured
        = BeatwrightNormalizeMonoAndMeasureChannels(nullptr, 0, interleaved.data(), 9000, 2);
    std::vector<std::vector<float>> outputs;
    BeatwrightNormalizedChannelRanges(measured, interleaved.data(), {{8000, 100}}, outputs);
    const std::vector<float> right = normalisedChannel(interleaved, 2, 1);
    for (uint64_t i = 0; i < 100; ++i) {
        EXPECT_TRUE(std::isnan(outputs[0][2 * i]));
        EXPECT_EQ(outputs[0][2 * i + 1], right[8000 + i]);
    }
    // A NaN in the mono signal: every value after it is NaN, the peak comes from those before.
    std::vector<float> holed = noise(1001, 5);
    holed[700] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> holedExpected = holed;
    BeatwrightNormalizeFloatBuffer(holedExpected.data(), holedExpected.size());
    BeatwrightNormalizeMonoAndMeasureChannels(holed.data(), holed.size(), nullptr, 0, 0);
    for (size_t i = 0; i < holed.size(); ++i) {
        // Two NaNs count as equal here, which == alone would deny.
        ASSERT_TRUE(holed[i] == holedExpected[i] || (std::isnan(holed[i]) && std::isnan(holedExpected[i]))) << i;
    }
    // The loop would also accept finite values on both sides; this makes sure the NaN at 700 lasts
    // to the final sample.
    EXPECT_TRUE(std::isnan(holed[1000]));
    // No channels: the mono signal alone; nothing at all: empty ranges.
    std::vector<float> mono = noise(300, 4);
    std::vector<float> expected = mono;
    BeatwrightNormalizeFloatBuffer(expected.data(), expected.size());
    const BeatwrightStereoNormalization none
        = BeatwrightNormalizeMonoAndMeasureChannels(mono.data(), mono.size(), nullptr, 0, 0);
    EXPECT_EQ(mono, expected);
    // outputs still holds the 200 values of the earlier range call, so the checks below also show
    // that old content is replaced.
    BeatwrightNormalizedChannelRanges(none, nullptr, {{0, 10}}, outputs);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_TRUE(outputs[0].empty());
}

/*
 * Checks the two masks that a spectrogram yields when a median along time is weighed against a
 * median along frequency. A slow reference gathers both windows afresh at each position, and the
 * extractor must equal it exactly, whether the masks come as whole arrays or row by row through a
 * callback. Further cases pin the median rule, inputs small enough to work out by hand, the
 * refusal of unusable input and the result's shape under NaN and infinity. Values are stored frame
 * by frame, so a position sits at frame × bins + bin.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "analysis/rhythm/MVHPSSTempoEvidenceExtractor.h"

namespace {

const char* const kMissingSpectrum = "缺少有效频谱数据，无法执行 HPSS 节奏证据提取。";

// The masks computed position by position with the plain window median.
void referenceMasks(const std::vector<float>& spectrogram, size_t frames, size_t bins, std::vector<float>& percussive,
    std::vector<float>& harmonic)
{
    percussive.assign(frames * bins, 0);
    harmonic.assign(frames * bins, 0);
    for (size_t i = 0; i < frames; ++i) {
        for (size_t j = 0; j < bins; ++j) {
            std::vector<float> column;
            // The time window reaches 8 frames to either side, 17 at most, and is cut off at the
            // ends. Testing i >= 8 first keeps the unsigned subtraction from wrapping. With i = 3
            // and 12 frames, k runs from 0 to 11: twelve values, of which the 7th smallest is
            // taken.
            for (size_t k = i >= 8 ? i - 8 : 0; k <= std::min(i + 8, frames - 1); ++k) {
                column.push_back(spectrogram[k * bins + j]);
            }
            std::vector<float> row;
            // The same clipping across frequency, 4 bins to either side: j = 2 of 300 reads bins 0
            // to 6.
            for (size_t k = j >= 4 ? j - 4 : 0; k <= std::min(j + 4, bins - 1); ++k) {
                row.push_back(spectrogram[i * bins + k]);
            }
            const float d = MVHPSSMedianFromWindow(column.data(), column.size());
            const float g = MVHPSSMedianFromWindow(row.data(), row.size());
            // The small constant keeps the divisor above zero when both medians are 0, so silence
            // gives 0 in both masks and not NaN. The tests compare for exact equality, so float
            // precision and the order of these additions matter.
            const float h = g + d + 0.000001f;
            percussive[i * bins + j] = g / h;
            harmonic[i * bins + j] = d / h;
        }
    }
}

} // namespace

// The value taken is the one at index n / 2 of the sorted window: {4, 1, 3, 2} sorts to 1, 2, 3,
// 4, and index 2 holds 3. The two middle values are not averaged, which matters for the even-sized
// windows near the edges.
TEST(MVHPSSTempoEvidenceExtractor, MedianOfAWindow)
{
    const struct {
        const char* label;
        std::vector<float> values;
        float expected;
    } cases[] = {
        {"empty", {}, 0.0f},
        {"one", {3}, 3},
        {"odd", {5, 1, 4, 2, 3}, 3},
        {"even takes the upper middle", {4, 1, 3, 2}, 3},
        {"nine values: the 5th smallest", {9, 8, 7, 6, 5, 4, 3, 2, 1}, 5},
        {"six values: the 4th smallest", {6, 1, 5, 2, 4, 3}, 4},
        {"only the first 17 count", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MVHPSSMedianFromWindow(c.values.data(), c.values.size()), c.expected) << c.label;
    }
    EXPECT_EQ(MVHPSSMedianFromWindow(nullptr, 5), 0.0f);
}

TEST(MVHPSSTempoEvidenceExtractor, MasksMatchThePlainMedianEverywhere)
{
    // Shapes around the window sizes: shortened windows at both ends, and shapes smaller than one window;
    // 300 bins slide in blocks of 128, 128 and 44.
    const struct {
        size_t frames;
        size_t bins;
    } shapes[] = {{1, 1}, {1, 12}, {12, 1}, {9, 5}, {40, 30}, {17, 9}, {18, 10}, {16, 200}, {60, 100}, {30, 300}};
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> uniform(0.0f, 3.0f);
    for (const auto& shape : shapes) {
        std::vector<float> spectrogram(shape.frames * shape.bins);
        // Rounding to quarters leaves 13 possible levels from 0 to 3; 1.3, for example, becomes
        // round(5.2) / 4 = 1.25.
        for (float& value : spectrogram) {
            // Repeated values too, so equal elements enter and leave the windows.
            value = std::round(uniform(generator) * 4.0f) / 4.0f;
        }
        const auto evidence = MVHPSSTempoEvidenceExtractor::extract(spectrogram, shape.frames, shape.bins);
        ASSERT_NE(evidence, nullptr);
        std::vector<float> percussive;
        std::vector<float> harmonic;
        referenceMasks(spectrogram, shape.frames, shape.bins, percussive, harmonic);
        EXPECT_EQ(evidence->percussiveMaskData(), percussive) << shape.frames << "×" << shape.bins;
        EXPECT_EQ(evidence->harmonicMaskData(), harmonic) << shape.frames << "×" << shape.bins;
        double p = 0;
        double h = 0;
        for (size_t i = 0; i < percussive.size(); ++i) {
            p += percussive[i];
            h += harmonic[i];
        }
        // Dominance is the percussive share of both masks' total, summed in double over all
        // positions.
        EXPECT_NEAR(evidence->percussiveDominance(), p / (p + h), 1e-12);
    }
}

TEST(MVHPSSTempoEvidenceExtractor, ZerosOneValueAndAClick)
{
    const auto zeros = MVHPSSTempoEvidenceExtractor::extract(std::vector<float>(20 * 16, 0.0f), 20, 16);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(*std::max_element(zeros->percussiveMaskData().begin(), zeros->percussiveMaskData().end()), 0.0f);
    EXPECT_EQ(*std::max_element(zeros->harmonicMaskData().begin(), zeros->harmonicMaskData().end()), 0.0f);
    // Both mask sums are 0, so the plain share would be 0 / 0; the answer has to be 0, not NaN.
    EXPECT_EQ(zeros->percussiveDominance(), 0.0);

    const float s = 2.5f;
    const auto single = MVHPSSTempoEvidenceExtractor::extract(std::vector<float>{s}, 1, 1);
    ASSERT_NE(single, nullptr);
    // With a single position both windows hold just s, so each mask is 2.5 / 5.000001, a little
    // under one half.
    EXPECT_EQ(single->percussiveMaskData()[0], s / (2 * s + 0.000001f));
    EXPECT_EQ(single->harmonicMaskData()[0], s / (2 * s + 0.000001f));
    EXPECT_NEAR(single->percussiveDominance(), 0.5, 1e-12);

    // A broadband click in frame 10 of 30 silent frames: the time median there is 0.
    const size_t frames = 30;
    const size_t bins = 64;
    std::vector<float> click(frames * bins, 0.0f);
    // All bins of frame 10 hold 4, so the frequency median there is 4 and the percussive mask 4 /
    // 4.000001. In the other frames both medians are 0, so they add nothing to either sum and the
    // dominance stays near 1.
    std::fill(click.begin() + 10 * bins, click.begin() + 11 * bins, 4.0f);
    const auto evidence = MVHPSSTempoEvidenceExtractor::extract(click, frames, bins);
    ASSERT_NE(evidence, nullptr);
    for (size_t j = 0; j < bins; ++j) {
        EXPECT_GE(evidence->percussiveMaskData()[10 * bins + j], 0.99f) << j;
        EXPECT_LE(evidence->harmonicMaskData()[10 * bins + j], 0.01f) << j;
    }
    EXPECT_GT(evidence->percussiveDominance(), 0.99);

    // Constant over time, varying over frequency: harmonic above one half where a value beats
    // its frequency median.
    std::vector<float> steady(frames * 9);
    for (size_t i = 0; i < frames; ++i) {
        for (size_t j = 0; j < 9; ++j) {
            steady[i * 9 + j] = j == 4 ? 5.0f : 1.0f;
        }
    }
    const auto harmonic = MVHPSSTempoEvidenceExtractor::extract(steady, frames, 9);
    ASSERT_NE(harmonic, nullptr);
    // Bin 4 has a time median of 5 and a frequency median of 1, because eight of the nine bins
    // hold 1: 5 / 6.000001 is about 0.83. For bin 0 both medians are 1, which gives about one
    // half.
    EXPECT_GT(harmonic->harmonicMaskData()[3 * 9 + 4], 0.5f);
    EXPECT_NEAR(harmonic->harmonicMaskData()[3 * 9 + 0], 0.5f, 1e-5);
}

TEST(MVHPSSTempoEvidenceExtractor, RefusesMissingOrShortSpectrograms)
{
    const std::vector<float> values(12, 1.0f);
    // Each row spoils one condition. In the last, 2^33 × 2^33 = 2^66 wraps to 0 in 64 bits, so a
    // size check on the plain product would accept the 12 values.
    const struct {
        const char* label;
        const float* pointer;
        size_t count;
        uint64_t frames;
        uint64_t bins;
    } cases[] = {
        {"null", nullptr, 12, 3, 4},
        {"empty", values.data(), 0, 3, 4},
        {"no frames", values.data(), 12, 0, 4},
        {"no bins", values.data(), 12, 3, 0},
        {"shorter than frames × bins", values.data(), 12, 4, 4},
        {"frames × bins overflows", values.data(), 12, uint64_t{1} << 33, uint64_t{1} << 33},
    };
    for (const auto& c : cases) {
        MVError error;
        EXPECT_EQ(MVHPSSTempoEvidenceExtractor::extract(c.pointer, c.count, c.frames, c.bins, &error), nullptr)
            << c.label;
        EXPECT_EQ(error.domain, "com.morvane.player.hpss-tempo-evidence") << c.label;
        EXPECT_EQ(error.code, 22) << c.label;
        EXPECT_EQ(error.localizedDescription, kMissingSpectrum) << c.label;
        MVError rowError;
        // Refusal has to come before the first row is delivered, so the callback must stay
        // uncalled.
        bool called = false;
        EXPECT_FALSE(MVHPSSTempoEvidenceExtractor::forEachMaskRow(
            c.pointer, c.count, c.frames, c.bins, [&](size_t, const float*, const float*) { called = true; },
            &rowError))
            << c.label;
        EXPECT_FALSE(called) << c.label;
        EXPECT_EQ(rowError.code, 22) << c.label;
        EXPECT_EQ(rowError.localizedDescription, kMissingSpectrum) << c.label;
    }
    // More values than needed: the extra ones are ignored.
    const auto evidence = MVHPSSTempoEvidenceExtractor::extract(values.data(), 12, 2, 4);
    ASSERT_NE(evidence, nullptr);
    EXPECT_EQ(evidence->percussiveMaskData().size(), 8u);
}

TEST(MVHPSSTempoEvidenceExtractor, NonFiniteValuesGiveMasksOfTheRightShape)
{
    // Whatever NaN and ∞ do to the medians, the windows stay within bounds and the masks keep
    // their shape.
    const size_t frames = 50;
    const size_t bins = 40;
    std::vector<float> spectrogram(frames * bins, 1.0f);
    for (size_t i = 0; i < spectrogram.size(); i += 7) {
        spectrogram[i] = std::numeric_limits<float>::quiet_NaN();
    }
    // Runs after the NaN loop and overwrites it where the two meet: index 14 is 2 × 7 and also 3 +
    // 11, so it ends as infinity.
    for (size_t i = 3; i < spectrogram.size(); i += 11) {
        spectrogram[i] = std::numeric_limits<float>::infinity();
    }
    const auto evidence = MVHPSSTempoEvidenceExtractor::extract(spectrogram, frames, bins);
    ASSERT_NE(evidence, nullptr);
    EXPECT_EQ(evidence->percussiveMaskData().size(), frames * bins);
    EXPECT_EQ(evidence->harmonicMaskData().size(), frames * bins);
    // Comparisons with NaN are false, so these two bounds also require the dominance to be a
    // number.
    EXPECT_GE(evidence->percussiveDominance(), 0.0);
    EXPECT_LE(evidence->percussiveDominance(), 1.0);
}

// Row by row the masks are the whole masks' rows, every frame once and in order, for spectrograms
// shorter than the time window, as long as it and longer (the steady middle and both ends).
TEST(MVHPSSTempoEvidenceExtractor, MaskRowsAreTheWholeMasksRows)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> level(0.0f, 3.0f);
    const size_t bins = 37;
    for (const size_t frames : {size_t{1}, size_t{9}, size_t{17}, size_t{18}, size_t{60}}) {
        std::vector<float> spectrogram(frames * bins);
        for (float& value : spectrogram) {
            value = level(random);
        }
        const auto whole = MVHPSSTempoEvidenceExtractor::extract(spectrogram, frames, bins);
        ASSERT_NE(whole, nullptr);
        size_t next = 0;
        const bool made = MVHPSSTempoEvidenceExtractor::forEachMaskRow(spectrogram.data(), spectrogram.size(), frames,
            bins, [&](size_t frame, const float* percussive, const float* harmonic) {
                // A fatal assertion inside the lambda leaves only this one callback call, not the
                // test, and next is not advanced for it.
                ASSERT_EQ(frame, next) << frames;
                ++next;
                const auto at = static_cast<std::ptrdiff_t>(frame * bins);
                EXPECT_TRUE(std::equal(percussive, percussive + bins, whole->percussiveMaskData().begin() + at))
                    << frames << " " << frame;
                EXPECT_TRUE(std::equal(harmonic, harmonic + bins, whole->harmonicMaskData().begin() + at))
                    << frames << " " << frame;
            });
        EXPECT_TRUE(made);
        // The order check alone would not notice rows missing at the end; the count does.
        EXPECT_EQ(next, frames);
        std::vector<float> percussive;
        std::vector<float> harmonic;
        // Checking against the plain reference as well catches an error that both routes might
        // share.
        referenceMasks(spectrogram, frames, bins, percussive, harmonic);
        EXPECT_EQ(whole->percussiveMaskData(), percussive) << frames;
        EXPECT_EQ(whole->harmonicMaskData(), harmonic) << frames;
    }
}

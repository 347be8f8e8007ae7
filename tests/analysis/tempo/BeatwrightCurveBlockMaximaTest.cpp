// The block index of the precision curve finds the same first maximum as a plain scan, over
// windows of every length and position, with ties, plateaus and a NaN in the curve.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "analysis/tempo/BeatwrightPrecisionCandidates.h"

namespace {

uint64_t plainFirstMaximum(const std::vector<float>& curve, uint64_t lo, uint64_t hi)
{
    uint64_t p = lo;
    for (uint64_t i = lo + 1; i <= hi; ++i) {
        if (curve[i] > curve[p]) {
            p = i;
        }
    }
    return p;
}

} // namespace

TEST(BeatwrightCurveBlockMaxima, FindsTheSameFirstMaximumAsAPlainScan)
{
    std::mt19937 random(3);
    // Few distinct values, so equal maxima in different blocks are common.
    std::uniform_int_distribution<int> level(0, 6);
    std::vector<float> curve(5000);
    for (float& value : curve) {
        value = static_cast<float>(level(random)) / 6.0f;
    }
    // A plateau across a block boundary, and signed zeros.
    for (size_t i = 1000; i < 1200; ++i) {
        curve[i] = 2.0f;
    }
    curve[3000] = -0.0f;
    const BeatwrightCurveBlockMaxima blocks = BeatwrightBuildCurveBlockMaxima(curve.data(), curve.size());
    ASSERT_EQ(blocks.maxima.size(), (curve.size() + 63) / 64);
    ASSERT_EQ(blocks.firstOffsets.size(), blocks.maxima.size());
    std::uniform_int_distribution<uint64_t> position(0, curve.size() - 1);
    for (int trial = 0; trial < 20000; ++trial) {
        uint64_t lo = position(random);
        uint64_t hi = position(random);
        if (lo > hi) {
            std::swap(lo, hi);
        }
        ASSERT_EQ(BeatwrightFirstMaximumIndex(curve.data(), lo, hi, &blocks), plainFirstMaximum(curve, lo, hi))
            << lo << " " << hi;
    }
    EXPECT_EQ(BeatwrightFirstMaximumIndex(curve.data(), 900, 1500, &blocks), 1000u);

    for (size_t block = 0; block < blocks.maxima.size(); ++block) {
        const auto first = curve.begin() + static_cast<std::ptrdiff_t>(64 * block);
        const auto end = curve.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(64 * block + 64, curve.size()));
        EXPECT_EQ(blocks.maxima[block], *std::max_element(first, end)) << block;
        EXPECT_EQ(blocks.firstOffsets[block], std::max_element(first, end) - first) << block;
    }

    // A NaN anywhere (a whole block's first or last value, the short last block) empties the
    // index: the scan must not trust it.
    for (const size_t at : {size_t{2496}, size_t{2559}, size_t{2500}, size_t{4999}}) {
        std::vector<float> holed = curve;
        holed[at] = NAN;
        EXPECT_TRUE(BeatwrightBuildCurveBlockMaxima(holed.data(), holed.size()).maxima.empty()) << at;
    }
    EXPECT_TRUE(BeatwrightBuildCurveBlockMaxima(nullptr, 0).maxima.empty());
}

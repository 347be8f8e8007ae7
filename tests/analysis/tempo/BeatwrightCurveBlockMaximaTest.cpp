// The block index of the precision curve finds the same first maximum as a plain scan, over
// windows of every length and position, with ties, plateaus and a NaN in the curve.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "analysis/tempo/BeatwrightGridMatching.h"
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
    ASSERT_EQ(blocks.suffixLeaders.size(), blocks.maxima.size());
    ASSERT_EQ(blocks.prefixRecords.size(), blocks.maxima.size());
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
        // The marks: bit i where sample i is at least every later one of the block, and where it
        // is above every earlier one.
        const auto length = static_cast<size_t>(end - first);
        uint64_t leaders = 0;
        uint64_t records = 0;
        for (size_t i = 0; i < length; ++i) {
            if (std::all_of(first + static_cast<std::ptrdiff_t>(i) + 1, end,
                    [&](float later) { return first[static_cast<std::ptrdiff_t>(i)] >= later; })) {
                leaders |= uint64_t{1} << i;
            }
            if (std::all_of(first, first + static_cast<std::ptrdiff_t>(i),
                    [&](float earlier) { return first[static_cast<std::ptrdiff_t>(i)] > earlier; })) {
                records |= uint64_t{1} << i;
            }
        }
        EXPECT_EQ(blocks.suffixLeaders[block], leaders) << block;
        EXPECT_EQ(blocks.prefixRecords[block], records) << block;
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

// The peaks the index notes per block are the ones a beat search refines itself, and a candidate
// judged with the index comes out exactly as one judged sample by sample: beats on a click curve
// (their peaks a block's first maximum or not), plateaus, decays and a slowly drifting tempo.
TEST(BeatwrightCurveBlockMaxima, NotesEachBlocksRefinedPeakAndLeavesCandidatesUnchanged)
{
    constexpr double kRate = 22050.0;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(0.0f, 0.02f);
    std::vector<float> curve(static_cast<size_t>(40.0 * kRate));
    for (float& value : curve) {
        value = noise(random);
    }
    // Clicks at 123.4 BPM drifting by 0.2 % with decays, every fifth one flat-topped across a
    // block boundary.
    double t = 0.31;
    for (int beat = 0; t < 39.5; ++beat) {
        const auto at = static_cast<size_t>(t * kRate);
        for (size_t k = 0; k < 900 && at + k < curve.size(); ++k) {
            curve[at + k] += static_cast<float>(std::exp(-static_cast<double>(k) / 150.0));
        }
        if (beat % 5 == 0) {
            const size_t edge = (at / 64 + 1) * 64;
            for (size_t k = edge - 3; k < edge + 3; ++k) {
                curve[k] = 1.5f;
            }
        }
        t += 60.0 / (123.4 * (1.0 + 0.002 * t / 40.0));
    }
    const BeatwrightCurveBlockMaxima blocks = BeatwrightBuildCurveBlockMaxima(curve.data(), curve.size());
    ASSERT_EQ(blocks.firstPeakPositions.size(), blocks.maxima.size());
    ASSERT_EQ(blocks.firstPeakActivations.size(), blocks.maxima.size());
    for (size_t block = 0; block < blocks.maxima.size(); ++block) {
        const uint64_t peak = 64 * block + blocks.firstOffsets[block];
        const double position = static_cast<double>(peak)
            + BeatwrightParabolicPeakOffset(curve.data(), curve.size(), static_cast<int64_t>(peak));
        ASSERT_EQ(blocks.firstPeakPositions[block], position) << block;
        ASSERT_EQ(blocks.firstPeakActivations[block], BeatwrightSampleActivation(curve.data(), curve.size(), position))
            << block;
    }

    struct Case {
        double bpm;
        double phase;
        int64_t steps;
        double radius;
    };
    const Case cases[] = {{123.4, 0.31, 24, 0.05}, {123.6, 0.0, 36, 0.03}, {61.7, 0.2, 9, 0.09},
        {185.1, 0.05, 24, 0.05}, {123.0, 0.45, 12, 0.12}, {98.0, 0.1, 24, 0.05}};
    for (const Case& c : cases) {
        const BeatwrightPrecisionResult plain = BeatwrightPrecisionEvaluateCandidate(
            curve.data(), curve.size(), c.steps, kRate, 40.0, c.phase, c.bpm, c.radius, nullptr);
        const BeatwrightPrecisionResult indexed = BeatwrightPrecisionEvaluateCandidate(
            curve.data(), curve.size(), c.steps, kRate, 40.0, c.phase, c.bpm, c.radius, &blocks);
        ASSERT_EQ(plain == nullptr, indexed == nullptr) << c.bpm;
        if (plain != nullptr) {
            EXPECT_EQ(*plain, *indexed) << c.bpm;
        }
    }
    EXPECT_NE(
        BeatwrightPrecisionEvaluateCandidate(curve.data(), curve.size(), 24, kRate, 40.0, 0.31, 123.4, 0.05, &blocks),
        nullptr);
}

// Candidates judged side by side in one walk through the curve come out exactly as each judged on
// its own: a 95-s curve (many stretches of the walk) whose beats change tempo halfway and pause
// for 8 s, candidates at the tempi, their octaves and off them, fine and coarse steps, with and
// without the index, and queries that give no result (out of range, a phase that is no number).
TEST(BeatwrightCurveBlockMaxima, CandidatesJudgedSideBySideMatchEachJudgedAlone)
{
    constexpr double kRate = 22050.0;
    constexpr double kSeconds = 95.0;
    std::mt19937 random(29);
    std::uniform_real_distribution<float> noise(0.0f, 0.03f);
    std::vector<float> curve(static_cast<size_t>(kSeconds * kRate));
    for (float& value : curve) {
        value = noise(random);
    }
    for (double t = 0.42; t < kSeconds - 0.5; t += t < 47.0 ? 60.0 / 104.3 : 60.0 / 131.7) {
        if (t > 60.0 && t < 68.0) {
            continue;
        }
        const auto at = static_cast<size_t>(t * kRate);
        for (size_t k = 0; k < 1200 && at + k < curve.size(); ++k) {
            curve[at + k] += static_cast<float>(std::exp(-static_cast<double>(k) / 200.0));
        }
    }
    const BeatwrightCurveBlockMaxima blocks = BeatwrightBuildCurveBlockMaxima(curve.data(), curve.size());
    const std::vector<BeatwrightPrecisionQuery> queries = {{24, 0.42, 104.3, 0.05}, {36, 0.42, 104.3, 0.03},
        {24, 0.1, 131.7, 0.05}, {12, 0.0, 52.15, 0.09}, {24, 0.3, 208.6, 0.05}, {9, 0.2, 65.85, 0.12},
        {24, 0.0, 117.0, 0.05}, {6, 1.7, 104.0, 0.04}, {24, 0.0, 39.0, 0.05}, {24, 0.0, 221.0, 0.05},
        {24, std::numeric_limits<double>::quiet_NaN(), 104.3, 0.05}, {36, -3.3, 131.9, 0.03}};
    for (const BeatwrightCurveBlockMaxima* index : {&blocks, static_cast<const BeatwrightCurveBlockMaxima*>(nullptr)}) {
        for (const double duration : {kSeconds, 40.0}) {
            const std::vector<BeatwrightPrecisionResult> together
                = BeatwrightPrecisionEvaluateCandidates(curve.data(), curve.size(), kRate, duration, queries, index);
            ASSERT_EQ(together.size(), queries.size());
            int found = 0;
            for (size_t i = 0; i < queries.size(); ++i) {
                const BeatwrightPrecisionQuery& q = queries[i];
                const BeatwrightPrecisionResult alone = BeatwrightPrecisionEvaluateCandidate(curve.data(), curve.size(),
                    q.phaseSteps, kRate, duration, q.phaseSeconds, q.candidateBPM, q.radiusRatio, index);
                ASSERT_EQ(alone == nullptr, together[i] == nullptr) << i;
                if (alone != nullptr) {
                    EXPECT_EQ(*alone, *together[i]) << i;
                    ++found;
                }
            }
            EXPECT_GE(found, 4) << duration;
            EXPECT_EQ(together[8], nullptr);
            EXPECT_EQ(together[9], nullptr);
            EXPECT_EQ(together[10], nullptr);
        }
    }
    EXPECT_TRUE(
        BeatwrightPrecisionEvaluateCandidates(curve.data(), curve.size(), kRate, kSeconds, {}, &blocks).empty());
}

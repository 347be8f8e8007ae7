/*
 * Checks how a curve of per-frame strengths becomes a series of beat times, from single samples up
 * to the tempo drawn from the finished beats. The sampling and peak-offset functions are tested
 * alone; the beat builder then runs on small curves whose spikes fix the expected times, score,
 * regularity and coverage. The window table is compared with a plain scan, and the builder must
 * return the same results with such a table as without one. The tests share no state, and the
 * random curves come from fixed seeds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "analysis/rhythm/MVSegmentTrackerBeatSequence.h"

namespace {

// The frame numbers are not checked against `count`, so each must be below it. Frames that are not
// listed stay at 0.
std::vector<float> spikesAt(size_t count, const std::vector<size_t>& frames, float value = 1.0f)
{
    std::vector<float> curve(count, 0.0f);
    for (const size_t frame : frames) {
        curve[frame] = value;
    }
    return curve;
}

} // namespace

TEST(MVSegmentTrackerBeatSequence, SamplingHoldsTheEndsAndInterpolatesBetween)
{
    // Position 0.25 gives 1 + 0.25 × (3 − 1) = 1.5, and 1.5 gives 3 + 0.5 × (2 − 3) = 2.5. These
    // values are exact in binary, which is why plain equality works here.
    const std::vector<float> curve = {1.0f, 3.0f, 2.0f};
    EXPECT_EQ(MVSegmentTrackerSample(curve.data(), 3, -4.0), 1.0);
    EXPECT_EQ(MVSegmentTrackerSample(curve.data(), 3, 0.25), 1.5);
    EXPECT_EQ(MVSegmentTrackerSample(curve.data(), 3, 1.5), 2.5);
    EXPECT_EQ(MVSegmentTrackerSample(curve.data(), 3, 9.0), 2.0);
    EXPECT_EQ(MVSegmentTrackerSample(nullptr, 3, 1.0), 0.0);
    EXPECT_EQ(MVSegmentTrackerSample(curve.data(), 0, 1.0), 0.0);
    const std::vector<double> tempo = {100.0, 120.0};
    EXPECT_EQ(MVSegmentTrackerSampleDouble(tempo.data(), 2, 0.5), 110.0);
}

TEST(MVSegmentTrackerBeatSequence, ParabolicOffsetCases)
{
    const std::vector<float> symmetric = {0.5f, 1.0f, 0.5f};
    EXPECT_EQ(MVSegmentTrackerParabolicPeakOffset(symmetric.data(), 3, 1), 0.0);
    const std::vector<float> leaning = {0.0f, 1.0f, 0.5f};
    // 0.5 (0 − 0.5) / (0 − 2 + 0.5) = 1/6 toward the larger neighbour.
    EXPECT_NEAR(MVSegmentTrackerParabolicPeakOffset(leaning.data(), 3, 1), 1.0 / 6.0, 1e-12);
    const std::vector<float> edge = {0.0f, 1.0f, 1.0f}; // rising edge of a plateau: limited to 0.5
    // The formula gives 0.5 (0 − 1) / (0 − 2 + 1) = 0.5, exactly the limit.
    EXPECT_EQ(MVSegmentTrackerParabolicPeakOffset(edge.data(), 3, 1), 0.5);
    // With three equal values the denominator 1 − 2 + 1 is 0, so this case must be caught before
    // the division.
    const std::vector<float> flat = {1.0f, 1.0f, 1.0f};
    EXPECT_EQ(MVSegmentTrackerParabolicPeakOffset(flat.data(), 3, 1), 0.0);
    // A parabola needs a neighbour on both sides. The first and last frames have only one, and a
    // count of 2 makes frame 1 the last even though the array goes on.
    EXPECT_EQ(MVSegmentTrackerParabolicPeakOffset(leaning.data(), 3, 0), 0.0);
    EXPECT_EQ(MVSegmentTrackerParabolicPeakOffset(leaning.data(), 3, 2), 0.0);
    EXPECT_EQ(MVSegmentTrackerParabolicPeakOffset(leaning.data(), 2, 1), 0.0);
}

TEST(MVSegmentTrackerBeatSequence, WindowsFollowTheExpectedPositionsNotTheFoundBeats)
{
    // Beats at 0 and 29 (four frames late): the third window is centred on 50, where a weaker
    // spike lies, not on 54, whose window would take the stronger spike at 58.
    std::vector<float> curve = spikesAt(100, {0, 29, 75});
    curve[50] = 0.5f;
    curve[58] = 1.0f;
    double score = -1;
    double regularity = -1;
    double coverage = -1;
    const std::vector<double> frames
        = MVSegmentTrackerBuildBeatTimes(curve.data(), curve.size(), &score, &regularity, &coverage, 1.0, 0.0, 25.0);
    // At a frame rate of 1 the returned times are frame numbers. The expected positions 0, 25, 50
    // and 75 lie inside the 100 frames and 100 does not, hence four beats.
    ASSERT_EQ(frames.size(), 4u);
    // The tolerance leaves room for the line fit, which may shift the beat because the one at 29
    // is off the even grid.
    EXPECT_NEAR(frames[2], 50.0, 3.0);
    EXPECT_EQ(coverage, 0.2);

    // Even spikes: exactly four windows, beats on the spikes, grid quality 1 leaves them in place.
    const std::vector<float> even = spikesAt(100, {0, 25, 50, 75});
    const std::vector<double> times
        = MVSegmentTrackerBuildBeatTimes(even.data(), even.size(), &score, &regularity, &coverage, 100.0, 0.0, 25.0);
    ASSERT_EQ(times.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(times[k], 0.25 * static_cast<double>(k), 1e-12);
    }
    EXPECT_NEAR(regularity, 1.0, 1e-9);
    EXPECT_NEAR(score, 1.0, 1e-12);
}

TEST(MVSegmentTrackerBeatSequence, AFlatCurvePutsEveryBeatOnTheFirstFrameOfItsWindow)
{
    // On equal values a window keeps its earliest frame, so the raw beats are 0, 20, 45 and 70.
    // The null out pointers also show that the three figures are optional.
    const std::vector<float> flat(100, 0.5f);
    const std::vector<double> times
        = MVSegmentTrackerBuildBeatTimes(flat.data(), flat.size(), nullptr, nullptr, nullptr, 1.0, 0.0, 25.0);
    // Windows of radius 4.5: [0, 5], [20, 30], [45, 55], [70, 80]; four beats, then the line fit
    // moves them toward the even line through them.
    ASSERT_EQ(times.size(), 4u);
    EXPECT_LT(times[0], 5.0);
}

TEST(MVSegmentTrackerBeatSequence, UnusableCallsGiveNothingAndLeaveTheOutValues)
{
    const std::vector<float> curve = spikesAt(100, {0, 25, 50, 75});
    struct Case {
        const char* name;
        const float* data;
        size_t n;
        double frameRate;
        double start;
        double period;
    };
    // Comparisons with NaN are false, so a guard written as "period <= limit" would let it
    // through. The NaN rows keep such a guard from slipping in.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row differs from the usable call (100 frames, rate 100, start 0, period 25) in one
    // argument, so a failure points at that argument's check.
    const Case cases[] = {
        {"period 1", curve.data(), 100, 100.0, 0.0, 1.0},
        {"frame rate 0", curve.data(), 100, 0.0, 0.0, 25.0},
        {"empty curve", curve.data(), 0, 100.0, 0.0, 25.0},
        {"no curve", nullptr, 100, 100.0, 0.0, 25.0},
        {"NaN period", curve.data(), 100, 100.0, 0.0, nan},
        {"NaN frame rate", curve.data(), 100, nan, 0.0, 25.0},
        {"negative start", curve.data(), 100, 100.0, -1e15, 25.0},
    };
    for (const Case& c : cases) {
        // 7 is a marker that the call must leave alone: a rejected call may not even reset the
        // figures to 0.
        double score = 7;
        double regularity = 7;
        double coverage = 7;
        EXPECT_TRUE(
            MVSegmentTrackerBuildBeatTimes(c.data, c.n, &score, &regularity, &coverage, c.frameRate, c.start, c.period)
                .empty())
            << c.name;
        EXPECT_EQ(score, 7) << c.name;
        EXPECT_EQ(regularity, 7) << c.name;
        EXPECT_EQ(coverage, 7) << c.name;
    }
    // A huge period is usable: one window over the whole curve.
    EXPECT_EQ(
        MVSegmentTrackerBuildBeatTimes(curve.data(), 100, nullptr, nullptr, nullptr, 100.0, 0.0, 1e300).size(), 1u);
}

TEST(MVSegmentTrackerBeatSequence, CoverageAndRegularityFollowTheBeats)
{
    std::vector<size_t> frames;
    for (size_t k = 0; k < 10; ++k) {
        frames.push_back(k * 20);
    }
    const std::vector<float> ten = spikesAt(200, frames);
    double regularity = 0;
    double coverage = 0;
    EXPECT_EQ(
        MVSegmentTrackerBuildBeatTimes(ten.data(), 200, nullptr, &regularity, &coverage, 100.0, 0.0, 20.0).size(), 10u);
    // Ten beats give 0.5, as four gave 0.2 above and three give 0.15 below: the beat count divided
    // by 20.
    EXPECT_EQ(coverage, 0.5);
    EXPECT_NEAR(regularity, 1.0, 1e-9);

    // Three beats (no line fit) with intervals of 23 and 17 frames around a period of 20: a
    // spread of 3 / 20 of the interval gives regularity 1 − 0.15 / 0.2.
    const std::vector<float> uneven = spikesAt(60, {0, 23, 40});
    double score = 0;
    // The curve ends before a fourth expected position at frame 60. The spike at 23 is still found
    // because the window around 20 reaches 3.6 frames to each side.
    ASSERT_EQ(
        MVSegmentTrackerBuildBeatTimes(uneven.data(), 60, &score, &regularity, &coverage, 100.0, 0.0, 20.0).size(), 3u);
    EXPECT_NEAR(regularity, 0.25, 1e-9);
    EXPECT_EQ(coverage, 0.15);
    // Strength 1 at every beat, mean deviation (0 + 3 + 0) / 3 frames of a 3.6-frame radius.
    EXPECT_NEAR(score, 0.78 + 0.22 * (1.0 - (3.0 / 3.6) / 3.0), 1e-9);
}

TEST(MVSegmentTrackerBeatSequence, WindowMaximaAreTheFirstStrictMaximaOfAScan)
{
    // Curves with ties (few distinct values), NaN, ±∞ and stretches where nothing counts;
    // every window of each must give what the scan from its start gives.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A fixed seed makes a failing curve come back on the next run.
    std::mt19937 generator(5);
    std::uniform_int_distribution<int> pick(0, 9);
    std::vector<std::vector<float>> curves = {{}, {0.5f}, {nan}, {-inf, -inf}, {nan, -inf, nan}, {1.0f, 1.0f, 1.0f}};
    for (size_t length : {size_t{7}, size_t{64}, size_t{131}}) {
        std::vector<float> curve(length);
        for (float& value : curve) {
            const int choice = pick(generator);
            // Three of the ten choices give the special values; the other seven give only 0 to 3,
            // so ties are frequent and a table that returned a later equal frame would be caught.
            value = choice == 0 ? nan : (choice == 1 ? -inf : (choice == 2 ? inf : static_cast<float>(choice % 4)));
        }
        curves.push_back(curve);
        // The unfilled curve was copied into the list already. This second variant has NaN from a
        // third of its length onwards, so many of its windows hold nothing that counts.
        std::fill(curve.begin() + static_cast<std::ptrdiff_t>(length / 3), curve.end(), nan);
        curves.push_back(curve);
    }
    for (const std::vector<float>& curve : curves) {
        // For the empty curve the loops below do not run, leaving just the size check and the two
        // out-of-range calls.
        const MVCurveWindowMaxima maxima(curve.data(), curve.size());
        ASSERT_EQ(maxima.size(), curve.size());
        for (size_t lo = 0; lo < curve.size(); ++lo) {
            for (size_t hi = lo; hi < curve.size(); ++hi) {
                // −1 stands for a window without a maximum. It remains when the window holds only
                // NaN and −∞, since neither is greater than the starting value −∞.
                int64_t expected = -1;
                float best = -inf;
                for (size_t i = lo; i <= hi; ++i) {
                    // The strict comparison keeps the first of equal values and skips NaN. Using
                    // >= would move ties to the last frame and accept −∞.
                    if (curve[i] > best) {
                        best = curve[i];
                        expected = static_cast<int64_t>(i);
                    }
                }
                ASSERT_EQ(maxima.firstMaximum(lo, hi), expected) << curve.size() << " frames, " << lo << " … " << hi;
            }
        }
        // Both bounds are inclusive, so a start after the end and an end equal to the size are
        // outside the curve and must give −1, not a read past the table.
        EXPECT_EQ(maxima.firstMaximum(1, 0), -1);
        EXPECT_EQ(maxima.firstMaximum(0, curve.size()), -1);
    }
}

TEST(MVSegmentTrackerBeatSequence, SequencesWithAWindowTableEqualTheScanningOnes)
{
    std::mt19937 generator(9);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    std::vector<float> curve(600);
    for (size_t i = 0; i < curve.size(); ++i) {
        // Beats every 43 frames over noise, and plateaus of equal values.
        curve[i] = i % 43 == 0 ? 1.0f : (i % 97 < 6 ? 0.5f : 0.3f * uniform(generator));
    }
    curve[200] = std::numeric_limits<float>::quiet_NaN();
    const MVCurveWindowMaxima maxima(curve.data(), curve.size());
    // It lacks the last frame, so its size does not match the curve passed with it.
    const MVCurveWindowMaxima other(curve.data(), curve.size() - 1);
    for (const double period : {2.0, 7.5, 43.0, 86.1, 299.0}) {
        for (const double start : {0.0, 3.0, 20.25}) {
            // One row for each way of calling (scan, matching table, mismatched table), with
            // score, regularity and coverage as columns.
            double scores[3][3] = {};
            const auto scanned = MVSegmentTrackerBuildBeatTimes(
                curve.data(), curve.size(), &scores[0][0], &scores[0][1], &scores[0][2], 172.265625, start, period);
            const auto tabled = MVSegmentTrackerBuildBeatTimes(curve.data(), curve.size(), &scores[1][0], &scores[1][1],
                &scores[1][2], 172.265625, start, period, &maxima);
            // A table of another curve is ignored.
            const auto mismatched = MVSegmentTrackerBuildBeatTimes(curve.data(), curve.size(), &scores[2][0],
                &scores[2][1], &scores[2][2], 172.265625, start, period, &other);
            // The comparison is exact: a table that picked another frame of a plateau would move a
            // beat and show up here. NaN figures would fail too, as NaN never equals itself.
            EXPECT_EQ(tabled, scanned) << period << " from " << start;
            EXPECT_EQ(mismatched, scanned) << period << " from " << start;
            for (size_t figure = 0; figure < 3; ++figure) {
                EXPECT_EQ(scores[1][figure], scores[0][figure]);
                EXPECT_EQ(scores[2][figure], scores[0][figure]);
            }
        }
    }
}

TEST(MVSegmentTrackerBeatSequence, RefinedTempoCases)
{
    struct Case {
        std::vector<double> times;
        double expected;
    };
    std::vector<double> displaced;
    for (int k = 0; k < 8; ++k) {
        displaced.push_back(0.5 * k);
    }
    // One beat of eight is 0.1 s late, yet the expected tempo stays at 120 within 1e-4, so a
    // single outlier must not tilt the result.
    displaced[5] = 2.6;
    // The third row lacks a beat between 2.0 and 3.0. The gap is not split into two intervals,
    // which would give 120; the result is 103.1776, a beat of about 0.5815 s. Three times are too
    // few, and four equal times have no interval to divide by, so both give 0.
    const Case cases[] = {
        {{0.0, 0.5, 1.0, 1.5}, 120.0},
        {displaced, 120.0},
        {{0.0, 0.5, 1.0, 1.5, 2.0, 3.0, 3.5, 4.0}, 103.1776},
        {{0.0, 0.5, 1.0}, 0.0},
        {{1.0, 1.0, 1.0, 1.0}, 0.0},
        {{}, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(MVSegmentTrackerRefinedBPM(c.times), c.expected, 1e-4) << c.times.size();
    }
}

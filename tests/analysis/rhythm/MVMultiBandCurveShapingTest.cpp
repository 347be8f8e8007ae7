/*
 * Checks the arithmetic that turns raw rhythm curves into comparable evidence, mostly against
 * values worked out by hand. Normalising and lifting change a curve in place, while the
 * autocorrelation filler writes one entry per lag into a buffer the caller has sized. The
 * periodicity builder turns such a curve into one score per grid tempo, and the lag range tests
 * check that the range covers the lags those tempi need. Tables of labelled cases carry the edges:
 * empty, constant, too short, and frame rates that are no usable number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "analysis/rhythm/MVMultiBandCurveShaping.h"
#include "analysis/rhythm/MVRhythmTempoGrid.h"
#include "analysis/rhythm/MVRhythmTestSignals.h"

namespace {

// The profile index of a grid tempo.
size_t pointOf(double bpm)
{
    // The grid runs from 40 to 220 BPM in steps of 0.05, so 120.2 BPM is point 80.2 / 0.05 = 1604.
    // Rounding is needed because 0.05 has no exact binary form and cutting could land one point
    // low. The tempo must lie on the grid, as a lower one would turn into a huge index.
    return static_cast<size_t>(std::llround((bpm - MVRhythmPeriodicMinimumBPM) / MVRhythmPeriodicStep));
}

void expectCurve(const std::vector<float>& actual, const std::vector<float>& expected, const char* label)
{
    // Unequal lengths must stop here, since the loop indexes both lists by the length of the
    // first. The return leaves this helper alone, so the calling test goes on to its next case.
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << label << " at " << i;
    }
}

} // namespace

TEST(MVMultiBandCurveShaping, NormaliseCutsNegativesAndScalesToThePeak)
{
    // The ramp shows the rule: its mean 2 is subtracted, giving -2, -1, 0, 1, 2, negatives become
    // 0, and dividing by the peak 2 leaves 0, 0, 0, 0.5, 1. A constant curve has nothing above its
    // mean and must give zeros, not a rounding residue scaled up to 1.
    const struct {
        const char* label;
        std::vector<float> input;
        std::vector<float> expected;
    } cases[] = {
        {"alternating", {0, 1, 0, 1}, {0, 1, 0, 1}},
        {"constant", {0.7f, 0.7f, 0.7f}, {0, 0, 0}},
        {"one value", {5}, {0}},
        {"ramp", {0, 1, 2, 3, 4}, {0, 0, 0, 0.5f, 1}},
        {"negative spike", {1, 1, -3, 1}, {1, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        std::vector<float> curve = c.input;
        MVMultiBandNormalizeBuffer(curve.data(), curve.size());
        expectCurve(curve, c.expected, c.label);
    }
    MVMultiBandNormalizeBuffer(nullptr, 4); // nothing to do, no crash
}

TEST(MVMultiBandCurveShaping, LiftSmoothsSubtractsTheMeanAndScales)
{
    // With radius 1 the spike of 3 spreads to 0, 1, 1, 1, 0. At amount 1 its mean 0.6 is
    // subtracted, and the three 0.4 that remain scale back to 1, so both amounts give the same
    // curve here. The all-zero case has no peak to divide by.
    const struct {
        const char* label;
        std::vector<float> input;
        uint64_t radius;
        float amount;
        std::vector<float> expected;
    } cases[] = {
        {"radius 1, amount 0", {0, 0, 3, 0, 0}, 1, 0.0f, {0, 1, 1, 1, 0}},
        {"radius 1, amount 1", {0, 0, 3, 0, 0}, 1, 1.0f, {0, 1, 1, 1, 0}},
        {"radius 0 keeps the shape", {0, 2, 4}, 0, 0.0f, {0, 0.5f, 1}},
        // Windows shorten at the ends: (1+2)/2, (1+2+3)/3, (2+3)/2 = 1.5, 2, 2.5.
        {"ends are not padded", {1, 2, 3}, 1, 0.0f, {0.6f, 0.8f, 1}},
        // Mean of the smoothed 1.5, 2, 2.5 is 2: subtracted fully, only the last stays.
        {"amount cuts below the mean", {1, 2, 3}, 1, 1.0f, {0, 0, 1}},
        {"huge radius gives the mean", {1, 2, 3}, 1000, 0.0f, {1, 1, 1}},
        {"all zero stays zero", {0, 0, 0}, 1, 0.5f, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<float> curve = c.input;
        MVMultiBandLiftBuffer(curve.data(), curve.size(), c.radius, c.amount);
        expectCurve(curve, c.expected, c.label);
    }
}

TEST(MVMultiBandCurveShaping, NormalisedAutocorrelationByLag)
{
    // The sum of squares is 4 and is passed in by the caller. Lag 1 pairs three neighbours, each
    // product being -1, so it reads -3 / 4. Lag 2 has two products of 1, giving 0.5, and lag 3 has
    // one of -1, giving -0.25.
    const std::vector<double> series = {1, -1, 1, -1};
    std::vector<double> ac(4, 0.0);
    MVMultiBandFillNormalizedAutocorrelation(series.data(), series.size(), 4.0, 1, 3, ac.data());
    EXPECT_EQ(ac[0], 0.0);
    EXPECT_DOUBLE_EQ(ac[1], -0.75);
    EXPECT_DOUBLE_EQ(ac[2], 0.5);
    EXPECT_DOUBLE_EQ(ac[3], -0.25);
    // Only the lags asked for are written.
    std::vector<double> some(4, 9.0);
    MVMultiBandFillNormalizedAutocorrelation(series.data(), series.size(), 4.0, 2, 2, some.data());
    EXPECT_EQ(some, (std::vector<double>{9.0, 9.0, 0.5, 9.0}));
}

TEST(MVMultiBandCurveShaping, PeriodicityOfASpikeTrainPeaksAtItsBeatAndMultiples)
{
    // A spike every 86 frames: 120.18 BPM at 172.265625 frames per second.
    const std::vector<float> curve = MVRhythmTest::spikeCurve(1000, 86);
    double peak = -1;
    double salience = -1;
    const std::vector<double> profile
        = MVMultiBandBuildPeriodicityData(curve.data(), curve.size(), &peak, &salience, MVRhythmTest::kFrameRate);
    ASSERT_EQ(profile.size(), MVRhythmPeriodicPointCount);
    // Lags of one, two and three beats all reach the peak, so the profile alone does not tell a
    // beat from its multiples. 80 BPM has a lag of about 129.2 frames, which is one and a half
    // beats, and twice that lag is three beats.
    const struct {
        double bpm;
        double expected;
        double tolerance;
    } points[] = {
        {120.2, 1.0, 1e-9}, // one beat
        {60.1, 1.0, 1e-9}, // two beats
        {40.05, 1.0, 1e-9}, // three beats
        {80, 0.286, 0.001},
        {100, 0.08, 0.01},
        {150, 0.08, 0.01},
        {180, 0.08, 0.01},
    };
    for (const auto& p : points) {
        EXPECT_NEAR(profile[pointOf(p.bpm)], p.expected, p.tolerance) << p.bpm << " BPM";
    }
    EXPECT_EQ(peak, 1.0);
    double sum = 0;
    for (double value : profile) {
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, 1.0);
        sum += value;
    }
    // The salience is the profile's mean over its 3,601 points, divided by 0.48 and held within 0
    // to 1, so a mean of 0.24 would read 0.5.
    EXPECT_NEAR(salience, MVMultiBandClampUnit(sum / 3601.0 / 0.48), 1e-12);
    EXPECT_GT(salience, 0.0);
}

TEST(MVMultiBandCurveShaping, PeriodicityNeedsSixteenFramesAVaryingCurveAndARate)
{
    const struct {
        const char* label;
        std::vector<float> curve;
        double frameRate;
        bool computed;
    } cases[] = {
        // At 10 frames per second the grid's lags run from 2.7 to 15 frames, so short curves can show a beat.
        {"15 frames", MVRhythmTest::spikeCurve(15, 3), 10.0, false},
        {"16 frames", MVRhythmTest::spikeCurve(16, 3), 10.0, true},
        {"flat", std::vector<float>(500, 0.5f), MVRhythmTest::kFrameRate, false},
        {"rate 0", MVRhythmTest::spikeCurve(500, 86), 0.0, false},
        {"rate NaN", MVRhythmTest::spikeCurve(500, 86), std::numeric_limits<double>::quiet_NaN(), false},
        {"rate infinite", MVRhythmTest::spikeCurve(500, 86), std::numeric_limits<double>::infinity(), false},
        {"rate negative", MVRhythmTest::spikeCurve(500, 86), -172.0, false},
    };
    for (const auto& c : cases) {
        double peak = -1;
        double salience = -1;
        const std::vector<double> profile
            = MVMultiBandBuildPeriodicityData(c.curve.data(), c.curve.size(), &peak, &salience, c.frameRate);
        // A refused curve still gives a profile of full length, so code that indexes it by tempo
        // needs no separate length check.
        ASSERT_EQ(profile.size(), MVRhythmPeriodicPointCount) << c.label;
        double sum = 0;
        for (double value : profile) {
            sum += value;
        }
        EXPECT_EQ(sum > 0, c.computed) << c.label;
        EXPECT_EQ(peak > 0, c.computed) << c.label;
        EXPECT_EQ(salience > 0, c.computed) << c.label;
    }
    // The out places are optional.
    const std::vector<float> curve = MVRhythmTest::spikeCurve(100, 10);
    EXPECT_EQ(MVMultiBandBuildPeriodicityData(curve.data(), curve.size(), nullptr, nullptr, 172.0).size(), 3601u);
}

TEST(MVMultiBandCurveShaping, SlowTempiWhoseLagLeavesTheCurveStayZero)
{
    // 200 frames: a lag m needs m + 1 < 200, so tempi below 60 × 172.265625 / 199 ≈ 51.94 BPM stay 0.
    const std::vector<float> curve = MVRhythmTest::spikeCurve(200, 43);
    const std::vector<double> profile
        = MVMultiBandBuildPeriodicityData(curve.data(), curve.size(), nullptr, nullptr, MVRhythmTest::kFrameRate);
    for (double bpm = 40.0; bpm < 51.9; bpm += 0.5) {
        EXPECT_EQ(profile[pointOf(bpm)], 0.0) << bpm;
    }
    // At 52.5 BPM the lag is 196.9 frames, so both whole lags around it, 196 and 197, still fit
    // into 200 frames.
    EXPECT_GT(profile[pointOf(52.5)], 0.0);
    // The 220 BPM point (lag 47.0) is the last one and is set.
    EXPECT_GT(profile[3600], 0.0);
}

TEST(MVMultiBandCurveShaping, ActivationStrengthFromTheMean)
{
    // The values fit a mean divided by 0.61 and cut at 1: 0.305 / 0.61 is 0.5, while a mean of 1
    // would give 1.64 and reads 1. The empty curve must give 0 without dividing by its length.
    const struct {
        const char* label;
        std::vector<float> curve;
        double expected;
    } cases[] = {
        {"zeros", std::vector<float>(10, 0.0f), 0.0},
        {"ones", std::vector<float>(10, 1.0f), 1.0},
        {"mean 0.305", {0.305f, 0.305f}, 0.5},
        {"mean 0.305 from two values", {0.0f, 0.61f}, 0.5},
        {"empty", {}, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(MVMultiBandActivationStrengthFromData(c.curve.data(), c.curve.size()), c.expected, 1e-6) << c.label;
    }
}

// Lags taken eight and four at a time give each lag's own dot product bit for bit, for every length and range
// edge the blocks can meet, and leave the other entries alone.
TEST(MVMultiBandCurveShaping, AutocorrelationOverALagRangeMatchesEachLagsDotProduct)
{
    struct Case {
        size_t count;
        size_t first;
        size_t last;
    };
    // {9, 0, 100} starts at lag 0, which is left alone, and ends past the series, so lags 1 to 8
    // are written. {17, 3, 9} asks for seven lags, too few for a block of eight, and {64, 70, 80}
    // lies wholly past the series and writes nothing.
    const Case cases[] = {{2, 1, 1}, {5, 1, 4}, {9, 0, 100}, {17, 3, 9}, {384, 44, 261}, {1001, 45, 522},
        {1002, 46, 523}, {1003, 1, 1002}, {64, 70, 80}};
    for (const Case& c : cases) {
        std::vector<double> series(c.count);
        double energy = 0.0;
        for (size_t i = 0; i < c.count; ++i) {
            series[i] = std::sin(0.37 * static_cast<double>(i)) + 0.01 * static_cast<double>(i % 7);
            energy += series[i] * series[i];
        }
        // A normalised autocorrelation stays within -1 to 1 apart from rounding, so -7 cannot be
        // mistaken for a result and shows which entries were left alone.
        std::vector<double> ac(c.count, -7.0);
        MVMultiBandFillNormalizedAutocorrelation(series.data(), c.count, energy, c.first, c.last, ac.data());
        for (size_t lag = 0; lag < c.count; ++lag) {
            if (lag >= std::max<size_t>(c.first, 1) && lag <= c.last) {
                const double expected
                    = MVMultiBandDotProduct(series.data(), series.data() + lag, c.count - lag) / energy;
                // The comparison is exact on purpose: summing the products in another order could
                // change the last bits and must show up here.
                EXPECT_EQ(ac[lag], expected) << c.count << " lag " << lag;
            } else {
                EXPECT_EQ(ac[lag], -7.0) << c.count << " lag " << lag;
            }
        }
    }
}

TEST(MVMultiBandCurveShaping, LagRangeHoldsEveryLagTheTempoGridReads)
{
    const double frameRate = 22050.0 / 128.0;
    const MVRhythmLagRange once
        = MVRhythmLagRangeForTempi(frameRate, MVRhythmPeriodicMinimumBPM, MVRhythmPeriodicMaximumBPM + 0.0001, 1.0);
    const MVRhythmLagRange twice
        = MVRhythmLagRangeForTempi(frameRate, MVRhythmPeriodicMinimumBPM, MVRhythmPeriodicMaximumBPM + 0.0001, 2.0);
    // Adding 0.05 again and again gathers rounding error, so the small extra at the top keeps the
    // 220 BPM point in the loop even if the sum ends slightly above it.
    for (double bpm = MVRhythmPeriodicMinimumBPM; bpm <= MVRhythmPeriodicMaximumBPM + 0.0001;
         bpm += MVRhythmPeriodicStep) {
        const double lag = 60.0 * frameRate / bpm;
        // A lag between two frames needs both neighbours, hence the whole lag and the one above.
        // At 40 BPM the lag is 258.4, so 258 and 259 must lie in the range, and the doubled lag
        // 516.8 rounds to 517.
        const auto whole = static_cast<size_t>(std::floor(lag));
        EXPECT_GE(whole, once.first);
        EXPECT_LE(whole + 1, once.last);
        EXPECT_LE(static_cast<size_t>(std::llround(2.0 * lag)), twice.last);
    }
    // A frame rate that is no number reads every lag.
    EXPECT_EQ(MVRhythmLagRangeForTempi(std::numeric_limits<double>::quiet_NaN(), 40, 220, 1).first, 1u);
    // SIZE_MAX means no upper bound, so it has to be cut to the curve's length before it is used
    // as an index.
    EXPECT_EQ(MVRhythmLagRangeForTempi(std::numeric_limits<double>::infinity(), 40, 220, 1).last, SIZE_MAX);
}

/*
 * Exercises tempo estimation from an activation curve. Windows around evenly spaced centres are
 * scored by autocorrelation, and their tempos are reduced to a dominant tempo, a stability and two
 * curves with one value per input frame. The helper stages are first tested alone on hand-made
 * numbers, then the whole path runs on spike trains of known period. A hint controls how far apart
 * the centres lie and how coarse the tempo search is. Curves under 24 values are refused with an
 * error, whereas a curve without a pulse succeeds with zeros.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "analysis/rhythm/MVLocalPulseEstimator.h"
#include "analysis/rhythm/MVRhythmTestSignals.h"

using MVRhythmTest::kFrameRate;
using MVRhythmTest::spikeCurve;

TEST(MVLocalPulseEstimator, RefusesTooLittleActivation)
{
    const std::vector<float> curve = spikeCurve(24, 5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* label;
        const float* pointer;
        size_t count;
        double rate;
    } cases[] = {
        {"23 values", curve.data(), 23, kFrameRate},
        {"null curve", nullptr, 24, kFrameRate},
        {"rate 0", curve.data(), 24, 0.0},
        {"negative rate", curve.data(), 24, -1.0},
        {"NaN rate", curve.data(), 24, nan},
        {"infinite rate", curve.data(), 24, std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : cases) {
        MVError error;
        EXPECT_EQ(MVLocalPulseEstimator::estimate(c.pointer, c.count, c.rate, 0.0, &error), nullptr) << c.label;
        EXPECT_EQ(error.domain, "com.morvane.player.local-pulse-estimator") << c.label;
        EXPECT_EQ(error.code, 22) << c.label;
        EXPECT_EQ(error.localizedDescription, "节拍激活不足，无法估计局部 pulse。") << c.label;
    }
    MVError error;
    // 24 values is the shortest curve accepted, and success leaves the error code at 0.
    const auto estimate = MVLocalPulseEstimator::estimate(curve, kFrameRate, 0.0, &error);
    ASSERT_NE(estimate, nullptr);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(estimate->tempoCurveData().size(), 24u);
    EXPECT_EQ(estimate->pulseCurveData().size(), 24u);
}

TEST(MVLocalPulseEstimator, WeightedMedianAndStability)
{
    // Pairs are sorted by tempo and their weights added until half the total is reached: 0.2, then
    // 0.7 of 1.0, stops at 120. The spread is the weighted mean distance from that tempo, 0.2 × 2
    // + 0.3 × 1 = 0.7. Stability is 1 minus spread over tolerance, held at 0 or above.
    const struct {
        std::vector<double> tempos;
        std::vector<double> weights;
        double dominant;
        double stability;
    } cases[] = {
        // Spread 0.7 over max(0.08 × 120, 1.5) = 9.6.
        {{118, 120, 121}, {0.2, 0.5, 0.3}, 120, 1 - 0.7 / 9.6},
        {{121, 118, 120}, {0.3, 0.2, 0.5}, 120, 1 - 0.7 / 9.6}, // sorted by tempo first
        // The first pair reaching half the weight wins; spread 1 over 4.8.
        {{60, 62}, {1, 1}, 60, 1 - 1.0 / 4.8},
        {{100}, {0.4}, 100, 1},
        // Spread 10 against a floor of 1.5: fully unstable.
        {{10, 30}, {1, 1}, 10, 0},
    };
    for (const auto& c : cases) {
        const MVLocalPulseTempoSummary summary = MVLocalPulseSummarizeWindowTempos(c.tempos, c.weights);
        EXPECT_EQ(summary.dominantBPM, c.dominant);
        EXPECT_NEAR(summary.stability, c.stability, 1e-12);
    }
    EXPECT_NEAR(MVLocalPulseSummarizeWindowTempos({118, 120, 121}, {0.2, 0.5, 0.3}).stability, 0.9271, 5e-5);
    // Halving both weights gives the same result as {1, 1} above: only their proportion counts.
    EXPECT_NEAR(MVLocalPulseSummarizeWindowTempos({60, 62}, {0.5, 0.5}).stability, 0.7917, 5e-5);
}

TEST(MVLocalPulseEstimator, AdaptiveStepAndCoarseGrid)
{
    // Rows sit on both sides of the length limits 256, 384, 640 and 960, and of hint limits within
    // a length band: at 640 frames, hint 0.68 gives step 4 and 0.67 gives step 3. At 256 frames or
    // fewer even the highest hint leaves the step at 1.
    const struct {
        uint64_t count;
        double hint;
        uint64_t step;
    } cases[] = {
        {24, 1.0, 1},
        {256, 1.0, 1},
        {257, 0.78, 4},
        {384, 0.7799, 2},
        {385, 0.82, 6},
        {640, 0.68, 4},
        {640, 0.67, 3},
        {641, 0.86, 8},
        {960, 0.74, 6},
        {960, 0.6, 4},
        {960, 0.59, 3},
        {961, 0.88, 10},
        {2052, 0.78, 8},
        {2052, 0.64, 6},
        {2052, 0.63, 4},
        {2052, std::numeric_limits<double>::quiet_NaN(), 4}, // the hint is clamped first
        {2052, 7.0, 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MVLocalPulseAdaptiveSampleStep(c.count, c.hint), c.step) << c.count << " frames, hint " << c.hint;
    }
    // The coarse search step changes from 1 to 2 BPM exactly at hint 0.82.
    EXPECT_EQ(MVLocalPulseCoarseStepBPM(0.82), 2.0);
    EXPECT_EQ(MVLocalPulseCoarseStepBPM(0.8199), 1.0);
    EXPECT_EQ(MVLocalPulseCoarseStepBPM(-1.0), 1.0);
}

TEST(MVLocalPulseEstimator, TempoScoreInterpolatesTheAutocorrelation)
{
    std::vector<double> ac(100, 0.0);
    ac[50] = 1.0;
    // A tempo corresponds to the lag 60 × rate / BPM. Lag 49.5 lies midway between ac[49] = 0 and
    // ac[50] = 1, so interpolation gives 0.5; the tolerance covers rounding on the way through
    // BPM.
    const double lag50BPM = 60.0 * kFrameRate / 50.0;
    const double lag49_5BPM = 60.0 * kFrameRate / 49.5;
    EXPECT_NEAR(MVLocalPulseScoreTempo(ac.data(), ac.size(), kFrameRate, lag50BPM), 1.0, 1e-9);
    EXPECT_NEAR(MVLocalPulseScoreTempo(ac.data(), ac.size(), kFrameRate, lag49_5BPM), 0.5, 1e-9);
    EXPECT_EQ(MVLocalPulseScoreTempo(ac.data(), 23, kFrameRate, lag50BPM), 0.0);
    EXPECT_EQ(MVLocalPulseScoreTempo(nullptr, 100, kFrameRate, lag50BPM), 0.0);
    EXPECT_EQ(MVLocalPulseScoreTempo(ac.data(), ac.size(), kFrameRate, 0.0), 0.0);
    // Lag 99.x needs ac[100]: out of range.
    EXPECT_EQ(MVLocalPulseScoreTempo(ac.data(), ac.size(), kFrameRate, 60.0 * kFrameRate / 99.5), 0.0);
}

TEST(MVLocalPulseEstimator, FindsTheTempoOfASpikeTrain)
{
    // A spike every 86 frames: 120.18 BPM.
    const std::vector<float> curve = spikeCurve(2052, 86);
    // At this length the two hints select centre steps of 4 and 10 frames and coarse steps of 1
    // and 2 BPM, so both the fine and the rough setting must land within 0.5 BPM.
    for (double hint : {0.0, 0.9}) {
        const auto estimate = MVLocalPulseEstimator::estimate(curve, kFrameRate, hint);
        ASSERT_NE(estimate, nullptr);
        EXPECT_NEAR(estimate->dominantBPM(), 120.18, 0.5) << hint;
        EXPECT_GT(estimate->tempoStability(), 0.9) << hint;
        for (float pulse : estimate->pulseCurveData()) {
            EXPECT_GE(pulse, 0.0f);
            EXPECT_LE(pulse, 1.0f);
        }
    }
}

TEST(MVLocalPulseEstimator, FramesAfterTheLastCentreRampToTheLastFrame)
{
    // 2,056 frames with hint 0.9: step 10, centres 0 … 2,050; frame 2,055 is no centre and stays 0.
    const std::vector<float> curve = spikeCurve(2056, 86);
    const auto estimate = MVLocalPulseEstimator::estimate(curve, kFrameRate, 0.9);
    ASSERT_NE(estimate, nullptr);
    const auto& tempo = estimate->tempoCurveData();
    const auto& pulse = estimate->pulseCurveData();
    // If the last centre held 0, the products below would be 0 too and the ramp checks would prove
    // nothing.
    ASSERT_GT(tempo[2050], 0.0);
    ASSERT_GT(pulse[2050], 0.0f);
    // Five frames separate centre 2,050 from frame 2,055, so frame 2,050 + n keeps (5 - n) / 5 of
    // the centre's value: 4/5 at 2,051, down to 1/5 at 2,054.
    const double factors[] = {0.8, 0.6, 0.4, 0.2};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(tempo[2051 + k], factors[k] * tempo[2050], 1e-9) << 2051 + k;
        EXPECT_NEAR(pulse[2051 + k], factors[k] * pulse[2050], 1e-6) << 2051 + k;
    }
    EXPECT_EQ(tempo[2055], 0.0);
    EXPECT_EQ(pulse[2055], 0.0f);
    // Between two centres the curves interpolate linearly.
    EXPECT_NEAR(tempo[15], (tempo[10] + tempo[20]) / 2, 1e-9);
}

TEST(MVLocalPulseEstimator, FlatCurveGivesNoTempo)
{
    const auto estimate = MVLocalPulseEstimator::estimate(std::vector<float>(500, 0.25f), kFrameRate);
    ASSERT_NE(estimate, nullptr);
    EXPECT_EQ(estimate->dominantBPM(), 0.0);
    EXPECT_EQ(estimate->tempoStability(), 0.0);
    for (size_t i = 0; i < 500; ++i) {
        EXPECT_EQ(estimate->tempoCurveData()[i], 0.0);
        EXPECT_EQ(estimate->pulseCurveData()[i], 0.0f);
    }
}

TEST(MVLocalPulseEstimator, ShortCurvesCannotReachSlowTempi)
{
    // 200 frames: every window holds the whole curve, so lags beyond 198 frames (below about
    // 52 BPM) cannot score, and the spike train's 120 BPM is found instead of 40.
    std::vector<float> curve = spikeCurve(200, 86);
    // Starting from -1 makes it visible that the function writes the strength itself.
    double strength = -1;
    const double tempo = MVLocalPulseBestTempoInWindow(curve.data(), curve.size(), 0, 200, &strength, kFrameRate, 0);
    EXPECT_GT(tempo, 52.0);
    EXPECT_GT(strength, 0.0);
    // Unusable windows: strength 0, tempo 0.
    const struct {
        // The end is exclusive: 0 to 200 is accepted above for 200 frames, while 201 lies past the
        // curve. The remaining windows are empty, reversed, or one frame short of 24.
        size_t start;
        size_t end;
    } windows[] = {{10, 10}, {20, 10}, {0, 201}, {0, 23}};
    for (const auto& w : windows) {
        double s = -1;
        EXPECT_EQ(MVLocalPulseBestTempoInWindow(curve.data(), curve.size(), w.start, w.end, &s, kFrameRate, 0), 0.0);
        EXPECT_EQ(s, 0.0);
    }
}

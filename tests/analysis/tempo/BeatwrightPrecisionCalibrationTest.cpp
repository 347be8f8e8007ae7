/*
 * Checks the step that refines a fitted tempo and phase against the audio, first rule by rule and
 * then on synthetic clicks. The rule tests feed hand-made fits and results to the search settings,
 * the ranking of candidates, the blending of two results and the decision to replace a fit. Later
 * tests generate clicks at a known tempo and run the whole calibration, which changes the fit in
 * place. Where a fit must stay untouched, or two runs must agree, all grid figures are compared
 * exactly, since even a tiny change means that a different path was taken.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/tempo/BeatwrightAnalyzer.h"
#include "analysis/tempo/BeatwrightMeterPathFit.h"
#include "analysis/tempo/BeatwrightPrecisionCalibration.h"
#include "analysis/tempo/BeatwrightSegmentRoutes.h"

namespace {

// Rows fill this by position, so a meter of 3 can only be given after the anchor value. Rows that
// omit it describe a four-beat fit.
struct FitFigures {
    double bpm;
    double supportRatio = 0.9;
    double residual = 0.03; // globalGridResidual
    double confidence = 0.7;
    double anchor = 0.5;
    int64_t meter = 4;
};

BeatwrightGlobalFit fitOf(const FitFigures& f)
{
    BeatwrightGlobalFit fit;
    fit.bpm = f.bpm;
    fit.intervalSeconds = 60.0 / f.bpm;
    fit.supportRatio = f.supportRatio;
    fit.globalGridResidual = f.residual;
    // The same residual is held twice, as a share of the beat and in seconds: 0.03 at 120 BPM is
    // 0.03 × 0.5 = 0.015 s. Tests that overwrite one of them separate the two on purpose.
    fit.residualSeconds = f.residual * fit.intervalSeconds;
    fit.confidence = f.confidence;
    fit.score = 0.7;
    fit.sourceAnchorAlignment = f.anchor;
    fit.meterNumerator = f.meter;
    return fit;
}

// Builds a result as shared JSON with the keys that the calibration code reads by name. Each call
// makes its own object, so changing one result cannot alter another, and a null pointer stands for
// no result. The two beat residuals, 1.0 and -2.0, match the stated mean error of 1.5 and maximum
// of 2.0.
BeatwrightPrecisionResult resultOf(
    double bpm, double residual, double rSquared = 0.99, int64_t beats = 40, double coverage = 0.9, double phase = 0.1)
{
    auto r = std::make_shared<BeatwrightJSON>(BeatwrightJSON::object());
    (*r)["bpm"] = bpm;
    (*r)["intervalSeconds"] = 60.0 / bpm;
    (*r)["phaseSeconds"] = phase;
    (*r)["residualSeconds"] = residual;
    (*r)["fitRSquared"] = rSquared;
    (*r)["effectiveBeatCount"] = beats;
    (*r)["coverage"] = coverage;
    (*r)["beatResidualsMilliseconds"] = {1.0, -2.0};
    (*r)["beatMeanErrorMilliseconds"] = 1.5;
    (*r)["beatMaxErrorMilliseconds"] = 2.0;
    return r;
}

// Clicks on exact sample positions (rounded) at `bpm` from 0.05 s.
BeatwrightDecodedPCM clicks(double seconds, double bpm)
{
    BeatwrightDecodedPCM audio;
    const auto count = static_cast<size_t>(seconds * 22050.0);
    audio.monoPCMData.assign(count, 0.0f);
    int k = 0;
    // Each time is computed from the click number rather than by adding intervals, so rounding
    // does not build up. A click is at most half a sample, about 0.02 ms, from its true place even
    // at the end of a long track.
    for (double t = 0.05; t < seconds; t = 0.05 + 60.0 / bpm * ++k) {
        const auto start = static_cast<size_t>(std::llround(t * 22050.0));
        // Every fourth click, starting with the first, is twice as loud, which gives the track a
        // four-beat bar.
        const double gain = k % 4 == 0 ? 0.9 : 0.45;
        // 441 samples are 20 ms at 22050 Hz. The second condition cuts off a click that would run
        // past the end of the buffer.
        for (size_t i = 0; i < 441 && start + i < count; ++i) {
            const double s = static_cast<double>(i) / 22050.0;
            // The decay reaches exp(-5), under 1 percent, by the end of the click, so cutting it
            // there leaves no audible step.
            audio.monoPCMData[start + i] = static_cast<float>(gain * std::exp(-s * 250.0)
                * (std::sin(2.0 * M_PI * 180.0 * s) + 0.5 * std::sin(2.0 * M_PI * 2500.0 * s)));
        }
    }
    audio.stereoChannelCount = 1;
    audio.stereoPCMData = audio.monoPCMData;
    // The stated length agrees with the samples here; one test below overwrites it to make them
    // disagree.
    audio.duration = seconds;
    return audio;
}

// Compares with exact equality, not a tolerance. It covers the tempo grid, its error figures,
// score and confidence; support and meter are not compared.
void expectSameGrid(const BeatwrightGlobalFit& a, const BeatwrightGlobalFit& b)
{
    EXPECT_EQ(a.bpm, b.bpm);
    EXPECT_EQ(a.intervalSeconds, b.intervalSeconds);
    EXPECT_EQ(a.phaseSeconds, b.phaseSeconds);
    EXPECT_EQ(a.residualSeconds, b.residualSeconds);
    EXPECT_EQ(a.globalGridResidual, b.globalGridResidual);
    EXPECT_EQ(a.beatResidualsMilliseconds, b.beatResidualsMilliseconds);
    EXPECT_EQ(a.beatMeanErrorMilliseconds, b.beatMeanErrorMilliseconds);
    EXPECT_EQ(a.beatMaxErrorMilliseconds, b.beatMaxErrorMilliseconds);
    EXPECT_EQ(a.fitRSquared, b.fitRSquared);
    EXPECT_EQ(a.effectiveBeatCount, b.effectiveBeatCount);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.confidence, b.confidence);
}

} // namespace

TEST(BeatwrightPrecisionCalibration, SearchRegimes)
{
    // With no settings given, the built-in ones show through: 12 steps and a ratio of 0.1 whenever
    // no special regime applies.
    const BeatwrightJSON config = BeatwrightJSON::object();
    struct Case {
        FitFigures fit;
        int regime;
        int64_t steps;
        double ratio;
    };
    // Neighbouring rows change one figure to leave a regime. At 100 BPM, a residual of 0.04
    // instead of 0.03 drops regime 1 to 0, and at 170 BPM 0.036 instead of 0.035 drops regime 5.
    // At 200 BPM regime 6 applies even with support of 0.1 and a residual of 0.5, but a three-beat
    // meter ends it.
    const Case cases[] = {
        {{120}, 0, 12, 0.1},
        {{100, 0.96, 0.03}, 1, 36, 0.04},
        {{100, 0.96, 0.04}, 0, 12, 0.1},
        {{110, 0.95, 0.02}, 1, 36, 0.04},
        {{140, 0.98, 0.02}, 2, 24, 0.05},
        {{140, 0.9, 0.03}, 3, 12, 0.05},
        {{140, 0.97, 0.01}, 4, 12, 0.05},
        {{140, 0.976, 0.01}, 0, 12, 0.1},
        {{170, 0.98, 0.035}, 5, 24, 0.05},
        {{170, 0.98, 0.036}, 0, 12, 0.1},
        {{200, 0.1, 0.5}, 6, 24, 0.05},
        {{200, 0.1, 0.5, 0.7, 0.5, 3}, 0, 12, 0.1},
    };
    for (const Case& c : cases) {
        const BeatwrightPrecisionSearch s = BeatwrightPrecisionSearchFor(fitOf(c.fit), config);
        EXPECT_EQ(s.regime, c.regime) << c.fit.bpm << " " << c.fit.supportRatio << " " << c.fit.residual;
        EXPECT_EQ(s.phaseSteps, c.steps) << c.fit.bpm;
        EXPECT_EQ(s.radiusRatio, c.ratio) << c.fit.bpm;
    }
    BeatwrightJSON wide = BeatwrightJSON::object();
    wide["precisionPhaseSteps"] = 48;
    wide["precisionSearchRadiusRatio"] = 0.02;
    // This fit falls in regime 1, which would ask for 36 steps and a ratio of 0.04. The configured
    // 48 and 0.02 are finer and survive, so a regime does not coarsen the search.
    const BeatwrightPrecisionSearch kept = BeatwrightPrecisionSearchFor(fitOf({100, 0.96, 0.03}), wide);
    EXPECT_EQ(kept.phaseSteps, 48);
    EXPECT_EQ(kept.radiusRatio, 0.02);
    // A configured step count that is too small is raised to 6.
    wide["precisionPhaseSteps"] = 2;
    EXPECT_EQ(BeatwrightPrecisionSearchFor(fitOf({120}), wide).phaseSteps, 6);
}

TEST(BeatwrightPrecisionCalibration, RefitDiscardCloseLayerOrderingAndBlend)
{
    // 72 is two thirds of 108. Such a refit is discarded when the fit's anchor alignment is 0.99
    // but not at 0.97, and a refit to 108.2 is kept because it stays at the same tempo.
    const auto refit = resultOf(72.0, 0.01);
    EXPECT_TRUE(BeatwrightPrecisionRefitDiscarded(fitOf({108, 0.99, 0.03, 0.7, 0.99}), refit));
    EXPECT_FALSE(BeatwrightPrecisionRefitDiscarded(fitOf({108, 0.99, 0.03, 0.7, 0.97}), refit));
    EXPECT_FALSE(BeatwrightPrecisionRefitDiscarded(fitOf({108, 0.99, 0.03, 0.7, 0.99}), resultOf(108.2, 0.01)));

    BeatwrightGlobalFit close = fitOf({120, 0.96, 0.04});
    close.score = 0.7;
    BeatwrightJSON first = {{"bpm", 120.0}, {"score", 0.7}};
    BeatwrightJSON near = {{"bpm", 120.5}, {"score", 0.686}};
    close.hypothesisSummary = {first};
    // The only hypothesis is the fit's own tempo, which does not count as a rival to itself.
    EXPECT_FALSE(BeatwrightFitHasCloseSameLayerHypothesis(&close));
    // The rival is 0.5 BPM away and scores 0.686 / 0.7 = 0.98 of the fit's score, which is close
    // enough on both counts.
    close.hypothesisSummary.push_back(near);
    EXPECT_TRUE(BeatwrightFitHasCloseSameLayerHypothesis(&close));
    EXPECT_TRUE(BeatwrightPrecisionCloseLayer(close));
    // Confidence above the limit ends the close-layer treatment although the rival is still
    // listed.
    close.confidence = 0.81;
    EXPECT_FALSE(BeatwrightPrecisionCloseLayer(close));
    // 0.684 / 0.7 is about 0.977, just too low to be a rival.
    close.hypothesisSummary[1]["score"] = 0.684;
    EXPECT_FALSE(BeatwrightFitHasCloseSameLayerHypothesis(&close));
    // A high score does not make up for distance: 0.61 BPM is just over 0.5 percent of 120, which
    // is 0.6.
    close.hypothesisSummary[1] = BeatwrightJSON{{"bpm", 120.61}, {"score", 0.9}};
    EXPECT_FALSE(BeatwrightFitHasCloseSameLayerHypothesis(&close));

    struct Order {
        BeatwrightPrecisionResult candidate;
        BeatwrightPrecisionResult incumbent;
        bool better;
        const char* what;
    };
    // A residual must be about 2.5 percent lower to win alone: 0.00974 against 0.01 wins, 0.00976
    // does not. More coverage wins with a residual 1.4 percent higher but not 1.6, and one more
    // beat wins with 0.9 percent but not 1.1. Equal results keep the incumbent, so the order in
    // which candidates are tried matters.
    const Order orders[] = {
        {resultOf(120, 0.0100), nullptr, true, "no incumbent"},
        {nullptr, resultOf(120, 0.01), false, "no candidate"},
        {resultOf(120, 0.00974), resultOf(120, 0.01), true, "clearly lower residual"},
        {resultOf(120, 0.00976), resultOf(120, 0.01), false, "slightly lower residual"},
        {resultOf(120, 0.01014, 0.99, 40, 0.93), resultOf(120, 0.01), true, "more coverage"},
        {resultOf(120, 0.01016, 0.99, 40, 0.93), resultOf(120, 0.01), false, "more coverage, residual too high"},
        {resultOf(120, 0.01009, 0.99, 41), resultOf(120, 0.01), true, "more beats"},
        {resultOf(120, 0.01011, 0.99, 41), resultOf(120, 0.01), false, "more beats, residual too high"},
        {resultOf(120, 0.01), resultOf(120, 0.01), false, "a tie keeps the incumbent"},
    };
    for (const Order& o : orders) {
        EXPECT_EQ(BeatwrightPrecisionCandidateResultBetter(o.candidate, o.incumbent), o.better) << o.what;
    }

    const BeatwrightGlobalFit base = fitOf({120});
    // The limit lies at 1.5 percent of the base tempo, 1.8 BPM at 120, so 121.79 belongs to the
    // layer and 121.81 does not.
    EXPECT_TRUE(BeatwrightPrecisionResultMatchesBaseLayer(&base, resultOf(121.79, 0.01)));
    EXPECT_FALSE(BeatwrightPrecisionResultMatchesBaseLayer(&base, resultOf(121.81, 0.01)));
    EXPECT_FALSE(BeatwrightPrecisionResultMatchesBaseLayer(nullptr, resultOf(120, 0.01)));

    // Tempo, phase, residual and R² are plain means, for example (0.98 + 0.96) / 2 = 0.97. The
    // beat count is the larger one, 50 and not 40. The interval is computed again from the mean
    // tempo, because the mean of the two intervals would not match it exactly.
    const auto blend = BeatwrightPrecisionAverageSameLayerResults(
        resultOf(120.0, 0.012, 0.98, 30, 0.8, 0.2), resultOf(120.1, 0.010, 0.96, 50, 0.9, 0.21));
    ASSERT_TRUE(blend);
    EXPECT_DOUBLE_EQ((*blend)["bpm"].get<double>(), 120.05);
    EXPECT_DOUBLE_EQ((*blend)["intervalSeconds"].get<double>(), 60.0 / 120.05);
    EXPECT_NEAR((*blend)["phaseSeconds"].get<double>(), 0.205, 1e-12);
    EXPECT_DOUBLE_EQ((*blend)["residualSeconds"].get<double>(), 0.011);
    EXPECT_DOUBLE_EQ((*blend)["fitRSquared"].get<double>(), 0.97);
    EXPECT_EQ((*blend)["effectiveBeatCount"], 50);
    EXPECT_EQ((*blend)["precisionSource"], "same-layer-window-blend");
    EXPECT_FALSE(BeatwrightPrecisionAverageSameLayerResults(resultOf(120, 0.01), nullptr));
}

TEST(BeatwrightPrecisionCalibration, ReplacementRules)
{
    struct Case {
        const char* what;
        BeatwrightGlobalFit fit;
        BeatwrightPrecisionResult result;
        bool replace;
    };
    // Sets the residual in seconds and the beat count apart from the grid residual, so a row can
    // control each one by itself. The fit is taken by value, so the shared fits below stay
    // unchanged between rows.
    auto with = [](BeatwrightGlobalFit fit, double residualSeconds, int64_t beats) {
        fit.residualSeconds = residualSeconds;
        fit.effectiveBeatCount = beats;
        return fit;
    };
    const BeatwrightGlobalFit confident = fitOf({140, 0.96, 0.03, 0.75});
    const BeatwrightGlobalFit anchored = fitOf({108, 0.99, 0.05, 0.6, 0.99});
    // Row A accepts a residual 8 percent higher because R² is 0.9999; at 0.9998 the same move is
    // refused. The refusals for 2:3, octave and triple moves hold even for a residual of 0.001, so
    // a better residual alone cannot change the layer of a well-supported fit. For refusal 4,
    // 0.0099 against 0.01 is too small a gain while 0.0097 is enough. An unchanged tempo replaces
    // even with a residual five times as large, but a negative residual is refused even then.
    const Case cases[] = {
        {"A: a close, exact same-layer grid", with(confident, 0.01, 40), resultOf(140.3, 0.0108, 0.9999, 32), true},
        {"A fails (R²), refusal 5 holds", with(confident, 0.01, 40), resultOf(140.3, 0.0108, 0.9998, 32), false},
        {"B: 108 to 110 well anchored", with(anchored, 0.02, 0), resultOf(110.0, 0.028, 0.9985, 16), true},
        {"refusal 1: three to two", with(anchored, 0.02, 0), resultOf(72.0, 0.001), false},
        {"refusal 2: octave of a slow fit", fitOf({75, 0.94, 0.055, 0.64}), resultOf(150.0, 0.001), false},
        {"refusal 3: octave", fitOf({120, 0.94, 0.05, 0.72}), resultOf(60.0, 0.001), false},
        {"no refusal 3 below 0.94 support", fitOf({120, 0.93, 0.05, 0.72}), resultOf(60.0, 0.001), true},
        {"refusal 4: three-beat tempo change", with(fitOf({90, 0.85, 0.03, 0.5, 0.0, 3}), 0.01, 0),
            resultOf(90.1, 0.0099), false},
        {"no refusal 4 for a clearly lower residual", with(fitOf({90, 0.85, 0.03, 0.5, 0.0, 3}), 0.01, 0),
            resultOf(90.1, 0.0097), true},
        {"refusal 5: four-beat tempo change", with(fitOf({120, 0.9, 0.03, 0.72}), 0.01, 0), resultOf(120.05, 0.0099),
            false},
        {"same tempo always replaces", with(fitOf({120, 0.9, 0.03, 0.72}), 0.01, 0), resultOf(120.0, 0.05), true},
        {"refusal 6", with(fitOf({135, 0.92, 0.035, 0.72}), 0.01, 0), resultOf(135.1, 0.0086, 0.9997), false},
        {"refusal 7: triple", fitOf({60, 0.9, 0.05, 0.7, 0.5, 3}), resultOf(180.0, 0.001), false},
        {"a poorly supported fit moves", fitOf({120, 0.5, 0.08, 0.4}), resultOf(60.0, 0.001), true},
        {"negative residual", fitOf({120}), resultOf(120.0, -0.001), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BeatwrightPrecisionResultShouldReplaceFit(&c.fit, c.result), c.replace) << c.what;
    }
    EXPECT_FALSE(BeatwrightPrecisionResultShouldReplaceFit(nullptr, resultOf(120, 0.01)));
}

TEST(BeatwrightPrecisionCalibration, ReplacementWritesTheGridTogether)
{
    // All three soft limits must lead to the same score and confidence, since 0 and -1 are read as
    // 0.1.
    for (double softLimit : {0.0, -1.0, 0.1}) {
        BeatwrightGlobalFit fit = fitOf({120});
        fit.score = 0.9;
        fit.confidence = 0.95;
        BeatwrightJSON config = BeatwrightJSON::object();
        config["residualSoftLimit"] = softLimit;
        BeatwrightApplyPrecisionResultToFit(fit, resultOf(120.2, 0.004, 0.999, 80), config);
        EXPECT_EQ(fit.bpm, 120.2);
        // Exact equality shows that the share is computed from the new interval. A share left over
        // from the old tempo would not match.
        EXPECT_EQ(fit.globalGridResidual, fit.residualSeconds / std::max(fit.intervalSeconds, 0.001));
        EXPECT_EQ(fit.beatResidualsMilliseconds, (std::vector<double>{1.0, -2.0}));
        EXPECT_EQ(fit.effectiveBeatCount, 80);
        const double u = fit.globalGridResidual / 0.1; // a soft limit not above 0 reads as 0.1
        // With a residual of 0.004 s and a beat of about 0.499 s, the share is about 0.008 and u
        // about 0.08. The score is then 0.468 + 0.48 × 0.92, about 0.91.
        EXPECT_NEAR(fit.score, 0.52 * 0.9 + 0.48 * (1.0 - u), 1e-12) << softLimit;
        // The weights 0.6, 0.25, 0.1 and 0.05 add up to 1, so inputs no greater than 1 cannot push
        // the confidence past 1.
        EXPECT_NEAR(fit.confidence, 0.6 * 0.95 + 0.25 * (1.0 - u) + 0.1 * 0.999 + 0.05, 1e-12);
        EXPECT_LE(fit.confidence, 1.0);
    }
}

TEST(BeatwrightPrecisionCalibration, CalibratesOnTheDecodedLengthWhateverTheStatedDuration)
{
    // Tempo and phase start slightly off the clicks, which have 120 BPM and 0.05 s, so calibration
    // has to move them for the test to pass.
    BeatwrightGlobalFit start = fitOf({119.8, 0.7, 0.05, 0.5});
    start.phaseSeconds = 0.04;
    const BeatwrightJSON& config = BeatwrightAnalyzer::defaultConfiguration();

    BeatwrightDecodedPCM truth = clicks(20.0, 120.0);
    BeatwrightGlobalFit reference = start;
    BeatwrightApplyPrecisionCalibration(&truth, &reference, config);
    EXPECT_NEAR(reference.bpm, 120.0, 0.01);
    // Twenty seconds at 120 BPM hold 40 clicks, so more than 30 means that most of the track was
    // used.
    EXPECT_GT(reference.effectiveBeatCount, 30);
    for (double stated : {1e9, 0.0}) {
        // The samples are the same as in the reference run and only the stated length differs, so
        // the results have to match exactly.
        BeatwrightDecodedPCM audio = clicks(20.0, 120.0);
        audio.duration = stated;
        BeatwrightGlobalFit fit = start;
        BeatwrightApplyPrecisionCalibration(&audio, &fit, config);
        expectSameGrid(fit, reference);
    }

    // Nothing to calibrate: the fit stays exactly as it was.
    BeatwrightDecodedPCM silent;
    BeatwrightGlobalFit untouched = start;
    BeatwrightApplyPrecisionCalibration(&silent, &untouched, config);
    expectSameGrid(untouched, start);
    BeatwrightGlobalFit noTempo = fitOf({120});
    // Set after the fit is built, because the helper divides by the tempo.
    noTempo.bpm = 0.0;
    BeatwrightApplyPrecisionCalibration(&truth, &noTempo, config);
    EXPECT_EQ(noTempo.bpm, 0.0);
    BeatwrightApplyPrecisionCalibration(nullptr, &untouched, config);
    BeatwrightApplyPrecisionCalibration(&truth, nullptr, config);
}

// A minute of clicks at 127.3 BPM through segment preparation, four-beat tracking, the grid fit
// and precision calibration: the tempo reads 127.3 to a tenth.
TEST(BeatwrightPrecisionCalibration, ClickTrackAt127Point3)
{
    // At this tempo a beat is about 10392.8 samples, not a whole number, so the clicks sit on
    // rounded positions and the exact tempo shows only over many beats.
    BeatwrightDecodedPCM audio = clicks(60.0, 127.3);
    const BeatwrightJSON& config = BeatwrightAnalyzer::defaultConfiguration();
    BeatwrightJSON timings = BeatwrightJSON::object();
    BeatwrightJSON counters = BeatwrightJSON::object();
    // The steps depend on each other: segments are prepared from the audio, resolved for a meter
    // of 4, then fitted with the same meter, and only that fit is calibrated. The assertions stop
    // the test before an empty result is dereferenced.
    const auto prepared = BeatwrightBuildPreparedSegments(audio, config, nullptr, &timings, &counters);
    ASSERT_TRUE(prepared);
    const auto fit = BeatwrightEvaluateMeterPath(BeatwrightResolveTrackingSegments(*prepared, 4, nullptr), 4, config);
    ASSERT_TRUE(fit);
    BeatwrightApplyPrecisionCalibration(&audio, fit.get(), config);
    // An error of 0.005 BPM would shift the last beat of this minute by only about 2.4 ms.
    EXPECT_NEAR(fit->bpm, 127.3, 0.005);
    EXPECT_GT(fit->fitRSquared, 0.999);
    EXPECT_EQ(fit->globalGridResidual, fit->residualSeconds / std::max(fit->intervalSeconds, 0.001));
}

// On a soft pulse the grid fit has chosen the reading's tempo among readings that beat at the
// pulse; calibration refines it there and never moves it to another tempo. Clicks at 120 BPM:
// readings at 119.7 and 60 with a rival hypothesis an octave away, to which calibration alone
// moves them, stay as they were; a reading at 119.7 is calibrated to 120 as ever.
TEST(BeatwrightPrecisionCalibration, OnASoftPulseTheReadingKeepsItsTempo)
{
    const BeatwrightJSON& config = BeatwrightAnalyzer::defaultConfiguration();
    const auto reading = [](double bpm, double rival) {
        // The phase already equals the first click's time, so the cases differ in tempo only. The
        // rival scores 0.69 against 0.7, near enough to compete.
        BeatwrightGlobalFit fit = fitOf({bpm, 0.9, 0.03, 0.7, 0.6});
        fit.phaseSeconds = 0.05;
        fit.hypothesisSummary
            = {BeatwrightJSON{{"bpm", bpm}, {"score", 0.7}}, BeatwrightJSON{{"bpm", rival}, {"score", 0.69}}};
        return fit;
    };
    // The first two rows cross an octave, between about 120 and 60, and must be held back. The
    // third moves only 0.3 BPM and must go through.
    const struct {
        double bpm;
        double rival;
        double calibrated; // by calibration alone
        bool kept; // on a soft pulse: the fit exactly as it was
    } cases[] = {{119.7, 60.0, 60.0, true}, {60.0, 120.0, 120.0, true}, {119.7, 121.0, 120.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bpm);
        BeatwrightDecodedPCM audio = clicks(30.0, 120.0);
        BeatwrightGlobalFit alone = reading(c.bpm, c.rival);
        BeatwrightApplyPrecisionCalibration(&audio, &alone, config);
        // Proves first that plain calibration does move this reading. Without that, an unchanged
        // fit below would show nothing.
        EXPECT_NEAR(alone.bpm, c.calibrated, 0.05);

        const BeatwrightGlobalFit start = reading(c.bpm, c.rival);
        BeatwrightGlobalFit soft = start;
        BeatwrightApplyPrecisionCalibrationWithinTempo(&audio, &soft, config);
        if (c.kept) {
            expectSameGrid(soft, start);
        } else {
            // A move within the tempo must give exactly what plain calibration gives, not just
            // something near it.
            expectSameGrid(soft, alone);
        }
    }
}

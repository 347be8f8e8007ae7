/*
 * Checks when a four-beat fallback pass should follow the primary fit, which configuration that
 * pass gets and whether its result replaces the primary one. Two separate signs can start the
 * pass: a rival hypothesis near half or double the tempo, or a narrow window of values that marks
 * beat drift. Each table starts from a fit whose answer is known and changes little per row, so a
 * failing row points at one limit. Many rows sit just inside or just outside a limit, so changing
 * a threshold means revisiting its rows.
 */
#include <gtest/gtest.h>

#include <limits>

#include "analysis/tempo/BeatwrightConfiguration.h"
#include "analysis/tempo/BeatwrightForce4Fallback.h"

namespace {

// A 100 BPM four-beat fit whose second hypothesis lies at `ratio` of its tempo, 0.02 lower in
// score and 0.005 higher in residual.
BeatwrightGlobalFit competing(double ratio = 0.505, double supportRatio = 0.9, double meterConfidence = 0.7)
{
    BeatwrightGlobalFit fit;
    fit.bpm = 100.0;
    fit.score = 0.7;
    fit.confidence = 0.7;
    fit.supportRatio = supportRatio;
    fit.meterConfidence = meterConfidence;
    fit.globalGridResidual = 0.03;
    fit.meterNumerator = 4;
    BeatwrightJSON first = BeatwrightJSON::object();
    first["bpm"] = 100.0;
    first["score"] = 0.7;
    first["globalGridResidual"] = 0.03;
    BeatwrightJSON second = BeatwrightJSON::object();
    // The default ratio puts the rival at 50.5 BPM, close to half the tempo. The residual of 0.03
    // set above keeps this fit outside the beat drift window, so a positive answer must come from
    // the rival.
    second["bpm"] = 100.0 * ratio;
    second["score"] = 0.68;
    second["globalGridResidual"] = 0.035;
    fit.hypothesisSummary = {first, second};
    return fit;
}

// Meets every condition of the beat drift window. It has no hypothesis list, so the rival check
// cannot be what starts the fallback for this fit.
BeatwrightGlobalFit drifting()
{
    BeatwrightGlobalFit fit;
    fit.bpm = 120.0;
    fit.supportRatio = 0.99;
    fit.confidence = 0.75;
    fit.score = 0.6;
    fit.meterConfidence = 0.82;
    fit.globalGridResidual = 0.08;
    return fit;
}

} // namespace

TEST(BeatwrightForce4Fallback, CompetingHalfOrDoubleTempo)
{
    const BeatwrightGlobalFit base = competing();
    EXPECT_TRUE(BeatwrightFitHasCompetingFamilyHypothesis(&base));
    EXPECT_TRUE(BeatwrightShouldRunForce4Fallback(&base, 4, BeatwrightFallbackDefaultConfiguration()));

    struct Case {
        const char* what;
        BeatwrightGlobalFit fit;
        bool competes;
    };
    BeatwrightGlobalFit farScore = competing();
    // 0.029 below the leading score of 0.7 is too far, while the default gap of 0.02 is accepted.
    farScore.hypothesisSummary[1]["score"] = 0.671;
    BeatwrightGlobalFit farResidual = competing();
    // 0.011 above the leading residual is too much, while the default 0.005 is accepted.
    farResidual.hypothesisSummary[1]["globalGridResidual"] = 0.041;
    BeatwrightGlobalFit single = competing();
    single.hypothesisSummary.resize(1);
    BeatwrightGlobalFit noTempo = competing();
    noTempo.bpm = 0.0;
    BeatwrightGlobalFit missingValues = competing(2.0);
    // The score is removed, not lowered: reading it as 0 leaves the rival far behind, so an
    // incomplete entry is rejected without an error.
    missingValues.hypothesisSummary[1].erase("score"); // reads as 0
    BeatwrightGlobalFit ninth = competing(1.0);
    for (int i = 0; i < 6; ++i) {
        // Fills the list to eight entries that all have the fit's own tempo, so none of them
        // competes.
        ninth.hypothesisSummary.push_back(ninth.hypothesisSummary[1]);
    }
    // Copied before the ninth entry is added. Both lists then hold one real rival, at index 7 here
    // and at index 8 in the other, which shows that the search stops after eight entries.
    BeatwrightGlobalFit eighth = ninth;
    ninth.hypothesisSummary.push_back(competing().hypothesisSummary[1]); // position 8: not examined
    eighth.hypothesisSummary[7] = competing().hypothesisSummary[1]; // position 7: examined
    // Ratios 0.53 and 2.07 are accepted and 0.54 and 2.09 rejected, so near misses of half or
    // double count but the tempo itself does not. High support or a sure meter rules out a rival
    // whatever its ratio.
    const Case cases[] = {
        {"support ratio 0.96", competing(0.505, 0.96), false},
        {"meter confidence 0.82", competing(0.505, 0.9, 0.82), false},
        {"ratio 2.07", competing(2.07), true},
        {"ratio 2.09", competing(2.09), false},
        {"ratio 0.53", competing(0.53), true},
        {"ratio 0.54", competing(0.54), false},
        {"ratio 1", competing(1.0), false},
        {"score too low", farScore, false},
        {"residual too high", farResidual, false},
        {"one entry", single, false},
        {"no tempo", noTempo, false},
        {"absent score", missingValues, false},
        {"eighth entry", eighth, true},
        {"ninth entry", ninth, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BeatwrightFitHasCompetingFamilyHypothesis(&c.fit), c.competes) << c.what;
    }
    EXPECT_FALSE(BeatwrightFitHasCompetingFamilyHypothesis(nullptr));
}

TEST(BeatwrightForce4Fallback, TightBeatDriftWindow)
{
    const BeatwrightGlobalFit fit = drifting();
    EXPECT_TRUE(BeatwrightFitShowsTightBeatDrift(&fit));
    EXPECT_FALSE(BeatwrightFitShowsTightBeatDrift(nullptr));
    struct Case {
        const char* what;
        void (*change)(BeatwrightGlobalFit&);
        bool drifts;
    };
    // Each row changes one field. The ends of the tempo range, 95 and 140, and of the residual
    // range, 0.07 and 0.09, belong to the window. Confidence has an upper limit as well as a lower
    // one, so a very confident fit is not treated as drifting.
    const Case cases[] = {
        {"95 BPM", [](BeatwrightGlobalFit& f) { f.bpm = 95.0; }, true},
        {"140 BPM", [](BeatwrightGlobalFit& f) { f.bpm = 140.0; }, true},
        {"94.9 BPM", [](BeatwrightGlobalFit& f) { f.bpm = 94.9; }, false},
        {"140.1 BPM", [](BeatwrightGlobalFit& f) { f.bpm = 140.1; }, false},
        {"support 0.98", [](BeatwrightGlobalFit& f) { f.supportRatio = 0.98; }, false},
        {"confidence 0.69", [](BeatwrightGlobalFit& f) { f.confidence = 0.69; }, false},
        {"confidence 0.81", [](BeatwrightGlobalFit& f) { f.confidence = 0.81; }, false},
        {"score 0.59", [](BeatwrightGlobalFit& f) { f.score = 0.59; }, false},
        {"meter 0.83", [](BeatwrightGlobalFit& f) { f.meterConfidence = 0.83; }, false},
        {"residual 0.07", [](BeatwrightGlobalFit& f) { f.globalGridResidual = 0.07; }, true},
        {"residual 0.09", [](BeatwrightGlobalFit& f) { f.globalGridResidual = 0.09; }, true},
        {"residual 0.069", [](BeatwrightGlobalFit& f) { f.globalGridResidual = 0.069; }, false},
        {"residual 0.091", [](BeatwrightGlobalFit& f) { f.globalGridResidual = 0.091; }, false},
    };
    for (const Case& c : cases) {
        // A fresh fit for each row, so that changes do not add up.
        BeatwrightGlobalFit changed = drifting();
        c.change(changed);
        EXPECT_EQ(BeatwrightFitShowsTightBeatDrift(&changed), c.drifts) << c.what;
    }
}

TEST(BeatwrightForce4Fallback, WhenTheFallbackRuns)
{
    const BeatwrightJSON defaults = BeatwrightFallbackDefaultConfiguration();
    auto at = [](double bpm) {
        BeatwrightGlobalFit fit = competing();
        // Must be computed before the tempo is overwritten, or it would be 1. Scaling the rival by
        // the same factor keeps the ratio at 0.505: at 180 BPM the factor is 1.8 and the rival
        // moves from 50.5 to 90.9.
        const double scale = bpm / fit.bpm;
        fit.bpm = bpm;
        fit.hypothesisSummary[1]["bpm"] = fit.hypothesisSummary[1]["bpm"].get<double>() * scale;
        return fit;
    };
    const BeatwrightGlobalFit at180 = at(180.0);
    const BeatwrightGlobalFit above180 = at(180.01);
    const BeatwrightGlobalFit at95 = at(95.0);
    const BeatwrightGlobalFit below95 = at(94.99);
    EXPECT_TRUE(BeatwrightShouldRunForce4Fallback(&at180, 4, defaults));
    EXPECT_FALSE(BeatwrightShouldRunForce4Fallback(&above180, 4, defaults));
    // Both 95 and 180 are inside the allowed range. A meter argument of 0 permits the fallback
    // just as 4 does, while 3 rules it out.
    EXPECT_TRUE(BeatwrightShouldRunForce4Fallback(&at95, 0, defaults));
    EXPECT_FALSE(BeatwrightShouldRunForce4Fallback(&below95, 4, defaults));
    EXPECT_FALSE(BeatwrightShouldRunForce4Fallback(&at180, 3, defaults));
    EXPECT_FALSE(BeatwrightShouldRunForce4Fallback(nullptr, 4, defaults));
    const BeatwrightGlobalFit drift = drifting();
    EXPECT_TRUE(BeatwrightShouldRunForce4Fallback(&drift, 4, defaults));
    // A rival at the same tempo and a residual of 0.03 satisfy neither sign, so no second pass
    // runs.
    BeatwrightGlobalFit settled = competing(1.0);
    EXPECT_FALSE(BeatwrightShouldRunForce4Fallback(&settled, 4, defaults));

    BeatwrightJSON off = defaults;
    off["conditionalForce4FallbackEnabled"] = false;
    EXPECT_FALSE(BeatwrightShouldRunForce4Fallback(&at180, 4, off));
    // The configuration made for the fallback switches the fallback off, so a fallback pass cannot
    // start another one.
    EXPECT_FALSE(BeatwrightShouldRunForce4Fallback(&at180, 4, BeatwrightForce4FallbackConfiguration(defaults)));
}

TEST(BeatwrightForce4Fallback, FallbackConfiguration)
{
    const BeatwrightJSON fallback = BeatwrightForce4FallbackConfiguration(BeatwrightFallbackDefaultConfiguration());
    EXPECT_EQ(fallback["force4FallbackPass"], true);
    EXPECT_EQ(fallback["conditionalEnhancementEnabled"], false);
    EXPECT_EQ(fallback["midsideCoreMinSpread"], 0.0);
    EXPECT_EQ(fallback["midsideEnhancedMinSpread"], 0.0);
    // The two segment limits are raised to at least 8 and 6; larger values are kept, as the wide
    // configuration below shows.
    EXPECT_EQ(fallback["deepAnalysisSegmentLimit"], 8);
    EXPECT_EQ(fallback["enhancementSegmentLimit"], 6);
    EXPECT_EQ(fallback["phaseSteps"], BeatwrightFallbackDefaultConfiguration()["phaseSteps"]);

    BeatwrightJSON wide = BeatwrightFallbackDefaultConfiguration();
    wide["deepAnalysisSegmentLimit"] = 10;
    // Given as text on purpose: it is read as the number 9 and comes out as a number.
    wide["enhancementSegmentLimit"] = "9";
    const BeatwrightJSON fromWide = BeatwrightForce4FallbackConfiguration(wide);
    EXPECT_EQ(fromWide["deepAnalysisSegmentLimit"], 10);
    EXPECT_EQ(fromWide["enhancementSegmentLimit"], 9);
    // The given configuration is left as it was.
    EXPECT_EQ(wide["deepAnalysisSegmentLimit"], 10);
    EXPECT_FALSE(wide.contains("force4FallbackPass"));

    // Absent limits count as below the minimum, so an empty configuration is accepted.
    const BeatwrightJSON fromEmpty = BeatwrightForce4FallbackConfiguration(BeatwrightJSON::object());
    EXPECT_EQ(fromEmpty["deepAnalysisSegmentLimit"], 8);
    EXPECT_EQ(fromEmpty["enhancementSegmentLimit"], 6);
}

TEST(BeatwrightForce4Fallback, SelectionQualityAndKeepingTheFallback)
{
    BeatwrightGlobalFit perfect;
    perfect.score = 1.0;
    perfect.confidence = 1.0;
    perfect.supportRatio = 1.0;
    perfect.globalGridResidual = 0.0;
    // Compared exactly: the weighted sum ends one rounding step below 1. Reordering the additions
    // can change that last bit and fail this check.
    EXPECT_EQ(BeatwrightFitSelectionQuality(&perfect), 0.9999999999999999);
    perfect.globalGridResidual = 0.1;
    EXPECT_DOUBLE_EQ(BeatwrightFitSelectionQuality(&perfect), 0.9);
    // A residual of 0.5 costs no more than 0.1 did, so the residual can take at most 0.1 off the
    // quality.
    perfect.globalGridResidual = 0.5;
    EXPECT_DOUBLE_EQ(BeatwrightFitSelectionQuality(&perfect), 0.9);
    // The lowest finite double ranks a null fit below real ones, and it stays usable in
    // comparisons.
    EXPECT_EQ(BeatwrightFitSelectionQuality(nullptr), -std::numeric_limits<double>::max());

    BeatwrightGlobalFit primary;
    primary.score = 0.7;
    primary.confidence = 0.7;
    primary.supportRatio = 0.8;
    primary.globalGridResidual = 0.05;
    struct Case {
        const char* what;
        void (*change)(BeatwrightGlobalFit&);
        bool keep;
    };
    // A tie keeps the primary. The fallback wins by a clearly lower residual, a clearly higher
    // quality, or more support at an equal residual. In the support rows a score 0.0195 lower is
    // tolerated, but a residual 0.0065 higher is not. A score 0.021 lower loses even with the
    // better residual. NaN makes ordered comparisons false, so such a fallback is dropped.
    const Case cases[] = {
        {"same", [](BeatwrightGlobalFit&) {}, false},
        {"residual 0.015 lower", [](BeatwrightGlobalFit& f) { f.globalGridResidual = 0.035; }, true},
        {"residual 0.01 lower", [](BeatwrightGlobalFit& f) { f.globalGridResidual = 0.04; }, false},
        {"quality 0.02 higher", [](BeatwrightGlobalFit& f) { f.score = 0.74; }, true},
        {"more support, same residual",
            [](BeatwrightGlobalFit& f) {
                f.supportRatio = 0.861;
                f.score = 0.6805;
            },
            true},
        {"more support, residual too high",
            [](BeatwrightGlobalFit& f) {
                f.supportRatio = 0.861;
                f.globalGridResidual = 0.0565;
                f.score = 0.6805;
            },
            false},
        {"lower residual, score too low",
            [](BeatwrightGlobalFit& f) {
                f.globalGridResidual = 0.035;
                f.score = 0.679;
            },
            false},
        {"NaN score", [](BeatwrightGlobalFit& f) { f.score = std::numeric_limits<double>::quiet_NaN(); }, false},
    };
    for (const Case& c : cases) {
        BeatwrightGlobalFit fallback = primary;
        c.change(fallback);
        EXPECT_EQ(BeatwrightShouldUseFallbackForce4(&primary, &fallback), c.keep) << c.what;
    }
    // Both fits are needed: a fallback is not adopted even when there is no primary to compare it
    // with.
    EXPECT_FALSE(BeatwrightShouldUseFallbackForce4(nullptr, &primary));
    EXPECT_FALSE(BeatwrightShouldUseFallbackForce4(&primary, nullptr));
}

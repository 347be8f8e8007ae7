/*
 * Checks how a meter path arrives at one tempo grid fit, from the table of override rules up to
 * whole runs on synthetic segments. The rule and selection tests build fits by hand: Figures
 * supplies the numbers, fitOf turns them into a fit, and BeatwrightSelectMeterPathFit ranks the
 * fits and may replace or triple the best. The later tests give segments to
 * BeatwrightEvaluateMeterPath, with and without a soft pulse, and compare the two results. Fits
 * and supports are held by shared pointer and selection writes into them, so a test that reuses
 * one sees the earlier changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/tempo/BeatwrightAnalyzer.h"
#include "analysis/tempo/BeatwrightGridMatching.h"
#include "analysis/tempo/BeatwrightGridTestRecords.h"
#include "analysis/tempo/BeatwrightMeterPathFit.h"
#include "analysis/tempo/BeatwrightPulseEvidence.h"

using namespace BeatwrightGridTest;

namespace {

// Member order matters, because the tests fill this by position: {130, 0.64, 0.85, 0.05} sets
// tempo, score, support ratio and grid residual and leaves the rest at the defaults. A bare {65}
// is therefore a best fit with score 0.7, support 0.9 and residual 0.03, which the rows of the
// rule table count on. Changing a default moves the margins of those rows.
struct Figures {
    double bpm;
    double S = 0.7;
    double SR = 0.9;
    double G = 0.03;
    double BC = 0.7;
    double MC = 0.7;
    double A = 0.5;
};

// The interval is derived from the tempo so that the two agree, as 120 BPM gives 0.5 s. The tempo
// has no default and must not be zero, since it is the divisor.
BeatwrightGlobalFit fitOf(const Figures& f, int64_t meter = 4)
{
    BeatwrightGlobalFit fit;
    fit.bpm = f.bpm;
    fit.intervalSeconds = 60.0 / f.bpm;
    fit.score = f.S;
    fit.supportRatio = f.SR;
    fit.globalGridResidual = f.G;
    fit.beatConfidence = f.BC;
    fit.meterConfidence = f.MC;
    fit.sourceAnchorAlignment = f.A;
    fit.meterNumerator = meter;
    return fit;
}

// Tests one rule alone, with t as the current best and w as the candidate that wants its place. It
// bypasses BeatwrightOverrideRuleMatching, so neither the table order nor the rule's meter can
// affect the answer.
bool ruleHolds(int number, const Figures& t, const Figures& w, bool hint)
{
    // Rule numbers start at 1 and table positions at 0. The checked access makes a wrong number in
    // a row fail loudly instead of reading past the table.
    const BeatwrightOverrideRule& rule = BeatwrightOverrideRules().at(static_cast<size_t>(number - 1));
    const BeatwrightGlobalFit T = fitOf(t);
    const BeatwrightGlobalFit W = fitOf(w);
    // The ratio is candidate over best, so 65 against 130 gives 2 and 171 against 85.5 gives 0.5.
    // The floor of 0.001 keeps the divisor above zero.
    const double r = W.bpm / std::max(T.bpm, 0.001);
    // The tempo ranges and the ratio are tried first, and the remaining conditions run only when
    // these pass. A row meant to fail on tempo or ratio must therefore carry strong figures, or it
    // would not show which condition refused it.
    return rule.bestBPM.contains(T.bpm) && rule.candidateBPM.contains(W.bpm) && rule.ratio.matches(r)
        && rule.further(T, W, hint);
}

// The figures other than tempo and score stay at the Figures defaults. The supports are shared
// rather than cloned, so when selection rewrites the beats of a fit, a test holding the same
// support pointer can inspect the result.
BeatwrightGlobalFitPtr candidateFit(double bpm, double score, std::vector<BeatwrightRouteGridSupportPtr> supports = {})
{
    auto fit = std::make_shared<BeatwrightGlobalFit>(fitOf({bpm, score}));
    fit->selectedSupports = std::move(supports);
    return fit;
}

// Entries come out in the order of the fits and record their values at this moment. Build the
// summary before selection, because selection can change the tempo of a fit.
std::vector<BeatwrightJSON> summaryOf(const std::vector<BeatwrightGlobalFitPtr>& fits)
{
    std::vector<BeatwrightJSON> summary;
    for (const auto& fit : fits) {
        summary.push_back(BeatwrightHypothesisSummaryEntry(*fit, fit->bpm));
    }
    return summary;
}

} // namespace

TEST(BeatwrightMeterPathFit, OverrideRulesRowByRow)
{
    // A fatal check, as the loop below indexes 26 entries and would read out of bounds in a
    // shorter table.
    ASSERT_EQ(BeatwrightOverrideRules().size(), 26u);
    for (size_t i = 0; i < 26; ++i) {
        EXPECT_EQ(BeatwrightOverrideRules()[i].number, static_cast<int>(i + 1));
        // Rules 1 to 24 belong to the four-beat path, and 25 and 26 to the three-beat path. A rule
        // inserted in between shifts the numbers used throughout the cases below.
        EXPECT_EQ(BeatwrightOverrideRules()[i].meterNumerator, i < 24 ? 4 : 3);
    }

    struct Case {
        int rule;
        Figures t;
        Figures w;
        // Whether a triplet hint is present. It works in both directions: rule 1 refuses a
        // candidate when it is set, while rule 19 holds only with it.
        bool hint;
        bool holds;
        const char* what;
    };
    // Neighbouring rows often differ in one figure to pin a limit from both sides. For rule 1, a
    // best at 65 BPM with residual 0.03 accepts a candidate residual of 0.0575 and refuses 0.0585,
    // so the limit lies between them. Rows with figures such as 0.9, 0.95 and 0.01 are strong on
    // purpose, leaving the tempo or the ratio as the reason for refusal.
    const Case cases[] = {
        {1, {65}, {130, 0.6355, 0.8405, 0.0575}, false, true, "close double time"},
        {1, {65}, {130, 0.6355, 0.8405, 0.0575}, true, false, "triplet hint present"},
        {1, {70}, {140, 0.6355, 0.8405, 0.0575}, false, false, "best not below 70"},
        {1, {55}, {110, 0.6155, 0.8405, 0.0745}, false, true, "wider margins below 60"},
        {1, {65}, {130, 0.6355, 0.8405, 0.0585}, false, false, "residual too high"},
        {1, {65}, {130, 0.6705, 0.5, 0.0255}, false, true, "lower residual alone"},
        {1, {65}, {143, 0.9, 0.9, 0.01}, false, false, "ratio 2.2"},
        {2, {90}, {180, 0.6705, 0.8705, 0.0294, 0.6805, 0.6805}, false, true, "double time"},
        {2, {90}, {180, 0.6705, 0.8705, 0.03, 0.6805, 0.6805}, false, false, "residual not lower"},
        {2, {79.9}, {159.8, 0.9, 0.95, 0.01, 0.9, 0.9}, false, false, "best below 80"},
        {3, {65}, {97.5, 0.6805, 0.8805, 0.0325, 0.6805, 0.6805}, false, true, "three to two"},
        {3, {60}, {89.9, 0.9, 0.95, 0.01, 0.9, 0.9}, false, false, "candidate below 90"},
        {4, {70}, {105, 0.6605, 0.8705, 0.0315, 0.7, 0.7, 0.5405}, false, true, "anchored three to two"},
        {4, {70}, {105, 0.6605, 0.8705, 0.0315, 0.7, 0.7, 0.5395}, false, false, "alignment short"},
        {5, {70, 0.7, 0.9, 0.03, 0.7, 0.7, 0.9}, {105, 0.6305, 0.8805, 0.0475, 0.7, 0.7, 0.96}, false, true,
            "strong anchor"},
        {5, {70, 0.7, 0.9, 0.03, 0.7, 0.7, 0.9}, {105, 0.6305, 0.8805, 0.0475, 0.7, 0.7, 0.955}, false, false,
            "anchor below 0.96"},
        {6, {85}, {127.5, 0.6905, 0.8805, 0.0285, 0.6405, 0.6405, 0.96}, false, true, "85 to 127.5"},
        {6, {86.6}, {129.9, 0.9, 0.95, 0.01, 0.9, 0.9, 0.99}, false, false, "best above 86.5"},
        {7, {67.5}, {135, 0.76, 0.98, 0.02, 0.1, 0.8, 0.0}, false, true, "absolute thresholds"},
        {7, {67.5}, {135, 0.76, 0.9795, 0.02, 0.1, 0.8, 0.0}, false, false, "support ratio short"},
        {8, {74, 0.7, 0.9, 0.03, 0.7, 0.7, 0.99}, {111, 0.62, 0.97, 0.085, 0.1, 0.72, 0.99}, false, true, "74 to 111"},
        {8, {74, 0.7, 0.9, 0.03, 0.7, 0.7, 0.985}, {111, 0.62, 0.97, 0.085, 0.1, 0.72, 0.99}, false, false,
            "best anchor short"},
        {9, {74, 0.7, 0.9, 0.045}, {111, 0.6705, 0.97, 0.075, 0.7205, 0.1, 0.99}, false, true, "74 to 111 tighter"},
        {9, {74, 0.7, 0.9, 0.0445}, {111, 0.6705, 0.97, 0.075, 0.7205, 0.1, 0.99}, false, false,
            "best residual already low"},
        {10, {75}, {112.5, 0.6855, 0.9405, 0.0475, 0.6805, 0.1, 0.4805}, false, true, "75 to 112.5"},
        {10, {75}, {114.1, 0.6855, 0.9405, 0.0475, 0.6805, 0.1, 0.4805}, false, false, "ratio above 1.52"},
        {11, {78}, {117, 0.56, 0.88, 0.055, 0.1, 0.1, 0.9}, false, true, "78 to 117"},
        {11, {80.6}, {120.2, 0.9, 0.95, 0.01, 0.9, 0.9, 0.99}, false, false, "best above 80.5"},
        {12, {90}, {180, 0.6805, 0.8805, 0.031, 0.7, 0.7, 0.6205}, false, true, "anchored double"},
        {12, {90}, {180, 0.6805, 0.8805, 0.031, 0.7, 0.7, 0.6195}, false, false, "alignment short"},
        {13, {171}, {85.5, 0.6955, 0.8905, 0.0315, 0.6805, 0.6605}, false, true, "half time"},
        {13, {170}, {85, 0.9, 0.95, 0.01, 0.9, 0.9}, false, false, "best not above 170"},
        {14, {85}, {170, 0.6855, 0.9205, 0.0395, 0.6705, 0.6505}, false, true, "85 to 170"},
        {14, {87.7}, {175.4, 0.9, 0.95, 0.01, 0.9, 0.9}, false, false, "candidate above 175"},
        {15, {88}, {176, 0.6005, 0.1, 0.0295, 0.55, 0.9}, false, true, "88 to 176"},
        {15, {88}, {176, 0.6005, 0.1, 0.0295, 0.55, 0.895}, false, false, "meter confidence short"},
        {16, {84}, {168, 0.78, 0.97, 0.015, 0.1, 0.83}, false, true, "84 to 168"},
        {16, {84}, {168, 0.78, 0.97, 0.0155, 0.1, 0.83}, false, false, "residual above 0.015"},
        {17, {70}, {140, 0.6705, 0.8805, 0.0245, 0.6605, 0.1, 0.4805}, false, true, "70 to 140"},
        {17, {70}, {140, 0.6705, 0.8805, 0.0255, 0.6605, 0.1, 0.4805}, false, false, "residual not lower"},
        {18, {70}, {140, 0.6605, 0.98, 0.022, 0.6205, 0.72, 0.99}, false, true, "70 to 140 anchored"},
        {18, {70}, {140, 0.6605, 0.98, 0.022, 0.6205, 0.715, 0.99}, false, false, "meter confidence short"},
        {19, {72}, {144, 0.6305, 0.8805, 0.0595, 0.1, 0.7805, 0.98}, true, true, "triplet hint present"},
        {19, {72}, {144, 0.6305, 0.8805, 0.0595, 0.1, 0.7805, 0.98}, false, false, "no triplet hint"},
        {20, {75}, {150, 0.5905, 0.8805, 0.0285, 0.1, 0.83, 0.99}, false, true, "75 to 150"},
        {20, {77}, {155.1, 0.9, 0.95, 0.01, 0.9, 0.9, 0.99}, false, false, "candidate above 155"},
        {21, {100}, {150, 0.6825, 0.8705, 0.0315}, false, true, "100 to 150"},
        {21, {100}, {156, 0.9, 0.95, 0.01}, false, false, "ratio 1.56"},
        {22, {94}, {141, 0.6, 0.93, 0.05, 0.1, 0.1, 0.8}, false, true, "94 to 141"},
        {22, {95.6}, {141, 0.9, 0.95, 0.01, 0.9, 0.9, 0.9}, false, false, "best above 95.5"},
        {23, {120, 0.7, 0.9, 0.03, 0.7, 0.7, 0.22}, {100, 0.6355, 0.8205, 0.0495, 0.1, 0.1, 0.4705}, false, true,
            "better anchored, any ratio"},
        {23, {120, 0.7, 0.9, 0.03, 0.7, 0.7, 0.225}, {100, 0.9, 0.95, 0.01, 0.9, 0.9, 0.9}, false, false,
            "best anchor above 0.22"},
        {24, {130}, {195, 0.6155, 0.7805, 0.0595, 0.1, 0.1, 0.82}, false, true, "130 to 195"},
        {24, {130}, {195, 0.6155, 0.7805, 0.0595, 0.1, 0.1, 0.815}, false, false, "anchor below 0.82"},
        {25, {78}, {117, 0.6925, 0.8805, 0.0345, 0.6805}, false, true, "three-beat 78 to 117"},
        {25, {78}, {117, 0.6925, 0.8805, 0.0345, 0.6795}, false, false, "beat confidence short"},
        {26, {70}, {210, 0.45, 0.7, 0.9, 0.0, 0.0, 0.0}, false, true, "triple time"},
        {26, {70}, {227.5, 0.9, 0.95, 0.01}, false, false, "ratio 3.25"},
        {26, {80}, {240, 0.9, 0.95, 0.01}, false, false, "best not below 80"},
    };
    for (const Case& c : cases) {
        // A non-fatal check, so one run reports all rows that disagree, with their rule number and
        // description.
        EXPECT_EQ(ruleHolds(c.rule, c.t, c.w, c.hint), c.holds) << "rule " << c.rule << ": " << c.what;
    }
}

TEST(BeatwrightMeterPathFit, RulesApplyOnlyOnTheirPath)
{
    // Rule 26 (three-beat path): triple time from below 80.
    EXPECT_EQ(BeatwrightOverrideRuleMatching(fitOf({70}), fitOf({210, 0.5, 0.8}), 3, false), 26);
    // The same pair as above, 210 / 70 = 3, on the other path. The result 0 means that no rule of
    // that path matched, which is why rule numbers cannot start at 0.
    EXPECT_EQ(BeatwrightOverrideRuleMatching(fitOf({70}), fitOf({210, 0.5, 0.8}), 4, false), 0);
    // Rule 21 (four-beat path) never applies on the three-beat path.
    EXPECT_EQ(BeatwrightOverrideRuleMatching(fitOf({100}), fitOf({150, 0.69, 0.9}), 4, false), 21);
    EXPECT_EQ(BeatwrightOverrideRuleMatching(fitOf({100}), fitOf({150, 0.69, 0.9}), 3, false), 0);
}

TEST(BeatwrightMeterPathFit, SettingsAndSearchRange)
{
    // An empty configuration falls back to built-in values, which are not the same as the default
    // configuration: phaseSteps is 18 here but 14 there.
    const BeatwrightGridSearchSettings fallback = BeatwrightGridSearchSettingsFor(BeatwrightJSON::object());
    EXPECT_EQ(fallback.phaseSteps, 18);
    EXPECT_EQ(fallback.fitIterations, 3);
    EXPECT_EQ(fallback.radiusRatio, 0.18);
    EXPECT_EQ(fallback.supportThreshold, 0.4);
    EXPECT_EQ(fallback.residualSoftLimit, 0.1);
    EXPECT_EQ(BeatwrightGridSearchSettingsFor(BeatwrightAnalyzer::defaultConfiguration()).phaseSteps, 14);

    // Values below the minimum are raised instead of rejected: 3 phase steps become 8, and 0
    // iterations become 1.
    BeatwrightJSON c = BeatwrightJSON::object();
    c["phaseSteps"] = 3;
    c["fitIterations"] = 0;
    c["residualSoftLimit"] = 0.0;
    const BeatwrightGridSearchSettings low = BeatwrightGridSearchSettingsFor(c);
    EXPECT_EQ(low.phaseSteps, 8);
    EXPECT_EQ(low.fitIterations, 1);
    EXPECT_EQ(low.residualSoftLimit, 0.1);
    // Zero and negative limits are replaced by 0.1, whereas a small positive one such as 0.05 is
    // kept. This is a substitution and not a lower bound of 0.1.
    EXPECT_EQ(BeatwrightEffectiveResidualSoftLimit(-2.0), 0.1);
    EXPECT_EQ(BeatwrightEffectiveResidualSoftLimit(0.05), 0.05);

    struct Case {
        double bpm;
        bool searched;
    };
    // Both ends of the range from 40 to 220 BPM are included, and a tempo that is not a number is
    // refused.
    for (const Case& c : {Case{40.0, true}, Case{220.0, true}, Case{39.999, false}, Case{220.001, false},
             Case{std::nan(""), false}, Case{120.0, true}}) {
        EXPECT_EQ(BeatwrightHypothesisSearchable(c.bpm), c.searched) << c.bpm;
    }
}

TEST(BeatwrightMeterPathFit, SelectionKeepsTheFirstOfEqualScoresAndTwentySummaryEntries)
{
    // Without any fits there is nothing to select, and the result is null, not an empty fit.
    EXPECT_FALSE(BeatwrightSelectMeterPathFit({}, {}, 4, {}));

    std::vector<BeatwrightGlobalFitPtr> fits;
    for (int i = 0; i < 25; ++i) {
        // Tempi 150..174 (no override applies among them), scores rising then one tie at the top.
        fits.push_back(candidateFit(150.0 + i, 0.3 + 0.01 * (i % 12)));
    }
    const auto best = BeatwrightSelectMeterPathFit(fits, summaryOf(fits), 4, {});
    ASSERT_TRUE(best);
    EXPECT_EQ(best, fits[11]); // 0.41 reached first at position 11, again at 23
    // The 25 entries are cut to 20 after sorting, so the lowest scores are the ones dropped. The
    // check is fatal because the loop below indexes all 20.
    ASSERT_EQ(best->hypothesisSummary.size(), 20u);
    for (size_t i = 1; i < 20; ++i) {
        EXPECT_GE(
            best->hypothesisSummary[i - 1]["score"].get<double>(), best->hypothesisSummary[i]["score"].get<double>());
    }
    EXPECT_EQ(best->hypothesisSummary[0]["bpm"], 161.0);
    EXPECT_EQ(best->hypothesisSummary[1]["bpm"], 173.0); // equal scores keep their build order
}

TEST(BeatwrightMeterPathFit, FirstSatisfyingCandidateInScoreOrderReplacesTheBest)
{
    const auto best = std::make_shared<BeatwrightGlobalFit>(fitOf({65, 0.7}));
    const auto lower = std::make_shared<BeatwrightGlobalFit>(fitOf({130, 0.64, 0.85, 0.05}));
    const auto higher = std::make_shared<BeatwrightGlobalFit>(fitOf({131, 0.66, 0.85, 0.05}));
    // The weaker candidate stands first in the list on purpose. Both are about twice 65 BPM, so a
    // search in list order would return lower, and only a search by falling score returns higher.
    const std::vector<BeatwrightGlobalFitPtr> fits = {best, lower, higher};
    EXPECT_EQ(BeatwrightSelectMeterPathFit(fits, summaryOf(fits), 4, {}), higher);

    // With a triplet hint, rule 1 is off and the slow best is read as triplets.
    auto support = std::make_shared<BeatwrightRouteGridSupport>();
    // Four beats 0.9375 s apart, which is 60 / 64, so they match the slow fit at 64 BPM. The
    // expected count is 5, one more than the beats present, to show that it is scaled by itself
    // and not recounted from the times.
    support->beatTimesAbsoluteData = {10.0, 10.9375, 11.875, 12.8125};
    support->beatTimesRelativeData = {0.0, 0.9375, 1.875, 2.8125};
    support->beatIndicesData = {10, 11, 12, 13};
    support->beatWeightsData = {1.0f, 0.5f, 0.5f, 1.0f};
    support->expectedBeatCount = 5;
    const auto slow = candidateFit(64.0, 0.7, {support});
    // The hint of 192 BPM is three times 64. The 130 BPM candidate is offered as well, to show
    // that the doubling does not win once the hint is there.
    const auto tripled = BeatwrightSelectMeterPathFit({slow, lower}, summaryOf({slow, lower}), 4, {192.0});
    // Selection returns the same object and changes it in place, so slow itself now reads 192 BPM,
    // and support holds the tripled beats.
    ASSERT_EQ(tripled, slow);
    EXPECT_DOUBLE_EQ(tripled->bpm, 192.0);
    EXPECT_DOUBLE_EQ(tripled->intervalSeconds, 0.9375 / 3.0);
    EXPECT_EQ(support->beatTimesAbsoluteData.size(), 12u);
    EXPECT_EQ(support->beatTimesRelativeData.size(), 12u);
    // An old index n becomes 3n, 3n + 1 and 3n + 2: beat 10 gives 30, 31 and 32, and beat 13 ends
    // at 41. The last beat is divided too, although no beat follows it.
    EXPECT_EQ(support->beatIndicesData, (std::vector<int64_t>{30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41}));
    // The weights are not expanded with the times. After tripling there are 12 times but 4
    // weights, so a position in one list does not apply to the other.
    EXPECT_EQ(support->beatWeightsData.size(), 4u);
    EXPECT_EQ(support->expectedBeatCount, 15);
    EXPECT_DOUBLE_EQ(support->beatTimesAbsoluteData[1], 10.3125);
    // Position 5 is the last third of the second beat: 5 = 3 * 1 + 2, hence 0.9375 + 2 * 0.3125 =
    // 1.5625 s.
    EXPECT_DOUBLE_EQ(support->beatTimesRelativeData[5], 0.9375 + 2 * 0.3125);
    EXPECT_EQ(tripled->hypothesisSummary[0]["bpm"], 64.0); // the summary keeps the values it was built with
}

TEST(BeatwrightMeterPathFit, ClickTrackSegmentsFitTheirGrid)
{
    EXPECT_FALSE(BeatwrightEvaluateMeterPath({}, 4, BeatwrightAnalyzer::defaultConfiguration()));

    const BeatwrightSegmentList segments = clickSegments(120.0);
    const auto fit = BeatwrightEvaluateMeterPath(segments, 4, BeatwrightAnalyzer::defaultConfiguration());
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->bpm, 120.0, 0.05);
    EXPECT_NEAR(fit->intervalSeconds, 0.5, 0.0002);
    EXPECT_EQ(fit->meterNumerator, 4);
    EXPECT_EQ(fit->selectedSupports.size(), 4u);
    EXPECT_GT(fit->supportRatio, 0.9);
    EXPECT_LT(fit->globalGridResidual, 0.01);
    EXPECT_GT(fit->score, 0.6);
    // The per-beat residuals are still empty after path evaluation, so callers must not expect
    // them from this step.
    EXPECT_EQ(fit->beatResidualsMilliseconds.size(), 0u);
    ASSERT_FALSE(fit->hypothesisSummary.empty());
    EXPECT_LE(fit->hypothesisSummary.size(), 20u);
    EXPECT_EQ(fit->hypothesisSummary[0]["meter"], "4/4");
    EXPECT_EQ(fit->hypothesisSummary[0]["score"].get<double>(), fit->score);

    // Phase within a frame of the beats at 0, 0.5, 1 …
    const double phase = std::fmod(std::fmod(fit->phaseSeconds, 0.5) + 0.5, 0.5);
    EXPECT_LT(std::min(phase, 0.5 - phase), 0.006);

    // A residual soft limit of 0 scores like the fallback 0.1, not as a perfect residual.
    BeatwrightJSON zero = BeatwrightAnalyzer::defaultConfiguration();
    zero["residualSoftLimit"] = 0.0;
    BeatwrightJSON tenth = BeatwrightAnalyzer::defaultConfiguration();
    tenth["residualSoftLimit"] = 0.1;
    const auto withZero = BeatwrightEvaluateMeterPath(clickSegments(120.0), 4, zero);
    const auto withTenth = BeatwrightEvaluateMeterPath(clickSegments(120.0), 4, tenth);
    ASSERT_TRUE(withZero && withTenth);
    // Exact equality is intended: both runs should end up with the same limit and so do the same
    // arithmetic.
    EXPECT_EQ(withZero->score, withTenth->score);

    // Routes without tracking give no hypotheses.
    BeatwrightSegmentList untracked = clickSegments(120.0, 2);
    for (auto& s : untracked) {
        s->routes[0]->trackingResult = nullptr;
    }
    EXPECT_FALSE(BeatwrightEvaluateMeterPath(untracked, 4, BeatwrightAnalyzer::defaultConfiguration()));

    // The three-beat path has no source-anchor alignment.
    const auto three = BeatwrightEvaluateMeterPath(clickSegments(120.0), 3, BeatwrightAnalyzer::defaultConfiguration());
    ASSERT_TRUE(three);
    EXPECT_EQ(three->sourceAnchorAlignment, 0.0);
    EXPECT_EQ(three->meterNumerator, 3);
}

namespace {

// Segments whose activation beats at `beatBPM` while their trackers followed something else and
// report `trackedBPM`: soft attacks the trackers miss, which the whole track's pulse still shows.
BeatwrightSegmentList missedBeatSegments(double beatBPM, double trackedBPM)
{
    BeatwrightSegmentList list;
    const double interval = 60.0 / beatBPM;
    const double trackedInterval = 60.0 / trackedBPM;
    for (size_t i = 0; i < 4; ++i) {
        const double start = static_cast<double>(i) * 12.0;
        // Time from the segment start to the first beat of one grid that runs through the whole
        // track. At 122 BPM and a start of 12 s, 24.4 intervals have passed, so the 25th beat
        // falls at 12.295 s and the offset is 0.295 s. Subtracting 1e-9 stops a rounding error
        // just above a whole number from skipping a beat that lies on the start.
        const double firstBeat = std::ceil(start / interval - 1e-9) * interval - start;
        RouteSpec spec;
        spec.trackedBPM = trackedBPM;
        spec.activation = beatCurve(10.0, interval, firstBeat, 0.05f);
        // The tracked beats restart at 0 in each segment instead of following the track. At 157
        // BPM, 12 s hold 31.4 intervals, so the tracked grids of neighbouring segments do not line
        // up, unlike the activation beats.
        for (double t = 0.0; t < 10.0; t += trackedInterval) {
            spec.beatTimes.push_back(t);
        }
        auto seg = segment(i, start, 10.0);
        list.push_back(segmentWith(seg, {route(seg, spec)}));
    }
    return list;
}

} // namespace

TEST(BeatwrightMeterPathFit, ASoftPulseThatTheTrackersMissedIsSearchedAtItsPeriod)
{
    const BeatwrightJSON configuration = BeatwrightAnalyzer::defaultConfiguration();
    struct Case {
        double beat;
        double tracked;
        double pulse; // the soft pulse's period, 0: none
        double expected; // the path's tempo, 0: the reading without the pulse
        int64_t meter;
        const char* what;
    };
    const Case cases[] = {
        {120.0, 157.0, 0.0, 0.0, 4, "no soft pulse: the trackers' reading"},
        {120.0, 157.0, 119.7, 120.0, 4, "the pulse's period"},
        {120.0, 157.0, 59.9, 120.0, 4, "half the beat: the grid at twice the pulse"},
        {120.0, 157.0, 119.7, 60.0, 3, "the three-beat path (its grid on every other beat)"},
        {120.0, 120.0, 119.7, 0.0, 4, "the reading already beats at the pulse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BeatwrightSegmentList segments = missedBeatSegments(c.beat, c.tracked);
        // The baseline without a pulse. Both runs read the same segments, so a difference between
        // them comes from the pulse.
        const auto plain = BeatwrightEvaluateMeterPath(segments, c.meter, configuration);
        std::vector<BeatwrightGlobalFitPtr> candidates;
        const auto fit = BeatwrightEvaluateMeterPath(segments, c.meter, configuration, nullptr, &candidates, c.pulse);
        ASSERT_TRUE(plain && fit);
        // In these rows the pulse must change nothing, so tempo and score are compared exactly,
        // without a tolerance.
        if (c.expected == 0.0) {
            EXPECT_EQ(fit->bpm, plain->bpm);
            EXPECT_EQ(fit->score, plain->score);
            continue;
        }
        // Confirms that the row tests something: if the plain reading already beat at the pulse,
        // the expected tempo would be no proof that the pulse was used.
        EXPECT_FALSE(BeatwrightBeatsAtPulsePeriod(c.pulse, plain->bpm)) << plain->bpm;
        EXPECT_NEAR(fit->bpm, c.expected, 0.5);
        for (const auto& candidate : candidates) {
            // The pulse limits the whole candidate list and not just the winner, so later steps
            // that read the candidates see no tempo from outside it.
            EXPECT_TRUE(BeatwrightBeatsAtPulsePeriod(c.pulse, candidate->bpm)) << candidate->bpm;
        }
    }
}

TEST(BeatwrightMeterPathFit, APulseNoGridBeatsAtLeavesThePathsOwnReading)
{
    // No grid beats at 500 BPM, nor at 250 or 1,000 (outside the search): the readings stay the
    // path's own, for the pulse rule to turn down.
    const BeatwrightJSON configuration = BeatwrightAnalyzer::defaultConfiguration();
    const BeatwrightSegmentList segments = clickSegments(120.0);
    std::vector<BeatwrightGlobalFitPtr> plainCandidates;
    const auto plain = BeatwrightEvaluateMeterPath(segments, 4, configuration, nullptr, &plainCandidates);
    std::vector<BeatwrightGlobalFitPtr> candidates;
    const auto fit = BeatwrightEvaluateMeterPath(segments, 4, configuration, nullptr, &candidates, 500.0);
    ASSERT_TRUE(plain && fit);
    EXPECT_EQ(fit->bpm, plain->bpm);
    EXPECT_EQ(fit->score, plain->score);
    // Equal counts show that the candidates were not filtered down to an empty list by a pulse
    // that none of them can meet.
    EXPECT_EQ(candidates.size(), plainCandidates.size());
}

TEST(BeatwrightMeterPathFit, APulsePeriodIsItsTempoTwiceOrHalfWithinFourPercent)
{
    struct Case {
        double period;
        double grid;
        bool beats;
    };
    // The tolerance is relative to the period: 124.4 / 119.7 = 1.039 passes and 124.6 / 119.7 =
    // 1.041 does not. Ratios of 3/2 (179.6) and 2/3 (79.8) are refused, as only the tempo itself,
    // its double and its half count. Zero, infinite and not-a-number inputs give false.
    const Case cases[] = {{119.7, 119.7, true}, {119.7, 124.4, true}, {119.7, 124.6, false}, {119.7, 59.9, true},
        {119.7, 239.4, true}, {119.7, 157.0, false}, {119.7, 179.6, false}, {119.7, 79.8, false}, {0.0, 120.0, false},
        {119.7, 0.0, false}, {119.7, std::nan(""), false}, {std::numeric_limits<double>::infinity(), 120.0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(BeatwrightBeatsAtPulsePeriod(c.period, c.grid), c.beats) << c.period << " " << c.grid;
    }
}

TEST(BeatwrightMeterPathFit, OnlyASoftPulseOfABeatsPeriodIsSearched)
{
    struct Case {
        bool soft;
        double period;
        double searched;
        const char* what;
    };
    // The result is the period itself or 0 for no search, the same meaning that 0 has as the pulse
    // given to BeatwrightEvaluateMeterPath. The lower bound of 60 BPM applies only here: the
    // earlier test passes 59.9 directly and it does steer the search.
    const Case cases[] = {{true, 119.7, 119.7, "a beat's period"}, {true, 60.0, 60.0, "the slowest searched"},
        {true, 59.9, 0.0, "half a bar or a bar"}, {true, 46.0, 0.0, "a bar"}, {false, 119.7, 0.0, "no soft pulse"},
        {true, std::numeric_limits<double>::infinity(), 0.0, "no period"}};
    for (const Case& c : cases) {
        BeatwrightPulseEvidence evidence;
        evidence.softPulse = c.soft;
        // Stays false in all rows, including those that return a period, so the search depends on
        // softPulse and not on this flag.
        evidence.hasPulse = false;
        evidence.periodBPM = c.period;
        EXPECT_EQ(BeatwrightSoftPulseSearchedBPM(evidence), c.searched) << c.what;
    }
}

/*
 * Finds the beat grid of one meter path. Tempo hypotheses each seed a search from several phases;
 * a search matches the routes to a grid, keeps the strongest route of a segment and refits
 * interval and phase by regression, and whatever survives becomes a scored candidate. Selection
 * then starts from the highest score, lets the rule table or the onsets move it to a related
 * tempo, and may split its beats into triplets. Candidates are shared pointers, so what selection
 * changes in the winner also shows in the candidate list handed to the caller. The call after
 * calibration needs that same list, and reuses the double-tempo test of selection.
 */
#include "analysis/tempo/BeatwrightMeterPathFit.h"

#include <algorithm>
#include <cmath>

#include "analysis/tempo/BeatwrightConfiguration.h"
#include "analysis/tempo/BeatwrightGridMatching.h"
#include "analysis/tempo/BeatwrightHypotheses.h"
#include "analysis/tempo/BeatwrightPulseEvidence.h"

namespace {

// Floor for weight sums used as divisors, so that an empty or vanishing sum gives 0 instead of a
// division by zero.
constexpr double kPathFitEpsilon = 2.220446049250313e-16;
constexpr double kInf = std::numeric_limits<double>::infinity();
// A candidate at twice the best fit's tempo (within the family tolerance of the double) that may
// take its place when the onsets pulse at that tempo: how much lower its score and support may be.
constexpr double kTwiceTheTempoTolerance = 0.08;
constexpr double kTwiceTheTempoScoreMargin = 0.1;
constexpr double kTwiceTheTempoSupportMargin = 0.1;
// Readings within 3.5 % of each other are one tempo layer (as calibration counts them).
constexpr double kSameLayerTolerance = 0.035;

using Kind = BeatwrightRuleRatio::Kind;
using Fit = BeatwrightGlobalFit;

// Both ends belong to the range, so rules that meet at a value, such as 60 to 80 and 80 to 100,
// both accept a best fit at exactly 80.
BeatwrightRuleRange between(double low, double high)
{
    return {low, high, false, false};
}

// The end itself is left out: below(70) takes 69.99 but not 70.
BeatwrightRuleRange below(double high)
{
    return {-kInf, high, false, true};
}

// Strict like below(): above(170) rejects a best fit at exactly 170.
BeatwrightRuleRange above(double low)
{
    return {low, kInf, true, false};
}

const BeatwrightRuleRange anyBPM = {};

// The tolerance is absolute, in units of the ratio: near(2, 0.08) takes 1.92 to 2.08, near(3,
// 0.24) takes 2.76 to 3.24.
BeatwrightRuleRatio near(double centre, double tolerance)
{
    return {Kind::Near, centre, tolerance};
}

BeatwrightRuleRatio ratioBetween(double low, double high)
{
    return {Kind::Between, low, high};
}

const BeatwrightRuleRatio anyRatio = {};

// The first of `byScore` (highest score first) at twice the tempo of `slower` whose grid is nearly
// as good, or none.
BeatwrightGlobalFitPtr twiceTheTempoCandidate(const Fit& slower, const std::vector<BeatwrightGlobalFitPtr>& byScore)
{
    // The first hit is returned, so it is the caller's descending order that makes this the
    // best-scoring candidate. An unsorted list would give an arbitrary one.
    for (const auto& candidate : byScore) {
        // For a slower fit at 70 BPM this admits 134.4 to 145.6. The floor of 0.001 keeps a zero
        // tempo from dividing by zero.
        if (std::fabs(candidate->bpm / std::max(slower.bpm, 0.001) - 2.0) <= kTwiceTheTempoTolerance
            && candidate->score >= slower.score - kTwiceTheTempoScoreMargin
            && candidate->supportRatio >= slower.supportRatio - kTwiceTheTempoSupportMargin) {
            return candidate;
        }
    }
    return nullptr;
}

} // namespace

// A NaN fails both comparisons, so it lies in no range, not even the open one that stands for any
// tempo.
bool BeatwrightRuleRange::contains(double value) const
{
    const bool lowOK = lowStrict ? value > low : value >= low;
    const bool highOK = highStrict ? value < high : value <= high;
    return lowOK && highOK;
}

bool BeatwrightRuleRatio::matches(double ratio) const
{
    switch (kind) {
    case Kind::Any:
        return true;
    case Kind::Near:
        return std::fabs(ratio - a) <= b;
    case Kind::Between:
        return ratio >= a && ratio <= b;
    }
    // Reached only if kind holds a value outside the enumeration; the rule then does not apply.
    return false;
}

// T is the current best fit, W the candidate that may replace it, H the triplet hint. Thresholds
// written as T plus or minus a margin are relative to the best fit, bare numbers are absolute
// demands. The table is built on the first call and shared afterwards. Order decides which number
// is reported when several rules hold; selection only asks whether the number is 0.
const std::vector<BeatwrightOverrideRule>& BeatwrightOverrideRules()
{
    static const std::vector<BeatwrightOverrideRule> rules = {
        {1, 4, below(70), anyBPM, near(2, 0.18),
            [](const Fit& T, const Fit& W, bool H) {
                // A very slow best fit gives way more easily: at 55 BPM the double may score 0.085
                // lower, at 65 BPM only 0.065 lower, with the residual margin shrinking from 0.045
                // to 0.028 in the same way.
                const double s1 = T.bpm < 60 ? 0.085 : 0.065;
                const double g1 = T.bpm < 60 ? 0.045 : 0.028;
                // With a triplet hint the best fit is left alone here: doubling a reading of 60 to
                // 75 BPM would carry it out of the range in which selection splits beats into
                // triplets.
                return !H
                    && ((W.score >= T.score - s1 && W.globalGridResidual <= T.globalGridResidual + g1
                            && W.supportRatio >= T.supportRatio - 0.06)
                        || (W.score >= T.score - 0.03 && W.globalGridResidual <= T.globalGridResidual - 0.004));
            }},
        {2, 4, between(80, 100), anyBPM, near(2, 0.08),
            [](const Fit& T, const Fit& W, bool) {
                // The residual is a fraction of the beat, so the same error in seconds counts
                // twice as much at twice the tempo. Asking for a lower figure here means the error
                // in seconds must fall to less than half.
                return W.score >= T.score - 0.03 && W.supportRatio >= T.supportRatio - 0.03
                    && W.globalGridResidual <= T.globalGridResidual - 0.0005
                    && W.beatConfidence >= T.beatConfidence - 0.02 && W.meterConfidence >= T.meterConfidence - 0.02;
            }},
        {3, 4, between(60, 70), between(90, 105), ratioBetween(1.46, 1.54),
            [](const Fit& T, const Fit& W, bool) {
                return W.score >= T.score - 0.02 && W.supportRatio >= T.supportRatio - 0.02
                    && W.globalGridResidual <= T.globalGridResidual + 0.003
                    && W.beatConfidence >= T.beatConfidence - 0.02 && W.meterConfidence >= T.meterConfidence - 0.02;
            }},
        {4, 4, between(60, 80), anyBPM, ratioBetween(1.46, 1.54),
            [](const Fit& T, const Fit& W, bool) {
                return W.score >= T.score - 0.04 && W.supportRatio >= T.supportRatio - 0.03
                    && W.globalGridResidual <= T.globalGridResidual + 0.002
                    && W.sourceAnchorAlignment >= T.sourceAnchorAlignment + 0.04;
            }},
        {5, 4, between(60, 80), between(90, 110), ratioBetween(1.46, 1.54),
            [](const Fit& T, const Fit& W, bool) {
                // Accepts a larger loss of score and residual than the rule before it, in exchange
                // for a nearly full anchor alignment and a bounded candidate tempo.
                return W.sourceAnchorAlignment >= 0.96 && W.sourceAnchorAlignment >= T.sourceAnchorAlignment + 0.045
                    && W.score >= T.score - 0.07 && W.supportRatio >= T.supportRatio - 0.02
                    && W.globalGridResidual <= T.globalGridResidual + 0.018;
            }},
        {6, 4, between(80, 86.5), between(122, 129.5), ratioBetween(1.46, 1.54),
            [](const Fit& T, const Fit& W, bool) {
                return W.score >= T.score - 0.01 && W.supportRatio >= T.supportRatio - 0.02
                    && W.globalGridResidual <= T.globalGridResidual - 0.001
                    && W.beatConfidence >= T.beatConfidence - 0.06 && W.meterConfidence >= T.meterConfidence - 0.06
                    && W.sourceAnchorAlignment >= 0.96;
            }},
        {7, 4, between(66, 69), between(133, 137.5), near(2, 0.08),
            [](const Fit&, const Fit& W, bool) {
                // The best fit's own figures play no part: inside these narrow tempo windows the
                // candidate has to meet absolute levels only.
                return W.score >= 0.76 && W.supportRatio >= 0.98 && W.meterConfidence >= 0.8
                    && W.globalGridResidual <= 0.02;
            }},
        {8, 4, between(72, 75.5), between(108, 112), ratioBetween(1.46, 1.54),
            [](const Fit& T, const Fit& W, bool) {
                return T.sourceAnchorAlignment >= 0.99 && W.sourceAnchorAlignment >= 0.99 && W.score >= 0.62
                    && W.supportRatio >= 0.97 && W.meterConfidence >= 0.72 && W.globalGridResidual <= 0.085;
            }},
        {9, 4, between(72, 75), between(109.5, 111.5), ratioBetween(1.46, 1.54),
            [](const Fit& T, const Fit& W, bool) {
                // The best fit must itself sit loosely, at least 0.045 of a beat off, before this
                // reading may take over.
                return W.score >= T.score - 0.03 && W.supportRatio >= 0.97 && W.sourceAnchorAlignment >= 0.99
                    && W.beatConfidence >= T.beatConfidence + 0.02 && T.globalGridResidual >= 0.045
                    && W.globalGridResidual <= 0.075;
            }},
        {10, 4, between(74, 76.5), between(111.5, 114.8), ratioBetween(1.48, 1.52),
            [](const Fit& T, const Fit& W, bool) {
                return W.score >= T.score - 0.015 && W.supportRatio >= T.supportRatio + 0.04
                    && W.beatConfidence >= T.beatConfidence - 0.02
                    && W.sourceAnchorAlignment >= T.sourceAnchorAlignment - 0.02
                    && W.globalGridResidual <= T.globalGridResidual + 0.018;
            }},
        {11, 4, between(75, 80.5), between(116, 120.5), ratioBetween(1.46, 1.54),
            [](const Fit&, const Fit& W, bool) {
                return W.score >= 0.56 && W.supportRatio >= 0.88 && W.sourceAnchorAlignment >= 0.9
                    && W.globalGridResidual <= 0.055;
            }},
        {12, 4, between(80, 95), anyBPM, near(2, 0.08),
            [](const Fit& T, const Fit& W, bool) {
                return W.score >= T.score - 0.02 && W.supportRatio >= T.supportRatio - 0.02
                    && W.globalGridResidual <= T.globalGridResidual + 0.0015
                    && W.sourceAnchorAlignment >= T.sourceAnchorAlignment + 0.12;
            }},
        {13, 4, above(170), anyBPM, near(0.5, 0.08),
            [](const Fit& T, const Fit& W, bool) {
                // The one rule whose ratio centres on half the tempo. For a best fit at 180 BPM it
                // admits 75.6 to 104.4, and it gives away very little score or support.
                return W.score >= T.score - 0.005 && W.supportRatio >= T.supportRatio - 0.01
                    && W.globalGridResidual <= T.globalGridResidual + 0.002
                    && W.beatConfidence >= T.beatConfidence - 0.02 && W.meterConfidence >= T.meterConfidence - 0.04;
            }},
        {14, 4, between(80, 90), between(160, 175), near(2, 0.08),
            [](const Fit& T, const Fit& W, bool) {
                return W.supportRatio >= T.supportRatio + 0.02 && W.score >= T.score - 0.015
                    && W.globalGridResidual <= T.globalGridResidual + 0.01
                    && W.beatConfidence >= T.beatConfidence - 0.03 && W.meterConfidence >= T.meterConfidence - 0.05;
            }},
        {15, 4, between(80, 95), between(170, 185), near(2, 0.08),
            [](const Fit& T, const Fit& W, bool) {
                return W.score >= T.score - 0.1 && W.globalGridResidual <= T.globalGridResidual - 0.0004
                    && W.beatConfidence >= 0.55 && W.meterConfidence >= 0.9;
            }},
        {16, 4, between(79, 88.5), between(158, 176.5), near(2, 0.08),
            [](const Fit&, const Fit& W, bool) {
                return W.score >= 0.78 && W.supportRatio >= 0.97 && W.meterConfidence >= 0.83
                    && W.globalGridResidual <= 0.015;
            }},
        {17, 4, between(68, 72), between(138, 145), near(2, 0.08),
            [](const Fit& T, const Fit& W, bool) {
                return W.score >= T.score - 0.03 && W.supportRatio >= T.supportRatio - 0.02
                    && W.globalGridResidual <= T.globalGridResidual - 0.005
                    && W.beatConfidence >= T.beatConfidence - 0.04
                    && W.sourceAnchorAlignment >= T.sourceAnchorAlignment - 0.02;
            }},
        {18, 4, between(68, 72), between(138, 145), near(2, 0.08),
            [](const Fit& T, const Fit& W, bool) {
                // Same tempo windows as the rule before. That one wants the residual to drop by
                // 0.005; this one takes any residual up to 0.022 if support, anchors and meter are
                // strong in absolute terms.
                return W.supportRatio >= 0.98 && W.sourceAnchorAlignment >= 0.99 && W.score >= T.score - 0.04
                    && W.globalGridResidual <= 0.022 && W.meterConfidence >= 0.72
                    && W.beatConfidence >= T.beatConfidence - 0.08;
            }},
        {19, 4, between(68, 75), between(138, 148), near(2, 0.08),
            [](const Fit& T, const Fit& W, bool H) {
                // The only rule that requires the triplet hint. Its candidate lies at 138 BPM or
                // more, so choosing it also keeps the triplet split from running on the winner.
                return H && W.score >= T.score - 0.07 && W.supportRatio >= T.supportRatio - 0.02
                    && W.meterConfidence >= T.meterConfidence + 0.08 && W.sourceAnchorAlignment >= 0.98
                    && W.globalGridResidual <= T.globalGridResidual + 0.03;
            }},
        {20, 4, between(73, 77), between(145, 155), near(2, 0.08),
            [](const Fit& T, const Fit& W, bool) {
                return W.score >= T.score - 0.11 && W.supportRatio >= T.supportRatio - 0.02
                    && W.globalGridResidual <= T.globalGridResidual - 0.001 && W.meterConfidence >= 0.83
                    && W.sourceAnchorAlignment >= 0.99;
            }},
        {21, 4, between(90, 110), anyBPM, ratioBetween(1.45, 1.55),
            [](const Fit& T, const Fit& W, bool) {
                return W.score >= T.score - 0.018 && W.supportRatio >= T.supportRatio - 0.03
                    && W.globalGridResidual <= T.globalGridResidual + 0.002;
            }},
        {22, 4, between(92, 95.5), between(139, 141.5), ratioBetween(1.46, 1.54),
            [](const Fit&, const Fit& W, bool) {
                return W.score >= 0.6 && W.supportRatio >= 0.93 && W.sourceAnchorAlignment >= 0.8
                    && W.globalGridResidual <= 0.05;
            }},
        {23, 4, between(90, 130), between(90, 150), anyRatio,
            [](const Fit& T, const Fit& W, bool) {
                // No ratio is asked for, so the candidate may even be slower. The anchors decide:
                // with the best fit at 0.2, the candidate needs at least 0.45.
                return T.sourceAnchorAlignment <= 0.22 && W.sourceAnchorAlignment >= T.sourceAnchorAlignment + 0.25
                    && W.score >= T.score - 0.065 && W.supportRatio >= T.supportRatio - 0.08
                    && W.globalGridResidual <= T.globalGridResidual + 0.02;
            }},
        {24, 4, between(120, 145), between(180, 220), ratioBetween(1.46, 1.54),
            [](const Fit& T, const Fit& W, bool) {
                // The floor of 0.82 rules while the best fit is under 0.66: from 0.5 the candidate
                // needs 0.82, from 0.7 it needs 0.86.
                return W.sourceAnchorAlignment >= std::max(T.sourceAnchorAlignment + 0.16, 0.82)
                    && W.score >= T.score - 0.085 && W.supportRatio >= T.supportRatio - 0.12
                    && W.globalGridResidual <= T.globalGridResidual + 0.03;
            }},
        {25, 3, between(74, 82), between(116, 121), ratioBetween(1.46, 1.54),
            [](const Fit& T, const Fit& W, bool) {
                return W.score >= T.score - 0.008 && W.supportRatio >= T.supportRatio - 0.02
                    && W.globalGridResidual <= T.globalGridResidual + 0.005
                    && W.beatConfidence >= T.beatConfidence - 0.02;
            }},
        {26, 3, below(80), anyBPM, near(3, 0.24),
            [](const Fit&, const Fit& W, bool) { return W.score >= 0.45 && W.supportRatio >= 0.7; }},
    };
    return rules;
}

// Compares one pair only; the caller chooses the order in which candidates are tried. The tempo
// windows and the ratio are tested before the rule's own condition.
int BeatwrightOverrideRuleMatching(
    const BeatwrightGlobalFit& best, const BeatwrightGlobalFit& candidate, int64_t meterNumerator, bool tripletHint)
{
    const double ratio = candidate.bpm / std::max(best.bpm, 0.001);
    // Any meter other than 3 uses the four-beat rules, so a numerator of 6 is looked up as 4.
    const int64_t path = meterNumerator == 3 ? 3 : 4;
    for (const auto& rule : BeatwrightOverrideRules()) {
        if (rule.meterNumerator != path) {
            continue;
        }
        if (rule.bestBPM.contains(best.bpm) && rule.candidateBPM.contains(candidate.bpm) && rule.ratio.matches(ratio)
            && rule.further(best, candidate, tripletHint)) {
            return rule.number;
        }
    }
    return 0;
}

bool BeatwrightHypothesisSearchable(double bpm)
{
    return bpm >= 40.0 && bpm <= 220.0;
}

double BeatwrightEffectiveResidualSoftLimit(double configured)
{
    return configured > 0.0 ? configured : 0.1;
}

BeatwrightGridSearchSettings BeatwrightGridSearchSettingsFor(const BeatwrightJSON& configuration)
{
    BeatwrightGridSearchSettings s;
    // Fewer than 8 starting phases are not accepted, whatever the configuration says.
    s.phaseSteps = std::max<int64_t>(8, BeatwrightConfigurationInteger(configuration, "phaseSteps", 18));
    // At least one pass is needed: without one no support would be selected and no hypothesis
    // could give a candidate.
    s.fitIterations = std::max<int64_t>(1, BeatwrightConfigurationInteger(configuration, "fitIterations", 3));
    s.radiusRatio = BeatwrightConfigurationDouble(configuration, "gridSearchRadiusRatio", 0.18);
    s.supportThreshold = BeatwrightConfigurationDouble(configuration, "supportThreshold", 0.4);
    s.residualSoftLimit
        = BeatwrightEffectiveResidualSoftLimit(BeatwrightConfigurationDouble(configuration, "residualSoftLimit", 0.1));
    return s;
}

std::vector<double> BeatwrightMeterPathHypotheses(const BeatwrightSegmentList& segments, int64_t meterNumerator,
    const BeatwrightJSON& configuration, std::vector<double>* tripletHintsOut)
{
    const std::vector<double> clustered = BeatwrightClusteredHypotheses(segments, meterNumerator, configuration);
    // At most one of the two hint lists is filled. For a meter that is neither 3 nor 4 both stay
    // empty and only the clustered hypotheses remain.
    const std::vector<double> tripletHints
        = meterNumerator == 4 ? BeatwrightStrongTripletHintHypotheses(segments) : std::vector<double>{};
    const std::vector<double> threeBeatHints
        = meterNumerator == 3 ? BeatwrightStrongThreeBeatHintHypotheses(segments) : std::vector<double>{};
    std::vector<double> hypotheses;
    for (double value : BeatwrightExpandedHypothesesForMeter(clustered, meterNumerator)) {
        // Drops exact repeats only and keeps the first place of a value, since build order later
        // settles ties between equal scores. Two nearly equal tempos are both searched.
        if (std::find(hypotheses.begin(), hypotheses.end(), value) == hypotheses.end()) {
            hypotheses.push_back(value);
        }
    }
    // Hints come after the clustered hypotheses, so at an equal score a clustered one wins.
    for (double hint : meterNumerator == 4 ? tripletHints : threeBeatHints) {
        BeatwrightAppendHypothesis(hypotheses, hint);
    }
    // Selection looks only at whether this list is empty, not at the tempos in it.
    if (tripletHintsOut != nullptr) {
        *tripletHintsOut = tripletHints;
    }
    return hypotheses;
}

// Works in place, on the fit and on the support records it points to, so whoever else holds those
// pointers sees the tripled grid too. A second call would triple it again.
void BeatwrightSubdivideFitIntoTriplets(BeatwrightGlobalFit& fit)
{
    const double newInterval = fit.intervalSeconds / 3.0;
    // Written as a negation so that a NaN interval is caught as well as zero or a negative one;
    // the fit then stays untouched.
    if (!(newInterval > 0.0)) {
        return;
    }
    std::vector<BeatwrightRouteGridSupportPtr> supports;
    for (const auto& support : fit.selectedSupports) {
        // A support without all three beat lists cannot be split. It stays in the fit as it is,
        // with its expected count unchanged.
        if (!support || support->beatTimesAbsoluteData.empty() || support->beatTimesRelativeData.empty()
            || support->beatIndicesData.empty()) {
            supports.push_back(support);
            continue;
        }
        // The three lists run in parallel. Taking the shortest length keeps time and index paired;
        // surplus entries of a longer list are dropped.
        const size_t n = std::min({support->beatTimesAbsoluteData.size(), support->beatTimesRelativeData.size(),
            support->beatIndicesData.size()});
        std::vector<double> absolute;
        std::vector<double> relative;
        std::vector<int64_t> indices;
        absolute.reserve(3 * n);
        relative.reserve(3 * n);
        indices.reserve(3 * n);
        // With an interval of 0.9 s, a beat at 1.8 s with index 2 becomes beats at 1.8, 2.1 and
        // 2.4 s with indices 6, 7 and 8.
        for (size_t j = 0; j < n; ++j) {
            for (int a = 0; a < 3; ++a) {
                absolute.push_back(support->beatTimesAbsoluteData[j] + a * newInterval);
                relative.push_back(support->beatTimesRelativeData[j] + a * newInterval);
                // Three times the index at a third of the interval is the same distance from the
                // phase, which is why the fit's phase needs no change.
                indices.push_back(3 * support->beatIndicesData[j] + a);
            }
        }
        support->beatTimesAbsoluteData = std::move(absolute);
        support->beatTimesRelativeData = std::move(relative);
        support->beatIndicesData = std::move(indices);
        support->expectedBeatCount *= 3;
        supports.push_back(support);
    }
    fit.intervalSeconds = newInterval;
    fit.bpm = 3.0 * fit.bpm;
    fit.selectedSupports = std::move(supports);
}

BeatwrightGlobalFitPtr BeatwrightEvaluateMeterPath(const BeatwrightSegmentList& segments, int64_t meterNumerator,
    const BeatwrightJSON& configuration, const BeatwrightOnsetSupport* onsets,
    std::vector<BeatwrightGlobalFitPtr>* candidatesOut, double softPulseBPM)
{
    // Cleared before the first early return, so a caller never reads candidates of an earlier
    // call.
    if (candidatesOut != nullptr) {
        candidatesOut->clear();
    }
    std::vector<double> tripletHints;
    const std::vector<double> hypotheses
        = BeatwrightMeterPathHypotheses(segments, meterNumerator, configuration, &tripletHints);
    if (hypotheses.empty()) {
        return nullptr;
    }
    const BeatwrightGridSearchSettings settings = BeatwrightGridSearchSettingsFor(configuration);

    // Every segment counts towards the support ratio, selected or not.
    double totalWeight = 0.0;
    for (const auto& segment : segments) {
        // A segment counts with its best route, at least 0.05. Best scores of 0.8, 0.6 and 0.02
        // give a total of 1.45.
        double best = 0.0;
        for (const auto& route : segment->routes) {
            best = std::max(best, route->baseScore);
        }
        totalWeight += std::max(best, 0.05);
    }

    // Each route's curve is searched for thousands of beat windows below: one window table per
    // route, in the order the loops visit them.
    std::vector<MVCurveWindowMaxima> windowTables;
    for (const auto& segment : segments) {
        for (const auto& route : segment->routes) {
            // A route without features still gets a table, an empty one, because the tables are
            // found by position and a gap would shift all that follow.
            const std::vector<float>* curve
                = route && route->features ? &route->features->fusedActivationData() : nullptr;
            windowTables.emplace_back(curve != nullptr ? curve->data() : nullptr, curve != nullptr ? curve->size() : 0);
        }
    }

    // The two lists run in parallel: entry k of the summary describes candidate k. The pulse
    // filter below relies on this, so they must grow and shrink together.
    std::vector<BeatwrightGlobalFitPtr> candidates;
    std::vector<BeatwrightJSON> summary;
    // Appends to both lists, so it can run a second time with further tempos without losing what
    // the first run found.
    auto search = [&](const std::vector<double>& searched) {
        for (double h : searched) {
            if (!BeatwrightHypothesisSearchable(h)) {
                continue;
            }
            const double seedInterval = 60.0 / h;
            const double basePhase = BeatwrightWeightedCircularPhaseSeconds(segments, seedInterval);
            for (int64_t step = 0; step < settings.phaseSteps; ++step) {
                double interval = seedInterval;
                // The starts divide one beat evenly: at 120 BPM and 18 steps they lie about 0.028
                // s apart. A shift by a whole beat would repeat the first grid, so the last step
                // stops short of it.
                double phase
                    = basePhase + seedInterval * static_cast<double>(step) / static_cast<double>(settings.phaseSteps);
                std::vector<BeatwrightRouteGridSupportPtr> selected;
                double slope = 0.0;
                double intercept = 0.0;
                double residual = 0.0;
                // Each pass matches the routes against the grid the previous pass fitted, while
                // the hypothesis itself stays fixed. Interval and phase thus settle on the beats
                // really found.
                for (int64_t pass = 0; pass < settings.fitIterations; ++pass) {
                    std::vector<BeatwrightRouteGridSupportPtr> supports;
                    // Must start at 0 in every pass, since the routes are visited again from the
                    // first.
                    size_t table = 0;
                    for (const auto& segment : segments) {
                        BeatwrightRouteGridSupportPtr kept;
                        for (const auto& route : segment->routes) {
                            // The table index advances with each route, matched or not. Skipping a
                            // route before this call would pair the later ones with the wrong
                            // curve.
                            auto support = BeatwrightMatchRouteToGrid(route, meterNumerator, h, interval, phase,
                                settings.radiusRatio, &windowTables[table++]);
                            // Only a strictly higher score replaces the kept route, so the earlier
                            // route wins a tie.
                            if (support && (!kept || support->supportScore > kept->supportScore)) {
                                kept = support;
                            }
                        }
                        // The threshold is applied to the winner of the segment. A segment whose
                        // best route falls short takes no part in the regression, yet still weighs
                        // in the total used for the support ratio.
                        if (kept && kept->supportScore >= settings.supportThreshold) {
                            supports.push_back(kept);
                        }
                    }
                    // An interval of 2 s or more, 30 BPM or slower, is refused, as is a NaN. A
                    // failure in a later pass discards the whole start, even if an earlier pass
                    // had succeeded.
                    if (supports.empty() || !BeatwrightWeightedRegression(supports, &slope, &intercept, &residual)
                        || !(slope > 0.0 && slope < 2.0)) {
                        selected.clear();
                        break;
                    }
                    selected = std::move(supports);
                    interval = slope;
                    phase = intercept;
                }
                if (selected.empty()) {
                    continue;
                }

                // Supports are left only when the last pass succeeded, so slope, intercept and
                // residual belong together here. The tempo may have drifted away from the
                // hypothesis that seeded it.
                const double fitBPM = 60.0 / slope;
                double sumW = 0.0;
                double beatFit = 0.0;
                double meter = 0.0;
                double base = 0.0;
                double stability = 0.0;
                double agreement = 0.0;
                double alignment = 0.0;
                for (const auto& s : selected) {
                    const double w = std::max(0.05, s->supportScore);
                    const auto& tracking = s->route->trackingResult;
                    sumW += w;
                    beatFit += w * s->beatFit;
                    // A support without a meter resolution adds 0 but keeps its weight, so it
                    // pulls the average down.
                    meter += w * (s->meterResolution ? s->meterResolution->confidence() : 0.0);
                    base += w * s->route->baseScore;
                    stability += w * s->intervalStability;
                    agreement
                        += w * BeatwrightTrackingAgreement(meterNumerator, fitBPM, tracking ? tracking->bpm() : 0.0);
                    alignment += w
                        * BeatwrightSourceAnchorAlignment(
                            tracking ? tracking->sourceCandidate().get() : nullptr, meterNumerator, fitBPM);
                }
                const bool weighted = sumW > kPathFitEpsilon;
                auto average = [&](double sum) { return weighted ? sum / sumW : 0.0; };
                beatFit = average(beatFit);
                meter = average(meter);
                base = average(base);
                stability = average(stability);
                agreement = average(agreement);
                alignment = average(alignment);
                // With supports of 0.7 and 0.5 against a total of 1.45 the ratio is 1.2 / 1.45,
                // about 0.83. Support scores are set against base scores, so the quotient can pass
                // 1 and is clamped.
                const double supportRatio = BeatwrightClampUnit(sumW / std::max(totalWeight, kPathFitEpsilon));

                auto fit = std::make_shared<BeatwrightGlobalFit>();
                // Turns the residual from seconds into a share of the beat: 0.01 s at an interval
                // of 0.5 s gives 0.02. With a soft limit of 0.1 the term below is then 0.2, which
                // leaves 0.24 of the 0.3 points for a tight grid.
                fit->globalGridResidual = residual / std::max(slope, 0.001);
                const double residualTerm = BeatwrightClampUnit(fit->globalGridResidual / settings.residualSoftLimit);
                // The weights add up to 1.04, so a fit that is near perfect everywhere is capped
                // at 1.
                fit->score = BeatwrightClampUnit(0.18 * supportRatio + 0.3 * (1.0 - residualTerm) + 0.16 * base
                    + 0.14 * beatFit + 0.08 * stability + 0.04 * meter + 0.08 * agreement + 0.06 * alignment);
                // These weights add up to 1. Support counts twice, directly and again through the
                // score.
                fit->confidence = BeatwrightClampUnit(
                    0.22 * supportRatio + 0.56 * fit->score + 0.12 * beatFit + 0.07 * meter + 0.03 * alignment);
                fit->bpm = fitBPM;
                fit->intervalSeconds = slope;
                fit->phaseSeconds = intercept;
                fit->residualSeconds = residual;
                fit->beatConfidence = beatFit;
                fit->meterConfidence = meter;
                fit->supportRatio = supportRatio;
                fit->sourceAnchorAlignment = alignment;
                fit->meterNumerator = meterNumerator;
                fit->selectedSupports = std::move(selected);
                // The entry has to be written before the next line moves the fit away.
                summary.push_back(BeatwrightHypothesisSummaryEntry(*fit, h));
                candidates.push_back(std::move(fit));
            }
        }
    };
    search(hypotheses);

    // On a soft pulse the segments' trackers, which follow attacks, may miss a beat the pulse
    // measure finds in the whole track; a reading of the grid that does not beat at the pulse's
    // period is then no reading of the music. The grid is searched at that period as well, and
    // the readings that beat at it are the path's candidates.
    if (softPulseBPM > 0.0 && !candidates.empty()) {
        const auto onPulse = [softPulseBPM](const BeatwrightGlobalFitPtr& fit) {
            return fit && BeatwrightBeatsAtPulsePeriod(softPulseBPM, fit->bpm);
        };
        // The first of equal scores is taken, the same one selection would start from.
        const BeatwrightGlobalFitPtr highest = *std::max_element(candidates.begin(), candidates.end(),
            [](const auto& a, const auto& b) { return (a ? a->score : -1.0) < (b ? b->score : -1.0); });
        // When the highest score already beats with the pulse nothing is filtered, and readings
        // off the pulse stay candidates.
        if (!onPulse(highest)) {
            std::vector<double> pulseHypotheses;
            // The pulse may be the beat, its double or its half. A pulse at 150 BPM adds 150 and
            // 75, while 300 lies outside the searched range.
            for (const double factor : {1.0, 0.5, 2.0}) {
                if (BeatwrightHypothesisSearchable(factor * softPulseBPM)) {
                    pulseHypotheses.push_back(BeatwrightRoundedBPM(factor * softPulseBPM));
                }
            }
            // Marks where the second search begins, so that its fits can be cut off again if none
            // of the readings beats at the pulse.
            const size_t searchedBefore = candidates.size();
            search(pulseHypotheses);
            std::vector<BeatwrightGlobalFitPtr> kept;
            std::vector<BeatwrightJSON> keptSummary;
            // Runs over both searches, so an earlier reading that beats at the pulse survives
            // beside the new ones. Build order is kept.
            for (size_t k = 0; k < candidates.size(); ++k) {
                if (onPulse(candidates[k])) {
                    kept.push_back(candidates[k]);
                    keptSummary.push_back(summary[k]);
                }
            }
            if (!kept.empty()) {
                candidates = std::move(kept);
                summary = std::move(keptSummary);
            } else {
                // Nothing beats at the pulse: the path keeps its own reading, which the pulse
                // rule then does not confirm.
                candidates.resize(searchedBefore);
                summary.resize(searchedBefore);
            }
        }
    }
    // The winner is one of the candidate objects, not a copy. The list may be moved to the caller
    // only after this call, which still reads it.
    BeatwrightGlobalFitPtr best
        = BeatwrightSelectMeterPathFit(candidates, std::move(summary), meterNumerator, tripletHints, onsets);
    if (candidatesOut != nullptr) {
        *candidatesOut = std::move(candidates);
    }
    return best;
}

// The three-halves rules of the table all stay within these limits, so whatever they accept is
// also put to the onsets during selection.
bool BeatwrightIsThreeHalvesRatio(double ratio)
{
    return ratio >= 1.45 && ratio <= 1.55;
}

BeatwrightGlobalFitPtr BeatwrightSelectMeterPathFit(const std::vector<BeatwrightGlobalFitPtr>& builtCandidates,
    std::vector<BeatwrightJSON> summary, int64_t meterNumerator, const std::vector<double>& tripletHints,
    const BeatwrightOnsetSupport* onsets)
{
    BeatwrightGlobalFitPtr bestFit;
    for (const auto& fit : builtCandidates) {
        if (fit && (!bestFit || fit->score > bestFit->score)) {
            bestFit = fit;
        }
    }
    if (!bestFit) {
        return nullptr;
    }
    // Works on a copy because the sorting below would destroy the caller's build order. Null
    // entries go first, since the comparison reads the scores through the pointers.
    std::vector<BeatwrightGlobalFitPtr> candidates = builtCandidates;
    std::erase(candidates, nullptr);

    // A related reading of the music may beat the highest score.
    const bool tripletHint
        = meterNumerator == 4 && bestFit->bpm >= 60.0 && bestFit->bpm <= 75.0 && !tripletHints.empty();
    // A stable sort leaves equal scores in build order, which makes the choice repeatable.
    std::stable_sort(
        candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a->score > b->score; });
    // Each candidate is held against the fit with the highest score, never against a replacement,
    // so rules cannot chain from one tempo to the next.
    const BeatwrightGlobalFitPtr original = bestFit;
    for (const auto& candidate : candidates) {
        if (candidate == original) {
            continue;
        }
        if (BeatwrightOverrideRuleMatching(*original, *candidate, meterNumerator, tripletHint) == 0) {
            continue;
        }
        // The scores cannot tell a beat from a bar of three spread over two beats; the onsets can:
        // a faster grid with no onsets under its beats is no reading of the music.
        const double ratio = candidate->bpm / std::max(original->bpm, 0.001);
        // A refusal by the onsets drops this candidate only; one with a lower score may still take
        // over. Without onsets the rule alone decides.
        if (onsets != nullptr && BeatwrightIsThreeHalvesRatio(ratio)
            && !onsets->fasterReadingSupported(original->bpm, candidate->bpm)) {
            continue;
        }
        bestFit = candidate;
        break;
    }

    // A grid on every other beat scores as well as one on every beat; onsets as strong halfway
    // between its beats as on them say which one the music plays. The best-scoring candidate at
    // twice the tempo then takes its place, when its grid is nearly as good.
    if (onsets != nullptr && onsets->pulsesAtTwiceTheTempo(bestFit->bpm)) {
        if (BeatwrightGlobalFitPtr faster = twiceTheTempoCandidate(*bestFit, candidates)) {
            bestFit = std::move(faster);
        }
    }

    // The tempo range is checked again because the winner may have changed: a fit doubled from 66
    // to 132 BPM is not split, one still at 66 becomes 198.
    if (meterNumerator == 4 && bestFit->bpm >= 60.0 && bestFit->bpm <= 75.0 && !tripletHints.empty()
        && (onsets == nullptr || onsets->fasterReadingSupported(bestFit->bpm, 3.0 * bestFit->bpm))) {
        // Changes the candidate object itself, so the caller's candidate list shows the tripled
        // tempo as well.
        BeatwrightSubdivideFitIntoTriplets(*bestFit);
    } else if (meterNumerator == 3 && bestFit->bpm < 80.0 && bestFit->supportRatio >= 0.75
        && bestFit->meterConfidence >= 0.4 && BeatwrightTripletSubdivisionEvidenceStrong(bestFit.get())) {
        BeatwrightSubdivideFitIntoTriplets(*bestFit);
    }

    // Each entry needs a numeric score, since reading a missing key of a constant object is not
    // allowed. The entries were written during the search, so a triplet split of the winner does
    // not appear in them.
    std::stable_sort(summary.begin(), summary.end(), [](const BeatwrightJSON& a, const BeatwrightJSON& b) {
        return a["score"].get<double>() > b["score"].get<double>();
    });
    if (summary.size() > 20) {
        summary.resize(20);
    }
    bestFit->hypothesisSummary = std::move(summary);
    return bestFit;
}

// Changes nothing: it returns one of the given candidates for the caller to use, or null when the
// reading should stand.
BeatwrightGlobalFitPtr BeatwrightTwiceTheTempoAfterCalibration(double gridBPM, const BeatwrightGlobalFit& calibrated,
    const std::vector<BeatwrightGlobalFitPtr>& candidates, const BeatwrightOnsetSupport* onsets)
{
    const double bpm = calibrated.bpm;
    // A move from 100 to 103 BPM is within 3.5 % and ends here; a move to 104 goes on to the
    // onsets. Zero, negative and non-finite tempos are turned away before the onsets are asked.
    if (onsets == nullptr || !(gridBPM > 0.0) || !(bpm > 0.0) || !std::isfinite(gridBPM) || !std::isfinite(bpm)
        || std::fabs(bpm / gridBPM - 1.0) <= kSameLayerTolerance || !onsets->pulsesAtTwiceTheTempo(bpm)) {
        return nullptr;
    }
    // The calibrated fit itself may be among the candidates, with its new tempo and score.
    std::vector<BeatwrightGlobalFitPtr> byScore;
    for (const auto& candidate : candidates) {
        // Compared by address, since the same object may sit in the list. Left in, it could be
        // found as its own slower reading.
        if (candidate && candidate.get() != &calibrated) {
            byScore.push_back(candidate);
        }
    }
    std::stable_sort(byScore.begin(), byScore.end(), [](const auto& a, const auto& b) { return a->score > b->score; });
    // The grid's own fit of the new reading stands for it: calibration rescored the reading on
    // another scale, which the candidates' scores cannot be held against.
    const auto slower = std::find_if(byScore.begin(), byScore.end(),
        [bpm](const auto& c) { return std::fabs(c->bpm / bpm - 1.0) <= kSameLayerTolerance; });
    return slower == byScore.end() ? nullptr : twiceTheTempoCandidate(**slower, byScore);
}

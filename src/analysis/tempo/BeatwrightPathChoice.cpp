/*
 * Decides whether the four-beat or the three-beat fit of a track is reported. Fits within 0.05 BPM
 * of each other can first share the better one's tempo figures. For the choice, both fits are
 * condensed into one comparison record, which an ordered rule list reads until a rule applies,
 * with rule 11 as the fallback. BeatwrightReportThreeBeatPath is the outer step: it honours a
 * requested meter, otherwise runs the rules and then lets the onset evidence turn a yes into a no.
 */
#include "analysis/tempo/BeatwrightPathChoice.h"

#include <algorithm>
#include <cmath>

#include "analysis/tempo/BeatwrightConfiguration.h"
#include "analysis/tempo/BeatwrightForce4Fallback.h"

namespace {

// A three-beat reading at three times a slow four-beat reading (1 ± this): a bar of three fast
// beats only when the onsets a third and two thirds of the way through the slow beat reach this
// share of those on it (BeatwrightOnsetSupport::tripletRatio). A fast waltz with soft second and
// third beats reaches 0.35; a shuffle or triplet fills over a slow beat stay under 0.05.
constexpr double kThreeTimesTheTempoTolerance = 0.1;
constexpr double kThreeTimesTheTempoTripletRatio = 0.15;

// Rounds to a whole number of beats, halves away from zero, so that thresholds compare with beat
// counts: 33 beats times 1.2 is 39.6 and asks for 40.
double N(double x)
{
    return static_cast<double>(std::llround(x));
}

double beats(const BeatwrightGlobalFit& f)
{
    return static_cast<double>(f.effectiveBeatCount);
}

// The fit's quality dominates; meter confidence adds a tenth of itself, and the beat count adds
// little, 0.03 at 256 beats, so length mainly separates fits that are otherwise close.
double standing(const BeatwrightGlobalFit& f)
{
    return (BeatwrightFitSelectionQuality(&f) + 0.1 * f.meterConfidence) + 0.06 * BeatwrightClampUnit(beats(f) / 512.0);
}

} // namespace

bool BeatwrightShouldShareSameTempoCalibration(const BeatwrightGlobalFit* f4, const BeatwrightGlobalFit* f3)
{
    // Much tighter than BeatwrightAutoSwitchSameTempo, because here one fit's figures overwrite
    // the other's.
    return f4 != nullptr && f3 != nullptr && std::fabs(f4->bpm - f3->bpm) <= 0.05;
}

const BeatwrightGlobalFit* BeatwrightSameTempoDonor(const BeatwrightGlobalFit* f4, const BeatwrightGlobalFit* f3)
{
    if (!BeatwrightShouldShareSameTempoCalibration(f4, f3)) {
        return nullptr;
    }
    // The tests run from strongest to weakest evidence: grid residual, then mean beat error, then
    // beat count. A residual lead of 0.001 therefore settles it even when that fit has fewer
    // beats, and the later tests only see near ties.
    if (f3->globalGridResidual <= f4->globalGridResidual - 0.001) {
        return f3;
    }
    if (f4->globalGridResidual <= f3->globalGridResidual - 0.001) {
        return f4;
    }
    if (f3->beatMeanErrorMilliseconds <= f4->beatMeanErrorMilliseconds - 0.75) {
        return f3;
    }
    if (f4->beatMeanErrorMilliseconds <= f3->beatMeanErrorMilliseconds - 0.75) {
        return f4;
    }
    // A fifth more beats is needed: against 100 beats, 120 wins and 119 does not. The floor of 1
    // means that a fit with no beats still loses only to one that has some.
    if (beats(*f3) >= N(std::max(beats(*f4), 1.0) * 1.2)) {
        return f3;
    }
    if (beats(*f4) >= N(std::max(beats(*f3), 1.0) * 1.2)) {
        return f4;
    }
    // Too close to call, so neither fit is overwritten.
    return nullptr;
}

void BeatwrightApplySharedSameTempoCalibration(BeatwrightGlobalFit* f4, BeatwrightGlobalFit* f3)
{
    const BeatwrightGlobalFit* donor = BeatwrightSameTempoDonor(f4, f3);
    // When f3 is null the donor is null as well and this branch is taken; the null check in
    // BeatwrightCopyTempoDiagnostics then makes it a no-op.
    if (donor == f3) {
        BeatwrightCopyTempoDiagnostics(f4, f3);
    } else if (donor == f4) {
        BeatwrightCopyTempoDiagnostics(f3, f4);
    }
}

void BeatwrightCopyTempoDiagnostics(BeatwrightGlobalFit* target, const BeatwrightGlobalFit* source)
{
    if (target == nullptr || source == nullptr || target == source) {
        return;
    }
    // Only figures describing the tempo grid move across. Confidence, meter confidence, support
    // ratio and score stay with the target, so the path rules can still tell the two fits apart.
    target->bpm = source->bpm;
    target->intervalSeconds = source->intervalSeconds;
    target->phaseSeconds = source->phaseSeconds;
    target->residualSeconds = source->residualSeconds;
    target->globalGridResidual = source->globalGridResidual;
    target->beatResidualsMilliseconds = source->beatResidualsMilliseconds;
    target->beatMeanErrorMilliseconds = source->beatMeanErrorMilliseconds;
    target->beatMaxErrorMilliseconds = source->beatMaxErrorMilliseconds;
    target->fitRSquared = source->fitRSquared;
    target->effectiveBeatCount = source->effectiveBeatCount;
}

uint64_t BeatwrightSupportedMeter(uint64_t meterNumerator)
{
    return meterNumerator == 3 || meterNumerator == 4 ? meterNumerator : 0;
}

bool BeatwrightAutoSwitchSameTempo(const BeatwrightGlobalFit* f4, const BeatwrightGlobalFit* f3)
{
    if (f4 == nullptr || f3 == nullptr) {
        return false;
    }
    // 1.8 % of the slower tempo, but never under 0.8 BPM: 2.16 BPM at 120, with the floor taking
    // over below about 44 BPM.
    const double tolerance = std::max(0.018 * std::min(f4->bpm, f3->bpm), 0.8);
    return std::fabs(f4->bpm - f3->bpm) <= tolerance;
}

BeatwrightPathComparison BeatwrightComparePaths(
    const BeatwrightGlobalFit& f4, const BeatwrightGlobalFit& f3, const BeatwrightJSON& configuration)
{
    // The bias is added to the four-beat standing alone, so each rule that compares s3 with s4
    // already favours four beats. The record refers to the fits rather than copying them, so they
    // must outlive it. The floor under the divisor prevents a division by zero.
    return {f4, f3, standing(f4) + BeatwrightConfigurationDouble(configuration, "autoForce4Bias", 0.035), standing(f3),
        BeatwrightConfigurationDouble(configuration, "autoSwitchMargin", 0.045),
        BeatwrightAutoSwitchSameTempo(&f4, &f3), f3.bpm / std::max(f4.bpm, 0.001)};
}

// Order and position both matter: the first rule that applies ends the search, and
// BeatwrightReportThreeBeatPath fetches rules 7 and 10 by index, so rule n has to stay at index n
// - 1.
const std::vector<BeatwrightPathRule>& BeatwrightPathRules()
{
    using C = BeatwrightPathComparison;
    static const std::vector<BeatwrightPathRule> rules = {
        {1,
            [](const C& c) {
                // Three halves of the tempo with a nearly equal residual and some more beats: 100
                // four-beat beats ask for 118 here.
                return !c.same && c.ratio >= 1.46 && c.ratio <= 1.54 && c.f3.meterConfidence >= 0.76
                    && c.f3.supportRatio >= 0.74 && c.f3.globalGridResidual <= c.f4.globalGridResidual + 0.004
                    && beats(c.f3) >= N(beats(c.f4) * 1.18);
            },
            true},
        {2,
            [](const C& c) {
                // The same tempo relation, judged relative to the four-beat fit: small losses in
                // confidence and score are accepted, but three times the beats are demanded.
                return !c.same && c.ratio >= 1.46 && c.ratio <= 1.54
                    && c.f3.meterConfidence >= c.f4.meterConfidence + 0.01 && c.f3.confidence >= c.f4.confidence - 0.06
                    && c.f3.score >= c.f4.score - 0.09 && beats(c.f3) >= N(std::max(beats(c.f4), 1.0) * 3.0);
            },
            true},
        {3,
            [](const C& c) {
                // Allows a worse residual than rule 1 (0.015 against 0.004) in return for fixed
                // floors on confidence and support. A four-beat fit without beats skips the count
                // test.
                return !c.same && c.ratio >= 1.46 && c.ratio <= 1.54 && c.f3.meterConfidence >= 0.76
                    && c.f3.confidence >= 0.68 && c.f3.supportRatio >= 0.8
                    && c.f3.globalGridResidual <= c.f4.globalGridResidual + 0.015
                    && (c.f4.effectiveBeatCount <= 0 || beats(c.f3) >= N(beats(c.f4) * 1.2));
            },
            true},
        {4,
            [](const C& c) {
                // A convincing four-beat fit stops the search with a no. Rules 1 to 3 come first,
                // so a three-halves reading can still win; rules 8 to 11 are never reached once
                // this applies.
                return !c.same && c.f4.meterConfidence >= 0.88 && c.f4.supportRatio >= 0.92
                    && c.f4.globalGridResidual <= 0.09 && c.f4.bpm >= 78.0 && c.f4.bpm <= 170.0;
            },
            false},
        {5,
            [](const C& c) {
                // s4 includes the bias, so with the default 0.035 the plain standing of the
                // three-beat fit must lead by at least 0.025.
                return c.same && c.f3.meterConfidence >= c.f4.meterConfidence + 0.06
                    && c.f3.confidence >= c.f4.confidence - 0.05 && c.f3.supportRatio >= c.f4.supportRatio - 0.1
                    && c.s3 >= c.s4 - 0.01;
            },
            true},
        {6,
            [](const C& c) {
                // Ignores the standings; a larger meter lead and a nearly equal residual take
                // their place.
                return c.same && c.f3.meterConfidence >= c.f4.meterConfidence + 0.08
                    && c.f3.confidence >= c.f4.confidence - 0.05 && c.f3.supportRatio >= c.f4.supportRatio - 0.04
                    && c.f3.globalGridResidual <= c.f4.globalGridResidual + 0.004;
            },
            true},
        {7,
            [](const C& c) {
                return c.same && c.f4.bpm >= 110.0 && c.f4.bpm <= 122.0 && c.f3.bpm >= 110.0 && c.f3.bpm <= 122.0
                    && c.f3.supportRatio >= c.f4.supportRatio + 0.02
                    && c.f3.beatConfidence >= c.f4.beatConfidence + 0.04
                    && c.f3.meterConfidence >= c.f4.meterConfidence + 0.03
                    && c.f3.globalGridResidual <= c.f4.globalGridResidual + 0.003
                    && c.f3.confidence >= c.f4.confidence - 0.03;
            },
            true},
        {8,
            [](const C& c) {
                // Tempos around three times a slow beat: at 70 BPM the three-beat fit must lie
                // between 171.5 and 227.5. The confidence it needs follows the other fit down by
                // 0.24, but not below 0.55.
                return c.f4.bpm < 80.0 && c.f3.bpm >= c.f4.bpm * 2.45 && c.f3.bpm <= c.f4.bpm * 3.25
                    && c.f3.confidence >= std::max(c.f4.confidence - 0.24, 0.55)
                    && c.f3.meterConfidence >= c.f4.meterConfidence - 0.04 && c.f3.supportRatio >= 0.78;
            },
            true},
        {9,
            [](const C& c) {
                // About double the tempo: 100 BPM accepts 192 to 208.
                return !c.same && c.f4.bpm >= 88.0 && c.f4.bpm <= 110.0 && c.f3.bpm >= c.f4.bpm * 1.92
                    && c.f3.bpm <= c.f4.bpm * 2.08 && c.f3.confidence >= std::max(c.f4.confidence - 0.04, 0.68)
                    && c.f3.supportRatio >= std::max(c.f4.supportRatio - 0.04, 0.72)
                    && c.f3.globalGridResidual <= c.f4.globalGridResidual + 0.015;
            },
            true},
        {10,
            [](const C& c) {
                // The three-beat fit sits near half the tempo, for 150 BPM between 66 and 84.
                // Answering no here keeps rule 11 from choosing it on its standing.
                return !c.same && c.f4.bpm >= 120.0 && c.f4.supportRatio >= 0.9 && c.f4.confidence >= 0.78
                    && c.f4.globalGridResidual <= 0.02 && c.f4.meterConfidence >= 0.82
                    && std::fabs(c.ratio - 0.5) <= 0.06;
            },
            false},
    };
    return rules;
}

bool BeatwrightPathRuleEleven(const BeatwrightPathComparison& c)
{
    // With the default bias and margin, the plain standing of the three-beat fit must lead by
    // 0.08, and a four-beat meter confidence of 0.86 or more blocks the switch altogether.
    return c.s3 >= c.s4 + c.margin && c.f3.meterConfidence >= 0.54 && c.f3.confidence >= 0.6
        && c.f4.meterConfidence < 0.86;
}

BeatwrightPathDecision BeatwrightDecideTripletPath(
    const BeatwrightGlobalFit& f4, const BeatwrightGlobalFit& f3, const BeatwrightJSON& configuration)
{
    const BeatwrightPathComparison c = BeatwrightComparePaths(f4, f3, configuration);
    for (const auto& rule : BeatwrightPathRules()) {
        if (rule.applies(c)) {
            return {rule.number, rule.chooseThree};
        }
    }
    return {11, BeatwrightPathRuleEleven(c)};
}

bool BeatwrightShouldChooseTripletPath(
    const BeatwrightGlobalFit* f4, const BeatwrightGlobalFit* f3, const BeatwrightJSON& configuration)
{
    if (f4 == nullptr || f3 == nullptr) {
        return false;
    }
    return BeatwrightDecideTripletPath(*f4, *f3, configuration).chooseThree;
}

bool BeatwrightReportThreeBeatPath(const BeatwrightGlobalFit* f4, const BeatwrightGlobalFit* f3,
    int64_t preferredMeterNumerator, const BeatwrightJSON& configuration, const BeatwrightOnsetSupport* onsets)
{
    const uint64_t m
        = preferredMeterNumerator < 0 ? 0 : BeatwrightSupportedMeter(static_cast<uint64_t>(preferredMeterNumerator));
    // An explicit 3 bypasses the rules and the onset checks; it fails only when there is no
    // three-beat fit.
    if (m == 3) {
        return f3 != nullptr;
    }
    if (m == 4 || f3 == nullptr || f4 == nullptr) {
        return false;
    }
    bool three = BeatwrightShouldChooseTripletPath(f4, f3, configuration);
    const BeatwrightPathComparison c = BeatwrightComparePaths(*f4, *f3, configuration);
    if (three && BeatwrightPathRules()[9].applies(c)) {
        three = false;
    } else if (!three && BeatwrightPathRules()[6].applies(c)) {
        three = true;
    }
    // A 3/4 bar spread over two true beats reads as three halves of the tempo; its beats then
    // fall between the onsets.
    if (three && onsets != nullptr && !c.same && c.ratio >= 1.46 && c.ratio <= 1.54
        && !onsets->fasterReadingSupported(f4->bpm, f3->bpm)) {
        // An envelope that cannot be measured scores 0 for both tempos, which
        // fasterReadingSupported accepts, so missing evidence leaves the yes standing.
        three = false;
    }
    // A bar of three at three times a slow beat has notes on all three of its beats; a shuffle over
    // the slow beat (a long and a short note) or triplet fills between its hits leave a third of
    // those beats empty, and the slow beat is the tempo.
    if (three && onsets != nullptr && std::fabs(c.ratio - 3.0) <= kThreeTimesTheTempoTolerance
        && onsets->tripletRatio(f4->bpm) < kThreeTimesTheTempoTripletRatio) {
        // For 60 against 180 BPM, the onsets at thirds of the slow beat must reach 0.15 of those
        // on it. Unlike the check above, an envelope that cannot be judged yields 0 and so rejects
        // the three-beat path.
        three = false;
    }
    return three;
}

/*
 * Turns a route's tempo candidates into one tracked tempo with its beat times. `trackBestTempo`
 * drives the rest: the tested list comes first, then for each tempo a phase search, a meter
 * resolution, a total score and a refinement, and `MVSegmentTrackerRankEvaluation` keeps just the
 * two highest totals. `MVSegmentTrackerChoose` then settles between those two. The phase search
 * uses only the features, so its outcome goes through the memo and can serve another meter path,
 * while whatever depends on candidates or on the preferred meter is worked out afresh in each
 * call.
 */
#include "analysis/rhythm/MVSegmentBeatTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "analysis/rhythm/MVBPMProfiling.h"
#include "analysis/rhythm/MVRhythmTempoGrid.h"
#include "analysis/rhythm/MVSegmentMeterResolver.h"
#include "analysis/rhythm/MVSegmentTrackerBeatSequence.h"
#include "analysis/rhythm/MVSegmentTrackerPhaseMemo.h"
#include "foundation/MVStringFormat.h"

const std::string MVSegmentBeatTrackerErrorDomain = "com.morvane.player.segment-beat-tracker";

namespace {

constexpr double kEps = MVRhythmEpsilon;
constexpr double kLowest = -1.7976931348623157e308;

double clamp(double value)
{
    return MVSegmentTrackerClampUnit(value);
}

// The comparison is strict, so a deviation equal to the tolerance does not match;
// `MVSegmentTrackerRatioMatches` accepts that same deviation.
bool near(double value, double target, double tolerance)
{
    return std::fabs(value - target) < tolerance;
}

bool inTempoRange(double bpm)
{
    return bpm >= MVRhythmPeriodicMinimumBPM && bpm <= MVRhythmPeriodicMaximumBPM;
}

void fail(MVError* error, int64_t code, const char* text)
{
    if (error != nullptr) {
        *error = MVError(MVSegmentBeatTrackerErrorDomain, code, text);
    }
}

// The weights add up to 1. Beat confidence is left out because swap rule A, the one user of this
// sum, tests it separately.
double composite(const MVSegmentTrackerEvaluation& e)
{
    return 0.34 * e.familyScore + 0.26 * e.pulseScore + 0.22 * e.densityScore + 0.18 * e.meterConfidence;
}

} // namespace

const std::vector<MVSegmentTrackerRatio>& MVSegmentTrackerThreeBeatCompatibility()
{
    static const std::vector<MVSegmentTrackerRatio> table = {{1.0, 0.045}, {1.5, 0.1}, {0.6666666666666666, 0.08}};
    return table;
}

// With a candidate at 120 BPM, a tested 60 gives the ratio 0.5 and passes here, but the three-beat
// table has no such row and refuses it. A tested 180 gives 1.5, which passes only on the
// three-beat path.
const std::vector<MVSegmentTrackerRatio>& MVSegmentTrackerFourBeatCompatibility()
{
    static const std::vector<MVSegmentTrackerRatio> table
        = {{1.0, 0.045}, {2.0, 0.14}, {0.5, 0.08}, {0.75, 0.06}, {1.3333333333333333, 0.08}};
    return table;
}

const std::vector<MVSegmentTrackerFamilyRow>& MVSegmentTrackerFamilyTable(int64_t pathMeter)
{
    // Row order matters because the first match wins and some windows overlap. A ratio of 0.72
    // lies within both 0.75 ± 0.06 and 0.667 ± 0.08; the earlier row gives it the prior 0.64
    // instead of 0.2. Ratios just above 1.4 likewise go to the 1.333 row before the 1.5 row.
    static const std::vector<MVSegmentTrackerFamilyRow> four = {
        {1.0, 0.04, 1.0, 1.0},
        {2.0, 0.14, 0.84, 0.74},
        {0.5, 0.08, 0.18, 0.18},
        {0.75, 0.06, 0.64, 0.54},
        {1.3333333333333333, 0.08, 0.6, 0.52},
        {1.5, 0.1, 0.34, 0.3},
        {0.6666666666666666, 0.08, 0.2, 0.2},
        {3.0, 0.18, 0.3, 0.22},
        {0.3333333333333333, 0.06, 0.12, 0.1},
        {0.0, 0.0, 0.56, 0.0},
    };
    static const std::vector<MVSegmentTrackerFamilyRow> three = {
        {1.0, 0.04, 1.0, 0.88},
        {1.5, 0.1, 0.88, 1.0},
        {0.6666666666666666, 0.08, 0.76, 0.86},
        {2.0, 0.14, 0.56, 0.46},
        {0.5, 0.08, 0.16, 0.1},
        {3.0, 0.18, 0.52, 0.52},
        {0.3333333333333333, 0.06, 0.14, 0.08},
        {0.0, 0.0, 0.56, 0.0},
    };
    return pathMeter == 4 ? four : three;
}

MVSegmentTrackerFamilyRow MVSegmentTrackerFamilyFor(int64_t pathMeter, double ratio)
{
    const std::vector<MVSegmentTrackerFamilyRow>& table = MVSegmentTrackerFamilyTable(pathMeter);
    for (const MVSegmentTrackerFamilyRow& row : table) {
        if (row.tolerance > 0.0 && near(ratio, row.target, row.tolerance)) {
            return row;
        }
    }
    // The closing row must stay last, since it is returned by position and its zero tolerance
    // keeps it out of the search. Its prior of 0.56 is higher than that of several named rows, so
    // an unrelated ratio is punished less than a half-tempo one.
    return table.back();
}

int64_t MVSegmentTrackerSupportedMeter(int64_t meter)
{
    return meter == 3 || meter == 4 ? meter : 0;
}

bool MVSegmentTrackerRatioMatches(const std::vector<MVSegmentTrackerRatio>& table, double ratio)
{
    if (!std::isfinite(ratio) || ratio <= 0.0 || table.empty()) {
        return false;
    }
    for (const MVSegmentTrackerRatio& row : table) {
        if (std::fabs(ratio - row.target) <= row.tolerance) {
            return true;
        }
    }
    return false;
}

bool MVSegmentTrackerBPMCompatibleWithMeterPath(int64_t meter, double candidateBPM, double testedBPM)
{
    // Written as negated comparisons so that NaN is refused too, and the division below never sees
    // a zero candidate.
    if (!(candidateBPM > 0.0) || !(testedBPM > 0.0)) {
        return false;
    }
    return MVSegmentTrackerRatioMatches(
        meter == 3 ? MVSegmentTrackerThreeBeatCompatibility() : MVSegmentTrackerFourBeatCompatibility(),
        testedBPM / candidateBPM);
}

double MVSegmentTrackerReinterpretedBPMForMeter(int64_t meter, double bpm)
{
    if (!(bpm > 0.0)) {
        return 0.0;
    }
    return meter == 4 && bpm < 60.0 ? 2.0 * bpm : bpm;
}

// On the four-beat path a hint of 50 becomes the base 100 with a step of 1.2, which lists 100
// first and then values from 98.8 to 101.2. A base of 0 appends nothing, because each offset value
// then falls outside the tempo range.
void MVSegmentTrackerAddTestedBPM(std::vector<double>& tested, int64_t meter, double bpm)
{
    const double base = MVSegmentTrackerReinterpretedBPMForMeter(meter, bpm);
    const double step = std::min(std::max(0.012 * base, 0.45), 1.6);
    // The unshifted tempo comes first: near-duplicates are dropped in favour of what is already
    // listed, and equal totals later keep the earlier tested tempo.
    const double offsets[] = {0.0, -1.0, -0.75, -0.5, -0.25, -0.1, 0.1, 0.25, 0.5, 0.75, 1.0};
    for (const double offset : offsets) {
        const double v = base + step * offset;
        if (!inTempoRange(v)) {
            continue;
        }
        const double rounded = static_cast<double>(std::llround(1000.0 * v)) / 1000.0;
        const bool listed = std::any_of(
            tested.begin(), tested.end(), [rounded](double existing) { return near(existing, rounded, 0.015); });
        if (!listed) {
            tested.push_back(rounded);
        }
    }
    if (meter == 4 && bpm < 60.0) {
        MVBPMProfileAddCount("sub60_family_reinterpreted", 1);
    }
}

std::vector<double> MVSegmentTrackerTestedBPMs(
    const MVSegmentRhythmFeatures& features, const MVSegmentTempoCandidateSet& candidates, int64_t preferredMeter)
{
    const int64_t s = MVSegmentTrackerSupportedMeter(preferredMeter);
    std::vector<double> tested;
    for (const MVSegmentTempoCandidatePtr& candidate : candidates.candidates()) {
        for (const double hint : candidate->familyHints()) {
            // Without a supported preference each hint in range is taken. With one, the hint must
            // stand in a ratio to its own candidate that the path's table allows.
            const bool compatible = s == 0 || MVSegmentTrackerBPMCompatibleWithMeterPath(s, candidate->bpm(), hint);
            if (compatible && inTempoRange(hint)) {
                MVSegmentTrackerAddTestedBPM(tested, s, hint);
            }
        }
    }
    // The dominant local tempo is added after the hints, and on a fixed path only if at least one
    // candidate is compatible with it. Its nearest whole number follows, so 119.6 also brings in
    // the neighbourhood of 120, less whatever is already listed.
    const double D = features.dominantLocalBPM();
    if (inTempoRange(D)) {
        bool compatible = s == 0;
        for (const MVSegmentTempoCandidatePtr& candidate : candidates.candidates()) {
            compatible = compatible || MVSegmentTrackerBPMCompatibleWithMeterPath(s, candidate->bpm(), D);
        }
        if (compatible) {
            MVSegmentTrackerAddTestedBPM(tested, s, D);
            const double whole = static_cast<double>(std::llround(D));
            if (inTempoRange(whole)) {
                MVSegmentTrackerAddTestedBPM(tested, s, whole);
            }
        }
    }
    return tested;
}

std::vector<int64_t> MVSegmentTrackerPhaseStarts(double period)
{
    std::vector<int64_t> starts;
    // Refused before rounding, because `std::llround` has no defined result for NaN, infinity or
    // values beyond its range.
    if (!std::isfinite(period) || period > 1e9) {
        return starts;
    }
    const int64_t N = std::max<int64_t>(std::llround(period), 2);
    // The starts cover one period, as a later start would repeat the same grid one beat on. A
    // period of 50 frames gives a step of 2 and 25 starts from 0 to 48; below 48 frames each frame
    // is tried.
    const int64_t step = std::max<int64_t>(N / 24, 1);
    for (int64_t phi = 0; phi < N; phi += step) {
        starts.push_back(phi);
    }
    return starts;
}

void MVSegmentTrackerRankEvaluation(
    MVSegmentTrackerEvaluation& best, MVSegmentTrackerEvaluation& runnerUp, MVSegmentTrackerEvaluation evaluation)
{
    // The old best has to move down before it is overwritten. Unset evaluations hold the lowest
    // finite total, so the first finite one above it becomes the best, and a NaN total fails both
    // comparisons and is dropped.
    if (evaluation.totalScore > best.totalScore) {
        runnerUp = std::move(best);
        best = std::move(evaluation);
    } else if (evaluation.totalScore > runnerUp.totalScore) {
        runnerUp = std::move(evaluation);
    }
}

MVSegmentTrackerChoice MVSegmentTrackerChoose(
    const MVSegmentTrackerEvaluation& best, const MVSegmentTrackerEvaluation& runnerUp, int64_t p, double D)
{
    MVSegmentTrackerChoice choice;
    if (!(runnerUp.totalScore > 0.0)) {
        return choice;
    }
    // From here on q is the runner-up's tempo over the best's, so a value above 1 means that the
    // runner-up is faster.
    const double q = runnerUp.bpm / std::max(best.bpm, kEps);
    const bool related = near(q, 0.5, 0.08) || near(q, 2.0, 0.14) || near(q, 0.6666666666666666, 0.08)
        || near(q, 1.5, 0.1) || near(q, 1.0, 0.04);
    if (!related) {
        return choice;
    }
    choice.ambiguity = clamp(runnerUp.totalScore / std::max(best.totalScore, kEps));
    // Rule A favours a faster runner-up with nearly the same total but clearly denser beats.
    // Totals of 1.00 and 0.93 pass both score tests, as 0.93 is at least 0.88 and at least 0.92;
    // density, beat confidence and the composite must then agree as well.
    const bool ruleA = q > 1.35 && q < 2.1 && choice.ambiguity >= 0.88 && runnerUp.totalScore >= best.totalScore - 0.08
        && runnerUp.densityScore >= best.densityScore + 0.08 && runnerUp.beatConfidence >= best.beatConfidence - 0.04
        && composite(runnerUp) >= composite(best) + 0.04;
    // Rule B applies on the four-beat path to a runner-up at about double the best that also lies
    // on the dominant local tempo. With a best of 70, a runner-up of 140 and a dominant 141, the
    // tempo tests pass, and the total may then trail by up to 0.18.
    const bool ruleB = p == 4 && D > 0.0 && runnerUp.bpm > 1.85 * best.bpm && runnerUp.bpm < 2.15 * best.bpm
        && std::fabs(runnerUp.bpm - D) <= std::max(0.035 * D, 1.2) && runnerUp.totalScore >= best.totalScore - 0.18
        && runnerUp.beatConfidence >= best.beatConfidence - 0.06;
    if (ruleA || ruleB) {
        choice.runnerUpChosen = true;
        // After a swap the ambiguity is measured from the new winner's side. The ranked best has
        // at least the runner-up's total, so this ratio is 1 or more before clamping, and the
        // confidence later takes the full ambiguity discount.
        const double back = best.bpm / std::max(runnerUp.bpm, kEps);
        if (near(back, 0.5, 0.08) || near(back, 0.6666666666666666, 0.08) || near(back, 1.0, 0.04)) {
            choice.ambiguity = clamp(best.totalScore / std::max(runnerUp.totalScore, kEps));
        }
    }
    return choice;
}

bool MVSegmentTrackerDebugLoggingEnabled()
{
    // A function-local static is initialised once even when several threads arrive together, so
    // later changes to the environment have no effect.
    static const bool enabled = [] {
        const char* value = std::getenv("MORVANE_BPM_DEBUG");
        return value != nullptr && value[0] != '\0' && std::string(value) != "0";
    }();
    return enabled;
}

MVSegmentBeatTrackingResultPtr MVSegmentBeatTracker::trackBestTempo(const MVSegmentRhythmFeaturesPtr& features,
    const MVSegmentTempoCandidateSetPtr& candidateSet, int64_t preferredMeterNumerator, int64_t, MVError* error,
    MVSegmentTrackerPhaseMemo* memo)
{
    const double start = MVBPMProfileClockSeconds();
    if (!features || !candidateSet || candidateSet->candidates().empty()) {
        fail(error, 22, "缺少分段 tempo 候选，无法执行 beat tracking。");
        return nullptr;
    }
    const std::vector<MVSegmentTempoCandidatePtr>& candidates = candidateSet->candidates();
    const int64_t s = MVSegmentTrackerSupportedMeter(preferredMeterNumerator);
    // Without a preference the family rows and the double-tempo terms use the four-beat path,
    // while `s` stays 0 so that the anchor and the meter bias can still tell that nothing was
    // asked for.
    const int64_t p = s == 0 ? 4 : s;
    const double firstBPM = candidates.front()->bpm();
    const double D = features->dominantLocalBPM();
    const double stability = features->localTempoStability();
    const double suitability = features->segment() ? features->segment()->suitabilityScore() : 0.0;

    const std::vector<float>& activation = features->fusedActivationData();
    const uint64_t frameCount = features->frameCount();
    const double frameRate = features->frameRate();
    // A local curve is empty or holds one value per frame; never read beyond what it holds.
    const std::vector<float>& pulseCurve = features->localPulseCurveData();
    const std::vector<double>& tempoCurve = features->localTempoCurveData();
    const size_t pulseCount = std::min<size_t>(pulseCurve.size(), frameCount);
    const size_t tempoCount = std::min<size_t>(tempoCurve.size(), frameCount);

    // Every sequence below looks for its beats' strongest frames on this one curve.
    MVSegmentTrackerPhaseMemo ownMemo;
    if (memo == nullptr) {
        memo = &ownMemo;
    }
    // Binding comes before the window maxima are fetched and before any phase is looked up, since
    // both must belong to these features.
    memo->bind(features);
    const MVCurveWindowMaxima& windowMaxima = memo->windowMaxima();
    MVSegmentTrackerEvaluation best;
    MVSegmentTrackerEvaluation runnerUp;
    for (const double T : MVSegmentTrackerTestedBPMs(*features, *candidateSet, preferredMeterNumerator)) {
        MVSegmentTempoCandidatePtr source;
        for (const MVSegmentTempoCandidatePtr& candidate : candidates) {
            for (const double hint : candidate->familyHints()) {
                // The source is a candidate with a hint within 0.35 BPM of the tested tempo; the
                // break leaves only the hint loop, so a later matching candidate replaces an
                // earlier one. Outer offsets and doubled hints may match none and then fall back
                // to the first candidate.
                if (std::fabs(hint - T) <= 0.35) {
                    source = candidate;
                    break;
                }
            }
        }
        if (!source) {
            source = candidates.front();
        }

        // P is the beat period in frames: 120 BPM at 100 frames per second gives 50. Tempi with
        // under two frames per beat, or with fewer than two periods in the segment, are skipped,
        // and the negated test also drops a NaN period.
        const double P = 60.0 * frameRate / T;
        if (!(P >= 2.0) || P > static_cast<double>(frameCount) / 2.0) {
            continue;
        }
        // The best phase at T depends on the features alone: another meter path may have laid it.
        const MVSegmentTrackerPhase* kept = memo->find(T);
        // Taken as a copy, because the beat times are moved out of `phase` further down while the
        // memo's entry has to stay whole for the next meter path.
        MVSegmentTrackerPhase phase = kept != nullptr ? *kept : MVSegmentTrackerPhase();
        for (const int64_t phi : kept != nullptr ? std::vector<int64_t>() : MVSegmentTrackerPhaseStarts(P)) {
            double beatScore = 0.0;
            double regularity = 0.0;
            double coverage = 0.0;
            std::vector<double> times = MVSegmentTrackerBuildBeatTimes(activation.data(), activation.size(), &beatScore,
                &regularity, &coverage, frameRate, static_cast<double>(phi), P, &windowMaxima);
            double agreementSum = 0.0;
            for (const double t : times) {
                const double x = t * frameRate;
                const double pulse = MVSegmentTrackerSample(pulseCurve.data(), pulseCount, x);
                const double L = MVSegmentTrackerSampleDouble(tempoCurve.data(), tempoCount, x);
                // Agreement falls linearly to 0 at a deviation of 16 % of T. For T = 120 and a
                // local tempo of 126 it is 1 - 6 / 19.2, about 0.69; a beat without a local tempo
                // adds none.
                const double tempoAgreement = L > 0.0 ? 1.0 - clamp(std::fabs(L - T) / std::max(0.16 * T, 6.0)) : 0.0;
                agreementSum += 0.6 * pulse + 0.4 * tempoAgreement;
            }
            const double pulseAgreement = times.empty() ? 0.0 : agreementSum / static_cast<double>(times.size());
            const double score = 0.46 * beatScore + 0.22 * regularity + 0.16 * coverage + 0.16 * pulseAgreement;
            // Strictly greater, so among equal scores the earliest start frame wins. No candidate
            // or meter value may enter this score, or the kept phase would no longer be valid for
            // other paths.
            if (score > phase.score) {
                phase = {score, beatScore, regularity, coverage, pulseAgreement, std::move(times)};
            }
        }
        // Kept even when no beats were found, before the empty case is skipped below.
        if (kept == nullptr) {
            memo->keep(T, phase);
        }
        if (phase.times.empty()) {
            continue;
        }

        const double meterStart = MVBPMProfileClockSeconds();
        const MVSegmentMeterResolutionPtr meter = MVSegmentMeterResolver::resolveMeter(
            phase.times, features->fusedAccentData(), frameCount, frameRate, preferredMeterNumerator);
        MVBPMProfileRecord("beattracker_meter_resolution", MVBPMProfileClockSeconds() - meterStart);

        const double n = static_cast<double>(phase.times.size());
        // Ten beats or fewer count as 0 and 26 or more as 1; 18 beats give 0.5.
        const double density = clamp((n - 10.0) * 0.0625);
        // On a preferred four-beat path each tempo is measured against the first candidate, so
        // they share one anchor; otherwise the anchor is the tempo's own source.
        const double A = s == 4 && firstBPM > 0.0 ? firstBPM : source->bpm();
        const double r = T / std::max(A, kEps);
        const MVSegmentTrackerFamilyRow family = MVSegmentTrackerFamilyFor(p, r);
        double rangeTerm = T >= 70.0 && T <= 170.0 ? 0.08 : -0.04;
        if (T < 55.0) {
            rangeTerm -= 0.08;
        }
        double doubleTerm = 0.0;
        if (p == 4) {
            // About double the anchor earns up to 0.15, scaled by how well the beats support it,
            // while about half loses a flat 0.1. This tilts the four-beat path away from
            // half-tempo grids.
            if (r > 1.75 && r < 2.1) {
                doubleTerm = 0.04 * phase.beatScore + 0.06 * density + 0.05 * phase.coverage;
            } else if (r > 0.45 && r < 0.58) {
                doubleTerm = -0.1;
            }
        }
        const double anchorAgreement = 1.0 - clamp(std::fabs(T - A) / std::max(0.14 * A, 4.0));
        const double dominantAgreement = D > 0.0 ? 1.0 - clamp(std::fabs(T - D) / std::max(0.12 * D, 4.0)) : 0.0;
        const double familyScore = clamp(0.55 * anchorAgreement + 0.45 * dominantAgreement);
        double localTerm = 0.0;
        if (D > 0.0) {
            if (std::fabs(T - D) <= std::max(0.025 * D, 1.0)) {
                localTerm += 0.06 * phase.beatScore + 0.1 * phase.pulseAgreement + 0.04 * density;
            }
            // A grid at half the dominant tempo that still has at least 22 beats is marked down:
            // with a dominant 140, a tested 70 loses 0.1.
            if (p == 4 && std::fabs(2.0 * T - D) <= std::max(0.035 * D, 1.2) && density >= 0.7) {
                localTerm -= 0.1;
            }
        }
        // The resolver's confidence is scaled by the beat evidence, so a clear meter found on a
        // poor grid counts for little.
        const double meterConfidence = meter->confidence()
            * clamp(0.3 * meter->downbeatConsistency() + 0.45 * phase.beatScore + 0.25 * phase.regularity);
        double meterBias = 0.0;
        // With a preference, meeting or missing it moves the total by 0.42, more than any single
        // weighted term below. Without one there is only a mild lean towards four.
        if (s > 0) {
            meterBias = meter->meterNumerator() == s ? 0.14 : -0.28;
        } else if (meter->meterNumerator() == 4) {
            meterBias = 0.06;
        } else if (meter->meterNumerator() == 3) {
            meterBias = -0.04;
        }
        // The weights alone add up to 1.16 and the extra terms can be negative, so this is a
        // ranking value and not a confidence; it is clamped only when the result is built.
        const double total = 0.21 * phase.beatScore + 0.14 * phase.regularity + 0.08 * phase.coverage
            + 0.13 * source->supportConfidence() * family.prior + 0.07 * source->localConfidence()
            + 0.09 * phase.pulseAgreement + 0.06 * density + 0.14 * meterConfidence + 0.08 * stability
            + 0.08 * familyScore + 0.08 * family.bonus + localTerm + doubleTerm + meterBias + rangeTerm;

        double R = MVSegmentTrackerRefinedBPM(phase.times);
        if (!inTempoRange(R)) {
            R = T;
        }
        // k sets how far the measured tempo is drawn to its references, and weak beats raise it.
        // With beat score 0.6, stability 0.8 and support 0.5 it is 0.22 + 0.2 + 0.1 = 0.52; a
        // measured 122 with a source of 120 then becomes about 121.38.
        const double k = clamp(0.55 * (1.0 - phase.beatScore) + 0.25 * stability + 0.2 * source->supportConfidence());
        const double c = source->bpm();
        if (c > 0.0 && std::fabs(R - c) <= std::max(0.08 * c, 3.0)) {
            R = (1.0 - 0.6 * k) * R + 0.6 * k * c;
        }
        // Starts from the value already drawn to the source, so the order of the two steps affects
        // the result.
        if (D > 0.0 && std::fabs(R - D) <= std::max(0.07 * D, 3.0)) {
            R = (1.0 - 0.5 * k) * R + 0.5 * k * D;
        }
        // When all the evidence is strong and the tempo is already within 0.75 BPM or 0.45 % of
        // the source, it moves three quarters of the remaining way: 120.4 with a source of 120
        // gives 120.1.
        if (phase.beatScore >= 0.82 && phase.regularity >= 0.78 && source->supportConfidence() >= 0.8
            && stability >= 0.7 && c > 0.0 && std::fabs(R - c) <= std::max(0.0045 * c, 0.75)) {
            R = 0.25 * R + 0.75 * c;
        }

        MVSegmentTrackerEvaluation evaluation;
        evaluation.bpm = R;
        evaluation.meterNumerator = meter->meterNumerator();
        evaluation.beatConfidence = clamp(0.68 * phase.beatScore + 0.32 * phase.regularity);
        evaluation.meterConfidence = meterConfidence;
        evaluation.downbeatConsistency = meter->downbeatConsistency();
        evaluation.pulseScore = phase.pulseAgreement;
        evaluation.familyScore = familyScore;
        evaluation.densityScore = density;
        evaluation.totalScore = total;
        // The last use of the phase's beats; the count, the meter and the refined tempo above must
        // be taken before this move.
        evaluation.beatTimesData = std::move(phase.times);
        evaluation.sourceCandidate = source;

        if (MVSegmentTrackerDebugLoggingEnabled()) {
            const std::string line = MVFormatStringWith("[BPM-TRACK-CANDIDATE] bpm=%.2f src=%.2f anchor=%.2f "
                                                        "meter=%ld beat=%.3f meterConf=%.3f pulse=%.3f family=%.3f "
                                                        "density=%.3f total=%.3f\n",
                evaluation.bpm, source->bpm(), A, evaluation.meterNumerator, evaluation.beatConfidence,
                evaluation.meterConfidence, evaluation.pulseScore, evaluation.familyScore, evaluation.densityScore,
                evaluation.totalScore);
            std::fputs(line.c_str(), stderr);
        }

        MVSegmentTrackerRankEvaluation(best, runnerUp, std::move(evaluation));
    }

    // Also covers the case where each tempo was skipped, as the best then still has its initial
    // lowest total.
    if (!(best.totalScore > 0.0) || best.beatTimesData.empty() || !best.sourceCandidate) {
        fail(error, 2, "当前分析段没有形成稳定 beat sequence。");
        return nullptr;
    }
    const MVSegmentTrackerChoice choice = MVSegmentTrackerChoose(best, runnerUp, p, D);
    const MVSegmentTrackerEvaluation* chosen = choice.runnerUpChosen ? &runnerUp : &best;
    const double ambiguity = choice.ambiguity;
    // Ambiguity takes off at most a fifth: a total of 0.9 with ambiguity 0.9 and suitability 0.5
    // gives 0.738 + 0.04 = 0.778.
    const double totalConfidence = clamp(chosen->totalScore * (1.0 - 0.2 * ambiguity) + 0.08 * suitability);
    MVSegmentBeatTrackingResultPtr result = MVSegmentBeatTrackingResult::create(chosen->bpm, chosen->beatConfidence,
        chosen->meterConfidence, ambiguity, totalConfidence, chosen->meterNumerator, chosen->downbeatConsistency,
        chosen->beatTimesData, chosen->sourceCandidate);
    // Reached only with a result, so failed calls leave no total time in the profile.
    MVBPMProfileRecord("beattracker_total", MVBPMProfileClockSeconds() - start);
    return result;
}

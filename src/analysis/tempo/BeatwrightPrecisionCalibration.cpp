/*
 * Re-measures a fitted beat grid against the onset curve and writes a better one back into the
 * fit. The main routine collects measured results from two sources, a refit of the supports' own
 * beats and a scan of nearby tempi, and ranks them with one shared comparison. When a rival
 * hypothesis lies close by, a second scan with finer phase steps runs beside the first, and
 * near-equal winners of the two may be merged. The single result left must then pass a gate that
 * weighs it against how well the fit is already supported. Only after that gate is the fit
 * changed, so the decisions before it read the original figures.
 */
#include "analysis/tempo/BeatwrightPrecisionCalibration.h"

#include <algorithm>
#include <cmath>

#include "analysis/tempo/BeatwrightConfiguration.h"
#include "analysis/tempo/BeatwrightMeterPathFit.h"
#include "analysis/tempo/BeatwrightPrecisionCandidates.h"

namespace {

// Converts between curve samples and seconds: 661500 samples last 30 s.
constexpr double kSampleRate = 22050.0;

double number(const BeatwrightPrecisionResult& r, const char* key)
{
    return BeatwrightPrecisionNumber(r, key);
}

// A missing or non-numeric figure reads as 0, so callers that need a tempo must test for a value
// above 0.
double entryNumber(const BeatwrightJSON& entry, const char* key)
{
    if (!entry.is_object()) {
        return 0.0;
    }
    const auto found = entry.find(key);
    return found != entry.end() && found->is_number() ? found->get<double>() : 0.0;
}

// std::fmod keeps the sign of the phase, so a negative remainder is lifted by one period: with a
// period of 0.5, −0.1 becomes 0.4 and 1.3 becomes 0.3. The period must be above 0.
double reduced(double phase, double period)
{
    double value = std::fmod(phase, period);
    if (value < 0.0) {
        value += period;
    }
    return value;
}

} // namespace

// Starts from the configured scan and lets at most one regime tighten it: a regime can raise the
// phase steps and shrink the radius, never the reverse.
BeatwrightPrecisionSearch BeatwrightPrecisionSearchFor(
    const BeatwrightGlobalFit& fit, const BeatwrightJSON& configuration)
{
    BeatwrightPrecisionSearch s;
    s.phaseSteps = std::max<int64_t>(BeatwrightConfigurationInteger(configuration, "precisionPhaseSteps", 12), 6);
    s.radiusRatio = BeatwrightConfigurationDouble(configuration, "precisionSearchRadiusRatio", 0.1);
    s.regime = 0;
    // The regimes are for four-beat fits; other meters keep the configured values.
    if (fit.meterNumerator != 4) {
        return s;
    }
    const double bpm = fit.bpm;
    const double sr = fit.supportRatio;
    const double g = fit.globalGridResidual;
    struct Regime {
        bool applies;
        int64_t steps; // 0: unchanged
        double ratio;
    };
    // The rows overlap, so their order decides. A fit at 138 BPM with support 0.99 and grid
    // residual 0.031 meets the second and third rows; the second wins and brings 24 steps, where
    // the third would leave the steps alone.
    const Regime regimes[] = {
        {bpm >= 95 && bpm <= 110 && sr >= 0.95 && g >= 0.02 && g <= 0.035, 36, 0.04},
        {bpm >= 130 && bpm <= 145 && sr >= 0.98 && g >= 0.02, 24, 0.05},
        {bpm >= 130 && bpm <= 145 && g >= 0.03, 0, 0.05},
        {bpm >= 130 && bpm <= 145 && sr <= 0.975, 0, 0.05},
        {bpm >= 160 && bpm <= 175 && sr >= 0.98 && g <= 0.035, 24, 0.05},
        {bpm >= 180 && bpm <= 220, 24, 0.05},
    };
    for (int i = 0; i < 6; ++i) {
        if (regimes[i].applies) {
            // A row's 0 loses against the configured count, which is how "unchanged" works. With
            // 12 steps and radius 0.1 configured, the first row gives 36 and 0.04; a configured 48
            // would stay 48.
            s.phaseSteps = std::max(s.phaseSteps, regimes[i].steps);
            s.radiusRatio = std::min(s.radiusRatio, regimes[i].ratio);
            s.regime = i + 1;
            break;
        }
    }
    return s;
}

bool BeatwrightFitHasCloseSameLayerHypothesis(const BeatwrightGlobalFit* fit)
{
    // The negated comparison also turns away a NaN tempo.
    if (fit == nullptr || fit->hypothesisSummary.size() < 2 || !(fit->bpm > 0.0)) {
        return false;
    }
    const size_t end = std::min<size_t>(8, fit->hypothesisSummary.size());
    for (size_t i = 1; i < end; ++i) {
        const double bpm = entryNumber(fit->hypothesisSummary[i], "bpm");
        // The score has only a lower bound, so a hypothesis scoring above the fit counts too. For
        // a fit at 120 BPM scoring 0.80, an entry at 120.5 with 0.79 is close; one at 120.7 is
        // not.
        if (bpm > 0.0 && std::fabs(bpm - fit->bpm) <= 0.6
            && entryNumber(fit->hypothesisSummary[i], "score") >= fit->score - 0.015) {
            return true;
        }
    }
    return false;
}

bool BeatwrightPrecisionCloseLayer(const BeatwrightGlobalFit& fit)
{
    return fit.meterNumerator == 4 && fit.supportRatio >= 0.95 && fit.confidence <= 0.8
        && fit.globalGridResidual >= 0.03 && BeatwrightFitHasCloseSameLayerHypothesis(&fit);
}

// Three ways to win: a residual lower by more than 0.25 ms, a near tie with clearly more coverage,
// or a closer tie with more beats. Against 4.00 ms, 3.70 ms wins outright, while 4.08 ms needs
// coverage above the incumbent's by more than 0.02, or more beats. These margins give no strict
// ranking, so the order in which results are offered can decide between near equals.
bool BeatwrightPrecisionCandidateResultBetter(
    const BeatwrightPrecisionResult& candidate, const BeatwrightPrecisionResult& incumbent)
{
    if (!candidate) {
        return false;
    }
    if (!incumbent) {
        return true;
    }
    const double rc = number(candidate, "residualSeconds");
    const double ri = number(incumbent, "residualSeconds");
    return rc < ri - 0.00025
        || (rc <= ri + 0.00015 && number(candidate, "coverage") > number(incumbent, "coverage") + 0.02)
        || (rc <= ri + 0.0001 && number(candidate, "effectiveBeatCount") > number(incumbent, "effectiveBeatCount"));
}

// At 120 BPM this accepts 118.2 to 121.8, tighter than the 3.5 % that the replacement gate calls
// the same layer.
bool BeatwrightPrecisionResultMatchesBaseLayer(const BeatwrightGlobalFit* fit, const BeatwrightPrecisionResult& result)
{
    if (fit == nullptr || !result || !(fit->bpm > 0.0) || !(number(result, "bpm") > 0.0)) {
        return false;
    }
    return std::fabs(number(result, "bpm") / fit->bpm - 1.0) <= 0.015;
}

BeatwrightPrecisionResult BeatwrightPrecisionAverageSameLayerResults(
    const BeatwrightPrecisionResult& first, const BeatwrightPrecisionResult& second)
{
    if (!first || !second || !(number(first, "bpm") > 0.0) || !(number(second, "bpm") > 0.0)) {
        return nullptr;
    }
    const double m = (number(first, "bpm") + number(second, "bpm")) * 0.5;
    const double period = 60.0 / m;
    // Stays 0 unless both results carry a phase above 0.
    double phase = 0.0;
    if (period > 0.0 && number(first, "phaseSeconds") > 0.0 && number(second, "phaseSeconds") > 0.0) {
        // The two phases may be whole beats apart, so both are brought into the shared period
        // before averaging: with a period of 0.5, 0.10 and 0.62 become 0.10 and 0.12, giving 0.11.
        phase = reduced(
            (reduced(number(first, "phaseSeconds"), period) + reduced(number(second, "phaseSeconds"), period)) * 0.5,
            period);
    }
    // The result with the smaller residual supplies the entries not overwritten below, such as its
    // list of beat residuals; a tie keeps the first.
    const BeatwrightPrecisionResult& base
        = number(second, "residualSeconds") < number(first, "residualSeconds") ? second : first;
    // Results are shared by pointer, so the blend writes into its own copy.
    auto blend = std::make_shared<BeatwrightJSON>(*base);
    // Typical errors are averaged, while the largest beat error and the beat count take the
    // greater of the two. These are combined figures, not a new measurement of the blended grid.
    auto mean = [&](const char* key) { return (number(first, key) + number(second, key)) * 0.5; };
    (*blend)["bpm"] = m;
    (*blend)["intervalSeconds"] = period;
    (*blend)["phaseSeconds"] = phase;
    (*blend)["residualSeconds"] = mean("residualSeconds");
    (*blend)["coverage"] = mean("coverage");
    (*blend)["fitRSquared"] = mean("fitRSquared");
    (*blend)["beatMeanErrorMilliseconds"] = mean("beatMeanErrorMilliseconds");
    (*blend)["beatMaxErrorMilliseconds"]
        = std::max(number(first, "beatMaxErrorMilliseconds"), number(second, "beatMaxErrorMilliseconds"));
    (*blend)["effectiveBeatCount"]
        = static_cast<int64_t>(std::max(number(first, "effectiveBeatCount"), number(second, "effectiveBeatCount")));
    (*blend)["precisionSource"] = "same-layer-window-blend";
    return blend;
}

// For a fit at 108 BPM, a refit at 72 has the ratio 0.667 and is dropped. Dropping it before the
// scan is judged keeps it from being the result that candidates have to beat.
bool BeatwrightPrecisionRefitDiscarded(const BeatwrightGlobalFit& fit, const BeatwrightPrecisionResult& refit)
{
    return refit && fit.meterNumerator == 4 && fit.bpm >= 104.0 && fit.bpm <= 112.0 && fit.supportRatio >= 0.98
        && fit.sourceAnchorAlignment >= 0.98
        && std::fabs(number(refit, "bpm") / std::max(fit.bpm, 0.001) - 0.6666666666666666) <= 0.07;
}

// Decides in three stages: the accepting rules, then the refusals, then acceptance by default. A
// meter other than 3 or 4 sets none of the layer flags, so such a fit takes any result with valid
// figures.
bool BeatwrightPrecisionResultShouldReplaceFit(const BeatwrightGlobalFit* fit, const BeatwrightPrecisionResult& result)
{
    if (fit == nullptr || !result || !(fit->bpm > 0.0) || !(number(result, "bpm") > 0.0)
        || !(number(result, "residualSeconds") >= 0.0)) {
        return false;
    }
    const BeatwrightGlobalFit& f = *fit;
    const double b = number(result, "bpm");
    const double r = number(result, "residualSeconds");
    const double q = b / f.bpm;
    const double d = std::fabs(b - f.bpm);
    const double r2 = number(result, "fitRSquared");
    const double n = number(result, "effectiveBeatCount");
    const bool four = f.meterNumerator == 4;
    const bool three = f.meterNumerator == 3;
    const bool sameLayer = std::fabs(q - 1.0) <= 0.035;
    // The tolerances are on the ratio, not in BPM: for a fit at 80 BPM, 150.4 to 169.6 counts as
    // its double.
    const bool octave = four && (std::fabs(q - 2.0) <= 0.12 || std::fabs(q - 0.5) <= 0.08);
    const bool threeTwo = four && (std::fabs(q - 1.5) <= 0.1 || std::fabs(q - 0.6666666666666666) <= 0.07);
    const bool triple = three && (std::fabs(q - 3.0) <= 0.18 || std::fabs(q - 0.3333333333333333) <= 0.08);

    // A small move on an almost perfect line is taken even if the residual grows by up to 0.8 ms.
    // The beats may drop by 8 but not below 32: a fit with 50 beats asks for 42, one with 30 asks
    // for 32.
    const bool ruleA = four && sameLayer && f.bpm >= 130.0 && f.bpm <= 175.0 && d <= 0.5 && f.supportRatio >= 0.95
        && f.confidence >= 0.74 && f.globalGridResidual <= 0.035 && r <= f.residualSeconds + 0.0008 && r2 >= 0.9999
        && n >= std::max(static_cast<double>(f.effectiveBeatCount - 8), 32.0);
    // Allows a wider move, such as 107 to 109.5 BPM, and a residual up to 8 ms worse, but only for
    // a strongly anchored fit and a result between 108.5 and 111.5.
    const bool ruleB = four && sameLayer && f.bpm >= 104.0 && f.bpm <= 112.0 && b >= 108.5 && b <= 111.5 && d <= 3.0
        && f.supportRatio >= 0.98 && f.sourceAnchorAlignment >= 0.98 && f.globalGridResidual <= 0.06
        && r <= f.residualSeconds + 0.008 && r2 >= 0.9985 && n >= 16.0;
    // Must come before the refusals: a 0.3 BPM move with an unchanged residual can satisfy the
    // first rule and would be refused further down.
    if (ruleA || ruleB) {
        return true;
    }
    // Two kinds of refusal: jumps to a related tempo away from a well-supported fit, and
    // same-layer moves that gain too little. A confident four-beat fit moves by more than 0.01 BPM
    // only if the residual falls by more than 0.1 ms; between 130 and 145 BPM, a move above 0.08
    // on a very straight line needs more than 1.5 ms.
    const bool refusals[] = {
        four && f.bpm >= 104.0 && f.bpm <= 112.0 && threeTwo && f.supportRatio >= 0.98
            && f.sourceAnchorAlignment >= 0.98 && f.globalGridResidual <= 0.06,
        four && f.bpm >= 68.0 && f.bpm <= 82.0 && octave && f.supportRatio >= 0.94 && f.confidence >= 0.64
            && f.globalGridResidual <= 0.055,
        four && (octave || threeTwo) && f.supportRatio >= 0.94 && f.confidence >= 0.72 && f.globalGridResidual <= 0.05,
        three && sameLayer && d > 0.015 && r >= f.residualSeconds - 0.0002 && f.supportRatio >= 0.85,
        four && sameLayer && d > 0.01 && r >= f.residualSeconds - 0.0001 && f.supportRatio >= 0.9
            && f.confidence >= 0.72,
        four && sameLayer && f.bpm >= 130.0 && f.bpm <= 145.0 && d > 0.08 && f.supportRatio >= 0.92
            && f.confidence >= 0.72 && f.globalGridResidual <= 0.035 && r >= f.residualSeconds - 0.0015 && r2 >= 0.9997,
        triple && f.supportRatio >= 0.9 && f.confidence >= 0.7 && f.globalGridResidual <= 0.05,
    };
    for (bool refused : refusals) {
        if (refused) {
            return false;
        }
    }
    // A weakly supported fit reaches this point without its residual being compared.
    return true;
}

// The result must not be null. Score and confidence blend in their previous values, so applying
// the same result twice shifts them again.
void BeatwrightApplyPrecisionResultToFit(
    BeatwrightGlobalFit& fit, const BeatwrightPrecisionResult& result, const BeatwrightJSON& configuration)
{
    fit.intervalSeconds = number(result, "intervalSeconds");
    fit.phaseSeconds = number(result, "phaseSeconds");
    fit.bpm = number(result, "bpm");
    fit.residualSeconds = number(result, "residualSeconds");
    // The residual as a share of a beat: 0.01 s on a 0.5 s beat is 0.02. The floor keeps a zero
    // interval from dividing by zero.
    fit.globalGridResidual = fit.residualSeconds / std::max(fit.intervalSeconds, 0.001);
    // Cleared first, so a result without the list leaves none of the old grid's residuals behind.
    fit.beatResidualsMilliseconds.clear();
    if (result->contains("beatResidualsMilliseconds") && (*result)["beatResidualsMilliseconds"].is_array()) {
        for (const auto& value : (*result)["beatResidualsMilliseconds"]) {
            // An entry that is not a number becomes 0 instead of being skipped, which keeps later
            // beats at their positions.
            fit.beatResidualsMilliseconds.push_back(value.is_number() ? value.get<double>() : 0.0);
        }
    }
    fit.beatMeanErrorMilliseconds = number(result, "beatMeanErrorMilliseconds");
    fit.beatMaxErrorMilliseconds = number(result, "beatMaxErrorMilliseconds");
    fit.fitRSquared = number(result, "fitRSquared");
    fit.effectiveBeatCount = static_cast<int64_t>(number(result, "effectiveBeatCount"));
    const double softLimit
        = BeatwrightEffectiveResidualSoftLimit(BeatwrightConfigurationDouble(configuration, "residualSoftLimit", 0.1));
    // 0 for a perfect grid, 1 at or beyond the limit. With an effective limit of 0.1 and a
    // residual of 0.02 this is 0.2, and an old score of 0.7 becomes 0.364 + 0.384 = 0.748.
    const double u = BeatwrightClampUnit(fit.globalGridResidual / softLimit);
    fit.score = BeatwrightClampUnit(0.52 * fit.score + 0.48 * (1.0 - u));
    // The four weights add up to 1; the beat count stops helping at 64.
    fit.confidence = BeatwrightClampUnit(0.6 * fit.confidence + 0.25 * (1.0 - u) + 0.1 * fit.fitRSquared
        + 0.05 * BeatwrightClampUnit(static_cast<double>(fit.effectiveBeatCount) / 64.0));
}

void BeatwrightApplyPrecisionCalibration(
    BeatwrightDecodedPCM* decoded, BeatwrightGlobalFit* fit, const BeatwrightJSON& configuration)
{
    if (decoded == nullptr || fit == nullptr || !(fit->bpm > 0.0)) {
        return;
    }
    const std::vector<float>& curve = BeatwrightPrecisionOnsetCurveData(*decoded);
    if (curve.empty()) {
        return;
    }
    // Borrowed from the curve, which must stay unchanged until the last scan below.
    const float* c = curve.data();
    const uint64_t count = curve.size();
    // The decoded length, not the container's stated duration, bounds the beat walk. The curve
    // is as long as the mono signal, which the analyzer may have taken to make it.
    const uint64_t monoCount = decoded->monoPCMData.empty() ? count : decoded->monoPCMData.size();
    const double duration = static_cast<double>(monoCount) / kSampleRate;

    const BeatwrightPrecisionSearch search = BeatwrightPrecisionSearchFor(*fit, configuration);
    const std::vector<double> candidates = BeatwrightPrecisionCandidateBPMs(*fit, configuration);
    const bool closeLayer = BeatwrightPrecisionCloseLayer(*fit);
    // A radius of 0.1 narrows to 0.06, one of 0.04 to 0.024.
    const double narrowRatio = std::min(0.6 * search.radiusRatio, 0.06);
    // Every candidate scans the same curve: one block index serves them all.
    const BeatwrightCurveBlockMaxima blocks = BeatwrightBuildCurveBlockMaxima(c, count);
    // At 120 BPM, 36 steps try a phase about every 14 ms, against about 42 ms with 12.
    const int64_t fineSteps = std::max<int64_t>(search.phaseSteps, 36);

    BeatwrightPrecisionResult refit;
    if (BeatwrightConfigurationBool(configuration, "precisionSupportRefitEnabled", true)) {
        refit = BeatwrightPrecisionResultFromSelectedSupports(c, count, *fit, kSampleRate);
        if (BeatwrightPrecisionRefitDiscarded(*fit, refit)) {
            refit = nullptr;
        }
    }
    // The refit is the first incumbent, so a candidate must beat it here; bestCandidate is tracked
    // apart from it for the comparisons after the scan.
    BeatwrightPrecisionResult selected = refit;
    BeatwrightPrecisionResult bestCandidate;
    BeatwrightPrecisionResult bestFine;
    // Every candidate's grids (and their fine grids) judged in one walk through the curve.
    std::vector<BeatwrightPrecisionQuery> queries;
    // One query per candidate, or a coarse and fine pair for a close layer. The loop that reads
    // the results relies on this order.
    for (double candidate : candidates) {
        queries.push_back({search.phaseSteps, fit->phaseSeconds, candidate, search.radiusRatio});
        if (closeLayer) {
            queries.push_back({fineSteps, fit->phaseSeconds, candidate, narrowRatio});
        }
    }
    const std::vector<BeatwrightPrecisionResult> judged
        = BeatwrightPrecisionEvaluateCandidates(c, count, kSampleRate, duration, queries, &blocks);
    size_t next = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const BeatwrightPrecisionResult& r = judged[next++];
        if (r) {
            if (BeatwrightPrecisionCandidateResultBetter(r, bestCandidate)) {
                bestCandidate = r;
            }
            if (BeatwrightPrecisionCandidateResultBetter(r, selected)) {
                selected = r;
            }
        }
        if (closeLayer) {
            // Taken before any test, since a null result also uses up its place; skipping it would
            // pair later candidates with the wrong results.
            const BeatwrightPrecisionResult& h = judged[next++];
            // At 120 BPM the 1.5 % layer alone would allow 1.8 BPM, so the 0.6 limit is the
            // stricter one.
            if (h && BeatwrightPrecisionResultMatchesBaseLayer(fit, h) && std::fabs(number(h, "bpm") - fit->bpm) <= 0.6
                && BeatwrightPrecisionCandidateResultBetter(h, bestFine)) {
                bestFine = h;
            }
        }
    }

    if (closeLayer && bestCandidate && bestFine && BeatwrightPrecisionResultMatchesBaseLayer(fit, bestCandidate)
        && BeatwrightPrecisionResultMatchesBaseLayer(fit, bestFine)) {
        const double a = number(bestCandidate, "bpm");
        const double b = number(bestFine, "bpm");
        // Below 0.04 BPM the two scans agree already; above 0.2 they are too far apart to merge.
        // 120.00 and 120.10 lead to a new scan at 120.05.
        if (std::fabs(a - b) >= 0.04 && std::fabs(a - b) <= 0.2) {
            // Kept because the merged result may take bestCandidate's place, while the blend below
            // needs the original reading.
            const BeatwrightPrecisionResult before = bestCandidate;
            const double m = (a + b) * 0.5;
            const double period = 60.0 / m;
            double phase = fit->phaseSeconds;
            if (period > 0.0 && number(before, "phaseSeconds") > 0.0 && number(bestFine, "phaseSeconds") > 0.0) {
                phase = reduced((reduced(number(before, "phaseSeconds"), period)
                                    + reduced(number(bestFine, "phaseSeconds"), period))
                        * 0.5,
                    period);
            }
            const BeatwrightPrecisionResult merged = BeatwrightPrecisionEvaluateCandidate(
                c, count, fineSteps, kSampleRate, duration, phase, m, narrowRatio, &blocks);
            // The line fit finds its own tempo, so the new result may drift from the mean; it is
            // used only within 0.03 BPM of the span between the two readings.
            if (merged && BeatwrightPrecisionResultMatchesBaseLayer(fit, merged)
                && number(merged, "bpm") >= std::min(a, b) - 0.03 && number(merged, "bpm") <= std::max(a, b) + 0.03) {
                bestCandidate = merged;
            }
            // Tests whichever result now stands, merged or not; more than 0.2 BPM from the fit,
            // the average of the two original readings replaces it.
            if (std::fabs(number(bestCandidate, "bpm") - fit->bpm) > 0.2) {
                const BeatwrightPrecisionResult blend = BeatwrightPrecisionAverageSameLayerResults(before, bestFine);
                if (blend) {
                    bestCandidate = blend;
                }
            }
        }
    }

    if (refit && bestCandidate) {
        const double d = std::fabs(number(bestCandidate, "bpm") - number(refit, "bpm"));
        const double refitBeats = std::max(number(refit, "effectiveBeatCount"), 1.0);
        // At practically the same tempo, far more beats outweigh a somewhat larger residual:
        // against a refit of 20 beats at 4 ms, the candidate needs 50 beats and at most 9 ms.
        if (d <= 0.05
            && number(bestCandidate, "effectiveBeatCount") >= static_cast<double>(std::llround(refitBeats * 2.5))
            && number(bestCandidate, "coverage") >= 0.78
            && number(bestCandidate, "residualSeconds") <= 2.25 * number(refit, "residualSeconds")) {
            selected = bestCandidate;
        }
        // Here the two disagree, and for a close layer the scan wins. When neither condition
        // holds, the choice made during the scan stands.
        if (fit->meterNumerator == 4 && BeatwrightPrecisionResultMatchesBaseLayer(fit, bestCandidate) && d >= 0.12
            && closeLayer) {
            selected = bestCandidate;
        }
    } else if (!refit && bestCandidate) {
        // Without a refit, this carries a merged or blended result into the selection, which the
        // scan loop could not have seen.
        selected = bestCandidate;
    }

    if (selected && BeatwrightPrecisionResultShouldReplaceFit(fit, selected)) {
        BeatwrightApplyPrecisionResultToFit(*fit, selected, configuration);
    }
}

void BeatwrightApplyPrecisionCalibrationWithinTempo(
    BeatwrightDecodedPCM* decoded, BeatwrightGlobalFit* fit, const BeatwrightJSON& configuration)
{
    // The calibration returns at once for such a fit, and there is no tempo to measure a move
    // against.
    if (fit == nullptr || !(fit->bpm > 0.0)) {
        BeatwrightApplyPrecisionCalibration(decoded, fit, configuration);
        return;
    }
    constexpr double kWithinTempo = 0.035;
    // The whole fit is copied because a calibration rewrites many fields together; restoring the
    // tempo alone would leave it with another grid's figures.
    const BeatwrightGlobalFit before = *fit;
    BeatwrightApplyPrecisionCalibration(decoded, fit, configuration);
    // From 100 BPM, a result at 103 stays and one at 104 is undone. Written as a negation, the
    // test also restores the fit if the ratio is NaN.
    if (!(std::fabs(fit->bpm / before.bpm - 1.0) <= kWithinTempo)) {
        *fit = before;
    }
}

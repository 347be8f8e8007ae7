/*
 * Settles the risk level in steps that depend on their order. The rule for confidence and grid
 * residual gives the first level, the onset support may replace it when present, and the search
 * for a related rival runs last, only while the level is still "low". That search can therefore
 * turn "low" into "medium" but cannot soften a worse level.
 */
#include "analysis/tempo/BeatwrightResultRisk.h"

#include <algorithm>
#include <cmath>

#include "analysis/tempo/BeatwrightConfiguration.h"

namespace {

constexpr double kSameReading = 0.04; // relative tempo difference within which two readings agree
// Octaves, three halves, and three against four beats on one bar.
constexpr double kRelatedRatios[] = {2.0, 0.5, 1.5, 2.0 / 3.0, 4.0 / 3.0, 0.75};
constexpr double kCloseScore = 0.01; // a rival this far below the reported level is as good

double entryNumber(const BeatwrightJSON& entry, const char* key)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool near(double value, double target)
{
    return std::fabs(value - target) <= kSameReading * target;
}

} // namespace

bool BeatwrightFitHasCloseRelatedRival(const BeatwrightGlobalFit& fit)
{
    if (!(fit.bpm > 0.0) || !std::isfinite(fit.bpm)) {
        return false;
    }
    double levelScore = 0.0;
    for (const BeatwrightJSON& entry : fit.hypothesisSummary) {
        if (near(entryNumber(entry, "bpm"), fit.bpm)) {
            levelScore = std::max(levelScore, entryNumber(entry, "score"));
        }
    }
    // With the fit at 120 BPM and its best entry scoring 0.80, an entry at 60 BPM scoring 0.795
    // has ratio 0.5 and passes 0.79, so it counts as a rival. An entry without a numeric tempo
    // gives ratio 0 and matches none.
    for (const BeatwrightJSON& entry : fit.hypothesisSummary) {
        const double ratio = entryNumber(entry, "bpm") / fit.bpm;
        const bool related = std::any_of(
            std::begin(kRelatedRatios), std::end(kRelatedRatios), [ratio](double r) { return near(ratio, r); });
        if (related && entryNumber(entry, "score") >= levelScore - kCloseScore) {
            return true;
        }
    }
    return false;
}

std::string BeatwrightResultRiskLevel(const BeatwrightGlobalFit& fit, const BeatwrightOnsetSupport* onsets)
{
    std::string risk = BeatwrightRiskLevel(fit.confidence, fit.globalGridResidual);
    if (onsets != nullptr) {
        risk = onsets->riskLevel(risk, fit.bpm);
    }
    if (risk == "low" && BeatwrightFitHasCloseRelatedRival(fit)) {
        risk = "medium";
    }
    return risk;
}

/*
 * Decides whether a four-beat fit gets a second pass, prepares that pass and chooses between the
 * two fits. The configuration it writes carries a flag that the first decision checks, so a second
 * pass can't start a third. Absolute limits decide whether to run, and margins over the first fit
 * decide whether to replace it.
 */
#include "analysis/tempo/BeatwrightForce4Fallback.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/tempo/BeatwrightConfiguration.h"

namespace {

double fallbackEntryNumber(const BeatwrightJSON& entry, const char* key)
{
    if (!entry.is_object()) {
        return 0.0;
    }
    const auto found = entry.find(key);
    return found != entry.end() && found->is_number() ? found->get<double>() : 0.0;
}

} // namespace

// A fit with strong support or a strong meter is never challenged. Otherwise a rival near half or
// double its tempo counts: for 120 BPM, about 55.8 to 64.2 or 230.4 to 249.6.
bool BeatwrightFitHasCompetingFamilyHypothesis(const BeatwrightGlobalFit* fit)
{
    if (fit == nullptr || fit->hypothesisSummary.size() < 2 || !(fit->bpm > 0.0)) {
        return false;
    }
    if (fit->supportRatio >= 0.96 || fit->meterConfidence >= 0.82) {
        return false;
    }
    const size_t end = std::min<size_t>(8, fit->hypothesisSummary.size());
    // Entry 0 is left out, and at most entries 1 to 7 are compared.
    for (size_t i = 1; i < end; ++i) {
        const BeatwrightJSON& entry = fit->hypothesisSummary[i];
        const double bpm = fallbackEntryNumber(entry, "bpm");
        if (!(bpm > 0.0)) {
            continue;
        }
        const double r = bpm / std::max(fit->bpm, 0.001);
        if (!(std::fabs(r - 0.5) <= 0.035 || std::fabs(r - 2.0) <= 0.08)) {
            continue;
        }
        // The rival may be slightly worse than the fit, but must stay within both margins.
        if (fallbackEntryNumber(entry, "score") >= fit->score - 0.028
            && fallbackEntryNumber(entry, "globalGridResidual") <= fit->globalGridResidual + 0.01) {
            return true;
        }
    }
    return false;
}

bool BeatwrightFitShowsTightBeatDrift(const BeatwrightGlobalFit* fit)
{
    return fit != nullptr && fit->bpm >= 95.0 && fit->bpm <= 140.0 && fit->supportRatio >= 0.99
        && fit->confidence >= 0.7 && fit->confidence <= 0.8 && fit->score >= 0.6 && fit->meterConfidence <= 0.82
        && fit->globalGridResidual >= 0.07 && fit->globalGridResidual <= 0.09;
}

// The tempo limits are negated comparisons, so a NaN tempo also gives false.
bool BeatwrightShouldRunForce4Fallback(
    const BeatwrightGlobalFit* fit, int64_t preferredMeterNumerator, const BeatwrightJSON& configuration)
{
    if (fit == nullptr || preferredMeterNumerator == 3
        || !BeatwrightConfigurationBool(configuration, "conditionalForce4FallbackEnabled", true)
        || BeatwrightConfigurationBool(configuration, "force4FallbackPass", false) || !(fit->bpm >= 95.0)
        || !(fit->bpm <= 180.0)) {
        return false;
    }
    return BeatwrightFitHasCompetingFamilyHypothesis(fit) || BeatwrightFitShowsTightBeatDrift(fit);
}

// Works on a copy. Segment limits are only raised: 4 becomes 8 for deep analysis, while 12 stays
// 12.
BeatwrightJSON BeatwrightForce4FallbackConfiguration(const BeatwrightJSON& configuration)
{
    BeatwrightJSON result = configuration.is_object() ? configuration : BeatwrightJSON::object();
    result["force4FallbackPass"] = true;
    result["conditionalEnhancementEnabled"] = false;
    result["midsideCoreMinSpread"] = 0.0;
    result["midsideEnhancedMinSpread"] = 0.0;
    result["deepAnalysisSegmentLimit"]
        = std::max<int64_t>(8, BeatwrightConfigurationInteger(configuration, "deepAnalysisSegmentLimit", 4));
    result["enhancementSegmentLimit"]
        = std::max<int64_t>(6, BeatwrightConfigurationInteger(configuration, "enhancementSegmentLimit", 4));
    return result;
}

// The weights add up to 1. The residual part falls from 0.1 at no residual to 0 at 0.1 s.
double BeatwrightFitSelectionQuality(const BeatwrightGlobalFit* fit)
{
    if (fit == nullptr) {
        return -std::numeric_limits<double>::max();
    }
    return ((0.52 * fit->score + 0.2 * fit->confidence) + 0.18 * fit->supportRatio)
        + 0.1 * (1.0 - BeatwrightClampUnit(fit->globalGridResidual / 0.1));
}

// Any one of three gains is enough: overall quality, a smaller residual, or wider support. The
// last two tolerate a score up to 0.02 lower.
bool BeatwrightShouldUseFallbackForce4(const BeatwrightGlobalFit* p, const BeatwrightGlobalFit* f)
{
    if (p == nullptr || f == nullptr) {
        return false;
    }
    if (BeatwrightFitSelectionQuality(f) >= BeatwrightFitSelectionQuality(p) + 0.02) {
        return true;
    }
    if (f->globalGridResidual <= p->globalGridResidual - 0.012 && f->score >= p->score - 0.02) {
        return true;
    }
    return f->supportRatio >= p->supportRatio + 0.06 && f->globalGridResidual <= p->globalGridResidual + 0.006
        && f->score >= p->score - 0.02;
}

/*
 * Turns interleaved samples into mid and side signals, measures how loud the side is against the
 * mid, and from that decides whether the side gets its own multi-band pass. The two evidence
 * bundles are then merged into weighted means, which both fill the result and decide whether a
 * local pulse estimate is worth running. Only the mid pass is essential: without side evidence the
 * merge reduces to the mid's own values, and without an estimate the local pulse fields are empty
 * or 0.
 */
#include "analysis/rhythm/MVMidSideRhythmExtractor.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "analysis/rhythm/MVBPMProfiling.h"
#include "analysis/rhythm/MVLocalPulseEstimator.h"
#include "analysis/rhythm/MVMultiBandRhythmExtractor.h"
#include "analysis/rhythm/MVRhythmTempoGrid.h"

const std::string MVMidSideRhythmExtractorErrorDomain = "com.morvane.player.mid-side-rhythm-extractor";

namespace {

// The weight function returns either 0 or at least 0.0904, so this only separates a used side from
// an unused one.
constexpr double kSideWeightThreshold = 0.01;
// Samples per activation frame: 48000 Hz gives 375 frames per second.
constexpr double kFramesPerSecondDivisor = 128.0;

// A weighted mean in which the mid counts 1: mid 0.5 and side 0.8 at weight 0.1 give 0.58 / 1.1,
// about 0.527. The result takes the mid curve's length; side frames beyond it are dropped.
std::vector<float> combined(const std::vector<float>& mid, const std::vector<float>* side, double sideWeight)
{
    const size_t frames = mid.size();
    const double total = std::max(side != nullptr ? 1.0 + sideWeight : 1.0, MVRhythmEpsilon);
    std::vector<float> result(frames);
    for (size_t i = 0; i < frames; ++i) {
        double value = static_cast<double>(mid[i]) * 1.0;
        if (side != nullptr && i < side->size()) {
            value += static_cast<double>((*side)[i]) * sideWeight;
        }
        result[i] = static_cast<float>(value / total);
    }
    return result;
}

} // namespace

double MVMidSideClampUnit(double value)
{
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return value < 0 ? 0.0 : (value > 1 ? 1.0 : value);
}

double MVMidSideRMS(const float* values, uint64_t count)
{
    if (values == nullptr || count == 0) {
        return 0.0;
    }
    double squares = 0.0;
    for (uint64_t i = 0; i < count; ++i) {
        squares += static_cast<double>(values[i]) * values[i];
    }
    return std::sqrt(squares / static_cast<double>(count));
}

double MVMidSideSideWeight(uint64_t channelCount, double sideRatio, bool allowEnhancedAnalysis)
{
    // A ratio of 0.5 is used only when the enhanced level is allowed, and then weighs 0.04 + 0.06
    // = 0.1. A NaN ratio fails both comparisons and gives 0.
    const bool used = channelCount >= 2 && (sideRatio >= 0.58 || (allowEnhancedAnalysis && sideRatio >= 0.42));
    if (!used) {
        return 0.0;
    }
    return MVMidSideClampUnit(0.04 + 0.12 * std::min(sideRatio, 1.0));
}

// True when either figure is weak alone or their blend is. The blend catches pairs that just pass
// both single limits: at the enhanced level p = 0.8 and s = 0.55 pass, but blend to 0.69, below
// 0.7. Without the enhanced level, p = 0.72 and s = 0.5 ask for an estimate only if side evidence
// is present.
bool MVMidSideShouldEstimateLocalPulse(bool allowEnhancedAnalysis, bool sidePresent, double p, double s)
{
    const double c = MVMidSideClampUnit(0.56 * p + 0.44 * s);
    if (allowEnhancedAnalysis) {
        return p < 0.8 || s < 0.54 || c < 0.7;
    }
    if (sidePresent) {
        return p < 0.76 || s < 0.52 || c < 0.68;
    }
    return p < 0.7 || s < 0.48;
}

MVSegmentRhythmFeaturesPtr MVMidSideRhythmExtractor::extractFeatures(const float* samples, uint64_t frameCount,
    uint64_t channelCount, double sampleRate, MVRhythmicSegmentPtr segment, bool allowEnhancedAnalysis, MVError* error)
{
    if (samples == nullptr || frameCount == 0 || channelCount == 0 || !(sampleRate > 0) || !std::isfinite(sampleRate)
        || segment == nullptr) {
        if (error != nullptr) {
            *error = MVError(MVMidSideRhythmExtractorErrorDomain, 22, "缺少 Mid/Side 分析所需音频数据。");
        }
        return nullptr;
    }
    const size_t frames = static_cast<size_t>(frameCount);
    const size_t channels = static_cast<size_t>(channelCount);
    std::vector<float> mid;
    std::vector<float> side;
    try {
        mid.resize(frames);
        side.resize(frames);
    } catch (const std::bad_alloc&) {
        // The multi-band extractor's buffer failure, as it would have reported it.
        if (error != nullptr) {
            *error = MVError(MVMultiBandRhythmExtractorErrorDomain, 12, "无法分配 BPM 多带缓冲区。");
        }
        return nullptr;
    }

    double sideWeight = 0.0;
    {
        MVBPMProfileScope stage("midside_prep_gate");
        for (size_t i = 0; i < frames; ++i) {
            const float left = samples[i * channels];
            // A single channel is its own partner, so its side signal is all zeros.
            const float right = channels >= 2 ? samples[i * channels + 1] : left;
            // Half the sum and half the difference: left 0.8 and right 0.4 give mid 0.6 and side
            // 0.2.
            mid[i] = 0.5f * (left + right);
            side[i] = 0.5f * (left - right);
        }
        // The epsilon keeps a silent mid from dividing by zero. The ratio can then become
        // enormous, but the weight function caps it at 1, so the side never weighs more than 0.16.
        const double ratio
            = MVMidSideRMS(side.data(), frames) / std::max(MVMidSideRMS(mid.data(), frames), MVRhythmEpsilon);
        sideWeight = MVMidSideSideWeight(channelCount, ratio, allowEnhancedAnalysis);
    }
    MVBPMProfileAddCount("side_path_used", sideWeight > kSideWeightThreshold ? 1 : 0);

    MVRhythmEvidenceBundlePtr midBundle;
    {
        MVBPMProfileScope stage("midside_mid_multiband");
        MVError midError;
        midBundle = MVMultiBandRhythmExtractor::extractEvidence(
            mid.data(), frameCount, sampleRate, std::string("mid"), 1.0, allowEnhancedAnalysis, &midError);
        if (midBundle == nullptr) {
            if (error != nullptr) {
                *error = std::move(midError);
            }
            return nullptr;
        }
    }
    MVRhythmEvidenceBundlePtr sideBundle;
    // No error object is passed, so a failure here shows only as a null bundle and the code below
    // carries on with the mid alone. The last argument keeps enhanced analysis off for the side
    // whatever the caller allowed.
    if (sideWeight > kSideWeightThreshold) {
        MVBPMProfileScope stage("midside_side_multiband");
        sideBundle = MVMultiBandRhythmExtractor::extractEvidence(
            side.data(), frameCount, sampleRate, std::string("side"), sideWeight, false);
    }
    // Neither signal is read again, so their memory is given up before the merge and the pulse
    // estimate allocate their own. clear() alone would keep the capacity.
    mid.clear();
    mid.shrink_to_fit();
    side.clear();
    side.shrink_to_fit();

    // A copy, since the side's bands are appended to it; the mid's bands come first.
    std::vector<MVRhythmBandFeaturesPtr> bands = midBundle->bandFeatures();
    if (sideBundle != nullptr) {
        bands.insert(bands.end(), sideBundle->bandFeatures().begin(), sideBundle->bandFeatures().end());
    }
    // Depends on the bundle, not on sideWeight: if the side pass failed, its weight must not
    // remain in the divisor and scale the mid's values down.
    const double w = sideBundle != nullptr ? sideWeight : 0.0;
    const double total = std::max(sideBundle != nullptr ? 1.0 + w : 1.0, MVRhythmEpsilon);
    std::vector<float> activation = combined(
        midBundle->fusedActivationData(), sideBundle != nullptr ? &sideBundle->fusedActivationData() : nullptr, w);
    std::vector<float> accent
        = combined(midBundle->fusedAccentData(), sideBundle != nullptr ? &sideBundle->fusedAccentData() : nullptr, w);
    double p = midBundle->periodicityStrength();
    double s = midBundle->pulseSalience();
    if (sideBundle != nullptr) {
        // Uses the same weights as the curves: 0.7 from the mid and 0.4 from the side at weight
        // 0.1 give 0.74 / 1.1, about 0.67.
        p = (p * 1.0 + sideBundle->periodicityStrength() * w) / total;
        s = (s * 1.0 + sideBundle->pulseSalience() * w) / total;
    }

    const double frameRate = sampleRate / kFramesPerSecondDivisor;
    MVLocalPulseEstimatePtr estimate;
    if (MVMidSideShouldEstimateLocalPulse(allowEnhancedAnalysis, sideBundle != nullptr, p, s)) {
        MVBPMProfileScope stage("midside_local_pulse");
        // The hint blends 0.56 / 0.44, as the gate does (the mono route uses 0.58 / 0.42).
        estimate = MVLocalPulseEstimator::estimate(activation, frameRate, MVMidSideClampUnit(0.56 * p + 0.44 * s));
    } else {
        MVBPMProfileAddCount("midside_core_local_pulse_skipped", 1);
    }
    // Read before the call below, because the order in which arguments are evaluated is
    // unspecified and the segment pointer may already have been moved from. The salience s is not
    // handed on; it only serves the gate and the hint.
    const double onsetDensity = segment->onsetDensity();
    return MVSegmentRhythmFeatures::create(std::move(segment), frameRate, std::move(bands), std::move(activation),
        std::move(accent), estimate != nullptr ? estimate->tempoCurveData() : std::vector<double>(),
        estimate != nullptr ? estimate->pulseCurveData() : std::vector<float>(), onsetDensity, p,
        estimate != nullptr ? estimate->dominantBPM() : 0.0, estimate != nullptr ? estimate->tempoStability() : 0.0);
}

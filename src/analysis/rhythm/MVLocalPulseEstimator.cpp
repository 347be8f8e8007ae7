/*
 * Picks sample centres along the activation curve, finds the best tempo of the window around each,
 * and fills both output curves from those results. Within a window the mean is removed, an
 * autocorrelation is taken at the lags the tempo range needs, and a coarse tempo scan is followed
 * by a finer one around its winner. Frames between centres are interpolated, while the summary
 * works on the window results alone, so interpolated values never influence the dominant tempo or
 * the stability. The functions share no mutable state; the stability hint sets both the spacing of
 * the centres and the coarse tempo step.
 */
#include "analysis/rhythm/MVLocalPulseEstimator.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "analysis/rhythm/MVMultiBandCurveShaping.h"
#include "analysis/rhythm/MVRhythmTempoGrid.h"

const std::string MVLocalPulseEstimatorErrorDomain = "com.morvane.player.local-pulse-estimator";

namespace {

constexpr size_t kMinimumFrames = 24;
// Sizes the two stack arrays of a window search, so raising it costs stack space in whichever
// thread calls: 384 doubles twice are 6144 bytes.
constexpr size_t kMaximumWindowSeries = 384;
// Twelve frames on each side plus the centre make 25, just enough for an unclipped window to pass
// the 24-frame minimum.
constexpr size_t kMinimumHalfWindow = 12;

// Nearest of 1.4 seconds of frames, never below 12 and never above the curve's length (a wider
// half window covers the same frames).
size_t halfWindowFrames(double frameRate, size_t count)
{
    const double frames = 1.4 * frameRate;
    // Compared as doubles before any conversion, so a huge frame rate takes this branch and never
    // reaches llround with a value it cannot represent. At 100 frames per second and a long curve
    // the result is 140.
    if (!(frames < static_cast<double>(count))) {
        return std::max(count, kMinimumHalfWindow);
    }
    return std::max(static_cast<size_t>(std::llround(frames)), kMinimumHalfWindow);
}

bool usableRate(double frameRate)
{
    return frameRate > 0 && std::isfinite(frameRate);
}

} // namespace

double MVLocalPulseClampUnit(double value)
{
    // Must come before the range test: NaN fails both comparisons there and would be returned
    // unchanged.
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return value < 0 ? 0.0 : (value > 1 ? 1.0 : value);
}

MVLocalPulseEstimate::MVLocalPulseEstimate(
    std::vector<double> tempoCurveData, std::vector<float> pulseCurveData, double dominantBPM, double tempoStability)
    : m_tempoCurveData(std::move(tempoCurveData))
    , m_pulseCurveData(std::move(pulseCurveData))
    , m_dominantBPM(dominantBPM)
    , m_tempoStability(MVLocalPulseClampUnit(tempoStability))
{
}

// Longer curves and higher hints give wider spacing: 500 frames with a hint of 0.7 give 4, with
// 0.82 they give 6. A NaN hint counts as 0 and so gets the densest sampling. The result is at
// least 1, which the centre loop in estimate() needs in order to advance.
uint64_t MVLocalPulseAdaptiveSampleStep(uint64_t count, double hint)
{
    const double h = MVLocalPulseClampUnit(hint);
    if (count <= 256) {
        return 1;
    }
    if (count <= 384) {
        return h >= 0.78 ? 4 : 2;
    }
    if (count <= 640) {
        return h >= 0.82 ? 6 : (h >= 0.68 ? 4 : 3);
    }
    if (count <= 960) {
        return h >= 0.86 ? 8 : (h >= 0.74 ? 6 : (h >= 0.6 ? 4 : 3));
    }
    return h >= 0.88 ? 10 : (h >= 0.78 ? 8 : (h >= 0.64 ? 6 : 4));
}

double MVLocalPulseCoarseStepBPM(double hint)
{
    return MVLocalPulseClampUnit(hint) >= 0.82 ? 2.0 : 1.0;
}

namespace {

// The score of one tempo; the scans below call it for every tempo of the grid, so it is inlined
// there (with position-independent code the public function would not be).
inline double localPulseTempoScore(const double* autocorrelation, size_t count, double frameRate, double bpm)
{
    if (autocorrelation == nullptr || count < kMinimumFrames || !usableRate(frameRate) || !(bpm > 0)) {
        return 0.0;
    }
    // Frames per beat: 120 BPM at 100 frames per second is a lag of 50, while 128 BPM is 46.875
    // and is read as 0.125 of entry 46 plus 0.875 of entry 47.
    const double lag = 60.0 * frameRate / bpm;
    // Keeps the conversion below defined (NaN, huge lags); the integer test decides.
    if (!(lag >= 1.0) || !(lag < static_cast<double>(count))) {
        return 0.0;
    }
    const size_t whole = static_cast<size_t>(std::floor(lag));
    // The interpolation reads entry whole + 1 as well, so a lag inside the last entry's step is
    // refused too.
    if (whole < 1 || whole + 1 >= count) {
        return 0.0;
    }
    const double fraction = lag - static_cast<double>(whole);
    return (1.0 - fraction) * autocorrelation[whole] + fraction * autocorrelation[whole + 1];
}

} // namespace

double MVLocalPulseScoreTempo(const double* autocorrelation, size_t count, double frameRate, double bpm)
{
    return localPulseTempoScore(autocorrelation, count, frameRate, bpm);
}

double MVLocalPulseBestTempoInWindow(
    const float* curve, size_t count, size_t start, size_t end, double* strength, double frameRate, double hint)
{
    if (strength != nullptr) {
        *strength = 0.0;
    }
    // The order matters: start >= end is ruled out before end - start is computed, because the
    // unsigned subtraction would otherwise wrap to a huge length.
    if (curve == nullptr || start >= end || end > count || end - start < kMinimumFrames) {
        return 0.0;
    }
    const size_t length = end - start;
    double sum = 0.0;
    for (size_t i = start; i < end; ++i) {
        sum += curve[i];
    }
    const double mean = sum / static_cast<double>(length);
    // Only the first 384 frames of a longer window enter the series, but the mean is the whole window's.
    const size_t m = std::min(length, kMaximumWindowSeries);
    double series[kMaximumWindowSeries];
    double autocorrelation[kMaximumWindowSeries];
    double energy = 0.0;
    for (size_t i = 0; i < m; ++i) {
        series[i] = static_cast<double>(curve[start + i]) - mean;
        energy += series[i] * series[i];
    }
    // A flat window has no variation left once the mean is gone, and the energy is what the
    // autocorrelation is normalised by.
    if (energy <= MVRhythmEpsilon) {
        return 0.0;
    }
    // Only the lags the tempo scan reads are worked out; it reads no other entry.
    const MVRhythmLagRange lags
        = MVRhythmLagRangeForTempi(frameRate, MVRhythmPeriodicMinimumBPM, MVRhythmPeriodicMaximumBPM + 0.0001, 1.0);
    // The stack array starts out uninitialised, and the fill below is limited to a range of lags;
    // zeroing keeps the remaining entries defined.
    std::fill(autocorrelation, autocorrelation + m, 0.0);
    if (m >= 2) {
        MVMultiBandFillNormalizedAutocorrelation(series, m, energy, lags.first, lags.last, autocorrelation);
    }

    const double stepBPM = MVLocalPulseCoarseStepBPM(hint);
    // Starting from 0 means that only a positive correlation can win. If no tempo has one,
    // bestTempo stays 0 and the finer scan is skipped.
    double bestScore = 0.0;
    double bestTempo = 0.0;
    // Strictly greater only, so ties keep the slower tempo.
    for (double bpm = MVRhythmPeriodicMinimumBPM; bpm <= MVRhythmPeriodicMaximumBPM + 0.0001; bpm += stepBPM) {
        const double score = localPulseTempoScore(autocorrelation, m, frameRate, bpm);
        if (score > bestScore) {
            bestScore = score;
            bestTempo = bpm;
        }
    }
    // Looks again in half-BPM steps up to 2 BPM either side, which spans the gap left by either
    // coarse step: a winner of 120 is refined over 118 to 122. The centre is copied first because
    // bestTempo may change during the loop. The coarse winner stays unless a neighbour scores
    // strictly higher.
    if (bestTempo > 0) {
        const double coarse = bestTempo;
        const double last = std::min(coarse + 2.0, MVRhythmPeriodicMaximumBPM) + 0.0001;
        for (double bpm = std::max(coarse - 2.0, MVRhythmPeriodicMinimumBPM); bpm <= last; bpm += 0.5) {
            const double score = localPulseTempoScore(autocorrelation, m, frameRate, bpm);
            if (score > bestScore) {
                bestScore = score;
                bestTempo = bpm;
            }
        }
    }
    // Maps the score linearly to a strength: 0.33 gives 0.5, and 0.72 or more gives 1. A window
    // that varies but has no winning tempo still gets 0.06 / 0.78, about 0.08, so callers must
    // check the tempo as well as the strength.
    if (strength != nullptr) {
        *strength = MVLocalPulseClampUnit((0.06 + bestScore) / 0.78);
    }
    return bestTempo;
}

// Tempos 100, 120 and 122 with weights 0.2, 0.5 and 0.3 give a dominant tempo of 120, as the
// running weight passes half there. The mean deviation is 0.2 × 20 + 0.3 × 2 = 4.6 BPM, measured
// against 8 % of 120 = 9.6, so the stability is about 0.52.
MVLocalPulseTempoSummary MVLocalPulseSummarizeWindowTempos(
    const std::vector<double>& tempos, const std::vector<double>& weights)
{
    MVLocalPulseTempoSummary summary;
    const size_t count = std::min(tempos.size(), weights.size());
    if (count == 0) {
        return summary;
    }
    std::vector<std::pair<double, double>> pairs(count);
    for (size_t i = 0; i < count; ++i) {
        pairs[i] = {tempos[i], weights[i]};
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    double total = 0.0;
    for (const auto& pair : pairs) {
        total += pair.second;
    }
    // The fastest tempo stands if the running weight never meets the test, as happens when a
    // weight is NaN.
    double dominant = pairs.back().first;
    double running = 0.0;
    for (const auto& pair : pairs) {
        running += pair.second;
        if (running >= 0.5 * total) {
            dominant = pair.first;
            break;
        }
    }
    double spread = 0.0;
    for (const auto& pair : pairs) {
        spread += pair.second * std::fabs(pair.first - dominant);
    }
    spread /= std::max(total, MVRhythmEpsilon);
    summary.dominantBPM = dominant;
    // A spread of 8 % of the dominant tempo or more means stability 0. The floor of 1.5 BPM takes
    // over below 18.75 BPM and keeps the divisor above zero.
    summary.stability = 1.0 - MVLocalPulseClampUnit(spread / std::max(0.08 * dominant, 1.5));
    return summary;
}

MVLocalPulseEstimatePtr MVLocalPulseEstimator::estimate(
    const std::vector<float>& fusedActivation, double frameRate, double stabilityHint, MVError* error)
{
    return estimate(fusedActivation.data(), fusedActivation.size(), frameRate, stabilityHint, error);
}

MVLocalPulseEstimatePtr MVLocalPulseEstimator::estimate(
    const float* curve, size_t count, double frameRate, double stabilityHint, MVError* error)
{
    if (curve == nullptr || count < kMinimumFrames || !usableRate(frameRate)) {
        if (error != nullptr) {
            *error = MVError(MVLocalPulseEstimatorErrorDomain, 22, "节拍激活不足，无法估计局部 pulse。");
        }
        return nullptr;
    }
    const size_t halfWindow = halfWindowFrames(frameRate, count);
    const size_t step = static_cast<size_t>(MVLocalPulseAdaptiveSampleStep(count, stabilityHint));
    std::vector<double> tempoCurve(count, 0.0);
    std::vector<float> pulseCurve(count, 0.0f);
    std::vector<double> windowTempos;
    std::vector<double> windowWeights;
    for (size_t centre = 0; centre < count; centre += step) {
        // Compared before subtracting because the indices are unsigned. Near either end the window
        // is clipped, not shifted, and one left with fewer than 24 frames yields tempo 0 and
        // strength 0.
        const size_t start = centre > halfWindow ? centre - halfWindow : 0;
        const size_t end = std::min(centre + halfWindow + 1, count);
        double strength = 0.0;
        const double tempo
            = MVLocalPulseBestTempoInWindow(curve, count, start, end, &strength, frameRate, stabilityHint);
        tempoCurve[centre] = tempo;
        pulseCurve[centre] = static_cast<float>(strength);
        // Windows without a tempo stay out of the summary, where their zeros would drag the
        // weighted median down.
        if (tempo > 0 && strength > 0) {
            windowTempos.push_back(tempo);
            windowWeights.push_back(strength);
        }
    }
    if (step > 1) {
        // In ascending order: frames after the last centre ramp toward the last frame's value.
        for (size_t i = 0; i < count; ++i) {
            const size_t offset = i % step;
            if (offset == 0) {
                continue;
            }
            // The nearest centre at or before this frame, already filled by the loop above. With a
            // step of 4, frame 6 lies between centres 4 and 8 and takes half of each.
            const size_t a = i - offset;
            const size_t b = std::min(a + step, count - 1);
            const double fraction = b > a ? static_cast<double>(i - a) / static_cast<double>(b - a) : 0.0;
            tempoCurve[i] = tempoCurve[a] + (tempoCurve[b] - tempoCurve[a]) * fraction;
            pulseCurve[i] = static_cast<float>(
                pulseCurve[a] + (static_cast<double>(pulseCurve[b]) - static_cast<double>(pulseCurve[a])) * fraction);
        }
    }
    // Finding no tempo is a valid result, not an error: the caller gets full-length curves with
    // dominant tempo and stability 0.
    if (windowTempos.empty()) {
        return std::make_shared<const MVLocalPulseEstimate>(std::move(tempoCurve), std::move(pulseCurve), 0.0, 0.0);
    }
    const MVLocalPulseTempoSummary summary = MVLocalPulseSummarizeWindowTempos(windowTempos, windowWeights);
    return std::make_shared<const MVLocalPulseEstimate>(
        std::move(tempoCurve), std::move(pulseCurve), summary.dominantBPM, summary.stability);
}

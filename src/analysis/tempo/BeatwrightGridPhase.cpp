/*
 * Shifts a beat grid by the median distance between its grid times and the refined onsets near
 * them, but only after two checks: enough distances, and enough agreement among them. Each failed
 * check hands back the input phase, so the result is either the old phase or the old phase plus
 * one common shift.
 */
#include "analysis/tempo/BeatwrightGridPhase.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/tempo/BeatwrightPrecisionRegression.h"

namespace {

constexpr double kLeastActivation = 0.015; // as precision calibration counts an onset
constexpr size_t kLeastOnsets = 8;

// Sorts its own copy, so the caller's order stays intact. The list must not be empty; the onset
// count check comes first for that reason.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

} // namespace

double BeatwrightOnsetAlignedGridPhase(
    const float* curve, uint64_t count, double sampleRate, double phase, double interval, double duration)
{
    if (curve == nullptr || count == 0 || !(sampleRate > 0.0) || !(interval > 0.0) || !std::isfinite(phase)
        || !std::isfinite(interval) || !(duration > 0.0)) {
        return phase;
    }
    duration = std::min(duration, static_cast<double>(count) / sampleRate);
    const double halfWindow = std::min(0.45 * interval, 0.3);
    // Smallest k whose window starts at or after 0. With phase 0.1 and interval 0.5 the half
    // window is 0.225, so k is 1 and the first grid time is 0.6.
    const double first = std::ceil((halfWindow - phase) / interval);
    std::vector<double> distances;
    for (double k = first;; k += 1.0) {
        const double expected = phase + k * interval;
        if (!(expected + halfWindow < duration)) {
            break;
        }
        double activation = 0.0;
        const double onset
            = BeatwrightPrecisionRefinedOnsetTime(curve, count, sampleRate, expected, halfWindow, &activation);
        if (activation >= kLeastActivation) {
            distances.push_back(onset - expected);
        }
    }
    if (distances.size() < kLeastOnsets) {
        return phase;
    }
    const double shift = median(distances);
    std::vector<double> spread;
    spread.reserve(distances.size());
    for (double distance : distances) {
        spread.push_back(std::fabs(distance - shift));
    }
    // Two thirds of the onsets within a tenth of an interval of the shift.
    std::sort(spread.begin(), spread.end());
    // With 9 distances this reads index 6, so seven of them must be close enough.
    if (spread[spread.size() * 2 / 3] > 0.1 * interval) {
        return phase;
    }
    return phase + shift;
}

#include "analysis/rhythm/MVMultiBandCurveShaping.h"

#include <algorithm>
#include <cmath>

#include "analysis/rhythm/MVRhythmTempoGrid.h"

namespace {

// 2^-23: below this a curve's peak counts as no peak.
constexpr float kPeakFloor = 1.1920929e-7f;
constexpr size_t kMinimumProfileFrames = 16;

void scaleToPeak(float* curve, size_t count)
{
    float peak = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        peak = std::max(peak, curve[i]);
    }
    if (peak > kPeakFloor) {
        for (size_t i = 0; i < count; ++i) {
            curve[i] /= peak;
        }
    }
}

} // namespace

double MVMultiBandClampUnit(double value)
{
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return value < 0 ? 0.0 : (value > 1 ? 1.0 : value);
}

double MVMultiBandDotProduct(const double* a, const double* b, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        sum += a[i] * b[i];
    }
    return sum;
}

void MVMultiBandNormalizeBuffer(float* curve, size_t count)
{
    if (curve == nullptr || count == 0) {
        return;
    }
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        sum += curve[i];
    }
    const double mean = sum / static_cast<double>(count);
    double squares = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double difference = static_cast<double>(curve[i]) - mean;
        curve[i] = static_cast<float>(difference);
        squares += difference * difference;
    }
    const double deviation = std::sqrt(std::max(squares / static_cast<double>(count), MVRhythmEpsilon));
    for (size_t i = 0; i < count; ++i) {
        const float value = static_cast<float>(static_cast<double>(curve[i]) / deviation);
        curve[i] = value < 0.0f ? 0.0f : value;
    }
    scaleToPeak(curve, count);
}

void MVMultiBandLiftBuffer(float* curve, size_t count, uint64_t radius, float amount)
{
    if (curve == nullptr || count == 0) {
        return;
    }
    const std::vector<float> input(curve, curve + count);
    double smoothedSum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const size_t first = radius >= i ? 0 : i - static_cast<size_t>(radius);
        const size_t last = radius >= count - 1 - i ? count - 1 : i + static_cast<size_t>(radius);
        double sum = 0.0;
        for (size_t k = first; k <= last; ++k) {
            sum += input[k];
        }
        curve[i] = static_cast<float>(sum / static_cast<double>(last - first + 1));
        smoothedSum += curve[i];
    }
    const double mean = smoothedSum / static_cast<double>(count);
    const float floorValue = static_cast<float>(mean * static_cast<double>(amount));
    for (size_t i = 0; i < count; ++i) {
        curve[i] = std::max(curve[i] - floorValue, 0.0f);
    }
    scaleToPeak(curve, count);
}

std::vector<double> MVMultiBandBuildNormalizedAutocorrelation(const double* series, size_t count, double energy)
{
    std::vector<double> autocorrelation(count, 0.0);
    if (series == nullptr || count < 2 || !(energy > MVRhythmEpsilon)) {
        return autocorrelation;
    }
    for (size_t lag = 1; lag < count; ++lag) {
        autocorrelation[lag] = MVMultiBandDotProduct(series, series + lag, count - lag) / energy;
    }
    return autocorrelation;
}

std::vector<double> MVMultiBandBuildPeriodicityData(
    const float* curve, size_t count, double* peak, double* salience, double frameRate)
{
    std::vector<double> profile(MVRhythmPeriodicPointCount, 0.0);
    if (peak != nullptr) {
        *peak = 0.0;
    }
    if (salience != nullptr) {
        *salience = 0.0;
    }
    if (curve == nullptr || count < kMinimumProfileFrames || !(frameRate > 0) || !std::isfinite(frameRate)) {
        return profile;
    }

    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        sum += curve[i];
    }
    const double mean = sum / static_cast<double>(count);
    std::vector<double> series(count);
    double energy = 0.0;
    for (size_t i = 0; i < count; ++i) {
        series[i] = static_cast<double>(curve[i]) - mean;
        energy += series[i] * series[i];
    }
    if (energy <= MVRhythmEpsilon) {
        return profile;
    }
    const std::vector<double> autocorrelation = MVMultiBandBuildNormalizedAutocorrelation(series.data(), count, energy);

    const double frames = static_cast<double>(count);
    double largest = 0.0;
    double total = 0.0;
    // The grid is walked by repeated addition (not 40 + 0.05 i): the last bits of each tempo,
    // and so of each lag, follow from that.
    size_t point = 0;
    for (double bpm = MVRhythmPeriodicMinimumBPM;
         bpm <= MVRhythmPeriodicMaximumBPM + 0.0001 && point < MVRhythmPeriodicPointCount;
         bpm += MVRhythmPeriodicStep, ++point) {
        const double lag = 60.0 * frameRate / bpm;
        // Keeps the conversion below defined; the integer test decides.
        if (!(lag >= 1.0) || !(lag < frames)) {
            continue;
        }
        const size_t whole = static_cast<size_t>(std::floor(lag));
        if (whole < 1 || whole + 1 >= count) {
            continue;
        }
        const double fraction = lag - static_cast<double>(whole);
        double value = (1.0 - fraction) * autocorrelation[whole] + fraction * autocorrelation[whole + 1];
        if (frames > 2.0 * lag) {
            const long long doubled = std::llround(2.0 * lag);
            if (doubled >= 1 && static_cast<size_t>(doubled) < count) {
                value += 0.22 * autocorrelation[static_cast<size_t>(doubled)];
            }
        }
        profile[point] = MVMultiBandClampUnit((0.08 + value) / 0.82);
        largest = std::max(largest, profile[point]);
    }
    for (double value : profile) {
        total += value;
    }
    if (peak != nullptr) {
        *peak = largest;
    }
    if (salience != nullptr) {
        *salience = MVMultiBandClampUnit((total / static_cast<double>(MVRhythmPeriodicPointCount)) / 0.48);
    }
    return profile;
}

double MVMultiBandActivationStrengthFromData(const float* curve, size_t count)
{
    if (curve == nullptr || count == 0) {
        return 0.0;
    }
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        sum += curve[i];
    }
    return MVMultiBandClampUnit((sum / static_cast<double>(count) - 0.03) / 0.55);
}

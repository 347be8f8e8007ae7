#include "analysis/rhythm/MVMultiBandCurveShaping.h"
#include "platform/MVTargetClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/rhythm/MVRhythmTempoGrid.h"

// Vectors stay inside the function that uses them; the ABI note on 32-byte vectors does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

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
    // Four partial sums: independent chains the processor overlaps (and the compiler may pair
    // into vector lanes), as vectorised library dot products do; every product still is a 64-bit one.
    double s0 = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;
    double s3 = 0.0;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    for (; i < count; ++i) {
        s0 += a[i] * b[i];
    }
    return (s0 + s1) + (s2 + s3);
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

MV_AVX2_CLONES void MVMultiBandFillNormalizedAutocorrelation(
    const double* series, size_t count, double energy, size_t firstLag, size_t lastLag, double* autocorrelation)
{
    // Lane q of a lag's vector holds its partial sum q of MVMultiBandDotProduct.
    using Lanes = double __attribute__((vector_size(32)));
    const auto load = [](const double* from) {
        Lanes lanes;
        std::memcpy(&lanes, from, sizeof lanes);
        return lanes;
    };
    lastLag = std::min(lastLag, count - 1);
    size_t lag = std::max<size_t>(firstLag, 1);
    // Several lags at a time, so that enough independent chains of additions are in flight
    // (each lag's own four partial sums are still taken in the order MVMultiBandDotProduct
    // takes them): eight lags while they last, then four.
    const auto lagsAtOnce = [&]<size_t kLags>() {
        for (; lag + kLags - 1 <= lastLag; lag += kLags) {
            Lanes partial[kLags] = {};
            const size_t shortest = count - (lag + kLags - 1);
            size_t i = 0;
            for (; i + 4 <= shortest; i += 4) {
                const Lanes a = load(series + i);
                for (size_t j = 0; j < kLags; ++j) {
                    partial[j] += a * load(series + lag + j + i);
                }
            }
            for (size_t j = 0; j < kLags; ++j) {
                const double* b = series + lag + j;
                const size_t length = count - (lag + j);
                size_t k = i;
                for (; k + 4 <= length; k += 4) {
                    partial[j] += load(series + k) * load(b + k);
                }
                double first = partial[j][0];
                for (; k < length; ++k) {
                    first += series[k] * b[k];
                }
                const double dot = (first + partial[j][1]) + (partial[j][2] + partial[j][3]);
                autocorrelation[lag + j] = dot / energy;
            }
        }
    };
    lagsAtOnce.template operator()<8>();
    lagsAtOnce.template operator()<4>();
    for (; lag <= lastLag; ++lag) {
        autocorrelation[lag] = MVMultiBandDotProduct(series, series + lag, count - lag) / energy;
    }
}

MVRhythmLagRange MVRhythmLagRangeForTempi(double frameRate, double slowestBPM, double fastestBPM, double multiple)
{
    // A lag of 60 × rate / BPM, its floor and the next lag; the margins cover the rounding of
    // the division and of tempi stepped by repeated addition.
    const double shortest = 60.0 * frameRate / fastestBPM;
    const double longest = multiple * 60.0 * frameRate / slowestBPM;
    MVRhythmLagRange range;
    range.first = shortest > 3.0 && shortest < 1e15 ? static_cast<size_t>(std::floor(shortest)) - 2 : 1;
    range.last = longest < 1e15 ? static_cast<size_t>(std::ceil(longest)) + 2 : SIZE_MAX;
    return range;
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
    // Only the lags the tempo grid reads (and their doubles) are worked out; the rest stay 0.
    std::vector<double> autocorrelation(count, 0.0);
    const MVRhythmLagRange lags
        = MVRhythmLagRangeForTempi(frameRate, MVRhythmPeriodicMinimumBPM, MVRhythmPeriodicMaximumBPM + 0.0001, 2.0);
    MVMultiBandFillNormalizedAutocorrelation(
        series.data(), count, energy, lags.first, lags.last, autocorrelation.data());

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

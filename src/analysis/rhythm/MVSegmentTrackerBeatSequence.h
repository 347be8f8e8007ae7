#pragma once

// The numeric routines under the segment beat tracker: laying a beat sequence on an activation
// curve at a start frame and period (with the quality figures the tracker scores on), linear
// sampling of feature curves, the parabolic sub-frame offset of a peak, and the refined tempo of
// a beat sequence from its inter-beat intervals. Pure functions: any thread.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "analysis/rhythm/MVRhythmTempoGrid.h"

// The beat tracker's unit clamp: NaN and ±∞ give 0, anything else is limited to 0..1. Inline,
// as the helpers below: the tracker calls them for every beat it lays (with position-independent
// code a function defined out of line is never inlined, not even in its own file).
inline double MVSegmentTrackerClampUnit(double value)
{
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

// The curve at fractional frame `x`: the first value at or before 0, the last at or after
// n − 1, linear in between; 0 for no curve. Inline: the tracker samples every beat it lays.
template <typename T> inline double MVSegmentTrackerSampleCurve(const T* curve, size_t n, double x)
{
    if (curve == nullptr || n == 0) {
        return 0.0;
    }
    if (!(x > 0.0)) {
        return static_cast<double>(curve[0]); // x ≤ 0 (a NaN position reads the first value too)
    }
    if (x >= static_cast<double>(n - 1)) {
        return static_cast<double>(curve[n - 1]);
    }
    const auto a = static_cast<size_t>(x); // 0 < x < n − 1: truncation is the floor
    const T step = curve[a + 1] - curve[a];
    return static_cast<double>(curve[a]) + static_cast<double>(step) * (x - static_cast<double>(a));
}
inline double MVSegmentTrackerSample(const float* curve, size_t n, double x)
{
    return MVSegmentTrackerSampleCurve(curve, n, x);
}
inline double MVSegmentTrackerSampleDouble(const double* curve, size_t n, double x)
{
    return MVSegmentTrackerSampleCurve(curve, n, x);
}

// The parabolic offset (−0.5..0.5 frames) of a peak at `i` from its two neighbours (values
// widened to 64-bit); 0 at the ends, for short curves and flat neighbourhoods.
inline double MVSegmentTrackerParabolicPeakOffset(const float* curve, size_t n, size_t i)
{
    if (curve == nullptr || n < 3 || i == 0 || i >= n - 1) {
        return 0.0;
    }
    const double y0 = curve[i - 1];
    const double y1 = curve[i];
    const double y2 = curve[i + 1];
    const double den = y0 - 2.0 * y1 + y2;
    if (!(std::fabs(den) > MVRhythmEpsilon)) {
        return 0.0;
    }
    const double offset = 0.5 * (y0 - y2) / den;
    if (!std::isfinite(offset)) {
        return 0.0;
    }
    return std::clamp(offset, -0.5, 0.5);
}

// One beat per period, each found as the strongest frame within 18 % of a period (at least one
// frame) around its expected position φ + k·P and refined by its parabolic offset; times are in
// seconds (frame / frameRate). From four beats on, the times are drawn toward their weighted
// line fit as far as the grid quality allows. Out values (each optional) are written only for a
// usable call: the beat score, the regularity of the intervals and the coverage (beats / 20).
// An unusable call (no curve, a frame rate not above 0, a period not above 1, a negative start
// frame, or non-finite numbers) gives an empty sequence and leaves the out values untouched.
class MVCurveWindowMaxima;
std::vector<double> MVSegmentTrackerBuildBeatTimes(const float* curve, size_t n, double* beatScore, double* regularity,
    double* coverage, double frameRate, double startFrame, double period, const MVCurveWindowMaxima* maxima = nullptr);

// The strongest frame of any window of one curve in constant time, for the tracker's thousands
// of sequences over the same curve: a table of first-maximum positions over windows of 2^L
// frames (n × ⌈log2 n⌉ entries). The answer is the one a scan from the window's start gives when
// it takes a frame only for a strictly larger value than the best so far (starting below every
// number), so NaN and −∞ never count. Keeps a pointer to the curve, which must outlive it.
class MVCurveWindowMaxima {
public:
    MVCurveWindowMaxima(const float* curve, size_t n);

    // The first frame holding the largest value of curve[lo … hi] (lo ≤ hi < n); −1 when no
    // value there counts.
    int64_t firstMaximum(size_t lo, size_t hi) const
    {
        if (lo > hi || hi >= m_size) {
            return -1;
        }
        const size_t level = static_cast<size_t>(std::bit_width(hi - lo + 1)) - 1;
        // Two windows of 2^level frames that cover lo … hi; on a tie the left one's frame comes
        // first (a right frame before it would lie in the left window with the same value).
        const uint32_t left = m_levels[level][lo];
        const uint32_t right = m_levels[level][hi + 1 - (size_t{1} << level)];
        const uint32_t best = key(right) > key(left) ? right : left;
        return key(best) > -std::numeric_limits<float>::infinity() ? static_cast<int64_t>(best) : -1;
    }

    const float* curve() const { return m_curve; }
    size_t size() const { return m_size; }

private:
    // The value a frame competes with: NaN reads as −∞.
    float key(uint32_t frame) const
    {
        const float value = m_curve[frame];
        return value != value ? -std::numeric_limits<float>::infinity() : value;
    }

    const float* m_curve;
    size_t m_size;
    // m_levels[L][i]: the first maximum of frames i … i + 2^L − 1.
    std::vector<std::vector<uint32_t>> m_levels;
};

// The tempo (BPM) of a beat sequence from the weighted median of its 1- to 4-beat intervals,
// their core mean and a least-squares fit over the beats whose interval agrees with it; 0 when
// fewer than four beats or intervals allow no estimate.
double MVSegmentTrackerRefinedBPM(const std::vector<double>& beatTimes);

#pragma once

// Numeric building blocks of the whole-track grid fit: the phase that seeds the grid search,
// the matching of one route's activation to a beat grid, the weighted line fit of beat index
// against time, the agreement of a tempo with a route's tracking and its source candidate, the
// triplet subdivision test, and the sub-frame peak and sampling helpers. Pure, any thread.

#include <cmath>
#include <cstdint>
#include <optional>

#include "analysis/rhythm/MVSegmentTrackerBeatSequence.h"
#include "analysis/tempo/BeatwrightGridRecords.h"
#include "analysis/tempo/BeatwrightSegmentRoutes.h"

// 0 ≤ phase < interval; 0 for a non-positive interval or no tracked beats.
double BeatwrightWeightedCircularPhaseSeconds(const BeatwrightSegmentList& segments, double interval);

// A new support, or none when the route has no activation, the frame rate or interval is not
// positive, or at most three grid positions were matched.
// `maxima` (may be null) is a window table of the route's fused activation, which finds each
// beat window's strongest frame without scanning it; a table of another curve is ignored.
BeatwrightRouteGridSupportPtr BeatwrightMatchRouteToGrid(const BeatwrightRouteEvaluationPtr& route,
    int64_t meterNumerator, double seedBPM, double interval, double phase, double radiusRatio,
    const MVCurveWindowMaxima* maxima = nullptr);

// False (nothing written) without weight, without spread of indices or for a slope that is
// not finite or not positive.
bool BeatwrightWeightedRegression(
    const std::vector<BeatwrightRouteGridSupportPtr>& supports, double* slope, double* intercept, double* residual);

double BeatwrightTrackingAgreement(int64_t meterNumerator, double fitBPM, double trackedBPM);
double BeatwrightSourceAnchorBPM(const MVSegmentTempoCandidate* candidate, int64_t meterNumerator);
double BeatwrightSourceAnchorAlignment(const MVSegmentTempoCandidate* candidate, int64_t meterNumerator, double fitBPM);
bool BeatwrightTripletSubdivisionEvidenceStrong(const BeatwrightGlobalFit* fit);

// −0.5..0.5 frames; 0 at the ends, on a plateau or without values. Inline, as the next: the grid
// fit and the precision walk call both for every beat (with position-independent code a
// function defined out of line is never inlined).
inline double BeatwrightParabolicPeakOffset(const float* values, uint64_t count, int64_t index)
{
    if (values == nullptr || count < 3 || index <= 0 || index >= static_cast<int64_t>(count) - 1) {
        return 0.0;
    }
    const double a = values[index - 1];
    const double b = values[index];
    const double c = values[index + 1];
    const double den = a - 2.0 * b + c;
    if (std::fabs(den) <= 2.220446049250313e-16) {
        return 0.0;
    }
    const double offset = 0.5 * (a - c) / den;
    if (!std::isfinite(offset)) {
        return 0.0;
    }
    return offset < -0.5 ? -0.5 : (offset > 0.5 ? 0.5 : offset);
}

// First value at or before 0, last at or after count − 1, linear in between; 0 without values.
inline double BeatwrightSampleActivation(const float* values, uint64_t count, double x)
{
    if (values == nullptr || count == 0) {
        return 0.0;
    }
    if (x <= 0.0) {
        return values[0];
    }
    if (x >= static_cast<double>(count - 1)) {
        return values[count - 1];
    }
    if (std::isnan(x)) {
        return 0.0;
    }
    const double base = std::floor(x);
    const auto i = static_cast<uint64_t>(base);
    const double f = x - base;
    return static_cast<double>(values[i]) + (static_cast<double>(values[i + 1]) - static_cast<double>(values[i])) * f;
}

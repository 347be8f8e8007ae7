#pragma once

// Plain reports about the reported beat grid, made only of JSON values: per-segment diagnostics
// (measures, the route the grid took from each segment, a comparison of all its routes), the
// test for a closing part that runs at another tempo, and the fit summary of a meter path.
// Stateless; inputs are only read.

#include <cstdint>
#include <vector>

#include "analysis/rhythm/MVRhythmBandFeatures.h"
#include "analysis/tempo/BeatwrightGridRecords.h"
#include "analysis/tempo/BeatwrightJSON.h"
#include "analysis/tempo/BeatwrightSegmentRoutes.h"

// The drift note (Chinese; the facade maps it by its reason).
extern const char* const BeatwrightTempoDriftMessage;

// One 14-key entry per segment evaluation, in order.
BeatwrightJSON BeatwrightBuildSegmentDiagnostics(const BeatwrightSegmentList& segments, const BeatwrightGlobalFit* fit);
// The drift dictionary: the no-input, insufficient-support or full (14-key) form.
BeatwrightJSON BeatwrightTempoDriftDiagnostics(
    const BeatwrightJSON& segmentDiagnostics, const BeatwrightGlobalFit* fit);
// 15 keys; an empty object for no fit. `fallbackMeterNumerator` names the meter of a fit without one.
BeatwrightJSON BeatwrightSerializeFit(const BeatwrightGlobalFit* fit, int64_t fallbackMeterNumerator);
BeatwrightJSON BeatwrightSerializeRouteEvaluation(const BeatwrightRouteEvaluation& route);
BeatwrightJSON BeatwrightSerializeCandidate(const MVSegmentTempoCandidate* candidate);
BeatwrightJSON BeatwrightSerializeBandFeatures(const MVRhythmBandFeatures& band);
BeatwrightJSON BeatwrightAbsoluteBeatTimes(const std::vector<double>& times, double offset);

// "%.1f" of a number, whatever the process locale.
std::string BeatwrightFormatOneDecimal(double value);

int BeatwrightCompareDoubles(const double& a, const double& b);
// Sorts the values in place; the middle one, or the mean of the middle two; 0 for none.
double BeatwrightMedianFromMutableDoubles(double* values, uint64_t count);
double BeatwrightMedianAbsoluteDeviationMilliseconds(const double* values, uint64_t count, double centre);

#pragma once

// Precision tempo calibration: the fit's beat grid re-measured against the sample-accurate onset
// curve, over nearby candidate tempi and a refit of the supports' beats. A better grid within the
// fit's tempo layer replaces the fit's tempo, phase and residual figures in place (all twelve
// together) and re-derives its score and confidence; a move to a related tempo is refused when
// the fit is already well supported. Synchronous, on the analysis thread.

#include <cstdint>

#include "analysis/tempo/BeatwrightDecodedPCM.h"
#include "analysis/tempo/BeatwrightGridRecords.h"
#include "analysis/tempo/BeatwrightJSON.h"
#include "analysis/tempo/BeatwrightPrecisionRegression.h"

void BeatwrightApplyPrecisionCalibration(
    BeatwrightDecodedPCM* decoded, BeatwrightGlobalFit* fit, const BeatwrightJSON& configuration);

// The calibration of a reading on a soft pulse (BeatwrightPulseEvidence::softPulse): the grid fit
// chose its tempo among readings that beat at the pulse, and the onset curve calibration measures
// follows attacks, which on a soft pulse do not tell a beat from its half or double. The reading
// is calibrated within its tempo (3.5 %); a calibration that would move it further leaves the fit
// as it was.
void BeatwrightApplyPrecisionCalibrationWithinTempo(
    BeatwrightDecodedPCM* decoded, BeatwrightGlobalFit* fit, const BeatwrightJSON& configuration);

// The phase steps and search radius ratio of the candidate scan for this fit, with the regime
// (1 to 6) that set them, 0 for none.
struct BeatwrightPrecisionSearch {
    int64_t phaseSteps;
    double radiusRatio;
    int regime;
};
BeatwrightPrecisionSearch BeatwrightPrecisionSearchFor(
    const BeatwrightGlobalFit& fit, const BeatwrightJSON& configuration);

// A lower-ranked hypothesis (positions 1 to 7) within 0.6 BPM and 0.015 of the fit's score.
bool BeatwrightFitHasCloseSameLayerHypothesis(const BeatwrightGlobalFit* fit);
// The close-layer flag: a four-beat, well-supported but not confident fit with a residual of at
// least 0.03 and a close same-layer hypothesis.
bool BeatwrightPrecisionCloseLayer(const BeatwrightGlobalFit& fit);
bool BeatwrightPrecisionCandidateResultBetter(
    const BeatwrightPrecisionResult& candidate, const BeatwrightPrecisionResult& incumbent);
bool BeatwrightPrecisionResultMatchesBaseLayer(const BeatwrightGlobalFit* fit, const BeatwrightPrecisionResult& result);
BeatwrightPrecisionResult BeatwrightPrecisionAverageSameLayerResults(
    const BeatwrightPrecisionResult& first, const BeatwrightPrecisionResult& second);
// A two-thirds reading of a well-anchored fit near 108 BPM is no refit.
bool BeatwrightPrecisionRefitDiscarded(const BeatwrightGlobalFit& fit, const BeatwrightPrecisionResult& refit);
bool BeatwrightPrecisionResultShouldReplaceFit(const BeatwrightGlobalFit* fit, const BeatwrightPrecisionResult& result);
// Writes the result's grid into the fit and re-derives score and confidence.
void BeatwrightApplyPrecisionResultToFit(
    BeatwrightGlobalFit& fit, const BeatwrightPrecisionResult& result, const BeatwrightJSON& configuration);

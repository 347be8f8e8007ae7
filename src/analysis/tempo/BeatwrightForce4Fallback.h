#pragma once

// Whether the four-beat fit deserves a second, wider pass (a close half- or double-tempo rival,
// or a tight grid that drifts), the configuration of that pass, whether its fit replaces the
// first, and the selection quality that ranks fits. Pure functions.

#include <cstdint>

#include "analysis/tempo/BeatwrightGridRecords.h"
#include "analysis/tempo/BeatwrightJSON.h"

bool BeatwrightShouldRunForce4Fallback(
    const BeatwrightGlobalFit* fit, int64_t preferredMeterNumerator, const BeatwrightJSON& configuration);
bool BeatwrightFitHasCompetingFamilyHypothesis(const BeatwrightGlobalFit* fit);
bool BeatwrightFitShowsTightBeatDrift(const BeatwrightGlobalFit* fit);
BeatwrightJSON BeatwrightForce4FallbackConfiguration(const BeatwrightJSON& configuration);
bool BeatwrightShouldUseFallbackForce4(const BeatwrightGlobalFit* primary, const BeatwrightGlobalFit* fallback);
// The lowest finite double for no fit.
double BeatwrightFitSelectionQuality(const BeatwrightGlobalFit* fit);

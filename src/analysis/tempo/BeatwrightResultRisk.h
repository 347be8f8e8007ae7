#pragma once

// The risk level of the reported fit. The grid's own rule (confidence and residual) calls a grid
// safe that the music does not support as well as a rival; this raises such a risk to "medium":
// when the onsets doubt its beat (BeatwrightOnsetSupport::riskLevel), or when the grid fit's
// candidates scored a reading at another level of the same music (twice, half, three halves, two
// thirds, four thirds or three quarters of the tempo) within 0.01 of the reported level or
// higher. Pure functions.

#include <string>

#include "analysis/tempo/BeatwrightGridRecords.h"
#include "analysis/tempo/BeatwrightOnsetSupport.h"

// Whether the fit's hypothesis summary holds a related reading that scored within 0.01 of the best
// entry within 4 % of the fit's tempo, or higher (an absent level scores 0).
bool BeatwrightFitHasCloseRelatedRival(const BeatwrightGlobalFit& fit);

// "low", "medium" or "high" for the fit; `onsets` may be absent.
std::string BeatwrightResultRiskLevel(const BeatwrightGlobalFit& fit, const BeatwrightOnsetSupport* onsets);

#pragma once

// Decides which tempo one segment route really carries: around its tempo candidates (and the
// dominant local tempo) it lists tempi worth testing, lays a beat grid for each at the best of
// several phases, resolves the bar length of that grid, scores each tempo on beat evidence,
// pulse, family agreement, density and meter, refines the winner from its own beats, and lets a
// related runner-up take over under two swap rules. Stateless apart from the debug switch
// (MORVANE_BPM_DEBUG, read once): any thread may call. Side effects: the profiler entries
// "beattracker_total", "beattracker_meter_resolution" and "sub60_family_reinterpreted", and one
// "[BPM-TRACK-CANDIDATE]" line per tested tempo on standard error while debugging.

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/rhythm/MVSegmentBeatTrackingResult.h"
#include "analysis/rhythm/MVSegmentRhythmFeatures.h"
#include "analysis/rhythm/MVSegmentTempoCandidate.h"
#include "analysis/rhythm/MVSegmentTrackerPhaseMemo.h"
#include "platform/MVError.h"

extern const std::string MVSegmentBeatTrackerErrorDomain; // "com.morvane.player.segment-beat-tracker"

class MVSegmentBeatTracker {
public:
    // `preferredMeterNumerator` 3 or 4 is honoured, any other value means no preference; the
    // denominator is accepted and not consulted. Null with code 22 (no features, no candidates)
    // or 2 (no tested tempo gave a beat grid with a positive score) in `error` when given.
    // With `memo`, the phases laid for these features by an earlier call (another meter path)
    // are taken from it and the new ones kept there; the result is the same either way.
    static MVSegmentBeatTrackingResultPtr trackBestTempo(const MVSegmentRhythmFeaturesPtr& features,
        const MVSegmentTempoCandidateSetPtr& candidateSet, int64_t preferredMeterNumerator,
        int64_t preferredMeterDenominator, MVError* error = nullptr, MVSegmentTrackerPhaseMemo* memo = nullptr);
};

// One evaluated tempo inside the tracker (copied by value; the candidate is shared).
struct MVSegmentTrackerEvaluation {
    double bpm = 0.0; // refined
    int64_t meterNumerator = 0;
    double beatConfidence = 0.0;
    double meterConfidence = 0.0;
    double downbeatConsistency = 0.0;
    double pulseScore = 0.0;
    double familyScore = 0.0;
    double densityScore = 0.0;
    double totalScore = -1.7976931348623157e308; // the lowest finite value until evaluated
    std::vector<double> beatTimesData;
    MVSegmentTempoCandidatePtr sourceCandidate;
};

// Ranks a new evaluation: a strictly higher total than the best's makes it the best (the best
// becomes the runner-up); else a strictly higher total than the runner-up's makes it the
// runner-up. Equal totals change nothing, so the earlier tested tempo keeps its place.
void MVSegmentTrackerRankEvaluation(
    MVSegmentTrackerEvaluation& best, MVSegmentTrackerEvaluation& runnerUp, MVSegmentTrackerEvaluation evaluation);

// Whether a runner-up of a related tempo takes over the best (swap rules A and B), and the
// ambiguity between them (0 when the runner-up has no positive total or is unrelated).
struct MVSegmentTrackerChoice {
    bool runnerUpChosen = false;
    double ambiguity = 0.0;
};
MVSegmentTrackerChoice MVSegmentTrackerChoose(const MVSegmentTrackerEvaluation& best,
    const MVSegmentTrackerEvaluation& runnerUp, int64_t pathMeter, double dominantBPM);

// One row of a ratio table: a target ratio and its tolerance.
struct MVSegmentTrackerRatio {
    double target;
    double tolerance;
};
// Tested tempo / candidate tempo rows of the three-beat and the four-beat path (matched with ≤).
const std::vector<MVSegmentTrackerRatio>& MVSegmentTrackerThreeBeatCompatibility();
const std::vector<MVSegmentTrackerRatio>& MVSegmentTrackerFourBeatCompatibility();

// One row of the family table: tested tempo / anchor near `target` (strictly within the
// tolerance) gives the family prior and bonus. The last row of each path has tolerance 0 and
// stands for "none of these".
struct MVSegmentTrackerFamilyRow {
    double target;
    double tolerance;
    double prior;
    double bonus;
};
const std::vector<MVSegmentTrackerFamilyRow>& MVSegmentTrackerFamilyTable(int64_t pathMeter);
// The prior and bonus for a ratio on a path (4, else the three-beat part).
MVSegmentTrackerFamilyRow MVSegmentTrackerFamilyFor(int64_t pathMeter, double ratio);

// 3 and 4 stay, everything else gives 0.
int64_t MVSegmentTrackerSupportedMeter(int64_t meter);
// False for a ratio that is not finite or ≤ 0, or an empty table; else whether a row has
// |ratio − target| ≤ tolerance.
bool MVSegmentTrackerRatioMatches(const std::vector<MVSegmentTrackerRatio>& table, double ratio);
// c > 0, x > 0 and x / c matches the meter's table (3: three-beat, otherwise four-beat).
bool MVSegmentTrackerBPMCompatibleWithMeterPath(int64_t meter, double candidateBPM, double testedBPM);
// 0 for x ≤ 0; 2x on the four-beat path below 60 BPM; else x.
double MVSegmentTrackerReinterpretedBPMForMeter(int64_t meter, double bpm);
// Appends the neighbourhood of `bpm` (eleven offsets of a step of 1.2 %, 0.45..1.6 BPM, rounded
// to three decimals, within 40..220) to `tested`, skipping tempi within 0.015 of a listed one.
void MVSegmentTrackerAddTestedBPM(std::vector<double>& tested, int64_t meter, double bpm);
// The tested tempi for a route, in evaluation order.
std::vector<double> MVSegmentTrackerTestedBPMs(
    const MVSegmentRhythmFeatures& features, const MVSegmentTempoCandidateSet& candidates, int64_t preferredMeter);
// The start frames of the phase search for a period of `period` frames.
std::vector<int64_t> MVSegmentTrackerPhaseStarts(double period);
// MORVANE_BPM_DEBUG set, not empty and not "0"; read once per process.
bool MVSegmentTrackerDebugLoggingEnabled();

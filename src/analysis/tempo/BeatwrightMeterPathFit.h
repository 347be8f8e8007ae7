#pragma once

// The whole-track beat grid of one meter path: tempo hypotheses from the tracked segments, a
// grid search from several phases per hypothesis (matching every route to the grid, keeping each
// segment's best-supported route, refitting interval and phase by weighted regression), a table
// of override rules that may prefer a related tempo, the triplet reinterpretation of a slow
// winner, and a summary of the best candidate fits. Synchronous, on the analysis thread.

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "analysis/tempo/BeatwrightGridRecords.h"
#include "analysis/tempo/BeatwrightJSON.h"
#include "analysis/tempo/BeatwrightOnsetSupport.h"
#include "analysis/tempo/BeatwrightSegmentRoutes.h"

// A new fit, or none when no hypothesis gave a grid. With `onsets`, a reading at three halves of
// the best fit, or a four-beat triplet subdivision, wins only when the onsets support its beat.
// `candidatesOut`, when given, receives every candidate fit in build order (the result among them).
// `softPulseBPM`, when above 0, is the period of a soft pulse (BeatwrightPulseEvidence): when the
// best reading does not beat at it (BeatwrightBeatsAtPulsePeriod), the grid is also searched at
// that period, twice and half of it, and only the readings that beat at it stay candidates
// (when there are any; else the path's readings stay as they are).
BeatwrightGlobalFitPtr BeatwrightEvaluateMeterPath(const BeatwrightSegmentList& segments, int64_t meterNumerator,
    const BeatwrightJSON& configuration, const BeatwrightOnsetSupport* onsets = nullptr,
    std::vector<BeatwrightGlobalFitPtr>* candidatesOut = nullptr, double softPulseBPM = 0.0);

// Steps after the search: the highest score (the first built among equals) is the best fit;
// the override rules may replace it, a slow winner may be tripled, and the summary keeps the 20
// highest-scoring entries. `candidates` in build order; none when there is no candidate.
// `onsets` as for BeatwrightEvaluateMeterPath.
BeatwrightGlobalFitPtr BeatwrightSelectMeterPathFit(const std::vector<BeatwrightGlobalFitPtr>& candidates,
    std::vector<BeatwrightJSON> summary, int64_t meterNumerator, const std::vector<double>& tripletHints,
    const BeatwrightOnsetSupport* onsets = nullptr);

// The octave decision for a reading that calibration moved away from the grid's: `calibrated` is
// the fit after calibration, `gridBPM` its tempo before, `candidates` the path's candidate fits.
// When the new tempo lies more than 3.5 % from the old one and the onsets say it took every other
// beat (BeatwrightOnsetSupport::pulsesAtTwiceTheTempo), the grid's best candidate within 3.5 % of
// the new tempo stands for it, and the candidate at twice that tempo which the grid fit would take
// in its place (as BeatwrightSelectMeterPathFit does) is returned; else none. Two grid readings
// whose scores nearly tie may both end at one tempo after calibration; this makes them end at one
// octave as well.
BeatwrightGlobalFitPtr BeatwrightTwiceTheTempoAfterCalibration(double gridBPM, const BeatwrightGlobalFit& calibrated,
    const std::vector<BeatwrightGlobalFitPtr>& candidates, const BeatwrightOnsetSupport* onsets);

// Whether a candidate at `ratio` times the best fit's tempo is a three-halves reading
// (1.45 ≤ ratio ≤ 1.55), the relation in which a bar of three can spread over two true beats.
bool BeatwrightIsThreeHalvesRatio(double ratio);

// The hypotheses in the order their candidate fits are built.
std::vector<double> BeatwrightMeterPathHypotheses(const BeatwrightSegmentList& segments, int64_t meterNumerator,
    const BeatwrightJSON& configuration, std::vector<double>* tripletHints = nullptr);

// Whether a hypothesis is searched: 40 ≤ bpm ≤ 220 (not a NaN).
bool BeatwrightHypothesisSearchable(double bpm);

// The search settings, each with its fallback and lower bound applied; a residual soft limit
// that is not above 0 would give every fit the full residual score, so it reads as 0.1.
struct BeatwrightGridSearchSettings {
    int64_t phaseSteps = 18;
    int64_t fitIterations = 3;
    double radiusRatio = 0.18;
    double supportThreshold = 0.4;
    double residualSoftLimit = 0.1;
};
BeatwrightGridSearchSettings BeatwrightGridSearchSettingsFor(const BeatwrightJSON& configuration);

// The residual soft limit in use for a configured value: values not above 0 (or not numbers)
// give 0.1.
double BeatwrightEffectiveResidualSoftLimit(double configured);

// A bound of an override rule: inclusive unless `strict`; infinite for an open side.
struct BeatwrightRuleRange {
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    bool lowStrict = false;
    bool highStrict = false;
    bool contains(double value) const;
};

// The ratio W.bpm / T.bpm condition of a rule: any, |r − centre| ≤ tolerance, or a range.
struct BeatwrightRuleRatio {
    enum class Kind { Any, Near, Between };
    Kind kind = Kind::Any;
    double a = 0.0; // centre or low bound
    double b = 0.0; // tolerance or high bound
    bool matches(double ratio) const;
};

// One override rule: the best fit T may be replaced by the candidate W when every condition
// holds. `hint` is the triplet-hint condition (meter 4, 60 ≤ T.bpm ≤ 75, hint list not empty).
struct BeatwrightOverrideRule {
    int number;
    int64_t meterNumerator; // the only path the rule applies to
    BeatwrightRuleRange bestBPM;
    BeatwrightRuleRange candidateBPM;
    BeatwrightRuleRatio ratio;
    std::function<bool(const BeatwrightGlobalFit& T, const BeatwrightGlobalFit& W, bool hint)> further;
};

// The 26 rules in order: 1 to 24 for the four-beat path, 25 and 26 for the three-beat path.
const std::vector<BeatwrightOverrideRule>& BeatwrightOverrideRules();

// The first rule (its number) under which W replaces T on the path, or 0.
int BeatwrightOverrideRuleMatching(
    const BeatwrightGlobalFit& best, const BeatwrightGlobalFit& candidate, int64_t meterNumerator, bool tripletHint);

// Triples the fit's tempo: a third of the interval, three beat times and indices per matched
// beat (beat-major), three times the expected beats; weights and figures stay.
void BeatwrightSubdivideFitIntoTriplets(BeatwrightGlobalFit& fit);

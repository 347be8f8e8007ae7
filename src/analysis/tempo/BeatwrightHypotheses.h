#pragma once

// Tempo hypotheses for the whole-track grid fit of one meter path, pooled from the tracked routes
// of all segments, clustered, expanded by the tempo ratios the meter makes plausible, plus the
// triplet and three-beat hints; and the engine's tempo family rules (when two tempi describe the
// same music at another metrical level). Meter 3 has its own rules; every other value follows 4.
// Pure functions, any thread.

#include <cstdint>
#include <vector>

#include "analysis/tempo/BeatwrightJSON.h"
#include "analysis/tempo/BeatwrightSegmentRoutes.h"

// One row of a ratio table: a tempo ratio and how far from it still counts (inclusive).
struct BeatwrightRatioTolerance {
    double ratio;
    double tolerance;
};

// The family ratios: meter 3: 1, 1.5, 2/3, 4/3, 0.75; other meters: 1, 2, 0.5.
const std::vector<double>& BeatwrightMeterFamilies(int64_t meterNumerator);
// The relation table: meter 3 adds 3 and 1/3 to its family ratios.
const std::vector<BeatwrightRatioTolerance>& BeatwrightRelationTable(int64_t meterNumerator);
bool BeatwrightBPMsRelatedForMeter(int64_t meterNumerator, double a, double b);

// One row of the graded alignment table: any of the windows matching gives `value`.
struct BeatwrightAlignmentRow {
    std::vector<BeatwrightRatioTolerance> windows;
    double value;
};
// Rows in the order they are tested; the first match decides, no match gives 0.
const std::vector<BeatwrightAlignmentRow>& BeatwrightAlignmentTable(int64_t meterNumerator);
double BeatwrightInternalFamilyAlignment(int64_t meterNumerator, double a, double b);

bool BeatwrightHintRelatedForMeterPath(int64_t meterNumerator, double hint, double sourceBPM);
bool BeatwrightAllowStrongTripletHintForFourFour(const BeatwrightRouteEvaluation* route, double hint);

// Tempo rounded to 0.001 BPM, halves away from zero.
double BeatwrightRoundedBPM(double bpm);

std::vector<double> BeatwrightClusteredHypotheses(
    const BeatwrightSegmentList& segments, int64_t meterNumerator, const BeatwrightJSON& configuration);
std::vector<double> BeatwrightStrongTripletHintHypotheses(const BeatwrightSegmentList& segments);
std::vector<double> BeatwrightStrongThreeBeatHintHypotheses(const BeatwrightSegmentList& segments);
std::vector<double> BeatwrightExpandedHypothesesForMeter(const std::vector<double>& hypotheses, int64_t meterNumerator);
// Appends `bpm` rounded to 0.001 unless it lies outside 40..220 or within 0.18 of a member.
void BeatwrightAppendHypothesis(std::vector<double>& orderedSet, double bpm);

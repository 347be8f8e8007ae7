#pragma once

// How the four-beat (F4) and three-beat (F3) fits relate before one is reported: when both found
// the same tempo the better-calibrated one lends its tempo figures to the other, and when the
// caller left the meter open a rule list decides whether the three-beat path is reported.

#include <cstdint>
#include <functional>
#include <vector>

#include "analysis/tempo/BeatwrightGridRecords.h"
#include "analysis/tempo/BeatwrightJSON.h"
#include "analysis/tempo/BeatwrightOnsetSupport.h"

bool BeatwrightShouldShareSameTempoCalibration(const BeatwrightGlobalFit* f4, const BeatwrightGlobalFit* f3);
// The fit whose figures the other receives (f4, f3 or null); only when the tempo is shared.
const BeatwrightGlobalFit* BeatwrightSameTempoDonor(const BeatwrightGlobalFit* f4, const BeatwrightGlobalFit* f3);
void BeatwrightApplySharedSameTempoCalibration(BeatwrightGlobalFit* f4, BeatwrightGlobalFit* f3);
// Tempo, interval, phase, residuals, beat errors, R² and effective beats from source to target.
void BeatwrightCopyTempoDiagnostics(BeatwrightGlobalFit* target, const BeatwrightGlobalFit* source);
// 3 and 4 unchanged, anything else 0.
uint64_t BeatwrightSupportedMeter(uint64_t meterNumerator);
bool BeatwrightAutoSwitchSameTempo(const BeatwrightGlobalFit* f4, const BeatwrightGlobalFit* f3);

// The figures the path rules compare.
struct BeatwrightPathComparison {
    const BeatwrightGlobalFit& f4;
    const BeatwrightGlobalFit& f3;
    double s4;
    double s3;
    double margin;
    bool same;
    double ratio;
};
BeatwrightPathComparison BeatwrightComparePaths(
    const BeatwrightGlobalFit& f4, const BeatwrightGlobalFit& f3, const BeatwrightJSON& configuration);

// One rule: when `applies`, the answer is `chooseThree` (rule 11 answers its own conditions).
struct BeatwrightPathRule {
    int number;
    std::function<bool(const BeatwrightPathComparison&)> applies;
    bool chooseThree;
};
// Rules 1 to 10 in order; rule 11 decides when none applies.
const std::vector<BeatwrightPathRule>& BeatwrightPathRules();
bool BeatwrightPathRuleEleven(const BeatwrightPathComparison& c);

// The number of the rule that decided (1 to 11) and its answer.
struct BeatwrightPathDecision {
    int rule;
    bool chooseThree;
};
BeatwrightPathDecision BeatwrightDecideTripletPath(
    const BeatwrightGlobalFit& f4, const BeatwrightGlobalFit& f3, const BeatwrightJSON& configuration);
bool BeatwrightShouldChooseTripletPath(
    const BeatwrightGlobalFit* f4, const BeatwrightGlobalFit* f3, const BeatwrightJSON& configuration);

// The reported path for the caller's meter (4: F4; 3: F3 when present; otherwise the rule list,
// a yes turned into no under rule 10's conditions and a no into yes under rule 7's). With
// `onsets`, an automatic three-beat reading at three halves of the four-beat tempo is reported
// only when the onsets support its beat, and one at three times a slow four-beat tempo only when
// the onsets play the two beats between the slow ones (BeatwrightOnsetSupport::tripletRatio).
bool BeatwrightReportThreeBeatPath(const BeatwrightGlobalFit* f4, const BeatwrightGlobalFit* f3,
    int64_t preferredMeterNumerator, const BeatwrightJSON& configuration,
    const BeatwrightOnsetSupport* onsets = nullptr);

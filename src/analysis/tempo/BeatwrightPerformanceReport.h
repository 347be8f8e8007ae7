#pragma once

// Where the time of one tempo analysis went. The analysis sums wall-clock seconds per
// performance stage into a timing dictionary (stage key -> seconds), adds stage times taken
// from the stage profiler's snapshot, and turns timings, snapshot and its counters into the
// report stored under the result key "performance". Timing and counters dictionaries belong to
// one analysis; the constant tables are built once and may be read from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/tempo/BeatwrightJSON.h"

// The eleven performance stage keys, in report order.
const std::vector<std::string>& BeatwrightPerformanceStageKeys();
const std::string& BeatwrightPerformanceStageDecode(); // "decode"
const std::string& BeatwrightPerformanceStageSegmentSelection(); // "segmentSelection"
const std::string& BeatwrightPerformanceStageMidSide(); // "midSide"
const std::string& BeatwrightPerformanceStageHPSS(); // "hpssPercussive"
const std::string& BeatwrightPerformanceStageMultiBand(); // "multiBandFeatures"
const std::string& BeatwrightPerformanceStageLocalPulse(); // "localPulse"
const std::string& BeatwrightPerformanceStageCandidate(); // "tempoCandidateExtraction"
const std::string& BeatwrightPerformanceStageBeatTracking(); // "beatTracking"
const std::string& BeatwrightPerformanceStageMeterPath(); // "meterPathEvaluation"
const std::string& BeatwrightPerformanceStageGlobalAggregation(); // "globalAggregation"
const std::string& BeatwrightPerformanceStageResultExport(); // "resultExport"

// Adds `seconds` to the key's value (from 0). Nothing when the dictionary is absent, the key
// is empty, or the seconds are not finite or not above 0. A dictionary that is null becomes an
// object; one of another kind is left alone.
void BeatwrightAccumulateTiming(BeatwrightJSON* timings, std::string_view stageKey, double seconds);

// The stage profiler's snapshot (MVBPMProfileSnapshot) as a dictionary of entry dictionaries
// ("total", "count", "extraCount"); empty while the profiler is off.
BeatwrightJSON BeatwrightProfileSnapshot();

// A profiler snapshot entry's "total" (seconds) and "extraCount"; 0 when absent or not numbers.
double BeatwrightProfileEntryTotal(const BeatwrightJSON* snapshot, std::string_view entryName);
int64_t BeatwrightProfileEntryExtraCount(const BeatwrightJSON* snapshot, std::string_view entryName);

// Adds the stage times that come from the profiler snapshot: mid/side preparation, HPSS,
// multi-band features, local pulse, candidate extraction, beat tracking (its total less the
// meter resolution, when positive) and meter-path evaluation. With the profiler off the
// snapshot is empty and nothing is added.
void BeatwrightAccumulateProfilerTimings(BeatwrightJSON* timings, const BeatwrightJSON* snapshot);

// The five-key report: "totalSeconds", "stageDurations" and "stageShares" over the eleven
// stage keys (shares all 0 when the total is not above 0), "counters" (six profiler counters,
// then every entry of `counters` over them) and "rawProfileEntries" (the snapshot, or an empty
// object). Any argument may be absent.
BeatwrightJSON BeatwrightPerformanceReport(
    const BeatwrightJSON* timings, const BeatwrightJSON* snapshot, const BeatwrightJSON* counters);

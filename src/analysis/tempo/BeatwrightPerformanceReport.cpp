/*
 * Gathers how long each analysis stage took and builds a JSON report of durations, shares and
 * counters. Stage times collect in one JSON object, either added directly or drawn from a profiler
 * snapshot whose entries are mapped onto the stages. The report step then reads that object, the
 * same snapshot and optional counters from the caller, and changes none of them. Missing or
 * malformed input counts as zero or as an empty object, so the report keeps its shape.
 */
#include "analysis/tempo/BeatwrightPerformanceReport.h"

#include <cmath>
#include <utility>

#include "analysis/rhythm/MVBPMProfiling.h"

namespace {

// Used as indices into BeatwrightPerformanceStageKeys, so the order here must match the order of
// the keys there; a stage inserted in one place only would file times under the wrong name.
enum StageIndex {
    kDecode,
    kSegmentSelection,
    kMidSide,
    kHPSS,
    kMultiBand,
    kLocalPulse,
    kCandidate,
    kBeatTracking,
    kMeterPath,
    kGlobalAggregation,
    kResultExport,
};

const std::string& stageKey(StageIndex index)
{
    return BeatwrightPerformanceStageKeys()[index];
}

// Report counter -> profiler entry whose "extraCount" it shows.
const std::pair<const char*, const char*> kProfilerCounters[] = {
    {"sidePathUsed", "side_path_used"},
    {"enhancedHPSSPathUsed", "enhanced_hpss_path_used"},
    {"fastPathReturned", "fast_path_returned"},
    {"coreFastPathReturned", "core_fast_path_returned"},
    {"coreLocalPulseSkipped", "core_local_pulse_skipped"},
    {"midsideCoreLocalPulseSkipped", "midside_core_local_pulse_skipped"},
};

// Returns a pointer into the snapshot, valid only while the snapshot lives unchanged. Null covers
// a missing snapshot, a missing entry and an entry that is not an object, so callers need a single
// check.
const BeatwrightJSON* profileEntry(const BeatwrightJSON* snapshot, std::string_view entryName)
{
    if (snapshot == nullptr || !snapshot->is_object()) {
        return nullptr;
    }
    const auto found = snapshot->find(std::string(entryName));
    if (found == snapshot->end() || !found->is_object()) {
        return nullptr;
    }
    return &*found;
}

// Property-list values as JSON; data and dates do not occur in the profiler's table and read
// as null.
BeatwrightJSON jsonFromValue(const MVValue& value)
{
    // The kind selects the matching accessor, which is why the results are dereferenced without a
    // test. Arrays and dictionaries recurse.
    switch (value.kind()) {
    case MVValue::Kind::Boolean:
        return *value.booleanIf();
    case MVValue::Kind::Integer:
        return *value.integerIf();
    case MVValue::Kind::Real:
        return *value.realIf();
    case MVValue::Kind::String:
        return *value.stringIf();
    case MVValue::Kind::Array: {
        BeatwrightJSON list = BeatwrightJSON::array();
        for (const MVValue& element : *value.arrayIf()) {
            list.push_back(jsonFromValue(element));
        }
        return list;
    }
    case MVValue::Kind::Dictionary: {
        BeatwrightJSON object = BeatwrightJSON::object();
        for (const auto& [key, element] : *value.dictionaryIf()) {
            object[key] = jsonFromValue(element);
        }
        return object;
    }
    default:
        return nullptr;
    }
}

// Keeps non-numeric, NaN and infinite values out of the sums; a single NaN would otherwise spread
// into the total and all the shares.
double numberOrZero(const BeatwrightJSON& value)
{
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? number : 0.0;
    }
    return 0.0;
}

} // namespace

const std::vector<std::string>& BeatwrightPerformanceStageKeys()
{
    // Built on first use and kept until the program ends, so the references handed out by the
    // stage accessors stay valid.
    static const std::vector<std::string> keys
        = {"decode", "segmentSelection", "midSide", "hpssPercussive", "multiBandFeatures", "localPulse",
            "tempoCandidateExtraction", "beatTracking", "meterPathEvaluation", "globalAggregation", "resultExport"};
    return keys;
}

const std::string& BeatwrightPerformanceStageDecode()
{
    return stageKey(kDecode);
}
const std::string& BeatwrightPerformanceStageSegmentSelection()
{
    return stageKey(kSegmentSelection);
}
const std::string& BeatwrightPerformanceStageMidSide()
{
    return stageKey(kMidSide);
}
const std::string& BeatwrightPerformanceStageHPSS()
{
    return stageKey(kHPSS);
}
const std::string& BeatwrightPerformanceStageMultiBand()
{
    return stageKey(kMultiBand);
}
const std::string& BeatwrightPerformanceStageLocalPulse()
{
    return stageKey(kLocalPulse);
}
const std::string& BeatwrightPerformanceStageCandidate()
{
    return stageKey(kCandidate);
}
const std::string& BeatwrightPerformanceStageBeatTracking()
{
    return stageKey(kBeatTracking);
}
const std::string& BeatwrightPerformanceStageMeterPath()
{
    return stageKey(kMeterPath);
}
const std::string& BeatwrightPerformanceStageGlobalAggregation()
{
    return stageKey(kGlobalAggregation);
}
const std::string& BeatwrightPerformanceStageResultExport()
{
    return stageKey(kResultExport);
}

void BeatwrightAccumulateTiming(BeatwrightJSON* timings, std::string_view stageKey, double seconds)
{
    // Zero, negative and non-finite times leave the object untouched, so a stage that did not run
    // gets no key here.
    if (timings == nullptr || stageKey.empty() || !std::isfinite(seconds) || !(seconds > 0.0)) {
        return;
    }
    // A null value turns into an object on the first time added; a value of another type is left
    // as it is and the time is dropped.
    if (timings->is_null()) {
        *timings = BeatwrightJSON::object();
    }
    if (!timings->is_object()) {
        return;
    }
    // Indexing creates a null member for a new key, which numberOrZero reads as 0. Adding 1.5 and
    // later 0.25 under one key therefore gives 1.75.
    BeatwrightJSON& value = (*timings)[std::string(stageKey)];
    value = numberOrZero(value) + seconds;
}

BeatwrightJSON BeatwrightProfileSnapshot()
{
    return jsonFromValue(MVValue(MVBPMProfileSnapshot()));
}

double BeatwrightProfileEntryTotal(const BeatwrightJSON* snapshot, std::string_view entryName)
{
    const BeatwrightJSON* entry = profileEntry(snapshot, entryName);
    if (entry == nullptr) {
        return 0.0;
    }
    const auto total = entry->find("total");
    return total == entry->end() ? 0.0 : numberOrZero(*total);
}

int64_t BeatwrightProfileEntryExtraCount(const BeatwrightJSON* snapshot, std::string_view entryName)
{
    const BeatwrightJSON* entry = profileEntry(snapshot, entryName);
    if (entry == nullptr) {
        return 0;
    }
    const auto count = entry->find("extraCount");
    // Only integer JSON numbers count; a value stored as 3.0 reads as 0.
    if (count == entry->end() || !count->is_number_integer()) {
        return 0;
    }
    return count->get<int64_t>();
}

// Adds to what is already in the timings, so passing the same snapshot twice counts it twice.
// Decode, segment selection, global aggregation and result export receive nothing here and need
// their times from direct calls.
void BeatwrightAccumulateProfilerTimings(BeatwrightJSON* timings, const BeatwrightJSON* snapshot)
{
    auto total = [snapshot](const char* name) { return BeatwrightProfileEntryTotal(snapshot, name); };
    BeatwrightAccumulateTiming(timings, BeatwrightPerformanceStageMidSide(), total("midside_prep_gate"));
    BeatwrightAccumulateTiming(timings, BeatwrightPerformanceStageHPSS(), total("multiband_hpss"));
    BeatwrightAccumulateTiming(timings, BeatwrightPerformanceStageMultiBand(),
        total("multiband_fft_spectrogram") + total("multiband_fast_evidence") + total("multiband_band_activation")
            + total("multiband_periodicity"));
    BeatwrightAccumulateTiming(
        timings, BeatwrightPerformanceStageLocalPulse(), total("multiband_local_pulse") + total("midside_local_pulse"));
    BeatwrightAccumulateTiming(timings, BeatwrightPerformanceStageCandidate(), total("candidate_extraction_total"));
    // Meter resolution is reported as a stage of its own, so it is taken out of the tracker's
    // total to avoid counting it twice: 2.0 s in total with 0.5 s of meter resolution gives 1.5 s
    // and 0.5 s. A negative difference is treated as 0.
    const double tracking = total("beattracker_total") - total("beattracker_meter_resolution");
    BeatwrightAccumulateTiming(timings, BeatwrightPerformanceStageBeatTracking(), tracking > 0.0 ? tracking : 0.0);
    BeatwrightAccumulateTiming(timings, BeatwrightPerformanceStageMeterPath(), total("beattracker_meter_resolution"));
}

BeatwrightJSON BeatwrightPerformanceReport(
    const BeatwrightJSON* timings, const BeatwrightJSON* snapshot, const BeatwrightJSON* counters)
{
    const std::vector<std::string>& keys = BeatwrightPerformanceStageKeys();
    BeatwrightJSON durations = BeatwrightJSON::object();
    double totalSeconds = 0.0;
    // Walks the fixed key list rather than the timings, so each stage appears even without a time,
    // and unknown keys in the timings enter neither the report nor the total.
    for (const std::string& key : keys) {
        double duration = 0.0;
        if (timings != nullptr && timings->is_object()) {
            const auto found = timings->find(key);
            if (found != timings->end()) {
                duration = numberOrZero(*found);
            }
        }
        durations[key] = duration;
        totalSeconds += duration;
    }
    BeatwrightJSON shares = BeatwrightJSON::object();
    for (const std::string& key : keys) {
        // Needs the finished total, hence a second pass. Stages of 3 s and 1 s get 0.75 and 0.25;
        // with no time recorded the shares are 0 instead of a division by zero.
        shares[key] = totalSeconds > 0.0 ? durations[key].get<double>() / totalSeconds : 0.0;
    }
    BeatwrightJSON reportCounters = BeatwrightJSON::object();
    for (const auto& [counter, entry] : kProfilerCounters) {
        reportCounters[counter] = BeatwrightProfileEntryExtraCount(snapshot, entry);
    }
    // Applied after the profiler's counters, so a caller's counter of the same name replaces the
    // profiler's value. Values are taken over as they are, whatever their type.
    if (counters != nullptr && counters->is_object()) {
        for (const auto& [name, value] : counters->items()) {
            reportCounters[name] = value;
        }
    }
    BeatwrightJSON report = BeatwrightJSON::object();
    report["totalSeconds"] = totalSeconds;
    // The shares above read from `durations`, so it can be moved from only now.
    report["stageDurations"] = std::move(durations);
    report["stageShares"] = std::move(shares);
    report["counters"] = std::move(reportCounters);
    // A full copy, so the report does not depend on the snapshot's lifetime.
    report["rawProfileEntries"] = snapshot != nullptr && snapshot->is_object() ? *snapshot : BeatwrightJSON::object();
    return report;
}

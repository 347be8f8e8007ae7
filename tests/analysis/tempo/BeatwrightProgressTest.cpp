/*
 * Checks two kinds of reporting about a file's analysis: progress events sent while it runs, and a
 * performance report of the time spent per stage. An event is built from a context and a stage key
 * and reaches the caller through the context's handler. For the report, timings are accumulated
 * per stage, profiler entries are added to them, and the report then turns the sums into
 * durations, shares and counters. The two parts have separate stage lists, eight hyphenated keys
 * for progress and eleven camel-case ones for performance, so a key from one must not be used with
 * the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "analysis/tempo/BeatwrightPerformanceReport.h"
#include "analysis/tempo/BeatwrightProgress.h"

namespace {

// Builds the event directly and sets no handler, so the contents of an event are tested apart from
// its delivery.
BeatwrightJSON eventFor(uint64_t index, uint64_t total, const char* stage)
{
    BeatwrightProgressContext context;
    context.fileURL = MVURL::fileURLWithPath("/music/Album/track.flac");
    context.currentFileIndex = index;
    context.totalFiles = total;
    return BeatwrightProgressEvent(context, stage);
}

} // namespace

TEST(BeatwrightProgress, StageTableHasEightStagesInOrder)
{
    const BeatwrightJSON& stages = BeatwrightAnalysisStages();
    ASSERT_EQ(stages.size(), 8u);
    const char* keys[] = {"decode", "segment-selection", "rhythm-feature-extraction", "candidate-extraction",
        "beat-tracking", "meter-path-evaluation", "global-aggregation", "finalize"};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(stages[i]["key"], keys[i]);
        // The lookup must give the table position, because the progress fractions are derived from
        // it; reordering the table changes what users see as progress.
        EXPECT_EQ(BeatwrightAnalysisStageIndex(keys[i]), i);
    }
    EXPECT_EQ(stages[5]["label"], "meter/path evaluation");
    // An unknown key maps to 7, the position of the last stage, instead of an error value, so
    // callers cannot tell it from finalize by the index.
    EXPECT_EQ(BeatwrightAnalysisStageIndex("no-such-stage"), 7u);
}

TEST(BeatwrightProgress, EventCases)
{
    struct Case {
        uint64_t index;
        uint64_t total;
        const char* stage;
        uint64_t expectedIndex;
        uint64_t expectedTotal;
        uint64_t stageIndex;
        double fileProgress;
        double overallProgress;
    };
    // File progress is the share of stages before the current one: beat-tracking is stage 5 of 8,
    // so 4 / 8 = 0.5. Overall progress adds the files already done: for file 2 of 4 it is (1 +
    // 0.5) / 4 = 0.375. Indices are first brought into range, so 0 of 0 becomes 1 of 1, and 5 of 3
    // becomes 3 of 3. As a stage reports its start, finalize stands at 0.875, not 1.
    const Case cases[] = {
        {0, 0, "decode", 1, 1, 1, 0.0, 0.0},
        {5, 3, "decode", 3, 3, 1, 0.0, 2.0 / 3.0},
        {2, 4, "beat-tracking", 2, 4, 5, 0.5, 0.375},
        {1, 1, "meter-path-evaluation", 1, 1, 6, 0.625, 0.625},
        {1, 1, "unknown", 1, 1, 8, 0.875, 0.875},
        {3, 3, "finalize", 3, 3, 8, 0.875, (2.0 + 0.875) / 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stage) + " " + std::to_string(c.index) + "/" + std::to_string(c.total));
        const BeatwrightJSON event = eventFor(c.index, c.total, c.stage);
        // A fixed number of fields means that adding or dropping one shows up here, even if the
        // checks on the others still pass.
        EXPECT_EQ(event.size(), 11u);
        EXPECT_EQ(event["event"], "progress");
        EXPECT_EQ(event["currentFileIndex"].get<uint64_t>(), c.expectedIndex);
        EXPECT_EQ(event["totalFiles"].get<uint64_t>(), c.expectedTotal);
        EXPECT_EQ(event["stageIndex"].get<uint64_t>(), c.stageIndex);
        EXPECT_EQ(event["stageCount"].get<uint64_t>(), 8u);
        // The type is checked apart from the value because a progress of 0 could otherwise be
        // written as an integer, and a reader would see the field change type between events.
        EXPECT_TRUE(event["fileProgress"].is_number_float());
        EXPECT_DOUBLE_EQ(event["fileProgress"].get<double>(), c.fileProgress);
        EXPECT_DOUBLE_EQ(event["overallProgress"].get<double>(), c.overallProgress);
    }
    const BeatwrightJSON unknown = eventFor(1, 1, "unknown");
    // The event carries the key of the stage that was actually used, so the unknown name passed in
    // does not reach the receiver.
    EXPECT_EQ(unknown["stageKey"], "finalize");
    EXPECT_EQ(unknown["stageLabel"], "finalize");
    EXPECT_EQ(unknown["currentFileName"], "track.flac");
    EXPECT_EQ(unknown["currentFilePath"], "/music/Album/track.flac");
    EXPECT_TRUE(unknown["currentFileIndex"].is_number_unsigned());
}

TEST(BeatwrightProgress, EmittingCallsTheHandlerOnceAndNothingWithoutOne)
{
    std::vector<BeatwrightJSON> events;
    BeatwrightProgressContext context;
    // The handler captures the vector by reference, so the vector is declared before the context
    // that holds the handler and outlives it.
    context.handler = [&](const BeatwrightJSON& event) { events.push_back(event); };
    BeatwrightEmitProgressStage(&context, "segment-selection");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["stageKey"], "segment-selection");
    EXPECT_EQ(events[0]["currentFileName"], "");
    EXPECT_EQ(events[0]["currentFilePath"], "");

    BeatwrightEmitProgressStage(nullptr, "decode");
    BeatwrightProgressContext silent;
    BeatwrightEmitProgressStage(&silent, "decode");
    // Neither a null context nor a context without a handler may fail or reach the first handler,
    // so the count is still one.
    EXPECT_EQ(events.size(), 1u);
}

TEST(BeatwrightPerformanceReport, StageKeysAndTheirFunctions)
{
    const std::vector<std::string> expected
        = {"decode", "segmentSelection", "midSide", "hpssPercussive", "multiBandFeatures", "localPulse",
            "tempoCandidateExtraction", "beatTracking", "meterPathEvaluation", "globalAggregation", "resultExport"};
    EXPECT_EQ(BeatwrightPerformanceStageKeys(), expected);
    // The list holds addresses, so these functions must return references to strings that outlive
    // the call. Its order has to follow the expected keys, since the loop pairs them by index.
    const std::string* functions[] = {&BeatwrightPerformanceStageDecode(),
        &BeatwrightPerformanceStageSegmentSelection(), &BeatwrightPerformanceStageMidSide(),
        &BeatwrightPerformanceStageHPSS(), &BeatwrightPerformanceStageMultiBand(),
        &BeatwrightPerformanceStageLocalPulse(), &BeatwrightPerformanceStageCandidate(),
        &BeatwrightPerformanceStageBeatTracking(), &BeatwrightPerformanceStageMeterPath(),
        &BeatwrightPerformanceStageGlobalAggregation(), &BeatwrightPerformanceStageResultExport()};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(*functions[i], expected[i]);
    }
}

TEST(BeatwrightPerformanceReport, AccumulationIgnoresUnusableSeconds)
{
    BeatwrightJSON timings = BeatwrightJSON::object();
    for (const double seconds :
        {-1.0, 0.0, std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        BeatwrightAccumulateTiming(&timings, "decode", seconds);
    }
    // Rejected seconds must not even create the key. A single NaN or infinity let through would
    // spoil the sum for its stage and, through the total, the shares of the others.
    EXPECT_TRUE(timings.empty());
    BeatwrightAccumulateTiming(&timings, "decode", 0.25);
    BeatwrightAccumulateTiming(&timings, "decode", 0.25);
    BeatwrightAccumulateTiming(&timings, "", 1.0);
    BeatwrightAccumulateTiming(nullptr, "decode", 1.0);
    // Two additions of 0.25 become one entry of 0.5, so repeated work on a stage sums up instead
    // of replacing the earlier time. A null target is passed over without harm.
    EXPECT_EQ(timings, BeatwrightJSON({{"decode", 0.5}}));
}

TEST(BeatwrightPerformanceReport, NoTimingsGiveZeroTotalAndZeroShares)
{
    const BeatwrightJSON report = BeatwrightPerformanceReport(nullptr, nullptr, nullptr);
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(report["totalSeconds"], 0.0);
    for (const std::string& key : BeatwrightPerformanceStageKeys()) {
        EXPECT_EQ(report["stageDurations"][key], 0.0) << key;
        // With a total of zero the shares are set to 0 instead of being divided by it, and each
        // stage key is still present, so readers need no check for missing stages.
        EXPECT_EQ(report["stageShares"][key], 0.0) << key;
    }
    EXPECT_EQ(report["counters"].size(), 6u);
    EXPECT_EQ(report["counters"]["sidePathUsed"], 0);
    EXPECT_EQ(report["rawProfileEntries"], BeatwrightJSON::object());
}

TEST(BeatwrightPerformanceReport, ReportCombinesTimingsProfilerEntriesAndCounters)
{
    // The times are sums of powers of two, which doubles hold exactly, so many of the sums below
    // can be compared without a tolerance.
    const BeatwrightJSON snapshot = BeatwrightJSON::parse(R"({
        "side_path_used": {"extraCount": 3},
        "fast_path_returned": {"extraCount": 2},
        "midside_prep_gate": {"total": 0.5, "count": 1},
        "multiband_hpss": {"total": 0.25, "count": 2},
        "multiband_fft_spectrogram": {"total": 0.125, "count": 1},
        "multiband_periodicity": {"total": 0.125, "count": 1},
        "multiband_local_pulse": {"total": 0.0625, "count": 1},
        "midside_local_pulse": {"total": 0.0625, "count": 1},
        "candidate_extraction_total": {"total": 0.5, "count": 1},
        "beattracker_total": {"total": 0.25, "count": 1},
        "beattracker_meter_resolution": {"total": 0.75, "count": 1},
        "decode_cache_hit": {"extraCount": 1}
    })");
    EXPECT_EQ(BeatwrightProfileEntryTotal(&snapshot, "multiband_hpss"), 0.25);
    EXPECT_EQ(BeatwrightProfileEntryTotal(&snapshot, "absent"), 0.0);
    EXPECT_EQ(BeatwrightProfileEntryExtraCount(&snapshot, "decode_cache_hit"), 1);
    // This entry exists but has no extra count, which reads as 0 just like a missing entry or a
    // missing snapshot.
    EXPECT_EQ(BeatwrightProfileEntryExtraCount(&snapshot, "multiband_hpss"), 0);
    EXPECT_EQ(BeatwrightProfileEntryExtraCount(nullptr, "decode_cache_hit"), 0);

    BeatwrightJSON timings = BeatwrightJSON::object();
    BeatwrightAccumulateTiming(&timings, BeatwrightPerformanceStageDecode(), 1.0);
    // Profiler entries are added to the timings already there, so decode keeps its measured 1.0.
    // Beat tracking would be 0.25 - 0.75 = -0.5.
    BeatwrightAccumulateProfilerTimings(&timings, &snapshot);
    // Beat tracking less its meter resolution is negative here: nothing is added for it.
    EXPECT_FALSE(timings.contains("beatTracking"));
    // Two entries make up this stage: the spectrogram and the periodicity, 0.125 each. The local
    // pulse below likewise joins its multiband and midside parts, 0.0625 + 0.0625.
    EXPECT_EQ(timings["multiBandFeatures"], 0.25);
    EXPECT_EQ(timings["localPulse"], 0.125);
    EXPECT_EQ(timings["meterPathEvaluation"], 0.75);

    const BeatwrightJSON counters = {{"sidePathUsed", 9}, {"trackedMeters", 2}, {"fileTotalWallSeconds", 4.5}};
    const BeatwrightJSON report = BeatwrightPerformanceReport(&timings, &snapshot, &counters);
    // The terms are decode, mid/side, percussive, multi-band, local pulse, candidates and meter
    // path, 3.375 in all. The decode share is therefore 1 / 3.375, about 0.296.
    const double total = 1.0 + 0.5 + 0.25 + 0.25 + 0.125 + 0.5 + 0.75;
    EXPECT_DOUBLE_EQ(report["totalSeconds"].get<double>(), total);
    EXPECT_EQ(report["stageDurations"]["decode"], 1.0);
    // The stage left out of the timings reappears in the report as zero, so the report keeps its
    // full set of stages.
    EXPECT_EQ(report["stageDurations"]["beatTracking"], 0.0);
    EXPECT_DOUBLE_EQ(report["stageShares"]["decode"].get<double>(), 1.0 / total);
    double shares = 0.0;
    for (const auto& [key, share] : report["stageShares"].items()) {
        shares += share.get<double>();
    }
    // Shares are fractions of the summed stage times, not of the wall time of 4.5 given as a
    // counter; divided by that, they would add up to 0.75.
    EXPECT_NEAR(shares, 1.0, 1e-12);
    EXPECT_EQ(report["counters"]["sidePathUsed"], 9); // the analysis's own counter wins
    EXPECT_EQ(report["counters"]["fastPathReturned"], 2);
    // A known counter that neither source supplies is reported as 0, while a counter outside the
    // fixed set, such as trackedMeters, is passed through.
    EXPECT_EQ(report["counters"]["coreFastPathReturned"], 0);
    EXPECT_EQ(report["counters"]["trackedMeters"], 2);
    EXPECT_EQ(report["counters"]["fileTotalWallSeconds"], 4.5);
    EXPECT_EQ(report["rawProfileEntries"], snapshot);
    // Searching the written text finds an unset value at whatever depth it sits, which the single
    // checks above could miss.
    EXPECT_EQ(report.dump().find("null"), std::string::npos);
}

/*
 * Checks the numeric helpers, the JSON written for fits, routes and segments, and the tempo drift
 * verdict. The builders below make small synthetic fits whose beat times are known exactly, so
 * expected medians and tempos can be worked out by hand. For drift, the beats of a fit are merged,
 * turned into intervals and split into an early and a late part, while the segment list supplies
 * separate evidence from the tempos of late segments. Both must be given: an empty segment list, a
 * null fit or a zero tempo ends the analysis early.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "analysis/tempo/BeatwrightDiagnostics.h"
#include "analysis/tempo/BeatwrightGridTestRecords.h"

using namespace BeatwrightGridTest;

namespace {

// A fit whose one support holds `times` (absolute seconds); grid interval `interval`.
BeatwrightGlobalFit fitWithBeats(const std::vector<double>& times, double interval = 0.5, double bpm = 120.0)
{
    BeatwrightGlobalFit fit;
    fit.bpm = bpm;
    fit.intervalSeconds = interval;
    fit.meterNumerator = 4;
    auto support = std::make_shared<BeatwrightRouteGridSupport>();
    support->beatTimesAbsoluteData = times;
    fit.selectedSupports = {support};
    return fit;
}

// A single segment is enough to get past the empty-input answer. Its tempo equals the default of
// fitWithBeats, so it adds no sign of drift.
BeatwrightJSON oneSegment()
{
    BeatwrightJSON entry = BeatwrightJSON::object();
    entry["startTime"] = 0.0;
    entry["duration"] = 10.0;
    entry["selectedRouteBPM"] = 120.0;
    return BeatwrightJSON::array({entry});
}

std::vector<double> grid(size_t count, double interval, double start = 0.0)
{
    std::vector<double> times;
    for (size_t i = 0; i < count; ++i) {
        times.push_back(start + interval * static_cast<double>(i));
    }
    return times;
}

// Runs the drift analysis on beats alone, with the fit left at its default of 120 BPM and 0.5 s
// per beat. The fit needs to live just for the call.
BeatwrightJSON drift(const BeatwrightJSON& segments, const std::vector<double>& beats)
{
    const BeatwrightGlobalFit fit = fitWithBeats(beats);
    return BeatwrightTempoDriftDiagnostics(segments, &fit);
}

} // namespace

TEST(BeatwrightDiagnostics, NumericUtilities)
{
    double odd[] = {3, 1, 2};
    EXPECT_EQ(BeatwrightMedianFromMutableDoubles(odd, 3), 2.0);
    EXPECT_EQ(odd[0], 1.0); // sorted in place
    double even[] = {4, 1, 3, 2};
    // An even count averages the two middle values: sorted 1, 2, 3, 4 gives (2 + 3) / 2.
    EXPECT_EQ(BeatwrightMedianFromMutableDoubles(even, 4), 2.5);
    EXPECT_EQ(BeatwrightMedianFromMutableDoubles(nullptr, 3), 0.0);
    const double spread[] = {0.5, 0.625, 0.25};
    // Distances from the centre 0.5 are 0, 0.125 and 0.25 s; their median 0.125 s is reported as
    // 125 ms.
    EXPECT_NEAR(BeatwrightMedianAbsoluteDeviationMilliseconds(spread, 3, 0.5), 125.0, 1e-9);
    EXPECT_EQ(spread[1], 0.625); // left unchanged
    const double nan = std::nan("");
    EXPECT_EQ(BeatwrightCompareDoubles(1.0, 2.0), -1);
    EXPECT_EQ(BeatwrightCompareDoubles(2.0, 1.0), 1);
    // NaN is neither less nor greater than a number, so the comparison reports a tie.
    EXPECT_EQ(BeatwrightCompareDoubles(nan, 1.0), 0);
    EXPECT_EQ(BeatwrightAbsoluteBeatTimes({0.5, 1.0}, 10.0), BeatwrightJSON::array({10.5, 11.0}));

    // "%.1f" whatever the locale.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // German number format writes a decimal comma, so locale-dependent formatting would give
    // "128,0" here. Where that locale is not installed, setlocale changes nothing and the checks
    // run under the current one.
    EXPECT_EQ(BeatwrightFormatOneDecimal(127.96), "128.0");
    EXPECT_EQ(BeatwrightFormatOneDecimal(89.94), "89.9");
    // setlocale returns null when the requested locale could not be set, and then there is nothing
    // to undo. Otherwise the process-wide setting must go back to "C", or later tests would format
    // numbers differently.
    if (previous != nullptr) {
        std::setlocale(LC_NUMERIC, "C");
    }
}

TEST(BeatwrightDiagnostics, FitAndRouteDictionaries)
{
    // A null fit serializes to an empty object, not to one filled with zeros.
    EXPECT_EQ(BeatwrightSerializeFit(nullptr, 4), BeatwrightJSON::object());
    BeatwrightGlobalFit fit;
    fit.bpm = 127.96;
    fit.confidence = 0.9;
    fit.globalGridResidual = 0.01;
    fit.effectiveBeatCount = 64;
    const BeatwrightJSON d = BeatwrightSerializeFit(&fit, 3);
    EXPECT_EQ(d.size(), 15u);
    EXPECT_EQ(d["meter"], "3/4"); // no meter of its own: the fallback
    EXPECT_EQ(d["bpmDisplay"], "128.0");
    EXPECT_EQ(d["riskLevel"], "low");
    EXPECT_TRUE(d["effectiveBeatCount"].is_number_integer());
    EXPECT_EQ(d["beatResidualsMilliseconds"], BeatwrightJSON::array());
    // Once the fit has its own meter, it wins over the fallback argument 3.
    fit.meterNumerator = 4;
    EXPECT_EQ(BeatwrightSerializeFit(&fit, 3)["meter"], "4/4");

    auto seg = segment(2, 30.0, 10.0);
    RouteSpec spec;
    spec.source = candidate(120, 120, 0.8, {60.0, 240.0});
    spec.beatTimes = {0.25, 0.75};
    spec.activation = std::vector<float>(10, 0.0f);
    auto r = route(seg, spec);
    r->candidateSet = MVSegmentTempoCandidateSet::create({candidate(120), candidate(90)});
    const BeatwrightJSON rd = BeatwrightSerializeRouteEvaluation(*r);
    EXPECT_EQ(rd.size(), 15u);
    // Beat times are stored relative to the segment and written as track times: 30.0 + 0.25 =
    // 30.25.
    EXPECT_EQ(rd["trackingBeatTimes"], BeatwrightJSON::array({30.25, 30.75}));
    EXPECT_EQ(rd["topCandidates"].size(), 2u);
    EXPECT_EQ(rd["sourceCandidate"]["familyHints"], BeatwrightJSON::array({60.0, 240.0}));
    EXPECT_EQ(rd["trackingMeter"], "4/4");
    r->candidateSet = MVSegmentTempoCandidateSet::create({});
    EXPECT_EQ(BeatwrightSerializeRouteEvaluation(*r)["topCandidates"], BeatwrightJSON::array());
    // A null candidate still yields the usual keys, with zeros and empty containers of the right
    // JSON type, so readers need no null checks.
    const BeatwrightJSON none = BeatwrightSerializeCandidate(nullptr);
    EXPECT_EQ(none["bpm"], 0.0);
    EXPECT_EQ(none["bandSupport"], BeatwrightJSON::object());
    EXPECT_EQ(none["familyHints"], BeatwrightJSON::array());
}

TEST(BeatwrightDiagnostics, SegmentDiagnosticsMarkTheSelectedRoute)
{
    auto seg = segment(5, 20.0, 10.0);
    RouteSpec spec;
    spec.activation = std::vector<float>(10, 0.0f);
    auto first = route(seg, spec);
    // The spec is reused, so the second route differs from the first in name and tracked tempo
    // alone. These two values show which route was picked.
    spec.name = "midside-core";
    spec.trackedBPM = 121.0;
    auto second = route(seg, spec);
    const BeatwrightSegmentList segments = {segmentWith(seg, {first, second})};
    auto earlier = std::make_shared<BeatwrightRouteGridSupport>();
    earlier->route = first;
    auto later = std::make_shared<BeatwrightRouteGridSupport>();
    later->route = second;
    later->supportScore = 0.8;
    later->coverage = 0.9;
    later->beatTimesRelativeData = {0.5, 1.0};
    BeatwrightGlobalFit fit;
    fit.selectedSupports = {earlier, later}; // the later support of the same segment counts
    const BeatwrightJSON entries = BeatwrightBuildSegmentDiagnostics(segments, &fit);
    ASSERT_EQ(entries.size(), 1u);
    const BeatwrightJSON& e = entries[0];
    EXPECT_EQ(e.size(), 14u);
    EXPECT_EQ(e["segmentIndex"], 5u);
    EXPECT_EQ(e["selectedRoute"], "midside-core");
    EXPECT_EQ(e["selectedRouteBPM"], 121.0);
    // The relative beats of the chosen support, 0.5 and 1.0, are shifted by the segment start of
    // 20 s.
    EXPECT_EQ(e["selectedRouteBeatTimes"], BeatwrightJSON::array({20.5, 21.0}));
    EXPECT_EQ(e["routeComparisons"][0]["selectedForGlobalGrid"], false);
    // Routes that were not selected leave the support keys out; a reader must test for the key and
    // not expect a zero.
    EXPECT_FALSE(e["routeComparisons"][0].contains("globalGridSupportScore"));
    EXPECT_EQ(e["routeComparisons"][1]["selectedForGlobalGrid"], true);
    EXPECT_EQ(e["routeComparisons"][1]["globalGridCoverage"], 0.9);

    // Without a fit the segment is still listed, with its selection fields empty.
    const BeatwrightJSON unsupported = BeatwrightBuildSegmentDiagnostics(segments, nullptr);
    EXPECT_EQ(unsupported[0]["selectedRoute"], "");
    EXPECT_EQ(unsupported[0]["selectedRouteBPM"], 0.0);
    EXPECT_EQ(unsupported[0]["selectedRouteBeatTimes"], BeatwrightJSON::array());
}

TEST(BeatwrightDiagnostics, DriftForms)
{
    const BeatwrightJSON noInput = {{"suspected", false}, {"score", 0.0}, {"reason", "none"}, {"message", ""}};
    // Forty beats are plenty for the analysis, so the zero tempo set next is the sole cause of the
    // early answer.
    BeatwrightGlobalFit zero = fitWithBeats(grid(40, 0.5));
    zero.bpm = 0.0;
    EXPECT_EQ(BeatwrightTempoDriftDiagnostics(BeatwrightJSON::array(), &zero), noInput);
    EXPECT_EQ(BeatwrightTempoDriftDiagnostics(oneSegment(), nullptr), noInput);
    EXPECT_EQ(BeatwrightTempoDriftDiagnostics(oneSegment(), &zero), noInput);

    const BeatwrightGlobalFit few = fitWithBeats(grid(23, 0.5));
    const BeatwrightJSON insufficient = BeatwrightTempoDriftDiagnostics(oneSegment(), &few);
    // With 23 beats the answer carries its own reason and already includes the segment counts,
    // unlike the four-key form above.
    EXPECT_EQ(insufficient["reason"], "insufficient_support");
    EXPECT_EQ(insufficient["lateSegmentCount"], 0u);
    // 24 beats give 23 intervals: the test runs to the end.
    const BeatwrightGlobalFit enough = fitWithBeats(grid(24, 0.5));
    const BeatwrightJSON full = BeatwrightTempoDriftDiagnostics(oneSegment(), &enough);
    EXPECT_EQ(full.size(), 14u);
    EXPECT_EQ(full["reason"], "none");
    EXPECT_EQ(full["filteredIntervalCount"], 23u);
    EXPECT_NEAR(full["earlyBPM"].get<double>(), 120.0, 1e-9);
}

TEST(BeatwrightDiagnostics, DriftMergingSplittingAndScore)
{
    // 10.00 and 10.10 merge into 10.05; 10.00, 10.10 and 10.20 form one run; 0.15 apart stay apart.
    std::vector<double> times = grid(30, 0.5);
    times.push_back(10.10);
    BeatwrightJSON d = drift(oneSegment(), times);
    EXPECT_EQ(d["mergedBeatCount"], 30u);
    times.push_back(10.20);
    d = drift(oneSegment(), times);
    // 10.20 lies 0.20 s from 10.00 but still joins, because it is 0.10 s from 10.10: closeness is
    // judged between neighbours. The 32 raw beats become 30.
    EXPECT_EQ(d["mergedBeatCount"], 30u);
    std::vector<double> apart = grid(30, 0.5);
    apart.push_back(10.15);
    d = drift(oneSegment(), apart);
    EXPECT_EQ(d["mergedBeatCount"], 31u);

    // Kept intervals growing by 1 ms each show where the split falls: 20 → 15 early and 5 late,
    // 22 → 17 and 5 (16.5 rounds up). Three beats 1 s apart before them pad the pool to 24 beats
    // without adding kept intervals.
    for (const auto& [kept, early] : {std::pair<int, int>{20, 15}, {22, 17}, {40, 30}}) {
        std::vector<double> beats = {-3.0, -2.0, -1.0, 0.0};
        for (int i = 0; i < kept; ++i) {
            // Interval i lasts 0.5 + 0.001 * i seconds, so a median directly reveals which indices
            // went into it.
            beats.push_back(beats.back() + 0.5 + 0.001 * i);
        }
        const BeatwrightJSON r = drift(oneSegment(), beats);
        ASSERT_EQ(r["filteredIntervalCount"], static_cast<uint64_t>(kept));
        const int late = kept - early;
        // Middle index of the late part. For 20 kept and 15 early, the late indices are 15 to 19,
        // the middle is 17, and the median 0.517 s gives about 116.05 BPM. Dividing by 2.0 keeps
        // the half step needed for an even count, as with 40 kept, where the middle is 34.5.
        const double lateMedian = 0.5 + 0.001 * (early + (late - 1) / 2.0);
        EXPECT_NEAR(r["lateBPM"].get<double>(), 60.0 / lateMedian, 1e-9) << kept;
        // The same for the early part: indices 0 to 14 have their middle at 7, so 0.507 s or about
        // 118.34 BPM.
        const double earlyMedian = 0.5 + 0.001 * (early - 1) / 2.0;
        EXPECT_NEAR(r["earlyBPM"].get<double>(), 60.0 / earlyMedian, 1e-9) << kept;
    }

    // Three late segments of another family, a 5 BPM tail shift and a 20 ms spread.
    BeatwrightJSON segs = BeatwrightJSON::array();
    for (const auto& [start, bpm] : {std::pair<double, double>{0, 120}, {80, 97}, {85, 97}, {90, 97}}) {
        segs.push_back({{"startTime", start}, {"duration", 10.0}, {"selectedRouteBPM", bpm}});
    }
    std::vector<double> beats = {0.0};
    const double lateSteps[] = {0.46, 0.48, 0.50};
    for (int i = 0; i < 60; ++i) {
        // The first 45 of 60 intervals form the early three quarters at 0.5 s, or 120 BPM. The
        // last 15 hold five each of 0.46, 0.48 and 0.50, so their median is 0.48 s, or 125 BPM.
        // Ten of the 15 lie 0.02 s from that median, which makes the spread 20 ms.
        beats.push_back(beats.back() + (i < 45 ? 0.5 : lateSteps[i % 3]));
    }
    BeatwrightJSON r = drift(segs, beats);
    EXPECT_EQ(r["lateSegmentCount"], 3u);
    EXPECT_EQ(r["lateOtherFamilyCount"], 3u);
    EXPECT_EQ(r["suspected"], false); // fewer than four late segments
    EXPECT_EQ(r["lateOtherFamilyRatio"], 1.0);
    EXPECT_NEAR(r["tailShiftBPM"].get<double>(), 5.0, 1e-9);
    EXPECT_NEAR(r["tailIntervalMADMilliseconds"].get<double>(), 20.0, 1e-9);
    EXPECT_EQ(r["score"], 1.0); // reported although not suspected
    // A fourth late segment (centre at exactly 0.78 of the track) of another family: suspected.
    segs.push_back({{"startTime", 73.0}, {"duration", 10.0}, {"selectedRouteBPM", 97.0}});
    r = drift(segs, beats);
    EXPECT_EQ(r["lateSegmentCount"], 4u);
    EXPECT_EQ(r["suspected"], true);
    EXPECT_EQ(r["reason"], "late_tail_tempo_shift");
    EXPECT_EQ(r["message"], BeatwrightTempoDriftMessage);
}

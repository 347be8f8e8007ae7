/*
 * Checks how tempo hypotheses are gathered from tracked routes and widened for a meter. The tables
 * of related and aligned ratios come first, since the hint checks build on such ratios; then
 * routes with chosen tempos and scores pass through pooling and clustering, and plain lists of
 * tempos through expansion and appending. Weights are picked so that the order of the result can
 * be worked out by hand. The tests pass segments, meter and configuration in as arguments, so none
 * depends on another.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/tempo/BeatwrightGridTestRecords.h"
#include "analysis/tempo/BeatwrightHypotheses.h"

using namespace BeatwrightGridTest;

namespace {

// One segment per tempo, each with one route tracked at that tempo (no hints, no local tempo),
// so every route puts exactly one entry of weight max(base, 0.05) into the pool.
BeatwrightSegmentList tracked(const std::vector<std::pair<double, double>>& tempoAndBase)
{
    BeatwrightSegmentList list;
    uint64_t index = 0;
    for (const auto& [bpm, base] : tempoAndBase) {
        auto seg = segment(index++, 0.0, 10.0);
        RouteSpec spec;
        spec.trackedBPM = bpm;
        spec.baseScore = base;
        spec.source = candidate(bpm);
        spec.activation = std::vector<float>(100, 0.0f);
        list.push_back(segmentWith(seg, {route(seg, spec)}));
    }
    return list;
}

// A route that meets every condition of the strong triplet hint rule for 195 BPM.
RouteSpec tripletRoute()
{
    // The numbers fit together: the canonical 130 is twice 65, and 195 is 3:2 of 130. The failing
    // cases below start from this route and break one condition at a time.
    RouteSpec spec;
    spec.trackedBPM = 65.0;
    spec.baseScore = 0.7;
    spec.totalConfidence = 0.85;
    spec.ambiguity = 0.99;
    spec.source = candidate(65.0, 130.0, 0.8, {65.0, 130.0, 195.0, 97.5});
    spec.activation = std::vector<float>(100, 0.0f);
    return spec;
}

BeatwrightJSON configurationWith(const char* key, BeatwrightJSON value)
{
    BeatwrightJSON c = BeatwrightJSON::object();
    c[key] = std::move(value);
    return c;
}

} // namespace

TEST(BeatwrightHypotheses, RelationTableRowsAtTheirTolerances)
{
    for (int64_t meter : {3, 4, 5}) {
        for (const auto& row : BeatwrightRelationTable(meter)) {
            SCOPED_TRACE(testing::Message() << "meter " << meter << " ratio " << row.ratio);
            // 0.99 of the tolerance stays inside the window, so rounding at the exact edge cannot
            // decide the result.
            EXPECT_TRUE(BeatwrightBPMsRelatedForMeter(meter, 100.0 * (row.ratio + 0.99 * row.tolerance), 100.0));
            EXPECT_TRUE(BeatwrightBPMsRelatedForMeter(meter, 100.0 * (row.ratio - 0.99 * row.tolerance), 100.0));
        }
    }
    EXPECT_EQ(BeatwrightRelationTable(3).size(), 7u);
    EXPECT_EQ(BeatwrightRelationTable(4).size(), 3u);
    EXPECT_EQ(BeatwrightMeterFamilies(3), (std::vector<double>{1.0, 1.5, 2.0 / 3.0, 4.0 / 3.0, 0.75}));
    // Meter 7 gets the plain 2:1 family, so a meter other than 3 and 4 still has a list to work
    // with.
    EXPECT_EQ(BeatwrightMeterFamilies(7), (std::vector<double>{1.0, 2.0, 0.5}));

    struct Case {
        int64_t meter;
        double a;
        double b;
        bool related;
    };
    // 180 against 120 is not related in meter 4, although the alignment table grades 3:2 at 0.62
    // there. −240 / −120 would be an exact 2, so negative tempos have to be refused and not judged
    // by their ratio.
    const Case cases[] = {
        {4, 240, 120, true},
        {4, 180, 120, false},
        {4, 0, 120, false},
        {4, 120, 0, false},
        {4, -240, -120, false},
        {3, 180, 120, true},
        {3, 360, 120, true},
        {3, 40, 120, true},
        {4, 360, 120, false},
        {4, 120 * 1.055, 120, false}, // just past the unison window
        {4, 120 * 2.125, 120, false},
        {3, 120 * 1.595, 120, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BeatwrightBPMsRelatedForMeter(c.meter, c.a, c.b), c.related) << c.meter << " " << c.a << "/" << c.b;
    }
}

TEST(BeatwrightHypotheses, AlignmentTableFirstMatchingRowDecides)
{
    struct Case {
        int64_t meter;
        double ratio;
        double expected;
    };
    const Case cases[] = {
        {3, 1.0, 1.0},
        {3, 1.044, 1.0},
        {3, 4.0 / 3.0, 0.9},
        {3, 0.75, 0.9},
        {3, 1.5, 0.84},
        {3, 2.0 / 3.0, 0.84},
        {3, 1.412, 0.84}, // inside both the 1.5 and the 4/3 window: 1.5 is tested first
        {3, 2.0, 0.46},
        {3, 0.5, 0.46},
        {3, 3.0, 0.22},
        {3, 3.17, 0.0},
        {4, 1.0, 1.0},
        {4, 2.0, 0.74},
        {4, 0.5, 0.74},
        {4, 1.5, 0.62},
        {4, 2.0 / 3.0, 0.62},
        {4, 4.0 / 3.0, 0.0},
        {4, 3.0, 0.28},
        {4, 3.17, 0.28},
        {4, 1.0 / 3.0, 0.28},
        {4, 3.19, 0.0},
        {5, 2.0, 0.74},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(BeatwrightInternalFamilyAlignment(c.meter, 100.0 * c.ratio, 100.0), c.expected)
            << "meter " << c.meter << " ratio " << c.ratio;
    }
    // A tempo of 0 or less has no usable ratio and gets the same 0 as a ratio outside the windows.
    EXPECT_EQ(BeatwrightInternalFamilyAlignment(4, 0.0, 100.0), 0.0);
    EXPECT_EQ(BeatwrightInternalFamilyAlignment(4, 100.0, -1.0), 0.0);
    // Every window of every row, just inside its tolerance, reaches its row's value or an
    // earlier row's (rows overlap only where the earlier one is meant to win).
    for (int64_t meter : {3, 4}) {
        const auto& table = BeatwrightAlignmentTable(meter);
        for (size_t i = 0; i < table.size(); ++i) {
            for (const auto& window : table[i].windows) {
                for (double sign : {-1.0, 1.0}) {
                    const double value = BeatwrightInternalFamilyAlignment(
                        meter, 100.0 * (window.ratio + sign * 0.99 * window.tolerance), 100.0);
                    bool fromRow = false;
                    // Row i may lose only to an earlier row, since the first match decides. The
                    // value is the table's own number, so == needs no tolerance, and a 0 for no
                    // match fails the check.
                    for (size_t j = 0; j <= i; ++j) {
                        fromRow = fromRow || value == table[j].value;
                    }
                    EXPECT_TRUE(fromRow) << "meter " << meter << " row " << i << " ratio " << window.ratio;
                }
            }
        }
    }
}

TEST(BeatwrightHypotheses, HintRelationOnEachPath)
{
    EXPECT_TRUE(BeatwrightHintRelatedForMeterPath(4, 150.0, 100.0)); // 0.62 passes 0.58
    EXPECT_TRUE(BeatwrightHintRelatedForMeterPath(4, 200.0, 100.0));
    EXPECT_FALSE(BeatwrightHintRelatedForMeterPath(4, 300.0, 100.0)); // 0.28 fails
    EXPECT_FALSE(BeatwrightHintRelatedForMeterPath(4, 133.3, 100.0));
    EXPECT_TRUE(BeatwrightHintRelatedForMeterPath(3, 133.3, 100.0));
    // Meter 3 goes by relation, not by the 0.58 limit: 3:1 aligns at only 0.22 there and would
    // fail it.
    EXPECT_TRUE(BeatwrightHintRelatedForMeterPath(3, 300.0, 100.0));
}

TEST(BeatwrightHypotheses, StrongTripletHintRuleConditions)
{
    auto seg = segment(0, 0.0, 10.0);
    EXPECT_TRUE(BeatwrightAllowStrongTripletHintForFourFour(route(seg, tripletRoute()).get(), 195.0));
    EXPECT_FALSE(BeatwrightAllowStrongTripletHintForFourFour(nullptr, 195.0));

    struct Case {
        const char* what;
        void (*change)(RouteSpec&);
        double hint;
    };
    // Each row breaks one condition and keeps the rest. With canonical 119 the hint moves to 178.5
    // = 1.5 × 119, so that the ratio and the 170 limit still hold and only the canonical floor
    // fails.
    const Case cases[] = {
        {"hint below 170", [](RouteSpec&) {}, 169.9},
        {"hint not 3:2 of the canonical tempo", [](RouteSpec&) {}, 206.0},
        {"source below 60", [](RouteSpec& s) { s.source = candidate(59.0, 130.0); }, 195.0},
        {"source above 75", [](RouteSpec& s) { s.source = candidate(76.0, 130.0); }, 195.0},
        {"canonical below 120", [](RouteSpec& s) { s.source = candidate(65.0, 119.0); }, 178.5},
        {"no canonical tempo", [](RouteSpec& s) { s.source = candidate(65.0, 0.0); }, 195.0},
        {"total confidence below 0.82", [](RouteSpec& s) { s.totalConfidence = 0.81; }, 195.0},
        {"base score below 0.68", [](RouteSpec& s) { s.baseScore = 0.67; }, 195.0},
        {"ambiguity below 0.98", [](RouteSpec& s) { s.ambiguity = 0.97; }, 195.0},
    };
    for (const Case& c : cases) {
        RouteSpec spec = tripletRoute();
        c.change(spec);
        EXPECT_FALSE(BeatwrightAllowStrongTripletHintForFourFour(route(seg, spec).get(), c.hint)) << c.what;
    }
}

TEST(BeatwrightHypotheses, ClusteringFollowsTheRunningCentre)
{
    const BeatwrightJSON configuration = BeatwrightJSON::object();
    const auto one
        = BeatwrightClusteredHypotheses(tracked({{120.0, 0.5}, {120.3, 0.5}, {120.45, 0.5}}), 4, configuration);
    // 120 and 120.3 give a centre of 120.15; 120.45 is 0.30 from it and joins, though it is 0.45
    // from the first tempo. Below, 120.6 is 0.45 from the same centre and starts its own cluster.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0], 120.25, 1e-9);

    const auto two
        = BeatwrightClusteredHypotheses(tracked({{120.0, 0.5}, {120.3, 0.5}, {120.6, 0.5}}), 4, configuration);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NEAR(two[0], 120.15, 1e-9); // the heavier cluster first
    EXPECT_NEAR(two[1], 120.6, 1e-9);

    // The width comes from the configuration.
    const auto wide = BeatwrightClusteredHypotheses(
        tracked({{120.0, 0.5}, {120.3, 0.5}, {120.6, 0.5}}), 4, configurationWith("hypothesisClusterWidthBPM", 1.0));
    EXPECT_EQ(wide.size(), 1u);
}

TEST(BeatwrightHypotheses, ClustersHeaviestFirstWithinTheLimit)
{
    // A route with base score 0 still weighs 0.05; a tracked tempo outside 40..220 still forms a cluster.
    const auto order = BeatwrightClusteredHypotheses(
        tracked({{100.0, 0.0}, {150.0, 0.06}, {130.0, 0.04}, {250.0, 0.9}}), 4, BeatwrightJSON::object());
    // The weights are 0.9, 0.06 and twice 0.05, because 0.04 is raised to the floor as well. In
    // the tie between 100 and 130 the lower tempo comes first.
    EXPECT_EQ(order, (std::vector<double>{250.0, 150.0, 100.0, 130.0}));

    std::vector<std::pair<double, double>> eight;
    for (int i = 0; i < 8; ++i) {
        eight.push_back({60.0 + 10.0 * i, 0.1 * (i + 1)});
    }
    // A limit of 2 is raised to 6. With 7, the lightest cluster, 60 at weight 0.1, drops out; the
    // default leaves room for at least eight.
    EXPECT_EQ(BeatwrightClusteredHypotheses(tracked(eight), 4, configurationWith("hypothesisLimit", 2)).size(), 6u);
    EXPECT_EQ(BeatwrightClusteredHypotheses(tracked(eight), 4, configurationWith("hypothesisLimit", 7)),
        (std::vector<double>{130.0, 120.0, 110.0, 100.0, 90.0, 80.0, 70.0}));
    EXPECT_EQ(BeatwrightClusteredHypotheses(tracked(eight), 4, BeatwrightJSON::object()).size(), 8u);
    EXPECT_TRUE(BeatwrightClusteredHypotheses({}, 4, BeatwrightJSON::object()).empty());
}

TEST(BeatwrightHypotheses, PoolTakesHintsLocalTempoAndThreeBeatReadings)
{
    auto seg = segment(0, 0.0, 10.0);
    RouteSpec spec;
    spec.trackedBPM = 80.0;
    spec.baseScore = 1.0;
    // Hints: 160 (2:1, related on both paths? meter 3 no), 120 (3:2), 240 (out of range).
    spec.source = candidate(80.0, 80.0, 0.8, {160.0, 120.0, 240.0});
    spec.activation = std::vector<float>(100, 0.0f);
    spec.dominantBPM = 100.0;
    // In meter 4 the hints 160 and 120 tie at 0.84, and 120 comes first although its hint stands
    // second: the tie does not follow the order of the hints.
    const BeatwrightSegmentList list = {segmentWith(seg, {route(seg, spec)})};
    const BeatwrightJSON configuration = BeatwrightJSON::object();
    // Meter 4: 80 (1), 160 (0.84), 120 (0.84), 100 (0.55).
    EXPECT_EQ(BeatwrightClusteredHypotheses(list, 4, configuration), (std::vector<double>{80.0, 120.0, 160.0, 100.0}));
    // Meter 3: 80 (1), 120 three-beat reading (0.9) plus the 3:2 hint (0.84) in one cluster, 100;
    // 160 is no meter-3 relative of 80.
    const auto three = BeatwrightClusteredHypotheses(list, 3, configuration);
    // The 120 cluster weighs 0.9 + 0.84 = 1.74 and so overtakes the tracked tempo of 80, which
    // weighs 1.
    ASSERT_EQ(three.size(), 3u);
    EXPECT_NEAR(three[0], 120.0, 1e-9);
    EXPECT_EQ(three[1], 80.0);
    EXPECT_EQ(three[2], 100.0);
}

TEST(BeatwrightHypotheses, StrongHintHypotheses)
{
    auto seg = segment(0, 0.0, 10.0);
    const BeatwrightSegmentList triplet = {segmentWith(seg, {route(seg, tripletRoute()), route(seg, tripletRoute())})};
    // Two equal routes yield 195 once. Their other hints, 65, 130 and 97.5, lie below 170 and are
    // left out.
    EXPECT_EQ(BeatwrightStrongTripletHintHypotheses(triplet), (std::vector<double>{195.0}));
    RouteSpec weak = tripletRoute();
    weak.totalConfidence = 0.5;
    EXPECT_TRUE(BeatwrightStrongTripletHintHypotheses({segmentWith(seg, {route(seg, weak)})}).empty());

    const auto threeBeat = BeatwrightStrongThreeBeatHintHypotheses(
        tracked({{160.0, 0.5}, {80.0, 0.5}, {84.0, 0.33}, {100.0, 0.9}, {70.002, 0.34}}));
    // 160 × 0.75 and 80 × 1.5 both give 120, kept once; 70.002 × 1.5 = 105.003. 84 misses on its
    // base score of 0.33, where 0.34 passes, and 100 adds nothing despite its high score.
    EXPECT_EQ(threeBeat, (std::vector<double>{120.0, 105.003}));
}

TEST(BeatwrightHypotheses, ExpansionByMeter)
{
    EXPECT_TRUE(BeatwrightExpandedHypothesesForMeter({}, 4).empty());
    EXPECT_EQ(BeatwrightExpandedHypothesesForMeter({55.0}, 4), (std::vector<double>{110.0}));
    // Double, 3:2 and 2:3 follow the tempo itself, the last rounded to three decimals. For 180,
    // double and 3:2 would be 360 and 270, above 220, so its half and 2:3 follow instead.
    EXPECT_EQ(BeatwrightExpandedHypothesesForMeter({100.0}, 4), (std::vector<double>{100.0, 200.0, 150.0, 66.667}));
    EXPECT_EQ(BeatwrightExpandedHypothesesForMeter({180.0}, 4), (std::vector<double>{180.0, 90.0, 120.0}));
    EXPECT_EQ(BeatwrightExpandedHypothesesForMeter({80.0}, 3), (std::vector<double>{80.0, 120.0}));
    EXPECT_EQ(BeatwrightExpandedHypothesesForMeter({160.0}, 3), (std::vector<double>{160.0, 120.0}));
    EXPECT_EQ(BeatwrightExpandedHypothesesForMeter({55.0}, 3), (std::vector<double>{55.0}));
    // 230 is above 220 and leaves nothing behind, not even its half, 115.
    EXPECT_EQ(BeatwrightExpandedHypothesesForMeter({230.0, 120.0}, 4), (std::vector<double>{120.0, 60.0, 80.0}));

    // Only the first eight hypotheses are expanded.
    std::vector<double> many = {41, 43, 45, 47, 49, 51, 53, 57, 120};
    const auto expanded = BeatwrightExpandedHypothesesForMeter(many, 4);
    // 120 stands ninth: it is kept, but the 60 and 80 it gave above are missing. The eight before
    // it lie below 60 and are doubled.
    EXPECT_EQ(expanded, (std::vector<double>{82, 86, 90, 94, 98, 102, 106, 114, 120}));
}

TEST(BeatwrightHypotheses, AppendingRoundsAndSkipsNearDuplicates)
{
    std::vector<double> set = {120.0};
    BeatwrightAppendHypothesis(set, 120.1);
    BeatwrightAppendHypothesis(set, 221.0);
    // 39.9999 would round to 40, so the range has to be tested before rounding. NaN must be turned
    // away as well and not reach the set.
    BeatwrightAppendHypothesis(set, 39.9999);
    BeatwrightAppendHypothesis(set, std::nan(""));
    EXPECT_EQ(set, (std::vector<double>{120.0}));
    BeatwrightAppendHypothesis(set, 119.8501); // 119.85 is within 0.18
    EXPECT_EQ(set.size(), 1u);
    BeatwrightAppendHypothesis(set, 120.18149); // 120.181 is not
    BeatwrightAppendHypothesis(set, 40.0);
    BeatwrightAppendHypothesis(set, 220.0);
    EXPECT_EQ(set, (std::vector<double>{120.0, 120.181, 40.0, 220.0}));
    EXPECT_EQ(BeatwrightRoundedBPM(99.99951), 100.0);
    EXPECT_EQ(BeatwrightRoundedBPM(-1.25), -1.25);
}

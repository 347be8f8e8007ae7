// Boundary and tail repairs: key changes moved onto the raw timeline's boundaries, the first
// repeated modulation brought earlier, and endings made of a key and its relative.

#include <gtest/gtest.h>

#include <vector>

#include "analysis/key/key_detector/KeyTimelineTestSupport.h"
#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Classes 0 to 11 are the major keys by tonic and 12 to 23 the minor ones, so E minor is 12 + 4 =
// 16. It is the relative of G, while E major is not.
constexpr int kC = 0;
constexpr int kD = 2;
constexpr int kE = 4;
constexpr int kG = 7;
constexpr int kEm = 16;

using RawPass = void (*)(key_detector_result*, const timeline_segment*, int);

struct RawCase {
    const char* name;
    std::vector<KeySpan> timeline;
    std::vector<KeySpan> raw;
    std::vector<KeySpan> after; // empty: unchanged
};

// The pass edits the timeline in place and reads the raw segments through a pointer, so the raw
// vector is kept in a local until the call returns. An empty expectation means the input timeline
// must come back unchanged.
void runRawCases(RawPass pass, const std::vector<RawCase>& cases)
{
    for (const RawCase& c : cases) {
        key_detector_result result = makeTimeline(c.timeline, {kC});
        const auto raw = makeSegments(c.raw);
        pass(&result, raw.data(), int(raw.size()));
        EXPECT_EQ(spansOf(result), c.after.empty() ? c.timeline : c.after) << c.name;
    }
}

} // namespace

TEST(KeyDetectorBoundaryRepairs, TwoClassTimelineFollowsTheRawBoundaries)
{
    // With several boundaries, 50 moves to 47 and 80 moves to 84, while the raw flicker between 47
    // and 55 adds no segments. The 40 s limit refuses a move from 50 to 95, which would be 45 s. A
    // third key, or raw segments without the timeline's classes, leaves everything in place.
    runRawCases(align_two_class_timeline_to_raw,
        {
            {"a boundary 6 s late", {{0, 50, kC}, {50, 100, kG}}, {{0, 44, kC}, {44, 100, kG}},
                {{0, 44, kC}, {44, 100, kG}}},
            {"several boundaries", {{0, 50, kC}, {50, 80, kG}, {80, 120, kC}},
                {{0, 47, kC}, {47, 52, kG}, {52, 55, kC}, {55, 84, kG}, {84, 120, kC}},
                {{0, 47, kC}, {47, 84, kG}, {84, 120, kC}}},
            {"never more than 40 s", {{0, 50, kC}, {50, 100, kG}}, {{0, 95, kC}, {95, 100, kG}}, {}},
            {"three keys", {{0, 50, kC}, {50, 80, kG}, {80, 120, kD}}, {{0, 44, kC}, {44, 80, kG}, {80, 120, kD}}, {}},
            {"no raw segment of the class", {{0, 50, kC}, {50, 100, kG}}, {{0, 44, kE}, {44, 100, kD}}, {}},
        });
    key_detector_result result = makeTimeline({{0, 50, kC}, {50, 100, kG}});
    // A null raw pointer must be refused even when the count claims two segments, and a null
    // result must be tolerated. The boundary at 50 shows that the first call changed nothing.
    align_two_class_timeline_to_raw(&result, nullptr, 2);
    align_two_class_timeline_to_raw(nullptr, nullptr, 0);
    EXPECT_EQ(result.segments[0].end_seconds, 50.0f);
}

TEST(KeyDetectorBoundaryRepairs, ShortRawBridgeGoesLeft)
{
    const std::vector<KeySpan> timeline = {{0, 50, kC}, {50, 100, kG}};
    // The boundary moves to the end of the bridge, so the left key takes it over. Lengths of 3 s
    // and 8.5 s are both included. A bridge starting at 46.9 is 3.1 s from the boundary and is
    // refused, as is a right segment of 15 s. The bridge's raw neighbours must be the same two
    // keys as in the timeline.
    runRawCases(absorb_short_raw_bridge_into_left_boundary,
        {
            {"8.5 s", timeline, {{0, 50, kC}, {50, 58.5f, kE}, {58.5f, 100, kG}}, {{0, 58.5f, kC}, {58.5f, 100, kG}}},
            {"3 s", timeline, {{0, 52, kC}, {52, 55, kE}, {55, 100, kG}}, {{0, 55, kC}, {55, 100, kG}}},
            {"8.6 s", timeline, {{0, 50, kC}, {50, 58.6f, kE}, {58.6f, 100, kG}}, {}},
            {"2.9 s", timeline, {{0, 50, kC}, {50, 52.9f, kE}, {52.9f, 100, kG}}, {}},
            {"starting over 3 s away", timeline, {{0, 46.9f, kC}, {46.9f, 52, kE}, {52, 100, kG}}, {}},
            {"a right segment under 16 s", {{0, 50, kC}, {50, 65, kG}}, {{0, 50, kC}, {50, 55, kE}, {55, 65, kG}}, {}},
            {"not between the two keys", timeline, {{0, 50, kD}, {50, 55, kE}, {55, 100, kG}}, {}},
        });
}

TEST(KeyDetectorBoundaryRepairs, TailBridgeSplitAtItsMidpoint)
{
    const std::vector<KeySpan> raw = {{0, 100, kC}, {100, 110, kE}, {110, 150, kG}};
    // The bridge runs from 100 to 110, so the boundary goes to 105. The timeline's tail at 108 is
    // 2 s from the raw tail at 110 and qualifies; at 106 it is 4 s away and does not. A tail of 22
    // s is refused where one of 42 s passes.
    runRawCases(split_tail_bridge_boundary_to_midpoint,
        {
            {"a 10 s bridge", {{0, 108, kC}, {108, 150, kG}}, raw, {{0, 105, kC}, {105, 150, kG}}},
            {"the tail over 3.5 s from the raw tail", {{0, 106, kC}, {106, 150, kG}}, raw, {}},
            {"a 5 s bridge", {{0, 108, kC}, {108, 150, kG}}, {{0, 105, kC}, {105, 110, kE}, {110, 150, kG}}, {}},
            {"a short tail", {{0, 108, kC}, {108, 130, kG}}, {{0, 100, kC}, {100, 110, kE}, {110, 130, kG}}, {}},
            {"three segments", {{0, 50, kD}, {50, 108, kC}, {108, 150, kG}}, raw, {}},
        });
}

TEST(KeyDetectorBoundaryRepairs, TailExtendsOverThePrecedingBridge)
{
    // The tail moves back to the start of the bridge at 100 and also swallows the raw C stretch
    // from 108 to 118. The distance is taken to the raw tail: 118 - 100 = 18 s is accepted, 120 -
    // 93 = 27 s is not. The refused short tail lasts 20 s in the timeline.
    runRawCases(extend_tail_boundary_to_preceding_bridge,
        {
            {"18 s before the tail", {{0, 120, kC}, {120, 160, kG}},
                {{0, 100, kC}, {100, 108, kE}, {108, 118, kC}, {118, 160, kG}}, {{0, 100, kC}, {100, 160, kG}}},
            {"27 s before the tail", {{0, 120, kC}, {120, 160, kG}},
                {{0, 93, kC}, {93, 105, kE}, {105, 120, kC}, {120, 160, kG}}, {}},
            {"a short tail", {{0, 120, kC}, {120, 140, kG}},
                {{0, 100, kC}, {100, 108, kE}, {108, 118, kC}, {118, 140, kG}}, {}},
        });
}

TEST(KeyDetectorBoundaryRepairs, FirstRepeatedModulationComesEarlier)
{
    struct Case {
        const char* name;
        float boundary;
        float expected;
    };
    // Boundaries from 24 to 28 s, both ends included, move 2 s earlier; 23.9 and 29 are outside
    // that range and stay.
    const Case cases[]
        = {{"26 s", 26, 24}, {"24 s", 24, 22}, {"28 s", 28, 26}, {"29 s", 29, 29}, {"23.9 s", 23.9f, 23.9f}};
    for (const Case& c : cases) {
        key_detector_result result
            = makeTimeline({{0, c.boundary, kC}, {c.boundary, 46, kG}, {46, 80, kC}, {80, 100, kG}, {100, 120, kC}});
        nudge_first_repeated_modulation_earlier(&result, kC);
        EXPECT_FLOAT_EQ(result.segments[0].end_seconds, c.expected) << c.name;
        // Both neighbours must move together, otherwise a gap or an overlap would open between the
        // segments.
        EXPECT_FLOAT_EQ(result.segments[1].start_seconds, c.expected) << c.name;
    }
    // Not repeated, or a third key: left alone.
    const std::vector<KeySpan> once = {{0, 26, kC}, {26, 46, kG}, {46, 80, kC}, {80, 100, kD}, {100, 120, kC}};
    // The first boundary is again at 26, which would be moved if G came back; here the second
    // departure from C goes to D.
    key_detector_result result = makeTimeline(once);
    nudge_first_repeated_modulation_earlier(&result, kC);
    EXPECT_EQ(spansOf(result), once);
}

TEST(KeyDetectorBoundaryRepairs, RelativeTailFamily)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> before;
        std::vector<KeySpan> after; // empty: unchanged
    };
    // In the case names g is the key passed to the pass, here C, and c is the segment before the
    // last, here G. That segment disappears: the new boundary falls inside it, C takes all before
    // and the relative all after. The refused cases have a last key of 31 s, a middle of 49 s, and
    // E major in place of E minor.
    const Case cases[] = {
        {"g, c, relative of c", {{0, 60, kC}, {60, 100, kG}, {100, 150, kEm}}, {{0, 90, kC}, {90, 150, kEm}}},
        {"earlier stretches of c go too", {{0, 20, kC}, {20, 40, kG}, {40, 60, kC}, {60, 100, kG}, {100, 150, kEm}},
            {{0, 90, kC}, {90, 150, kEm}}},
        {"a short c", {{0, 60, kC}, {60, 70, kG}, {70, 150, kEm}}, {{0, 66, kC}, {66, 150, kEm}}},
        {"a last key under 32 s", {{0, 60, kC}, {60, 100, kG}, {100, 131, kEm}}, {}},
        {"c over 48 s", {{0, 30, kC}, {30, 79, kG}, {79, 150, kEm}}, {}},
        {"not relatives", {{0, 60, kC}, {60, 100, kG}, {100, 150, kE}}, {}},
    };
    for (const Case& c : cases) {
        key_detector_result result = makeTimeline(c.before, {kC}, 0.7f);
        repair_relative_tail_family(&result, kC);
        EXPECT_EQ(spansOf(result), c.after.empty() ? c.before : c.after) << c.name;
    }
}

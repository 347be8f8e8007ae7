// The passes that ask the audio about key changes, driven through the slice seam: boundary
// refinement, boundary probes and the tail override.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/key/key_detector/KeyTimelineTestSupport.h"
#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

using namespace KeyTimelineTestValues;
using FreshSeam = FreshKeyTimelineSeam;

// The audio arguments are the same for every case, so an outcome depends only on the timeline and
// on the seam's answers. Tests that need other audio arguments call the pass directly.
void refine(key_detector_result& result)
{
    refine_adjacent_timeline_boundaries(&result, kToken, kNominalCount, 0.0, 0.0f);
}

// Works like refine: it edits the timeline in place, and the seam set up by the caller must still
// be alive, because it supplies the answers.
void probe(key_detector_result& result)
{
    probe_boundary_micro_insertions(&result, kToken, kNominalCount, 0.0, 0.0f);
}

} // namespace

TEST(KeyDetectorBoundaryRefinement, TwoThirtySecondSegmentsSearchCoarseThenFine)
{
    FreshSeam seam;
    // C holds until 37 s, G from there: each side is surest when the split is at 37.
    seam.answerFor = [](float s, float e) {
        // A question starting at 0 is about the left segment, so its end is the candidate split;
        // in the other questions the start is the split. Each side loses 0.01 per second of
        // distance from 37: a split at 34 gives 0.87 on both sides, a split at 37 gives 0.9. The
        // tolerance avoids an exact float comparison.
        if (s <= 0.001f) {
            return KeyTimelineTestSeam::confident(kC, 0.9f - 0.01f * std::fabs(e - 37.0f));
        }
        return KeyTimelineTestSeam::confident(kG, 0.9f - 0.01f * std::fabs(s - 37.0f));
    };
    key_detector_result result = makeTimeline({{0, 30, kC}, {30, 60, kG}});
    refine(result);
    EXPECT_EQ(spansOf(result), (std::vector<KeySpan>{{0, 37, kC}, {37, 60, kG}}));

    // The first sweep's coarse candidates are 10, 14, ..., 50 (radius 20, step 4).
    std::vector<float> coarse;
    // Fine candidates and the second sweep also ask about windows starting at 0, so the cap of 11
    // keeps just the first sweep's coarse ones. This relies on the coarse questions being asked
    // before the fine ones.
    for (const auto& question : seam.asked) {
        if (question.start <= 0.001f && coarse.size() < 11) {
            coarse.push_back(question.end);
        }
    }
    EXPECT_EQ(coarse, (std::vector<float>{10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50}));
    // Sweep one: 11 coarse and 9 fine (34 to 42); the boundary moved, so sweep two: lo 17, hi 56,
    // coarse 17 to 53 (10) and fine 33 to 41 (9).
    EXPECT_EQ(gKeyTimelineStatistics.refine_calls, 1u);
    // 39 is 11 + 9 + 10 + 9, one for each candidate split and not one for each side. Both sweeps
    // belong to a single counted call.
    EXPECT_EQ(gKeyTimelineStatistics.refine_windows, 39u);
}

TEST(KeyDetectorBoundaryRefinement, MovedBoundariesLandOnWholeSecondsInsideBothSegments)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> before;
        float preferred; // where both sides are surest
        std::vector<KeySpan> after;
    };
    // The fractional case starts from 30.4 and lands on 33, the whole second nearest to 33.3. With
    // step 2 both 8 and 10 are equally far from the preferred 9, and the earlier one is expected.
    // In the last case the preferred split is 40, yet the boundary stays at 30 because both sides
    // have the same key.
    const Case cases[] = {
        {"fractional boundary", {{0.5f, 30.4f, kC}, {30.4f, 60, kG}}, 33.3f, {{0.5f, 33, kC}, {33, 60, kG}}},
        {"short segments: step 2", {{0, 12, kC}, {12, 24, kG}}, 9.0f, {{0, 8, kC}, {8, 24, kG}}},
        {"nothing to search", {{0, 5, kC}, {5, 8, kG}}, 5.0f, {{0, 5, kC}, {5, 8, kG}}},
        {"same keys are no boundary", {{0, 30, kC}, {30, 60, kC}}, 40.0f, {{0, 30, kC}, {30, 60, kC}}},
    };
    for (const Case& c : cases) {
        FreshSeam seam;
        const float preferred = c.preferred;
        const float first = c.before.front().start;
        // The left side is recognised by the timeline's own start, which is 0.5 and not 0 in the
        // first case. The other key gets a flat 0.05, so only the distance from the preferred
        // split decides between candidates.
        seam.answerFor = [=](float s, float e) {
            if (std::fabs(s - first) < 0.001f) {
                return KeyTimelineTestSeam::pair(kC, 0.9f - 0.01f * std::fabs(e - preferred), kG, 0.05f);
            }
            return KeyTimelineTestSeam::pair(kG, 0.9f - 0.01f * std::fabs(s - preferred), kC, 0.05f);
        };
        key_detector_result result = makeTimeline(c.before);
        refine(result);
        EXPECT_EQ(spansOf(result), c.after) << c.name;
        for (int i = 0; i + 1 < result.segment_count; ++i) {
            // Only moved boundaries must be whole seconds; one left alone may keep a fraction.
            // Comparing by index works because no case here expects the number of segments to
            // change.
            if (result.segments[i].end_seconds != c.before[size_t(i)].end) {
                const float t = result.segments[i].end_seconds;
                EXPECT_EQ(t, std::floor(t)) << c.name;
                // A moved boundary keeps more than 1 s to both outer ends, so neither segment can
                // vanish. In the step 2 case 8 has to lie between 1 and 23.
                EXPECT_GT(t, result.segments[i].start_seconds + 1.0f) << c.name;
                EXPECT_LT(t, result.segments[i + 1].end_seconds - 1.0f) << c.name;
            }
        }
    }
}

TEST(KeyDetectorBoundaryRefinement, NeedsAudioAndTwoSegments)
{
    FreshSeam seam;
    key_detector_result result = makeTimeline({{0, 30, kC}, {30, 60, kG}});
    refine_adjacent_timeline_boundaries(&result, nullptr, kNominalCount, 0.0, 0.0f);
    // A count of 4095 is refused just like missing audio. All four refused calls return before the
    // statistics count a call and before any question is asked, which the checks below cover
    // together.
    refine_adjacent_timeline_boundaries(&result, kToken, 4095, 0.0, 0.0f);
    key_detector_result single = makeTimeline({{0, 60, kC}});
    refine(single);
    refine_adjacent_timeline_boundaries(nullptr, kToken, kNominalCount, 0.0, 0.0f);
    EXPECT_EQ(seam.calls(), 0);
    EXPECT_EQ(gKeyTimelineStatistics.refine_calls, 0u);
    EXPECT_EQ(spansOf(result), (std::vector<KeySpan>{{0, 30, kC}, {30, 60, kG}}));
}

TEST(KeyDetectorBoundaryProbes, InsertsAPassingKeyStretchedToTheBoundary)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the answers in the table must be lambdas without captures.
        std::vector<float> (*answer)(float, float);
        std::vector<KeySpan> after;
    };
    // The inserted key touches the old boundary at 40 on one side: D takes 22 to 40 when it is
    // heard everywhere, and 40 to 58 when it is heard only afterwards. The refused probes show
    // separate conditions: A minor is the relative of C, 0.56 is too weak despite a margin of
    // 0.55, and 0.7 against 0.2 leaves a margin of only 0.5.
    const Case cases[] = {
        {"every probe hears D: probe 0 wins and ends at the boundary",
            [](float, float) { return KeyTimelineTestSeam::pair(kD, 0.9f, kC, 0.05f); },
            {{0, 22, kC}, {22, 40, kD}, {40, 80, kG}}},
        {"only after the boundary: probe 2 starts at it",
            [](float s, float) {
                // The limit is 1 s past the boundary, so windows starting earlier hear C, already
                // the left neighbour's key. The insertion still begins at 40, not at the probe's
                // own start.
                return s >= 41.0f ? KeyTimelineTestSeam::pair(kD, 0.9f, kG, 0.05f)
                                  : KeyTimelineTestSeam::pair(kC, 0.9f, kG, 0.05f);
            },
            {{0, 40, kC}, {40, 58, kD}, {58, 80, kG}}},
        {"the relative key of a neighbour is never inserted",
            [](float, float) { return KeyTimelineTestSeam::pair(kAm, 0.95f, kC, 0.01f); }, {{0, 40, kC}, {40, 80, kG}}},
        {"a weak probe is not enough", [](float, float) { return KeyTimelineTestSeam::pair(kD, 0.56f, kC, 0.01f); },
            {{0, 40, kC}, {40, 80, kG}}},
        {"a small margin is not enough", [](float, float) { return KeyTimelineTestSeam::pair(kD, 0.7f, kC, 0.2f); },
            {{0, 40, kC}, {40, 80, kG}}},
    };
    for (const Case& c : cases) {
        FreshSeam seam;
        seam.answerFor = c.answer;
        key_detector_result result = makeTimeline({{0, 40, kC}, {40, 80, kG}});
        probe(result);
        EXPECT_EQ(spansOf(result), c.after) << c.name;
        // The call is counted even when nothing is inserted, which shows that the refused cases
        // were really probed and not skipped.
        EXPECT_EQ(gKeyTimelineStatistics.probe_calls, 1u) << c.name;
    }
}

TEST(KeyDetectorBoundaryProbes, OnlySimpleTimelinesAreProbed)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> timeline;
        bool probed;
    };
    // Five segments are accepted with two keys but not with three, and six are refused even with
    // two. The last timeline has a first segment of 13 s.
    const Case cases[] = {
        {"five segments of two keys", {{0, 20, kC}, {20, 40, kG}, {40, 60, kC}, {60, 80, kG}, {80, 100, kC}}, true},
        {"five segments of three keys", {{0, 20, kC}, {20, 40, kG}, {40, 60, kC}, {60, 80, kF}, {80, 100, kC}}, false},
        {"six segments", {{0, 20, kC}, {20, 40, kG}, {40, 60, kC}, {60, 80, kG}, {80, 100, kC}, {100, 120, kG}}, false},
        {"segments under 14 s", {{0, 13, kC}, {13, 40, kG}}, false},
    };
    for (const Case& c : cases) {
        FreshSeam seam;
        // A is in none of these timelines and is heard clearly, so the audio gives no reason to
        // hold back; only the shape of the timeline decides whether questions are asked.
        seam.cached = KeyTimelineTestSeam::pair(kA, 0.9f, kC, 0.01f);
        key_detector_result result = makeTimeline(c.timeline);
        probe(result);
        EXPECT_EQ(seam.calls() > 0, c.probed) << c.name;
        EXPECT_EQ(gKeyTimelineStatistics.probe_windows > 0, c.probed) << c.name;
    }
}

TEST(KeyDetectorBoundaryProbes, FiveSegmentsOfTwoKeysRefuseWellRankedProbes)
{
    // With exactly two keys and five segments a probe of rank 0-7 does not qualify; a class
    // outside the first eight needs 0.575.
    struct Case {
        const char* name;
        std::vector<int> ranking;
        bool inserted;
    };
    // Ranks count from 0: E is at index 2 in the first list and at index 8 in the second. The
    // heard confidence of 0.9 is far above 0.575 in both cases, so only the rank makes the
    // difference.
    const Case cases[] = {
        {"rank 2", {kC, kG, kE}, false},
        {"rank 8", {kC, kG, 1, 3, 6, 8, 10, 11, kE}, true},
    };
    for (const Case& c : cases) {
        FreshSeam seam;
        seam.cached = KeyTimelineTestSeam::pair(kE, 0.9f, kC, 0.01f);
        key_detector_result result
            = makeTimeline({{0, 20, kC}, {20, 40, kG}, {40, 60, kC}, {60, 80, kG}, {80, 100, kC}}, c.ranking);
        probe(result);
        bool sawE = false;
        // Only the presence of E is checked, since this timeline has four boundaries where it
        // could be inserted.
        for (const KeySpan& span : spansOf(result)) {
            sawE = sawE || span.c == kE;
        }
        EXPECT_EQ(sawE, c.inserted) << c.name;
    }
}

TEST(KeyDetectorTailOverride, TheMiddleKeyTakesTheEndingWhenTheAudioIsClear)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> before;
        std::vector<float> answer;
        std::vector<KeySpan> after;
        float askedStart; // negative: the audio is not asked
    };
    const std::vector<KeySpan> abc = {{0, 100, kC}, {100, 120, kG}, {120, 130, kC}};
    // In the clear case the last 60 s are asked about, 70 to 130, and G then starts at 70, before
    // its old start of 100. With the short opening the question starts at 20 but G keeps its start
    // at 10, so the earlier of the two becomes the new start. Confidence 0.96 is enough and 0.94
    // is not.
    const Case cases[] = {
        {"clear", abc, KeyTimelineTestSeam::pair(kG, 0.96f, kC, 0.02f), {{0, 70, kC}, {70, 130, kG}}, 70.0f},
        {"not sure enough", abc, KeyTimelineTestSeam::pair(kG, 0.94f, kC, 0.02f), abc, 70.0f},
        {"another key", abc, KeyTimelineTestSeam::pair(kD, 0.96f, kC, 0.02f), abc, 70.0f},
        {"a last segment over 14 s", {{0, 100, kC}, {100, 120, kG}, {120, 135, kC}},
            KeyTimelineTestSeam::pair(kG, 0.99f, kC, 0.0f), {{0, 100, kC}, {100, 120, kG}, {120, 135, kC}}, -1.0f},
        {"a middle over 30 s", {{0, 100, kC}, {100, 131, kG}, {131, 140, kC}},
            KeyTimelineTestSeam::pair(kG, 0.99f, kC, 0.0f), {{0, 100, kC}, {100, 131, kG}, {131, 140, kC}}, -1.0f},
        {"a short opening keeps its own end", {{0, 10, kC}, {10, 30, kG}, {30, 40, kC}},
            KeyTimelineTestSeam::pair(kG, 0.99f, kC, 0.0f), {{0, 10, kC}, {10, 40, kG}}, 20.0f},
    };
    for (const Case& c : cases) {
        FreshSeam seam;
        seam.cached = c.answer;
        key_detector_result result = makeTimeline(c.before);
        repair_tail_window_override(&result, kToken, kNominalCount, 0.0, 0.0f);
        EXPECT_EQ(spansOf(result), c.after) << c.name;
        if (c.askedStart < 0) {
            EXPECT_EQ(seam.calls(), 0) << c.name;
        } else {
            // This must be an ASSERT, because the next lines index the first question and would
            // read past the end if none had been asked.
            ASSERT_EQ(seam.calls(), 1) << c.name;
            EXPECT_FLOAT_EQ(seam.asked[0].start, c.askedStart) << c.name;
            EXPECT_FLOAT_EQ(seam.asked[0].end, c.before.back().end) << c.name;
        }
    }
}

// Short-segment absorption and the collapse passes: each shape that is folded back, and the near
// misses that are left alone.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "analysis/key/key_detector/KeyTimelineTestSupport.h"
#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Tables of before and after timelines drive one collapse pass at a time, mostly through a shared
// runner that builds a record, applies the pass and compares the spans. The passes judge a shape
// by segment lengths and confidences together with the candidate ranking and the best candidate's
// confidence, so each case sets these as well as the spans. Usually one case folds and the others
// change a single condition to show where the pass stops. Segment confidences and score margins,
// which the tables do not express, are checked on records built by hand.
constexpr int kC = 0;
constexpr int kD = 2;
constexpr int kE = 4;
constexpr int kG = 7;

using Pass = std::function<void(key_detector_result*)>;

struct Case {
    const char* name;
    std::vector<KeySpan> before;
    std::vector<KeySpan> after; // empty: unchanged
    // The order becomes the candidate order, so the first entry is the best candidate.
    std::vector<int> ranking = {kC, kG};
    float bestConfidence = 0.6f;
    // A smaller count hides candidates from the pass: with 1, only the best one is left to be
    // found.
    int candidateCount = 24;
};

void runCases(const Pass& pass, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        key_detector_result result = makeTimeline(c.before, c.ranking, c.bestConfidence);
        // This has to follow the building of the record and precede the pass, which reads the
        // shortened list.
        result.candidate_count = c.candidateCount;
        pass(&result);
        EXPECT_EQ(spansOf(result), c.after.empty() ? c.before : c.after) << c.name;
    }
}

// The ranking with D major at index 9.
const std::vector<int> kLowD = {kC, kG, 1, 3, 5, 6, 8, 9, 10, kD};

} // namespace

TEST(KeyDetectorCollapse, ShortSegmentsAreAbsorbed)
{
    // A segment of up to 5.0 s goes to the neighbour with the larger seconds times confidence,
    // with confidence floored at 0.25. In the floor case the left weighs 10 x 0.25 = 2.5 and the
    // right 8 x 0.3 = 2.4, so the left wins, though its real 0.1 would give only 1.0. In the last
    // case D has just a right neighbour, and the E that takes it in is then 8 s long and no longer
    // short itself.
    runCases([](key_detector_result* r) { absorb_short_timeline_segments(r, kC); },
        {
            {"a single short segment", {{0, 3, kG}}, {}},
            {"a short opening", {{0, 3, kC}, {3, 23, kG}}, {{0, 23, kG}}},
            {"a short ending", {{0, 20, kC}, {20, 40, kG}, {40, 43, kD}}, {{0, 20, kC}, {20, 43, kG}}},
            {"5.0 s", {{0, 20, kC}, {20, 25, kG}, {25, 50, kC}}, {{0, 50, kC}}},
            {"5.01 s", {{0, 20, kC}, {20, 25.01f, kG}, {25.01f, 50, kC}}, {}},
            {"2.5 against 8.1: the right wins", {{0, 10, kD, 0.2f}, {10, 13, kE}, {13, 22, kG, 0.9f}},
                {{0, 10, kD}, {10, 22, kG}}},
            {"a confidence under 0.25 counts as 0.25", {{0, 10, kD, 0.1f}, {10, 13, kE}, {13, 21, kG, 0.3f}},
                {{0, 13, kD}, {13, 21, kG}}},
            {"equal weights: the left wins", {{0, 10, kD, 0.5f}, {10, 13, kE}, {13, 23, kG, 0.5f}},
                {{0, 13, kD}, {13, 23, kG}}},
            {"short segments join into a longer one", {{0, 4, kD}, {4, 8, kE}, {8, 30, kC}}, {{0, 8, kE}, {8, 30, kC}}},
        });
    // A null record must simply return; the test passes by not crashing.
    absorb_short_timeline_segments(nullptr, kC);
}

TEST(KeyDetectorCollapse, IsolatedReturnIsland)
{
    const std::vector<KeySpan> island = {{0, 50, kC}, {50, 70, kG, 0.6f}, {70, 100, kC}};
    // The raw segment count is a separate argument because the record holds the already processed
    // timeline, whose three segments do not tell how many there were before.
    const auto withRaw
        = [](int raw) { return [raw](key_detector_result* r) { collapse_isolated_return_island(r, kC, raw); }; };
    runCases(withRaw(4),
        {
            {"an island", island, {{0, 100, kC}}, {kC, kG}, 0.95f},
            {"a weak global key", island, {}, {kC, kG}, 0.93f},
            {"a confident island", {{0, 50, kC}, {50, 70, kG, 0.62f}, {70, 100, kC}}, {}, {kC, kG}, 0.95f},
            {"35 s", {{0, 50, kC}, {50, 85, kG, 0.6f}, {85, 100, kC}}, {}, {kC, kG}, 0.95f},
        });
    runCases(withRaw(3), {{"fewer than 4 raw segments", island, {}, {kC, kG}, 0.95f}});
    key_detector_result result = makeTimeline(island, {kC, kG}, 0.95f);
    collapse_isolated_return_island(&result, kC, 4);
    // The averages ignore length: (0.8 + 0.95) / 2 = 0.875 for the first merge, then (0.875 + 0.8)
    // / 2 = 0.8375. Merging all three at once would give 0.85.
    EXPECT_FLOAT_EQ(result.segments[0].confidence, 0.5f * (0.5f * (0.8f + 0.95f) + 0.8f))
        << "the island takes the best candidate's confidence, then merges pairwise";
}

TEST(KeyDetectorCollapse, RepeatedOpeningIslands)
{
    const std::vector<KeySpan> islands
        = {{0, 30, kC}, {30, 60, kG}, {60, 70, kC}, {70, 100, kG}, {100, 110, kC}, {110, 140, kG}};
    // The roles are reversed here: the global key's short returns are the islands, and the other
    // key takes them over while the 30 s opening stays. The near misses are a 23 s opening, a 12.5
    // s island, an ending in the opening key and a third key among the segments.
    runCases([](key_detector_result* r) { collapse_repeated_opening_islands(r, kC); },
        {
            {"islands of the opening key", islands, {{0, 30, kC}, {30, 140, kG}}},
            {"a short opening",
                {{0, 23, kC}, {23, 60, kG}, {60, 70, kC}, {70, 100, kG}, {100, 110, kC}, {110, 140, kG}}, {}},
            {"an island over 12 s",
                {{0, 30, kC}, {30, 60, kG}, {60, 72.5f, kC}, {72.5f, 100, kG}, {100, 110, kC}, {110, 140, kG}}, {}},
            {"ending in the opening key",
                {{0, 30, kC}, {30, 60, kG}, {60, 70, kC}, {70, 100, kG}, {100, 110, kC}, {110, 140, kG},
                    {140, 150, kC}},
                {}},
            {"a third key", {{0, 30, kC}, {30, 60, kG}, {60, 70, kC}, {70, 100, kD}, {100, 110, kC}, {110, 140, kG}},
                {}},
        });
    key_detector_result result = makeTimeline(islands, {kC, kG});
    // Index 1 is G in this ranking, so this sets how far the competing key trails the global one.
    result.candidates[1].score = result.candidates[0].score - 2.1f;
    collapse_repeated_opening_islands(&result, kC);
    EXPECT_EQ(spansOf(result), islands) << "a score margin over 2.0";
    // The refused call left the spans as they were, so the same record can be tried again at
    // exactly 2.0, which is still accepted.
    result.candidates[1].score = result.candidates[0].score - 2.0f;
    collapse_repeated_opening_islands(&result, kC);
    EXPECT_EQ(result.segment_count, 2);
}

TEST(KeyDetectorCollapse, WeakDominantLikeTail)
{
    const std::vector<KeySpan> tail = {{0, 90, kC}, {90, 105, kG, 0.6f}};
    // This pass takes no global key argument, so the opening segment has to agree with the best
    // candidate; with D ranked first the same tail is kept. The tail folds at 15 s and 0.6, but
    // not at 20 s or at 0.65.
    runCases(collapse_weak_dominant_like_tail,
        {
            {"a weak fifth at the end", tail, {{0, 105, kC}}, {kC, kG}, 0.995f},
            {"the fifth absent from the candidates", tail, {}, {kC, kG}, 0.995f, 1},
            {"a less certain global key", tail, {}, {kC, kG}, 0.98f},
            {"a long tail", {{0, 80, kC}, {80, 100, kG, 0.6f}}, {}, {kC, kG}, 0.995f},
            {"a confident tail", {{0, 90, kC}, {90, 105, kG, 0.65f}}, {}, {kC, kG}, 0.995f},
            {"not a fifth", {{0, 90, kC}, {90, 105, kD, 0.6f}}, {}, {kC, kD}, 0.995f},
            {"the opening is not the best candidate", tail, {}, {kD, kG}, 0.995f},
        });
}

TEST(KeyDetectorCollapse, RepeatedWeakDominantLikeFamily)
{
    const std::vector<KeySpan> family
        = {{0, 40, kC}, {40, 50, kG, 0.6f}, {50, 100, kC}, {100, 110, kG, 0.6f}, {110, 150, kC}};
    // The certainty demanded is stricter than for a single tail: 0.998 is refused and 0.999
    // accepted. Every segment must be the global key or its fifth, and the timeline must not open
    // with the fifth.
    runCases([](key_detector_result* r) { collapse_repeated_weak_dominant_like_family(r, kC); },
        {
            {"two weak fifth stretches", family, {{0, 150, kC}}, {kC, kG}, 0.999f},
            {"a less certain global key", family, {}, {kC, kG}, 0.998f},
            {"the fifth opens", {{0, 10, kG, 0.6f}, {10, 50, kC}, {50, 60, kG, 0.6f}, {60, 150, kC}}, {}, {kC, kG},
                0.999f},
            {"confident stretches",
                {{0, 40, kC}, {40, 50, kG, 0.7f}, {50, 100, kC}, {100, 110, kG, 0.7f}, {110, 150, kC}}, {}, {kC, kG},
                0.999f},
            {"a third key", {{0, 40, kC}, {40, 50, kG, 0.6f}, {50, 100, kC}, {100, 110, kD, 0.6f}, {110, 150, kC}}, {},
                {kC, kG}, 0.999f},
        });
}

TEST(KeyDetectorCollapse, AlternatingDominantOscillation)
{
    // Three rounds of 20 s of C and one G excursion, then C up to 120 s. With 10 s excursions G
    // holds 30 / 120 = 0.25 of the time, with 14 s 42 / 120 = 0.35. Excursions must stay under 20
    // s, or the closing C would have no length.
    const auto oscillation = [](float each, float confidence) {
        std::vector<KeySpan> spans;
        float t = 0;
        for (int i = 0; i < 3; ++i) {
            spans.push_back({t, t + 20, kC});
            spans.push_back({t + 20, t + 20 + each, kG, confidence});
            t += 20 + each;
        }
        spans.push_back({t, 120, kC});
        return spans;
    };
    const auto gone = [](const std::vector<KeySpan>& spans) { return std::vector<KeySpan>{{0, spans.back().end, kC}}; };
    // Confidence and share are weighed together: at 0.7 the excursions fold with a share of 0.25
    // but not 0.35, while at 0.5 they fold with both.
    runCases([](key_detector_result* r) { collapse_alternating_dominant_oscillation(r, kC); },
        {
            {"a weak oscillation", oscillation(10, 0.5f), gone(oscillation(10, 0.5f)), {kC, kG}, 0.99f},
            {"a confident one under a third", oscillation(10, 0.7f), gone(oscillation(10, 0.7f)), {kC, kG}, 0.99f},
            {"a weak one at 0.35", oscillation(14, 0.5f), gone(oscillation(14, 0.5f)), {kC, kG}, 0.99f},
            {"a confident one at 0.35", oscillation(14, 0.7f), {}, {kC, kG}, 0.99f},
            {"a less certain global key", oscillation(10, 0.5f), {}, {kC, kG}, 0.98f},
            {"two excursions", {{0, 20, kC}, {20, 30, kG}, {30, 50, kC}, {50, 60, kG}, {60, 100, kC}}, {}, {kC, kG},
                0.99f},
        });
}

TEST(KeyDetectorCollapse, LowRankMicroIslands)
{
    // Between two stretches of one key the limit is 18 s; between different keys it is 10 s, and a
    // 17 s neighbour is too short. The global key takes the island even when lighter, as with 30 s
    // of C against 32 s of G. Without it the weights decide: 30 x 0.5 = 15 for D loses to 32 x 0.5
    // = 16 for G.
    runCases([](key_detector_result* r) { collapse_low_rank_micro_islands(r, kC); },
        {
            {"between one key", {{0, 30, kC}, {30, 40, kE, 0.5f}, {40, 70, kC}}, {{0, 70, kC}}, {kC}},
            {"a top-three key", {{0, 30, kC}, {30, 40, kE, 0.5f}, {40, 70, kC}}, {}, {kC, kG, kE}},
            {"a confident island", {{0, 30, kC}, {30, 40, kE, 0.6f}, {40, 70, kC}}, {}, {kC}},
            {"over 18 s", {{0, 30, kC}, {30, 48.5f, kE, 0.5f}, {48.5f, 70, kC}}, {}, {kC}},
            {"first and last are never touched", {{0, 10, kE, 0.5f}, {10, 40, kC}, {40, 50, kE, 0.5f}}, {}, {kC}},
            {"towards the global key on the left", {{0, 30, kC}, {30, 38, kE, 0.5f}, {38, 70, kG}},
                {{0, 38, kC}, {38, 70, kG}}, {kC}},
            {"towards the global key on the right", {{0, 30, kG}, {30, 38, kE, 0.5f}, {38, 70, kC}},
                {{0, 30, kG}, {30, 70, kC}}, {kC}},
            {"otherwise the heavier neighbour", {{0, 30, kD, 0.5f}, {30, 38, kE, 0.5f}, {38, 70, kG, 0.5f}},
                {{0, 30, kD}, {30, 70, kG}}, {kC}},
            {"over 10 s between different keys", {{0, 30, kC}, {30, 41, kE, 0.5f}, {41, 70, kG}}, {}, {kC}},
            {"a short neighbour", {{0, 17, kC}, {17, 25, kE, 0.5f}, {25, 70, kG}}, {}, {kC}},
        });
}

TEST(KeyDetectorCollapse, TailReturnIsland)
{
    // The return to C folds at 12 s but not at 13 s, and the last key must be long enough to carry
    // it: 23 s is, 19 s is not.
    runCases([](key_detector_result* r) { collapse_tail_return_island(r, kC); },
        {
            {"a short return before the last key", {{0, 50, kC}, {50, 80, kG}, {80, 92, kC}, {92, 115, kG}},
                {{0, 50, kC}, {50, 115, kG}}},
            {"a 13 s return", {{0, 50, kC}, {50, 80, kG}, {80, 93, kC}, {93, 115, kG}}, {}},
            {"a short last key", {{0, 50, kC}, {50, 80, kG}, {80, 90, kC}, {90, 109, kG}}, {}},
            {"the global key around", {{0, 50, kC}, {50, 60, kG}, {60, 90, kC}}, {}},
        });
}

TEST(KeyDetectorCollapse, ConfusedTailChain)
{
    const std::vector<KeySpan> chain = {{0, 60, kC}, {60, 75, kD, 0.5f}, {75, 130, kC}, {130, 150, kG, 0.6f}};
    // The pass needs exactly four segments, and the inner modulation must rank low: D at index 9
    // folds, at index 2 it stays. The tail then folds too, although its key G ranks second,
    // provided it is short enough (20 s folds, 30 s does not).
    runCases([](key_detector_result* r) { collapse_confused_tail_chain(r, kC); },
        {
            {"four confused segments", chain, {{0, 150, kC}}, kLowD},
            {"five segments", {{0, 10, kE}, {10, 60, kC}, {60, 75, kD, 0.5f}, {75, 130, kC}, {130, 150, kG, 0.6f}}, {},
                kLowD},
            {"three segments", {{0, 60, kC}, {60, 75, kD, 0.5f}, {75, 150, kC}}, {}, kLowD},
            {"a well-ranked modulation", chain, {}, {kC, kG, kD}},
            {"a confident modulation", {{0, 60, kC}, {60, 75, kD, 0.62f}, {75, 130, kC}, {130, 150, kG, 0.6f}}, {},
                kLowD},
            {"a long tail", {{0, 60, kC}, {60, 75, kD, 0.5f}, {75, 120, kC}, {120, 150, kG, 0.6f}}, {}, kLowD},
        });
}

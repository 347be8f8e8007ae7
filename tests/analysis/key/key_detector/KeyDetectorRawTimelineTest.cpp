// Rebuilds of the key timeline from raw window-path segments: which shapes each builder accepts,
// where the other segments go, and what a refusal leaves behind.

#include <gtest/gtest.h>

#include <vector>

#include "analysis/key/key_detector/KeyTimelineTestSupport.h"
#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

using namespace KeyTimelineTestValues;

} // namespace

TEST(KeyDetectorRawTimeline, ParallelModeStretchesAreWidened)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> raw;
        int built;
        std::vector<KeySpan> after; // when built
    };
    // A stretch gains 3 s on each side, 20 to 35 becoming 17 to 38, but only from a neighbour long
    // enough to give them: 10 s and 2 s neighbours keep their length, 20 s ones give. Minor needs
    // more than one stretch, enough seconds in all (9.5 + 9.5 = 19 is too few) and a tenth of the
    // span (22 of 250 s is under 9 %). A third key or an empty segment refuses the whole shape.
    const Case cases[] = {
        {"two 15 s minor stretches", {{0, 20, kC}, {20, 35, kCm}, {35, 60, kC}, {60, 75, kCm}, {75, 100, kC}}, 1,
            {{0, 17, kC}, {17, 38, kCm}, {38, 57, kC}, {57, 78, kCm}, {78, 100, kC}}},
        {"short neighbours stay", {{0, 10, kC}, {10, 25, kCm}, {25, 35, kC}, {35, 50, kCm}, {50, 100, kC}}, 1,
            {{0, 10, kC}, {10, 25, kCm}, {25, 35, kC}, {35, 53, kCm}, {53, 100, kC}}},
        {"a short gap between stretches stays",
            {{0, 20, kC}, {20, 35, kCm}, {35, 37, kC}, {37, 52, kCm}, {52, 100, kC}}, 1,
            {{0, 17, kC}, {17, 35, kCm}, {35, 37, kC}, {37, 55, kCm}, {55, 100, kC}}},
        {"one minor stretch", {{0, 40, kC}, {40, 70, kCm}, {70, 100, kC}}, 0, {}},
        {"19 s of minor in all", {{0, 20, kC}, {20, 29.5f, kCm}, {29.5f, 60, kC}, {60, 69.5f, kCm}, {69.5f, 100, kC}},
            0, {}},
        {"under a tenth of the span", {{0, 100, kC}, {100, 111, kCm}, {111, 200, kC}, {200, 211, kCm}, {211, 250, kC}},
            0, {}},
        {"a third key", {{0, 20, kC}, {20, 35, kCm}, {35, 60, kG}, {60, 75, kCm}, {75, 100, kC}}, 0, {}},
        {"an empty segment", {{0, 20, kC}, {20, 35, kCm}, {35, 35, kC}, {35, 60, kCm}, {60, 100, kC}}, 0, {}},
        {"two segments", {{0, 20, kCm}, {20, 45, kCm}}, 0, {}},
    };
    for (const Case& c : cases) {
        const auto raw = makeSegments(c.raw);
        key_detector_result result = makeTimeline({{0, 100, kC}}, {kC});
        EXPECT_EQ(try_build_parallel_mode_raw_timeline(raw.data(), int(raw.size()), &result, kC), c.built) << c.name;
        // A refusal must leave the earlier timeline as it was, here one C major segment.
        EXPECT_EQ(spansOf(result), (c.built ? c.after : std::vector<KeySpan>{{0, 100, kC}})) << c.name;
    }
    // A minor global key widens its major stretches.
    const auto raw = makeSegments({{0, 20, kAm}, {20, 35, kA}, {35, 60, kAm}, {60, 75, kA}, {75, 100, kAm}});
    // The roles swap for a minor global key: A major, the parallel of A minor, is now the stretch
    // that gains 3 s on each side.
    key_detector_result result = makeTimeline({{0, 100, kAm}}, {kAm});
    EXPECT_EQ(try_build_parallel_mode_raw_timeline(raw.data(), 5, &result, kAm), 1);
    EXPECT_EQ(spansOf(result)[1], (KeySpan{17, 38, kA}));
}

TEST(KeyDetectorRawTimeline, StrongTwoClassUsesOnlyTheTopSixCandidates)
{
    // G major holds 30 + 40 = 70 of the 120 s in two stretches, so the shape is acceptable and
    // only the rank can refuse it.
    const std::vector<KeySpan> raw = {{0, 30, kC}, {30, 60, kG}, {60, 80, kC}, {80, 120, kG}};
    const auto segments = makeSegments(raw);
    struct Case {
        const char* name;
        int rank; // of G major among the candidates
        int built;
    };
    const Case cases[] = {{"rank index 1", 1, 1}, {"rank index 5", 5, 1}, {"rank index 6", 6, 0}, {"last", 23, 0}};
    for (const Case& c : cases) {
        std::vector<int> ranking = {kC};
        // Fills the places after C major with other classes, skipping G major, until the list has
        // `rank` entries; G major is then appended at exactly that index. For rank 5 the list is
        // 0, 1, 2, 3, 4, 7.
        for (int k = 1; int(ranking.size()) < c.rank; ++k) {
            if (k != kG) {
                ranking.push_back(k);
            }
        }
        ranking.push_back(kG);
        key_detector_result result = makeTimeline({{0, 120, kC}}, ranking);
        // Confirms that the timeline helper kept the wanted rank; otherwise the case would test
        // some other one.
        ASSERT_EQ(find_candidate_index_by_class(&result, kG), c.rank);
        EXPECT_EQ(try_build_strong_two_class_timeline(segments.data(), 4, &result, kC), c.built) << c.name;
        // There are no foreign stretches to absorb, so a successful build reproduces the raw spans
        // unchanged.
        EXPECT_EQ(spansOf(result), (c.built ? raw : std::vector<KeySpan>{{0, 120, kC}})) << c.name;
    }
}

TEST(KeyDetectorRawTimeline, StrongTwoClassShapes)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> raw;
        std::vector<int> ranking;
        int built;
        // What the timeline must hold afterwards, which is independent of `built`: the last case
        // is refused and still has spans here.
        std::vector<KeySpan> after; // empty: untouched
    };
    // In the first case E major lies between 30 s of C and 25 s of G and goes to C, while A minor
    // lies between 10 s of C and 25 s of G and goes to G. At index 3 the second key's 30 s are not
    // enough, yet at index 1 its 15 + 10 = 25 of 100 s are. F major's 23 s exceed the 22 % left
    // for other keys.
    const Case cases[] = {
        {"short foreign stretches go to the longer neighbour",
            {{0, 30, kC}, {30, 35, kE}, {35, 60, kG}, {60, 70, kC}, {70, 75, kAm}, {75, 100, kG}}, {kC, kG}, 1,
            {{0, 35, kC}, {35, 60, kG}, {60, 70, kC}, {70, 100, kG}}},
        {"a relative stretch is not the second key", {{0, 30, kC}, {30, 60, kAm}, {60, 80, kC}, {80, 100, kAm}},
            {kC, kAm}, 0, {}},
        {"the second key too short for its rank", {{0, 60, kC}, {60, 75, kG}, {75, 85, kC}, {85, 100, kG}},
            {kC, kD, kE, kG}, 0, {}},
        {"a top-three second key needs a quarter", {{0, 60, kC}, {60, 75, kG}, {75, 90, kC}, {90, 100, kG}}, {kC, kG},
            1, {{0, 60, kC}, {60, 75, kG}, {75, 90, kC}, {90, 100, kG}}},
        {"other keys over 22 %", {{0, 30, kC}, {30, 55, kG}, {55, 78, kF}, {78, 100, kG}}, {kC, kG}, 0, {}},
        // One segment goes to G major: refused after the rebuild, which stays.
        {"one stretch of the second key", {{0, 50, kC}, {50, 55, kE}, {55, 100, kG}}, {kC, kG}, 0,
            {{0, 55, kC}, {55, 100, kG}}},
    };
    for (const Case& c : cases) {
        const auto raw = makeSegments(c.raw);
        key_detector_result result = makeTimeline({{0, 100, kC}}, c.ranking);
        EXPECT_EQ(try_build_strong_two_class_timeline(raw.data(), int(raw.size()), &result, kC), c.built) << c.name;
        // The choice rests on whether `after` is empty and not on `built`, because a refusal can
        // come after the timeline has been rewritten.
        EXPECT_EQ(spansOf(result), (c.after.empty() ? std::vector<KeySpan>{{0, 100, kC}} : c.after)) << c.name;
    }
}

TEST(KeyDetectorRawTimeline, RebuildAveragesScoresPairwise)
{
    // E major goes to its longer neighbour, C major (30 s beats 25 s), averaging with it.
    const auto raw = makeSegments(
        {{0, 30, kC, 0.9f}, {30, 35, kE, 0.5f}, {35, 60, kG, 0.8f}, {60, 70, kC, 0.7f}, {70, 100, kG, 0.6f}});
    key_detector_result result = makeTimeline({{0, 100, kC}}, {kC, kG});
    ASSERT_EQ(try_build_strong_two_class_timeline(raw.data(), 5, &result, kC), 1);
    ASSERT_EQ(result.segment_count, 4);
    EXPECT_FLOAT_EQ(result.segments[0].end_seconds, 35.0f);
    // The mean is not weighted by length: weighting 30 s and 5 s would give about 0.84 instead of
    // 0.7.
    EXPECT_FLOAT_EQ(result.segments[0].confidence, 0.7f); // (0.9 + 0.5) / 2
    EXPECT_EQ(result.segments[0].tonic, 0);
}

TEST(KeyDetectorRawTimeline, StrongMulticlass)
{
    // Global C major; G major opens (40 s), A major later (40 s), both confident.
    const std::vector<KeySpan> base
        = {{0, 40, kG, 0.9f}, {40, 120, kC, 0.9f}, {120, 125, kF, 0.9f}, {125, 160, kA, 0.9f}, {160, 200, kC, 0.9f}};
    struct Case {
        const char* name;
        float aConfidence;
        float gEnd; // G major's opening
        int built;
    };
    // The accepted case is the base unchanged. The second lowers only A major's mean confidence to
    // just under the limit. The third cuts the opening G major from 40 to 20 s, after which no key
    // other than C major is long enough at an edge to anchor the timeline.
    const Case cases[] = {
        {"three confident keys", 0.9f, 40, 1},
        {"a key under 0.82 mean confidence", 0.81f, 40, 0},
        {"no anchored key", 0.9f, 20, 0},
    };
    for (const Case& c : cases) {
        std::vector<KeySpan> spans = base;
        spans[3].confidence = c.aConfidence;
        // Both sides of the boundary move together, so the raw segments stay contiguous.
        spans[0].end = c.gEnd;
        spans[1].start = c.gEnd;
        const auto raw = makeSegments(spans);
        key_detector_result result = makeTimeline({{0, 200, kC}}, {kC, kG, kA});
        EXPECT_EQ(try_build_strong_multiclass_raw_timeline(raw.data(), 5, &result, kC), c.built) << c.name;
        if (c.built) {
            // F major's 5 s lie between 80 s of C major and 35 s of A major, so C major grows to
            // 125.
            EXPECT_EQ(
                spansOf(result), (std::vector<KeySpan>{{0, 40, kG}, {40, 125, kC}, {125, 160, kA}, {160, 200, kC}}))
                << "F major goes to the longer neighbour";
        } else {
            EXPECT_EQ(spansOf(result), (std::vector<KeySpan>{{0, 200, kC}})) << c.name;
        }
    }
}

TEST(KeyDetectorRawTimeline, SupportedTimelineAsksTheAudio)
{
    // Global C major; G major twice (20 s and 25 s), the first with a 5 s E major neighbour.
    const auto raw = makeSegments({{0, 35, kC, 0.9f}, {35, 40, kE, 0.9f}, {40, 60, kG, 0.8f}, {60, 64, kC, 0.9f},
        {64, 89, kG, 0.8f}, {89, 200, kC, 0.9f}});
    struct Case {
        const char* name;
        std::vector<float> answer;
        int built;
    };
    // Naming G major is not enough by itself: 0.53 is too low a confidence, and 0.55 against 0.22
    // leaves a margin of only 0.33.
    const Case cases[] = {
        {"the audio names G major", KeyTimelineTestSeam::confident(kG, 0.8f), 1},
        {"the audio names C major", KeyTimelineTestSeam::confident(kC, 0.8f), 0},
        {"G major not sure enough", KeyTimelineTestSeam::pair(kG, 0.53f, kC, 0.1f), 0},
        {"G major too close to C major", KeyTimelineTestSeam::pair(kG, 0.55f, kC, 0.22f), 0},
    };
    for (const Case& c : cases) {
        KeyTimelineTestSeam seam;
        seam.cached = c.answer;
        key_detector_result result = makeTimeline({{0, 200, kC}}, {kC, kG});
        EXPECT_EQ(
            try_build_supported_raw_timeline(raw.data(), 6, &result, kC, kToken, kNominalCount, 0.0, 0.0f), c.built)
            << c.name;
        // Each G major segment's slice: over the short foreign neighbour, and over the short C major
        // gap to the other G major segment.
        ASSERT_EQ(seam.asked.size(), 2u) << c.name;
        // The first G major segment, 40 to 60, widens back over E major to 35 and on across the 4
        // s gap to 89. The second, 64 to 89, widens back across the gap to 40 and stops at the far
        // end of the first.
        EXPECT_TRUE(seam.asked[0].local);
        EXPECT_FLOAT_EQ(seam.asked[0].start, 35.0f);
        EXPECT_FLOAT_EQ(seam.asked[0].end, 89.0f);
        EXPECT_FLOAT_EQ(seam.asked[1].start, 40.0f);
        EXPECT_FLOAT_EQ(seam.asked[1].end, 89.0f);
        if (c.built) {
            // The slices are wider than what is built: G major keeps its raw bounds, and E major's
            // 5 s go to C major, whose 35 s are longer than G major's 20.
            EXPECT_EQ(spansOf(result),
                (std::vector<KeySpan>{{0, 40, kC}, {40, 60, kG}, {60, 64, kC}, {64, 89, kG}, {89, 200, kC}}));
        }
    }
    // Without audio the shape alone decides.
    key_detector_result result = makeTimeline({{0, 200, kC}}, {kC, kG});
    // With a null signal no confirmation is asked for, and the same raw segments are accepted.
    EXPECT_EQ(try_build_supported_raw_timeline(raw.data(), 6, &result, kC, nullptr, 0, 0.0, 0.0f), 1);
}

TEST(KeyDetectorRawTimeline, SupportedTimelineShortSegmentsLendNoSupport)
{
    KeyTimelineTestSeam seam;
    seam.cached = KeyTimelineTestSeam::confident(kG, 0.9f);
    // G major repeats (34 s) but only its 15 s segment is long enough to be asked about.
    const auto raw = makeSegments({{0, 50, kC}, {50, 65, kG}, {65, 80, kC}, {80, 89.5f, kG}, {89.5f, 100, kC},
        {100, 109.5f, kG}, {109.5f, 200, kC}});
    key_detector_result result = makeTimeline({{0, 200, kC}}, {kC, kG});
    // The one segment that was asked about is confirmed at 0.9, and the build is still refused: a
    // single confirmation does not carry the repeated key.
    EXPECT_EQ(try_build_supported_raw_timeline(raw.data(), 7, &result, kC, kToken, kNominalCount, 0.0, 0.0f), 0);
    EXPECT_EQ(seam.calls(), 1);
    EXPECT_EQ(spansOf(result), (std::vector<KeySpan>{{0, 200, kC}}));
}

TEST(KeyDetectorRawTimeline, SupportedTimelineDropsWeakSingleStretches)
{
    // E major repeats and is confirmed; a single G major stretch of a tenth of the span depends on
    // its rank, its confidence and how sure the global key is.
    KeyTimelineTestSeam seam;
    // Each region matches one raw segment, so the audio confirms both E major stretches and the G
    // major one. What becomes of G major then depends on the later filter alone.
    seam.byRegion = {{50, 65, KeyTimelineTestSeam::confident(kE, 0.9f), {}},
        {200, 215, KeyTimelineTestSeam::confident(kE, 0.9f), {}},
        {100, 130, KeyTimelineTestSeam::confident(kG, 0.9f), {}}};
    struct Case {
        const char* name;
        int rank;
        float confidence;
        float bestConfidence;
        bool keepsG;
    };
    // Ranks are indices, so 14 is the 15th place. At confidence 0.8 G major survives at index 13
    // and is dropped at 14, where 0.89 saves it. A global key at 0.999 drops even the
    // second-ranked stretch at 0.8, but not one at 0.91.
    const Case cases[] = {
        {"ranked second", 1, 0.8f, 0.6f, true},
        {"a certain global key", 1, 0.8f, 0.999f, false},
        {"a certain global key, a confident stretch", 1, 0.91f, 0.999f, true},
        {"ranked 15th", 14, 0.8f, 0.6f, false},
        {"ranked 15th, confident", 14, 0.89f, 0.6f, true},
        {"ranked 14th", 13, 0.8f, 0.6f, true},
    };
    for (const Case& c : cases) {
        const auto raw = makeSegments({{0, 50, kC, 0.9f}, {50, 65, kE, 0.8f}, {65, 100, kC, 0.9f},
            {100, 130, kG, c.confidence}, {130, 200, kC, 0.9f}, {200, 215, kE, 0.8f}, {215, 300, kC, 0.9f}});
        std::vector<int> ranking = {kC};
        // The fill also skips E major, so the key confirmed in every case is never placed ahead of
        // G major by this list.
        for (int k = 1; int(ranking.size()) < c.rank; ++k) {
            if (k != kG && k != kE) {
                ranking.push_back(k);
            }
        }
        ranking.push_back(kG);
        key_detector_result result = makeTimeline({{0, 300, kC}}, ranking, c.bestConfidence);
        ASSERT_EQ(find_candidate_index_by_class(&result, kG), c.rank);
        // The build succeeds in every case, because the repeated E major remains even when G major
        // is dropped.
        EXPECT_EQ(try_build_supported_raw_timeline(raw.data(), 7, &result, kC, kToken, kNominalCount, 0.0, 0.0f), 1)
            << c.name;
        std::vector<KeySpan> expected = {
            {0, 50, kC}, {50, 65, kE}, {65, 100, kC}, {100, 130, kG}, {130, 200, kC}, {200, 215, kE}, {215, 300, kC}};
        // The dropped stretch goes to C major on both sides, so 65 to 100, 100 to 130 and 130 to
        // 200 join into one span.
        if (!c.keepsG) {
            expected = {{0, 50, kC}, {50, 65, kE}, {65, 200, kC}, {200, 215, kE}, {215, 300, kC}};
        }
        EXPECT_EQ(spansOf(result), expected) << c.name;
    }
}

TEST(KeyDetectorRawTimeline, NearestTargets)
{
    const auto raw = makeSegments({{0, 10, kC}, {10, 15, kE}, {15, 40, kG}, {40, 42, kE}});
    // The variable is shared by all cases, so a failed search has to write 0 itself: after the
    // second case it still holds 25.
    float duration = -1;
    struct Case {
        int index;
        int direction;
        int expected;
        float duration;
    };
    // The search begins at the given index and includes it, as index 0 going backwards finds its
    // own C major. E major is not a target and is stepped over. An index outside the four segments
    // or a direction of 0 finds nothing, even when the index is on G major.
    const Case cases[] = {
        {1, -1, kC, 10}, {1, 1, kG, 25}, {3, 1, -1, 0}, {-1, 1, -1, 0}, {4, -1, -1, 0}, {0, -1, kC, 10}, {2, 0, -1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(nearest_raw_target_class(raw.data(), 4, c.index, c.direction, kC, kG, &duration), c.expected)
            << c.index << " " << c.direction;
        EXPECT_FLOAT_EQ(duration, c.duration);
    }
    bool kept[24] = {};
    kept[kE] = true;
    // Only E major is kept, so the search from G major at index 2 moves on to the 2 s segment at
    // index 3.
    EXPECT_EQ(nearest_raw_kept_class(raw.data(), 4, 2, 1, kept, &duration), kE);
    EXPECT_FLOAT_EQ(duration, 2.0f);
    EXPECT_EQ(nearest_raw_kept_class(raw.data(), 4, 9, -1, kept, &duration), -1);
}

TEST(KeyDetectorRawTimeline, WhenMulticlassPostprocessingIsNeeded)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> raw;
        std::vector<int> ranking;
        int expected;
    };
    // Two other keys of 40 and 20 s are enough, and 19 s for the second is not. A 36 s opening key
    // can do it alone if it ranks in the first three, but not from the fourth place or from the
    // middle. In the last case G major totals 51 s and A major 34 s, yet ten segments averaging 10
    // s are too fragmented.
    const Case cases[] = {
        {"two substantial other keys", {{0, 40, kG}, {40, 100, kC}, {100, 120, kA}, {120, 150, kC}}, {kC}, 1},
        {"second key under 20 s", {{0, 40, kG}, {40, 100, kC}, {100, 119, kA}, {119, 150, kC}}, {kC}, 0},
        {"one opening key ranked third", {{0, 36, kG}, {36, 100, kC}, {100, 112, kA}, {112, 150, kC}}, {kC, kD, kG}, 1},
        {"the same ranked fourth", {{0, 36, kG}, {36, 100, kC}, {100, 112, kA}, {112, 150, kC}}, {kC, kD, kE, kG}, 0},
        {"the same in the middle", {{0, 10, kC}, {10, 46, kG}, {46, 100, kC}, {100, 112, kA}, {112, 150, kC}}, {kC, kG},
            0},
        {"many short segments",
            {{0, 17, kG}, {17, 20, kC}, {20, 37, kG}, {37, 40, kC}, {40, 57, kA}, {57, 60, kC}, {60, 77, kA},
                {77, 80, kC}, {80, 97, kG}, {97, 100, kC}},
            {kC}, 0},
    };
    for (const Case& c : cases) {
        const auto raw = makeSegments(c.raw);
        // The result has no segments; the decision uses the raw segments and the candidates'
        // ranking.
        const key_detector_result result = makeTimeline({}, c.ranking);
        EXPECT_EQ(raw_timeline_requires_multiclass_postprocess(raw.data(), int(raw.size()), kC, &result), c.expected)
            << c.name;
    }
    const auto raw = makeSegments({{0, 36, kG}, {36, 100, kC}, {100, 112, kA}, {112, 150, kC}});
    // Without a result there is no ranking to consult, so the raw shape that passed with G major
    // ranked third gives 0.
    EXPECT_EQ(raw_timeline_requires_multiclass_postprocess(raw.data(), 4, kC, nullptr), 0);
}

TEST(KeyDetectorRawTimeline, AllowedMaskAndBestAllowedClass)
{
    // Eleven keys of 6 s or more besides C major: only the seven longest stay (ties to the lower class).
    std::vector<KeySpan> spans = {{0, 20, kC}};
    float t = 20;
    // Class c takes lengths[c - 1]. Classes 4 and 9 tie at 9 s for the seventh place, which goes
    // to 4. Class 12 with 5.9 s falls under the 6 s minimum.
    const float lengths[] = {6, 7, 8, 9, 10, 10, 11, 12, 9, 13, 14, 5.9f};
    for (int c = 1; c <= 12; ++c) {
        spans.push_back({t, t + lengths[c - 1], c});
        t += lengths[c - 1];
    }
    const auto raw = makeSegments(spans);
    int allowed[24];
    float weights[24];
    build_multiclass_allowed_mask(raw.data(), int(raw.size()), kC, allowed, weights);
    std::vector<int> allowedClasses;
    for (int c = 0; c < 24; ++c) {
        if (allowed[c]) {
            allowedClasses.push_back(c);
        }
    }
    // Class 0 is the global key and is allowed in addition to the seven.
    EXPECT_EQ(allowedClasses, (std::vector<int>{0, 4, 5, 6, 7, 8, 10, 11}));
    EXPECT_FLOAT_EQ(weights[kC], 1.0f);
    EXPECT_FLOAT_EQ(weights[11], 14.0f / 20.0f);
    // Class 12 has a weight although the mask excludes it. The tolerance is needed because its
    // length comes back as a float difference, 134.9 - 129.
    EXPECT_NEAR(weights[12], 5.9f / 20.0f, 1e-5) << "weights cover every class";

    // With no raw segments the global key is the only one allowed, with full weight, so the mask
    // is never empty.
    build_multiclass_allowed_mask(nullptr, 0, kG, allowed, weights);
    for (int c = 0; c < 24; ++c) {
        EXPECT_EQ(allowed[c], c == kG ? 1 : 0);
        EXPECT_EQ(weights[c], c == kG ? 1.0f : 0.0f);
    }

    float confidences[24] = {};
    confidences[kC] = 0.40f;
    confidences[kG] = 0.45f;
    // E major has the highest confidence but stays out of the mask, so it must not win.
    confidences[kE] = 0.9f;
    int mask[24] = {};
    mask[kC] = 1;
    mask[kG] = 1;
    float w[24] = {};
    w[kC] = 1.0f;
    w[kG] = 0.5f;
    EXPECT_EQ(best_allowed_confidence_class(confidences, mask, nullptr, -1), kG);
    // The weight adds 0.12 times its value: 0.40 + 0.12 for C major against 0.45 + 0.06 for G
    // major, which reverses the result without weights.
    EXPECT_EQ(best_allowed_confidence_class(confidences, mask, w, -1), kC) << "0.52 beats 0.51";
    confidences[kC] = 0.25f;
    confidences[kG] = 0.25f;
    EXPECT_EQ(best_allowed_confidence_class(confidences, mask, nullptr, -1), kC) << "equal: the lower class stays";
    int none[24] = {};
    // When no class is allowed, the fallback passed as the last argument comes back.
    EXPECT_EQ(best_allowed_confidence_class(confidences, none, w, 17), 17);
}

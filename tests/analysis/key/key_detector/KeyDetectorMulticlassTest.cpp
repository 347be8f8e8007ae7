// Multiclass post-processing: the window hop, the 8 s window grid, the path rebuilt from the audio
// through the slice seam, the dominance and edge rules, and the clean-up without audio.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "analysis/key/key_detector/KeyTimelineTestSupport.h"
#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

using namespace KeyTimelineTestValues;
using FreshSeam = FreshKeyTimelineSeam;

// A slice's confidences when key a holds before `boundary` and key b after: each key's share of
// the slice.
std::vector<float> twoKeyAnswer(float s, float e, float boundary, int a, int b)
{
    // The floor of 1 ms keeps the division defined for a slice of zero length.
    const float length = std::max(e - s, 1e-3f);
    // The clamp handles slices that miss the boundary: one ending before it gives 1, one starting
    // after it gives 0. A slice from 56 to 64 s with the boundary at 60 gives (60 - 56) / 8 = 0.5,
    // so each key gets 0.49.
    const float before = std::clamp((boundary - s) / length, 0.0f, 1.0f);
    // The two keys share 0.98 and the other 22 classes split 0.02, so a full set of 24 adds up to
    // 1. Keys a and b must differ, because the second assignment would overwrite the first.
    std::vector<float> out(KEY_DETECTOR_CLASS_COUNT, 0.02f / 22.0f);
    out[size_t(a)] = 0.98f * before;
    out[size_t(b)] = 0.98f * (1.0f - before);
    return out;
}

} // namespace

TEST(KeyDetectorMulticlass, HopBySpanAndAllowedKeys)
{
    struct Case {
        float span;
        int allowed;
        float hop;
    };
    // The span limits are inclusive: with four keys 240 s gives 2.0 and 239.9 s gives 1.5. The
    // number of keys counts as well, since at 200 s a sixth key lowers the hop from 1.5 to 1.0.
    const Case cases[] = {
        {200, 5, 1.5f},
        {200, 6, 1.0f},
        {300, 3, 2.5f},
        {300, 4, 2.0f},
        {240, 4, 2.0f},
        {239.9f, 4, 1.5f},
        {180, 5, 1.5f},
        {179.9f, 2, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(multiclass_window_hop(c.span, c.allowed), c.hop) << c.span << " s, " << c.allowed << " keys";
    }
}

TEST(KeyDetectorMulticlass, WindowsEndExactlyAtTheTimelineEnd)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> timeline;
        uint64_t windows;
        KeySpan last;
    };
    // The counts follow from (span - 8) / hop + 1: (200 - 8) / 1.5 + 1 = 129 and (200 - 8) / 1.0 +
    // 1 = 193. Both grids start their last window at 192, so it ends on the timeline's end. A 5 s
    // timeline gets one window cut to its own length. The -1 key only fills the field, as just the
    // times of `last` are compared.
    const Case cases[] = {
        {"200 s, five keys: hop 1.5 s", {{0, 100, kC}, {100, 125, kG}, {125, 150, kF}, {150, 175, kD}, {175, 200, kA}},
            129, {192, 200, -1}},
        {"200 s, six keys: hop 1.0 s",
            {{0, 100, kC}, {100, 120, kG}, {120, 140, kF}, {140, 160, kD}, {160, 180, kA}, {180, 200, kE}}, 193,
            {192, 200, -1}},
        {"shorter than a window", {{0, 3, kC}, {3, 5, kG}}, 1, {0, 5, -1}},
    };
    for (const Case& c : cases) {
        FreshSeam seam;
        // Every slice is answered with C major, so whatever keys the timeline held must collapse
        // into one C major span.
        seam.cached = KeyTimelineTestSeam::confident(kC, 0.9f);
        key_detector_result result = makeTimeline(c.timeline);
        // The signal stands in for audio and is not meant to be read; the seam supplies each
        // slice's answer.
        postprocess_multiclass_timeline_segments(&result, kC, kToken, kNominalCount, 0.0, 0.0f);
        EXPECT_EQ(gKeyTimelineStatistics.multiclass_calls, 1u) << c.name;
        EXPECT_EQ(gKeyTimelineStatistics.multiclass_windows, c.windows) << c.name;
        // Later passes may ask for more slices, hence "at least". The grid's questions come first,
        // so the last window sits at index windows - 1, and the assertion keeps that index in
        // bounds.
        ASSERT_GE(seam.asked.size(), size_t(c.windows)) << c.name;
        const auto& last = seam.asked[size_t(c.windows) - 1];
        EXPECT_FLOAT_EQ(last.start, c.last.start) << c.name;
        EXPECT_FLOAT_EQ(last.end, c.last.end) << c.name;
        EXPECT_EQ(spansOf(result), (std::vector<KeySpan>{{0, c.timeline.back().end, kC}})) << c.name;
    }
}

TEST(KeyDetectorMulticlass, RebuildsTheKeyChangeFromTheAudio)
{
    FreshSeam seam;
    // The true change lies at 60 s whatever the incoming timeline says, so the expected boundary
    // can only come from these answers.
    seam.answerFor = [](float s, float e) { return twoKeyAnswer(s, e, 60.0f, kC, kG); };
    // The incoming timeline has the change in the wrong place and a stray island.
    key_detector_result result = makeTimeline({{0, 40, kC}, {40, 50, kG}, {50, 80, kC}, {80, 120, kG}}, {kC, kG});
    postprocess_multiclass_timeline_segments(&result, kC, kToken, kNominalCount, 0.0, 0.0f);
    EXPECT_EQ(spansOf(result), (std::vector<KeySpan>{{0, 60, kC}, {60, 120, kG}}));
    EXPECT_GE(gKeyTimelineStatistics.refine_calls, 1u) << "the dominant simplification refines its boundaries";
}

TEST(KeyDetectorMulticlass, ShortTimelinesAreRelabelledButNotRebuilt)
{
    FreshSeam seam;
    seam.cached = KeyTimelineTestSeam::confident(kG, 0.9f);
    key_detector_result result = makeTimeline({{0, 1, kC}});
    postprocess_multiclass_timeline_segments(&result, kC, kToken, kNominalCount, 0.0, 0.0f);
    // A 1 s timeline opens no window at all, while the 5 s one above still gets one. The first
    // slice asked for is then the whole segment.
    EXPECT_EQ(gKeyTimelineStatistics.multiclass_windows, 0u);
    ASSERT_GE(seam.calls(), 1);
    EXPECT_FLOAT_EQ(seam.asked[0].start, 0.0f);
    EXPECT_FLOAT_EQ(seam.asked[0].end, 1.0f);
}

TEST(KeyDetectorMulticlass, WithoutAudioOnlyTheCleanUpRuns)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> before;
        std::vector<KeySpan> after;
    };
    // G major holds 4 s in all, below the 6 s limit. D major holds 11 s and passes that limit, so
    // it is its confidence of 0.57 that sends it back. In both cases the merged neighbours leave a
    // single C major span.
    const Case cases[] = {
        {"a key of under 6 s in all returns to the global key", {{0, 100, kC}, {100, 104, kG}, {104, 200, kC}},
            {{0, 200, kC}}},
        {"a short weak key returns", {{0, 100, kC}, {100, 111, kD, 0.57f}, {111, 200, kC}}, {{0, 200, kC}}},
    };
    for (const Case& c : cases) {
        FreshSeam seam;
        key_detector_result result = makeTimeline(c.before, {kC, kG, kD});
        postprocess_multiclass_timeline_segments(&result, kC, nullptr, 0, 0.0, 0.0f);
        EXPECT_EQ(spansOf(result), c.after) << c.name;
        EXPECT_EQ(seam.calls(), 0) << c.name;
        EXPECT_EQ(gKeyTimelineStatistics.multiclass_windows, 0u) << c.name;
    }
    // A null result must be tolerated, and an empty timeline must stay empty even when audio is
    // given.
    postprocess_multiclass_timeline_segments(nullptr, kC, nullptr, 0, 0.0, 0.0f);
    key_detector_result empty = makeTimeline({});
    postprocess_multiclass_timeline_segments(&empty, kC, kToken, kNominalCount, 0.0, 0.0f);
    EXPECT_EQ(empty.segment_count, 0);
}

TEST(KeyDetectorMulticlass, DominantKeySimplification)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, float>> sums;
        int dominant;
    };
    // The limit of 0.6 is inclusive: 18 / 30 is accepted and 18.1 / 30 is refused. The dominant
    // key also needs 20 s, again inclusive. The global key's own 100 s neither wins nor counts as
    // runner-up, which leaves F major with 25 s. A result of -1 means no simplification.
    const Case cases[] = {
        {"runner-up at 0.6 of the dominant", {{kG, 30.0f}, {kD, 18.0f}}, kG},
        {"runner-up above 0.6", {{kG, 30.0f}, {kD, 18.1f}}, -1},
        {"dominant under 20 s", {{kG, 19.9f}}, -1},
        {"dominant of 20 s alone", {{kG, 20.0f}}, kG},
        {"a tie counts as the runner-up", {{kG, 30.0f}, {kD, 30.0f}}, -1},
        {"the global key is not counted", {{kC, 100.0f}, {kF, 25.0f}}, kF},
        {"nothing", {}, -1},
    };
    for (const Case& c : cases) {
        float sums[KEY_DETECTOR_CLASS_COUNT] = {};
        for (const auto& [k, seconds] : c.sums) {
            sums[k] = seconds;
        }
        EXPECT_EQ(multiclass_dominant_simplification_class(sums, kC), c.dominant) << c.name;
    }
}

TEST(KeyDetectorMulticlass, ShortEdgesTakeTheirNeighboursKey)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> before;
        std::vector<KeySpan> after;
    };
    // An opening segment is absorbed below 15 s and a closing one below 25 s; exactly 15 or 25 s
    // stays. In "repeatedly" C joins G to make 0 to 10, still too short, so that joins D; at the
    // other end the 10 s of G join C. A lone segment has no neighbour and stays, however short.
    const Case cases[] = {
        {"a first segment of 14.9 s", {{0, 14.9f, kC}, {14.9f, 60, kG}, {60, 100, kC}}, {{0, 60, kG}, {60, 100, kC}}},
        {"a first segment of 15 s", {{0, 15, kC}, {15, 60, kG}, {60, 100, kC}},
            {{0, 15, kC}, {15, 60, kG}, {60, 100, kC}}},
        {"a last segment of 24.9 s", {{0, 50, kC}, {50, 75.1f, kG}, {75.1f, 100, kD}}, {{0, 50, kC}, {50, 100, kG}}},
        {"a last segment of 25 s", {{0, 50, kC}, {50, 75, kG}, {75, 100, kD}},
            {{0, 50, kC}, {50, 75, kG}, {75, 100, kD}}},
        {"repeatedly", {{0, 5, kC}, {5, 10, kG}, {10, 50, kD}, {50, 90, kC}, {90, 100, kG}},
            {{0, 50, kD}, {50, 100, kC}}},
        {"one segment", {{0, 5, kC}}, {{0, 5, kC}}},
    };
    for (const Case& c : cases) {
        key_detector_result result = makeTimeline(c.before);
        absorb_multiclass_short_edges(&result);
        EXPECT_EQ(spansOf(result), c.after) << c.name;
    }
}

// The post-processing pipeline: what it leaves alone, when it asks the audio, the global fallback,
// the cluster chain's refinement rule, repeatability, and the window path's passes on an empty
// timeline.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "analysis/key/key_detector/KeyTimelineTestSupport.h"
#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

using namespace KeyTimelineTestValues;
using FreshSeam = FreshKeyTimelineSeam;

} // namespace

TEST(KeyDetectorPostprocess, ANullOrEmptyTimelineIsUntouched)
{
    FreshSeam seam;
    postprocess_timeline_segments(nullptr, kC, kToken, kNominalCount, 0.0, 0.0f);
    key_detector_result empty = makeTimeline({});
    // The first slot is filled although the count is zero, so a pass that ignored the count and
    // worked on the slot would change bytes that the comparison below covers.
    empty.segments[0] = makeSegment({3, 4, kG});
    const key_detector_result before = empty;
    postprocess_timeline_segments(&empty, kC, kToken, kNominalCount, 0.0, 0.0f);
    EXPECT_EQ(std::memcmp(&empty, &before, sizeof(before)), 0);
    EXPECT_EQ(seam.calls(), 0);
}

TEST(KeyDetectorPostprocess, WithoutAudioTheSliceClassifierIsNeverAsked)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> timeline;
    };
    const Case cases[] = {
        {"parallel modes", {{0, 30, kC}, {30, 50, kCm}, {50, 80, kC}, {80, 100, kCm}, {100, 130, kC}}},
        {"two strong keys", {{0, 60, kC}, {60, 80, kG}, {80, 90, kC}, {90, 130, kG}}},
        {"a cluster", {{0, 30, kC, 0.9f}, {30, 40, kG, 0.9f}, {40, 70, kC, 0.9f}}},
        {"many keys", {{0, 40, kC}, {40, 70, kD}, {70, 100, kF}, {100, 130, kA}, {130, 160, kE}, {160, 200, kC}}},
    };
    for (const Case& c : cases) {
        // There are two ways to have no audio: a null signal with a large count, and a valid
        // pointer with 4095 samples, which is too few. Each shape must run through the whole
        // pipeline under both without a single question to the seam.
        for (const auto& [signal, count] : {std::pair<const double*, uint64_t>(nullptr, kNominalCount),
                 std::pair<const double*, uint64_t>(kToken, 4095)}) {
            FreshSeam seam;
            key_detector_result result = makeTimeline(c.timeline, {kC, kG, kCm, kD, kF, kA, kE});
            postprocess_timeline_segments(&result, kC, signal, count, 0.0, 0.0f);
            EXPECT_EQ(seam.calls(), 0) << c.name;
            EXPECT_GE(result.segment_count, 1) << c.name;
            // The keys inside may change without audio, but the timeline must still start at 0 and
            // end where the input ended.
            EXPECT_FLOAT_EQ(result.segments[0].start_seconds, 0.0f) << c.name;
            EXPECT_FLOAT_EQ(result.segments[result.segment_count - 1].end_seconds, c.timeline.back().end) << c.name;
        }
    }
    // With audio the cluster is checked against it.
    FreshSeam seam;
    // The same cluster shape now asks at least once, which shows that the zero counts above come
    // from the missing audio and not from a shape that never asks.
    key_detector_result result = makeTimeline(cases[2].timeline, {kC, kG});
    postprocess_timeline_segments(&result, kC, kToken, kNominalCount, 0.0, 0.0f);
    EXPECT_GT(seam.calls(), 0);
}

TEST(KeyDetectorPostprocess, OneGlobalSegmentWithoutClustersCarriesTheBestCandidate)
{
    FreshSeam seam;
    seam.cached = KeyTimelineTestSeam::confident(kC, 0.9f);
    // The segment starts with confidence 0.3 and a score of -7, values that differ from the best
    // candidate's, so a segment that was left alone would fail the checks. Its bounds, 2 to 50 s,
    // must survive the replacement.
    key_detector_result result = makeTimeline({{2, 50, kC, 0.3f}}, {kC}, 0.65f);
    result.segments[0].score = -7.0f;
    postprocess_timeline_segments(&result, kC, kToken, kNominalCount, 0.0, 0.0f);
    ASSERT_EQ(spansOf(result), (std::vector<KeySpan>{{2, 50, kC}}));
    EXPECT_FLOAT_EQ(result.segments[0].confidence, 0.65f);
    EXPECT_FLOAT_EQ(result.segments[0].score, result.candidates[0].score);
}

TEST(KeyDetectorPostprocess, TheClusterChainRefinesOnlyAmongTheFirstFiveCandidates)
{
    struct Case {
        const char* name;
        std::vector<int> ranking;
        bool refined;
    };
    // Only E major's place in the ranking changes: index 4 is the last that allows refinement and
    // index 5 is already too low.
    const Case cases[] = {
        {"E ranked fifth (index 4)", {kC, kG, kF, kD, kE}, true},
        {"E ranked sixth (index 5)", {kC, kG, kF, kD, kA, kE}, false},
        {"E absent from the candidates", {kC, kG, kF, kD, kA}, false},
    };
    for (const Case& c : cases) {
        FreshSeam seam;
        seam.cached = KeyTimelineTestSeam::confident(kC, 0.9f);
        const std::vector<KeySpan> spans = {{0, 30, kC}, {30, 60, kE, 0.9f}, {60, 90, kC}};
        key_detector_result result = makeTimeline(spans, c.ranking);
        // This condition picks out the third case alone. Cutting the count to five keeps E major
        // from being found further down the candidate list.
        if (c.ranking.size() == 5 && c.ranking.back() != kE) {
            result.candidate_count = 5;
        }
        const std::vector<timeline_segment> raw = makeSegments(spans);
        // The chain is called directly with the raw segments next to the result built from the
        // same spans; the 3 must match the number of spans.
        run_cluster_timeline_chain(&result, kC, raw.data(), 3, kToken, kNominalCount, 0.0, 0.0f);
        // The decision is read from the refinement counter, because a refinement need not alter
        // the timeline. The spans are printed only to explain a failure.
        EXPECT_EQ(gKeyTimelineStatistics.refine_calls > 0, c.refined)
            << c.name << ::testing::PrintToString(spansOf(result));
    }
}

TEST(KeyDetectorPostprocess, TwoRunsOnOneInputAgree)
{
    const std::vector<std::vector<KeySpan>> timelines = {
        {{0, 60, kC}, {60, 80, kG}, {80, 90, kC}, {90, 130, kG}},
        {{0, 30, kC, 0.9f}, {30, 40, kG, 0.9f}, {40, 70, kC, 0.9f}},
        {{0, 40, kC}, {40, 70, kD}, {70, 100, kF}, {100, 130, kA}, {130, 160, kE}, {160, 200, kC}},
    };
    for (const auto& timeline : timelines) {
        key_detector_result runs[2];
        for (key_detector_result& run : runs) {
            // Each run gets its own seam, so slices answered in the first run cannot shorten the
            // second.
            FreshSeam seam;
            // The answer depends only on the slice's middle, C major below 65 s and G major from
            // there on, so equal questions get equal answers and any difference must come from the
            // pipeline.
            seam.answerFor = [](float s, float e) {
                const float middle = 0.5f * (s + e);
                return middle < 65.0f ? KeyTimelineTestSeam::pair(kC, 0.7f, kG, 0.2f)
                                      : KeyTimelineTestSeam::pair(kG, 0.7f, kC, 0.2f);
            };
            run = makeTimeline(timeline, {kC, kG, kD, kF, kA, kE});
            postprocess_timeline_segments(&run, kC, kToken, kNominalCount, 0.0, 0.0f);
        }
        // Comparing bytes is stricter than comparing spans: it also covers scores, candidates and
        // unused segment slots.
        EXPECT_EQ(std::memcmp(&runs[0], &runs[1], sizeof(key_detector_result)), 0);
    }
}

TEST(KeyDetectorPostprocess, TheWindowPathPassesKeepAKeyEverywhere)
{
    key_detector_result result = makeTimeline({}, {kF}, 0.5f);
    result.trim_start_seconds = 1.5f;
    result.trim_end_seconds = 42.0f;
    result.best_class = kF;
    // With no segments and no audio, the passes have only the best class and the trim bounds to
    // work from, and must lay one F major segment from 1.5 to 42 s.
    run_window_path_passes(&result, nullptr, 0, 0.0, 1.5f);
    EXPECT_EQ(spansOf(result), (std::vector<KeySpan>{{1.5f, 42.0f, kF}}));
}

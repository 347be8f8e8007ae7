// Raw-segment recovery through the slice seam: edge and sandwiched raw segments re-inserted when
// the audio confirms them, and one close key restored to a timeline that collapsed to one key.

#include <gtest/gtest.h>

#include <vector>

#include "analysis/key/key_detector/KeyTimelineTestSupport.h"
#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Major keys are numbered 0 to 11 by semitones above C, and minor keys follow 12 higher: A minor
// is 12 + 9 = 21.
constexpr int kC = 0;
constexpr int kD = 2;
constexpr int kEb = 3;
constexpr int kF = 5;
constexpr int kG = 7;
constexpr int kCm = 12;
constexpr int kAm = 21;

// One element is passed together with a count of 8,820,000, so nothing under test may read samples
// through this pointer; the seam has to answer for the audio.
const double kToken[1] = {0.0};
constexpr uint64_t kNominalCount = 400 * 22050;

struct FreshSeam : KeyTimelineTestSeam {
    // The slice cache outlives a single case. Without clearing it, an answer stored for the same
    // bounds by an earlier case could be returned without asking this seam, which would spoil both
    // the thresholds and the call counts.
    FreshSeam() { invalidate_timeline_slice_cache(); }
};

// Runs the edge and sandwich recovery on a copy of the timeline, since `result` is taken by value,
// and returns the spans it leaves. Here g is the global key passed on to the recovery.
std::vector<KeySpan> recoverEdges(key_detector_result result, const std::vector<KeySpan>& raw, int g)
{
    const std::vector<timeline_segment> segments = makeSegments(raw);
    recover_strong_edge_or_sandwich_raw_segments(
        &result, segments.data(), int(segments.size()), g, kToken, kNominalCount, 0.0, 0.0f);
    return spansOf(result);
}

// Does the same for the recovery that restores one close key to a timeline of a single segment.
std::vector<KeySpan> recoverClose(key_detector_result result, const std::vector<KeySpan>& raw, int g)
{
    const std::vector<timeline_segment> segments = makeSegments(raw);
    recover_single_class_close_modulation_from_raw(
        &result, segments.data(), int(segments.size()), g, kToken, kNominalCount, 0.0, 0.0f);
    return spansOf(result);
}

} // namespace

TEST(KeyDetectorEdgeRecovery, OnlyRawSegmentsOfEightTo36SecondsReturn)
{
    struct Case {
        const char* name;
        float length; // of the opening raw segment in D
        bool restored;
    };
    // Both limits are inclusive. D major gets 0.9 against 0.05 for C major, far above the
    // confidence and margin limits tested below, so the length alone decides.
    const Case cases[] = {
        {"7.9 s", 7.9f, false},
        {"8.0 s", 8.0f, true},
        {"36.0 s", 36.0f, true},
        {"36.1 s", 36.1f, false},
    };
    for (const Case& c : cases) {
        FreshSeam seam;
        seam.cached = KeyTimelineTestSeam::pair(kD, 0.9f, kC, 0.05f);
        const key_detector_result timeline = makeTimeline({{0, 100, kC}}, {kC, kG, kD});
        const auto after = recoverEdges(timeline, {{0, c.length, kD}, {c.length, 100, kC}}, kC);
        const std::vector<KeySpan> expected = c.restored ? std::vector<KeySpan>{{0, c.length, kD}, {c.length, 100, kC}}
                                                         : std::vector<KeySpan>{{0, 100, kC}};
        EXPECT_EQ(after, expected) << c.name;
    }
}

TEST(KeyDetectorEdgeRecovery, Thresholds)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> raw;
        std::vector<int> ranking;
        // A count of 3 leaves D major out of the candidates altogether, which brings in the
        // stricter limits for an absent class.
        int candidateCount;
        std::vector<float> answer;
        bool restored;
    };
    const std::vector<KeySpan> openingD = {{0, 20, kD}, {20, 100, kC}};
    const std::vector<KeySpan> closingD = {{0, 80, kC}, {80, 100, kD}};
    // The margin is the returning key's confidence less the current key's. For a ranked edge 0.56
    // - 0.15 = 0.41 passes 0.40 and 0.56 - 0.17 = 0.39 fails. For an absent class 0.77 - 0.10 =
    // 0.67 passes 0.58 and 0.80 - 0.23 = 0.57 fails. In the rank case D major sits at index 11 and
    // 0.71 misses 0.72 despite a margin of 0.66. A minor is refused even at 0.99.
    const Case cases[] = {
        {"ranked edge: 0.55 and 0.40", openingD, {kC, kD}, 24, KeyTimelineTestSeam::pair(kD, 0.56f, kC, 0.15f), true},
        {"ranked edge, margin short", openingD, {kC, kD}, 24, KeyTimelineTestSeam::pair(kD, 0.56f, kC, 0.17f), false},
        {"absent class at an edge: 0.76 and 0.58", closingD, {kC, kG, kF}, 3,
            KeyTimelineTestSeam::pair(kD, 0.77f, kC, 0.1f), true},
        {"absent class, confidence short", closingD, {kC, kG, kF}, 3, KeyTimelineTestSeam::pair(kD, 0.75f, kC, 0.1f),
            false},
        {"absent class, margin short", closingD, {kC, kG, kF}, 3, KeyTimelineTestSeam::pair(kD, 0.8f, kC, 0.23f),
            false},
        {"rank above 10: 0.72 and 0.55", openingD, {kC, 1, 4, 5, 6, 7, 8, 9, 10, 11, 13, kD}, 24,
            KeyTimelineTestSeam::pair(kD, 0.71f, kC, 0.05f), false},
        {"the audio names another key", openingD, {kC, kD}, 24, KeyTimelineTestSeam::pair(kG, 0.9f, kC, 0.05f), false},
        {"the relative of the current key never returns", {{0, 20, kAm}, {20, 100, kC}}, {kC, kAm}, 24,
            KeyTimelineTestSeam::pair(kAm, 0.99f, kC, 0.0f), false},
    };
    for (const Case& c : cases) {
        FreshSeam seam;
        seam.cached = c.answer;
        key_detector_result timeline = makeTimeline({{0, 100, kC}}, c.ranking);
        timeline.candidate_count = c.candidateCount;
        const auto after = recoverEdges(timeline, c.raw, kC);
        // Two spans mean that the edge segment came back; one means that the timeline kept its
        // single C major segment.
        EXPECT_EQ(after.size() == 2, c.restored) << c.name << ::testing::PrintToString(after);
    }
}

TEST(KeyDetectorEdgeRecovery, SandwichedSegmentsNeedSupportOrTheGlobalKey)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> timeline;
        std::vector<KeySpan> raw;
        std::vector<KeySpan> after;
    };
    // The audio backs the middle segment in each case, so only its surroundings decide. F major
    // has no other segment in the first timeline and stays out. C major returns as the global key.
    // In the last case F major already stands at 0 to 20 and 80 to 100 s, which supports it on
    // both sides.
    const Case cases[] = {
        {"unsupported interior key", {{0, 100, kC}}, {{0, 40, kC}, {40, 60, kF}, {60, 100, kC}}, {{0, 100, kC}}},
        {"the global key between two others", {{0, 100, kF}}, {{0, 40, kF}, {40, 60, kC}, {60, 100, kF}},
            {{0, 40, kF}, {40, 60, kC}, {60, 100, kF}}},
        {"supported on both sides", {{0, 20, kF}, {20, 80, kC}, {80, 100, kF}},
            {{0, 40, kC}, {40, 60, kF}, {60, 100, kC}},
            {{0, 20, kF}, {20, 40, kC}, {40, 60, kF}, {60, 80, kC}, {80, 100, kF}}},
    };
    for (const Case& c : cases) {
        FreshSeam seam;
        const KeySpan& middle = c.raw[1];
        // The middle key is named only for a slice with exactly the raw segment's bounds; any
        // other slice answers G major and would block the recovery. The expression kC + kF -
        // middle.c picks the other of the two keys: 0 + 5 - 5 = 0 for F major.
        seam.answerFor = [middle](float s, float e) {
            return std::abs(s - middle.start) < 0.01f && std::abs(e - middle.end) < 0.01f
                ? KeyTimelineTestSeam::pair(middle.c, 0.9f, kC + kF - middle.c, 0.05f)
                : KeyTimelineTestSeam::confident(kG, 0.9f);
        };
        EXPECT_EQ(recoverEdges(makeTimeline(c.timeline, {kC, kF}), c.raw, kC), c.after) << c.name;
    }
}

TEST(KeyDetectorEdgeRecovery, NothingWithoutAudioOrRaw)
{
    FreshSeam seam;
    seam.cached = KeyTimelineTestSeam::pair(kD, 0.9f, kC, 0.05f);
    key_detector_result result = makeTimeline({{0, 100, kC}}, {kC, kD});
    const std::vector<timeline_segment> raw = makeSegments({{0, 20, kD}, {20, 100, kC}});
    // Each call lacks one requirement: the signal, enough samples, raw segments, or a result. All
    // must return before asking the seam, and because none may alter the timeline, one result
    // serves them all.
    recover_strong_edge_or_sandwich_raw_segments(&result, raw.data(), 2, kC, nullptr, kNominalCount, 0.0, 0.0f);
    recover_strong_edge_or_sandwich_raw_segments(&result, raw.data(), 2, kC, kToken, 4095, 0.0, 0.0f);
    recover_strong_edge_or_sandwich_raw_segments(&result, raw.data(), 0, kC, kToken, kNominalCount, 0.0, 0.0f);
    recover_strong_edge_or_sandwich_raw_segments(nullptr, raw.data(), 2, kC, kToken, kNominalCount, 0.0, 0.0f);
    EXPECT_EQ(seam.calls(), 0);
    EXPECT_EQ(spansOf(result), (std::vector<KeySpan>{{0, 100, kC}}));
}

TEST(KeyDetectorCloseRecovery, AParallelKeyReturnsByItsMargin)
{
    // Raw C (40 s), C minor (confidence 0.92), C (30 s); the audio gives C minor 0.6, margin 0.45.
    struct Case {
        const char* name;
        float length;
        std::vector<KeySpan> after;
    };
    // The margin of 0.45 lies between the two limits, so one second of length decides. With 19 s
    // the stretch ends at 40 + 19 = 59 and the timeline at 89.
    const Case cases[] = {
        {"20 s needs a margin of 0.5", 20.0f, {{0, 90, kC}}},
        {"19 s needs 0.42", 19.0f, {{0, 40, kC}, {40, 59, kCm}, {59, 89, kC}}},
    };
    for (const Case& c : cases) {
        FreshSeam seam;
        seam.cached = KeyTimelineTestSeam::pair(kCm, 0.6f, kC, 0.15f);
        const float end = 40.0f + c.length;
        key_detector_result timeline = makeTimeline({{0, end + 30.0f, kC}});
        const auto after
            = recoverClose(timeline, {{0, 40, kC, 0.9f}, {40, end, kCm, 0.92f}, {end, end + 30.0f, kC, 0.9f}}, kC);
        EXPECT_EQ(after, c.after) << c.name;
        if (after.size() == 3) {
            // The restored segment carries the confidence from the audio, 0.6, and not the raw
            // 0.92.
            EXPECT_FLOAT_EQ(after[1].confidence, 0.6f);
        }
    }
}

TEST(KeyDetectorCloseRecovery, OnlyForOneSegmentAndTwoOrThreeRawSegments)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> timeline;
        std::vector<KeySpan> raw;
        bool asks;
    };
    // Each refused case breaks one condition that must be checked before the audio is consulted.
    // The limits themselves matter: a raw confidence of 0.89 is too low, and a closing C major of
    // exactly 8 s is too short. The last case passes them all and reaches the seam.
    const Case cases[] = {
        {"two segments", {{0, 40, kC}, {40, 89, kG}}, {{0, 40, kC}, {40, 59, kCm, 0.95f}, {59, 89, kC}}, false},
        {"one raw segment", {{0, 89, kC}}, {{0, 89, kC}}, false},
        {"four raw segments", {{0, 99, kC}}, {{0, 40, kC}, {40, 59, kCm, 0.95f}, {59, 89, kC}, {89, 99, kG, 0.95f}},
            false},
        {"a raw confidence under 0.9", {{0, 89, kC}}, {{0, 40, kC}, {40, 59, kCm, 0.89f}, {59, 89, kC}}, false},
        {"not a close key", {{0, 89, kC}}, {{0, 40, kC}, {40, 59, kG, 0.95f}, {59, 89, kC}}, false},
        {"a whole tone in the middle of three", {{0, 89, kC}}, {{0, 40, kC}, {40, 59, kD, 0.95f}, {59, 89, kC}}, false},
        {"a closing return of 8 s or less", {{0, 68, kC}}, {{0, 40, kC}, {40, 60, kCm, 0.95f}, {60, 68, kC}}, false},
        {"a minor third away", {{0, 89, kC}}, {{0, 40, kC}, {40, 59, kEb, 0.95f}, {59, 89, kC}}, true},
    };
    for (const Case& c : cases) {
        FreshSeam seam;
        seam.cached = KeyTimelineTestSeam::pair(kCm, 0.6f, kC, 0.15f);
        // The returned spans are ignored; only whether a question was asked matters here, since
        // the seam answers C minor even for the E flat case.
        recoverClose(makeTimeline(c.timeline), c.raw, kC);
        EXPECT_EQ(seam.calls() > 0, c.asks) << c.name;
    }
}

TEST(KeyDetectorCloseRecovery, ShortStretchesAreWidenedForTheCheckAndTheRestore)
{
    // A 7 s interior C minor: verified over 38-49 (2 s each side), restored over 35-48 (5 s
    // before, 1 s after).
    FreshSeam seam;
    seam.cached = KeyTimelineTestSeam::pair(kCm, 0.7f, kC, 0.1f);
    const auto after
        = recoverClose(makeTimeline({{0, 77, kC}}), {{0, 40, kC, 0.9f}, {40, 47, kCm, 0.95f}, {47, 77, kC, 0.9f}}, kC);
    // One question is enough: the wider stretch that is restored is not checked again. The
    // assertion also protects the indexing below.
    ASSERT_EQ(seam.calls(), 1);
    EXPECT_FLOAT_EQ(seam.asked[0].start, 38.0f);
    EXPECT_FLOAT_EQ(seam.asked[0].end, 49.0f);
    // The added seconds are taken from the neighbours: the opening C major now ends at 35 instead
    // of 40 and the closing one starts at 48 instead of 47.
    EXPECT_EQ(after, (std::vector<KeySpan>{{0, 35, kC}, {35, 48, kCm}, {48, 77, kC}}));
}

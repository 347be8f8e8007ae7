// Timeline clean-up passes, and the audio passes driven through the slice seam: crossings, the late
// single-key recovery, dense short modulations and the global-key opening.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "analysis/key/key_detector/KeyTimelineTestSupport.h"
#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Majors use the pitch class of the tonic, 0 to 11, and minors sit twelve higher: C minor is 0 +
// 12 = 12 and A minor is 9 + 12 = 21. The bare 16 in the cases below is therefore E minor, 4 + 12.
// Parallel keys such as C and C minor differ by exactly 12.
constexpr int kC = 0;
constexpr int kDb = 1;
constexpr int kD = 2;
constexpr int kE = 4;
constexpr int kG = 7;
constexpr int kA = 9;
constexpr int kCm = 12;
constexpr int kAm = 21;

// Stands in for the samples. It holds one element while the count beside it claims 400 * 22050 =
// 8,820,000, so a pass that read samples through this pointer would run off the array. The tests
// rely on the seam answering for each slice instead.
const double kToken[1] = {0.0};
constexpr uint64_t kNominalCount = 400 * 22050;

// Answers `inside` for slices within [start, end] (half a second of slack), `outside` otherwise.
std::function<std::vector<float>(float, float)> regionAnswer(
    float start, float end, std::vector<float> inside, std::vector<float> outside)
{
    // The test is containment, not overlap. For a region of 150 to 165, a slice of 149.5 to 165.5
    // still gets `inside`, while 149 to 165 gets `outside`. Capturing by value matters because the
    // returned function outlives the parameters.
    return [=](float s, float e) { return s >= start - 0.5f && e <= end + 0.5f ? inside : outside; };
}

} // namespace

TEST(KeyDetectorTimelineCleanup, MicroIslandsBetweenOneKey)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> before;
        std::vector<KeySpan> after;
    };
    // The limit is inclusive: 27 - 20 = 7.0 s goes, 7.5 s stays. In the chained case, absorbing 20
    // to 23 leaves C major from 0 to 26, and the next G major island then sits between two C major
    // segments and goes too. A single pass that did not look again after merging could miss it.
    const Case cases[] = {
        {"7.0 s absorbed", {{0, 20, kC}, {20, 27, kG}, {27, 50, kC}}, {{0, 50, kC}}},
        {"7.5 s kept", {{0, 20, kC}, {20, 27.5f, kG}, {27.5f, 50, kC}},
            {{0, 20, kC}, {20, 27.5f, kG}, {27.5f, 50, kC}}},
        {"different neighbours", {{0, 20, kC}, {20, 25, kG}, {25, 50, kD}}, {{0, 20, kC}, {20, 25, kG}, {25, 50, kD}}},
        {"an absorption can make another island", {{0, 20, kC}, {20, 23, kG}, {23, 26, kC}, {26, 29, kG}, {29, 50, kC}},
            {{0, 50, kC}}},
        {"two segments", {{0, 5, kC}, {5, 10, kG}}, {{0, 5, kC}, {5, 10, kG}}},
    };
    for (const Case& c : cases) {
        key_detector_result result = makeTimeline(c.before);
        absorb_same_neighbor_micro_islands(&result, 7.0f);
        EXPECT_EQ(spansOf(result), c.after) << c.name;
    }
    // No assertion follows; the call passes simply by returning on a null timeline.
    absorb_same_neighbor_micro_islands(nullptr, 7.0f);
}

TEST(KeyDetectorTimelineCleanup, ShortGlobalTailJoinsThePreviousKey)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> before;
        std::vector<KeySpan> after;
    };
    // Two lengths decide. The global tail may last 10 s but not 11 s, and the segment before it
    // must last at least 18 s, since 17 s is refused. The two refusals vary one length at a time:
    // 11 s follows a 20 s segment, and the 17 s segment is followed by a 9 s tail that would
    // otherwise be short enough.
    const Case cases[] = {
        {"9 s after 20 s", {{0, 30, kC}, {30, 50, kG}, {50, 59, kC}}, {{0, 30, kC}, {30, 59, kG}}},
        {"10 s after 18 s", {{0, 30, kC}, {30, 48, kG}, {48, 58, kC}}, {{0, 30, kC}, {30, 58, kG}}},
        {"11 s", {{0, 30, kC}, {30, 50, kG}, {50, 61, kC}}, {{0, 30, kC}, {30, 50, kG}, {50, 61, kC}}},
        {"after 17 s", {{0, 30, kC}, {30, 47, kG}, {47, 56, kC}}, {{0, 30, kC}, {30, 47, kG}, {47, 56, kC}}},
        {"a tail in another key", {{0, 30, kC}, {30, 50, kG}, {50, 59, kD}}, {{0, 30, kC}, {30, 50, kG}, {50, 59, kD}}},
        {"one segment", {{0, 9, kC}}, {{0, 9, kC}}},
    };
    for (const Case& c : cases) {
        key_detector_result result = makeTimeline(c.before);
        absorb_short_global_tail_into_previous_modulation(&result, kC);
        EXPECT_EQ(spansOf(result), c.after) << c.name;
    }
    // The differing confidences show which value survives the merge. A duration-weighted mean
    // would give (20 * 0.9 + 9 * 0.5) / 29, about 0.78, so 0.9 proves that the tail's 0.5 is
    // dropped rather than blended in.
    key_detector_result result = makeTimeline({{0, 30, kC}, {30, 50, kG, 0.9f}, {50, 59, kC, 0.5f}});
    absorb_short_global_tail_into_previous_modulation(&result, kC);
    EXPECT_FLOAT_EQ(result.segments[1].confidence, 0.9f) << "the tail takes the modulation's confidence";
}

TEST(KeyDetectorTimelineCleanup, BridgesBetweenParallelModesAreSplit)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> before;
        std::vector<KeySpan> after;
    };
    // A bridge is cut at its midpoint and each half joins its neighbour: 30 to 40 is cut at 35, 30
    // to 54 at 42. Lengths of 4 s and 24 s are both still accepted. The last case runs the pass
    // over a minor-to-major bridge as well, where 60 to 70 is cut at 65, and shows that one call
    // handles several bridges.
    const Case cases[] = {
        {"10 s of a third key", {{0, 30, kC}, {30, 40, kG}, {40, 70, kCm}}, {{0, 35, kC}, {35, 70, kCm}}},
        {"4 s", {{0, 30, kC}, {30, 34, kG}, {34, 70, kCm}}, {{0, 32, kC}, {32, 70, kCm}}},
        {"24 s", {{0, 30, kC}, {30, 54, kG}, {54, 70, kCm}}, {{0, 42, kC}, {42, 70, kCm}}},
        {"under 4 s", {{0, 30, kC}, {30, 33.9f, kG}, {33.9f, 70, kCm}},
            {{0, 30, kC}, {30, 33.9f, kG}, {33.9f, 70, kCm}}},
        {"over 24 s", {{0, 30, kC}, {30, 54.5f, kG}, {54.5f, 70, kCm}},
            {{0, 30, kC}, {30, 54.5f, kG}, {54.5f, 70, kCm}}},
        {"relative neighbours", {{0, 30, kC}, {30, 40, kG}, {40, 70, kAm}}, {{0, 30, kC}, {30, 40, kG}, {40, 70, kAm}}},
        {"two bridges", {{0, 30, kC}, {30, 40, kG}, {40, 60, kCm}, {60, 70, kE}, {70, 90, kC}},
            {{0, 35, kC}, {35, 65, kCm}, {65, 90, kC}}},
    };
    for (const Case& c : cases) {
        key_detector_result result = makeTimeline(c.before);
        split_bridges_between_parallel_modes(&result);
        EXPECT_EQ(spansOf(result), c.after) << c.name;
    }
}

TEST(KeyDetectorTimelineCleanup, AFullTimelineGivesTheWholeBridgeToTheLeft)
{
    std::vector<KeySpan> spans = {{0, 30, kC}, {30, 40, kG}, {40, 70, kCm}};
    // Fills the timeline with 124 ten-second segments from 70 s to 1310 s. D major and E major
    // alternate so that neighbours cannot merge, and neither is parallel to the other or to C
    // minor, so the only bridge is the one at 30 s.
    for (int i = 0; i < 124; ++i) {
        spans.push_back({70.0f + 10.0f * float(i), 80.0f + 10.0f * float(i), i % 2 == 0 ? kD : kE});
    }
    key_detector_result result = makeTimeline(spans);
    ASSERT_EQ(result.segment_count, 127);
    split_bridges_between_parallel_modes(&result);
    // A midpoint split would also end at 126 segments, because both halves merge away. The count
    // alone does not show which path ran; the boundary at 40 instead of 35 does.
    EXPECT_EQ(result.segment_count, 126);
    EXPECT_EQ(spansOf(result)[0], (KeySpan{0, 40, kC}));
    EXPECT_EQ(spansOf(result)[1], (KeySpan{40, 70, kCm}));
}

TEST(KeyDetectorTimelineRecovery, BoundariesMoveToTheCrossing)
{
    // The audio changes from the left key to the right key at `change`; a slice's confidences are the
    // shares of it on either side.
    struct Case {
        const char* name;
        std::vector<KeySpan> before;
        float change;
        float expected; // boundary afterwards
    };
    // Each refused case breaks one condition. The change at 46.5 lies 6.5 s from the boundary, C
    // major and C minor share a tonic, and the segment from 40 to 47.9 lasts only 7.9 s.
    const Case cases[] = {
        {"three seconds late", {{0, 40, kC}, {40, 80, kG}}, 43, 43},
        {"between probes", {{0, 40, kC}, {40, 80, kG}}, 37.5f, 37.5f},
        {"over five seconds away", {{0, 40, kC}, {40, 80, kG}}, 46.5f, 40},
        {"same tonic", {{0, 40, kC}, {40, 80, kCm}}, 43, 40},
        {"a side under 8 s", {{0, 40, kC}, {40, 47.9f, kG}, {47.9f, 90, kD}}, 43, 40},
    };
    for (const Case& c : cases) {
        const int left = c.before[0].c;
        const int right = c.before[1].c;
        KeyTimelineTestSeam seam;
        seam.answerFor = [&](float s, float e) {
            std::vector<float> out(24, 0.0f);
            // Share of the slice that lies after the change. With the change at 43, a slice from
            // 40 to 48 gives (48 - 43) / 8 = 0.625 to the right key and 0.375 to the left. A slice
            // wholly after the change gives 1; one wholly before it goes negative and is clamped
            // to 0. The shares are equal when the change sits in the middle of the slice, which is
            // the crossing the pass looks for.
            const float after = std::clamp((e - std::max(s, c.change)) / (e - s), 0.0f, 1.0f);
            out[size_t(right)] = after;
            out[size_t(left)] = 1.0f - after;
            return out;
        };
        // The cases query similar times through the same sample pointer but expect different
        // answers, so slices remembered from an earlier case must not leak into this one.
        invalidate_timeline_slice_cache();
        key_detector_result result = makeTimeline(c.before);
        refine_timeline_boundaries_by_local_crossing(&result, kToken, kNominalCount, 0.0, 0.0f);
        // The share moves linearly while a slice slides across the change, so interpolation can
        // land on 37.5 itself. The tight tolerance rejects a result rounded to the nearest probe.
        EXPECT_NEAR(result.segments[0].end_seconds, c.expected, 1e-4) << c.name;
        // Both sides of the boundary have to move together, or the timeline would gain a gap or an
        // overlap.
        EXPECT_EQ(result.segments[1].start_seconds, result.segments[0].end_seconds) << c.name;
        // The same-tonic and short-side cases must be refused from the timeline alone, before a
        // slice is analysed. The 46.5 case is left out because the pass has to listen before it
        // can tell that no crossing is within reach.
        if (c.expected == 40 && c.change != 46.5f) {
            EXPECT_EQ(seam.calls(), 0) << c.name;
        }
    }
    // Null samples and a count of 4095 both leave the boundary exactly where it was. No seam is
    // alive here, since those above ended with their loop iterations.
    key_detector_result result = makeTimeline({{0, 40, kC}, {40, 80, kG}});
    refine_timeline_boundaries_by_local_crossing(&result, nullptr, kNominalCount, 0.0, 0.0f);
    refine_timeline_boundaries_by_local_crossing(&result, kToken, 4095, 0.0, 0.0f);
    EXPECT_EQ(result.segments[0].end_seconds, 40.0f);
}

TEST(KeyDetectorTimelineRecovery, LateSingleKeyModulation)
{
    struct Case {
        const char* name;
        int G;
        float end; // of the track
        float regionStart;
        float regionEnd;
        int region; // class the audio names inside the region
        bool recovered;
    };
    // Only the first case meets all the conditions: a major global key, a region late in a long
    // track with 35 s left after it, and a fifth above the global key. The others each put one
    // obstacle in the way; the region ending at 185, for instance, leaves just 15 s.
    const Case cases[] = {
        {"G major late in C major", kC, 200, 150, 165, kG, true},
        {"E minor maps to G major, which the slice itself must then name", kC, 200, 150, 165, 16, false},
        {"in the middle of the track", kC, 200, 100, 115, kG, false},
        {"too close to the end", kC, 200, 165, 185, kG, false},
        {"a 47 s track", kC, 47, 36, 44, kG, false},
        {"a minor track", kAm, 200, 150, 165, 16, false},
        {"not a plausible short modulation", kC, 200, 150, 165, kD, false},
    };
    for (const Case& c : cases) {
        KeyTimelineTestSeam seam;
        seam.answerFor = regionAnswer(c.regionStart, c.regionEnd, KeyTimelineTestSeam::confident(c.region, 0.8f),
            KeyTimelineTestSeam::confident(c.G, 0.8f));
        invalidate_timeline_slice_cache();
        // The timeline starts as one segment in the global key, so a recovery has to cut it in
        // three: 0 to 150, 150 to 165 and 165 to 200 in the first case.
        key_detector_result result = makeTimeline({{0, c.end, c.G}}, {c.G, kG, 16});
        recover_single_class_strong_modulations(&result, kToken, kNominalCount, 0.0, 0.0f, c.G);
        const int expectedClass = c.region == 16 ? kG : c.region;
        const std::vector<KeySpan> expected = c.recovered
            ? std::vector<KeySpan>{{0, c.regionStart, c.G}, {c.regionStart, c.regionEnd, expectedClass},
                {c.regionEnd, c.end, c.G}}
            : std::vector<KeySpan>{{0, c.end, c.G}};
        EXPECT_EQ(spansOf(result), expected) << c.name;
        // A minor global key or a track under 48 s rules the pass out before it asks for audio.
        // The other refusals may cost slices, so their call count is not checked.
        if (c.G >= 12 || c.end < 48) {
            EXPECT_EQ(seam.calls(), 0) << c.name;
        }
    }
}

TEST(KeyDetectorTimelineRecovery, DenseShortModulations)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> before;
        std::vector<int> ranking;
        int region;
        float confidence;
        std::vector<KeySpan> after;
    };
    const std::vector<KeySpan> twoKeys = {{0, 100, kC}, {100, 200, kG}};
    const Case cases[] = {
        {"a confident key ranked third", twoKeys, {kC, kG, kD}, kD, 0.9f,
            {{0, 40, kC}, {40, 52, kD}, {52, 100, kC}, {100, 200, kG}}},
        {"a key ranked fifth, heard twice", twoKeys, {kC, kG, 3, 5, kD}, kD, 0.9f,
            {{0, 40, kC}, {40, 52, kD}, {52, 100, kC}, {100, 200, kG}}},
        {"not confident enough", twoKeys, {kC, kG, kD}, kD, 0.65f, twoKeys},
        {"the relative of the current key", twoKeys, {kC, kG, kAm}, kAm, 0.9f, twoKeys},
        {"a timeline of one segment", {{0, 200, kG}}, {kC, kG, kD}, kD, 0.9f, {{0, 200, kG}}},
        {"only the global family", {{0, 100, kC}, {100, 200, kAm}}, {kC, kG, kD}, kD, 0.9f,
            {{0, 100, kC}, {100, 200, kAm}}},
    };
    for (const Case& c : cases) {
        KeyTimelineTestSeam seam;
        // Outside the region the seam names C major, even over the G major half. The unchanged
        // segment from 100 to 200 therefore also shows that this pass does not hand an existing
        // modulation back to the global key.
        seam.answerFor = regionAnswer(
            40, 52, KeyTimelineTestSeam::confident(c.region, c.confidence), KeyTimelineTestSeam::confident(kC, 0.6f));
        invalidate_timeline_slice_cache();
        key_detector_result result = makeTimeline(c.before, c.ranking);
        recover_dense_short_timeline_modulations(&result, kToken, kNominalCount, 0.0, 0.0f, kC);
        EXPECT_EQ(spansOf(result), c.after) << c.name;
    }
}

TEST(KeyDetectorTimelineRecovery, DenseChromaticStepAcrossAChange)
{
    // D flat major between C major and D major: a step, accepted although it ranks low.
    KeyTimelineTestSeam seam;
    // The region straddles the boundary at 100, so the new segment takes 6 s from each side. D
    // flat is not among the ranked keys, and its 0.6 is below the 0.65 that DenseShortModulations
    // refuses for D major.
    seam.answerFor = regionAnswer(
        94, 106, KeyTimelineTestSeam::pair(kDb, 0.6f, kC, 0.05f), KeyTimelineTestSeam::confident(kC, 0.6f));
    invalidate_timeline_slice_cache();
    key_detector_result result = makeTimeline({{0, 100, kC}, {100, 200, kD}}, {kC, kD});
    recover_dense_short_timeline_modulations(&result, kToken, kNominalCount, 0.0, 0.0f, kC);
    EXPECT_EQ(spansOf(result), (std::vector<KeySpan>{{0, 94, kC}, {94, 106, kDb}, {106, 200, kD}}));
}

TEST(KeyDetectorTimelineRecovery, StrongGlobalOpening)
{
    struct Case {
        const char* name;
        float firstEnd;
        float g8; // confidence of C major in the 8 s opening slice
        std::vector<KeySpan> after;
    };
    const Case cases[] = {
        {"the shortest confident slice wins", 30, 0.9f, {{0, 8, kC}, {8, 30, kA}, {30, 100, kC}}},
        {"the 8 s slice not sure enough", 30, 0.57f, {{0, 10, kC}, {10, 30, kA}, {30, 100, kC}}},
        {"a first segment under 20 s", 19.9f, 0.9f, {{0, 19.9f, kA}, {19.9f, 100, kC}}},
    };
    for (const Case& c : cases) {
        KeyTimelineTestSeam seam;
        seam.answerFor = [&](float s, float e) {
            // Separates the 8 s slice from the longer ones, which hold C major at 0.9. With 0.57
            // in the short slice the pass has to move on, and the opening then ends at 10 s
            // instead of 8.
            if (e - s < 9.0f) {
                return KeyTimelineTestSeam::pair(kC, c.g8, kA, 0.0f);
            }
            return KeyTimelineTestSeam::pair(kC, 0.9f, kA, 0.0f);
        };
        invalidate_timeline_slice_cache();
        key_detector_result result = makeTimeline({{0, c.firstEnd, kA}, {c.firstEnd, 100, kC}}, {kC});
        recover_strong_global_opening_slice(&result, kToken, kNominalCount, 0.0, 0.0f, kC);
        EXPECT_EQ(spansOf(result), c.after) << c.name;
        // A first segment of 19.9 s is refused on length alone, without analysing a slice.
        if (c.firstEnd < 20) {
            EXPECT_EQ(seam.calls(), 0);
        }
    }
    // An opening in the relative key is left alone.
    KeyTimelineTestSeam seam;
    // At 30 s this opening is as long as those recovered above, so length is not what spares it.
    key_detector_result result = makeTimeline({{0, 30, kAm}, {30, 100, kC}}, {kC});
    recover_strong_global_opening_slice(&result, kToken, kNominalCount, 0.0, 0.0f, kC);
    EXPECT_EQ(spansOf(result), (std::vector<KeySpan>{{0, 30, kAm}, {30, 100, kC}}));
}

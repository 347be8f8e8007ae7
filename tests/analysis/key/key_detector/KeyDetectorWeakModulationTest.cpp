// Weak-modulation suppression: which keys of a timeline go back to the global key, the class
// summary it judges by, and the collapse it uses.

#include <gtest/gtest.h>

#include <vector>

#include "analysis/key/key_detector/KeyTimelineTestSupport.h"
#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Minor classes are the major ones plus 12, which makes 23 the last valid class. The 24 used in
// ClassStatistics lies just past the end.
constexpr int kC = 0;
constexpr int kD = 2;
constexpr int kE = 4;
constexpr int kF = 5;
constexpr int kG = 7;
constexpr int kCm = 12;
constexpr int kAm = 21;

} // namespace

TEST(KeyDetectorWeakModulation, ClassStatistics)
{
    // The two G major segments last 10 s each, giving (0.5 + 0) / 2 = 0.25, and the C major ones
    // 30 s each, giving (0.9 + 0.3) / 2 = 0.6. With equal lengths, weighting by duration changes
    // neither mean. Class 24 has no slot in the 24-entry array and must be skipped, or it would be
    // written past the end.
    const key_detector_result result = makeTimeline({{0, 10, kG, 0.5f}, {10, 40, kC, 0.9f}, {40, 50, kG, -0.4f},
        {50, 50, kE, 0.9f}, {50, 60, 24, 0.9f}, {60, 90, kC, 0.3f}});
    timeline_class_stats stats[24];
    collect_timeline_class_stats(&result, stats);
    EXPECT_FLOAT_EQ(stats[kG].total_seconds, 20.0f);
    EXPECT_FLOAT_EQ(stats[kG].longest_seconds, 10.0f);
    EXPECT_FLOAT_EQ(stats[kG].mean_confidence, 0.25f) << "a negative confidence counts as 0";
    EXPECT_EQ(stats[kG].occurrences, 2);
    EXPECT_EQ(stats[kG].touches_start, 1);
    EXPECT_EQ(stats[kG].touches_end, 0);
    EXPECT_FLOAT_EQ(stats[kC].mean_confidence, 0.6f);
    EXPECT_EQ(stats[kC].touches_end, 1);
    EXPECT_EQ(stats[kE].occurrences, 0) << "an empty segment is not counted";

    // The array still holds the figures from the first call, so the zeros prove that a null
    // timeline clears it rather than leaving old values behind.
    collect_timeline_class_stats(nullptr, stats);
    EXPECT_EQ(stats[kC].occurrences, 0);
    EXPECT_EQ(stats[kG].total_seconds, 0.0f);
}

TEST(KeyDetectorWeakModulation, CollapseTakesTheGlobalCandidatesValues)
{
    // C major is listed second on purpose: taking the first candidate's values by mistake would
    // show up in the checks on index 1.
    key_detector_result result = makeTimeline({{0, 10, kG}, {10, 40, kD}}, {kD, kC}, 0.6f);
    collapse_timeline_class_to_global(&result, kC, kG);
    ASSERT_EQ(spansOf(result), (std::vector<KeySpan>{{0, 10, kC}, {10, 40, kD}}));
    EXPECT_FLOAT_EQ(result.segments[0].confidence, result.candidates[1].confidence);
    EXPECT_FLOAT_EQ(result.segments[0].score, result.candidates[1].score);

    // A global key outside the candidate list borrows the first candidate's values.
    key_detector_result outside = makeTimeline({{0, 10, kG}, {10, 40, kD}}, {kD, kG, kC}, 0.6f);
    // Shortening the count hides C major, whose entry stays in the array at index 2. The lookup
    // has to respect the count and fall back to index 0.
    outside.candidate_count = 2;
    collapse_timeline_class_to_global(&outside, kC, kG);
    EXPECT_FLOAT_EQ(outside.segments[0].score, outside.candidates[0].score);
    // Collapsing the global key into itself changes nothing.
    collapse_timeline_class_to_global(&outside, kC, kC);
    EXPECT_EQ(outside.segment_count, 2);
    // Segments that meet a segment of the global key merge with it.
    key_detector_result merging = makeTimeline({{0, 10, kG}, {10, 40, kC}, {40, 50, kG}}, {kC});
    collapse_timeline_class_to_global(&merging, kC, kG);
    EXPECT_EQ(spansOf(merging), (std::vector<KeySpan>{{0, 50, kC}}));
}

TEST(KeyDetectorWeakModulation, WhichKeysGoBack)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> timeline;
        std::vector<int> ranking;
        int candidateCount;
        bool kept; // the timeline stays as it is; otherwise it becomes one C major segment
    };
    // Most cases come in pairs on either side of a limit: 32 s against 31.9 s, 6 s against 5.9 s,
    // 0.6 against 0.59. For the parallel key, a seventh of 200 s is about 28.6 s; 20 + 10 = 30 s
    // stays, while 17 + 10 = 27 s, also ranked lower, goes back. Length and confidence are not
    // enough by themselves: a 15 s ending at 0.61 goes back in E major but stays a semitone above
    // the global key.
    const Case cases[] = {
        {"the relative minor, however strong", {{0, 50, kC, 0.9f}, {50, 200, kAm, 0.99f}}, {kC, kAm}, 24, false},
        {"a strong end, absent from the candidates", {{0, 100, kC}, {100, 132, kE, 0.5f}}, {kC, kG, kD}, 3, true},
        {"the same 31.9 s long", {{0, 100, kC}, {100, 131.9f, kE, 0.5f}}, {kC, kG, kD}, 3, false},
        {"an opening of exactly 6 s", {{0, 6, kE}, {6, 100, kC}}, {kC, kE}, 24, true},
        {"an opening of 5.9 s", {{0, 5.9f, kE}, {5.9f, 100, kC}}, {kC, kE}, 24, false},
        {"two 10 s stretches of an absent key",
            {{0, 50, kC}, {50, 60, kE}, {60, 150, kC}, {150, 160, kE}, {160, 200, kC}}, {kC, kG, kD}, 3, false},
        {"the same key ranked second", {{0, 50, kC}, {50, 60, kE}, {60, 150, kC}, {150, 160, kE}, {160, 200, kC}},
            {kC, kE}, 24, true},
        {"a 15 s ending at 0.61", {{0, 100, kC}, {100, 115, kE, 0.61f}}, {kC, kE}, 24, false},
        {"a short ending a semitone up", {{0, 100, kC}, {100, 115, 1, 0.61f}}, {kC, 1}, 24, true},
        {"a 7.9 s island", {{0, 50, kC}, {50, 57.9f, kE, 0.9f}, {57.9f, 100, kC}}, {kC, kE}, 24, false},
        {"a weak 20 s island", {{0, 50, kC}, {50, 70, kE, 0.59f}, {70, 150, kC}}, {kC, kE}, 24, false},
        {"a confident 20 s island", {{0, 50, kC}, {50, 70, kE, 0.6f}, {70, 150, kC}}, {kC, kE}, 24, true},
        {"a repeated parallel key over a seventh of the track",
            {{0, 40, kC}, {40, 60, kCm, 0.6f}, {60, 100, kC}, {100, 110, kCm, 0.6f}, {110, 200, kC}}, {kC, kCm}, 24,
            true},
        {"the same under a seventh",
            {{0, 40, kC}, {40, 57, kCm, 0.6f}, {57, 100, kC}, {100, 110, kCm, 0.6f}, {110, 200, kC}}, {kC, 3, 6, kCm},
            24, false},
        {"a repeated fifth", {{0, 40, kC}, {40, 65, kG, 0.7f}, {65, 100, kC}, {100, 125, kG, 0.7f}, {125, 200, kC}},
            {kC, kG}, 24, true},
        {"a single fifth in the middle", {{0, 40, kC}, {40, 60, kG, 0.6f}, {60, 200, kC}}, {kC, kG}, 24, false},
        {"a long single fourth, low in the list", {{0, 40, kC}, {40, 80, kF, 0.7f}, {80, 200, kC}}, {kC, 1, 3, 6, kF},
            24, true},
    };
    for (const Case& c : cases) {
        key_detector_result result = makeTimeline(c.timeline, c.ranking);
        // A count of 3 ends the list after C, G and D major, which is what makes E major absent in
        // those cases.
        result.candidate_count = c.candidateCount;
        suppress_weak_timeline_modulations(&result, kC);
        std::vector<KeySpan> expected = c.timeline;
        if (!c.kept) {
            // One segment over the whole span is the right expectation only because each case
            // holds a single key besides C major. A case with two such keys, one kept and one not,
            // could not be expressed with this flag.
            expected = {{c.timeline.front().start, c.timeline.back().end, kC}};
        }
        EXPECT_EQ(spansOf(result), expected) << c.name;
    }
}

TEST(KeyDetectorWeakModulation, SweepsUntilNothingOrOneSegmentIsLeft)
{
    // The short D major opening goes first; the relative minor goes in the next sweep.
    key_detector_result result = makeTimeline({{0, 5, kD}, {5, 100, kC}, {100, 200, kAm}}, {kC});
    suppress_weak_timeline_modulations(&result, kC);
    EXPECT_EQ(spansOf(result), (std::vector<KeySpan>{{0, 200, kC}}));

    // Several weak keys are all returned.
    key_detector_result many
        = makeTimeline({{0, 5, kD}, {5, 50, kC}, {50, 53, kE}, {53, 100, kC}, {100, 104, kG}, {104, 150, kC}}, {kC});
    suppress_weak_timeline_modulations(&many, kC);
    EXPECT_EQ(spansOf(many), (std::vector<KeySpan>{{0, 150, kC}}));

    // A 5 s D major opening is returned to C major in the first timeline of this test; here it
    // survives because there is no other segment.
    key_detector_result one = makeTimeline({{0, 5, kD}}, {kC});
    suppress_weak_timeline_modulations(&one, kC);
    EXPECT_EQ(spansOf(one), (std::vector<KeySpan>{{0, 5, kD}})) << "one segment is left alone";
    suppress_weak_timeline_modulations(nullptr, kC);
}

// Key classes, labels, class relations and timeline segment operations of the key detector.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Checks the key detector's class arithmetic, label text and timeline operations on small values
// and hand-built results, with no audio involved. A class from 0 to 23 combines a tonic (class %
// 12) and a mode (minor from 12 up), and the relation, transition and timeline functions all work
// on that number. The helpers turn formatted labels into strings and build results whose segments
// stand in time order, which the merge and lookup functions then change or search. Many cases also
// pin down what happens with classes out of range, missing pointers and empty results.
std::string label(int tonic, int isMinor)
{
    char buffer[32];
    key_detector_format_label(tonic, isMinor, buffer, sizeof(buffer));
    return buffer;
}

std::string relativeLabel(int tonic, int isMinor)
{
    char buffer[32];
    key_detector_format_relative_label(tonic, isMinor, buffer, sizeof(buffer));
    return buffer;
}

timeline_segment segment(float start, float end, int c, float confidence = 0.5f, float score = -1.0f)
{
    timeline_segment s = {};
    s.start_seconds = start;
    s.end_seconds = end;
    // Goes through the setter so that class index, tonic and mode agree; filling in the index
    // alone would leave the other two at zero.
    set_timeline_segment_class(&s, c);
    s.confidence = confidence;
    s.score = score;
    return s;
}

key_detector_result resultWith(std::initializer_list<timeline_segment> segments)
{
    key_detector_result result = {};
    for (const timeline_segment& s : segments) {
        // Appends in the order given, so callers list segments by time; neighbours here are what
        // the merge treats as adjacent.
        result.segments[result.segment_count++] = s;
    }
    return result;
}

} // namespace

TEST(KeyDetectorModel, LabelsNameTonicAndMode)
{
    EXPECT_EQ(label(9, 1), "A minor");
    EXPECT_EQ(label(0, 0), "C major");
    EXPECT_EQ(label(10, 0), "Bb major");
    // Tonics are taken modulo 12 with a non-negative result: -1 becomes 11 (B), and 15 below
    // becomes 3 (Eb).
    EXPECT_EQ(label(-1, 0), "B major") << "negative tonics wrap";
    EXPECT_EQ(label(6, 2), "F# major") << "only 1 means minor";
    EXPECT_STREQ(key_detector_note_name(-1), "B");
    EXPECT_STREQ(key_detector_note_name(15), "Eb");
    // The relative major lies three semitones above a minor tonic, 9 + 3 = 12, which wraps to C.
    // From major it is three down, so C gives A minor.
    EXPECT_EQ(relativeLabel(9, 1), "C major");
    EXPECT_EQ(relativeLabel(0, 0), "A minor");
    EXPECT_EQ(relativeLabel(1, 1), "E major");
}

TEST(KeyDetectorModel, LabelFormattingTruncatesAndIgnoresMissingBuffers)
{
    char small[4];
    key_detector_format_label(9, 1, small, sizeof(small));
    // Four bytes hold three characters and the terminating zero, so the cut text is still a valid
    // string.
    EXPECT_STREQ(small, "A m");
    char untouched[4] = {'x', 'y', 'z', 0};
    // With a size of 0 there is no room even for the terminator, so not one byte may be written.
    key_detector_format_label(9, 1, untouched, 0);
    EXPECT_STREQ(untouched, "xyz");
    key_detector_format_label(9, 1, nullptr, 16);
    key_detector_format_relative_label(9, 1, nullptr, 16);
    int tonic = -7;
    // The result is tonic and mode together, so with one pointer null the other is left alone
    // instead of receiving half an answer.
    key_detector_relative_key(0, 0, &tonic, nullptr);
    EXPECT_EQ(tonic, -7) << "nothing is written when an out pointer is missing";
}

TEST(KeyDetectorModel, ReferenceAFollowsTuningOffset)
{
    EXPECT_FLOAT_EQ(key_detector_reference_a_hz(0.0f), 440.0f);
    // The offset is in semitones: 440 * 2^(0.3 / 12) is about 447.69 Hz.
    EXPECT_NEAR(key_detector_reference_a_hz(0.3f), 447.6911f, 1e-3);
    EXPECT_NEAR(key_detector_reference_a_hz(-0.5f), 427.4741f, 1e-3);
}

TEST(KeyDetectorModel, RelativeClassIndex)
{
    const struct {
        int c;
        int expected;
    } cases[] = {{0, 21}, {21, 0}, {24, -1}, {-1, -1}, {11, 20}, {14, 5}, {12, 3}};
    for (const auto& test : cases) {
        EXPECT_EQ(relative_class_index_for_class(test.c), test.expected) << test.c;
    }
}

TEST(KeyDetectorModel, ClassRelations)
{
    EXPECT_TRUE(class_is_relative_pair(0, 21));
    EXPECT_TRUE(class_is_relative_pair(21, 0));
    EXPECT_FALSE(class_is_relative_pair(0, 9));
    EXPECT_FALSE(class_is_relative_pair(0, 12));
    // Counts semitones the shorter way round the circle and ignores the mode, so it runs from 0 to
    // 6: 0 to 7 is 5, not 7, and 1 to 11 is 2.
    EXPECT_EQ(class_root_distance(0, 7), 5);
    EXPECT_EQ(class_root_distance(0, 18), 6);
    EXPECT_EQ(class_root_distance(1, 11), 2);
    EXPECT_EQ(class_root_distance(0, 24), -1);
    EXPECT_TRUE(class_is_parallel_modulation(2, 14));
    EXPECT_FALSE(class_is_parallel_modulation(2, 2));
    EXPECT_TRUE(class_is_close_modulation(0, 12));
    // A root distance of 3 counts as close only within one mode, which is why class 15 below, also
    // 3 away but minor, does not.
    EXPECT_TRUE(class_is_close_modulation(0, 3));
    EXPECT_FALSE(class_is_close_modulation(0, 4));
    EXPECT_FALSE(class_is_close_modulation(0, 15)) << "different tonic and mode";
    EXPECT_FALSE(class_is_suspicious_modulation(4, 4));
    // Relative keys share their notes and keys a fifth apart differ by one, so these changes are
    // easily mistaken for one another. Staying in the same class is not suspicious.
    EXPECT_TRUE(class_is_suspicious_modulation(0, 21));
    EXPECT_TRUE(class_is_suspicious_modulation(0, 5));
    EXPECT_TRUE(class_is_suspicious_modulation(0, 17)) << "root distance 5 in any mode";
    EXPECT_FALSE(class_is_suspicious_modulation(0, 16));
    EXPECT_TRUE(class_is_global_family(21, 0));
    // Two equal but invalid classes are still no family, so the range check has to come before the
    // comparison.
    EXPECT_FALSE(class_is_global_family(24, 24));
}

TEST(KeyDetectorModel, PlausibleShortModulationsOfCMajor)
{
    const struct {
        int c;
        bool expected;
    } cases[] = {
        {5, true}, {7, true}, {12, true}, {2, false}, {21, false}, {0, false}, {17, false}, {24, false}, {-1, false}};
    for (const auto& test : cases) {
        EXPECT_EQ(class_is_plausible_short_modulation(0, test.c), test.expected) << test.c;
    }
}

TEST(KeyDetectorModel, TransitionScores)
{
    const struct {
        int from, to;
        // Staying in a key is the only move that gains. Relative costs 0.18, parallel 0.22, root
        // distance 5 costs 0.30 in either mode (class 19 is G minor), and the remaining pairs here
        // 0.54. The order of the two classes makes no difference in the pairs tested both ways.
        float expected;
    } cases[] = {{3, 3, 0.14f}, {0, 12, -0.22f}, {0, 21, -0.18f}, {21, 0, -0.18f}, {0, 7, -0.30f}, {7, 0, -0.30f},
        {0, 5, -0.30f}, {0, 2, -0.54f}, {0, 19, -0.30f}, {0, 18, -0.54f}};
    for (const auto& test : cases) {
        EXPECT_FLOAT_EQ(timeline_transition_score(test.from, test.to), test.expected) << test.from << "->" << test.to;
    }
}

TEST(KeyDetectorModel, MergingAveragesPairwiseInTimeOrder)
{
    key_detector_result result = resultWith({segment(0, 1, 3, 0.2f), segment(1, 2, 3, 0.4f), segment(2, 3, 3, 0.8f)});
    merge_adjacent_timeline_segments(&result);
    ASSERT_EQ(result.segment_count, 1);
    // Each merge averages the running value with the next segment: (0.2 + 0.4) / 2 = 0.3, then
    // (0.3 + 0.8) / 2 = 0.55. A plain mean would be about 0.47, so later segments weigh more and
    // the order of merging matters.
    EXPECT_FLOAT_EQ(result.segments[0].confidence, 0.55f);
    EXPECT_FLOAT_EQ(result.segments[0].end_seconds, 3.0f);

    key_detector_result mixed = resultWith({segment(0, 1, 3), segment(1, 2, 5), segment(2, 3, 5), segment(3, 4, 3)});
    merge_adjacent_timeline_segments(&mixed);
    // The two outer segments share class 3 but have class 5 between them, so they stay apart; only
    // direct neighbours merge.
    ASSERT_EQ(mixed.segment_count, 3);
    EXPECT_EQ(mixed.segments[1].class_index, 5);
    EXPECT_FLOAT_EQ(mixed.segments[1].end_seconds, 3.0f);
    EXPECT_EQ(mixed.segments[2].class_index, 3);
    merge_adjacent_timeline_segments(nullptr);
}

TEST(KeyDetectorModel, ClassAtTime)
{
    key_detector_result empty = {};
    EXPECT_EQ(timeline_class_at_time(&empty, 1.0f), -1);
    key_detector_result result = resultWith({segment(2, 5, 3), segment(5, 9, 16)});
    // Times before the first segment take its class, and times after the last end take the last
    // one, so only an empty timeline gives -1. A shared boundary such as 5.0 belongs to the later
    // segment.
    EXPECT_EQ(timeline_class_at_time(&result, 0.0f), 3);
    EXPECT_EQ(timeline_class_at_time(&result, 4.9f), 3);
    EXPECT_EQ(timeline_class_at_time(&result, 5.0f), 16);
    EXPECT_EQ(timeline_class_at_time(&result, 20.0f), 16);
}

TEST(KeyDetectorModel, ClassSupportOutsideAnInterval)
{
    key_detector_result result
        = resultWith({segment(0, 10, 7), segment(10, 20, 0), segment(20, 30, 7), segment(30, 30, 7)});
    // Starting at -1 shows that each output is really written, including when the answer is 0.
    int count = -1, before = -1, after = -1;
    float total = -1;
    // Segments that merely touch the interval count as outside: 0 to 10 lies before and 20 to 30
    // after, giving 10 + 10 = 20 seconds.
    timeline_class_support_around_interval(&result, 7, 10.0f, 20.0f, &count, &total, &before, &after);
    EXPECT_EQ(count, 2) << "the zero-length segment does not count";
    EXPECT_FLOAT_EQ(total, 20.0f);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    timeline_class_support_around_interval(&result, 7, 5.0f, 25.0f, &count, &total, &before, &after);
    EXPECT_EQ(count, 0) << "segments overlapping the inside are skipped";
    // An unknown class still resets the outputs to zero, so values from the previous call do not
    // linger.
    timeline_class_support_around_interval(&result, 30, 0.0f, 1.0f, &count, &total, &before, &after);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(before, 0);
    timeline_class_support_around_interval(&result, 7, 10.0f, 20.0f, nullptr, nullptr, nullptr, nullptr);
}

TEST(KeyDetectorModel, CandidateRankAndFallbackSegment)
{
    key_detector_result result = {};
    result.candidate_count = 24;
    for (int i = 0; i < 24; ++i) {
        // Candidates run from best to worst, with class 23 - i at rank i, so rank and class never
        // coincide and a lookup that mixed them up would fail.
        result.candidates[i] = {23 - i, (23 - i) % 12, (23 - i) > 11 ? 1 : 0, float(24 - i), 0.01f};
    }
    EXPECT_EQ(find_candidate_index_by_class(&result, 23), 0);
    EXPECT_EQ(find_candidate_index_by_class(&result, 0), 23);
    EXPECT_EQ(find_candidate_index_by_class(&result, 24), -1);
    EXPECT_EQ(find_candidate_index_by_class(nullptr, 0), -1);
    // Uses the candidate at rank 0 for the whole span: class 23 is tonic 11 in minor, with its
    // score of 24 copied into the segment.
    fallback_single_timeline_segment(&result, 1.5f, 9.0f);
    ASSERT_EQ(result.segment_count, 1);
    EXPECT_EQ(result.segments[0].class_index, 23);
    EXPECT_EQ(result.segments[0].tonic, 11);
    EXPECT_EQ(result.segments[0].is_minor, 1);
    EXPECT_FLOAT_EQ(result.segments[0].score, 24.0f);
    EXPECT_FLOAT_EQ(result.segments[0].start_seconds, 1.5f);
    EXPECT_FLOAT_EQ(timeline_segment_duration(&result.segments[0]), 7.5f);
}

TEST(KeyDetectorModel, SliceCacheIsInvalidatedPerThread)
{
    timeline_slice_cache_entry* cache = timeline_slice_cache();
    ASSERT_NE(cache, nullptr);
    cache[0].valid = true;
    // Marks the first and the last entry, so a clearing loop that stops one short is noticed.
    cache[kTimelineSliceCacheSize - 1].valid = true;
    invalidate_timeline_slice_cache();
    EXPECT_FALSE(cache[0].valid);
    EXPECT_FALSE(cache[kTimelineSliceCacheSize - 1].valid);
    // Pointers obtained before the invalidation stay usable, because only the valid flags have to
    // be reset.
    EXPECT_EQ(timeline_slice_cache(), cache) << "cleared, not reallocated";
}

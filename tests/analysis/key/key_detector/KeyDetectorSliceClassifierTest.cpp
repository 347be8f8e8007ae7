// Slice classification for the timeline passes: refusals, the per-thread cache, second opinions,
// the family check, overlays and boundary crossings. Most cases answer through the per-thread seam.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "analysis/key/key_detector/KeyTimelineTestSupport.h"
#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Checks how a time slice of a trimmed signal becomes one of 24 key classes, 0 to 11 major and 12
// to 23 minor, and how such answers confirm candidates and change a segment timeline. While a
// KeyTimelineTestSeam is alive, classification returns its planted confidences and the requests
// are counted, so a one-element array can pass for 200 seconds of audio. The slice cache and the
// feature context outlive a single test, so tests that depend on the cache clear it first. The
// last two tests use no seam and classify synthesised chords.
constexpr double kPi = 3.14159265358979323846;
constexpr uint64_t kNominalCount = 200 * 22050; // 200 s, never read while the seam is set

// Serves as an address, not as audio: the cache key and the null check need a pointer, while
// reading past its single element would be out of bounds. It is therefore passed just where a seam
// answers, where a refusal comes first, or where the cache is used directly.
const double kToken[1] = {0.0};

// Sine chord at the analysis rate.
std::vector<double> chord(std::initializer_list<double> frequencies, double seconds)
{
    std::vector<double> samples(size_t(seconds * 22050));
    for (size_t n = 0; n < samples.size(); ++n) {
        double value = 0;
        for (double f : frequencies) {
            // At 0.25 per note, the chords used here, of three and four notes, stay within -1 to
            // 1.
            value += 0.25 * std::sin(2.0 * kPi * f * double(n) / 22050.0);
        }
        samples[n] = value;
    }
    return samples;
}

} // namespace

// Refusal is -1 and has to come before any extraction, which the call count of 0 confirms. The
// seam would answer 4 if it were asked.
TEST(KeyDetectorSliceClassifier, RefusesWhatCannotBeClassified)
{
    KeyTimelineTestSeam seam;
    seam.cached = KeyTimelineTestSeam::confident(4, 0.9f);
    invalidate_timeline_slice_cache();
    struct Case {
        const char* name;
        const double* signal;
        uint64_t count;
        // Slice times are on the untrimmed time line, and the first sample of the signal lies at
        // trimStart seconds.
        float trimStart;
        float start;
        float end;
    };
    // With a trim start of 20 s the 200 s signal covers 20 to 220 s, so slices at 5 to 15 s and
    // 230 to 240 s miss it. A length of 0.18 s is 3,969 samples, under the 4,096 needed. The slice
    // from 199.9 s looks long enough, but clamping to 200 s leaves about 2,205 samples.
    const Case cases[] = {
        {"null signal", nullptr, kNominalCount, 0, 0, 10},
        {"signal under 4096 samples", kToken, 4095, 0, 0, 0.18f},
        {"slice before the trim start", kToken, kNominalCount, 20, 5, 15},
        {"slice after the signal", kToken, kNominalCount, 20, 230, 240},
        {"empty after clamping", kToken, kNominalCount, 0, 12, 12},
        {"reversed", kToken, kNominalCount, 0, 12, 11},
        {"under 4096 samples", kToken, kNominalCount, 0, 10, 10.18f},
        {"under 4096 samples after clamping", kToken, kNominalCount, 0, 199.9f, 210},
    };
    for (const Case& c : cases) {
        float confidences[24] = {};
        EXPECT_EQ(classify_timeline_slice(c.signal, c.count, confidences, 0.0, c.trimStart, c.start, c.end), -1)
            << c.name;
        EXPECT_EQ(classify_timeline_slice_local(c.signal, c.count, confidences, 0.0, c.trimStart, c.start, c.end), -1)
            << c.name;
    }
    EXPECT_EQ(seam.calls(), 0);
    // 4096 samples exactly are enough.
    EXPECT_EQ(classify_timeline_slice(kToken, kNominalCount, nullptr, 0.0, 0, 10, 10 + 4096.0f / 22050), 4);
}

// Ten seconds of signal from a trim start of 5 s cover 5 to 15 s, so a request for 0 to 100 s
// shrinks to that range. The seam records the bounds after clamping, still in untrimmed time.
TEST(KeyDetectorSliceClassifier, ClampsToTheTrimmedSignal)
{
    KeyTimelineTestSeam seam;
    seam.cached = KeyTimelineTestSeam::confident(7, 0.8f);
    invalidate_timeline_slice_cache();
    EXPECT_EQ(classify_timeline_slice(kToken, 22050 * 10, nullptr, 0.0, 5.0f, 0.0f, 100.0f), 7);
    ASSERT_EQ(seam.asked.size(), 1u);
    EXPECT_FLOAT_EQ(seam.asked[0].start, 5.0f);
    EXPECT_FLOAT_EQ(seam.asked[0].end, 15.0f);
}

TEST(KeyDetectorSliceClassifier, CachesEachSliceUntilTheNextDetection)
{
    KeyTimelineTestSeam seam;
    seam.cached = KeyTimelineTestSeam::confident(9, 0.7f);
    invalidate_timeline_slice_cache();

    float first[24] = {};
    float second[24] = {};
    EXPECT_EQ(classify_timeline_slice(kToken, kNominalCount, first, 0.01, 1.0f, 10.0f, 30.0f), 9);
    EXPECT_EQ(classify_timeline_slice(kToken, kNominalCount, second, 0.01, 1.0f, 10.0f, 30.0f), 9);
    // The call count tells a cached answer from a fresh one, as the class would be 9 either way.
    EXPECT_EQ(seam.calls(), 1) << "asked twice, computed once";
    for (int c = 0; c < 24; ++c) {
        EXPECT_EQ(first[c], second[c]);
    }

    // Bounds that round to the same milliseconds share the entry.
    EXPECT_EQ(classify_timeline_slice(kToken, kNominalCount, nullptr, 0.01, 1.0f, 10.0002f, 29.9998f), 9);
    EXPECT_EQ(seam.calls(), 1);

    // Any other part of the key misses.
    classify_timeline_slice(kToken, kNominalCount, nullptr, 0.01, 1.0f, 10.002f, 30.0f);
    classify_timeline_slice(kToken, kNominalCount, nullptr, 0.02, 1.0f, 10.0f, 30.0f);
    classify_timeline_slice(kToken, kNominalCount, nullptr, 0.01, 1.5f, 10.0f, 30.0f);
    classify_timeline_slice(kToken, kNominalCount + 1, nullptr, 0.01, 1.0f, 10.0f, 30.0f);
    EXPECT_EQ(seam.calls(), 5);

    // The local classification never reads or fills the cache.
    seam.local = KeyTimelineTestSeam::confident(3, 0.9f);
    EXPECT_EQ(classify_timeline_slice_local(kToken, kNominalCount, nullptr, 0.01, 1.0f, 10.0f, 30.0f), 3);
    EXPECT_EQ(classify_timeline_slice(kToken, kNominalCount, nullptr, 0.01, 1.0f, 10.0f, 30.0f), 9);
    EXPECT_EQ(seam.calls(), 6);

    // A new detection misses every old entry.
    invalidate_timeline_slice_cache();
    EXPECT_EQ(classify_timeline_slice(kToken, kNominalCount, nullptr, 0.01, 1.0f, 10.0f, 30.0f), 9);
    EXPECT_EQ(seam.calls(), 7);
}

// A failure returns -1 and leaves no entry behind, so the same request is computed again once
// extraction works. Both attempts are counted.
TEST(KeyDetectorSliceClassifier, AFailedExtractionIsNotRemembered)
{
    KeyTimelineTestSeam seam;
    seam.fail = true;
    invalidate_timeline_slice_cache();
    EXPECT_EQ(classify_timeline_slice(kToken, kNominalCount, nullptr, 0.0, 0.0f, 10.0f, 20.0f), -1);
    seam.fail = false;
    seam.cached = KeyTimelineTestSeam::confident(2, 0.9f);
    EXPECT_EQ(classify_timeline_slice(kToken, kNominalCount, nullptr, 0.0, 0.0f, 10.0f, 20.0f), 2);
    EXPECT_EQ(seam.calls(), 2);
}

TEST(KeyDetectorSliceClassifier, QuantisersAndSlot)
{
    struct SecondsCase {
        double seconds;
        uint32_t expected;
    };
    // Seconds are rounded to the nearest millisecond, halves upwards: 0.0005 s gives 1. Negative
    // times become 0. From 4,294,967 s on the result is the largest 32-bit value, although
    // 4,294,967,000 would still fit, so the cut is made in whole seconds.
    const SecondsCase seconds[] = {{-1.0, 0}, {0.0, 0}, {0.0004, 0}, {0.0005, 1}, {12.3456, 12346},
        {4294966.0, 4294966000u}, {4294967.0, 4294967295u}, {1e12, 4294967295u}};
    for (const SecondsCase& c : seconds) {
        EXPECT_EQ(quantize_timeline_seconds(c.seconds), c.expected) << c.seconds;
    }
    struct TuningCase {
        double offset;
        int32_t expected;
    };
    // Tuning is kept in millionths: -0.25 becomes -250,000. The range ends at 2,147 in either
    // direction, where the result jumps to the limit of the signed type. The lowest value is
    // written as a subtraction because 2147483648 does not fit in an int.
    const TuningCase tunings[] = {{0.0, 0}, {-0.25, -250000}, {0.4999995, 500000}, {2146.0, 2146000000},
        {2147.0, 2147483647}, {-2147.0, -2147483647 - 1}, {1e9, 2147483647}};
    for (const TuningCase& c : tunings) {
        EXPECT_EQ(quantize_timeline_tuning(c.offset), c.expected) << c.offset;
    }
    // Values worked out by hand from the hash's definition.
    EXPECT_EQ(timeline_slice_cache_slot(nullptr, 0, 0, 0, 0, 0), 1949u);
    EXPECT_EQ(timeline_slice_cache_slot(
                  reinterpret_cast<const double*>(uintptr_t(0x1000)), 5000, 10000, 20000, 1500, -250000),
        945u);
}

TEST(KeyDetectorSliceClassifier, OneEntryPerSlot)
{
    invalidate_timeline_slice_cache();
    float a[24] = {};
    a[5] = 1.0f;
    // Storing and looking up directly, without the classifier, isolates the cache. The lookup
    // returns the class and copies the confidences, or returns -1 on a miss.
    timeline_slice_cache_store(kToken, kNominalCount, 5, a, 0.0, 0.0f, 10.0f, 20.0f);
    float out[24] = {};
    EXPECT_EQ(timeline_slice_cache_lookup(kToken, kNominalCount, out, 0.0, 0.0f, 10.0f, 20.0f), 5);
    EXPECT_EQ(out[5], 1.0f);
    // Find another key with the same slot: it replaces the first entry.
    const uint32_t slot = timeline_slice_cache_slot(kToken, kNominalCount, 10000, 20000, 0, 0);
    uint32_t endMs = 20001;
    while (timeline_slice_cache_slot(kToken, kNominalCount, 10000, endMs, 0, 0) != slot) {
        ++endMs;
    }
    // Dividing by 1000 gives a time that rounds back to the same millisecond, so this store lands
    // in the slot that was found.
    timeline_slice_cache_store(kToken, kNominalCount, 6, a, 0.0, 0.0f, 10.0f, float(endMs) / 1000.0f);
    // The slot is shared but the keys differ, so the old request must miss. Comparing the slot
    // alone would return the class 6 of another slice.
    EXPECT_EQ(timeline_slice_cache_lookup(kToken, kNominalCount, nullptr, 0.0, 0.0f, 10.0f, 20.0f), -1);
    EXPECT_EQ(timeline_slice_cache_lookup(kToken, kNominalCount, nullptr, 0.0, 0.0f, 10.0f, float(endMs) / 1000.0f), 6);
}

// The lowest index wins a tie, which keeps the result independent of later equal values. An
// all-zero array therefore names class 0, so a caller cannot tell it from a real answer by the
// class alone.
TEST(KeyDetectorSliceClassifier, BestClassIsTheFirstOfEqualHighs)
{
    float confidences[24] = {};
    confidences[3] = 0.4f;
    confidences[15] = 0.4f;
    EXPECT_EQ(best_confidence_class(confidences), 3);
    float flat[24] = {};
    EXPECT_EQ(best_confidence_class(flat), 0);
}

// Candidate 7 is tested against reference 0. The first opinion comes from the ordinary
// classification; if it does not confirm the candidate and the slice is short enough, the local
// classification is asked and its figures replace the first ones if they are convincing.
TEST(KeyDetectorSliceClassifier, VerificationTakesALocalSecondOpinionOnShortSlices)
{
    struct Case {
        const char* name;
        std::vector<float> cached;
        std::vector<float> local;
        float end;
        int expected;
        // The confidence is that of the candidate, and the margin is the candidate's minus the
        // reference's, so it is negative when the reference is stronger.
        float confidence;
        float margin;
        int localCalls;
    };
    // A confident(7, 0.6) answer spreads the other 0.4 evenly over 23 classes, so the margin over
    // class 0 is 0.6 - 0.4 / 23, about 0.583. A rejected local opinion leaves the first figures in
    // place: 0.3 / 23 for the candidate and about -0.687 for the margin. Local confidence 0.53 is
    // refused where 0.6 passes, and so is 0.6 with a margin of 0.31. Slices start at 10 s, so an
    // end of 82 is exactly 72 s.
    const Case cases[] = {
        {"confirmed at once", KeyTimelineTestSeam::confident(7, 0.6f), {}, 40, 1, 0.6f, 0.6f - 0.4f / 23, 0},
        {"local opinion replaces", KeyTimelineTestSeam::confident(0, 0.7f), KeyTimelineTestSeam::confident(7, 0.6f), 40,
            1, 0.6f, 0.6f - 0.4f / 23, 1},
        {"local opinion not sure enough", KeyTimelineTestSeam::confident(0, 0.7f),
            KeyTimelineTestSeam::pair(7, 0.53f, 0, 0.1f), 40, 0, 0.3f / 23, 0.3f / 23 - 0.7f, 1},
        {"local margin too small", KeyTimelineTestSeam::confident(0, 0.7f),
            KeyTimelineTestSeam::pair(7, 0.6f, 0, 0.29f), 40, 0, 0.3f / 23, 0.3f / 23 - 0.7f, 1},
        {"local names another key", KeyTimelineTestSeam::confident(0, 0.7f), KeyTimelineTestSeam::confident(5, 0.9f),
            40, 0, 0.3f / 23, 0.3f / 23 - 0.7f, 1},
        {"72 s still asks", KeyTimelineTestSeam::confident(0, 0.7f), KeyTimelineTestSeam::confident(7, 0.6f), 82, 1,
            0.6f, 0.6f - 0.4f / 23, 1},
        {"over 72 s never asks", KeyTimelineTestSeam::confident(0, 0.7f), KeyTimelineTestSeam::confident(7, 0.6f),
            82.5f, 0, 0.3f / 23, 0.3f / 23 - 0.7f, 0},
    };
    for (const Case& c : cases) {
        KeyTimelineTestSeam seam;
        seam.cached = c.cached;
        seam.local = c.local;
        // The cases share pointer, count and bounds, so without this the answer planted for one
        // case would be served to the next.
        invalidate_timeline_slice_cache();
        float confidence = -1;
        float margin = -1;
        EXPECT_EQ(verify_timeline_candidate_cluster(
                      kToken, kNominalCount, 0, 7, &confidence, &margin, 0.0, 0.0f, 10.0f, c.end),
            c.expected)
            << c.name;
        EXPECT_NEAR(confidence, c.confidence, 1e-6) << c.name;
        EXPECT_NEAR(margin, c.margin, 1e-6) << c.name;
        EXPECT_EQ(seam.localCalls(), c.localCalls) << c.name;
    }
}

// Classes run from 0 to 23, so candidate 24 and reference -1 are refused. The outputs start at -1
// to show that a refusal writes zeros, and passing null for both of them is allowed.
TEST(KeyDetectorSliceClassifier, VerificationRefusalsClearTheOuts)
{
    KeyTimelineTestSeam seam;
    seam.cached = KeyTimelineTestSeam::confident(7, 0.9f);
    invalidate_timeline_slice_cache();
    float confidence = -1;
    float margin = -1;
    EXPECT_EQ(
        verify_timeline_candidate_against_reference(kToken, kNominalCount, 0, 24, &confidence, &margin, 0, 0, 10, 20),
        0);
    EXPECT_EQ(confidence, 0.0f);
    EXPECT_EQ(margin, 0.0f);
    EXPECT_EQ(
        verify_timeline_candidate_against_reference(kToken, kNominalCount, -1, 7, nullptr, nullptr, 0, 0, 10, 20), 0);
    EXPECT_EQ(
        verify_timeline_candidate_against_reference(nullptr, kNominalCount, 0, 7, &confidence, &margin, 0, 0, 10, 20),
        0);
}

// The check asks whether a slice still supports the global key or its relative, and needs at least
// 8 s: 10 to 17.9 s is refused, 10 to 18 s is examined.
TEST(KeyDetectorSliceClassifier, GlobalFamilyContext)
{
    struct Case {
        const char* name;
        std::vector<float> answer;
        float end;
        int expected;
    };
    // Global C major (0); its relative is A minor (21).
    const Case cases[] = {
        {"under 8 s", KeyTimelineTestSeam::confident(0, 0.9f), 17.9f, 0},
        {"the global key", KeyTimelineTestSeam::confident(0, 0.3f), 18, 1},
        {"the relative key", KeyTimelineTestSeam::confident(21, 0.3f), 18, 1},
        {"another key, family strong", KeyTimelineTestSeam::pair(7, 0.56f, 21, 0.54f), 18, 1},
        {"another key, family weak", KeyTimelineTestSeam::pair(7, 0.56f, 0, 0.53f), 18, 0},
    };
    for (const Case& c : cases) {
        KeyTimelineTestSeam seam;
        seam.cached = c.answer;
        invalidate_timeline_slice_cache();
        EXPECT_EQ(verify_global_family_context(kToken, kNominalCount, 0, 0.0, 0.0f, 10.0f, c.end), c.expected)
            << c.name;
    }
    KeyTimelineTestSeam failing;
    failing.fail = true;
    invalidate_timeline_slice_cache();
    // A slice that cannot be classified gives no support, so the result is 0 and not the -1 of the
    // classifier.
    EXPECT_EQ(verify_global_family_context(kToken, kNominalCount, 0, 0.0, 0.0f, 10.0f, 30.0f), 0);
}

// Class 5 is written over a span of the timeline: bounds are limited to the timeline and snapped
// to nearby boundaries, covered segments are cut or removed, and equal neighbours are joined.
// Segments stay contiguous throughout.
TEST(KeyDetectorSliceClassifier, OverlayWritesARegion)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> before;
        float start;
        float end;
        int written;
        std::vector<KeySpan> after;
    };
    // The length is tested again after snapping: 17.5 to 21 s is 3.5 s long, but its start moves
    // to the boundary at 20 and leaves at most 1 s, so nothing is written. An end at 22 moves back
    // to 20, which avoids a 2 s remnant of the old segment. In the last case the new span meets a
    // segment of class 5 and both become one from 0 to 35.
    const Case cases[] = {
        {"inside", {{0, 30, 0}}, 10, 20, 1, {{0, 10, 0}, {10, 20, 5}, {20, 30, 0}}},
        {"start snaps to the first start", {{0, 30, 0}}, 1, 20, 1, {{0, 20, 5}, {20, 30, 0}}},
        {"under 3 s", {{0, 30, 0}}, 10, 12.9f, 0, {{0, 30, 0}}},
        {"under 3 s after snapping", {{0, 20, 0}, {20, 40, 7}}, 17.5f, 21, 0, {{0, 20, 0}, {20, 40, 7}}},
        {"clamped to the timeline", {{10, 40, 0}}, 0, 25, 1, {{10, 25, 5}, {25, 40, 0}}},
        {"end snaps to the boundary", {{0, 20, 0}, {20, 40, 7}}, 15, 22, 1, {{0, 15, 0}, {15, 20, 5}, {20, 40, 7}}},
        {"spanning several", {{0, 10, 0}, {10, 20, 7}, {20, 30, 9}, {30, 60, 0}}, 5, 40, 1,
            {{0, 5, 0}, {5, 40, 5}, {40, 60, 0}}},
        {"merges with a neighbour of its class", {{0, 20, 5}, {20, 50, 0}}, 20, 35, 1, {{0, 35, 5}, {35, 50, 0}}},
    };
    for (const Case& c : cases) {
        key_detector_result result = makeTimeline(c.before);
        EXPECT_EQ(overlay_timeline_cluster(&result, 5, c.start, c.end, 0.8f), c.written) << c.name;
        EXPECT_EQ(spansOf(result), c.after) << c.name;
    }
    key_detector_result one = makeTimeline({{0, 30, 0}});
    ASSERT_EQ(overlay_timeline_cluster(&one, 5, 10, 20, 0.8f), 1);
    // The new segment carries all fields derived from its class and confidence: class 5 is tonic 5
    // in major, and the score is the natural logarithm of 0.8, about -0.223.
    EXPECT_EQ(one.segments[1].tonic, 5);
    EXPECT_EQ(one.segments[1].is_minor, 0);
    EXPECT_FLOAT_EQ(one.segments[1].confidence, 0.8f);
    EXPECT_NEAR(one.segments[1].score, std::log(0.8), 1e-6);

    // An empty timeline, a null result and classes outside 0 to 23 are all answered with 0, the
    // same value as a region that is too short.
    key_detector_result empty = {};
    EXPECT_EQ(overlay_timeline_cluster(&empty, 5, 0, 10, 0.8f), 0);
    EXPECT_EQ(overlay_timeline_cluster(nullptr, 5, 0, 10, 0.8f), 0);
    EXPECT_EQ(overlay_timeline_cluster(&one, 24, 0, 10, 0.8f), 0);
    EXPECT_EQ(overlay_timeline_cluster(&one, -1, 0, 10, 0.8f), 0);
}

TEST(KeyDetectorSliceClassifier, OverlayOnAFullTimelineStaysInBounds)
{
    std::vector<KeySpan> spans;
    for (int i = 0; i < KEY_DETECTOR_MAX_SEGMENTS; ++i) {
        // Neighbours alternate between classes 0 and 1, so no two of them can merge and free an
        // entry.
        spans.push_back({float(i * 10), float(i * 10 + 10), i % 2});
    }
    key_detector_result result = makeTimeline(spans);
    // Splitting one segment in three would need 130 entries: the tail is dropped, nothing overflows.
    EXPECT_EQ(overlay_timeline_cluster(&result, 5, 503.5f, 506.5f, 0.8f), 1);
    EXPECT_EQ(result.segment_count, KEY_DETECTOR_MAX_SEGMENTS);
    EXPECT_EQ(result.segments[51].class_index, 5);
}

// A region crosses a boundary when it lies near a change of segment and its class belongs to
// neither side, neither as the same key nor as the relative. The step flag marks the narrower case
// of a major key whose tonic lies between those of two major neighbours.
TEST(KeyDetectorSliceClassifier, BoundaryCrossings)
{
    struct Case {
        const char* name;
        std::vector<KeySpan> timeline;
        int c;
        float start;
        float end;
        int crosses;
        int step;
    };
    // The boundary lies at 30 s. Tonic 1 sits between 0 and 2 in either direction, so the step is
    // set; tonic 10 does not, and class 13 has tonic 1 but is minor. Class 16 is E minor, the
    // relative of class 7, so it does not cross. A region starting at 35 s is within the 5 s
    // reach, one starting at 35.5 s is not.
    const Case cases[] = {
        {"D flat between C and D major", {{0, 30, 0}, {30, 60, 2}}, 1, 25, 35, 1, 1},
        {"D flat between D and C major", {{0, 30, 2}, {30, 60, 0}}, 1, 25, 35, 1, 1},
        {"B flat between C and D major", {{0, 30, 0}, {30, 60, 2}}, 10, 25, 35, 1, 0},
        {"minor region between majors", {{0, 30, 0}, {30, 60, 2}}, 13, 25, 35, 1, 0},
        {"A minor next to a change out of C major", {{0, 30, 0}, {30, 60, 2}}, 21, 25, 35, 0, 0},
        {"relative of the right side", {{0, 30, 0}, {30, 60, 7}}, 16, 25, 35, 0, 0},
        {"a side's own class", {{0, 30, 0}, {30, 60, 7}}, 7, 25, 35, 0, 0},
        {"boundary 5 s away", {{0, 30, 0}, {30, 60, 2}}, 1, 35, 45, 1, 1},
        {"boundary over 5 s away", {{0, 30, 0}, {30, 60, 2}}, 1, 35.5f, 45, 0, 0},
        {"one segment", {{0, 60, 0}}, 1, 25, 35, 0, 0},
    };
    for (const Case& c : cases) {
        key_detector_result result = makeTimeline(c.timeline);
        // Starting at -1 shows that the flag is written even when nothing is crossed. The later
        // call with null shows that it is optional.
        int step = -1;
        EXPECT_EQ(timeline_cluster_crosses_boundary(&result, c.c, c.start, c.end, &step), c.crosses) << c.name;
        EXPECT_EQ(step, c.step) << c.name;
        EXPECT_EQ(timeline_cluster_crosses_boundary(&result, c.c, c.start, c.end, nullptr), c.crosses) << c.name;
    }
    EXPECT_EQ(timeline_cluster_crosses_boundary(nullptr, 1, 0, 10, nullptr), 0);
}

TEST(KeyDetectorSliceClassifier, ClassifiesAudioAndRemembersIt)
{
    const std::vector<double> audio = chord({261.63, 329.63, 392.0}, 20.0);
    invalidate_timeline_slice_cache();
    // An empty context means no matrices are lent, so the features have to come from the samples.
    gTimelineFeatureContext = {};
    float confidences[24] = {};
    // The signal starts at 2 s, so the slice from 4 to 14 s reads its samples from 2 to 12 s.
    const int c = classify_timeline_slice(audio.data(), audio.size(), confidences, 0.0, 2.0f, 4.0f, 14.0f);
    ASSERT_GE(c, 0);
    ASSERT_LT(c, 24);
    double sum = 0;
    for (float v : confidences) {
        EXPECT_GE(v, 0.0f);
        sum += v;
    }
    EXPECT_NEAR(sum, 1.0, 1e-4) << "a blend of two distributions is one";
    EXPECT_EQ(best_confidence_class(confidences), c);
    float cached[24] = {};
    // Reading the cache directly shows that the classification stored its answer under the same
    // arguments.
    EXPECT_EQ(timeline_slice_cache_lookup(audio.data(), audio.size(), cached, 0.0, 2.0f, 4.0f, 14.0f), c);
    float local[24] = {};
    EXPECT_EQ(classify_timeline_slice_local(audio.data(), audio.size(), local, 0.0, 2.0f, 4.0f, 14.0f), c);
    for (int k = 0; k < 24; ++k) {
        EXPECT_FLOAT_EQ(local[k], confidences[k]) << "the sample path is the local path";
    }
}

// Matrices of a different chord are lent under the name of this audio. The answer then reveals its
// source: it moves away from the local one if the matrices were used and equals it if the samples
// were read.
TEST(KeyDetectorSliceClassifier, UsesTheWindowMatricesOfTheSameAudio)
{
    const std::vector<double> audio = chord({261.63, 329.63, 392.0}, 20.0);
    const std::vector<double> other = chord({277.18, 349.23, 415.3, 311.13}, 20.0);
    chroma_matrices chroma;
    // Both chords last 20 s, so the matrices have frames for the whole slice. They are computed
    // with tuning 0, as the context below states.
    ASSERT_EQ(compute_chroma_matrices(other.data(), other.size(), &chroma, 0.0), 0);
    const double* chromaA = chroma.treble.data();
    const double* chromaB = chroma.bass.data();
    const uint64_t frames = chroma.frame_count;

    float local[24] = {};
    ASSERT_GE(classify_timeline_slice_local(audio.data(), audio.size(), local, 0.0, 0.0f, 4.0f, 14.0f), 0);

    // A context naming this audio lends its matrices: here deliberately those of another chord.
    gTimelineFeatureContext = {audio.data(), audio.size(), 0.0, 0.0f, chromaA, chromaB, frames, kChromaHopSamples};
    invalidate_timeline_slice_cache();
    float lent[24] = {};
    ASSERT_GE(classify_timeline_slice(audio.data(), audio.size(), lent, 0.0, 0.0f, 4.0f, 14.0f), 0);
    double difference = 0;
    for (int k = 0; k < 24; ++k) {
        // The absolute differences are summed over all classes, so the test does not require that
        // the best class changes.
        difference += std::fabs(double(lent[k]) - double(local[k]));
    }
    EXPECT_GT(difference, 0.05) << "the lent matrices were used";

    // A context for another tuning or trim start is not this audio's: the samples are read.
    const timeline_feature_context mismatches[] = {
        {audio.data(), audio.size(), 1e-6, 0.0f, chromaA, chromaB, frames, kChromaHopSamples},
        {audio.data(), audio.size(), 0.0, 0.001f, chromaA, chromaB, frames, kChromaHopSamples},
        {audio.data(), audio.size() - 1, 0.0, 0.0f, chromaA, chromaB, frames, kChromaHopSamples},
        {audio.data(), audio.size(), 0.0, 0.0f, chromaA, nullptr, frames, kChromaHopSamples},
        {audio.data(), audio.size(), 0.0, 0.0f, chromaA, chromaB, frames, 0},
    };
    for (const timeline_feature_context& context : mismatches) {
        gTimelineFeatureContext = context;
        // The slice and its key are the same in each round. Without clearing, the answer made from
        // the lent matrices would come back from the cache and the context would not be consulted.
        invalidate_timeline_slice_cache();
        float read[24] = {};
        ASSERT_GE(classify_timeline_slice(audio.data(), audio.size(), read, 0.0, 0.0f, 4.0f, 14.0f), 0);
        for (int k = 0; k < 24; ++k) {
            EXPECT_FLOAT_EQ(read[k], local[k]);
        }
    }
    // The matrices and the audio are destroyed when the test ends. The context would keep dangling
    // pointers, and the cache would keep entries for an address that a later buffer may reuse.
    gTimelineFeatureContext = {};
    invalidate_timeline_slice_cache();
}

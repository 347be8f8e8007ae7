// Key classes, labels, class relations and the in-place timeline segment operations.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Indexed by semitones above C with one spelling per pitch, so sharps and flats mix: 3 is Eb, 6 is
// F#.
const char* const kNoteNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};

int wrapTonic(int tonic)
{
    // The remainder keeps the sign of a negative tonic, so 12 is added before the second one: -1
    // becomes 11, which is B.
    return ((tonic % 12) + 12) % 12;
}

bool validClass(int c)
{
    return c >= 0 && c < KEY_DETECTOR_CLASS_COUNT;
}

bool isMinorClass(int c)
{
    // Classes 0 to 11 are major and those from 12 up are minor; c % 12 is the tonic in both
    // halves.
    return c > 11;
}

} // namespace

const char* key_detector_note_name(int tonic)
{
    return kNoteNames[wrapTonic(tonic)];
}

const char* key_detector_scale_name(int is_minor)
{
    // Only exactly 1 means minor; other nonzero values read as major, and
    // key_detector_relative_key applies the same test.
    return is_minor == 1 ? "minor" : "major";
}

void key_detector_format_label(int tonic, int is_minor, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0) {
        return;
    }
    std::snprintf(buffer, size, "%s %s", key_detector_note_name(tonic), key_detector_scale_name(is_minor));
}

void key_detector_relative_key(int tonic, int is_minor, int* out_tonic, int* out_is_minor)
{
    if (out_tonic == nullptr || out_is_minor == nullptr) {
        return;
    }
    const int t = wrapTonic(tonic);
    // The relative major lies 3 semitones above a minor tonic, and the relative minor 9 above a
    // major one: A minor (9) gives C major (0), and C major gives A minor back.
    if (is_minor == 1) {
        *out_tonic = (t + 3) % 12;
        *out_is_minor = 0;
    } else {
        *out_tonic = (t + 9) % 12;
        *out_is_minor = 1;
    }
}

void key_detector_format_relative_label(int tonic, int is_minor, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0) {
        return;
    }
    int relativeTonic = 0;
    int relativeMinor = 0;
    key_detector_relative_key(tonic, is_minor, &relativeTonic, &relativeMinor);
    key_detector_format_label(relativeTonic, relativeMinor, buffer, size);
}

float key_detector_reference_a_hz(float tuning_offset)
{
    // The offset is in semitones: 0 gives 440 Hz and 12 would double it to 880 Hz.
    return 440.0f * std::pow(2.0f, tuning_offset / 12.0f);
}

bool class_is_relative_pair(int a, int b)
{
    // A relative pair needs one major and one minor class. Sorting them by mode below makes the
    // argument order irrelevant: 0 and 21 match because 21 % 12 is 9.
    if (!validClass(a) || !validClass(b) || isMinorClass(a) == isMinorClass(b)) {
        return false;
    }
    const int major = isMinorClass(a) ? b : a;
    const int minor = isMinorClass(a) ? a : b;
    return minor % 12 == (major % 12 + 9) % 12;
}

int class_root_distance(int a, int b)
{
    if (!validClass(a) || !validClass(b)) {
        // -1 would pass a plain "less than" test, so callers comparing against an upper limit must
        // validate the classes first.
        return -1;
    }
    const int d = std::abs(a % 12 - b % 12);
    // Folds the gap to the shorter way round the octave, giving 0 to 6 whatever the modes: tonics
    // 0 and 11 are 1 apart, 0 and 7 are 5 apart.
    return d < 7 ? d : 12 - d;
}

bool class_is_parallel_modulation(int a, int b)
{
    return validClass(a) && validClass(b) && a % 12 == b % 12 && isMinorClass(a) != isMinorClass(b);
}

bool class_is_close_modulation(int a, int b)
{
    if (!validClass(a) || !validClass(b)) {
        return false;
    }
    // With a shared tonic only a change of mode counts, so a class is not close to itself.
    // Relative pairs fail too, as the other branch requires equal modes.
    if (a % 12 == b % 12) {
        return isMinorClass(a) != isMinorClass(b);
    }
    return isMinorClass(a) == isMinorClass(b) && class_root_distance(a, b) < 4;
}

bool class_is_suspicious_modulation(int a, int b)
{
    if (!validClass(a) || !validClass(b) || a == b) {
        return false;
    }
    const int distance = class_root_distance(a, b);
    // The distance 5 test ignores mode, so C major (0) to F minor (17) qualifies, while the test
    // for 3 semitones or less needs equal modes.
    return class_is_relative_pair(a, b) || class_is_parallel_modulation(a, b)
        || (isMinorClass(a) == isMinorClass(b) && distance <= 3) || distance == 5;
}

int relative_class_index_for_class(int c)
{
    if (!validClass(c)) {
        return -1;
    }
    // The two branches undo each other: 21 maps to 0, and 0 maps to 12 + 9 = 21.
    return isMinorClass(c) ? (c % 12 + 3) % 12 : 12 + (c + 9) % 12;
}

bool class_is_global_family(int c, int g)
{
    return validClass(c) && validClass(g) && (c == g || class_is_relative_pair(c, g));
}

bool class_is_plausible_short_modulation(int g, int c)
{
    // Family members are ruled out first, so the tests below only see a real departure from g: its
    // parallel key, or the same mode a fourth or fifth away.
    if (!validClass(c) || !validClass(g) || class_is_global_family(c, g)) {
        return false;
    }
    if (class_is_parallel_modulation(g, c)) {
        return true;
    }
    return isMinorClass(g) == isMinorClass(c) && class_root_distance(g, c) == 5;
}

// Higher is better: staying put is the only positive score, and unrelated jumps cost the most.
// Neither class is range-checked here.
float timeline_transition_score(int from, int to)
{
    if (from == to) {
        return 0.14f;
    }
    if (class_is_parallel_modulation(from, to)) {
        return -0.22f;
    }
    if (class_is_relative_pair(from, to)) {
        return -0.18f;
    }
    // Folded to 0 to 6 like class_root_distance, so 0 to 7 gives 5. Mode is ignored, and C major
    // to G minor also gets -0.30.
    int d = (((to % 12) - (from % 12)) % 12 + 12) % 12;
    if (d > 6) {
        d = 12 - d;
    }
    return d == 5 ? -0.30f : -0.54f;
}

float log_confidence_safe(float x)
{
    // The small offset keeps a confidence of zero finite, at about -20.7 instead of minus
    // infinity.
    return std::log(x + 1e-9f);
}

float timeline_segment_duration(const timeline_segment* segment)
{
    return segment->end_seconds - segment->start_seconds;
}

// Writes the three key fields together so they stay consistent: 21 gives tonic 9 and minor 1.
// There is no range check, so c must already be a valid class.
void set_timeline_segment_class(timeline_segment* segment, int c)
{
    segment->class_index = c;
    segment->tonic = c % 12;
    segment->is_minor = c > 11 ? 1 : 0;
}

void merge_adjacent_timeline_segments(key_detector_result* result)
{
    if (result == nullptr || result->segment_count < 2) {
        return;
    }
    const int count = std::min(result->segment_count, KEY_DETECTOR_MAX_SEGMENTS);
    // Compacts in place. The first segment stays, and kept never exceeds index, so a write cannot
    // overwrite a segment still to be read.
    int kept = 1;
    for (int index = 1; index < count; ++index) {
        timeline_segment& last = result->segments[kept - 1];
        const timeline_segment& segment = result->segments[index];
        if (segment.class_index == last.class_index) {
            // Extending the end also absorbs any gap between the two segments.
            last.end_seconds = segment.end_seconds;
            // A running pairwise mean, not weighted by duration, so later segments count more:
            // 0.8, 0.4, 0.2 gives 0.6, then 0.4.
            last.score = 0.5f * (last.score + segment.score);
            last.confidence = 0.5f * (last.confidence + segment.confidence);
        } else {
            result->segments[kept++] = segment;
        }
    }
    result->segment_count = kept;
}

int find_candidate_index_by_class(const key_detector_result* result, int c)
{
    if (result == nullptr) {
        return -1;
    }
    const int count = std::min(result->candidate_count, KEY_DETECTOR_CLASS_COUNT);
    for (int index = 0; index < count; ++index) {
        if (result->candidates[index].class_index == c) {
            return index;
        }
    }
    return -1;
}

void fallback_single_timeline_segment(key_detector_result* result, float start, float end)
{
    // Reads slot 0 without checking the candidate count, so the caller must have filled it. Only
    // segment_count retires older segments; their slots are left as they were.
    const key_candidate& best = result->candidates[0];
    timeline_segment& segment = result->segments[0];
    segment.start_seconds = start;
    segment.end_seconds = end;
    segment.class_index = best.class_index;
    segment.tonic = best.tonic;
    segment.is_minor = best.is_minor;
    segment.score = best.score;
    segment.confidence = best.confidence;
    result->segment_count = 1;
}

int timeline_class_at_time(const key_detector_result* result, float t)
{
    if (result == nullptr || result->segment_count <= 0) {
        return -1;
    }
    const int count = std::min(result->segment_count, KEY_DETECTOR_MAX_SEGMENTS);
    if (t <= result->segments[0].start_seconds) {
        return result->segments[0].class_index;
    }
    for (int index = 0; index < count; ++index) {
        const timeline_segment& segment = result->segments[index];
        // The end is exclusive, so a time on a shared boundary belongs to the later segment: with
        // 0-10 and 10-20, t = 10 picks the second.
        if (segment.start_seconds <= t && t < segment.end_seconds) {
            return segment.class_index;
        }
    }
    // Reached for times past the end, and also for a time falling in a gap between segments.
    return result->segments[count - 1].class_index;
}

void timeline_class_support_around_interval(const key_detector_result* result, int c, float s, float e, int* count_out,
    float* total_out, int* before_out, int* after_out)
{
    int count = 0;
    float total = 0.0f;
    int before = 0;
    int after = 0;
    if (result != nullptr && validClass(c)) {
        const int segmentCount = std::min(result->segment_count, KEY_DETECTOR_MAX_SEGMENTS);
        for (int index = 0; index < segmentCount; ++index) {
            const timeline_segment& segment = result->segments[index];
            const float duration = timeline_segment_duration(&segment);
            // Written as a negation so that a NaN duration is skipped along with zero and negative
            // ones.
            if (segment.class_index != c || !(duration > 0.0f)) {
                continue;
            }
            // One second of overlap is tolerated at each edge. For the interval 10 to 20, a
            // segment 4-10.5 still counts as before, but 4-11.5 is dropped.
            if (segment.end_seconds > s + 1.0f && segment.start_seconds < e - 1.0f) {
                continue; // overlaps the inside of the interval
            }
            count += 1;
            total += duration;
            if (segment.end_seconds <= s + 1.0f) {
                before = 1;
            }
            if (segment.start_seconds >= e - 1.0f) {
                after = 1;
            }
        }
    }
    // Each output is optional. A null result or invalid class still writes zeros to those
    // supplied.
    if (count_out != nullptr) {
        *count_out = count;
    }
    if (total_out != nullptr) {
        *total_out = total;
    }
    if (before_out != nullptr) {
        *before_out = before;
    }
    if (after_out != nullptr) {
        *after_out = after;
    }
}

// Each thread has its own zero-initialised copy, so a context set on one thread is not seen by
// another.
thread_local timeline_feature_context gTimelineFeatureContext = {};

namespace {
// Released when the thread ends.
thread_local std::unique_ptr<timeline_slice_cache_entry[]> gTimelineSliceCache;
} // namespace

timeline_slice_cache_entry* timeline_slice_cache()
{
    if (gTimelineSliceCache == nullptr) {
        // Allocated on first use. On failure the pointer stays null, so callers must handle null,
        // and the next call tries again.
        gTimelineSliceCache.reset(new (std::nothrow) timeline_slice_cache_entry[kTimelineSliceCacheSize]());
    }
    return gTimelineSliceCache.get();
}

void invalidate_timeline_slice_cache()
{
    // Affects only the calling thread's cache and avoids allocating one just to clear it.
    if (gTimelineSliceCache == nullptr) {
        return;
    }
    for (int index = 0; index < kTimelineSliceCacheSize; ++index) {
        // Only the flag is cleared; the memory is kept for reuse.
        gTimelineSliceCache[index].valid = false;
    }
}

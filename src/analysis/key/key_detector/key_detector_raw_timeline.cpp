// Rebuilds of the key timeline from the raw window-path segments. Each builder recognises one shape
// of raw timeline, decides which keys to keep and hands every other raw segment to its nearest kept
// neighbour.

#include <algorithm>
#include <cmath>

#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

constexpr int kClasses = KEY_DETECTOR_CLASS_COUNT;

// Raw segments may carry an index outside the table, so this is asked before a class_index serves
// as a subscript into a per-class array.
bool validClass(int c)
{
    return c >= 0 && c < kClasses;
}

// Reads the first and the last segment, so n has to be at least 1; the builders test n earlier in
// the same condition. Gaps between segments count towards the span.
float rawSpan(const timeline_segment* raw, int n)
{
    return raw[n - 1].end_seconds - raw[0].start_seconds;
}

// Per-class sums that collectStats gathers in one pass and the builders then compare with shares
// of the span. collectStats adds to what is already there, so each use starts from a fresh, zeroed
// object.
struct ClassStats {
    float total[kClasses] = {};
    float weighted[kClasses] = {}; // duration x confidence
    int segments[kClasses] = {};
    float longest[kClasses] = {};
    float longestOpening[kClasses] = {}; // among segments starting at the first start
    float longestClosing[kClasses] = {}; // among segments ending at the last end
    bool opensAtStart[kClasses] = {};
    bool closesAtEnd[kClasses] = {};
};

// Over raw segments with a valid class and a positive duration.
void collectStats(const timeline_segment* raw, int n, ClassStats* stats)
{
    const float first = raw[0].start_seconds;
    const float last = raw[n - 1].end_seconds;
    for (int i = 0; i < n; ++i) {
        const timeline_segment& segment = raw[i];
        const int c = segment.class_index;
        const float duration = timeline_segment_duration(&segment);
        // The negated test also drops a NaN duration, which would otherwise spoil the sums of its
        // class.
        if (!validClass(c) || !(duration > 0.0f)) {
            continue;
        }
        stats->total[c] += duration;
        // A negative confidence counts as 0 here while its duration still enters total, so such a
        // segment pulls the class mean down.
        stats->weighted[c] += duration * std::max(segment.confidence, 0.0f);
        stats->segments[c] += 1;
        stats->longest[c] = std::max(stats->longest[c], duration);
        // Within a millisecond counts as the same moment, so rounding in the float times does not
        // cost a segment its place at the edge.
        if (std::fabs(segment.start_seconds - first) <= 0.001f) {
            stats->opensAtStart[c] = true;
            stats->longestOpening[c] = std::max(stats->longestOpening[c], duration);
        }
        if (std::fabs(segment.end_seconds - last) <= 0.001f) {
            stats->closesAtEnd[c] = true;
            stats->longestClosing[c] = std::max(stats->longestClosing[c], duration);
        }
    }
}

// Mean confidence by duration rather than by segment: 10 s at 0.9 and 30 s at 0.7 give (9 + 21) /
// 40 = 0.75. The floor on the divisor makes a class without any time come out as 0.
float meanConfidence(const ClassStats& stats, int c)
{
    return stats.weighted[c] / std::max(stats.total[c], 1e-6f);
}

// The shared rebuild: every raw segment takes its own class when kept, else the class of the longer
// of its nearest kept neighbours (the left on a tie), else G. False when the timeline is full.
bool rebuildKeeping(const timeline_segment* raw, int n, key_detector_result* result, int G, const bool* kept,
    bool skipInvalid, int M, int* targetsOfM)
{
    // The old timeline is given up here, so a builder that returns 0 after this point leaves
    // result with a changed timeline. The candidates stay as they were.
    result->segment_count = 0;
    for (int i = 0; i < n; ++i) {
        const timeline_segment& segment = raw[i];
        const int own = segment.class_index;
        // With skipInvalid the time of an invalid segment is either swallowed, when the segments
        // around it get the same target, or left out of the rebuilt entries. Without it the
        // segment is handed to a neighbour like any other that is not kept.
        if (skipInvalid && !validClass(own)) {
            continue;
        }
        int target = G;
        if (validClass(own) && kept[own]) {
            target = own;
        } else {
            float leftDuration = 0.0f;
            float rightDuration = 0.0f;
            // Both searches begin at i itself, which is harmless because its own class is not
            // kept. The durations compared are those of single raw segments, not of whole runs: 6
            // s on the left against 9 s on the right picks the right.
            const int left = nearest_raw_kept_class(raw, n, i, -1, kept, &leftDuration);
            const int right = nearest_raw_kept_class(raw, n, i, +1, kept, &rightDuration);
            if (left >= 0 && right >= 0) {
                target = left == right || leftDuration >= rightDuration ? left : right;
            } else if (left >= 0) {
                target = left;
            } else if (right >= 0) {
                target = right;
            }
        }
        if (target == M && targetsOfM != nullptr) {
            *targetsOfM += 1;
        }
        // Consecutive segments with one target grow a single entry. Score and confidence are
        // halved in at each step, so later segments weigh more: 0.8, 0.6 and 0.4 give 0.7 and then
        // 0.55, not the plain mean 0.6.
        if (result->segment_count > 0 && result->segments[result->segment_count - 1].class_index == target) {
            timeline_segment& last = result->segments[result->segment_count - 1];
            last.end_seconds = segment.end_seconds;
            last.score = 0.5f * (last.score + segment.score);
            last.confidence = 0.5f * (last.confidence + segment.confidence);
            continue;
        }
        // Reached when a new entry is needed and no room is left; growing the last entry still
        // works in a full timeline. On false, result holds the part built so far.
        if (result->segment_count >= KEY_DETECTOR_MAX_SEGMENTS) {
            return false;
        }
        timeline_segment& added = result->segments[result->segment_count++];
        added = segment;
        set_timeline_segment_class(&added, target);
    }
    merge_adjacent_timeline_segments(result);
    return true;
}

// Adds into the caller's arrays without clearing them, so they have to come in zeroed. Counts are
// of rebuilt stretches, not of raw segments.
void resultClassTotals(const key_detector_result* result, float* totals, int* counts)
{
    for (int i = 0; i < result->segment_count; ++i) {
        const timeline_segment& segment = result->segments[i];
        if (validClass(segment.class_index)) {
            totals[segment.class_index] += timeline_segment_duration(&segment);
            counts[segment.class_index] += 1;
        }
    }
}

// The audio check of the supported builder: the raw segments of c at least 10 s long whose slice
// (with short foreign neighbours, and a short G gap to c on either side) the audio names c.
bool audioSupportsClass(const timeline_segment* raw, int n, int G, int c, const ClassStats& stats, key_samples signal,
    uint64_t count, double tuning_offset, float trim_start)
{
    float supported = 0.0f;
    float supportedConfidence = 0.0f;
    for (int j = 0; j < n; ++j) {
        const timeline_segment& segment = raw[j];
        const float duration = timeline_segment_duration(&segment);
        // Segments under 10 s are not put to the audio, yet their time stays in stats.total, so a
        // class made mostly of short pieces has trouble reaching the share asked for below.
        if (segment.class_index != c || duration < 10.0f) {
            continue;
        }
        const auto foreignAndShort = [&](int k) {
            return k >= 0 && k < n && raw[k].class_index != G && raw[k].class_index != c
                && timeline_segment_duration(&raw[k]) <= 8.0f;
        };
        const auto shortGlobalThenC = [&](int k, int beyond) {
            return k >= 0 && k < n && beyond >= 0 && beyond < n && raw[k].class_index == G
                && timeline_segment_duration(&raw[k]) <= 6.0f && raw[beyond].class_index == c;
        };
        // The slice widens in two steps: first over a short foreign neighbour, then from that new
        // edge over a short G gap to another segment of c. For c, G 4 s, foreign 5 s, c, the slice
        // of the last one begins three segments earlier.
        int first = j;
        int last = j;
        if (foreignAndShort(j - 1)) {
            first = j - 1;
        }
        if (foreignAndShort(j + 1)) {
            last = j + 1;
        }
        if (shortGlobalThenC(first - 1, first - 2)) {
            first -= 2;
        }
        if (shortGlobalThenC(last + 1, last + 2)) {
            last += 2;
        }
        float confidences[kClasses];
        const int sliceClass = classify_timeline_slice_local(
            signal, count, confidences, tuning_offset, trim_start, raw[first].start_seconds, raw[last].end_seconds);
        // c has to win the slice and also stand clear of G: 0.70 against 0.30 passes, 0.70 against
        // 0.40 does not.
        if (sliceClass == c && confidences[c] >= 0.54f && confidences[c] - confidences[G] >= 0.34f) {
            // The segment's own duration is credited, not that of the widened slice, so that the
            // sum stays comparable with stats.total.
            supported += duration;
            supportedConfidence += confidences[c] * duration;
        }
    }
    if (!(supported > 0.0f)) {
        return false;
    }
    // A class with one segment needs less of its time confirmed. One segment of 20 s has to reach
    // max(9, 12) = 12 s and does; segments of 20 s and 15 s have to reach max(21, 12) = 21 s, so
    // the longer alone is not enough.
    const float share = stats.segments[c] == 1 ? 0.45f : 0.6f;
    if (supported < std::max(share * stats.total[c], 12.0f)) {
        return false;
    }
    // The duration-weighted mean is held to a higher bar than each slice: slices that all scrape
    // by at 0.54 still fail together.
    return supportedConfidence / supported >= 0.56f;
}

} // namespace

// Walks from index, which is itself examined, in the given direction until it meets either class.
// Returns -1 with a zero duration when there is none, when index lies outside the array or when
// the direction is not a single step.
int nearest_raw_target_class(
    const timeline_segment* raw, int n, int index, int direction, int class_a, int class_b, float* out_duration)
{
    if (out_duration != nullptr) {
        *out_duration = 0.0f;
    }
    if (raw == nullptr || (direction != 1 && direction != -1)) {
        return -1;
    }
    for (int i = index; i >= 0 && i < n; i += direction) {
        if (raw[i].class_index == class_a || raw[i].class_index == class_b) {
            if (out_duration != nullptr) {
                *out_duration = timeline_segment_duration(&raw[i]);
            }
            return raw[i].class_index;
        }
    }
    return -1;
}

// The same walk as nearest_raw_target_class with a mask of kClasses entries in place of two
// classes. Invalid classes are passed over before the mask is read.
int nearest_raw_kept_class(
    const timeline_segment* raw, int n, int index, int direction, const bool* kept_mask, float* out_duration)
{
    if (out_duration != nullptr) {
        *out_duration = 0.0f;
    }
    if (raw == nullptr || kept_mask == nullptr || (direction != 1 && direction != -1)) {
        return -1;
    }
    for (int i = index; i >= 0 && i < n; i += direction) {
        const int c = raw[i].class_index;
        if (validClass(c) && kept_mask[c]) {
            if (out_duration != nullptr) {
                *out_duration = timeline_segment_duration(&raw[i]);
            }
            return c;
        }
    }
    return -1;
}

// Accepts a raw timeline made of nothing but G and P, the class twelve places away, and copies it
// with the P stretches widened. The checks on the raw segments come first, so a refusal there
// leaves result as it was.
int try_build_parallel_mode_raw_timeline(const timeline_segment* raw, int n, key_detector_result* result, int G)
{
    if (raw == nullptr || result == nullptr || !validClass(G) || n <= 2 || !(rawSpan(raw, n) > 0.0f)) {
        return 0;
    }
    const int P = G < 12 ? G + 12 : G - 12;
    const float span = rawSpan(raw, n);
    int parallelCount = 0;
    float parallelTotal = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float duration = timeline_segment_duration(&raw[i]);
        if (!(duration > 0.0f) || (raw[i].class_index != G && raw[i].class_index != P)) {
            return 0;
        }
        if (raw[i].class_index == P) {
            parallelCount += 1;
            parallelTotal += duration;
        }
    }
    // P has to appear in at least two raw segments and hold 20 s or a tenth of the span, whichever
    // is more: in 300 s it needs 30 s.
    if (parallelCount < 2 || parallelTotal < 20.0f || parallelTotal < 0.1f * span) {
        return 0;
    }
    const int count = std::min(n, KEY_DETECTOR_MAX_SEGMENTS);
    std::copy(raw, raw + count, result->segments);
    result->segment_count = count;
    // The other mode's stretches usually start a little before the window path notices them.
    timeline_segment* segments = result->segments;
    // The edges are moved in place from left to right, so each test sees what earlier steps did. A
    // 12 s stretch of G between two P loses 3 s to the first, is then 9 s long and gives nothing
    // to the second.
    for (int i = 0; i < count; ++i) {
        timeline_segment& segment = segments[i];
        if (segment.class_index != P) {
            continue;
        }
        // With G from 40 to 60 s and P from 60 to 75 s, P now starts at max(41, 57) = 57 s and G
        // ends there. Both edges are set to one value so that no gap or overlap appears between
        // them.
        if (i > 0 && timeline_segment_duration(&segments[i - 1]) > 10.0f) {
            const float start = std::max(segments[i - 1].start_seconds + 1.0f, segment.start_seconds - 3.0f);
            segment.start_seconds = std::min(start, segment.end_seconds - 1.0f);
            segments[i - 1].end_seconds = segment.start_seconds;
        }
        // The mirror step at the other end: if G follows from 75 to 100 s, P ends at min(99, 78) =
        // 78 s and G starts there.
        if (i + 1 < count && timeline_segment_duration(&segments[i + 1]) > 10.0f) {
            const float end = std::min(segments[i + 1].end_seconds - 1.0f, segment.end_seconds + 3.0f);
            segment.end_seconds = std::max(end, segment.start_seconds + 1.0f);
            segments[i + 1].start_seconds = segment.end_seconds;
        }
    }
    merge_adjacent_timeline_segments(result);
    return result->segment_count > 1 ? 1 : 0;
}

// Handles a timeline that alternates between G and one rival M. M is picked by raw time, checked
// against its candidate rank, and the rebuilt timeline is then measured again, since handing over
// the other segments changes both shares.
int try_build_strong_two_class_timeline(const timeline_segment* raw, int n, key_detector_result* result, int G)
{
    if (raw == nullptr || result == nullptr || !validClass(G) || n <= 1 || !(rawSpan(raw, n) > 0.0f)) {
        return 0;
    }
    const float span = rawSpan(raw, n);
    ClassStats stats;
    collectStats(raw, n, &stats);
    const int relative = relative_class_index_for_class(G);
    int M = -1;
    for (int c = 0; c < kClasses; ++c) {
        // The relative class of G cannot become M, but its time still counts among the others
        // below. On equal totals the lower class index stays.
        if (c != G && c != relative && stats.total[c] > 0.0f && (M < 0 || stats.total[c] > stats.total[M])) {
            M = c;
        }
    }
    if (M < 0) {
        return 0;
    }
    const int rank = find_candidate_index_by_class(result, M);
    if (rank < 0 || rank > 5) {
        return 0;
    }
    // A rival ranked in the first three gets by with a quarter of the span, one in the next three
    // needs 40 percent. In a 200 s span 60 s is enough at rank 1 and too little at rank 4.
    if (stats.total[M] < 0.4f * span && !(rank <= 2 && stats.total[M] >= 0.25f * span)) {
        return 0;
    }
    float others = 0.0f;
    for (int c = 0; c < kClasses; ++c) {
        if (c != G && c != M) {
            others += stats.total[c];
        }
    }
    // Time in any third class is reassigned by the rebuild, so no more than 22 percent of the span
    // may be of that kind.
    if (others > 0.22f * span) {
        return 0;
    }
    bool kept[kClasses] = {};
    kept[G] = true;
    kept[M] = true;
    int toM = 0;
    if (!rebuildKeeping(raw, n, result, G, kept, false, M, &toM)) {
        return 0;
    }
    float totals[kClasses] = {};
    int counts[kClasses] = {};
    resultClassTotals(result, totals, counts);
    const float needed = (rank >= 3 ? 0.3f : 0.25f) * span;
    // M has to survive as at least two separate stretches, so a timeline that moves to M once and
    // stays there, or leaves it once, is not accepted here.
    return toM >= 2 && counts[M] >= 2 && totals[M] >= needed && result->segment_count > 1 ? 1 : 0;
}

// Looks for G and at least two further classes that are long, confident and well placed. The gates
// run on the raw totals first, and the rebuilt timeline has to show three substantial classes
// again.
int try_build_strong_multiclass_raw_timeline(const timeline_segment* raw, int n, key_detector_result* result, int G)
{
    if (raw == nullptr || result == nullptr || !validClass(G) || n <= 2 || !(rawSpan(raw, n) > 0.0f)) {
        return 0;
    }
    const float span = rawSpan(raw, n);
    ClassStats stats;
    collectStats(raw, n, &stats);
    bool kept[kClasses] = {};
    kept[G] = true;
    int keptCount = 1;
    for (int c = 0; c < kClasses; ++c) {
        if (c == G || !(stats.total[c] > 0.0f)) {
            continue;
        }
        const float mc = meanConfidence(stats, c);
        const int rank = find_candidate_index_by_class(result, c);
        // The fixed 18 s rules up to a span of 225 s; beyond that the 8 percent does, for example
        // 24 s in 300 s.
        const bool large = stats.total[c] >= std::max(0.08f * span, 18.0f);
        const bool placed = stats.opensAtStart[c] || stats.closesAtEnd[c] || stats.longest[c] >= 14.0f;
        // Any one sign will do: a place among the first eight candidates, a very high mean
        // confidence, or more than a fifth of the span.
        const bool strong = (rank >= 0 && rank < 8) || mc >= 0.9f || stats.total[c] >= 0.22f * span;
        if (large && mc >= 0.82f && placed && strong) {
            kept[c] = true;
            keptCount += 1;
        }
    }
    // G is counted from the start, even if it holds no raw time, so this asks for two other
    // classes.
    if (keptCount < 3) {
        return 0;
    }
    bool anchored = false;
    float keptTotal = 0.0f;
    for (int c = 0; c < kClasses; ++c) {
        if (!kept[c]) {
            continue;
        }
        keptTotal += stats.total[c];
        // At least one class other than G has to open or close the timeline with a long segment;
        // long classes in the interior alone are not enough.
        const float edge = std::max(stats.longestOpening[c], stats.longestClosing[c]);
        if (c != G && edge >= std::max(0.06f * span, 14.0f) && stats.total[c] >= std::max(0.1f * span, 24.0f)) {
            anchored = true;
        }
    }
    // The remainder is taken from the span, so gaps and invalid segments count against the limit
    // as well as classes that were not kept.
    if (!anchored || span - keptTotal > 0.22f * span) {
        return 0;
    }
    if (!rebuildKeeping(raw, n, result, G, kept, true, -1, nullptr)) {
        return 0;
    }
    float totals[kClasses] = {};
    int counts[kClasses] = {};
    resultClassTotals(result, totals, counts);
    int substantial = 0;
    for (int c = 0; c < kClasses; ++c) {
        if (kept[c] && totals[c] >= std::max(0.06f * span, 14.0f)) {
            substantial += 1;
        }
    }
    // Merging can leave kept classes without enough time or too few stretches, hence the second
    // count on the rebuilt timeline.
    return substantial >= 3 && result->segment_count >= 3 ? 1 : 0;
}

// The broadest of the builders: one class besides G can be enough, but with a usable signal each
// candidate also has to be confirmed by the audio. Without a signal, durations, confidence and
// rank decide alone.
int try_build_supported_raw_timeline(const timeline_segment* raw, int n, key_detector_result* result, int G,
    key_samples signal, uint64_t count, double tuning_offset, float trim_start)
{
    if (raw == nullptr || result == nullptr || !validClass(G) || n <= 1 || !(rawSpan(raw, n) > 0.0f)) {
        return 0;
    }
    const float span = rawSpan(raw, n);
    ClassStats stats;
    collectStats(raw, n, &stats);
    const int opening = raw[0].class_index;
    const int closing = raw[n - 1].class_index;
    const bool checkAudio = signal != nullptr && count >= kMinimumAnalysisSamples;
    const float bestConfidence = result->candidate_count > 0 ? result->candidates[0].confidence : 0.0f;

    bool kept[kClasses] = {};
    int keptCount = 0;
    int repeatedCount = 0;
    float keptTotal = 0.0f;
    for (int c = 0; c < kClasses; ++c) {
        if (c == G || !(stats.total[c] > 0.0f)) {
            continue;
        }
        const float total = stats.total[c];
        const float mc = meanConfidence(stats, c);
        const float share = total / std::max(span, 1.0f);
        const int rank = find_candidate_index_by_class(result, c);
        const bool opensOrCloses = c == opening || c == closing;
        const bool single = stats.segments[c] == 1;
        // A class that returns is believed at a mean confidence of 0.7; the other routes below ask
        // for 0.76, or for 0.74 when the class opens or closes the timeline.
        const bool repeated = stats.segments[c] > 1 && total >= std::max(0.06f * span, 20.0f)
            && stats.longest[c] >= 14.0f && mc >= 0.7f;
        bool candidate = repeated;
        if (repeated) {
            repeatedCount += 1;
        } else {
            candidate = (total >= std::max(0.08f * span, 24.0f) && stats.longest[c] >= 14.0f && mc >= 0.76f)
                || (opensOrCloses && stats.longest[c] >= 18.0f && total >= std::max(0.06f * span, 18.0f)
                    && mc >= 0.74f);
        }
        if (!candidate) {
            continue;
        }
        // Run after the cheap duration tests because it classifies audio slices, one for each long
        // segment of c.
        if (checkAudio && !audioSupportsClass(raw, n, G, c, stats, signal, count, tuning_offset, trim_start)) {
            continue;
        }
        if (rank > 13 && single && share < 0.16f && mc < 0.88f) {
            continue;
        }
        // When the leading candidate is close to certain, a lone segment in the interior needs
        // either 12 percent of the span or a mean confidence of 0.9 to count against it.
        if (bestConfidence >= 0.999f && single && !opensOrCloses && share < 0.12f && mc < 0.9f) {
            continue;
        }
        kept[c] = true;
        keptCount += 1;
        keptTotal += total;
    }
    if (keptCount == 0 || keptTotal < std::max(0.06f * span, 18.0f)) {
        return 0;
    }
    // A single class without any repeated candidate has to hold more: in a 200 s span 28 s instead
    // of the 18 s asked for above.
    if (keptCount == 1 && repeatedCount == 0 && keptTotal < std::max(0.12f * span, 28.0f)) {
        return 0;
    }
    // G joins the mask after the counting, so keptCount and keptTotal describe the other classes
    // alone.
    kept[G] = true;
    if (!rebuildKeeping(raw, n, result, G, kept, true, -1, nullptr)) {
        return 0;
    }
    return result->segment_count > 1 ? 1 : 0;
}

// Reads the raw timeline without changing anything and answers 1 when classes other than G hold
// enough time. The limits are in seconds, not shares of the span, so a longer recording reaches
// them more easily.
int raw_timeline_requires_multiclass_postprocess(
    const timeline_segment* raw, int n, int G, const key_detector_result* result)
{
    if (raw == nullptr || n <= 0) {
        return 0;
    }
    ClassStats stats;
    collectStats(raw, n, &stats);
    int substantial = 0;
    int largestClass = -1;
    float largest = 0.0f;
    float second = 0.0f;
    for (int c = 0; c < kClasses; ++c) {
        if (c == G || stats.total[c] < 8.0f) {
            continue;
        }
        substantial += 1;
        if (largestClass < 0 || stats.total[c] > largest) {
            // The displaced leader becomes the runner-up: totals of 12, 45 and 25 s in class order
            // end with largest 45 and second 25, which meets the first condition below.
            second = largest;
            largest = stats.total[c];
            largestClass = c;
        } else if (stats.total[c] > second) {
            second = stats.total[c];
        }
    }
    float longest = 0.0f;
    for (int i = 0; i < n; ++i) {
        const int c = raw[i].class_index;
        if (validClass(c) && c != G && stats.total[c] >= 8.0f) {
            longest = std::max(longest, timeline_segment_duration(&raw[i]));
        }
    }
    // More than nine segments without one of 18 s outside G is taken as a restless path, whatever
    // the totals say.
    if (n > 9 && longest < 18.0f) {
        return 0;
    }
    if (substantial >= 2 && largest >= 40.0f && second >= 20.0f) {
        return 1;
    }
    // The weaker route: a smaller lead is accepted if that class also opens or closes the timeline
    // and ranks among the first three candidates.
    if (largestClass >= 0 && largest >= 36.0f && second >= 12.0f
        && (raw[0].class_index == largestClass || raw[n - 1].class_index == largestClass) && result != nullptr) {
        const int rank = find_candidate_index_by_class(result, largestClass);
        if (rank >= 0 && rank <= 2) {
            return 1;
        }
    }
    return 0;
}

// Fills both output arrays, which need room for kClasses entries. Without raw segments the totals
// stay zero, which leaves a valid G as the one allowed class, with weight 1.
void build_multiclass_allowed_mask(const timeline_segment* raw, int n, int G, int* out_allowed24, float* out_weights24)
{
    std::fill(out_allowed24, out_allowed24 + kClasses, 0);
    std::fill(out_weights24, out_weights24 + kClasses, 0.0f);
    float totals[kClasses] = {};
    if (raw != nullptr && n > 0) {
        ClassStats stats;
        collectStats(raw, n, &stats);
        std::copy(stats.total, stats.total + kClasses, totals);
    }
    int allowedCount = 0;
    for (int c = 0; c < kClasses; ++c) {
        if (c == G || totals[c] >= 6.0f) {
            out_allowed24[c] = validClass(c) ? 1 : 0;
            allowedCount += out_allowed24[c];
        }
    }
    if (allowedCount > 8) {
        // Keep G and the seven longest others.
        int chosen[kClasses] = {};
        // Picks the longest remaining class seven times; equal totals go to the lower index.
        for (int pick = 0; pick < 7; ++pick) {
            int best = -1;
            for (int c = 0; c < kClasses; ++c) {
                if (c != G && out_allowed24[c] != 0 && chosen[c] == 0 && (best < 0 || totals[c] > totals[best])) {
                    best = c;
                }
            }
            if (best >= 0) {
                chosen[best] = 1;
            }
        }
        for (int c = 0; c < kClasses; ++c) {
            out_allowed24[c] = (c == G || chosen[c] != 0) ? 1 : 0;
        }
    }
    const float largest = *std::max_element(totals, totals + kClasses);
    if (largest > 1e-6f) {
        for (int c = 0; c < kClasses; ++c) {
            // Weights are relative to the longest class, whether or not it is allowed: 90 s and 45
            // s give 1 and 0.5. A class under 6 s gets a weight too, which
            // best_allowed_confidence_class ignores because the mask excludes it.
            out_weights24[c] = totals[c] / largest;
        }
    } else if (validClass(G)) {
        out_weights24[G] = 1.0f;
    }
}

// Returns fallback_class when the mask allows nothing. Equal values go to the lower class index,
// because a later one has to be strictly greater.
int best_allowed_confidence_class(
    const float* confidences24, const int* allowed24, const float* weights24, int fallback_class)
{
    int bestClass = fallback_class;
    double best = -1e30;
    for (int c = 0; c < kClasses; ++c) {
        if (allowed24[c] == 0) {
            continue;
        }
        // The timeline share can tip a close call but not a clear one: 0.60 with weight 0.5
        // becomes 0.66 and beats 0.65 with weight 0.
        const double value = double(confidences24[c]) + (weights24 != nullptr ? 0.12 * double(weights24[c]) : 0.0);
        if (value > best) {
            best = value;
            bestClass = c;
        }
    }
    return bestClass;
}

// Timeline clean-up (on the segments alone) and the passes that listen to the audio again: key
// changes moved to where the two keys' confidences cross, and key regions the smoothing removed
// brought back when the slice classifier is sure of them.

#include <algorithm>
#include <cmath>

#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Edits the segment list of a result in place. Three passes decide from classes and durations
// alone; the other four classify windows of the signal again and change something only when
// confidence and margin clear fixed limits. Two of the recovery passes slide a window along the
// timeline, join agreeing windows into runs, judge each run as a whole and hand the survivors to
// the overlay. Segments are expected in time order, and because merging shifts indices, a loop
// that merges either restarts or stops.
constexpr int kClasses = KEY_DETECTOR_CLASS_COUNT;
// Sizes the stack arrays of the dense pass; once they are full, further runs are dropped.
constexpr int kMaxRuns = 128;

bool validClass(int c)
{
    return c >= 0 && c < kClasses;
}

// Says nothing about the number of segments, so each pass tests that itself before it reads the
// first or last one.
bool usableInput(const key_detector_result* result, key_samples signal, uint64_t count)
{
    return result != nullptr && signal != nullptr && count >= kMinimumAnalysisSamples;
}

// Caps the count at the array size but lets zero and negative values through.
int segmentCount(const key_detector_result* result)
{
    return std::min(result->segment_count, KEY_DETECTOR_MAX_SEGMENTS);
}

float firstStart(const key_detector_result* result)
{
    return result->segments[0].start_seconds;
}

// Needs at least one segment, otherwise the index would be -1; the same holds for firstStart.
float lastEnd(const key_detector_result* result)
{
    return result->segments[segmentCount(result) - 1].end_seconds;
}

// Consecutive convincing slices of one class.
struct Run {
    int c = -1;
    float start = 0.0f;
    float end = 0.0f;
    // Sums over the windows of the run, turned into means on request: windows at 0.6 and 0.8 give
    // 0.7.
    float confidenceSum = 0.0f;
    float marginSum = 0.0f;
    int count = 0;
    // Set only by the dense pass, once a run is closed and can be compared with the key changes
    // around it.
    bool bridge = false;
    bool step = false;
    int scan = 0;
    float length() const { return end - start; }
    // The lower bound of 1 makes an empty run yield 0 instead of dividing by zero.
    float meanConfidence() const { return confidenceSum / float(std::max(count, 1)); }
    float meanMargin() const { return marginSum / float(std::max(count, 1)); }
};

// Extends the open run with a usable window, or closes it and opens another. `close` receives
// every run that ends.
template <typename Close>
void feedRun(Run& open, bool& isOpen, int c, float start, float end, float confidence, float margin, float tolerance,
    int scan, Close&& close)
{
    // The extra 0.001 absorbs float error in the window times. With a tolerance of 1, a run from
    // 10 to 22 still accepts a window of its class from 23 to 35 and then ends at 35.
    if (isOpen && open.c == c && start <= open.end + tolerance + 0.001f) {
        open.end = std::max(open.end, end);
        open.confidenceSum += confidence;
        open.marginSum += margin;
        open.count += 1;
        return;
    }
    // A run is closed here only when another takes its place, so the caller has to close the last
    // one after its loop. Windows overlap, so a run may begin before the previous one ends.
    if (isOpen) {
        close(open);
    }
    open = Run();
    open.c = c;
    open.start = start;
    open.end = end;
    open.confidenceSum = confidence;
    open.marginSum = margin;
    open.count = 1;
    open.scan = scan;
    isOpen = true;
}

} // namespace

// A segment of at most max_seconds between two segments of one class takes that class. The merge
// is then expected to fold the three into one; the shrinking count is what ends the outer loop.
void absorb_same_neighbor_micro_islands(key_detector_result* result, float max_seconds)
{
    if (result == nullptr) {
        return;
    }
    bool changed = true;
    while (changed && segmentCount(result) >= 3) {
        changed = false;
        const int count = segmentCount(result);
        for (int i = 1; i + 1 < count; ++i) {
            timeline_segment& island = result->segments[i];
            if (timeline_segment_duration(&island) <= max_seconds
                && result->segments[i - 1].class_index == result->segments[i + 1].class_index) {
                set_timeline_segment_class(&island, result->segments[i - 1].class_index);
                merge_adjacent_timeline_segments(result);
                changed = true;
                // Indices and the island reference are stale after the merge, so the scan starts
                // over.
                break;
            }
        }
    }
}

// A return to the global key of at most 10 s at the very end, after at least 18 s in another key,
// is given to that other key: 25 s of class 7 followed by 8 s of the global class ends up as class
// 7 throughout.
void absorb_short_global_tail_into_previous_modulation(key_detector_result* result, int global_class)
{
    if (result == nullptr || segmentCount(result) < 2) {
        return;
    }
    const int count = segmentCount(result);
    timeline_segment& last = result->segments[count - 1];
    const timeline_segment& previous = result->segments[count - 2];
    if (last.class_index == global_class && previous.class_index != global_class
        && timeline_segment_duration(&last) <= 10.0f && timeline_segment_duration(&previous) >= 18.0f) {
        // Everything but the times is taken over, score and confidence included, so the tail
        // describes the key it now belongs to.
        last.class_index = previous.class_index;
        last.tonic = previous.tonic;
        last.is_minor = previous.is_minor;
        last.score = previous.score;
        last.confidence = previous.confidence;
        merge_adjacent_timeline_segments(result);
    }
}

// A segment of 4 to 24 s in a third key, between two keys that form a parallel modulation, is cut
// in the middle and each half given to its neighbour. A bridge from 40 to 52 turns into one key
// change at 46.
void split_bridges_between_parallel_modes(key_detector_result* result)
{
    if (result == nullptr) {
        return;
    }
    bool changed = true;
    while (changed && segmentCount(result) >= 3) {
        changed = false;
        const int count = segmentCount(result);
        for (int i = 1; i + 1 < count; ++i) {
            timeline_segment* segments = result->segments;
            const int left = segments[i - 1].class_index;
            const int right = segments[i + 1].class_index;
            const int own = segments[i].class_index;
            const float duration = timeline_segment_duration(&segments[i]);
            if (!class_is_parallel_modulation(left, right) || own == left || own == right || duration < 4.0f
                || duration > 24.0f) {
                continue;
            }
            // A split needs one more slot. Close to the array limit the whole bridge goes to the
            // left key instead, and the pass stops.
            if (count >= KEY_DETECTOR_MAX_SEGMENTS - 1) {
                set_timeline_segment_class(&segments[i], left);
                merge_adjacent_timeline_segments(result);
                return;
            }
            const float middle = 0.5f * (segments[i].start_seconds + segments[i].end_seconds);
            // Runs from the back so that each segment is copied before its slot is overwritten.
            for (int k = count; k > i + 1; --k) {
                segments[k] = segments[k - 1];
            }
            // The copy comes before the left half is shortened, because the right half inherits
            // the original end.
            segments[i + 1] = segments[i];
            segments[i + 1].start_seconds = middle;
            set_timeline_segment_class(&segments[i + 1], right);
            segments[i].end_seconds = middle;
            set_timeline_segment_class(&segments[i], left);
            result->segment_count = count + 1;
            merge_adjacent_timeline_segments(result);
            changed = true;
            break;
        }
    }
}

// Moves a key change to where the confidence of the later key overtakes that of the earlier one,
// measured with windows centred on successive seconds around the present boundary.
void refine_timeline_boundaries_by_local_crossing(
    key_detector_result* result, key_samples signal, uint64_t count, double tuning_offset, float trim_start)
{
    if (!usableInput(result, signal, count) || segmentCount(result) < 2) {
        return;
    }
    const int segments = segmentCount(result);
    for (int i = 0; i + 1 < segments; ++i) {
        timeline_segment& A = result->segments[i];
        timeline_segment& B = result->segments[i + 1];
        const int a = A.class_index;
        const int b = B.class_index;
        const float dA = timeline_segment_duration(&A);
        const float dB = timeline_segment_duration(&B);
        // Keys on the same tonic are left alone, and so are segments shorter than 8 s.
        if (!validClass(a) || !validClass(b) || a == b || a % 12 == b % 12 || dA < 8.0f || dB < 8.0f) {
            continue;
        }
        const float boundary = A.end_seconds;
        const float radius = dA >= 40.0f || dB >= 40.0f ? 16.0f : 12.0f;
        // Half the window length, from 35% of the shorter segment: 8 s gives 2.8, raised to 3.5;
        // 15 s gives 5.25; 20 s gives 7, cut to 6.
        const float half = std::clamp(0.35f * std::min(dA, dB), 3.5f, 6.0f);
        // Limits the centres so that windows stay within the two segments. For A from 50 to 100
        // and B from 100 to 130, radius 16 and half 6 give centres from 84 to 116.
        const float lo = std::max(A.start_seconds + half, boundary - radius);
        const float hi = std::min(B.end_seconds - half, boundary + radius);
        if (lo >= hi) {
            continue;
        }
        bool crossed = false;
        float crossing = 0.0f;
        float closestT = 0.0f;
        float closest = 1e30f;
        bool havePrevious = false;
        float previousT = 0.0f;
        float previousDiff = 0.0f;
        // Rounding outward to whole seconds can push a centre slightly past the limits, which is
        // why the window ends are clamped again inside the loop.
        const float last = std::ceil(hi);
        for (float t = std::floor(lo); t <= last; t += 1.0f) {
            const float s = std::max(A.start_seconds, t - half);
            const float e = std::min(B.end_seconds, t + half);
            if (e - s < 6.0f) {
                continue;
            }
            float confidences[kClasses];
            if (classify_timeline_slice(signal, count, confidences, tuning_offset, trim_start, s, e) < 0) {
                continue;
            }
            // Negative while the earlier key dominates, positive once the later one does.
            const float diff = confidences[b] - confidences[a];
            if (std::fabs(diff) < closest) {
                closest = std::fabs(diff);
                closestT = t;
            }
            // Only a change from negative to non-negative counts, and the first one wins. The time
            // is interpolated: -0.2 at 60 s and 0.3 at 61 s give f = 0.4 and a crossing at 60.4 s.
            // If windows in between failed, the line spans that gap.
            if (havePrevious && previousDiff < 0.0f && diff >= 0.0f) {
                const float denominator = diff - previousDiff;
                const float f = denominator > 1e-6f ? -previousDiff / denominator : 0.5f;
                crossing = previousT + f * (t - previousT);
                crossed = true;
                break;
            }
            havePrevious = true;
            previousT = t;
            previousDiff = diff;
        }
        if (!crossed) {
            // With no crossing, the nearest approach serves instead, provided the two confidences
            // came within 0.18 of each other.
            if (closest > 0.18f) {
                continue;
            }
            crossing = closestT;
        }
        // The scan may look 16 s away, but a boundary moves by 5 s at most and leaves more than 1
        // s of both segments.
        if (std::fabs(crossing - boundary) <= 5.0f && crossing > A.start_seconds + 1.0f
            && crossing < B.end_seconds - 1.0f) {
            // Both edges are set together so no gap opens. The next pair then works with the moved
            // start; merging waits until after the loop because it would shift the indices.
            A.end_seconds = crossing;
            B.start_seconds = crossing;
        }
    }
    merge_adjacent_timeline_segments(result);
}

// Adds at most one foreign region to a timeline that otherwise stays in the global family. It
// needs a span of 48 s and a global class below 12.
void recover_single_class_strong_modulations(
    key_detector_result* result, key_samples signal, uint64_t count, double tuning_offset, float trim_start, int G)
{
    if (!usableInput(result, signal, count) || !validClass(G) || result->segment_count <= 0) {
        return;
    }
    const int segments = segmentCount(result);
    for (int i = 0; i < segments; ++i) {
        if (!class_is_global_family(result->segments[i].class_index, G)) {
            return;
        }
    }
    const float first = firstStart(result);
    const float last = lastEnd(result);
    const float span = last - first;
    if (span < 48.0f || G >= 12) {
        return;
    }
    const int R = relative_class_index_for_class(G);

    Run best;
    bool haveBest = false;
    float bestScore = 0.0f;
    // Keeps the highest-scoring run whose class ranks among the first eight candidates. For 20 s,
    // mean confidence 0.7 and mean margin 0.5 the score is 0.3 + 0.175 + 0.5 = 0.975.
    const auto close = [&](const Run& run) {
        const float L = run.length();
        const int rank = find_candidate_index_by_class(result, run.c);
        const float score = 0.015f * L + 0.25f * run.meanConfidence() + run.meanMargin();
        if (L >= 8.0f && rank >= 0 && rank <= 7 && (!haveBest || score > bestScore)) {
            best = run;
            bestScore = score;
            haveBest = true;
        }
    };
    Run open;
    bool isOpen = false;
    for (float t = first; t + 12.0f <= last + 0.001f; t += 1.0f) {
        const float end = std::min(last, t + 12.0f);
        float confidences[kClasses];
        const int sliceClass = classify_timeline_slice(signal, count, confidences, tuning_offset, trim_start, t, end);
        bool usable = false;
        int mapped = sliceClass;
        float c = 0.0f;
        float margin = 0.0f;
        if (sliceClass >= 0) {
            const float global = std::max(confidences[G], confidences[R]);
            const int relativeOfBest = relative_class_index_for_class(sliceClass);
            // When the class heard is no plausible modulation from G but its relative is, the
            // window counts for the relative.
            if (!class_is_plausible_short_modulation(G, sliceClass)
                && class_is_plausible_short_modulation(G, relativeOfBest)) {
                mapped = relativeOfBest;
            }
            if (class_is_plausible_short_modulation(G, mapped)) {
                c = confidences[mapped];
                // Confidence for either key of a relative pair supports the mapped class, so the
                // stronger of the two is used. The margin is likewise taken against the stronger
                // of G and its relative.
                if (class_is_relative_pair(sliceClass, mapped)) {
                    c = std::max(c, confidences[sliceClass]);
                }
                if (validClass(relativeOfBest)) {
                    c = std::max(c, confidences[relativeOfBest]);
                }
                margin = c - global;
                usable = c >= 0.52f && margin >= 0.45f;
            }
        }
        if (usable) {
            feedRun(open, isOpen, mapped, t, end, c, margin, 1.0f, 0, close);
        } else if (isOpen) {
            // One unconvincing window ends the run, so a run here consists of consecutive usable
            // windows.
            close(open);
            isOpen = false;
        }
    }
    if (isOpen) {
        close(open);
    }
    if (!haveBest) {
        return;
    }
    // On a timeline from 0 to 200 s the position limits below admit only a region that starts at
    // 148 s or later and ends by 180 s.
    const float L = best.length();
    const int rank = find_candidate_index_by_class(result, best.c);
    const float mc = best.meanConfidence();
    const float mm = best.meanMargin();
    // A late, clearly different key in an otherwise one-key track: only near the end, never at the edges.
    if (best.start < first + 18.0f || best.end > last - 18.0f || L > 42.0f || rank < 0 || rank > 7
        || best.start < first + 0.74f * span || best.end > first + 0.9f * span) {
        return;
    }
    if (L < 11.0f ? (mc < 0.62f || mm < 0.52f) : (mc < 0.54f || mm < 0.48f)) {
        return;
    }
    float verifiedConfidence = 0.0f;
    float verifiedMargin = 0.0f;
    // The windows have spoken one by one; now the region is classified as a whole. The verifier
    // only settles which class wins, so the two limits on its outputs are applied here.
    if (!verify_timeline_candidate_against_reference(signal, count, G, best.c, &verifiedConfidence, &verifiedMargin,
            tuning_offset, trim_start, best.start, best.end)
        || verifiedConfidence < 0.5f || verifiedMargin < 0.36f) {
        return;
    }
    // Up to 32 s on either side must still sound like the global key or its relative, otherwise
    // the region is not an excursion from it.
    if (!verify_global_family_context(
            signal, count, G, tuning_offset, trim_start, std::max(first, best.start - 32.0f), best.start)
        || !verify_global_family_context(
            signal, count, G, tuning_offset, trim_start, best.end, std::min(last, best.end + 32.0f))) {
        return;
    }
    if (overlay_timeline_cluster(result, best.c, best.start, best.end, verifiedConfidence)) {
        merge_adjacent_timeline_segments(result);
    }
}

// Looks for short modulations in a timeline that already leaves the global key and its relative;
// one that does not is returned unchanged. The result stays as it was during scanning and
// selection, so all runs are judged against the same timeline.
void recover_dense_short_timeline_modulations(
    key_detector_result* result, key_samples signal, uint64_t count, double tuning_offset, float trim_start, int G)
{
    if (!usableInput(result, signal, count) || result->segment_count <= 0) {
        return;
    }
    const float first = firstStart(result);
    const float last = lastEnd(result);
    if (last - first < 18.0f) {
        return;
    }
    const int relativeOfG = relative_class_index_for_class(G);
    bool onlyGlobalFamily = true;
    for (int i = 0; i < segmentCount(result); ++i) {
        const int c = result->segments[i].class_index;
        if (c != G && c != relativeOfG) {
            onlyGlobalFamily = false;
        }
    }
    if (onlyGlobalFamily) {
        return;
    }

    Run runs[kMaxRuns];
    int runCount = 0;
    float classTotal[kClasses] = {};
    int classRuns[kClasses] = {};
    // The totals take in runs from both scans, so a region heard with both window lengths counts
    // as two runs of its class.
    const auto close = [&](const Run& run) {
        if (runCount >= kMaxRuns) {
            return;
        }
        Run stored = run;
        int step = 0;
        stored.bridge = timeline_cluster_crosses_boundary(result, run.c, run.start, run.end, &step) != 0;
        stored.step = step != 0;
        runs[runCount++] = stored;
        classTotal[run.c] += run.length();
        classRuns[run.c] += 1;
    };
    // The 8 s windows catch shorter regions than the 12 s ones but rest on less audio, so their
    // limits are higher: 0.52 and 0.48 against 0.50 and 0.45.
    for (int k = 0; k < 2; ++k) {
        const float L = k == 0 ? 12.0f : 8.0f;
        const float confidenceThreshold = k == 0 ? 0.50f : 0.52f;
        const float marginThreshold = k == 0 ? 0.45f : 0.48f;
        Run open;
        bool isOpen = false;
        for (float t = first; t + L <= last + 0.001f; t += 2.0f) {
            const float end = std::min(last, t + L);
            bool usable = false;
            int sliceClass = -1;
            float c = 0.0f;
            float margin = 0.0f;
            // Each window competes with the class the timeline has at its centre. Hearing that
            // class or its relative is no news and ends an open run.
            const int current = timeline_class_at_time(result, 0.5f * (t + end));
            if (end - t >= 6.0f && validClass(current)) {
                float confidences[kClasses];
                sliceClass = classify_timeline_slice(signal, count, confidences, tuning_offset, trim_start, t, end);
                if (sliceClass >= 0 && sliceClass != current && sliceClass != relative_class_index_for_class(current)) {
                    c = confidences[sliceClass];
                    margin = c - confidences[current];
                    usable = c >= confidenceThreshold && margin >= marginThreshold;
                }
            }
            if (usable) {
                feedRun(open, isOpen, sliceClass, t, end, c, margin, 2.0f, k, close);
            } else if (isOpen) {
                close(open);
                isOpen = false;
            }
        }
        if (isOpen) {
            close(open);
        }
    }
    // The selection compares a run only with the last one chosen, which works only in order of
    // start. Stability keeps the 12 s scan ahead when starts are equal.
    std::stable_sort(runs, runs + runCount, [](const Run& x, const Run& y) { return x.start < y.start; });

    Run selected[kMaxRuns];
    float selectedPriority[kMaxRuns];
    int selectedCount = 0;
    for (int i = 0; i < runCount; ++i) {
        const Run& run = runs[i];
        const float L = run.length();
        const float mc = run.meanConfidence();
        const float mm = run.meanMargin();
        const int rank = find_candidate_index_by_class(result, run.c);
        const int current = timeline_class_at_time(result, 0.5f * (run.start + run.end));
        const bool rank4 = rank >= 0 && rank <= 3;
        const bool global = run.c == G;
        const bool opening = run.start <= first + 6.0f;
        const bool closing = run.end >= last - 6.0f;
        // Two or more runs of the class, together at least 16 s long.
        const bool repeated = classRuns[run.c] > 1 && classTotal[run.c] >= 16.0f;
        // The timeline class is looked up again at the centre of the whole run, since it may
        // differ from the one its single windows were compared with.
        if (L < 7.0f || current < 0 || run.c == current || run.c == relative_class_index_for_class(current)
            || result->segment_count == 1) {
            continue;
        }
        bool accepted = false;
        // Away from a key change the evidence has to be stronger, with some relief at the start
        // and end of the track. At a bridge, a semitone step passes with 0.52 and 0.5.
        if (!run.bridge) {
            accepted = ((rank4 || global) && mc >= 0.72f && mm >= 0.5f && L >= 9.0f)
                || (repeated && mc >= 0.7f && mm >= 0.52f && L >= 9.0f)
                || (opening && global && mc >= 0.55f && mm >= 0.5f && L >= 7.0f)
                || ((opening || closing) && (rank4 || global) && mc >= 0.66f && mm >= 0.46f && L >= 7.0f);
        } else {
            accepted = (run.step && mc >= 0.52f && mm >= 0.5f)
                || ((rank4 || repeated || global) && mc >= 0.68f && mm >= 0.48f);
        }
        if (!accepted) {
            continue;
        }
        // Settles overlaps. A first-four class at 0.8 and 0.6 gets 0.16 + 0.6 + 0.2 = 0.96, while
        // a step run at 0.55 and 0.5 gets 0.11 + 0.5 + 0.6 = 1.21 and wins.
        const float priority
            = 0.2f * mc + mm + (rank4 ? 0.2f : 0.0f) + (run.step ? 0.6f : 0.0f) + (repeated ? 0.15f : 0.0f);
        // The stronger of two overlapping runs stays. A replacement starts no earlier than the run
        // it displaces, so the chosen runs remain ordered and disjoint.
        if (selectedCount > 0 && run.start < selected[selectedCount - 1].end) {
            if (priority > selectedPriority[selectedCount - 1]) {
                selected[selectedCount - 1] = run;
                selectedPriority[selectedCount - 1] = priority;
            }
            continue;
        }
        if (selectedCount < kMaxRuns) {
            selected[selectedCount] = run;
            selectedPriority[selectedCount] = priority;
            selectedCount += 1;
        }
    }
    // Each overlay snaps to the boundaries the earlier ones left behind, so the order can
    // influence the result.
    for (int i = 0; i < selectedCount; ++i) {
        overlay_timeline_cluster(
            result, selected[i].c, selected[i].start, selected[i].end, selected[i].meanConfidence());
    }
    merge_adjacent_timeline_segments(result);
}

// Puts the global key back at the very start when the first segment, of at least 20 s, is in
// neither that key nor its relative, but the opening seconds clearly sound like it.
void recover_strong_global_opening_slice(
    key_detector_result* result, key_samples signal, uint64_t count, double tuning_offset, float trim_start, int G)
{
    if (!usableInput(result, signal, count) || segmentCount(result) < 2 || !validClass(G)) {
        return;
    }
    const int O = result->segments[0].class_index;
    const float first = firstStart(result);
    const float last = lastEnd(result);
    if (!validClass(O) || O == G || O == relative_class_index_for_class(G)
        || timeline_segment_duration(&result->segments[0]) < 20.0f || last - first < 40.0f) {
        return;
    }
    // Of equal scores the length tried first is kept, since a later one has to be strictly better.
    const float lengths[] = {10.0f, 12.0f, 8.0f};
    bool found = false;
    float bestScore = 0.0f;
    float bestEnd = 0.0f;
    float bestConfidence = 0.0f;
    for (float length : lengths) {
        const float end = std::min(last, first + length);
        if (end - first < 7.5f) {
            continue;
        }
        float confidences[kClasses];
        const int sliceClass
            = classify_timeline_slice(signal, count, confidences, tuning_offset, trim_start, first, end);
        if (sliceClass < 0) {
            continue;
        }
        const float g = confidences[G];
        const float margin = g - confidences[O];
        // Longer slices pay 0.01 per second: with g = 0.7 and a margin of 0.6, 10 s scores 0.81
        // and 12 s scores 0.79, so the extra length must earn its place through confidence.
        const float score = g + 0.35f * margin - 0.01f * (end - first);
        if (sliceClass == G && g >= 0.58f && margin >= 0.52f && (!found || score > bestScore)) {
            found = true;
            bestScore = score;
            bestEnd = end;
            bestConfidence = g;
        }
    }
    if (found && overlay_timeline_cluster(result, G, first, bestEnd, bestConfidence)) {
        merge_adjacent_timeline_segments(result);
    }
}

// Passes that ask the audio about key changes: where exactly a change happens, whether a brief
// third key passes between two keys, and whether the ending belongs to the middle key of A, B, A.

#include <algorithm>
#include <cmath>

#include "analysis/key/key_detector/key_detector_internal.h"

// Three passes edit the segment list of a result in place, each by classifying stretches of the
// signal and comparing the confidences that come back. One slides a boundary to where its two
// sides are best supported, one inserts a third key near a boundary, and one lets the second-last
// segment take over the ending. All reject a null record, too little audio or too few segments
// before doing work, and wherever they move a boundary they write the end of one segment and the
// start of the next together. The counters are per thread and add up across calls until they are
// reset.
thread_local key_timeline_statistics gKeyTimelineStatistics = {};

void reset_key_timeline_statistics()
{
    gKeyTimelineStatistics = {};
}

namespace {

constexpr int kClasses = KEY_DETECTOR_CLASS_COUNT;

// Probe windows around a boundary b, in seconds: (from, to) offsets.
constexpr float kProbeOffsets[3][2] = {{-18.0f, -2.0f}, {-4.0f, 12.0f}, {2.0f, 18.0f}};

// Classes index arrays of 24 confidences, so -1 ("no class") has to be filtered out before any
// lookup.
bool validClass(int c)
{
    return c >= 0 && c < kClasses;
}

bool hasAudio(key_samples signal, uint64_t count)
{
    return signal != nullptr && count >= kMinimumAnalysisSamples;
}

// Capping the count keeps loops inside the fixed array even if the record claims more. The record
// is dereferenced here, so callers test it for null first.
int segmentCount(const key_detector_result* result)
{
    return std::min(result->segment_count, KEY_DETECTOR_MAX_SEGMENTS);
}

int distinctClasses(const key_detector_result* result)
{
    bool seen[kClasses + 1] = {};
    int distinct = 0;
    for (int i = 0; i < segmentCount(result); ++i) {
        const int c = result->segments[i].class_index;
        // All invalid classes share the one extra slot, so the classes 3, -1, -1 count as two
        // distinct ones.
        const int slot = validClass(c) ? c : kClasses;
        if (!seen[slot]) {
            seen[slot] = true;
            ++distinct;
        }
    }
    return distinct;
}

// Borrows the signal pointer for the length of one pass and owns nothing.
struct Audio {
    key_samples signal;
    uint64_t count;
    double tuning;
    float trimStart;
    int classify(float s, float e, float* confidences) const
    {
        return classify_timeline_slice(signal, count, confidences, tuning, trimStart, s, e);
    }
};

// Support of the two sides of a split at t; false when either side cannot be classified.
bool splitScore(const Audio& audio, const timeline_segment& left, const timeline_segment& right, float t, float* score)
{
    ++gKeyTimelineStatistics.refine_windows;
    float a[kClasses];
    float b[kClasses];
    // The left side runs from its segment's start to t and the right side from t to its segment's
    // end, so moving t trades time between the two. The caller has already checked both classes,
    // which makes the lookups below valid.
    if (audio.classify(left.start_seconds, t, a) < 0 || audio.classify(t, right.end_seconds, b) < 0) {
        return false;
    }
    *score = a[left.class_index] + b[right.class_index];
    return true;
}

// One sweep over the boundaries; true when a boundary moved by more than 0.25 s.
bool refineSweep(key_detector_result* result, const Audio& audio)
{
    bool movedFar = false;
    const int n = segmentCount(result);
    for (int j = 0; j + 1 < n; ++j) {
        timeline_segment& left = result->segments[j];
        timeline_segment& right = result->segments[j + 1];
        if (left.class_index == right.class_index || !validClass(left.class_index) || !validClass(right.class_index)) {
            continue;
        }
        const float radius
            = timeline_segment_duration(&left) >= 40.0f || timeline_segment_duration(&right) >= 40.0f ? 40.0f : 20.0f;
        // The search stays about 4 s away from the outer ends of both segments. With left 0-50 s
        // and right 50-70 s the radius is 40, so lo is 10, hi is 66, and the 56 s span is tried in
        // 4 s steps.
        const float lo = std::max(left.start_seconds + 4.0f, left.end_seconds - radius);
        const float hi = std::min(right.end_seconds - 4.0f, left.end_seconds + radius);
        if (lo >= hi) {
            continue;
        }
        const float step = hi - lo >= 28.0f ? 4.0f : 2.0f;
        const float original = left.end_seconds;
        float best = left.end_seconds;
        // The first split that can be classified beats this value, and a later one must be
        // strictly better, so ties keep the earlier time. If no split can be classified, best is
        // still the original boundary.
        float bestScore = -1e30f;
        const float first = std::floor(lo);
        const float last = std::ceil(hi);
        for (int k = 0;; ++k) {
            const float t = first + float(k) * step;
            if (t > last) {
                break;
            }
            float score = 0.0f;
            if (splitScore(audio, left, right, t, &score) && score > bestScore) {
                bestScore = score;
                best = t;
            }
        }
        // A coarse winner is searched again in 1 s steps: 34 s is followed by 30 to 38 s, cut to
        // the search range. bestScore carries over, so the fine pass can only improve on the
        // coarse one.
        if (step == 4.0f) {
            const float fineFirst = std::floor(std::max(lo, best - 4.0f));
            const float fineLast = std::ceil(std::min(hi, best + 4.0f));
            for (int k = 0;; ++k) {
                const float t = fineFirst + float(k);
                if (t > fineLast) {
                    break;
                }
                float score = 0.0f;
                if (splitScore(audio, left, right, t, &score) && score > bestScore) {
                    bestScore = score;
                    best = t;
                }
            }
        }
        if (best > left.start_seconds + 1.0f && best < right.end_seconds - 1.0f) {
            // Both segments are references into the record, so the next boundary in this sweep
            // already sees the new start.
            left.end_seconds = best;
            right.start_seconds = best;
            if (std::fabs(best - original) > 0.25f) {
                movedFar = true;
            }
        }
    }
    return movedFar;
}

struct Probe {
    float start;
    float end;
    int c;
    float confidence;
    float margin;
};

// One sweep of boundary probes; true when it inserted a segment.
bool probeSweep(key_detector_result* result, const Audio& audio)
{
    const int n = segmentCount(result);
    const int distinct = distinctClasses(result);
    for (int k = 0; k + 1 < n; ++k) {
        const timeline_segment left = result->segments[k];
        const timeline_segment right = result->segments[k + 1];
        if (left.class_index == right.class_index || !validClass(left.class_index) || !validClass(right.class_index)
            || timeline_segment_duration(&left) < 14.0f || timeline_segment_duration(&right) < 14.0f) {
            continue;
        }
        const float b = left.end_seconds;
        // The windows lie before, across and after the boundary, cut to stay 2 s inside the outer
        // ends. With b at 60 s and long neighbours they are 42-58, 56-72 and 62-78 s.
        const float windows[3][2] = {
            {std::max(b + kProbeOffsets[0][0], left.start_seconds + 2.0f), b + kProbeOffsets[0][1]},
            {std::max(b + kProbeOffsets[1][0], left.start_seconds + 2.0f),
                std::min(b + kProbeOffsets[1][1], right.end_seconds - 2.0f)},
            {b + kProbeOffsets[2][0], std::min(b + kProbeOffsets[2][1], right.end_seconds - 2.0f)},
        };
        bool found = false;
        Probe best = {};
        for (const auto& window : windows) {
            if (window[1] - window[0] < 6.0f) {
                continue;
            }
            ++gKeyTimelineStatistics.probe_windows;
            float conf[kClasses];
            const int c = audio.classify(window[0], window[1], conf);
            // A neighbour's own key, or the relative of one, is no evidence of a third key.
            if (c < 0 || c == left.class_index || c == right.class_index || class_is_relative_pair(c, left.class_index)
                || class_is_relative_pair(c, right.class_index)) {
                continue;
            }
            const float margin = conf[c] - std::max(conf[left.class_index], conf[right.class_index]);
            const int rank = find_candidate_index_by_class(result, c);
            // A confidence of 0.60 against 0.05 for the stronger neighbour gives a margin of 0.55
            // and passes. A class ranked ninth or lower over the whole file needs 0.575 instead of
            // 0.57.
            bool qualifies = conf[c] >= 0.57f && margin >= 0.53f && (rank < 8 || conf[c] >= 0.575f);
            if (distinct == 2 && n >= 5 && rank >= 0 && rank <= 7) {
                qualifies = false;
            }
            if (!qualifies) {
                continue;
            }
            // Margins within 1e-6 count as equal, and the higher confidence then decides.
            if (!found || margin > best.margin + 1e-6f
                || (std::fabs(margin - best.margin) <= 1e-6f && conf[c] > best.confidence)) {
                best = {window[0], window[1], c, conf[c], margin};
                found = true;
            }
        }
        if (!found) {
            continue;
        }
        float s = best.start;
        float e = best.end;
        // Snapping to the boundary avoids leaving a 2 s sliver of the old key: 42-58 s becomes
        // 42-60 s, and 62-78 s becomes 60-78 s.
        if (e <= b && b - e <= 3.0f) {
            e = b;
        }
        if (s >= b && s - b <= 3.0f) {
            s = b;
        }
        s = std::max(s, left.start_seconds + 1.0f);
        e = std::min(e, right.end_seconds - 1.0f);
        if (e - s < 6.0f || n + 1 >= KEY_DETECTOR_MAX_SEGMENTS) {
            continue;
        }
        timeline_segment inserted = left;
        inserted.start_seconds = s;
        inserted.end_seconds = e;
        set_timeline_segment_class(&inserted, best.c);
        inserted.confidence = best.confidence;
        inserted.score = log_confidence_safe(std::max(best.confidence, 1e-6f));
        // Copying from the back moves each entry before its slot is overwritten; the right
        // neighbour ends up at k + 2.
        for (int i = n; i > k + 1; --i) {
            result->segments[i] = result->segments[i - 1];
        }
        result->segments[k].end_seconds = s;
        result->segments[k + 1] = inserted;
        result->segments[k + 2].start_seconds = e;
        result->segment_count = n + 1;
        merge_adjacent_timeline_segments(result);
        // The insertion makes n, distinct and the indexes stale, so the sweep ends here and the
        // caller starts another.
        return true;
    }
    return false;
}

} // namespace

void refine_adjacent_timeline_boundaries(
    key_detector_result* result, key_samples signal, uint64_t count, double tuning_offset, float trim_start)
{
    if (result == nullptr || !hasAudio(signal, count) || segmentCount(result) < 2) {
        return;
    }
    ++gKeyTimelineStatistics.refine_calls;
    const Audio audio = {signal, count, tuning_offset, trim_start};
    // A second sweep runs only if a boundary moved far, since its neighbours were then judged
    // against an old position.
    for (int sweep = 0; sweep < 2; ++sweep) {
        if (!refineSweep(result, audio)) {
            break;
        }
    }
}

void probe_boundary_micro_insertions(
    key_detector_result* result, key_samples signal, uint64_t count, double tuning_offset, float trim_start)
{
    if (result == nullptr || !hasAudio(signal, count) || segmentCount(result) < 2) {
        return;
    }
    ++gKeyTimelineStatistics.probe_calls;
    const int n = segmentCount(result);
    // Checked once, before the sweeps, so the second sweep may work on a list the first has
    // lengthened.
    if (!(n <= 4 || (n == 5 && distinctClasses(result) <= 2))) {
        return;
    }
    const Audio audio = {signal, count, tuning_offset, trim_start};
    for (int sweep = 0; sweep < 2; ++sweep) {
        if (!probeSweep(result, audio)) {
            break;
        }
    }
}

void repair_tail_window_override(
    key_detector_result* result, key_samples signal, uint64_t count, double tuning_offset, float trim_start)
{
    if (result == nullptr || !hasAudio(signal, count) || segmentCount(result) < 3) {
        return;
    }
    ++gKeyTimelineStatistics.tail_repairs;
    const int n = segmentCount(result);
    timeline_segment& a = result->segments[n - 3];
    timeline_segment& b = result->segments[n - 2];
    timeline_segment& c = result->segments[n - 1];
    // Only A, B, A with a last segment of at most 14 s and a middle of at most 30 s goes on.
    if (a.class_index != c.class_index || b.class_index == a.class_index || !validClass(a.class_index)
        || !validClass(b.class_index) || timeline_segment_duration(&c) > 14.0f
        || timeline_segment_duration(&b) > 30.0f) {
        return;
    }
    const float end = c.end_seconds;
    // Checks up to the last 60 s but leaves A its first 20 s. For A 100-170, B 170-190, A 190-200
    // the window is 140-200 s, and on success B starts at 140.
    const float start = std::max(a.start_seconds + 20.0f, end - 60.0f);
    if (end - start < 16.0f) {
        return;
    }
    float conf[kClasses];
    const int found = classify_timeline_slice(signal, count, conf, tuning_offset, trim_start, start, end);
    // The class comparison comes first, so a negative answer never reaches the array lookup.
    if (found != b.class_index || conf[found] < 0.95f || conf[found] - conf[a.class_index] < 0.25f) {
        return;
    }
    // The override only ever takes time from A: when the checked stretch starts inside B (a short
    // A), B keeps its own start rather than giving part of itself to A.
    if (start < b.start_seconds) {
        a.end_seconds = start;
        b.start_seconds = start;
    }
    b.end_seconds = end;
    // B now reaches the end, and giving the last segment the same class lets the merge join the
    // two.
    set_timeline_segment_class(&c, b.class_index);
    merge_adjacent_timeline_segments(result);
}

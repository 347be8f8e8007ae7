// A timeline that moves among several keys, rebuilt from 8 s windows of the audio restricted to the
// keys the raw timeline really holds, then relabelled, simplified and cleaned.

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Turns the incoming segments into a multi-key timeline, in place. They first yield the allowed
// classes and a prior per class; overlapping 8 s windows are then classified from the audio, a
// best-path search gives each window a class, and runs of equal classes become the new segments.
// These are classified again over their own spans, perhaps reduced to the global key and one
// other, and weak stretches go back to the global key before the shared cleaning passes. The mask
// and prior must be taken before the rebuild, which overwrites the segments they come from.
// Without usable audio only the duration checks and cleaning run.
constexpr int kClasses = KEY_DETECTOR_CLASS_COUNT;
constexpr float kWindowSeconds = 8.0f;
// The mark of a barred class: far below a real log score, yet finite, so comparisons and sums with
// it still work.
constexpr float kNoEmission = -1e30f;

bool validClass(int c)
{
    return c >= 0 && c < kClasses;
}

bool hasAudio(key_samples signal, uint64_t count)
{
    return signal != nullptr && count >= kMinimumAnalysisSamples;
}

// Caps the stored count at the array's capacity, so loops over the segments stay in bounds.
int segmentCount(const key_detector_result* result)
{
    return std::min(result->segment_count, KEY_DETECTOR_MAX_SEGMENTS);
}

float logConfidence(float confidence)
{
    return float(std::log(double(std::max(confidence, 1e-6f)) + 1e-9));
}

// Class, confidence and score change together so that they describe the same decision; the
// segment's times stay as they were.
void relabel(timeline_segment& segment, int c, float confidence)
{
    set_timeline_segment_class(&segment, c);
    segment.confidence = confidence;
    segment.score = logConfidence(confidence);
}

// Working arrays of the path search, allocated once for the largest possible number of windows.
// The per-class arrays are flat: class c of window k is at k * kClasses + c. An entry of back
// names the class held in the window before, with -1 in the first window.
struct Windows {
    std::vector<float> start;
    std::vector<float> end;
    std::vector<float> confidences;
    std::vector<float> scores;
    std::vector<int> back;
    std::vector<int> path;
    explicit Windows(size_t capacity)
        : start(capacity)
        , end(capacity)
        , confidences(capacity * kClasses)
        , scores(capacity * kClasses)
        , back(capacity * kClasses)
        , path(capacity)
    {
    }
};

// Steps 2.2 to 2.5: classify the windows, search the path and write it as the timeline.
void rebuildFromWindows(key_detector_result* result, int g, const int* allowed, const float* prior, float start,
    float end, float hop, key_samples signal, uint64_t count, double tuning_offset, float trim_start)
{
    const float span = end - start;
    // An upper bound, not the real count: a 60 s span at a hop of 1 s gets 61 slots but needs 53
    // windows. The cap of 1e7 bounds the memory for a huge span.
    const double estimate = std::ceil(std::max(double(span) / double(hop), 0.0)) + 1.0;
    const size_t capacity = size_t(std::min(estimate, 1e7));
    Windows w(capacity);
    size_t windowCount = 0;
    for (size_t k = 0; k < capacity; ++k) {
        // Multiplying from k in double, rather than adding the hop each time, keeps rounding
        // errors from building up.
        const float s = start + float(double(k) * double(hop));
        // The last window is moved back to finish exactly at the end. For 0 to 20.5 s with a hop
        // of 1 s, k = 13 would reach 21 s, so it becomes 12.5 to 20.5 s. A span shorter than 8 s
        // gets one window that covers it whole.
        if (s + kWindowSeconds >= end - 0.001f || k + 1 == capacity) {
            w.start[k] = std::max(start, end - kWindowSeconds);
            w.end[k] = end;
            windowCount = k + 1;
            break;
        }
        w.start[k] = s;
        w.end[k] = s + kWindowSeconds;
    }
    for (size_t k = 0; k < windowCount; ++k) {
        ++gKeyTimelineStatistics.multiclass_windows;
        float* conf = w.confidences.data() + k * kClasses;
        float* score = w.scores.data() + k * kClasses;
        int* back = w.back.data() + k * kClasses;
        // When a window can't be classified, the allowed classes get equal tiny confidences, so
        // the prior and the transition scores decide there.
        if (classify_timeline_slice(signal, count, conf, tuning_offset, trim_start, w.start[k], w.end[k]) < 0) {
            for (int c = 0; c < kClasses; ++c) {
                conf[c] = allowed[c] != 0 ? 1e-6f : 0.0f;
            }
        }
        for (int c = 0; c < kClasses; ++c) {
            // The prior is a mild bias in the log domain: a prior of 1 adds 0.12, the same as
            // raising the confidence by about 13 percent.
            const float emission = allowed[c] != 0
                ? float(std::log(double(std::max(conf[c], 1e-6f)) + 1e-9) + 0.12 * double(prior[c]))
                : kNoEmission;
            if (k == 0) {
                score[c] = emission;
                back[c] = -1;
                continue;
            }
            // A barred class keeps the bare floor and skips the search over predecessors. In
            // float, -1e30 plus an ordinary transition score is still -1e30, which doesn't beat
            // the starting best, so a barred class isn't picked as a predecessor either.
            if (emission <= -1e20f) {
                score[c] = emission;
                back[c] = g;
                continue;
            }
            const float* previous = w.scores.data() + (k - 1) * kClasses;
            float best = kNoEmission;
            int bestFrom = g;
            for (int l = 0; l < kClasses; ++l) {
                const float candidate = previous[l] + timeline_transition_score(l, c);
                // The strict comparison gives a tie to the lower class index.
                if (candidate > best) {
                    best = candidate;
                    bestFrom = l;
                }
            }
            score[c] = best + emission;
            back[c] = bestFrom;
        }
    }
    const float* lastScores = w.scores.data() + (windowCount - 1) * kClasses;
    float best = kNoEmission;
    int c = g;
    for (int k = 0; k < kClasses; ++k) {
        if (lastScores[k] > best) {
            best = lastScores[k];
            c = k;
        }
    }
    // Follows the back pointers from the best final class to the first window. The -1 stored there
    // is replaced by g, so c remains a valid index.
    for (size_t k = windowCount; k-- > 0;) {
        w.path[k] = c;
        const int from = w.back[k * kClasses + size_t(c)];
        c = validClass(from) ? from : g;
    }
    result->segment_count = 0;
    for (size_t k = 0; k < windowCount; ++k) {
        const float centre = 0.5f * (w.start[k] + w.end[k]);
        // Borders lie midway between the centres of neighbouring windows: windows 0 to 8 and 1 to
        // 9 have centres 4 and 5 and meet at 4.5. The first stretch begins at start and the last
        // finishes at end, so the span's edges are kept.
        const float from = k == 0 ? start : 0.5f * (0.5f * (w.start[k - 1] + w.end[k - 1]) + centre);
        const float to = k + 1 == windowCount ? end : 0.5f * (centre + 0.5f * (w.start[k + 1] + w.end[k + 1]));
        const int pathClass = w.path[k];
        const float conf = w.confidences[k * kClasses + size_t(pathClass)];
        const float logConf = logConfidence(conf);
        if (result->segment_count > 0 && result->segments[result->segment_count - 1].class_index == pathClass) {
            timeline_segment& lastSegment = result->segments[result->segment_count - 1];
            lastSegment.end_seconds = to;
            // A running half-and-half mean, in which later windows weigh more: confidences 0.8,
            // 0.6 and 0.4 give 0.7 and then 0.55, not 0.6.
            lastSegment.score = 0.5f * (lastSegment.score + logConf);
            lastSegment.confidence = 0.5f * (lastSegment.confidence + conf);
        } else if (result->segment_count < KEY_DETECTOR_MAX_SEGMENTS) {
            timeline_segment& added = result->segments[result->segment_count++];
            // Clears what the previous timeline left in this slot before the new fields are set.
            added = {};
            added.start_seconds = from;
            added.end_seconds = to;
            set_timeline_segment_class(&added, pathClass);
            added.score = logConf;
            added.confidence = conf;
        }
    }
}

} // namespace

// Picks the step between windows; a longer step means fewer classifications. The rules are tried
// from the longest span down, so 300 s with 3 classes gives 2.5, with 4 gives 2.0, and with 6
// falls through to 1.0.
float multiclass_window_hop(float span_seconds, int allowed_count)
{
    if (span_seconds >= 300.0f && allowed_count <= 3) {
        return 2.5f;
    }
    if (span_seconds >= 240.0f && allowed_count <= 4) {
        return 2.0f;
    }
    if (span_seconds >= 180.0f && allowed_count <= 5) {
        return 1.5f;
    }
    return 1.0f;
}

// Returns the one class other than g that clearly leads by duration, or -1. It needs at least 20 s
// and a runner-up of at most 60 percent of it: 40 s against 20 s qualifies, 40 s against 30 s
// doesn't. The array must hold one sum per class.
int multiclass_dominant_simplification_class(const float* sums24, int g)
{
    if (sums24 == nullptr) {
        return -1;
    }
    int dominant = -1;
    for (int c = 0; c < kClasses; ++c) {
        if (c != g && sums24[c] > 0.0f && (dominant < 0 || sums24[c] > sums24[dominant])) {
            dominant = c;
        }
    }
    if (dominant < 0) {
        return -1;
    }
    float runnerUp = 0.0f;
    for (int c = 0; c < kClasses; ++c) {
        if (c != g && c != dominant) {
            runnerUp = std::max(runnerUp, sums24[c]);
        }
    }
    return sums24[dominant] >= 20.0f && runnerUp <= 0.6f * sums24[dominant] ? dominant : -1;
}

// Gives a short first or last segment its neighbour's class, then merges the two. Both loops rely
// on that merge lowering the count, or they would not end. The tail limit is stricter: a 20 s
// segment survives at the start but not at the end.
void absorb_multiclass_short_edges(key_detector_result* result)
{
    if (result == nullptr) {
        return;
    }
    while (segmentCount(result) > 1 && timeline_segment_duration(&result->segments[0]) < 15.0f) {
        set_timeline_segment_class(&result->segments[0], result->segments[1].class_index);
        merge_adjacent_timeline_segments(result);
    }
    while (segmentCount(result) > 1 && timeline_segment_duration(&result->segments[segmentCount(result) - 1]) < 25.0f) {
        const int n = segmentCount(result);
        set_timeline_segment_class(&result->segments[n - 1], result->segments[n - 2].class_index);
        merge_adjacent_timeline_segments(result);
    }
}

// Expects segments in time order, because the first start and the last end are taken as the whole
// span. g must be a valid class, since it indexes the confidence arrays; otherwise the timeline is
// left alone.
void postprocess_multiclass_timeline_segments(
    key_detector_result* result, int g, key_samples signal, uint64_t count, double tuning_offset, float trim_start)
{
    if (result == nullptr || result->segment_count <= 0 || !validClass(g)) {
        return;
    }
    ++gKeyTimelineStatistics.multiclass_calls;
    const bool audio = hasAudio(signal, count);
    int allowed[kClasses] = {};
    float prior[kClasses] = {};
    build_multiclass_allowed_mask(result->segments, segmentCount(result), g, allowed, prior);
    int allowedCount = 0;
    for (int c = 0; c < kClasses; ++c) {
        allowedCount += allowed[c] != 0 ? 1 : 0;
    }
    // Both edges are copied now because the rebuild resets the segments.
    const float start = result->segments[0].start_seconds;
    const float end = result->segments[segmentCount(result) - 1].end_seconds;
    const float hop = multiclass_window_hop(end - start, allowedCount);

    if (audio && end > start + 1.0f) {
        rebuildFromWindows(result, g, allowed, prior, start, end, hop, signal, count, tuning_offset, trim_start);
    }
    if (result->segment_count <= 0) {
        fallback_single_timeline_segment(result, start, end);
    }
    merge_adjacent_timeline_segments(result);

    if (audio) {
        // The windows judged 8 s at a time; here each segment is judged over its full length,
        // still within the allowed classes. A failed classification leaves the segment's label
        // alone.
        for (int i = 0; i < segmentCount(result); ++i) {
            timeline_segment& segment = result->segments[i];
            if (timeline_segment_duration(&segment) <= 0.0f) {
                continue;
            }
            float conf[kClasses];
            const int c = classify_timeline_slice(
                signal, count, conf, tuning_offset, trim_start, segment.start_seconds, segment.end_seconds);
            if (c >= 0) {
                const int chosen = best_allowed_confidence_class(conf, allowed, prior, segment.class_index);
                if (validClass(chosen)) {
                    relabel(segment, chosen, conf[chosen]);
                }
            }
        }
        merge_adjacent_timeline_segments(result);
    }

    // Other-key durations, measured once before the simplification and used after it too.
    float sums[kClasses] = {};
    for (int i = 0; i < segmentCount(result); ++i) {
        const timeline_segment& segment = result->segments[i];
        const float duration = timeline_segment_duration(&segment);
        if (duration > 0.0f && validClass(segment.class_index) && segment.class_index != g) {
            sums[segment.class_index] += duration;
        }
    }
    const int dominant = multiclass_dominant_simplification_class(sums, g);
    if (audio && dominant >= 0) {
        for (int i = 0; i < segmentCount(result); ++i) {
            timeline_segment& segment = result->segments[i];
            float conf[kClasses];
            const int c = classify_timeline_slice(
                signal, count, conf, tuning_offset, trim_start, segment.start_seconds, segment.end_seconds);
            if (c >= 0) {
                // Only two classes compete here, so third keys disappear; a tie goes to g.
                const int chosen = conf[dominant] > conf[g] ? dominant : g;
                relabel(segment, chosen, conf[chosen]);
            }
        }
        merge_adjacent_timeline_segments(result);
        absorb_multiclass_short_edges(result);
        absorb_short_timeline_segments(result, g);
        merge_adjacent_timeline_segments(result);
        // Borders are refined last, when the labels have settled and the short pieces have been
        // absorbed.
        refine_adjacent_timeline_boundaries(result, signal, count, tuning_offset, trim_start);
    }

    // Segments sent back to g take the first candidate's values, or zeros if there is no
    // candidate.
    const float bestScore = result->candidate_count > 0 ? result->candidates[0].score : 0.0f;
    const float bestConfidence = result->candidate_count > 0 ? result->candidates[0].confidence : 0.0f;
    for (int i = 0; i < segmentCount(result); ++i) {
        timeline_segment& segment = result->segments[i];
        const float duration = timeline_segment_duration(&segment);
        if (duration <= 0.0f || segment.class_index == g) {
            continue;
        }
        const float sum = validClass(segment.class_index) ? sums[segment.class_index] : 0.0f;
        // A key with under 6 s in total is dropped whatever its confidence. Otherwise a 10 s
        // segment at 0.5 goes and one at 0.6 stays, as does one of 12 s or more. Segments
        // simplified to the dominant key pass the total test, since that key had at least 20 s.
        if (sum < 6.0f || (duration < 12.0f && segment.confidence < 0.58f)) {
            set_timeline_segment_class(&segment, g);
            segment.score = bestScore;
            segment.confidence = bestConfidence;
        }
    }
    merge_adjacent_timeline_segments(result);
    // Measured after the merge, so a piece already joined to its neighbour counts at its full
    // length. Below 5 s a confidence of 0.8 is cut to 0.45, while 0.3 stays.
    for (int i = 0; i < segmentCount(result); ++i) {
        timeline_segment& segment = result->segments[i];
        if (timeline_segment_duration(&segment) < 5.0f) {
            segment.confidence = std::min(segment.confidence, 0.45f);
        }
    }
    absorb_short_timeline_segments(result, g);
    merge_adjacent_timeline_segments(result);
    suppress_weak_timeline_modulations(result, g);
    collapse_weak_dominant_like_tail(result);
    collapse_repeated_weak_dominant_like_family(result, g);
    collapse_low_rank_micro_islands(result, g);
    collapse_tail_return_island(result, g);
    collapse_confused_tail_chain(result, g);
    merge_adjacent_timeline_segments(result);
}

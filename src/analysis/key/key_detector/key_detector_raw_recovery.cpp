// Key changes that the smoothing erased, put back from the raw (window-path) timeline when the
// audio clearly confirms them.

#include <algorithm>
#include <cmath>

#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Checks raw segments against the current timeline and restores those whose key a fresh look at
// the audio confirms. One entry point gathers confirmed stretches in a list and overlays them at
// the end, so each raw segment is judged against the same unedited timeline. The other handles a
// timeline that has shrunk to one segment and rewrites it as the restored key with the global key
// around it. Both only read the raw segments, leave the result alone without usable audio, and
// merge equal neighbours after editing.
constexpr int kClasses = KEY_DETECTOR_CLASS_COUNT;

bool validClass(int c)
{
    return c >= 0 && c < kClasses;
}

bool hasAudio(key_samples signal, uint64_t count)
{
    return signal != nullptr && count >= kMinimumAnalysisSamples;
}

// A raw stretch that passed the checks, in seconds; its confidence comes from the new
// classification, not from the raw segment.
struct KeptStretch {
    int c;
    float start;
    float end;
    float confidence;
};

// The least confidence the raw key needs, and the least lead over the key now in its place.
struct Thresholds {
    float confidence;
    float margin;
};

// Edges depend on the candidate rank: an edge key ranked 12 needs 0.72 and a lead of 0.55, and one
// outside the candidates needs 0.76 and 0.58. The global key gets 0.02 off, within floors: at a
// well-ranked edge it needs 0.53 and 0.40, in the middle 0.52 and 0.42.
Thresholds recoveryThresholds(bool edge, bool supportedOrGlobal, bool global, int rank)
{
    Thresholds t = {0.60f, 0.48f};
    if (edge) {
        t = {0.55f, 0.40f};
        if (rank < 0) {
            t = {0.76f, 0.58f};
        } else if (rank > 10) {
            t = {0.72f, 0.55f};
        }
    } else if (supportedOrGlobal) {
        t = {0.54f, 0.44f};
    }
    if (global) {
        t.confidence = std::max(0.5f, t.confidence - 0.02f);
        t.margin = std::max(0.4f, t.margin - 0.02f);
    }
    return t;
}

void appendSegment(key_detector_result* result, const timeline_segment& segment)
{
    if (result->segment_count < KEY_DETECTOR_MAX_SEGMENTS) {
        result->segments[result->segment_count++] = segment;
    }
}

// Fills a stretch with g and the first candidate's score and confidence, or zeros when there are
// no candidates.
timeline_segment globalSegment(const key_detector_result* result, int g, float start, float end)
{
    timeline_segment segment = {};
    segment.start_seconds = start;
    segment.end_seconds = end;
    set_timeline_segment_class(&segment, g);
    segment.score = result->candidate_count > 0 ? result->candidates[0].score : 0.0f;
    segment.confidence = result->candidate_count > 0 ? result->candidates[0].confidence : 0.0f;
    return segment;
}

} // namespace

void recover_strong_edge_or_sandwich_raw_segments(key_detector_result* result, const timeline_segment* raw, int m,
    int g, key_samples signal, uint64_t count, double tuning_offset, float trim_start)
{
    if (result == nullptr || raw == nullptr || m <= 0 || result->segment_count <= 0 || !hasAudio(signal, count)) {
        return;
    }
    m = std::min(m, KEY_DETECTOR_MAX_SEGMENTS);
    KeptStretch kept[KEY_DETECTOR_MAX_SEGMENTS];
    int keptCount = 0;
    for (int i = 0; i < m; ++i) {
        const timeline_segment& x = raw[i];
        const int c = x.class_index;
        const float duration = timeline_segment_duration(&x);
        // The timeline is sampled at the raw segment's midpoint: a raw stretch from 40 to 60 s is
        // compared with the key at 50 s.
        const int current = timeline_class_at_time(result, 0.5f * (x.start_seconds + x.end_seconds));
        const bool first = i == 0;
        const bool last = i == m - 1;
        const bool sandwich = i > 0 && i < m - 1 && raw[i - 1].class_index == raw[i + 1].class_index;
        int supportCount = 0;
        float supportTotal = 0.0f;
        int before = 0;
        int after = 0;
        timeline_class_support_around_interval(
            result, c, x.start_seconds, x.end_seconds, &supportCount, &supportTotal, &before, &after);
        // Support means the key also occurs elsewhere in the current timeline: at least twice, for
        // 16 s or more in total, or on both sides of this stretch.
        const bool supported = supportCount >= 2 || supportTotal >= 16.0f || (before != 0 && after != 0);
        // Only stretches of 8 to 36 s whose key is really missing are considered. A swap between
        // relative keys is not restored. The check on current also protects its later use as an
        // index.
        if (!validClass(c) || duration < 8.0f || duration > 36.0f || !validClass(current) || current == c
            || class_is_relative_pair(current, c)) {
            continue;
        }
        // A middle segment must sit between two segments of one key and also be supported or be
        // the global key; the first and last go on without that.
        if (!(first || last || (sandwich && (supported || c == g)))) {
            continue;
        }
        const int rank = find_candidate_index_by_class(result, c);
        const bool edge = first || last;
        if (!edge && !supported && c != g && (rank < 0 || rank > 6)) {
            continue;
        }
        const Thresholds t = recoveryThresholds(edge, supported || c == g, c == g, rank);
        float conf[kClasses];
        const int best
            = classify_timeline_slice(signal, count, conf, tuning_offset, trim_start, x.start_seconds, x.end_seconds);
        // The raw key must win outright and by a clear lead. With a threshold of 0.55 and a lead
        // of 0.40, confidences of 0.70 against 0.35 fail, because the lead is only 0.35.
        if (best != c || conf[c] < t.confidence || conf[c] - conf[current] < t.margin) {
            continue;
        }
        bool overlaps = keptCount >= KEY_DETECTOR_MAX_SEGMENTS;
        for (int k = 0; k < keptCount && !overlaps; ++k) {
            // Overlaps of up to 2 s are allowed, and the earlier stretch wins beyond that: with 10
            // to 30 s kept, one starting at 28 s is accepted and one starting at 27 s is not.
            overlaps = x.end_seconds > kept[k].start + 2.0f && x.start_seconds < kept[k].end - 2.0f;
        }
        if (!overlaps) {
            kept[keptCount++] = {c, x.start_seconds, x.end_seconds, conf[c]};
        }
    }
    for (int k = 0; k < keptCount; ++k) {
        overlay_timeline_cluster(result, kept[k].c, kept[k].start, kept[k].end, kept[k].confidence);
    }
    merge_adjacent_timeline_segments(result);
}

// Restores at most one key change. Each raw segment in a close key is filtered by length,
// confidence and position, then verified on the audio against g; the one with the largest margin
// is written back.
void recover_single_class_close_modulation_from_raw(key_detector_result* result, const timeline_segment* raw, int m,
    int g, key_samples signal, uint64_t count, double tuning_offset, float trim_start)
{
    if (result == nullptr || raw == nullptr || result->segment_count != 1 || m < 2 || m > 3 || !hasAudio(signal, count)
        || !validClass(g)) {
        return;
    }
    const float rawStart = raw[0].start_seconds;
    const float rawEnd = raw[m - 1].end_seconds;
    int bestIndex = -1;
    float bestConfidence = 0.0f;
    float bestMargin = 0.0f;
    for (int i = 0; i < m; ++i) {
        const timeline_segment& x = raw[i];
        const int c = x.class_index;
        const float duration = timeline_segment_duration(&x);
        if (!validClass(c) || c == g || !class_is_close_modulation(g, c)) {
            continue;
        }
        if (duration < 6.0f || duration > 64.0f || x.confidence < 0.9f) {
            continue;
        }
        if (!(find_candidate_index_by_class(result, c) < 20 || x.confidence >= 0.95f)) {
            continue;
        }
        if (i + 2 == m && raw[i + 1].class_index == g && timeline_segment_duration(&raw[i + 1]) <= 8.0f) {
            continue; // a return tail
        }
        // Rejects the middle of three segments when its root is two away from g and both class
        // numbers are in the same half, up to 11 or above it. With g at 0, a class above 11 isn't
        // stopped here.
        if (m == 3 && i == 1 && class_root_distance(g, c) == 2 && (g > 11) == (c > 11)) {
            continue;
        }
        const bool first = i == 0;
        const bool last = i == m - 1;
        // On each side there must be either the timeline's edge or g within two segments. For
        // classes c, d, g the first segment qualifies; for g, c, d the middle one doesn't, since d
        // follows it and nothing comes after.
        const bool before = first || raw[i - 1].class_index == g || (i >= 2 && raw[i - 2].class_index == g);
        const bool after = last || raw[i + 1].class_index == g || (i + 2 < m && raw[i + 2].class_index == g);
        if (!before || !after) {
            continue;
        }
        float s = x.start_seconds;
        float e = x.end_seconds;
        // A short segment is verified with some extra audio around it: a middle one from 20 to 30
        // s is checked over 18 to 32 s, within the raw span. This changes only the verification,
        // not the times written back.
        if (duration < 14.0f) {
            if (last) {
                s -= 3.0f;
            } else if (first) {
                e += 3.0f;
            } else {
                s -= 2.0f;
                e += 2.0f;
            }
            s = std::max(s, rawStart);
            e = std::min(e, rawEnd);
        }
        float v = 0.0f;
        float margin = 0.0f;
        const int verified
            = verify_timeline_candidate_cluster(signal, count, g, c, &v, &margin, tuning_offset, trim_start, s, e);
        // A segment of 20 s or more, which would replace more of the global key, must win by a
        // larger margin.
        const float needed = duration >= 20.0f ? 0.5f : 0.42f;
        if (!verified || v < 0.54f || margin < needed) {
            continue;
        }
        // Margins within 1e-6 count as equal, and the higher verified confidence then decides.
        if (bestIndex < 0 || margin > bestMargin + 1e-6f
            || (std::fabs(margin - bestMargin) <= 1e-6f && v > bestConfidence)) {
            bestIndex = i;
            bestConfidence = v;
            bestMargin = margin;
        }
    }
    if (bestIndex < 0) {
        return;
    }
    const timeline_segment& x = raw[bestIndex];
    float s = x.start_seconds;
    float e = x.end_seconds;
    // A middle segment under 8 s is widened, mostly to the left: 40 to 47 s is restored as 35 to
    // 48 s, unless the raw span ends sooner.
    if (timeline_segment_duration(&x) < 8.0f && bestIndex > 0 && bestIndex < m - 1) {
        s = std::max(rawStart, s - 5.0f);
        e = std::min(rawEnd, e + 1.0f);
    }
    // Within a second of an edge the restored key reaches the edge, so the timeline keeps no gap.
    if (s <= rawStart + 1.0f) {
        s = rawStart;
    }
    if (e >= rawEnd - 1.0f) {
        e = rawEnd;
    }
    // The old timeline is discarded here, while x still refers to the raw array, so raw must not
    // be the result's own segment array.
    result->segment_count = 0;
    if (s > rawStart) {
        appendSegment(result, globalSegment(result, g, rawStart, s));
    }
    // Starts from the raw segment and then replaces its times, confidence and score, so that they
    // match the stretch just verified.
    timeline_segment restored = x;
    restored.start_seconds = s;
    restored.end_seconds = e;
    set_timeline_segment_class(&restored, x.class_index);
    restored.confidence = bestConfidence;
    restored.score = log_confidence_safe(std::max(bestConfidence, 1e-6f));
    appendSegment(result, restored);
    if (e < rawEnd) {
        appendSegment(result, globalSegment(result, g, e, rawEnd));
    }
    merge_adjacent_timeline_segments(result);
}

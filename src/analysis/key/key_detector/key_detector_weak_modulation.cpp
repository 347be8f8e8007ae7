// Weak-modulation suppression: each key of the timeline other than the global key is judged as a
// whole (all its segments together) and handed back to the global key when it looks like an
// artefact: too short, too rare, too weakly scored, or too close to the global key without the
// evidence of a real modulation.

#include <algorithm>
#include <cstring>

#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Decides, class by class, whether the parts of the timeline that leave the global key stand as
// modulations or are handed back. Segment times and confidences are summed per class, turned into
// measurements and flags, and read by ordered threshold rules in which the first match gives the
// verdict. A returned class has its segments rewritten as the global key and merged, then the
// statistics are collected afresh and judging restarts. This ends when a full round changes
// nothing or a single segment is left.
constexpr int kClasses = KEY_DETECTOR_CLASS_COUNT;

bool validClass(int c)
{
    return c >= 0 && c < kClasses;
}

enum class Verdict { Keep, Return };

// Measurements of one class, worked out once so that the rules below are plain comparisons. The
// ratio is the share of the timeline span, and a negative rank means that no candidate was found.
struct ClassView {
    timeline_class_stats stats;
    float ratio;
    int rank;
    bool topRanked;
    bool suspicious;
    bool fifth;
    bool parallel;
    bool related;
    int distance;
    // Measured from the first candidate, which need not be the global key.
    float scoreGap;
    bool strongEdge;
    bool repeated;
    bool semitoneTail;
    bool strongEnd;
};

ClassView describe(const key_detector_result* result, const timeline_class_stats& stats, int g, int c, float span)
{
    ClassView v = {};
    v.stats = stats;
    // The one-second floor prevents a division by zero and keeps a tiny span from inflating the
    // ratio.
    v.ratio = stats.total_seconds / std::max(span, 1.0f);
    v.rank = find_candidate_index_by_class(result, c);
    v.topRanked = v.rank >= 0 && v.rank <= 2;
    v.suspicious = class_is_suspicious_modulation(g, c);
    v.distance = class_root_distance(g, c);
    v.fifth = v.distance == 5;
    v.parallel = class_is_parallel_modulation(g, c);
    v.related = v.fifth || v.parallel;
    // A class without a usable rank gets 1e9, so it passes each "gap is larger than" test and
    // fails each "smaller than" one.
    v.scoreGap = v.rank >= 0 && v.rank < result->candidate_count
        ? result->candidates[0].score - result->candidates[v.rank].score
        : 1e9f;
    const bool oneEnd = stats.touches_start != 0 || stats.touches_end != 0;
    // A 30 s opening at root distance 1 is long enough for a strong edge (28 s), while the same
    // opening in a top-ranked unrelated key is not (32 s).
    const float edgeLength = v.distance == 1 ? 28.0f : (v.parallel ? 24.0f : 32.0f);
    v.strongEdge = stats.occurrences == 1 && oneEnd && stats.longest_seconds >= edgeLength
        && (v.distance == 1 || v.parallel || v.topRanked) && stats.mean_confidence >= 0.45f;
    // Both a total and one long visit are required: six visits of 5 s add up to 30 s but fail the
    // 10 s test.
    v.repeated = stats.occurrences >= 2 && stats.total_seconds >= 28.0f && stats.longest_seconds >= 10.0f
        && stats.mean_confidence >= 0.62f;
    const bool endOnly = stats.touches_end != 0 && stats.touches_start == 0;
    // This flag has an upper limit: a closing segment longer than 16 s has to qualify through the
    // edge or end flags instead.
    v.semitoneTail = stats.occurrences == 1 && endOnly && v.distance == 1 && stats.total_seconds <= 16.0f;
    v.strongEnd = stats.occurrences == 1 && endOnly && stats.total_seconds >= 32.0f && stats.mean_confidence >= 0.5f;
    return v;
}

// Handles a suspicious class seen at least twice. The Keep rules come first so that strong
// evidence escapes the ratio limits that follow.
Verdict suspiciousRepeated(const ClassView& v)
{
    const timeline_class_stats& s = v.stats;
    if (v.repeated && !v.related) {
        return Verdict::Keep;
    }
    if (v.related && v.ratio >= (v.parallel ? 0.14f : 0.22f) && s.longest_seconds >= 18.0f
        && s.mean_confidence >= 0.55f) {
        return Verdict::Keep;
    }
    if (v.topRanked) {
        if (v.ratio < 0.10f) {
            return Verdict::Return;
        }
        // Example: two visits of 30 s in a 120 s span, the longest 16 s, give 0.25. At confidence
        // 0.65 the class counts as repeated and clears 0.22; at 0.60 it does not, and falls below
        // 0.28.
        if (v.fifth && v.ratio < (v.repeated ? 0.22f : 0.28f)) {
            return Verdict::Return;
        }
        if (!v.repeated && s.longest_seconds < 18.0f && s.mean_confidence < 0.7f) {
            return Verdict::Return;
        }
        return Verdict::Keep;
    }
    if (!v.related && s.mean_confidence >= 0.88f && s.total_seconds >= 40.0f) {
        return Verdict::Keep;
    }
    // Reached only by classes outside the top three. Over a 200 s span a related key needs 130 s
    // to stay, an unrelated one 36 s.
    return v.ratio < (v.related ? 0.65f : 0.18f) ? Verdict::Return : Verdict::Keep;
}

// Handles a suspicious class with a single segment, where its position at the start, inside or at
// the end selects the limits.
Verdict suspiciousSingle(const ClassView& v)
{
    const timeline_class_stats& s = v.stats;
    const bool touchesEnd = s.touches_end != 0;
    const bool touchesStart = s.touches_start != 0;
    const bool inside = !touchesEnd && !touchesStart;
    if (v.semitoneTail || v.strongEdge) {
        return Verdict::Keep;
    }
    if (v.fifth && touchesEnd && !touchesStart && v.ratio < 0.18f && s.mean_confidence < 0.65f && v.rank >= 1) {
        return Verdict::Return;
    }
    if (v.topRanked && inside && v.ratio < 0.20f && s.mean_confidence < 0.65f) {
        return Verdict::Return;
    }
    if (v.topRanked && !touchesEnd && s.total_seconds < 16.0f && (v.scoreGap > 10.0f || v.ratio < 0.06f)) {
        return Verdict::Return;
    }
    // Must precede the 50 s limit below: an unrelated 30 s ending at confidence 0.92 is kept here
    // but would be returned there.
    if (!v.topRanked && touchesEnd && !v.related && s.mean_confidence >= 0.9f && s.total_seconds >= 24.0f) {
        return Verdict::Keep;
    }
    if (!v.topRanked && touchesEnd) {
        return s.total_seconds < 50.0f ? Verdict::Return : Verdict::Keep;
    }
    if (!v.topRanked) {
        return s.total_seconds < 36.0f || s.longest_seconds < 24.0f ? Verdict::Return : Verdict::Keep;
    }
    return Verdict::Keep;
}

// Keep is the default for these classes, so one goes back only by meeting a Return rule.
Verdict notSuspicious(const ClassView& v)
{
    const timeline_class_stats& s = v.stats;
    if (v.repeated) {
        return Verdict::Keep;
    }
    if (v.topRanked && s.occurrences >= 2 && v.ratio < 0.35f && v.scoreGap > 5.0f) {
        return Verdict::Return;
    }
    if (!v.topRanked && s.occurrences >= 2 && v.ratio < 0.22f
        && (s.total_seconds < 40.0f || s.longest_seconds < 18.0f || s.mean_confidence < 0.4f)) {
        return Verdict::Return;
    }
    if (!v.topRanked && s.occurrences >= 3 && v.ratio < 0.35f && s.longest_seconds < 30.0f
        && s.mean_confidence < 0.6f) {
        return Verdict::Return;
    }
    // A negative rank does not match this test, so an unranked class is not returned by it.
    if (v.rank >= 5 && s.total_seconds < 12.0f) {
        return Verdict::Return;
    }
    return Verdict::Keep;
}

// Applies the general limits, then picks a rule set. The strong end is tested first and overrides
// them all, whereas a semitone tail is exempt from just two and still needs 6 s in total and a 5 s
// segment.
Verdict judge(const ClassView& v)
{
    const timeline_class_stats& s = v.stats;
    const bool touchesEnd = s.touches_end != 0;
    const bool touchesStart = s.touches_start != 0;
    const bool inside = !touchesEnd && !touchesStart;
    if (v.strongEnd) {
        return Verdict::Keep;
    }
    if (s.occurrences == 1 && touchesEnd && !touchesStart && !v.semitoneTail && !v.parallel && s.total_seconds < 16.0f
        && s.mean_confidence < 0.62f) {
        return Verdict::Return;
    }
    if (s.total_seconds < 6.0f || s.longest_seconds < 5.0f) {
        return Verdict::Return;
    }
    if (s.occurrences == 1 && inside && s.total_seconds < 8.0f) {
        return Verdict::Return;
    }
    if (s.occurrences == 1 && inside && s.total_seconds < 24.0f && s.mean_confidence < 0.6f) {
        return Verdict::Return;
    }
    // Here a small gap counts against the class: repeated visits to a close root, scoring within
    // 1.0 of the first candidate, go back unless they are long and confident enough to count as
    // repeated.
    if (v.topRanked && s.occurrences >= 2 && v.distance <= 2 && v.scoreGap < 1.0f && v.ratio < 0.35f && !v.repeated) {
        return Verdict::Return;
    }
    if (!v.semitoneTail && s.occurrences == 1 && !v.strongEdge && v.ratio < 0.3f && v.scoreGap > 19.0f) {
        return Verdict::Return;
    }
    if (v.suspicious) {
        return s.occurrences >= 2 ? suspiciousRepeated(v) : suspiciousSingle(v);
    }
    return notSuspicious(v);
}

} // namespace

// Needs room for one entry per class and zeroes them before looking at the result, so a null or
// empty result gives all-zero statistics. Segments must be in time order, because the first and
// last define the ends.
void collect_timeline_class_stats(const key_detector_result* result, timeline_class_stats* out_stats24)
{
    if (out_stats24 == nullptr) {
        return;
    }
    std::memset(out_stats24, 0, sizeof(timeline_class_stats) * kClasses);
    if (result == nullptr || result->segment_count <= 0) {
        return;
    }
    const int count = std::min(result->segment_count, KEY_DETECTOR_MAX_SEGMENTS);
    const float start = result->segments[0].start_seconds;
    const float end = result->segments[count - 1].end_seconds;
    for (int i = 0; i < count; ++i) {
        const timeline_segment& segment = result->segments[i];
        const float duration = timeline_segment_duration(&segment);
        // The class check protects the array index below, and the negated comparison also rejects
        // a NaN duration.
        if (!validClass(segment.class_index) || !(duration > 0.0f)) {
            continue;
        }
        timeline_class_stats& stats = out_stats24[segment.class_index];
        stats.total_seconds += duration;
        stats.longest_seconds = std::max(stats.longest_seconds, duration);
        // Holds a duration-weighted sum until the final loop divides it: 10 s at 0.8 and 30 s at
        // 0.4 give 20 / 40 = 0.5.
        stats.mean_confidence += duration * std::max(segment.confidence, 0.0f);
        stats.occurrences += 1;
        if (segment.start_seconds <= start + 0.001f) {
            stats.touches_start = 1;
        }
        if (segment.end_seconds >= end - 0.001f) {
            stats.touches_end = 1;
        }
    }
    for (int c = 0; c < kClasses; ++c) {
        if (out_stats24[c].total_seconds > 1e-6f) {
            out_stats24[c].mean_confidence /= out_stats24[c].total_seconds;
        }
    }
}

void collapse_timeline_class_to_global(key_detector_result* result, int g, int c)
{
    if (result == nullptr || c == g || !validClass(g)) {
        return;
    }
    // If the global key is not a candidate, the first candidate lends its score and confidence, so
    // the rewritten segments do not keep those of the old class.
    int rank = find_candidate_index_by_class(result, g);
    if (rank < 0 || rank >= result->candidate_count) {
        rank = 0;
    }
    const key_candidate& candidate = result->candidates[rank];
    const int count = std::min(result->segment_count, KEY_DETECTOR_MAX_SEGMENTS);
    for (int i = 0; i < count; ++i) {
        timeline_segment& segment = result->segments[i];
        if (segment.class_index == c) {
            set_timeline_segment_class(&segment, g);
            segment.score = candidate.score;
            segment.confidence = candidate.confidence;
        }
    }
    merge_adjacent_timeline_segments(result);
}

// Ends because each collapse takes one class out of the timeline. A timeline with one segment is
// left alone, even if its key is not the global one.
void suppress_weak_timeline_modulations(key_detector_result* result, int g)
{
    if (result == nullptr || result->segment_count < 2 || !validClass(g)) {
        return;
    }
    bool changed = true;
    while (changed && result->segment_count > 1) {
        changed = false;
        merge_adjacent_timeline_segments(result);
        timeline_class_stats stats[kClasses];
        collect_timeline_class_stats(result, stats);
        const int count = std::min(result->segment_count, KEY_DETECTOR_MAX_SEGMENTS);
        const float span = result->segments[count - 1].end_seconds - result->segments[0].start_seconds;
        // Stops at the first collapse, since the segments have then changed and need fresh
        // statistics.
        for (int c = 0; c < kClasses && !changed; ++c) {
            if (c == g || !(stats[c].total_seconds > 0.0f)) {
                continue;
            }
            // A relative key goes back without being judged, however long or confident it is.
            if (class_is_relative_pair(g, c) || judge(describe(result, stats[c], g, c, span)) == Verdict::Return) {
                collapse_timeline_class_to_global(result, g, c);
                changed = true;
            }
        }
    }
}

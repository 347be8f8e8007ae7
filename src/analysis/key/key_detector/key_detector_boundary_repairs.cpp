// Boundary and tail repairs: once the timeline's keys are settled, put its key changes where the
// window path heard them (the smoothing passes shift and blur them), bring a repeated modulation's
// first entry a little earlier, and resolve an ending made of a key and its relative.

#include <algorithm>
#include <cmath>

#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Capping at the array's capacity keeps the loops below inside segments even if segment_count were
// larger.
int segmentCount(const key_detector_result* result)
{
    return std::min(result->segment_count, KEY_DETECTOR_MAX_SEGMENTS);
}

float duration(const timeline_segment& segment)
{
    return timeline_segment_duration(&segment);
}

// Moves the boundary after segment i to t when t lies more than 1 s inside both neighbours.
bool moveBoundary(key_detector_result* result, int i, float t)
{
    timeline_segment& left = result->segments[i];
    timeline_segment& right = result->segments[i + 1];
    // Both tests are written as negated comparisons, so a NaN t is refused too. With neighbours
    // 0-20 and 20-40, t must lie strictly between 1 and 39. One value is then written to both
    // sides, so the move opens no gap or overlap between the two.
    if (!(t > left.start_seconds + 1.0f) || !(t < right.end_seconds - 1.0f)) {
        return false;
    }
    left.end_seconds = t;
    right.start_seconds = t;
    return true;
}

int distinctClassCount(const key_detector_result* result)
{
    // One slot per possible segment is enough, because segmentCount caps the loop at the same
    // constant.
    int classes[KEY_DETECTOR_MAX_SEGMENTS];
    int count = 0;
    for (int i = 0; i < segmentCount(result); ++i) {
        const int c = result->segments[i].class_index;
        if (std::find(classes, classes + count, c) == classes + count) {
            classes[count++] = c;
        }
    }
    return count;
}

// Reads candidates[0] without looking at candidate_count, so the candidate list must be filled
// before a caller gets here.
void makeGlobalLikeBest(key_detector_result* result, timeline_segment& segment, int g)
{
    set_timeline_segment_class(&segment, g);
    segment.score = result->candidates[0].score;
    segment.confidence = result->candidates[0].confidence;
}

} // namespace

// For a timeline of exactly two keys, takes each segment in turn, finds the nearest start and
// nearest end among raw segments of the same key, and moves the shared boundaries there. A
// boundary at 60 with a raw start of the right-hand key at 52 goes to 52, provided the left
// segment starts before 51 and the right one ends after 53.
void align_two_class_timeline_to_raw(key_detector_result* result, const timeline_segment* raw, int m)
{
    if (result == nullptr || raw == nullptr || m <= 0 || result->segment_count < 2 || distinctClassCount(result) != 2) {
        return;
    }
    const int n = segmentCount(result);
    constexpr float kReach = 40.0f;
    for (int j = 0; j < n; ++j) {
        // A reference, not a copy: if the previous pass moved this segment's start, the distances
        // below are measured from the moved start. The right-hand segment therefore has the last
        // say on a shared boundary.
        const timeline_segment& s = result->segments[j];
        float nearestStart = s.start_seconds;
        float nearestEnd = s.end_seconds;
        // Starting at kReach makes the limit and the "nothing found" mark the same value: a raw
        // edge counts when it is less than 40 s away, and a distance still equal to kReach below
        // means no match.
        float startDistance = kReach;
        float endDistance = kReach;
        for (int k = 0; k < m; ++k) {
            if (raw[k].class_index != s.class_index || raw[k].end_seconds < s.start_seconds - kReach
                || raw[k].start_seconds > s.end_seconds + kReach) {
                continue;
            }
            const float toStart = std::fabs(raw[k].start_seconds - s.start_seconds);
            if (toStart < startDistance) {
                startDistance = toStart;
                nearestStart = raw[k].start_seconds;
            }
            const float toEnd = std::fabs(raw[k].end_seconds - s.end_seconds);
            if (toEnd < endDistance) {
                endDistance = toEnd;
                nearestEnd = raw[k].end_seconds;
            }
        }
        // The first segment's start and the last one's end are left alone, so the timeline keeps
        // its total extent. The 1 s margins keep both neighbours from shrinking to nothing.
        if (j > 0 && startDistance < kReach && nearestStart > result->segments[j - 1].start_seconds + 1.0f
            && nearestStart < result->segments[j].end_seconds - 1.0f) {
            result->segments[j - 1].end_seconds = nearestStart;
            result->segments[j].start_seconds = nearestStart;
        }
        if (j + 1 < n && endDistance < kReach && nearestEnd > result->segments[j].start_seconds + 1.0f
            && nearestEnd < result->segments[j + 1].end_seconds - 1.0f) {
            result->segments[j].end_seconds = nearestEnd;
            result->segments[j + 1].start_seconds = nearestEnd;
        }
    }
    // Merging waits until the loop is over, because n and j refer to the unmerged layout.
    merge_adjacent_timeline_segments(result);
}

// Looks in the raw timeline for left key, short third key, right key, with the third key starting
// within 3 s of a settled boundary, and gives that bridge to the left side. With the boundary at
// 60 and a raw bridge at 61-66, the boundary moves to 66. The right segment must last at least 16
// s beforehand, as it is the one that gives up time.
void absorb_short_raw_bridge_into_left_boundary(key_detector_result* result, const timeline_segment* raw, int m)
{
    if (result == nullptr || raw == nullptr || result->segment_count < 2 || m < 3) {
        return;
    }
    const int n = segmentCount(result);
    for (int i = 0; i + 1 < n; ++i) {
        const int left = result->segments[i].class_index;
        const int right = result->segments[i + 1].class_index;
        if (left == right || duration(result->segments[i + 1]) < 16.0f) {
            continue;
        }
        const float boundary = result->segments[i].end_seconds;
        for (int j = 1; j + 1 < m; ++j) {
            const timeline_segment& bridge = raw[j];
            const float d = duration(bridge);
            if (raw[j - 1].class_index != left || raw[j + 1].class_index != right || bridge.class_index == left
                || bridge.class_index == right || d < 3.0f || d > 8.5f
                || std::fabs(boundary - bridge.start_seconds) > 3.0f) {
                continue;
            }
            // The search stops after a successful move, since boundary then holds the old
            // position. If the move is refused, later raw triples are still tried.
            if (moveBoundary(result, i, bridge.end_seconds)) {
                break;
            }
        }
    }
}

// Handles a timeline of exactly two segments whose raw version has a third key of 6 to 18 s
// between them. Neither side gets the whole bridge: with the bridge at 70-80 and the tail starting
// at 80, the boundary goes to 75.
void split_tail_bridge_boundary_to_midpoint(key_detector_result* result, const timeline_segment* raw, int m)
{
    if (result == nullptr || raw == nullptr || result->segment_count != 2 || m < 3) {
        return;
    }
    const timeline_segment& head = result->segments[0];
    const timeline_segment& tail = result->segments[1];
    int k = m - 1;
    // Walks back to the last raw segment in the tail's key. Stopping at 2 guarantees that raw[k -
    // 1] and raw[k - 2], read below, exist.
    while (k >= 2 && raw[k].class_index != tail.class_index) {
        --k;
    }
    if (k < 2) {
        return;
    }
    const timeline_segment& bridge = raw[k - 1];
    const float d = duration(bridge);
    if (raw[k - 2].class_index != head.class_index || bridge.class_index == head.class_index
        || bridge.class_index == tail.class_index || d < 6.0f || d > 18.0f
        || std::fabs(tail.start_seconds - raw[k].start_seconds) > 3.5f || duration(tail) < 24.0f) {
        return;
    }
    moveBoundary(result, 0, 0.5f * (bridge.start_seconds + bridge.end_seconds));
}

// Matches a raw ending of a short third key r, a short return q to the previous key, then the
// tail's key, and hands both r and q to the tail. With r at 60-68, q at 68-80 and the tail from
// 80, the lengths 8 and 12 sum to 20, within the 26 s limit, and the boundary moves from 80 back
// to 60.
void extend_tail_boundary_to_preceding_bridge(key_detector_result* result, const timeline_segment* raw, int m)
{
    if (result == nullptr || raw == nullptr || result->segment_count < 2 || m < 4) {
        return;
    }
    const int n = segmentCount(result);
    const timeline_segment& tail = result->segments[n - 1];
    const timeline_segment& previous = result->segments[n - 2];
    int k = m - 1;
    // The limit of 3 also means r is not the first raw segment, so something precedes the passage
    // that is handed over.
    while (k >= 3 && raw[k].class_index != tail.class_index) {
        --k;
    }
    if (k < 3) {
        return;
    }
    const timeline_segment& q = raw[k - 1];
    const timeline_segment& r = raw[k - 2];
    const float dq = duration(q);
    const float dr = duration(r);
    if (q.class_index != previous.class_index || r.class_index == previous.class_index
        || r.class_index == tail.class_index || std::fabs(tail.start_seconds - raw[k].start_seconds) > 3.5f || dr < 4.0f
        || dr > 12.0f || dq < 4.0f || dq > 18.0f || dr + dq > 26.0f || duration(tail) < 24.0f) {
        return;
    }
    moveBoundary(result, n - 2, r.start_seconds);
}

// Applies to a two-key timeline that opens g, c, g and comes back to c later, with the first c
// entering at 24 to 28 s and lasting 15 to 25 s. That entry is moved up to 2 s earlier; later
// entries keep their place.
void nudge_first_repeated_modulation_earlier(key_detector_result* result, int g)
{
    if (result == nullptr || result->segment_count < 5 || distinctClassCount(result) != 2) {
        return;
    }
    const int n = segmentCount(result);
    const timeline_segment* s = result->segments;
    const int c = s[1].class_index;
    if (s[0].class_index != g || s[2].class_index != g || c == g || s[1].start_seconds < 24.0f
        || s[1].start_seconds > 28.0f || duration(s[1]) < 15.0f || duration(s[1]) > 25.0f) {
        return;
    }
    bool again = false;
    for (int i = 3; i < n; ++i) {
        again = again || s[i].class_index == c;
    }
    if (!again) {
        return;
    }
    // The first segment keeps at least 12 s. With a start at 0 and c entering at 26, the result is
    // max(12, 24) = 24; the 12 s floor decides only when the first segment itself starts later
    // than 10 s.
    const float t = std::max(s[0].start_seconds + 12.0f, s[1].start_seconds - 2.0f);
    if (t > s[0].start_seconds + 1.0f && t < s[1].end_seconds - 6.0f) {
        result->segments[0].end_seconds = t;
        result->segments[1].start_seconds = t;
        merge_adjacent_timeline_segments(result);
    }
}

// Acts when the last two segments are a relative pair and neither is g. The final key is kept if
// it lasts 32 s or more, and the key before it is treated as a misheard g, both in the
// next-to-last segment and in earlier stretches of up to 48 s.
void repair_relative_tail_family(key_detector_result* result, int g)
{
    if (result == nullptr || result->segment_count < 3) {
        return;
    }
    const int n = segmentCount(result);
    timeline_segment& last = result->segments[n - 1];
    timeline_segment& pre = result->segments[n - 2];
    const int preClass = pre.class_index;
    if (last.class_index == g || preClass == g || !class_is_relative_pair(preClass, last.class_index)
        || duration(last) < 32.0f || duration(pre) > 48.0f) {
        return;
    }
    // The bound i + 2 < n leaves out the last two segments, which are handled together below.
    for (int i = 0; i + 2 < n; ++i) {
        timeline_segment& earlier = result->segments[i];
        if (earlier.class_index == preClass && duration(earlier) <= 48.0f) {
            makeGlobalLikeBest(result, earlier, g);
        }
    }
    // The last key starts 10 s earlier, but the segment before it keeps at least 8 s if it can and
    // gives up at least 4 s. For 100-130 this gives 120; for 100-110 the 8 s floor gives 108 and
    // the final limit pulls it to 106.
    const float t = std::min(std::max(last.start_seconds - 10.0f, pre.start_seconds + 8.0f), pre.end_seconds - 4.0f);
    // A next-to-last segment of 5 s or less fails this test and keeps its key and its end, though
    // earlier segments may already have been changed.
    if (t > pre.start_seconds + 1.0f && t < pre.end_seconds - 1.0f) {
        makeGlobalLikeBest(result, pre, g);
        pre.end_seconds = t;
        last.start_seconds = t;
    }
    merge_adjacent_timeline_segments(result);
}

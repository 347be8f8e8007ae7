// Short-segment absorption and collapse passes: shapes of the timeline the detector treats as
// doubtful (very short segments, weak islands of low-ranked keys, dominant-like excursions, noisy
// returns of the global key, confused endings) folded back into their neighbours or the global key.

#include <algorithm>

#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// The passes here rewrite the class of doubtful segments in the caller's record and then merge
// equal neighbours, so a folded segment disappears into the one beside it. Each pass first tests
// the exact shape it handles (segment count, order of classes, durations, confidences) and returns
// with the timeline untouched when a test fails. Most work towards the global class g, while two
// hand short returns of g to the surrounding class instead. The passes share nothing but the
// record, so a pass sees whatever the one before it left there. Merging changes the segment count
// and the positions, so counts and indices taken before a merge are not used after it.
bool validClass(int c)
{
    return c >= 0 && c < KEY_DETECTOR_CLASS_COUNT;
}

int segmentCount(const key_detector_result* result)
{
    // The count is capped at the array's capacity, so a larger stored value cannot lead a loop
    // past the last slot.
    return std::min(result->segment_count, KEY_DETECTOR_MAX_SEGMENTS);
}

float duration(const timeline_segment& segment)
{
    return timeline_segment_duration(&segment);
}

float weighted(const timeline_segment& segment)
{
    // Confidence is floored at 0.25 so that a long, uncertain segment keeps some weight: 20 s at
    // confidence 0.1 weighs 5.0, not 2.0.
    return duration(segment) * std::max(segment.confidence, 0.25f);
}

// The segment joins the global key with the best candidate's score and confidence.
void makeGlobalLikeBest(key_detector_result* result, timeline_segment& segment, int g)
{
    set_timeline_segment_class(&segment, g);
    // candidates[0] is read unchecked here; both callers return early when candidate_count is zero
    // or less.
    segment.score = result->candidates[0].score;
    segment.confidence = result->candidates[0].confidence;
}

} // namespace

// Gives any segment of 5 s or less the class of a neighbour, one segment at a time, until a full
// scan changes nothing.
void absorb_short_timeline_segments(key_detector_result* result, int g)
{
    if (result == nullptr) {
        return;
    }
    bool changed = true;
    // The scan restarts from the first segment after every change, because the merge has moved the
    // segments and n no longer holds.
    while (changed) {
        changed = false;
        const int n = segmentCount(result);
        // The n > 1 test keeps a lone segment as it is, however short, and makes the reads of s[1]
        // and s[n - 2] below valid.
        for (int i = 0; i < n && n > 1; ++i) {
            timeline_segment* s = result->segments;
            if (duration(s[i]) > 5.0f) {
                continue;
            }
            int target = -1;
            if (i == 0) {
                target = s[1].class_index;
            } else if (i == n - 1) {
                target = s[n - 2].class_index;
            } else if (s[i - 1].class_index == s[i + 1].class_index) {
                target = s[i - 1].class_index;
            } else {
                float left = weighted(s[i - 1]);
                float right = weighted(s[i + 1]);
                // A short return of the global key leans towards the neighbouring modulation.
                if (s[i].class_index == g) {
                    // The factor decides something when one neighbour is itself g: left g weighing
                    // 10 against right 9 becomes 10 against 10.8, so the right one wins. If both
                    // neighbours differ from g, both sides grow alike and the comparison is
                    // unchanged.
                    if (s[i - 1].class_index != g) {
                        left *= 1.2f;
                    }
                    if (s[i + 1].class_index != g) {
                        right *= 1.2f;
                    }
                }
                // Equal weights go to the left neighbour.
                target = left >= right ? s[i - 1].class_index : s[i + 1].class_index;
            }
            // A segment that already has the target class is passed over; counting it as a change
            // would keep the outer loop running for ever.
            if (target != s[i].class_index) {
                set_timeline_segment_class(&s[i], target);
                merge_adjacent_timeline_segments(result);
                changed = true;
                break;
            }
        }
    }
}

// Handles a timeline of exactly g, other, g. With raw_count 5 and a best confidence of 0.95, a
// middle segment of 30 s at confidence 0.55 becomes g and the timeline is g throughout; at 35 s or
// at confidence 0.62 it stays.
void collapse_isolated_return_island(key_detector_result* result, int g, int raw_count)
{
    if (result == nullptr || result->segment_count != 3 || raw_count < 4 || result->candidate_count <= 0
        || result->candidates[0].confidence < 0.94f) {
        return;
    }
    timeline_segment* s = result->segments;
    if (s[0].class_index == g && s[2].class_index == g && s[1].class_index != g && duration(s[1]) < 35.0f
        && s[1].confidence < 0.62f) {
        makeGlobalLikeBest(result, s[1], g);
        merge_adjacent_timeline_segments(result);
    }
}

// Here the later returns of g give way, not the other class. For g 30 s, c 40, g 8, c 30, g 10, c
// 25 the two returns last 18 s together and the other class 95 s, so the result is g 30 s followed
// by c 113 s.
void collapse_repeated_opening_islands(key_detector_result* result, int g)
{
    if (result == nullptr || result->segment_count < 5) {
        return;
    }
    const int n = segmentCount(result);
    timeline_segment* s = result->segments;
    if (s[0].class_index != g) {
        return;
    }
    int other = -1;
    for (int i = 0; i < n; ++i) {
        // Requires strict alternation: two equal neighbours end the pass, and so does a duration
        // that is zero, negative or not a number, which the negated comparison catches as well.
        if (!(duration(s[i]) > 0.0f) || (i > 0 && s[i].class_index == s[i - 1].class_index)) {
            return;
        }
        if (s[i].class_index != g) {
            if (other < 0) {
                other = s[i].class_index;
            } else if (s[i].class_index != other) {
                return;
            }
        }
    }
    const float opening = duration(s[0]);
    int laterCount = 0;
    float laterLongest = 0.0f;
    float laterTotal = 0.0f;
    float otherTotal = 0.0f;
    for (int i = 1; i < n; ++i) {
        if (s[i].class_index == g) {
            laterCount += 1;
            laterLongest = std::max(laterLongest, duration(s[i]));
            laterTotal += duration(s[i]);
        } else {
            otherTotal += duration(s[i]);
        }
    }
    // The timeline must open in g for at least 24 s and end in the other class. Together with two
    // later returns this needs at least six segments, although five pass the first test.
    if (other < 0 || laterCount < 2 || opening < 24.0f || laterLongest > 12.0f || laterTotal > 24.0f
        || otherTotal < 60.0f || s[n - 1].class_index == g) {
        return;
    }
    // With fewer than two candidates there is no runner-up to compare with, so the margin is set
    // high enough for the next test to leave the timeline alone.
    const float margin
        = result->candidate_count >= 2 ? result->candidates[0].score - result->candidates[1].score : 1e9f;
    if (margin > 2.0f) {
        return;
    }
    // Starting at 1 keeps the opening segment in g.
    for (int i = 1; i < n; ++i) {
        if (s[i].class_index == g) {
            set_timeline_segment_class(&s[i], other);
        }
    }
    merge_adjacent_timeline_segments(result);
}

// Folds a short second segment into the first. The global class is read from candidates[0] here
// rather than passed in, so the candidates must already be sorted.
void collapse_weak_dominant_like_tail(key_detector_result* result)
{
    if (result == nullptr || result->segment_count != 2 || result->candidate_count <= 0) {
        return;
    }
    const int g = result->candidates[0].class_index;
    timeline_segment* s = result->segments;
    if (s[0].class_index != g) {
        return;
    }
    const float tail = duration(s[1]);
    const float span = s[1].end_seconds - s[0].start_seconds;
    // Both values must be positive before tail / span is formed.
    if (!(tail > 0.0f) || !(span > 0.0f)) {
        return;
    }
    const int c = s[1].class_index;
    // A rank of at least 1 means the class is in the candidate list but is not the best one; an
    // absent class gives a negative rank and fails. A tail of 30 s in a span of 200 s is 0.15 and
    // passes, one of 40 s is 0.20 and stays.
    if (class_root_distance(g, c) == 5 && find_candidate_index_by_class(result, c) >= 1 && tail / span < 0.18f
        && s[1].confidence < 0.65f && result->candidates[0].confidence >= 0.99f) {
        makeGlobalLikeBest(result, s[1], g);
        merge_adjacent_timeline_segments(result);
    }
}

void collapse_repeated_weak_dominant_like_family(key_detector_result* result, int g)
{
    if (result == nullptr || result->segment_count < 4 || result->candidate_count < 1) {
        return;
    }
    const int n = segmentCount(result);
    const timeline_segment* s = result->segments;
    // Collects at most two distinct classes; the timeline qualifies only if it holds exactly two.
    int first = s[0].class_index;
    int second = -1;
    for (int i = 1; i < n; ++i) {
        const int c = s[i].class_index;
        if (c == first || c == second) {
            continue;
        }
        if (second >= 0) {
            return; // a third class
        }
        second = c;
    }
    if (second < 0) {
        return;
    }
    // Picks the class that is not g; when neither of the two is g, the second one found is taken.
    const int o = first == g ? second : (second == g ? first : second);
    // o indexes the stats array below, so an out-of-range class has to be turned away first.
    if (o == g || !validClass(o)) {
        return;
    }
    const float span = s[n - 1].end_seconds - s[0].start_seconds;
    if (!(span > 0.0f)) {
        return;
    }
    timeline_class_stats stats[KEY_DETECTOR_CLASS_COUNT];
    collect_timeline_class_stats(result, stats);
    const timeline_class_stats& os = stats[o];
    // The other class must return at least twice, never open the timeline and stay a minority. Two
    // stretches of 35 s in a span of 200 s give 0.35 and pass; two of 39 s in 180 s give 0.43 and
    // stay.
    if (class_root_distance(g, o) == 5 && os.occurrences >= 2 && os.touches_start == 0 && os.mean_confidence < 0.68f
        && os.longest_seconds < 40.0f && os.total_seconds / span <= 0.42f
        && result->candidates[0].confidence >= 0.999f) {
        collapse_timeline_class_to_global(result, g, o);
    }
}

// Folds a single other class that keeps interrupting g, at least three times, back into g. Unlike
// the pass above it accepts fairly confident interruptions if they are short enough.
void collapse_alternating_dominant_oscillation(key_detector_result* result, int g)
{
    if (result == nullptr || result->segment_count < 5 || result->candidate_count <= 0) {
        return;
    }
    const int n = segmentCount(result);
    const timeline_segment* s = result->segments;
    if (s[0].class_index != g || result->candidates[0].confidence < 0.99f) {
        return;
    }
    const float span = s[n - 1].end_seconds - s[0].start_seconds;
    if (!(span > 0.0f)) {
        return;
    }
    int a = -1;
    int count = 0;
    float longest = 0.0f;
    float total = 0.0f;
    float weightedSum = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float d = duration(s[i]);
        if (!(d > 0.0f) || (i > 0 && s[i].class_index == s[i - 1].class_index)) {
            return;
        }
        if (s[i].class_index == g) {
            continue;
        }
        if (a < 0) {
            a = s[i].class_index;
        } else if (s[i].class_index != a) {
            return;
        }
        count += 1;
        longest = std::max(longest, d);
        total += d;
        // The mean is weighted by duration, and a negative confidence counts as 0.
        weightedSum += d * std::max(s[i].confidence, 0.0f);
    }
    if (a < 0 || count < 3 || class_root_distance(g, a) != 5) {
        return;
    }
    const float ratio = total / span;
    const float mean = weightedSum / std::max(total, 1e-6f);
    if (ratio > 0.36f || longest > 56.0f) {
        return;
    }
    // Confident interruptions face tighter limits. In a span of 300 s, 105 s of them (0.35) fold
    // at mean confidence 0.60 but stay at 0.70; 99 s (0.33) fold at either, provided none is
    // longer than 48 s.
    if (mean >= 0.62f && !(ratio <= 0.34f && longest <= 48.0f)) {
        return;
    }
    collapse_timeline_class_to_global(result, g, a);
}

void collapse_low_rank_micro_islands(key_detector_result* result, int g)
{
    if (result == nullptr) {
        return;
    }
    bool changed = true;
    // The count is read again on each round, since a merge can leave fewer than three segments and
    // then no segment has two neighbours.
    while (changed && segmentCount(result) >= 3) {
        changed = false;
        const int n = segmentCount(result);
        for (int i = 1; i + 1 < n; ++i) {
            timeline_segment* s = result->segments;
            const float d = duration(s[i]);
            const int rank = find_candidate_index_by_class(result, s[i].class_index);
            // The three best candidates are protected whatever their length. A class missing from
            // the list has a negative rank and counts as low.
            if (d > 18.0f || (rank >= 0 && rank <= 2) || s[i].confidence >= 0.6f) {
                continue;
            }
            const timeline_segment& L = s[i - 1];
            const timeline_segment& R = s[i + 1];
            int target = -1;
            if (L.class_index == R.class_index) {
                target = L.class_index;
            } else if (d <= 10.0f && duration(L) >= 18.0f && duration(R) >= 18.0f) {
                // A neighbour in g wins without weighing; weights decide only when neither or both
                // sides are g.
                if (L.class_index == g && R.class_index != g) {
                    target = L.class_index;
                } else if (R.class_index == g && L.class_index != g) {
                    target = R.class_index;
                } else {
                    target = weighted(L) >= weighted(R) ? L.class_index : R.class_index;
                }
            }
            if (target >= 0 && target != s[i].class_index) {
                set_timeline_segment_class(&s[i], target);
                merge_adjacent_timeline_segments(result);
                changed = true;
                break;
            }
        }
    }
}

// Looks at the last three segments alone, however long the timeline is. An ending of x 40 s, g 10
// s, x 25 s becomes x 75 s: the brief return of g is given to x.
void collapse_tail_return_island(key_detector_result* result, int g)
{
    if (result == nullptr || result->segment_count < 3) {
        return;
    }
    const int n = segmentCount(result);
    timeline_segment* s = result->segments;
    const int x = s[n - 1].class_index;
    if (s[n - 3].class_index == x && x != g && s[n - 2].class_index == g && duration(s[n - 2]) <= 12.0f
        && duration(s[n - 1]) >= 20.0f) {
        set_timeline_segment_class(&s[n - 2], x);
        merge_adjacent_timeline_segments(result);
    }
}

// Clears two doubtful segments at once in a timeline of g, other, g, other. As the first and third
// are already g, success leaves g from start to end.
void collapse_confused_tail_chain(key_detector_result* result, int g)
{
    if (result == nullptr || result->segment_count != 4) {
        return;
    }
    timeline_segment* s = result->segments;
    const float span = s[3].end_seconds - s[0].start_seconds;
    if (!(span > 0.0f) || s[0].class_index != g || s[2].class_index != g || s[1].class_index == g
        || s[3].class_index == g) {
        return;
    }
    const int r1 = find_candidate_index_by_class(result, s[1].class_index);
    const int r3 = find_candidate_index_by_class(result, s[3].class_index);
    // Both segments must look weak, or neither is changed. The second may last up to 20 s and must
    // rank eighth or lower by zero-based index, or be absent; the last must be listed below the
    // best and fill less than 0.18 of the span, for example 20 s of 200 s.
    if (class_is_close_modulation(g, s[1].class_index) && class_root_distance(g, s[3].class_index) == 5
        && duration(s[1]) <= 20.0f && s[1].confidence < 0.62f && (r1 < 0 || r1 >= 8) && duration(s[3]) / span < 0.18f
        && s[3].confidence < 0.65f && r3 >= 1) {
        set_timeline_segment_class(&s[1], g);
        set_timeline_segment_class(&s[3], g);
        merge_adjacent_timeline_segments(result);
    }
}

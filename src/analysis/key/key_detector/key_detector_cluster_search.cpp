// The post-processing's last resort: the track is taken to be in the global key, and at most one
// other key is cut into it where runs of that key (clusters) hold in the raw timeline and in the
// audio. Everything lives on the stack: three lists of at most 128 clusters.

#include <algorithm>
#include <cmath>

#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

constexpr int kClasses = KEY_DETECTOR_CLASS_COUNT;
constexpr float kRescanWindowSeconds = 12.0f;

bool validClass(int c)
{
    return c >= 0 && c < kClasses;
}

// The audio rescan depends on this; without enough samples the rebuild keeps the clusters as they
// were gathered from the raw timeline.
bool hasAudio(key_samples signal, uint64_t count)
{
    return signal != nullptr && count >= kMinimumAnalysisSamples;
}

float dur(const timeline_segment& segment)
{
    return timeline_segment_duration(&segment);
}

// A cheap screen on raw data alone, run before the audio is consulted. Here context is the number
// of sides, 0 to 2, with solid global key next to the cluster. The less support there is, the more
// confidence is asked for: an 18 s interior cluster with a 5 s bridge and one foreign key needs
// 0.74 with support on both sides but 0.88 with one.
bool isPlausible(const modulation_cluster& cl, float meanConfidence, int context)
{
    const bool edge = cl.at_start != 0 || cl.at_end != 0;
    const float span = cl.span_seconds;
    const float bridge = cl.bridge_seconds;
    const int foreign = cl.foreign_class_count;
    return (edge && bridge <= 8.0f && foreign <= 2 && meanConfidence >= 0.72f)
        || (cl.class_seconds >= 20.0f && context >= 1 && bridge <= 8.0f && foreign <= 2 && meanConfidence >= 0.55f)
        || (span <= 20.0f && context == 2 && bridge <= 8.0f && foreign <= 2 && meanConfidence >= 0.74f)
        || (span <= 20.0f && context >= 1 && bridge <= 6.0f && foreign <= 1 && meanConfidence >= 0.88f)
        || (span <= 14.0f && context >= 1 && bridge <= 6.0f && foreign <= 1 && meanConfidence >= 0.92f);
}

bool isAcceptedWhenVerified(const modulation_cluster& cl, float v, float m, int context)
{
    const bool edge = cl.at_start != 0 || cl.at_end != 0;
    return (edge && m >= 0.35f) || (context == 2 && m >= 0.35f)
        || (context >= 1 && cl.span_seconds <= 20.0f && m >= 0.40f)
        || (context >= 1 && cl.class_seconds >= 20.0f && v >= 0.54f && m >= 0.30f)
        || (cl.span_seconds <= 14.0f && context >= 1 && m >= 0.45f);
}

// Whether a class with exactly one accepted cluster is dropped.
bool dropsSingleCluster(int g, int c, const modulation_cluster& cl)
{
    const bool edge = cl.at_start != 0 || cl.at_end != 0;
    const bool parallel = class_is_parallel_modulation(g, c);
    const float span = cl.span_seconds;
    const float v = cl.verify_confidence;
    const float m = cl.verify_margin;
    // The third test needs both values to be low: an interior, non-parallel cluster with v 0.55
    // and m 0.38 is dropped, while a margin of 0.40 or more escapes that test. The second one
    // drops a short cluster three semitone steps of root distance away that has no global key on
    // either side.
    return (parallel && edge && span < 12.0f)
        || (class_root_distance(g, c) == 3 && span < 12.0f && cl.global_before == 0 && cl.global_after == 0)
        || (!parallel && !edge && v < 0.59f && m < 0.40f) || (!edge && span < 8.0f && m < 0.22f);
}

// Keeps the span in step with the edges. It leaves class_seconds alone, so callers that want it to
// follow must set it themselves.
void setBounds(modulation_cluster& cl, float start, float end)
{
    cl.start_seconds = start;
    cl.end_seconds = end;
    cl.span_seconds = end - start;
}

// Bundles the audio arguments for the rescan. It refers to the caller's samples and does not own
// them.
struct Audio {
    key_samples signal;
    uint64_t count;
    double tuning;
    float trimStart;
};

// Step 4: the best class's stretches found again with sliding 12 s windows; false when no window
// was kept (the clusters then stay as gathered).
int rescanClusters(const timeline_segment* raw, int n, int g, int b, const raw_class_totals* totals,
    const modulation_cluster* clusters, int k, const Audio& audio, const key_detector_result* result,
    modulation_cluster* windows)
{
    const float rawStart = raw[0].start_seconds;
    const float rawEnd = raw[n - 1].end_seconds;
    float firstStart = 0.0f;
    float lastEnd = 0.0f;
    bool any = false;
    // A negative class_index marks a cluster that has been merged into another, so such entries do
    // not stretch the range.
    for (int i = 0; i < k; ++i) {
        if (clusters[i].class_index < 0) {
            continue;
        }
        firstStart = any ? std::min(firstStart, clusters[i].start_seconds) : clusters[i].start_seconds;
        lastEnd = any ? std::max(lastEnd, clusters[i].end_seconds) : clusters[i].end_seconds;
        any = true;
    }
    if (!any) {
        return 0;
    }
    const int rank = find_candidate_index_by_class(result, b);
    const bool multiParallel = k > 1 && class_is_parallel_modulation(g, b);
    // The key counts as dominant when the raw timeline holds it at least twice for 36 s or more in
    // total, and it is either a parallel key with several clusters or at root distance 5. The
    // whole raw range is then scanned, not just the surroundings of the clusters.
    const bool dominantRaw = totals != nullptr && totals->counts[b] >= 2 && totals->seconds[b] >= 36.0f
        && (multiParallel || class_root_distance(g, b) == 5);
    float step = multiParallel ? 2.0f : (k > 1 ? 3.0f : 5.0f);
    // A lone interior cluster in a distant key that ranks sixth or lower, or is not ranked, says
    // little about where the key really lies. It therefore also gets the full range, with the fine
    // 2 s step.
    const bool singleLoose = k == 1 && clusters[0].at_start == 0 && clusters[0].at_end == 0 && (rank < 0 || rank >= 5)
        && !class_is_close_modulation(g, b);
    float regionStart = rawStart;
    float regionEnd = rawEnd;
    if (singleLoose) {
        step = 2.0f;
    }
    if (dominantRaw) {
        step = std::min(step, 2.0f);
    }
    if (!singleLoose) {
        const float pad = k > 1 ? 5.0f : 1.0f;
        if (!dominantRaw) {
            // With the first of several clusters at 60 the scan starts at 55, or at 57 for a
            // parallel key; a single cluster starts it at 59.
            regionStart = std::max(rawStart, firstStart - pad) + (multiParallel ? step : 0.0f);
        }
        // The scan reaches the end of the track when the last cluster stops within 8 s of it, and
        // otherwise goes 24 s further than the cluster. With the track ending at 200 and the
        // cluster at 150, it stops at 174.
        regionEnd = dominantRaw || rawEnd - lastEnd <= 8.0f ? rawEnd : std::min(rawEnd, lastEnd + 24.0f);
    }

    int kept = 0;
    for (int index = 0;; ++index) {
        // Computing t from the index avoids the rounding error that repeated addition of step
        // would build up.
        const float t = regionStart + float(index) * step;
        // A window has to fit entirely, apart from 1 ms for rounding. A region shorter than 12 s
        // therefore gets no window, and the caller keeps its gathered clusters.
        if (!(t + kRescanWindowSeconds <= regionEnd + 0.001f)) {
            break;
        }
        float v = 0.0f;
        float m = 0.0f;
        const int verified = verify_timeline_candidate_cluster(
            audio.signal, audio.count, g, b, &v, &m, audio.tuning, audio.trimStart, t, t + kRescanWindowSeconds);
        // This margin is stricter than any asked for in isAcceptedWhenVerified, since many windows
        // are tried and one lucky hit would otherwise shift the result.
        if (!verified || m < 0.5f) {
            continue;
        }
        // A window extends the current stretch if it starts no later than one step after that
        // stretch ends. With a stretch ending at 52 and a step of 5, a window at 57 still joins,
        // so a few failed windows in between do not split it.
        if (kept > 0 && t <= windows[kept - 1].end_seconds + step) {
            modulation_cluster& last = windows[kept - 1];
            setBounds(last, last.start_seconds, t + kRescanWindowSeconds);
            last.class_seconds = last.span_seconds;
            // Halving at each join weights later windows more than a plain mean would: 0.6, 0.8,
            // 0.8 gives 0.7 and then 0.75, not 0.733.
            last.verify_confidence = 0.5f * (last.verify_confidence + v);
            last.verify_margin = 0.5f * (last.verify_margin + m);
            last.at_end = last.end_seconds >= rawEnd - 0.001f ? 1 : 0;
            continue;
        }
        // Reached only for a new stretch, since windows that extend the last one were dealt with
        // above. A full list ends the scan.
        if (kept >= kMaxModulationClusters) {
            break;
        }
        modulation_cluster& added = windows[kept++];
        added = {};
        added.class_index = b;
        setBounds(added, t, t + kRescanWindowSeconds);
        added.class_seconds = kRescanWindowSeconds;
        added.verify_confidence = v;
        added.verify_margin = m;
        added.at_start = t <= rawStart + 0.001f ? 1 : 0;
        added.at_end = t + kRescanWindowSeconds >= rawEnd - 0.001f ? 1 : 0;
        // These neighbour flags are filled in without looking at the raw timeline. The rebuild
        // does not read them once the rescan is done.
        added.strong_before = added.strong_after = added.global_before = added.global_after = 1;
    }
    // The 12 s windows give only coarse edges, so a second pass fits each stretch to the clusters
    // and raw segments it overlaps. Merely touching does not count as overlap.
    for (int w = 0; w < kept; ++w) {
        modulation_cluster& window = windows[w];
        bool clusterOverlap = false;
        float clusterEarliest = 0.0f;
        float clusterLatest = 0.0f;
        for (int i = 0; i < k; ++i) {
            const modulation_cluster& cl = clusters[i];
            if (cl.class_index < 0
                || !(cl.end_seconds > window.start_seconds && cl.start_seconds < window.end_seconds)) {
                continue;
            }
            clusterEarliest = clusterOverlap ? std::min(clusterEarliest, cl.start_seconds) : cl.start_seconds;
            clusterLatest = clusterOverlap ? std::max(clusterLatest, cl.end_seconds) : cl.end_seconds;
            clusterOverlap = true;
        }
        bool rawOverlap = false;
        float rawEarliest = 0.0f;
        float rawLatest = 0.0f;
        for (int i = 0; i < n; ++i) {
            const timeline_segment& segment = raw[i];
            if (segment.class_index != b
                || !(segment.end_seconds > window.start_seconds && segment.start_seconds < window.end_seconds)) {
                continue;
            }
            rawEarliest = rawOverlap ? std::min(rawEarliest, segment.start_seconds) : segment.start_seconds;
            rawLatest = rawOverlap ? std::max(rawLatest, segment.end_seconds) : segment.end_seconds;
            rawOverlap = true;
        }
        float start = window.start_seconds;
        float end = window.end_seconds;
        if (clusterOverlap) {
            // The first of several clusters may be preceded by 5 s of window; elsewhere 1 s is
            // left. This step can only move the start later and the end later.
            const float pad = k > 1 && std::fabs(clusterEarliest - firstStart) <= 0.001f ? 5.0f : 1.0f;
            const float moved = std::max(rawStart, clusterEarliest - pad);
            if (moved > start) {
                start = moved;
            }
            if (clusterLatest > end) {
                end = clusterLatest;
            }
        }
        // Raw segments of the key overrule the cluster-based edges completely. A stretch at 57-81
        // over a raw segment at 60-78 becomes 60-78, so the cluster edges decide only where no raw
        // segment of this key overlaps.
        if (rawOverlap) {
            start = std::max(rawStart, rawEarliest);
            end = std::min(rawEnd, rawLatest);
        }
        if (singleLoose) {
            start = std::max(rawStart, start - 3.0f);
        }
        // One long raw segment can give two stretches the same edges. The gap test in the rebuild
        // then sees them as overlapping neighbours and joins them.
        setBounds(window, start, end);
        window.class_seconds = window.span_seconds;
    }
    return kept;
}

void appendSegment(key_detector_result* result, int c, float start, float end, float score, float confidence)
{
    // A full timeline drops further segments without telling the caller.
    if (result->segment_count >= KEY_DETECTOR_MAX_SEGMENTS) {
        return;
    }
    timeline_segment& segment = result->segments[result->segment_count++];
    // The slot may still hold a segment of the timeline being replaced, so it is cleared before
    // the new fields are set.
    segment = {};
    segment.start_seconds = start;
    segment.end_seconds = end;
    set_timeline_segment_class(&segment, c);
    segment.score = score;
    segment.confidence = confidence;
}

} // namespace

// Sums seconds and counts segments per key. A null raw leaves zeros, and invalid classes or
// segments without positive length are skipped, so a counted segment has a class in range and real
// duration.
void collect_raw_class_totals(const timeline_segment* raw, int n, raw_class_totals* out)
{
    if (out == nullptr) {
        return;
    }
    *out = {};
    for (int i = 0; raw != nullptr && i < n; ++i) {
        const float duration = dur(raw[i]);
        if (validClass(raw[i].class_index) && duration > 0.0f) {
            out->seconds[raw[i].class_index] += duration;
            out->counts[raw[i].class_index] += 1;
        }
    }
}

// Walks the raw timeline for runs of key c, lets short interruptions pass as bridges, and judges
// each run by its raw confidence, its neighbours and the audio. Accepted runs go to out in time
// order; the totals cover exactly those and are written as 0 when nothing is accepted.
int gather_modulation_clusters(const timeline_segment* raw, int n, int g, int c, key_samples signal, uint64_t count,
    double tuning_offset, float trim_start, modulation_cluster* out, float* out_total, float* out_weight)
{
    float total = 0.0f;
    float weight = 0.0f;
    int accepted = 0;
    // The global key and its relative can yield no clusters, so the rebuild may loop over every
    // class without special cases.
    if (raw != nullptr && out != nullptr && validClass(c) && c != g && !class_is_relative_pair(g, c)) {
        int i = 0;
        while (i < n) {
            if (raw[i].class_index != c) {
                ++i;
                continue;
            }
            modulation_cluster cl = {};
            cl.class_index = c;
            cl.class_seconds = dur(raw[i]);
            // Confidence is weighted by duration, so a 20 s segment counts for more in the mean
            // than a 3 s one.
            float weighted = raw[i].confidence * dur(raw[i]);
            bool foreignSeen[kClasses] = {};
            // Each foreign key counts once however often it interrupts the run. The global key
            // does not count as foreign, though its time still goes into the bridge.
            const auto countForeign = [&](int foreign) {
                if (validClass(foreign) && foreign != g && !foreignSeen[foreign]) {
                    foreignSeen[foreign] = true;
                    cl.foreign_class_count += 1;
                }
            };
            int endIndex = i;
            int k = i + 1;
            while (k < n) {
                if (raw[k].class_index == c) {
                    cl.class_seconds += dur(raw[k]);
                    weighted += raw[k].confidence * dur(raw[k]);
                    endIndex = k++;
                    continue;
                }
                const float d = dur(raw[k]);
                // An interruption is bridged if it is a single segment of up to 6 s with c
                // directly behind it and the bridges stay within 8 s in total. For c 10, x 4, c
                // 12, y 5, c 9 the first gap passes, but the second would make 9 s, so the run
                // ends with 22 s of c.
                if (d <= 6.0f && k + 1 < n && raw[k + 1].class_index == c && cl.bridge_seconds + d <= 8.0f) {
                    cl.bridge_seconds += d;
                    countForeign(raw[k].class_index);
                    endIndex = k++;
                    continue;
                }
                break;
            }
            int next = k;
            cl.global_before = i > 0 && raw[i - 1].class_index == g ? 1 : 0;
            // Strong support means 8 s or more of the global key directly beside the run, or
            // behind one segment of at most 6 s. The two strong flags add up to the context used
            // below.
            cl.strong_before = (cl.global_before != 0 && dur(raw[i - 1]) >= 8.0f)
                    || (i > 1 && dur(raw[i - 1]) <= 6.0f && raw[i - 2].class_index == g && dur(raw[i - 2]) >= 8.0f)
                ? 1
                : 0;
            cl.global_after = next < n && raw[next].class_index == g ? 1 : 0;
            cl.strong_after = (cl.global_after != 0 && dur(raw[next]) >= 8.0f)
                    || (next + 1 < n && dur(raw[next]) <= 6.0f && raw[next + 1].class_index == g
                        && dur(raw[next + 1]) >= 8.0f)
                ? 1
                : 0;
            cl.at_start = i == 0 ? 1 : 0;
            cl.at_end = next == n ? 1 : 0;
            bool returnTail = false;
            // A last leftover segment of up to 8 s gets special treatment. If it is the global
            // key, the run is marked as followed by a brief return; otherwise the run swallows it
            // and counts as reaching the end. Its length is added to the bridge without the 8 s
            // limit, so 5 s bridged before plus a 7 s tail gives 12 and isPlausible then refuses
            // the run.
            if (next + 1 == n && dur(raw[next]) <= 8.0f) {
                if (raw[next].class_index == g) {
                    returnTail = true;
                } else {
                    cl.at_end = 1;
                    countForeign(raw[next].class_index);
                    cl.bridge_seconds += dur(raw[next]);
                    endIndex = next;
                }
            }
            // Only time in c itself counts towards the 8 s, so bridges cannot lift a thin run over
            // the threshold.
            if (cl.class_seconds >= 8.0f) {
                setBounds(cl, raw[i].start_seconds, raw[endIndex].end_seconds);
                const float meanConfidence = weighted / std::max(cl.class_seconds, 1e-6f);
                const int context = cl.strong_before + cl.strong_after;
                float v = 0.0f;
                float m = 0.0f;
                bool accept = false;
                bool verified = false;
                if (isPlausible(cl, meanConfidence, context)) {
                    verified = verify_timeline_candidate_cluster(signal, count, g, c, &v, &m, tuning_offset, trim_start,
                                   cl.start_seconds, cl.end_seconds)
                        != 0;
                    if (verified) {
                        accept = isAcceptedWhenVerified(cl, v, m, context);
                    }
                }
                // A second way in for runs the audio check did not confirm or was not asked about:
                // 20 s or more at a mean of 0.96 with strong support on one side. A run that was
                // verified but then rejected on its margin does not get this chance. The mean and
                // a fixed 0.3 stand in for the audio values, so the weight below can still be
                // computed.
                if (!verified && cl.class_seconds >= 20.0f && meanConfidence >= 0.96f && context >= 1
                    && cl.bridge_seconds <= 8.0f && cl.foreign_class_count <= 1) {
                    accept = true;
                    v = meanConfidence;
                    m = 0.3f;
                }
                // When the piece closes with a brief return to the global key, a run under 48 s
                // with a root at most 2 away is not accepted as a modulation.
                if (accept && returnTail && cl.class_seconds < 48.0f && class_root_distance(g, c) <= 2) {
                    accept = false;
                }
                // At root distance 6 an interior run needs a confidence of at least 0.8, whichever
                // way it was accepted.
                if (accept && class_root_distance(g, c) == 6 && cl.at_start == 0 && cl.at_end == 0 && v < 0.8f) {
                    accept = false;
                }
                // Runs beyond the list's capacity are left out of the totals as well, so total and
                // weight match what out holds.
                if (accept && accepted < kMaxModulationClusters) {
                    cl.verify_confidence = v;
                    cl.verify_margin = m;
                    out[accepted++] = cl;
                    total += cl.class_seconds;
                    // Longer runs weigh more, and the margin counts more than the confidence: 30 s
                    // with v 0.6 and m 0.4 gives 30 * (0.42 + 0.72) = 34.2.
                    weight += cl.class_seconds * (0.7f * v + 1.8f * m);
                }
            }
            // Continues after the last segment the run took, whether or not it was accepted, so no
            // segment is used in two runs and the loop moves on by at least one.
            i = endIndex + 1;
        }
    }
    if (out_total != nullptr) {
        *out_total = total;
    }
    if (out_weight != nullptr) {
        *out_weight = weight;
    }
    return accepted;
}

// Picks the one key whose clusters weigh most and writes a new timeline of the global key with
// that key cut in. Returns 1 in that case. It returns 0 for bad arguments, leaving the timeline
// untouched, and also when no key qualifies, though the timeline has then been replaced. The raw
// array must not be result->segments, which is overwritten while raw is still needed.
int rebuild_timeline_from_modulation_clusters(key_detector_result* result, int g, const timeline_segment* raw, int n,
    const raw_class_totals* totals, key_samples signal, uint64_t count, double tuning_offset, float trim_start)
{
    if (result == nullptr || raw == nullptr || n <= 0 || !validClass(g)) {
        return 0;
    }
    n = std::min(n, KEY_DETECTOR_MAX_SEGMENTS);
    const float rawStart = raw[0].start_seconds;
    const float rawEnd = raw[n - 1].end_seconds;
    const float bestScore = result->candidate_count > 0 ? result->candidates[0].score : 0.0f;
    const float bestConfidence = result->candidate_count > 0 ? result->candidates[0].confidence : 0.0f;

    // The first list is scratch space, refilled for each key and later by the rescan; the second
    // holds the best key's clusters so far.
    modulation_cluster clusters[kMaxModulationClusters];
    modulation_cluster best[kMaxModulationClusters];
    int bestCount = 0;
    int bestClass = -1;
    float bestWeight = 0.0f;
    for (int c = 0; c < kClasses; ++c) {
        float total = 0.0f;
        float weight = 0.0f;
        const int k = gather_modulation_clusters(
            raw, n, g, c, signal, count, tuning_offset, trim_start, clusters, &total, &weight);
        if (k <= 0) {
            continue;
        }
        // A lone cluster has to pass extra tests only when it holds less than 24 s of its key.
        if (k == 1 && total < 24.0f && dropsSingleCluster(g, c, clusters[0])) {
            continue;
        }
        // The strict comparison lets the lower class number win a tie and keeps a key with zero
        // weight from being chosen.
        if (weight > bestWeight) {
            bestWeight = weight;
            bestClass = c;
            bestCount = k;
            std::copy(clusters, clusters + k, best);
        }
    }

    // With no second key found, the track becomes one segment in the global key. The two calls
    // after it start from that single segment and may still alter it, so it has to be written
    // first.
    if (bestClass < 0) {
        result->segment_count = 0;
        appendSegment(result, g, rawStart, rawEnd, bestScore, bestConfidence);
        recover_single_class_close_modulation_from_raw(result, raw, n, g, signal, count, tuning_offset, trim_start);
        collapse_isolated_return_island(result, g, n);
        return 0;
    }

    if (hasAudio(signal, count)) {
        const Audio audio = {signal, count, tuning_offset, trim_start};
        // The rescan reads best and writes to clusters, whose contents are no longer needed, so
        // its input stays intact. If it keeps nothing, the gathered clusters remain in use.
        const int kept = rescanClusters(raw, n, g, bestClass, totals, best, bestCount, audio, result, clusters);
        if (kept > 0) {
            std::copy(clusters, clusters + kept, best);
            bestCount = kept;
        }
    }

    // Neighbours that overlap or lie at most 8 s apart become one. Clusters at 40-60 and 66-80
    // turn into 40-80, with class_seconds 20 + 14 = 34 if they held no bridges. The later entry is
    // marked with -1 instead of being removed, and the loops below skip it.
    for (int i = 1; i < bestCount; ++i) {
        modulation_cluster& previous = best[i - 1];
        modulation_cluster& current = best[i];
        if (previous.class_index < 0 || current.class_index < 0
            || current.start_seconds > previous.end_seconds + 8.0f) {
            continue;
        }
        setBounds(previous, previous.start_seconds, std::max(previous.end_seconds, current.end_seconds));
        previous.class_seconds += current.class_seconds;
        previous.verify_confidence = 0.5f * (previous.verify_confidence + current.verify_confidence);
        previous.verify_margin = 0.5f * (previous.verify_margin + current.verify_margin);
        current.class_index = -1;
    }
    // The last cluster ending within 8 s of the track's end is stretched to it, so no short scrap
    // of the global key is left there. This comes after the joining, when the ends are settled.
    for (int i = bestCount - 1; i >= 0; --i) {
        modulation_cluster& cl = best[i];
        if (cl.class_index >= 0 && rawEnd - cl.end_seconds <= 8.0f) {
            setBounds(cl, cl.start_seconds, rawEnd);
            cl.class_seconds = cl.span_seconds;
            break;
        }
    }
    // The same at the beginning, with a wider limit: a cluster starting at 10 s after the raw
    // start takes over the opening, one at 13 s does not.
    for (int i = 0; i < bestCount; ++i) {
        modulation_cluster& cl = best[i];
        if (cl.class_index >= 0 && cl.start_seconds - rawStart <= 12.0f) {
            setBounds(cl, rawStart, cl.end_seconds);
            cl.class_seconds = cl.span_seconds;
            break;
        }
    }

    result->segment_count = 0;
    // The cursor marks how far the timeline is written, and the global key fills each gap up to
    // the next cluster. A cluster at 60-90 in a track of 0-200 gives three segments: 0-60, 60-90
    // and 90-200.
    float cursor = rawStart;
    for (int i = 0; i < bestCount; ++i) {
        const modulation_cluster& cl = best[i];
        if (cl.class_index < 0) {
            continue;
        }
        if (cursor < cl.start_seconds) {
            appendSegment(result, g, cursor, cl.start_seconds, bestScore, bestConfidence);
        }
        // The score field holds the seconds spent in the key here, while the global segments carry
        // the best candidate's network score, so the two kinds of score cannot be compared.
        appendSegment(result, bestClass, cl.start_seconds, cl.end_seconds, cl.class_seconds, cl.verify_confidence);
        cursor = cl.end_seconds;
    }
    if (cursor < rawEnd) {
        appendSegment(result, g, cursor, rawEnd, bestScore, bestConfidence);
    }
    return 1;
}

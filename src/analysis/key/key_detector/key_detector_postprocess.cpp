// The post-processing of the window path's first timeline: a copy of it (the raw timeline) is kept,
// its shape is recognised by the raw-timeline builders, and the chain of passes for that shape
// runs; an unrecognised shape goes to the modulation cluster search. No heap allocation here.

#include <algorithm>

#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Picks a chain of cleaning passes by trying the raw-timeline builders in a fixed order; the first
// that accepts decides. The passes edit one shared result in place, so their order is part of the
// outcome: each works on what the earlier ones left. The context carries the arguments they share
// and owns nothing, so the raw copy and the signal must outlive the chain. The raw copy serves as
// the reference that later passes compare with or recover from. Steps guarded by the audio check
// are skipped when the signal is null or too short.
struct Context {
    key_detector_result* result;
    int g;
    const timeline_segment* raw;
    int n;
    key_samples signal;
    uint64_t count;
    double tuning;
    float trimStart;
    bool audio() const { return signal != nullptr && count >= kMinimumAnalysisSamples; }
};

void merge(const Context& x)
{
    merge_adjacent_timeline_segments(x.result);
}

void probeIfSeveral(const Context& x)
{
    // Probing concerns borders between segments, so a timeline of one segment has nothing to
    // probe.
    if (x.audio() && x.result->segment_count > 1) {
        probe_boundary_micro_insertions(x.result, x.signal, x.count, x.tuning, x.trimStart);
        merge(x);
    }
}

// Strong chain steps 7 to 11.
void strongSteps7To11(const Context& x)
{
    absorb_short_timeline_segments(x.result, x.g);
    absorb_same_neighbor_micro_islands(x.result, 7.0f);
    collapse_low_rank_micro_islands(x.result, x.g);
    collapse_tail_return_island(x.result, x.g);
    collapse_confused_tail_chain(x.result, x.g);
    // This pass is also called when there is no usable audio, so it has to accept a null signal.
    repair_tail_window_override(x.result, x.signal, x.count, x.tuning, x.trimStart);
    merge(x);
    // From here on the passes also take the raw copy, and n must be its length. The merge just
    // before means they start from joined runs.
    align_two_class_timeline_to_raw(x.result, x.raw, x.n);
    absorb_short_raw_bridge_into_left_boundary(x.result, x.raw, x.n);
    split_tail_bridge_boundary_to_midpoint(x.result, x.raw, x.n);
    extend_tail_boundary_to_preceding_bridge(x.result, x.raw, x.n);
}

// Strong chain steps 12 and 13.
void strongSteps12To13(const Context& x)
{
    nudge_first_repeated_modulation_earlier(x.result, x.g);
    // Repeats a pass from the steps before, because the nudge has edited the timeline since.
    absorb_short_raw_bridge_into_left_boundary(x.result, x.raw, x.n);
}

// Strong chain step 16: recovery from the raw timeline, with audio only.
void recoveryStep(const Context& x)
{
    // Returning here also skips the two cleaning passes below; the chains that use this step have
    // already run both by then.
    if (!x.audio()) {
        return;
    }
    recover_strong_edge_or_sandwich_raw_segments(x.result, x.raw, x.n, x.g, x.signal, x.count, x.tuning, x.trimStart);
    // Recovery may have laid raw segments back over the result, so these passes run again on the
    // new shape.
    collapse_isolated_return_island(x.result, x.g, x.n);
    repair_relative_tail_family(x.result, x.g);
    merge(x);
}

// The shortest chain: it leaves out the dominant-like, oscillation and tail passes, and segments
// recovered from the raw timeline are merged but not cleaned again.
void parallelModeChain(const Context& x)
{
    suppress_weak_timeline_modulations(x.result, x.g);
    collapse_isolated_return_island(x.result, x.g, x.n);
    merge(x);
    if (x.audio()) {
        recover_strong_edge_or_sandwich_raw_segments(
            x.result, x.raw, x.n, x.g, x.signal, x.count, x.tuning, x.trimStart);
        merge(x);
    }
}

void strongChain(const Context& x)
{
    suppress_weak_timeline_modulations(x.result, x.g);
    collapse_weak_dominant_like_tail(x.result);
    probeIfSeveral(x);
    // The tail is checked a second time because the probe may have changed the segments at the
    // end.
    collapse_weak_dominant_like_tail(x.result);
    collapse_repeated_weak_dominant_like_family(x.result, x.g);
    collapse_alternating_dominant_oscillation(x.result, x.g);
    strongSteps7To11(x);
    strongSteps12To13(x);
    collapse_isolated_return_island(x.result, x.g, x.n);
    repair_relative_tail_family(x.result, x.g);
    absorb_short_raw_bridge_into_left_boundary(x.result, x.raw, x.n);
    recoveryStep(x);
}

// Differs from strongChain in three ways: the probe comes after the family and oscillation passes,
// the weak tail is collapsed once, and the nudge of steps 12 and 13 is left out.
void supportedChain(const Context& x)
{
    suppress_weak_timeline_modulations(x.result, x.g);
    collapse_weak_dominant_like_tail(x.result);
    collapse_repeated_weak_dominant_like_family(x.result, x.g);
    collapse_alternating_dominant_oscillation(x.result, x.g);
    probeIfSeveral(x);
    strongSteps7To11(x);
    collapse_isolated_return_island(x.result, x.g, x.n);
    repair_relative_tail_family(x.result, x.g);
    absorb_short_raw_bridge_into_left_boundary(x.result, x.raw, x.n);
    recoveryStep(x);
}

// The first pass may rebuild the timeline from audio, so the passes that align borders to the raw
// copy are absent; the raw segments come in only at the recovery step. The micro-island and tail
// passes already ran inside the first pass and are repeated after the family and oscillation
// passes have changed the timeline.
void multiclassChain(const Context& x)
{
    postprocess_multiclass_timeline_segments(x.result, x.g, x.signal, x.count, x.tuning, x.trimStart);
    collapse_repeated_weak_dominant_like_family(x.result, x.g);
    collapse_alternating_dominant_oscillation(x.result, x.g);
    collapse_low_rank_micro_islands(x.result, x.g);
    collapse_tail_return_island(x.result, x.g);
    collapse_confused_tail_chain(x.result, x.g);
    nudge_first_repeated_modulation_earlier(x.result, x.g);
    merge(x);
    collapse_isolated_return_island(x.result, x.g, x.n);
    repair_relative_tail_family(x.result, x.g);
    recoveryStep(x);
}

// Whether every segment outside the global key belongs to one of the five best candidates.
bool modulationsAmongFirstCandidates(const key_detector_result* result, int g)
{
    for (int i = 0; i < result->segment_count; ++i) {
        const int c = result->segments[i].class_index;
        if (c == g) {
            continue;
        }
        // Ranks count from 0, so 0 to 4 pass, and a class missing from the candidates fails. A
        // timeline wholly in g passes.
        const int rank = find_candidate_index_by_class(result, c);
        if (rank < 0 || rank > 4) {
            return false;
        }
    }
    return true;
}

} // namespace

// Cleans a timeline rebuilt from modulation clusters. It resembles strongChain, but adds a
// refinement of the borders and finishes with a recovery meant for a timeline that has shrunk to a
// single segment.
void run_cluster_timeline_chain(key_detector_result* result, int g, const timeline_segment* raw, int n,
    key_samples signal, uint64_t count, double tuning_offset, float trim_start)
{
    if (result == nullptr || result->segment_count <= 0) {
        return;
    }
    const Context x = {result, g, raw, n, signal, count, tuning_offset, trim_start};
    merge(x);
    suppress_weak_timeline_modulations(result, g);
    collapse_weak_dominant_like_tail(result);
    probeIfSeveral(x);
    collapse_weak_dominant_like_tail(result);
    collapse_repeated_weak_dominant_like_family(result, g);
    collapse_alternating_dominant_oscillation(result, g);
    // One poorly ranked key is enough to skip the refinement for the whole timeline: ranks 1 and 3
    // allow it, ranks 1 and 5 don't.
    if (x.audio() && result->segment_count > 1 && modulationsAmongFirstCandidates(result, g)) {
        refine_adjacent_timeline_boundaries(result, signal, count, tuning_offset, trim_start);
        merge(x);
    }
    strongSteps7To11(x);
    strongSteps12To13(x);
    // Acts only if the passes above left exactly one segment while the raw timeline had two or
    // three. It precedes the last two passes so that they also see what it restores.
    recover_single_class_close_modulation_from_raw(result, raw, n, g, signal, count, tuning_offset, trim_start);
    collapse_isolated_return_island(result, g, n);
    repair_relative_tail_family(result, g);
}

void postprocess_timeline_segments(
    key_detector_result* result, int g, key_samples signal, uint64_t count, double tuning_offset, float trim_start)
{
    if (result == nullptr || result->segment_count <= 0) {
        return;
    }
    // Tiny segments are absorbed before the copy is taken, so the raw timeline that the builders
    // judge is already free of them.
    absorb_short_timeline_segments(result, g);
    merge_adjacent_timeline_segments(result);

    // The copy lets the builders read the raw segments while they write to the result. It lives on
    // the stack until this function returns, which covers the chains that point to it.
    timeline_segment raw[KEY_DETECTOR_MAX_SEGMENTS];
    const int n = std::min(result->segment_count, KEY_DETECTOR_MAX_SEGMENTS);
    std::copy(result->segments, result->segments + n, raw);
    raw_class_totals totals;
    collect_raw_class_totals(raw, n, &totals);

    const Context x = {result, g, raw, n, signal, count, tuning_offset, trim_start};
    // At most one branch runs, so a timeline that fits several shapes is handled by the earliest;
    // moving a test changes which chain such a timeline gets.
    if (try_build_parallel_mode_raw_timeline(raw, n, result, g)) {
        parallelModeChain(x);
    } else if (try_build_strong_two_class_timeline(raw, n, result, g)) {
        collapse_repeated_opening_islands(result, g);
        strongChain(x);
    } else if (try_build_strong_multiclass_raw_timeline(raw, n, result, g)) {
        strongChain(x);
    } else if (try_build_supported_raw_timeline(raw, n, result, g, signal, count, tuning_offset, trim_start)) {
        supportedChain(x);
    } else if (raw_timeline_requires_multiclass_postprocess(raw, n, g, result)) {
        multiclassChain(x);
    } else if (rebuild_timeline_from_modulation_clusters(
                   result, g, raw, n, &totals, signal, count, tuning_offset, trim_start)) {
        run_cluster_timeline_chain(result, g, raw, n, signal, count, tuning_offset, trim_start);
    }
}

// The key timeline of a detection: 12 s windows of the trimmed signal scored by the network, the
// best key path through them (staying in a key is rewarded, unrelated jumps penalised), segments
// from the path, then the post-processing and the fixed clean-up and recovery passes. The chroma is
// computed once and lent to every slice classification made while the passes run.

#include <algorithm>
#include <vector>

#include "analysis/key/key_detector/key_detector_internal.h"
#include "platform/MVCancellation.h"

namespace {

// Turns chroma frames into a timeline of key segments. Overlapping windows are scored per class, a
// dynamic-programming search picks the best class sequence, and runs of equal classes become
// segments whose sums are averaged at the end. A fixed series of passes then edits those segments
// in place. A shared feature context holding borrowed pointers is set before the windows are
// scored and cleared when the call ends, so the passes must run inside that call.
constexpr int kClasses = KEY_DETECTOR_CLASS_COUNT;
// Exclusive limit: an island of exactly 3 s is kept.
constexpr float kShortReturnSeconds = 3.0f;

double frameSeconds(double frames)
{
    return frames * double(kChromaHopSamples) / double(kAnalysisSampleRate);
}

// Zeroes the thread's feature context when the call ends, whatever the path.
struct ContextGuard {
    ~ContextGuard() { clear_timeline_feature_context(); }
};

} // namespace

// Stores the chroma addresses without copying the data, so the buffers must stay alive until the
// context is cleared.
void set_timeline_feature_context(key_samples signal, uint64_t count, const double* chroma_a, const double* chroma_b,
    uint64_t frame_count, uint64_t hop_samples, double tuning_offset, float trim_start)
{
    gTimelineFeatureContext.audio = signal;
    gTimelineFeatureContext.sample_count = count;
    gTimelineFeatureContext.chroma_a = chroma_a;
    gTimelineFeatureContext.chroma_b = chroma_b;
    gTimelineFeatureContext.frame_count = frame_count;
    gTimelineFeatureContext.hop_samples = hop_samples;
    gTimelineFeatureContext.tuning_offset = tuning_offset;
    gTimelineFeatureContext.trim_start_seconds = trim_start;
}

void clear_timeline_feature_context()
{
    gTimelineFeatureContext = {};
}

// Returns the full number of windows even when the arrays are null or too small, so one call can
// size the arrays and a second fill them. Zero frames give no window, and a signal no longer than
// one window gives a single, possibly shorter one.
int timeline_window_grid(uint64_t frame_count, uint64_t* first_frames, uint64_t* frame_counts, int capacity)
{
    const auto record = [&](int index, uint64_t first, uint64_t frames) {
        if (first_frames != nullptr && frame_counts != nullptr && index < capacity) {
            first_frames[index] = first;
            frame_counts[index] = frames;
        }
    };
    if (frame_count == 0) {
        return 0;
    }
    if (frame_count <= kTimelineWindowFrames) {
        record(0, 0, frame_count);
        return 1;
    }
    int count = 0;
    for (uint64_t start = 0;; start += kTimelineWindowHopFrames) {
        if (start + kTimelineWindowFrames >= frame_count) {
            // The last window is moved back to end on the last frame, so it stays full length and
            // overlaps more. With a window of 100, a hop of 50 and 230 frames, the starts would be
            // 0, 50, 100 and 130.
            record(count++, frame_count - kTimelineWindowFrames, kTimelineWindowFrames);
            return count;
        }
        record(count++, start, kTimelineWindowFrames);
    }
}

// Viterbi search: each cell holds the best total of any path ending in that class at that window,
// and the back pointer tells where it came from. The emission, score and pointer arrays need one
// row of kClasses values per window, the path one entry per window.
void search_timeline_window_path(const float* emissions, int window_count, float* viterbi, int* back, int* path)
{
    if (window_count <= 0) {
        return;
    }
    for (int j = 0; j < kClasses; ++j) {
        viterbi[j] = emissions[j];
        back[j] = -1;
    }
    for (int w = 1; w < window_count; ++w) {
        const float* previous = viterbi + size_t(w - 1) * kClasses;
        float* current = viterbi + size_t(w) * kClasses;
        int* pointers = back + size_t(w) * kClasses;
        for (int j = 0; j < kClasses; ++j) {
            int bestFrom = 0;
            float best = previous[0] + timeline_transition_score(0, j);
            for (int k = 1; k < kClasses; ++k) {
                const float candidate = previous[k] + timeline_transition_score(k, j);
                // The strict comparison settles ties in favour of the lowest class index, which
                // keeps the result repeatable.
                if (candidate > best) {
                    best = candidate;
                    bestFrom = k;
                }
            }
            current[j] = best + emissions[size_t(w) * kClasses + size_t(j)];
            pointers[j] = bestFrom;
        }
    }
    const float* last = viterbi + size_t(window_count - 1) * kClasses;
    int c = 0;
    for (int j = 1; j < kClasses; ++j) {
        if (last[j] > last[c]) {
            c = j;
        }
    }
    // Walks the pointers from the best final class to the start. The -1 entries of the first row
    // are never followed.
    for (int w = window_count - 1; w >= 0; --w) {
        path[w] = c;
        if (w > 0) {
            c = back[size_t(w) * kClasses + size_t(c)];
        }
    }
}

void stabilize_timeline_path(
    int* path, int window_count, const float* window_confidences, const float* global_confidences)
{
    // The path is used as the search returns it.
    (void)path;
    (void)window_count;
    (void)window_confidences;
    (void)global_confidences;
}

// Folds a short segment lying between two segments of the same class into them. It must run while
// scores and confidences are still sums over windows, because it adds them together with the
// window counts.
void collapse_short_timeline_segments(key_detector_result* result, int* window_counts)
{
    if (result == nullptr || window_counts == nullptr) {
        return;
    }
    bool changed = true;
    while (changed) {
        changed = false;
        const int n = std::min(result->segment_count, KEY_DETECTOR_MAX_SEGMENTS);
        timeline_segment* s = result->segments;
        // The first and last segments are never treated as islands, having a neighbour on one side
        // only.
        for (int i = 1; i + 1 < n; ++i) {
            if (timeline_segment_duration(&s[i]) >= kShortReturnSeconds
                || s[i - 1].class_index != s[i + 1].class_index) {
                continue;
            }
            // Segments of 20 s, 2 s and 15 s become one of 37 s; window counts of 6, 1 and 4
            // become 11. The island's own confidence stays in the sum, so it still weighs on the
            // later average.
            s[i - 1].end_seconds = s[i + 1].end_seconds;
            s[i - 1].score += s[i].score + s[i + 1].score;
            s[i - 1].confidence += s[i].confidence + s[i + 1].confidence;
            window_counts[i - 1] += window_counts[i] + window_counts[i + 1];
            for (int k = i; k + 2 < n; ++k) {
                s[k] = s[k + 2];
                window_counts[k] = window_counts[k + 2];
            }
            result->segment_count = n - 2;
            changed = true;
            // The scan restarts because the merged segment may now enclose another short island.
            // Each merge removes two segments, so the loop ends.
            break;
        }
    }
}

// Replaces the segments of the result with runs of equal classes along the path and returns how
// many remain. Scores and confidences are accumulated per window first and averaged only after the
// short islands are folded.
int build_window_path_segments(key_detector_result* result, const uint64_t* first_frames, const uint64_t* frame_counts,
    const int* path, const float* window_confidences, int window_count, float trim_start, float trim_end)
{
    if (result == nullptr) {
        return 0;
    }
    result->segment_count = 0;
    int windowCounts[KEY_DETECTOR_MAX_SEGMENTS] = {};
    const auto centre = [&](int w) {
        return double(trim_start) + frameSeconds(double(first_frames[w]) + double(frame_counts[w]) / 2.0);
    };
    for (int w = 0; w < window_count; ++w) {
        // Boundaries lie midway between neighbouring window centres: centres at 6 s and 8 s meet
        // at 7 s. A window's end and the next one's start use the same formula, so segments join
        // without gaps, and the outer ends are the trim points.
        const float start = w == 0 ? trim_start : float(0.5 * (centre(w - 1) + centre(w)));
        const float end = w + 1 == window_count ? trim_end : float(0.5 * (centre(w) + centre(w + 1)));
        const int c = path[w];
        const float confidence = window_confidences[size_t(w) * kClasses + size_t(c)];
        const int n = result->segment_count;
        if (n > 0 && result->segments[n - 1].class_index == c) {
            timeline_segment& last = result->segments[n - 1];
            last.end_seconds = end;
            last.score += log_confidence_safe(confidence);
            last.confidence += confidence;
            windowCounts[n - 1] += 1;
            continue;
        }
        if (n >= KEY_DETECTOR_MAX_SEGMENTS) {
            // The remaining windows are dropped; the last kept key carries on to the trim end so
            // that the end of a restless track still has a key.
            result->segments[n - 1].end_seconds = trim_end;
            break;
        }
        timeline_segment& added = result->segments[n];
        added = {};
        added.start_seconds = start;
        added.end_seconds = end;
        set_timeline_segment_class(&added, c);
        added.score = log_confidence_safe(confidence);
        added.confidence = confidence;
        windowCounts[n] = 1;
        result->segment_count = n + 1;
    }
    for (int i = 0; i < result->segment_count; ++i) {
        timeline_segment& segment = result->segments[i];
        // A trim end that lies before the last computed boundary would give a negative duration;
        // the segment becomes empty instead.
        if (segment.end_seconds < segment.start_seconds) {
            segment.end_seconds = segment.start_seconds;
        }
    }
    collapse_short_timeline_segments(result, windowCounts);
    for (int i = 0; i < result->segment_count; ++i) {
        timeline_segment& segment = result->segments[i];
        // Averages over the windows actually merged, so three windows at 0.9, 0.7 and 0.8 give a
        // confidence of 0.8. The floor of one avoids a division by zero.
        const float windows = float(std::max(windowCounts[i], 1));
        segment.score /= windows;
        segment.confidence = std::min(segment.confidence / windows, 1.0f);
    }
    return result->segment_count;
}

// Runs the passes in a fixed order, each working on the segments left by the one before. The best
// class must already be set, as it serves as the global key, and an empty timeline gets one
// segment over the trimmed range instead.
void run_window_path_passes(
    key_detector_result* result, key_samples signal, uint64_t count, double tuning_offset, float trim_start)
{
    if (result == nullptr) {
        return;
    }
    if (result->segment_count <= 0) {
        fallback_single_timeline_segment(result, result->trim_start_seconds, result->trim_end_seconds);
        return;
    }
    const int g = result->best_class;
    postprocess_timeline_segments(result, g, signal, count, tuning_offset, trim_start);
    absorb_same_neighbor_micro_islands(result, 7.0f);
    absorb_short_global_tail_into_previous_modulation(result, g);
    split_bridges_between_parallel_modes(result);
    refine_timeline_boundaries_by_local_crossing(result, signal, count, tuning_offset, trim_start);
    recover_single_class_strong_modulations(result, signal, count, tuning_offset, trim_start, g);
    recover_dense_short_timeline_modulations(result, signal, count, tuning_offset, trim_start, g);
    recover_strong_global_opening_slice(result, signal, count, tuning_offset, trim_start, g);
    // The two absorbing passes and the bridge split are repeated because the boundary and recovery
    // passes have worked on the segments since their first run.
    absorb_same_neighbor_micro_islands(result, 7.0f);
    absorb_short_global_tail_into_previous_modulation(result, g);
    split_bridges_between_parallel_modes(result);
}

// Computes the chroma and hands it on; the local matrices outlive the inner call, which borrows
// their data. If the chroma fails, its status is returned and the result is untouched.
int build_timeline_segments_from_audio(key_samples signal, uint64_t count, const float* global_confidences,
    key_detector_result* result, double tuning_offset, float trim_start, float trim_end)
{
    if (signal == nullptr || count == 0 || result == nullptr || global_confidences == nullptr) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    chroma_matrices chroma;
    const int chromaStatus = compute_chroma_matrices(signal, count, &chroma, tuning_offset);
    if (chromaStatus != KEY_DETECTOR_OK) {
        return chromaStatus;
    }
    return build_timeline_segments_from_chroma(
        signal, count, chroma, global_confidences, result, tuning_offset, trim_start, trim_end);
}

// Does the whole job for chroma that the caller already has. The result's segments are not
// replaced until all windows have been scored, so an early error return leaves them as they were.
int build_timeline_segments_from_chroma(key_samples signal, uint64_t count, const chroma_matrices& chroma,
    const float* global_confidences, key_detector_result* result, double tuning_offset, float trim_start,
    float trim_end)
{
    if (signal == nullptr || count == 0 || result == nullptr || global_confidences == nullptr || chroma.treble.empty()
        || chroma.bass.empty()) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    const uint64_t frameCount = chroma.frame_count;
    // Declared before the context is set, so that early returns and exceptions also drop the
    // pointers into the chroma.
    ContextGuard guard;
    set_timeline_feature_context(signal, count, chroma.treble.data(), chroma.bass.data(), frameCount, kChromaHopSamples,
        tuning_offset, trim_start);

    // A first call without arrays only counts the windows, so that the vectors can be sized once.
    const int windowCount = timeline_window_grid(frameCount, nullptr, nullptr, 0);
    if (windowCount <= 0) {
        return KEY_DETECTOR_TOO_SHORT;
    }
    const size_t windows = size_t(windowCount);
    std::vector<uint64_t> firstFrames(windows);
    std::vector<uint64_t> frameCounts(windows);
    // Kept apart from the emissions because segment confidences come from the windows alone,
    // without the global share added for the search.
    std::vector<float> windowConfidences(windows * kClasses);
    std::vector<float> emissions(windows * kClasses);
    std::vector<float> viterbi(windows * kClasses);
    std::vector<int> back(windows * kClasses);
    std::vector<int> path(windows);
    timeline_window_grid(frameCount, firstFrames.data(), frameCounts.data(), windowCount);

    for (int w = 0; w < windowCount; ++w) {
        MVThrowIfCancellationRequested();
        double feature[KEY_DETECTOR_FEATURE_SIZE];
        const int status = build_absolute_feature_window(
            chroma.treble.data(), chroma.bass.data(), firstFrames[w], frameCounts[w], feature);
        if (status != KEY_DETECTOR_OK) {
            return status; // the fallback segment stays
        }
        ++gKeyTimelineStatistics.path_windows;
        float scores[kClasses];
        float* confidences = windowConfidences.data() + size_t(w) * kClasses;
        compute_candidate_scores_from_absolute(feature, scores, confidences);
        for (int j = 0; j < kClasses; ++j) {
            // The global confidences weigh a tenth: logs of -1.0 for the window and -3.0 for the
            // whole give -1.3. They mostly tip the choice between classes that a window rates
            // alike.
            emissions[size_t(w) * kClasses + size_t(j)] = float(
                double(log_confidence_safe(confidences[j])) + 0.1 * double(log_confidence_safe(global_confidences[j])));
        }
    }
    search_timeline_window_path(emissions.data(), windowCount, viterbi.data(), back.data(), path.data());
    stabilize_timeline_path(path.data(), windowCount, windowConfidences.data(), global_confidences);
    build_window_path_segments(result, firstFrames.data(), frameCounts.data(), path.data(), windowConfidences.data(),
        windowCount, trim_start, trim_end);
    // Must come before the guard goes out of scope, while the feature context still points to this
    // chroma.
    run_window_path_passes(result, signal, count, tuning_offset, trim_start);
    return KEY_DETECTOR_OK;
}

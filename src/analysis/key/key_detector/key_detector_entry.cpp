// The detector's entry points: preparation, trim, global feature and tuning, classification and the
// window-path timeline, in that order, into the caller's record.

#include <cstdlib>
#include <cstring>
#include <new>

#include "analysis/key/key_detector/key_detector_internal.h"
#include "platform/MVCancellation.h"

// Runs a whole detection and turns its outcome into a status code, writing a ranked candidate list
// and a timeline into the caller's record. The public detection calls all end in one function,
// which clears the record and the timeline caches, runs mv_detect and translates exceptions.
// mv_detect needs its order: the trim gives the span, the span gives feature and tuning, these
// give the sorted candidates, and the timeline is built last on top of them. The feature-only
// calls share the preparation and trim but stop once the feature is known and touch no record.
void key_detector_emit_progress(key_detector_progress_fn progress, void* user, double fraction)
{
    if (progress == nullptr) {
        return;
    }
    progress(user, clamp_double(fraction, 0.0, 1.0));
}

namespace {

// Mono, normalised and trimmed: the signal and its loud span [start, end). `trimFailure` is the
// status when the trim cannot run; a span too short or without anything loud (digital silence:
// there is no key to report, not the key of silence) is KEY_DETECTOR_TOO_SHORT.
int mv_prepareTrimmedSignal(const float* samples, uint64_t frame_count, int channel_count, int sample_rate,
    int trimFailure, canonical_signal* signal, uint64_t* start, uint64_t* end)
{
    const int status = prepare_canonical_signal(samples, frame_count, channel_count, sample_rate, signal);
    if (status != KEY_DETECTOR_OK) {
        return status;
    }
    bool anyLoud = false;
    // The status for a refused trim is the caller's choice: detection passes
    // KEY_DETECTOR_TRIM_REFUSED, feature extraction passes KEY_DETECTOR_OUT_OF_MEMORY.
    if (!find_silence_trim_bounds_with_loudness(signal->samples, signal->count, start, end, &anyLoud)) {
        return trimFailure;
    }
    // The bounds are unsigned, so this difference relies on end not lying before start.
    if (*end - *start < kMinimumAnalysisSamples || !anyLoud) {
        return KEY_DETECTOR_TOO_SHORT;
    }
    return KEY_DETECTOR_OK;
}

int mv_detect(const float* samples, uint64_t frame_count, int channel_count, int sample_rate,
    key_detector_result* result, key_detector_progress_fn progress, void* user)
{
    // The signal owns what the trimmed span below reads, so it has to live until the timeline is
    // built.
    canonical_signal signal;
    uint64_t start = 0;
    uint64_t end = 0;
    int status = mv_prepareTrimmedSignal(
        samples, frame_count, channel_count, sample_rate, KEY_DETECTOR_TRIM_REFUSED, &signal, &start, &end);
    if (status != KEY_DETECTOR_OK) {
        return status;
    }
    // The bounds count samples of the prepared signal, so they are divided by the analysis rate
    // and not by the caller's sample_rate.
    result->trim_start_seconds = float(double(start) / double(kAnalysisSampleRate));
    result->trim_end_seconds = float(double(end) / double(kAnalysisSampleRate));
    key_detector_emit_progress(progress, user, 0.18);
    // The loud span is read where it lies; nothing is copied.
    const key_samples trimmed = signal.samples + start;
    const uint64_t trimmedCount = end - start;

    double feature[KEY_DETECTOR_FEATURE_SIZE];
    double tuning = 0.0;
    // A signal short enough for the global feature to read it whole yields the window path's chroma.
    chroma_matrices whole;
    status = extract_absolute_feature_keeping_chroma(trimmed, trimmedCount, feature, &tuning, &whole);
    if (status != KEY_DETECTOR_OK) {
        return status;
    }
    result->tuning_offset = float(tuning);

    key_detector_emit_progress(progress, user, 0.52);
    // Both arrays are indexed by class and stay in that order. The timeline builders take
    // confidences from here, while result->candidates is reordered by the sort.
    float scores[KEY_DETECTOR_CLASS_COUNT];
    float confidences[KEY_DETECTOR_CLASS_COUNT];
    compute_candidate_scores_from_absolute(feature, scores, confidences);
    result->candidate_count = KEY_DETECTOR_CLASS_COUNT;
    fill_candidates_from_scores(scores, confidences, result->candidates);
    // Sorting has to come before best_class is read, and before the timeline is built from a
    // record whose first candidate must be the best.
    std::qsort(result->candidates, KEY_DETECTOR_CLASS_COUNT, sizeof(key_candidate), compare_candidate_descending);
    result->best_class = result->candidates[0].class_index;
    result->reference_a_hz = key_detector_reference_a_hz(result->tuning_offset);

    // Stored before the window path runs, so the record holds a valid timeline even if that path
    // adds nothing; its return value can therefore be ignored.
    fallback_single_timeline_segment(result, result->trim_start_seconds, result->trim_end_seconds);
    key_detector_emit_progress(progress, user, 0.66);

    // The window path replaces the single segment; whatever it leaves (at worst that segment) stands.
    try {
        // Filled matrices mean that the global feature read the full span, so its chroma is
        // reused; otherwise the builder works from the audio.
        if (!whole.treble.empty()) {
            (void)build_timeline_segments_from_chroma(trimmed, trimmedCount, whole, confidences, result, tuning,
                result->trim_start_seconds, result->trim_end_seconds);
        } else {
            (void)build_timeline_segments_from_audio(trimmed, trimmedCount, confidences, result, tuning,
                result->trim_start_seconds, result->trim_end_seconds);
        }
    } catch (const std::bad_alloc&) {
        // Candidates and tuning are complete by now, so running out of memory here costs the
        // detailed timeline and not the detection: the single segment is restored and the status
        // stays KEY_DETECTOR_OK. A cancellation is not caught here and goes on to the caller.
        clear_timeline_feature_context();
        fallback_single_timeline_segment(result, result->trim_start_seconds, result->trim_end_seconds);
    }
    key_detector_emit_progress(progress, user, 0.92);
    return KEY_DETECTOR_OK;
}

} // namespace

int key_detector_detect_interleaved_f32_with_progress(const float* samples, uint64_t frame_count, int channel_count,
    int sample_rate, key_detector_result* result, key_detector_progress_fn progress, void* user)
{
    if (result == nullptr) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    // Cleared first, so fields that a failing run does not reach read as zero.
    std::memset(result, 0, sizeof(*result));
    // Timeline state left on the thread by an earlier call must not be applied to the new samples.
    invalidate_timeline_slice_cache();
    reset_key_timeline_statistics();
    key_detector_emit_progress(progress, user, 0.02);
    int status = KEY_DETECTOR_OK;
    // The engine's interface reports running out of memory and a stop asked for as statuses, never
    // as exceptions. A stop leaves the thread's timeline state as a finished detection does.
    try {
        status = mv_detect(samples, frame_count, channel_count, sample_rate, result, progress, user);
    } catch (const std::bad_alloc&) {
        status = KEY_DETECTOR_OUT_OF_MEMORY;
    } catch (const MVCancelledOperation&) {
        clear_timeline_feature_context();
        invalidate_timeline_slice_cache();
        status = KEY_DETECTOR_CANCELLED;
    }
    // The final 1.0 is sent on success only; after a failure or a stop the last fraction reported
    // stays below it.
    if (status == KEY_DETECTOR_OK) {
        key_detector_emit_progress(progress, user, 1.0);
    }
    return status;
}

int key_detector_detect_interleaved_f32(
    const float* samples, uint64_t frame_count, int channel_count, int sample_rate, key_detector_result* result)
{
    return key_detector_detect_interleaved_f32_with_progress(
        samples, frame_count, channel_count, sample_rate, result, nullptr, nullptr);
}

int key_detector_detect_interleaved_f32_with_cancel(const float* samples, uint64_t frame_count, int channel_count,
    int sample_rate, key_detector_result* result, key_detector_progress_fn progress, void* progress_user,
    key_detector_cancel_fn cancel, void* cancel_user)
{
    if (cancel == nullptr) {
        return key_detector_detect_interleaved_f32_with_progress(
            samples, frame_count, channel_count, sample_rate, result, progress, progress_user);
    }
    // The engine's inner loops ask through the thread's cancellation scope.
    const MVCancellationScope scope([cancel, cancel_user] { return cancel(cancel_user); });
    // The scope is a local object, so it stays in force for the whole call and ends when this
    // function returns.
    return key_detector_detect_interleaved_f32_with_progress(
        samples, frame_count, channel_count, sample_rate, result, progress, progress_user);
}

int extract_absolute_feature_interleaved_f32(const float* samples, uint64_t frame_count, int channel_count,
    int sample_rate, double* feature_out, double* tuning_out, float* trim_start_out, float* trim_end_out)
{
    if (feature_out == nullptr) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    try {
        canonical_signal signal;
        uint64_t start = 0;
        uint64_t end = 0;
        int status = mv_prepareTrimmedSignal(
            samples, frame_count, channel_count, sample_rate, KEY_DETECTOR_OUT_OF_MEMORY, &signal, &start, &end);
        if (status != KEY_DETECTOR_OK) {
            return status;
        }
        // The trim times are written before the feature is computed, so they can be set even when
        // a later step returns an error.
        if (trim_start_out != nullptr) {
            *trim_start_out = float(double(start) / double(kAnalysisSampleRate));
        }
        if (trim_end_out != nullptr) {
            *trim_end_out = float(double(end) / double(kAnalysisSampleRate));
        }
        double feature[KEY_DETECTOR_FEATURE_SIZE];
        double tuning = 0.0;
        // The argument 1 asks for the tuning to be estimated, which leaves the final 0.0 unused.
        status
            = extract_absolute_feature_from_mono_audio(signal.samples + start, end - start, 1, feature, &tuning, 0.0);
        if (status != KEY_DETECTOR_OK) {
            return status;
        }
        // Copied only after success, so feature_out keeps its old contents on any error.
        std::memcpy(feature_out, feature, sizeof(feature));
        if (tuning_out != nullptr) {
            *tuning_out = tuning;
        }
        return KEY_DETECTOR_OK;
    } catch (const std::bad_alloc&) {
        return KEY_DETECTOR_OUT_OF_MEMORY;
    } catch (const MVCancelledOperation&) {
        return KEY_DETECTOR_CANCELLED;
    }
}

int key_detector_extract_feature_interleaved_f32(const float* samples, uint64_t frame_count, int channel_count,
    int sample_rate, float* feature_out, float* tuning_out, float* trim_start_out, float* trim_end_out)
{
    if (feature_out == nullptr) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    // The work is done in double precision and narrowed at the end; feature_out and tuning_out are
    // left alone on failure.
    double feature[KEY_DETECTOR_FEATURE_SIZE];
    double tuning = 0.0;
    const int status = extract_absolute_feature_interleaved_f32(
        samples, frame_count, channel_count, sample_rate, feature, &tuning, trim_start_out, trim_end_out);
    if (status != KEY_DETECTOR_OK) {
        return status;
    }
    for (int i = 0; i < KEY_DETECTOR_FEATURE_SIZE; ++i) {
        feature_out[i] = float(feature[i]);
    }
    if (tuning_out != nullptr) {
        *tuning_out = float(tuning);
    }
    return KEY_DETECTOR_OK;
}

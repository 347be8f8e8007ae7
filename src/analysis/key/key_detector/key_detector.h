#pragma once

// The key detector: a self-contained engine with a plain C-style interface. It takes interleaved
// 32-bit float PCM of any channel count and rate and fills one caller-owned, fixed-size
// `key_detector_result`: the 24 keys ranked by a small trained network, the tuning estimate and
// reference A, the non-silent span and a key timeline.
//
// Threads: any thread may run a detection; any number may run at once on different threads. All
// mutable state is per call or per thread; the read-only tables are built once per process.
// Memory: every intermediate buffer is allocated and released inside one call; allocation never
// throws, running out of memory is status 2. The detector keeps no pointer to the caller's input or
// record after it returns, and writes no diagnostic output.

#include <cstddef>
#include <cstdint>

// Status codes of every entry point.
enum : int {
    KEY_DETECTOR_OK = 0,
    KEY_DETECTOR_INVALID_ARGUMENT = 1,
    KEY_DETECTOR_OUT_OF_MEMORY = 2,
    KEY_DETECTOR_TOO_SHORT = 3,
    KEY_DETECTOR_TRIM_REFUSED = 4,
    // Only from a detection given a cancel hook (or run inside an MVCancellationScope of the calling
    // thread) that asked to stop; callers that give neither never see it.
    KEY_DETECTOR_CANCELLED = 5,
};

// Key classes: class = tonic + 12 x minor, tonic 0 = C ... 11 = B. -1 is "no class".
constexpr int KEY_DETECTOR_CLASS_COUNT = 24;
constexpr int KEY_DETECTOR_MAX_SEGMENTS = 128;
constexpr int KEY_DETECTOR_FEATURE_SIZE = 96;

struct key_candidate {
    int32_t class_index;
    int32_t tonic;
    int32_t is_minor;
    float score; // the network's raw output for this key
    float confidence; // share of the softmax over the 24 scores
};

struct timeline_segment {
    float start_seconds;
    float end_seconds;
    int32_t class_index;
    int32_t tonic;
    int32_t is_minor;
    float score;
    float confidence;
};

// Times are seconds on the input's own timeline. Only meaningful after a status of 0.
struct key_detector_result {
    key_candidate candidates[KEY_DETECTOR_CLASS_COUNT]; // by score, best first
    int32_t candidate_count;
    int32_t best_class;
    float tuning_offset; // semitones, -0.5 ... 0.5
    float reference_a_hz;
    float trim_start_seconds;
    float trim_end_seconds;
    timeline_segment segments[KEY_DETECTOR_MAX_SEGMENTS]; // in time order
    int32_t segment_count;
};

// Called on the detecting thread with a fraction in [0, 1].
using key_detector_progress_fn = void (*)(void* user, double fraction);
// Asked on the detecting thread between short stretches of work (a chroma frame, a timeline
// window, a slice); true stops the detection within milliseconds. It must be cheap.
using key_detector_cancel_fn = bool (*)(void* user);

// Labels. Note names "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"; negative
// tonics wrap. Formatting truncates to `size` and does nothing for a null buffer or size 0.
const char* key_detector_note_name(int tonic);
const char* key_detector_scale_name(int is_minor);
void key_detector_format_label(int tonic, int is_minor, char* buffer, size_t size);
void key_detector_relative_key(int tonic, int is_minor, int* out_tonic, int* out_is_minor);
void key_detector_format_relative_label(int tonic, int is_minor, char* buffer, size_t size);
float key_detector_reference_a_hz(float tuning_offset);

// Detection. Returns a status; on 0 the record is complete. A null record returns 1 without a
// progress call. Digital silence (nothing loud anywhere) returns 3: there is no key to find.
int key_detector_detect_interleaved_f32_with_progress(const float* samples, uint64_t frame_count, int channel_count,
    int sample_rate, key_detector_result* result, key_detector_progress_fn progress, void* user);
int key_detector_detect_interleaved_f32(
    const float* samples, uint64_t frame_count, int channel_count, int sample_rate, key_detector_result* result);
// The same with a cancel hook (null: none): status 5 once it answers true, the record then not
// meaningful.
int key_detector_detect_interleaved_f32_with_cancel(const float* samples, uint64_t frame_count, int channel_count,
    int sample_rate, key_detector_result* result, key_detector_progress_fn progress, void* progress_user,
    key_detector_cancel_fn cancel, void* cancel_user);

// The 96-value absolute feature of the whole signal (no classifier, no timeline), for diagnostics
// and for training the classifier. The float outs are optional.
int key_detector_extract_feature_interleaved_f32(const float* samples, uint64_t frame_count, int channel_count,
    int sample_rate, float* feature_out, float* tuning_out, float* trim_start_out, float* trim_end_out);

// No call for a null callback; the fraction is clamped to [0, 1].
void key_detector_emit_progress(key_detector_progress_fn progress, void* user, double fraction);

#pragma once

// The detector's stages, shared between its source files and open to the tests. Not a public
// interface: callers outside the engine use key_detector.h. Buffers are standard containers owned
// by whoever receives them; allocation failures throw std::bad_alloc inside the engine and reach its
// callers as status 2.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/key/key_detector/key_detector.h"

// A read-only run of the canonical signal (mono, 22,050 Hz, peak-normalised). The detector reads a
// caller's mono 22,050 Hz floats in place, each divided by the peak-normalisation divisor as it is
// read (exactly the value a normalised double copy would hold), so a long file is never held a
// second time; other inputs, condensed excerpts and tests lend plain doubles. Two runs are equal
// when they are the same memory read the same way: the slice cache keys on that.
class key_samples {
public:
    key_samples() = default;
    key_samples(std::nullptr_t) { }
    key_samples(const double* values)
        : m_doubles(values)
    {
    }
    key_samples(const float* values, double divisor)
        : m_floats(values)
        , m_divisor(divisor)
    {
    }

    double operator[](uint64_t index) const
    {
        return m_floats != nullptr ? double(m_floats[index]) / m_divisor : m_doubles[index];
    }
    // Values [first, first + count) into `out`.
    void copy(uint64_t first, uint64_t count, double* out) const;
    key_samples operator+(uint64_t offset) const
    {
        key_samples moved = *this;
        if (m_floats != nullptr) {
            moved.m_floats += offset;
        } else if (m_doubles != nullptr) {
            moved.m_doubles += offset;
        }
        return moved;
    }
    // The memory read, for hashing.
    const void* address() const { return m_floats != nullptr ? static_cast<const void*>(m_floats) : m_doubles; }
    bool operator==(const key_samples& other) const = default;

private:
    const double* m_doubles = nullptr;
    const float* m_floats = nullptr;
    double m_divisor = 1.0;
};

// ---- Class relations and timeline segments ----------------------------------------------------

bool class_is_relative_pair(int a, int b);
int class_root_distance(int a, int b); // 0-6; -1 when a class is outside 0-23
bool class_is_parallel_modulation(int a, int b);
bool class_is_close_modulation(int a, int b);
bool class_is_suspicious_modulation(int a, int b);
int relative_class_index_for_class(int c);
bool class_is_global_family(int c, int g);
bool class_is_plausible_short_modulation(int g, int c);
float timeline_transition_score(int from, int to);
float log_confidence_safe(float x);

float timeline_segment_duration(const timeline_segment* segment);
void set_timeline_segment_class(timeline_segment* segment, int c);
void merge_adjacent_timeline_segments(key_detector_result* result);
int find_candidate_index_by_class(const key_detector_result* result, int c);
void fallback_single_timeline_segment(key_detector_result* result, float start, float end);
int timeline_class_at_time(const key_detector_result* result, float t);
void timeline_class_support_around_interval(const key_detector_result* result, int c, float s, float e, int* count_out,
    float* total_out, int* before_out, int* after_out);

// Chroma matrices of the window path, lent to slice classification on the same thread.
struct timeline_feature_context {
    key_samples audio;
    uint64_t sample_count;
    double tuning_offset;
    float trim_start_seconds;
    const double* chroma_a;
    const double* chroma_b;
    uint64_t frame_count;
    uint64_t hop_samples;
};

struct timeline_slice_cache_entry {
    key_samples audio;
    uint64_t sample_count;
    uint32_t start_ms;
    uint32_t end_ms;
    uint32_t trim_start_ms;
    int32_t tuning_micro;
    int32_t best_class;
    float confidences[KEY_DETECTOR_CLASS_COUNT];
    bool valid;
};

constexpr int kTimelineSliceCacheSize = 4096;

extern thread_local timeline_feature_context gTimelineFeatureContext;
// The calling thread's slice cache, made on first use; null when it cannot be allocated.
timeline_slice_cache_entry* timeline_slice_cache();
// Marks every entry of the calling thread's cache invalid (nothing to do before its first use).
void invalidate_timeline_slice_cache();

// ---- Audio preparation and tuning -----------------------------------------------------------

constexpr int kAnalysisSampleRate = 22050;
constexpr int kAnalysisFFTSize = 16384;
constexpr int kAnalysisBinCount = kAnalysisFFTSize / 2; // bins 1 ... 8192 are tabulated
constexpr uint64_t kMinimumAnalysisSamples = 4096;

struct analysis_tables {
    int chroma_low_bin;
    int chroma_high_bin;
    int bass_high_bin;
    int tuning_low_bin;
    int tuning_high_bin;
    double chroma_window[kAnalysisFFTSize];
    double tuning_window[kAnalysisFFTSize];
    double bin_pitch[kAnalysisBinCount + 1];
    double tuning_bin_pitch[kAnalysisBinCount + 1];
    int harmonic_count[kAnalysisBinCount + 1];
    int bass_harmonic_count[kAnalysisBinCount + 1];
    double harmonic_offset[7];
    double bass_harmonic_offset[3];
    double harmonic_weight[7];
    double bass_harmonic_weight[3];
    bool ready;
};

// Built once per process (safe under concurrent first use); read-only afterwards.
const analysis_tables& prepare_analysis_tables();

// The canonical signal of an input: the caller's samples read in place when they are mono at
// 22,050 Hz, else their mono 22,050 Hz conversion held in `storage`; either way 32-bit floats
// divided by the peak-normalisation divisor as they are read. `samples` stays valid as long as
// both the input and this record do.
struct canonical_signal {
    std::vector<float> storage;
    key_samples samples;
    uint64_t count = 0;
};
// Status 1 for a null input or out pointer, zero frames, a channel count or rate not positive, or
// a rate the resampler cannot convert.
int prepare_canonical_signal(
    const float* samples, uint64_t frame_count, int channel_count, int sample_rate, canonical_signal* out);
// The canonical signal as a copy of its own.
int prepare_normalized_mono_interleaved_f32(
    const float* samples, uint64_t frame_count, int channel_count, int sample_rate, std::vector<double>* out_signal);
// Mono at 22,050 Hz (the mean of the channels) through libswresample; empty for an input refused.
std::vector<float> mixdown_and_resample(const float* samples, uint64_t frame_count, int channel_count, int sample_rate);
void normalize_peak(double* signal, uint64_t count);
// The divisor normalize_peak divides by.
double peak_normalization_divisor(const float* samples, uint64_t count);
int find_silence_trim_bounds(key_samples signal, uint64_t count, uint64_t* out_start, uint64_t* out_end);
// The same, also telling whether any window was loud (false: the bounds are the whole signal).
int find_silence_trim_bounds_with_loudness(
    key_samples signal, uint64_t count, uint64_t* out_start, uint64_t* out_end, bool* out_any_loud);
// The kept span as a copy; empty when the bounds are refused.
std::vector<double> trim_silence(key_samples signal, uint64_t count, float* out_start_seconds, float* out_end_seconds);
int prepare_trimmed_audio_interleaved_f32(const float* samples, uint64_t frame_count, int channel_count,
    int sample_rate, std::vector<double>* out_signal, float* out_start_seconds, float* out_end_seconds);
// The signal itself when at most 56 s long, else its four excerpts; empty for an empty signal.
std::vector<double> condense_audio_regions(key_samples signal, uint64_t count);
// What the global feature reads: the signal itself when it is no longer than the four excerpts,
// else the excerpts copied into `storage`; `out_count` receives its length.
key_samples condensed_audio_view(key_samples signal, uint64_t count, std::vector<double>* storage, uint64_t* out_count);
double estimate_tuning_offset(key_samples signal, uint64_t count);

// Whether the AVX2 forms of the spectrum's magnitudes and of power_08 run where the processor has
// AVX2 (they give the same bits as the plain forms; tests switch them off to compare). The setter
// returns the previous setting.
bool key_detector_uses_vector_code();
bool key_detector_allow_vector_code(bool allowed);
void build_hann_window(double* values, int count);
// out[i] = in[i]^0.8 for i in [from, to), within 2 units in the last place of libm's pow (its own
// answer outside the normal range).
void power_08(const double* in, size_t from, size_t to, double* out);

// The magnitude spectrum of one analysis frame (kAnalysisFFTSize samples), through FFTW in single
// precision: the chroma and the tuning estimate read magnitudes only, and a frame's rounding to
// float (about 1e-7 of its peak) is far below what either can tell apart. One per caller; throws
// std::bad_alloc when the transform cannot be set up.
class analysis_spectrum {
public:
    analysis_spectrum();
    ~analysis_spectrum();
    analysis_spectrum(const analysis_spectrum&) = delete;
    analysis_spectrum& operator=(const analysis_spectrum&) = delete;

    // The frame's windowed samples, written whole by the caller before each transform() (which
    // leaves them undefined).
    float* frame();
    // Transforms the frame; magnitudes[k] = |X[k]| (no scaling) for bins first ... last of
    // 0 ... kAnalysisBinCount afterwards.
    void transform(int first, int last);
    const double* magnitudes() const { return m_magnitudes.data(); }

private:
    struct transform_state;
    std::unique_ptr<transform_state> m_state;
    std::vector<double> m_magnitudes;
};
double quantile_linear(const double* values, uint64_t count, double q);
double median_linear(const double* values, uint64_t count);
double clamp_double(double v, double lo, double hi);
int compare_double_ascending(const void* a, const void* b);
void normalize_l2(double* values, int count);

// ---- Chroma and key features ----------------------------------------------------------------

constexpr uint64_t kChromaHopSamples = 2048;

struct chroma_summary {
    double profile[12];
    std::vector<uint64_t> selected_frames;
};

// A signal's chroma matrices (12 values per frame, hop kChromaHopSamples).
struct chroma_matrices {
    std::vector<double> treble;
    std::vector<double> bass;
    uint64_t frame_count = 0;
};

int compute_chroma_matrices(key_samples signal, uint64_t count, chroma_matrices* out, double tuning_offset);
int summarize_chroma(const double* matrix, uint64_t frame_count, chroma_summary* out_summary, double quantile,
    double mean_weight, double median_weight);
int summarize_chroma_window(const double* matrix, uint64_t first_frame, uint64_t frame_count,
    chroma_summary* out_summary, double quantile, double mean_weight, double median_weight);
int build_selected_matrix(
    const double* matrix, const uint64_t* selected_frames, uint64_t selected_count, std::vector<double>* out);
int build_selected_matrix_window(const double* matrix, uint64_t first_frame, const uint64_t* selected_frames,
    uint64_t selected_count, std::vector<double>* out);
void compute_triad_features(const double* matrix, uint64_t frame_count, double* out_profile24, double* out_histogram24);
void compute_segment_hist(const double* matrix, uint64_t frame_count, double* out_histogram24);
void compute_similarity_scores(const double* profile12, double* out_scores24);
double dot12_rotated(const double* values12, const double* profile12, int shift);
void prepare_templates();
void normalize_profile(const double* raw12, double* out12);

struct key_templates {
    double major_krumhansl[12], minor_krumhansl[12];
    double major_temperley[12], minor_temperley[12];
    double major_triad[12], minor_triad[12];
    double triads[24][12];
};
const key_templates& key_detector_templates();

int extract_absolute_feature_from_mono_audio(key_samples signal, uint64_t count, int estimate_tuning,
    double* out_feature, double* out_tuning, double tuning_offset);
// The global feature with the tuning estimated, as the form above computes it. A signal short enough
// to be analysed whole (not condensed) also hands over its chroma matrices, the window path's
// matrices too; `out_whole` is left empty otherwise and on failure.
int extract_absolute_feature_keeping_chroma(
    key_samples signal, uint64_t count, double* out_feature, double* out_tuning, chroma_matrices* out_whole);
int build_absolute_feature_window(
    const double* chroma_a, const double* chroma_b, uint64_t first_frame, uint64_t frame_count, double* out_feature);
int extract_absolute_feature_interleaved_f32(const float* samples, uint64_t frame_count, int channel_count,
    int sample_rate, double* feature_out, double* tuning_out, float* trim_start_out, float* trim_end_out);

// ---- Classifier -------------------------------------------------------------------------------

constexpr int kCandidateFeatureSize = 98;

void rotate_12(const double* in, int tonic, float* out);
void build_candidate_feature(const double* feature, int class_index, float* out98);
float mlp_score_candidate(const float* in98);
void softmax_confidence_scores(const float* scores24, float* out_confidences24);
void compute_candidate_scores_from_absolute(const double* feature, float* out_scores24, float* out_confidences24);
void fill_candidates_from_scores(const float* scores24, const float* confidences24, key_candidate* out_candidates);
int compare_candidate_descending(const void* a, const void* b);

// The network's weights, input-major. The shipped model is a float32 data file compiled into the
// program: magic "MVKEYNN1", a uint32 tensor count (6), per tensor a uint32 rank and its dimensions,
// then the values of W1 (98 x 224), B1 (224), W2 (224 x 112), B2 (112), W3 (112), B3 (1), all
// little-endian.
constexpr int kModelInputs = kCandidateFeatureSize;
constexpr int kModelHidden1 = 224;
constexpr int kModelHidden2 = 112;
constexpr int kModelTensorCount = 6;

struct key_model_weights {
    float w1[kModelInputs * kModelHidden1];
    float b1[kModelHidden1];
    float w2[kModelHidden1 * kModelHidden2];
    float b2[kModelHidden2];
    float w3[kModelHidden2];
    float b3;
    uint32_t ranks[kModelTensorCount];
    uint32_t dims[kModelTensorCount][2];
    bool valid; // false when the data is not a model of these shapes; every score is then 0
};

// Reads a model file image; false (and `out` not valid) for anything but the shapes above.
bool key_model_parse(const unsigned char* data, size_t size, key_model_weights* out);
// The shipped model, parsed once per process.
const key_model_weights& key_model();
// Scoring with a given model (the plain forms use the shipped one).
float mlp_score_candidate_with_model(const key_model_weights& model, const float* in98);
void compute_candidate_scores_with_model(
    const key_model_weights& model, const double* feature, float* out_scores24, float* out_confidences24);

// ---- Slice classification (timeline passes) ---------------------------------------------------

// Slices are [start, end) in seconds on the input timeline, clamped to the trimmed signal, whose
// first sample sits at trim_start. A slice's class is the first best of 0.55 x network confidence +
// 0.45 x template confidence. Answers are cached per thread until the next detection.
uint32_t quantize_timeline_seconds(double seconds);
int32_t quantize_timeline_tuning(double tuning_offset);
uint32_t timeline_slice_cache_slot(
    key_samples signal, uint64_t count, uint32_t start_ms, uint32_t end_ms, uint32_t trim_start_ms, int32_t tuning);
int timeline_slice_cache_lookup(key_samples signal, uint64_t count, float* out_confidences, double tuning_offset,
    float trim_start, float start, float end);
void timeline_slice_cache_store(key_samples signal, uint64_t count, int slice_class, const float* confidences,
    double tuning_offset, float trim_start, float start, float end);
void compute_template_confidence_from_absolute(const double* feature, float* out_confidences24);
int best_confidence_class(const float* confidences24);
int classify_timeline_slice(key_samples signal, uint64_t count, float* out_confidences, double tuning_offset,
    float trim_start_seconds, float start_seconds, float end_seconds);
// Always computed afresh from the samples: no cache, no window-path matrices.
int classify_timeline_slice_local(key_samples signal, uint64_t count, float* out_confidences, double tuning_offset,
    float trim_start_seconds, float start_seconds, float end_seconds);
int verify_timeline_candidate_against_reference(key_samples signal, uint64_t count, int reference_class,
    int candidate_class, float* out_confidence, float* out_margin, double tuning_offset, float trim_start, float start,
    float end);
int verify_timeline_candidate_cluster(key_samples signal, uint64_t count, int global_class, int candidate_class,
    float* out_confidence, float* out_margin, double tuning_offset, float trim_start, float start, float end);
int verify_global_family_context(key_samples signal, uint64_t count, int global_class, double tuning_offset,
    float trim_start, float start, float end);
int overlay_timeline_cluster(key_detector_result* result, int c, float start, float end, float confidence);
int timeline_cluster_crosses_boundary(key_detector_result* result, int c, float start, float end, int* out_step);

// Test seam, per thread: when set, slice classification on this thread takes the blended confidences
// from the hook instead of extracting them from the samples, which are then never read (a test may
// pass a token buffer with a nominal count). `local` tells the fresh classification from the cached
// one; start and end are the clamped bounds. Returning false is a failed extraction. Production code
// never sets it.
using timeline_slice_hook_fn = bool (*)(void* user, bool local, float start, float end, float* out_confidences24);
struct timeline_slice_hook {
    timeline_slice_hook_fn answer;
    void* user;
};
extern thread_local timeline_slice_hook gTimelineSliceHook;

// ---- Raw-timeline builders ----------------------------------------------------------------------

// Rebuilds of the result's timeline from the raw (window-path) segments, each for one shape of raw
// timeline; 1 when built. One that rejects before rebuilding leaves the result untouched; one that
// fails during or after its rebuild returns 0 and leaves the partial rebuild in the result.
int try_build_parallel_mode_raw_timeline(const timeline_segment* raw, int n, key_detector_result* result, int G);
int try_build_strong_two_class_timeline(const timeline_segment* raw, int n, key_detector_result* result, int G);
int try_build_strong_multiclass_raw_timeline(const timeline_segment* raw, int n, key_detector_result* result, int G);
int try_build_supported_raw_timeline(const timeline_segment* raw, int n, key_detector_result* result, int G,
    key_samples signal, uint64_t count, double tuning_offset, float trim_start);
int raw_timeline_requires_multiclass_postprocess(
    const timeline_segment* raw, int n, int G, const key_detector_result* result);
// Walking from `index` by `direction` (+1 or -1): the first raw segment of class_a or class_b (or of a
// class marked in kept_mask), its class and duration; -1 and 0 when there is none.
int nearest_raw_target_class(
    const timeline_segment* raw, int n, int index, int direction, int class_a, int class_b, float* out_duration);
int nearest_raw_kept_class(
    const timeline_segment* raw, int n, int index, int direction, const bool* kept_mask, float* out_duration);
void build_multiclass_allowed_mask(const timeline_segment* raw, int n, int G, int* out_allowed24, float* out_weights24);
int best_allowed_confidence_class(
    const float* confidences24, const int* allowed24, const float* weights24, int fallback_class);

// ---- Timeline clean-up and audio recovery passes ----------------------------------------------

// Clean-up on the timeline alone.
void absorb_same_neighbor_micro_islands(key_detector_result* result, float max_seconds);
void absorb_short_global_tail_into_previous_modulation(key_detector_result* result, int global_class);
void split_bridges_between_parallel_modes(key_detector_result* result);
// Passes that look at the audio again through the slice classifier; none does anything without a
// record or with fewer than 4096 samples.
void refine_timeline_boundaries_by_local_crossing(
    key_detector_result* result, key_samples signal, uint64_t count, double tuning_offset, float trim_start);
void recover_single_class_strong_modulations(
    key_detector_result* result, key_samples signal, uint64_t count, double tuning_offset, float trim_start, int G);
void recover_dense_short_timeline_modulations(
    key_detector_result* result, key_samples signal, uint64_t count, double tuning_offset, float trim_start, int G);
void recover_strong_global_opening_slice(
    key_detector_result* result, key_samples signal, uint64_t count, double tuning_offset, float trim_start, int G);

// ---- Weak-modulation suppression ----------------------------------------------------------------

// A summary of one key class over a timeline (all zero for a class that does not occur).
struct timeline_class_stats {
    float total_seconds;
    float longest_seconds;
    float mean_confidence; // duration-weighted, negative confidences counted as 0
    int32_t occurrences;
    int32_t touches_start;
    int32_t touches_end;
};

void collect_timeline_class_stats(const key_detector_result* result, timeline_class_stats* out_stats24);
// Every segment of class c takes the global class g and the global candidate's score and confidence.
void collapse_timeline_class_to_global(key_detector_result* result, int g, int c);
// Returns key classes that look like artefacts to the global key, one class per sweep.
void suppress_weak_timeline_modulations(key_detector_result* result, int g);

// ---- Short-segment absorption and collapse passes ---------------------------------------------

// Each looks at the timeline alone and either changes nothing or folds one doubtful shape back.
void absorb_short_timeline_segments(key_detector_result* result, int g);
void collapse_isolated_return_island(key_detector_result* result, int g, int raw_count);
void collapse_repeated_opening_islands(key_detector_result* result, int g);
void collapse_weak_dominant_like_tail(key_detector_result* result);
void collapse_repeated_weak_dominant_like_family(key_detector_result* result, int g);
void collapse_alternating_dominant_oscillation(key_detector_result* result, int g);
void collapse_low_rank_micro_islands(key_detector_result* result, int g);
void collapse_tail_return_island(key_detector_result* result, int g);
void collapse_confused_tail_chain(key_detector_result* result, int g);

// ---- Boundary and tail repairs ------------------------------------------------------------------

// Key changes moved onto the raw (window-path) timeline's boundaries, or repaired on the timeline
// alone. A boundary only ever moves to a time more than 1 s inside both of its segments.
void align_two_class_timeline_to_raw(key_detector_result* result, const timeline_segment* raw, int m);
void absorb_short_raw_bridge_into_left_boundary(key_detector_result* result, const timeline_segment* raw, int m);
void split_tail_bridge_boundary_to_midpoint(key_detector_result* result, const timeline_segment* raw, int m);
void extend_tail_boundary_to_preceding_bridge(key_detector_result* result, const timeline_segment* raw, int m);
void nudge_first_repeated_modulation_earlier(key_detector_result* result, int g);
void repair_relative_tail_family(key_detector_result* result, int g);

// ---- Audio boundary passes ----------------------------------------------------------------------

// Each needs audio (a signal of at least 4096 samples) and does nothing without it.
// Moves key changes to the split where both keys are best supported on their own sides; no merge.
void refine_adjacent_timeline_boundaries(
    key_detector_result* result, key_samples signal, uint64_t count, double tuning_offset, float trim_start);
// On a timeline of at most five segments, inserts a brief third key found around a key change.
void probe_boundary_micro_insertions(
    key_detector_result* result, key_samples signal, uint64_t count, double tuning_offset, float trim_start);
// An ending A, B, A becomes A, B when the audio of the last minute clearly says B.
void repair_tail_window_override(
    key_detector_result* result, key_samples signal, uint64_t count, double tuning_offset, float trim_start);

// ---- Raw-segment recovery -----------------------------------------------------------------------

// Both need audio. Re-inserts raw (window-path) segments at the edges or between two raw
// neighbours of one key when the slice classifier clearly confirms them.
void recover_strong_edge_or_sandwich_raw_segments(key_detector_result* result, const timeline_segment* raw, int m,
    int g, key_samples signal, uint64_t count, double tuning_offset, float trim_start);
// A timeline collapsed to one key gets back one closely related key that the raw timeline held.
void recover_single_class_close_modulation_from_raw(key_detector_result* result, const timeline_segment* raw, int m,
    int g, key_samples signal, uint64_t count, double tuning_offset, float trim_start);

// ---- Multiclass post-processing -----------------------------------------------------------------

// Rebuilds a timeline that moves among several keys from 8 s windows of the audio, then relabels,
// simplifies and cleans it. Without audio only the clean-up runs.
void postprocess_multiclass_timeline_segments(
    key_detector_result* result, int g, key_samples signal, uint64_t count, double tuning_offset, float trim_start);
// The window hop (seconds) for a timeline span and a number of allowed classes.
float multiclass_window_hop(float span_seconds, int allowed_count);
// The other key that a timeline is simplified to, from the summed durations of the classes other
// than g; -1 when none dominates enough.
int multiclass_dominant_simplification_class(const float* sums24, int g);
// A first segment under 15 s takes the second's key, a last one under 25 s the key before it.
void absorb_multiclass_short_edges(key_detector_result* result);

// ---- Post-processing pipeline and modulation cluster search ---------------------------------------

// Per class: the summed duration and the number of raw segments (positive durations only).
struct raw_class_totals {
    float seconds[KEY_DETECTOR_CLASS_COUNT];
    int32_t counts[KEY_DETECTOR_CLASS_COUNT];
};
void collect_raw_class_totals(const timeline_segment* raw, int n, raw_class_totals* out);

// One candidate stretch of a modulation; class -1 marks a cluster folded into its predecessor.
struct modulation_cluster {
    int32_t class_index;
    float start_seconds;
    float end_seconds;
    float span_seconds;
    float class_seconds;
    float verify_confidence;
    float verify_margin;
    float bridge_seconds;
    int32_t foreign_class_count;
    int32_t at_start;
    int32_t at_end;
    int32_t strong_before;
    int32_t strong_after;
    int32_t global_before;
    int32_t global_after;
};
constexpr int kMaxModulationClusters = 128;

// Gathers and judges the clusters of class c in the raw timeline (verified against the audio when
// there is some); returns how many were accepted into `out` (at most 128).
int gather_modulation_clusters(const timeline_segment* raw, int n, int g, int c, key_samples signal, uint64_t count,
    double tuning_offset, float trim_start, modulation_cluster* out, float* out_total, float* out_weight);
// The last branch of the post-processing: the timeline becomes the global key with at most one
// other key cut into it where its clusters hold. Returns 1 when it rebuilt the timeline from
// clusters (the cluster chain follows), 0 when no class was chosen (the timeline is then the global
// key, already cleaned).
int rebuild_timeline_from_modulation_clusters(key_detector_result* result, int g, const timeline_segment* raw, int n,
    const raw_class_totals* totals, key_samples signal, uint64_t count, double tuning_offset, float trim_start);
// The clean-up that follows a rebuild from clusters.
void run_cluster_timeline_chain(key_detector_result* result, int g, const timeline_segment* raw, int n,
    key_samples signal, uint64_t count, double tuning_offset, float trim_start);
// Turns the window path's first timeline into a clean one; nothing for a null or empty record.
void postprocess_timeline_segments(
    key_detector_result* result, int g, key_samples signal, uint64_t count, double tuning_offset, float trim_start);

// ---- Window-path timeline -----------------------------------------------------------------------

constexpr uint64_t kTimelineWindowFrames = 129; // about 12 s of chroma frames
constexpr uint64_t kTimelineWindowHopFrames = 22; // about 2 s

void set_timeline_feature_context(key_samples signal, uint64_t count, const double* chroma_a, const double* chroma_b,
    uint64_t frame_count, uint64_t hop_samples, double tuning_offset, float trim_start);
void clear_timeline_feature_context();
// The windows over `frame_count` chroma frames; writes at most `capacity` of them when the arrays
// are given and returns how many there are.
int timeline_window_grid(uint64_t frame_count, uint64_t* first_frames, uint64_t* frame_counts, int capacity);
// The best key path through the windows' emissions (24 per window); `viterbi` and `back` hold 24
// per window, `path` one class per window.
void search_timeline_window_path(const float* emissions, int window_count, float* viterbi, int* back, int* path);
void stabilize_timeline_path(
    int* path, int window_count, const float* window_confidences, const float* global_confidences);
// Segments from the path: spans between window centres, short returns collapsed, means taken.
// When 128 segments are reached the last one is stretched to the trim end. Returns the count.
int build_window_path_segments(key_detector_result* result, const uint64_t* first_frames, const uint64_t* frame_counts,
    const int* path, const float* window_confidences, int window_count, float trim_start, float trim_end);
void collapse_short_timeline_segments(key_detector_result* result, int* window_counts);
// The passes that follow the window path, in their fixed order.
void run_window_path_passes(
    key_detector_result* result, key_samples signal, uint64_t count, double tuning_offset, float trim_start);
// The whole timeline of a detection from its trimmed signal; whatever the status, the record keeps
// a usable timeline (the fallback segment at worst).
int build_timeline_segments_from_audio(key_samples signal, uint64_t count, const float* global_confidences,
    key_detector_result* result, double tuning_offset, float trim_start, float trim_end);
// The same from the signal's chroma matrices at this tuning, already computed (borrowed).
int build_timeline_segments_from_chroma(key_samples signal, uint64_t count, const chroma_matrices& chroma,
    const float* global_confidences, key_detector_result* result, double tuning_offset, float trim_start,
    float trim_end);

// Counters of the timeline passes on this thread, reset at the start of every detection; tests
// read them.
struct key_timeline_statistics {
    uint64_t path_windows;
    uint64_t refine_calls;
    uint64_t refine_windows;
    uint64_t probe_calls;
    uint64_t probe_windows;
    uint64_t tail_repairs;
    uint64_t multiclass_calls;
    uint64_t multiclass_windows;
};
extern thread_local key_timeline_statistics gKeyTimelineStatistics;
void reset_key_timeline_statistics();

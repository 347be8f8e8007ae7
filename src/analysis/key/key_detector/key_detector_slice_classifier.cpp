// Slice classification for the timeline passes: which key an arbitrary stretch of the trimmed
// signal sounds like, remembered per thread; the checks the passes run before they change the
// timeline; and the overlay that writes a confirmed region into it.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "analysis/key/key_detector/key_detector_internal.h"
#include "platform/MVCancellation.h"

// Answers a time range in seconds with a confidence per class and the strongest class. A request
// is clamped and mapped to samples, looked up in the cache, and only on a miss turned into a
// feature that two scorings judge and a fixed blend combines. The verify functions put thresholds
// on those answers, and the overlay rebuilds the segment list in a local array before it touches
// the result. The hook, the feature context and the cache act beside the arguments, so the same
// call can take a different route depending on what they hold.
thread_local timeline_slice_hook gTimelineSliceHook = {};

namespace {

// The two shares add up to 1, so the blend stays on the scale of its inputs: 0.6 from the network
// and 0.4 from the templates give 0.33 + 0.18 = 0.51.
constexpr double kNetworkShare = 0.55;
constexpr double kTemplateShare = 0.45;
constexpr float kLocalOpinionMaxSeconds = 72.0f;
// Serves twice: as the floor for a second opinion in the reference check, and as the level at
// which the family check accepts a stretch. Changing it moves both.
constexpr float kLocalOpinionConfidence = 0.54f;
constexpr float kLocalOpinionMargin = 0.32f;
constexpr float kFamilyContextMinSeconds = 8.0f;
// Applied before and again after the snapping, since snapping can shorten a region.
constexpr float kOverlayMinSeconds = 3.0f;
constexpr float kOverlaySnapSeconds = 3.0f;
constexpr float kOverlayRemainderSeconds = 0.25f;
constexpr float kBoundaryReachSeconds = 5.0f;

bool validClass(int c)
{
    return c >= 0 && c < KEY_DETECTOR_CLASS_COUNT;
}

// Filled only when prepareSlice returns true; then start < end and the sample range holds at least
// kMinimumAnalysisSamples. On false it stays uninitialised, so it must not be read.
struct SliceRange {
    float start; // clamped, seconds on the input timeline
    float end;
    uint64_t first; // sample range in the trimmed signal
    uint64_t last; // one past
};

// Steps shared by both classifiers: refuse what cannot be classified, clamp, map to samples.
bool prepareSlice(key_samples signal, uint64_t count, float trim_start, float start, float end, SliceRange* out)
{
    if (signal == nullptr || count < kMinimumAnalysisSamples) {
        return false;
    }
    // trim_start is the time of sample 0 on the input timeline. The sum is made in double because
    // a float near 600 s only resolves about 0.00006 s.
    const double signalEnd = double(trim_start) + double(count) / double(kAnalysisSampleRate);
    const float s = std::max(start, trim_start);
    const float e = float(std::min(double(end), signalEnd));
    // Written as a negation so that a NaN bound is refused together with empty ranges and ranges
    // wholly outside the signal.
    if (!(s < e)) {
        return false;
    }
    // Rounding down at the start and up at the end keeps samples the range only partly covers; the
    // cap at count stops the upward rounding from reaching past the buffer.
    const double a = std::floor((double(s) - double(trim_start)) * double(kAnalysisSampleRate));
    double b = std::ceil((double(e) - double(trim_start)) * double(kAnalysisSampleRate));
    b = std::min(b, double(count));
    uint64_t first = a > 0.0 ? uint64_t(a) : 0;
    const uint64_t last = b > 0.0 ? uint64_t(b) : 0;
    // The difference below is unsigned: without this, last < first would wrap to a huge length and
    // pass the minimum test.
    if (last < first) {
        first = last;
    }
    if (last - first < kMinimumAnalysisSamples) {
        return false;
    }
    *out = {s, e, first, last};
    return true;
}

// The matrices may stand in for the samples only if signal, length, tuning and trim all agree. The
// non-zero checks also protect sliceFeature, which divides by hop_samples and subtracts 1 from
// frame_count.
bool contextDescribes(key_samples signal, uint64_t count, double tuning_offset, float trim_start)
{
    const timeline_feature_context& context = gTimelineFeatureContext;
    return context.audio == signal && context.sample_count == count && context.chroma_a != nullptr
        && context.chroma_b != nullptr && context.frame_count != 0 && context.hop_samples != 0
        && std::fabs(tuning_offset - context.tuning_offset) < 1e-9
        && std::fabs(double(trim_start) - double(context.trim_start_seconds)) < 1e-6;
}

// The slice's feature: from the window path's matrices when the context holds them, else from the samples.
int sliceFeature(key_samples signal, uint64_t count, double tuning_offset, float trim_start, const SliceRange& range,
    bool local, double* feature)
{
    if (!local && contextDescribes(signal, count, tuning_offset, trim_start)) {
        const timeline_feature_context& context = gTimelineFeatureContext;
        // Every hop the slice touches counts, so the first frame rounds down and the end rounds
        // up. With a hop of 512, samples 1000 to 3000 give f0 = 1 and f1 = 6, five frames.
        uint64_t f0 = range.first / context.hop_samples;
        uint64_t f1 = (range.last + context.hop_samples - 1) / context.hop_samples;
        // The clamps keep the window inside the matrices, and a slice beyond the last frame still
        // gets that one frame instead of an empty window.
        f0 = std::min(f0, context.frame_count - 1);
        f1 = std::min(f1, context.frame_count);
        if (f1 <= f0) {
            f1 = f0 + 1;
        }
        return build_absolute_feature_window(context.chroma_a, context.chroma_b, f0, f1 - f0, feature);
    }
    double tuning = 0.0;
    return extract_absolute_feature_from_mono_audio(
        signal + range.first, range.last - range.first, 1, feature, &tuning, tuning_offset);
}

// Blended confidences of the slice, from the test seam when one is set on this thread.
bool blendedConfidences(key_samples signal, uint64_t count, double tuning_offset, float trim_start,
    const SliceRange& range, bool local, float* blend)
{
    // The hook replaces feature and scoring alike and sees the clamped range. It has to fill blend
    // when it returns true; false turns into -1 in classifySlice. The cache is asked earlier, so a
    // stored answer wins over the hook for non-local slices.
    if (gTimelineSliceHook.answer != nullptr) {
        return gTimelineSliceHook.answer(gTimelineSliceHook.user, local, range.start, range.end, blend);
    }
    double feature[KEY_DETECTOR_FEATURE_SIZE];
    if (sliceFeature(signal, count, tuning_offset, trim_start, range, local, feature) != KEY_DETECTOR_OK) {
        return false;
    }
    float scores[KEY_DETECTOR_CLASS_COUNT];
    float network[KEY_DETECTOR_CLASS_COUNT];
    float templates[KEY_DETECTOR_CLASS_COUNT];
    // The call takes scores as an argument, but only network goes into the blend.
    compute_candidate_scores_from_absolute(feature, scores, network);
    compute_template_confidence_from_absolute(feature, templates);
    for (int c = 0; c < KEY_DETECTOR_CLASS_COUNT; ++c) {
        blend[c] = float(kNetworkShare * double(network[c]) + kTemplateShare * double(templates[c]));
    }
    return true;
}

// Returns the class, or -1 with out_confidences left untouched. The local form neither reads nor
// writes the cache: its feature comes from another route, and under the same key its answer would
// later be served as the ordinary one.
int classifySlice(key_samples signal, uint64_t count, float* out_confidences, double tuning_offset, float trim_start,
    float start, float end, bool local)
{
    SliceRange range;
    if (!prepareSlice(signal, count, trim_start, start, end, &range)) {
        return -1;
    }
    // Keyed on the clamped range, so requests that differ only beyond the ends of the signal share
    // an entry.
    if (!local) {
        const int cached = timeline_slice_cache_lookup(
            signal, count, out_confidences, tuning_offset, trim_start, range.start, range.end);
        if (cached >= 0) {
            return cached;
        }
    }
    // Placed after the lookup and before the costly part; nothing has been written to the cache or
    // the output yet, so leaving here loses no state.
    MVThrowIfCancellationRequested();
    float blend[KEY_DETECTOR_CLASS_COUNT];
    if (!blendedConfidences(signal, count, tuning_offset, trim_start, range, local, blend)) {
        return -1;
    }
    if (out_confidences != nullptr) {
        std::memcpy(out_confidences, blend, sizeof(blend));
    }
    const int best = best_confidence_class(blend);
    if (!local) {
        timeline_slice_cache_store(signal, count, best, blend, tuning_offset, trim_start, range.start, range.end);
    }
    return best;
}

// The arguments in the form the cache compares: times in milliseconds, tuning in millionths.
// Ranges that round to the same milliseconds count as the same slice.
struct SliceKey {
    key_samples signal;
    uint64_t count;
    uint32_t start_ms;
    uint32_t end_ms;
    uint32_t trim_start_ms;
    int32_t tuning_micro;
};

// Lookup and store both build their key here; if they quantised differently, stored entries would
// not be found again.
SliceKey makeKey(key_samples signal, uint64_t count, double tuning_offset, float trim_start, float start, float end)
{
    return {signal, count, quantize_timeline_seconds(start), quantize_timeline_seconds(end),
        quantize_timeline_seconds(trim_start), quantize_timeline_tuning(tuning_offset)};
}

uint32_t slotOf(const SliceKey& key)
{
    return timeline_slice_cache_slot(
        key.signal, key.count, key.start_ms, key.end_ms, key.trim_start_ms, key.tuning_micro);
}

// Class 14 is tonic 2 in minor, class 2 the same tonic without it. Check the class first, because
// a negative one gives a negative remainder.
int tonicOf(int c)
{
    return c % 12;
}

bool minorOf(int c)
{
    return c > 11;
}

} // namespace

// 12.3456 s becomes 12346. NaN, zero and negative times become 0, and the upper limit keeps the
// product within 32 bits.
uint32_t quantize_timeline_seconds(double seconds)
{
    if (!(seconds > 0.0)) {
        return 0;
    }
    if (seconds >= 4294967.0) {
        return 4294967295u;
    }
    return uint32_t(std::llround(seconds * 1000.0));
}

// 0.0125 becomes 12500. The limits at 2147 either way keep the rounded product inside int32_t.
int32_t quantize_timeline_tuning(double tuning_offset)
{
    if (tuning_offset >= 2147.0) {
        return 2147483647;
    }
    if (tuning_offset <= -2147.0) {
        return -2147483647 - 1;
    }
    return int32_t(std::llround(tuning_offset * 1e6));
}

// An FNV-style hash taken a word at a time. It only picks the slot, so dropping the upper half of
// count costs at most a collision, which the lookup detects. The final mask reaches every slot
// only if kTimelineSliceCacheSize is a power of two.
uint32_t timeline_slice_cache_slot(
    key_samples signal, uint64_t count, uint32_t start_ms, uint32_t end_ms, uint32_t trim_start_ms, int32_t tuning)
{
    constexpr uint32_t kPrime = 16777619u;
    const uint64_t pointer = uint64_t(reinterpret_cast<uintptr_t>(signal.address()));
    uint32_t h = 2166136261u;
    h = (h ^ uint32_t(pointer >> 4)) * kPrime;
    h = (h ^ uint32_t(pointer >> 32)) * kPrime;
    h = (h ^ uint32_t(count)) * kPrime;
    h = (h ^ start_ms) * kPrime;
    h = (h ^ end_ms) * kPrime;
    h = (h ^ trim_start_ms) * kPrime;
    // Without a closing multiplication the low bits of the tuning go straight into the slot:
    // slices alike in all else but with different low tuning bits land apart.
    h ^= uint32_t(tuning);
    return h & uint32_t(kTimelineSliceCacheSize - 1);
}

int timeline_slice_cache_lookup(key_samples signal, uint64_t count, float* out_confidences, double tuning_offset,
    float trim_start, float start, float end)
{
    const timeline_slice_cache_entry* cache = timeline_slice_cache();
    if (cache == nullptr) {
        return -1;
    }
    const SliceKey key = makeKey(signal, count, tuning_offset, trim_start, start, end);
    const timeline_slice_cache_entry& entry = cache[slotOf(key)];
    // Each slot holds one entry and different slices can share it, so every field of the key is
    // compared. A mismatch is a plain miss.
    if (!entry.valid || entry.audio != key.signal || entry.sample_count != key.count || entry.start_ms != key.start_ms
        || entry.end_ms != key.end_ms || entry.trim_start_ms != key.trim_start_ms
        || entry.tuning_micro != key.tuning_micro) {
        return -1;
    }
    if (out_confidences != nullptr) {
        std::memcpy(out_confidences, entry.confidences, sizeof(entry.confidences));
    }
    return entry.best_class;
}

void timeline_slice_cache_store(key_samples signal, uint64_t count, int slice_class, const float* confidences,
    double tuning_offset, float trim_start, float start, float end)
{
    timeline_slice_cache_entry* cache = timeline_slice_cache();
    if (cache == nullptr || confidences == nullptr) {
        return; // without a cache every slice is simply computed again
    }
    const SliceKey key = makeKey(signal, count, tuning_offset, trim_start, start, end);
    // Whatever held the slot is overwritten, with no probing for a free one; the displaced slice
    // is computed again when next asked for.
    timeline_slice_cache_entry& entry = cache[slotOf(key)];
    entry.audio = key.signal;
    entry.sample_count = key.count;
    entry.start_ms = key.start_ms;
    entry.end_ms = key.end_ms;
    entry.trim_start_ms = key.trim_start_ms;
    entry.tuning_micro = key.tuning_micro;
    entry.best_class = slice_class;
    std::memcpy(entry.confidences, confidences, sizeof(entry.confidences));
    entry.valid = true;
}

// Folds the second twelve feature values into the first at 0.35 weight, normalises, and compares
// the profile with the class templates. The factor 8 sharpens the softmax: a similarity lead of
// 0.1 becomes a ratio of about 2.2 instead of 1.1.
void compute_template_confidence_from_absolute(const double* feature, float* out_confidences24)
{
    double profile[12];
    for (int k = 0; k < 12; ++k) {
        profile[k] = feature[k] + 0.35 * feature[12 + k];
    }
    normalize_l2(profile, 12);
    double similarity[KEY_DETECTOR_CLASS_COUNT];
    compute_similarity_scores(profile, similarity);
    float scores[KEY_DETECTOR_CLASS_COUNT];
    for (int c = 0; c < KEY_DETECTOR_CLASS_COUNT; ++c) {
        scores[c] = float(similarity[c] * 8.0);
    }
    softmax_confidence_scores(scores, out_confidences24);
}

// The strict comparison gives a tie to the lower index: 0.4 in both class 3 and class 9 yields 3.
int best_confidence_class(const float* confidences24)
{
    int best = 0;
    for (int c = 1; c < KEY_DETECTOR_CLASS_COUNT; ++c) {
        if (confidences24[c] > confidences24[best]) {
            best = c;
        }
    }
    return best;
}

int classify_timeline_slice(key_samples signal, uint64_t count, float* out_confidences, double tuning_offset,
    float trim_start_seconds, float start_seconds, float end_seconds)
{
    return classifySlice(
        signal, count, out_confidences, tuning_offset, trim_start_seconds, start_seconds, end_seconds, false);
}

int classify_timeline_slice_local(key_samples signal, uint64_t count, float* out_confidences, double tuning_offset,
    float trim_start_seconds, float start_seconds, float end_seconds)
{
    return classifySlice(
        signal, count, out_confidences, tuning_offset, trim_start_seconds, start_seconds, end_seconds, true);
}

// Returns 1 if the slice is heard as the candidate. The margin is taken against the reference, not
// the runner-up, and can be negative: 0.30 against 0.50 reports -0.20. After a refusal the outputs
// still carry the measured values, or zeros if nothing could be classified.
int verify_timeline_candidate_against_reference(key_samples signal, uint64_t count, int reference_class,
    int candidate_class, float* out_confidence, float* out_margin, double tuning_offset, float trim_start, float start,
    float end)
{
    if (out_confidence != nullptr) {
        *out_confidence = 0.0f;
    }
    if (out_margin != nullptr) {
        *out_margin = 0.0f;
    }
    float first[KEY_DETECTOR_CLASS_COUNT];
    int sliceClass = classify_timeline_slice(signal, count, first, tuning_offset, trim_start, start, end);
    // Both classes are used as indices below, so they must be in range before that.
    if (sliceClass < 0 || !validClass(reference_class) || !validClass(candidate_class)) {
        return 0;
    }
    float confidence = first[candidate_class];
    float margin = first[candidate_class] - first[reference_class];
    // A long window can drown a clear local key; a fresh look at a short slice may still name it.
    if (sliceClass != candidate_class && end - start <= kLocalOpinionMaxSeconds) {
        float second[KEY_DETECTOR_CLASS_COUNT];
        const int localClass
            = classify_timeline_slice_local(signal, count, second, tuning_offset, trim_start, start, end);
        if (localClass == candidate_class && second[candidate_class] >= kLocalOpinionConfidence
            && second[candidate_class] - second[reference_class] >= kLocalOpinionMargin) {
            // The reported numbers switch to the look that won, so callers apply their own limits
            // to it. For a 60 s slice, a local 0.60 against 0.20 passes with a margin of 0.40.
            sliceClass = localClass;
            confidence = second[candidate_class];
            margin = second[candidate_class] - second[reference_class];
        }
    }
    if (out_confidence != nullptr) {
        *out_confidence = confidence;
    }
    if (out_margin != nullptr) {
        *out_margin = margin;
    }
    return sliceClass == candidate_class ? 1 : 0;
}

int verify_timeline_candidate_cluster(key_samples signal, uint64_t count, int global_class, int candidate_class,
    float* out_confidence, float* out_margin, double tuning_offset, float trim_start, float start, float end)
{
    return verify_timeline_candidate_against_reference(signal, count, global_class, candidate_class, out_confidence,
        out_margin, tuning_offset, trim_start, start, end);
}

// Tells whether a stretch sounds like the global key or its relative. Stretches under 8 s give 0,
// so callers treat too little context as a refusal.
int verify_global_family_context(key_samples signal, uint64_t count, int global_class, double tuning_offset,
    float trim_start, float start, float end)
{
    if (end - start < kFamilyContextMinSeconds || !validClass(global_class)) {
        return 0;
    }
    float confidences[KEY_DETECTOR_CLASS_COUNT];
    const int sliceClass = classify_timeline_slice(signal, count, confidences, tuning_offset, trim_start, start, end);
    if (sliceClass < 0) {
        return 0;
    }
    const int relative = relative_class_index_for_class(global_class);
    const float family = std::max(confidences[global_class], confidences[relative]);
    if (sliceClass == global_class || sliceClass == relative) {
        return 1;
    }
    return family >= kLocalOpinionConfidence ? 1 : 0;
}

// Writes class c over a stretch and returns 1, or returns 0 with the result unchanged. Segments
// must be in time order. A single segment from 0 to 100 with a region from 40 to 60 becomes three:
// 0 to 40, the region, and 60 to 100.
int overlay_timeline_cluster(key_detector_result* result, int c, float start, float end, float confidence)
{
    if (result == nullptr || result->segment_count <= 0 || !validClass(c) || end - start < kOverlayMinSeconds) {
        return 0;
    }
    const int count = std::min(result->segment_count, KEY_DETECTOR_MAX_SEGMENTS);
    float s = std::max(start, result->segments[0].start_seconds);
    float e = std::min(end, result->segments[count - 1].end_seconds);
    // Ends within 3 s of an existing boundary move onto it, which avoids slivers. The moved value
    // is compared again with later boundaries: with boundaries at 10 and 12.5, a start of 8 goes
    // to 10 and then to 12.5.
    for (int i = 0; i < count; ++i) {
        const timeline_segment& segment = result->segments[i];
        if (std::fabs(s - segment.start_seconds) <= kOverlaySnapSeconds) {
            s = segment.start_seconds;
        }
        if (std::fabs(s - segment.end_seconds) <= kOverlaySnapSeconds) {
            s = segment.end_seconds;
        }
        if (std::fabs(e - segment.start_seconds) <= kOverlaySnapSeconds) {
            e = segment.start_seconds;
        }
        if (std::fabs(e - segment.end_seconds) <= kOverlaySnapSeconds) {
            e = segment.end_seconds;
        }
    }
    // Both ends may have snapped to the same boundary, leaving nothing to write.
    if (e - s < kOverlayMinSeconds) {
        return 0;
    }
    timeline_segment rebuilt[KEY_DETECTOR_MAX_SEGMENTS];
    int rebuiltCount = 0;
    const auto append = [&](const timeline_segment& segment) {
        if (rebuiltCount < KEY_DETECTOR_MAX_SEGMENTS) {
            rebuilt[rebuiltCount++] = segment;
        }
    };
    bool written = false;
    for (int i = 0; i < count; ++i) {
        const timeline_segment& segment = result->segments[i];
        if (segment.end_seconds <= s || segment.start_seconds >= e) {
            append(segment);
            continue;
        }
        if (segment.start_seconds < s - kOverlayRemainderSeconds) {
            timeline_segment left = segment;
            left.end_seconds = s;
            append(left);
        }
        // The region goes in once, at the first segment it overlaps, and spans all the others,
        // which then add only what sticks out on the right. This keeps the list in time order.
        if (!written) {
            timeline_segment region = segment;
            region.start_seconds = s;
            region.end_seconds = e;
            set_timeline_segment_class(&region, c);
            region.confidence = confidence;
            // The floor keeps the logarithm finite: a confidence of 0 scores about -13.8.
            region.score = std::log(std::max(confidence, 1e-6f) + 1e-9f);
            const int before = rebuiltCount;
            append(region);
            written = rebuiltCount > before;
        }
        if (segment.end_seconds > e + kOverlayRemainderSeconds) {
            timeline_segment right = segment;
            right.start_seconds = e;
            append(right);
        }
    }
    if (!written) {
        return 0;
    }
    std::memcpy(result->segments, rebuilt, sizeof(timeline_segment) * size_t(rebuiltCount));
    result->segment_count = rebuiltCount;
    merge_adjacent_timeline_segments(result);
    return 1;
}

// Returns 1 if the region lies within 5 s of a key change whose two sides are neither c nor its
// relative. The search ends at the first such change, so out_step describes that one alone.
int timeline_cluster_crosses_boundary(key_detector_result* result, int c, float start, float end, int* out_step)
{
    if (out_step != nullptr) {
        *out_step = 0;
    }
    if (result == nullptr || result->segment_count <= 1) {
        return 0;
    }
    const int count = std::min(result->segment_count, KEY_DETECTOR_MAX_SEGMENTS);
    for (int i = 0; i + 1 < count; ++i) {
        const timeline_segment& left = result->segments[i];
        const timeline_segment& right = result->segments[i + 1];
        const float time = left.end_seconds;
        if (time < start - kBoundaryReachSeconds || time > end + kBoundaryReachSeconds) {
            continue;
        }
        const int a = left.class_index;
        const int b = right.class_index;
        if (c == a || c == b || c == relative_class_index_for_class(a) || c == relative_class_index_for_class(b)) {
            continue;
        }
        if (out_step != nullptr && validClass(a) && validClass(b) && validClass(c) && minorOf(a) == minorOf(b)
            && minorOf(a) == minorOf(c)) {
            // The added 12 turns negative remainders into upward steps: from tonic 11 to tonic 1
            // is -10, hence 2. A step means c lies on the semitone between two keys a whole tone
            // apart: 0, 1, 2 going up or 0, 11, 10 going down.
            const int rightStep = ((tonicOf(b) - tonicOf(a)) % 12 + 12) % 12;
            const int regionStep = ((tonicOf(c) - tonicOf(a)) % 12 + 12) % 12;
            if ((rightStep == 2 && regionStep == 1) || (rightStep == 10 && regionStep == 11)) {
                *out_step = 1;
            }
        }
        return 1;
    }
    return 0;
}

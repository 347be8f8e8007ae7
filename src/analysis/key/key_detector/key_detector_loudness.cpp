/*
 * Builds the canonical signal from the raw samples, runs the trim search over it and keeps only
 * the loud flag, discarding the trim bounds. The output is written only after both steps succeed.
 */
#include "analysis/key/key_detector/key_detector_loudness.h"

#include <new>

#include "analysis/key/key_detector/key_detector_internal.h"

int key_detector_signal_has_loud_window(
    const float* samples, uint64_t frame_count, int channel_count, int sample_rate, bool* out_any_loud)
{
    if (out_any_loud == nullptr) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    canonical_signal signal;
    int status = KEY_DETECTOR_OK;
    // Turns an allocation failure into a status, so bad_alloc does not reach the caller.
    try {
        status = prepare_canonical_signal(samples, frame_count, channel_count, sample_rate, &signal);
    } catch (const std::bad_alloc&) {
        status = KEY_DETECTOR_OUT_OF_MEMORY;
    }
    if (status != KEY_DETECTOR_OK) {
        return status;
    }
    uint64_t start = 0;
    uint64_t end = 0;
    bool anyLoud = false;
    const int found = find_silence_trim_bounds_with_loudness(signal.samples, signal.count, &start, &end, &anyLoud);
    if (!found) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    *out_any_loud = anyLoud;
    return KEY_DETECTOR_OK;
}

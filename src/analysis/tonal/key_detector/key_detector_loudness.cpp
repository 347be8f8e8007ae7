/*
 * Tells whether a signal holds a loud window. The interleaved samples become one normalized mono
 * buffer, and the silence-trim search run over it yields the flag; the bounds it finds are
 * dropped. The output is written on success alone.
 */
#include "analysis/tonal/key_detector/key_detector_loudness.h"

#include <cstdlib>

#include "analysis/tonal/key_detector/key_detector_internal.h"

int key_detector_signal_has_loud_window(
    const float* samples, uint64_t frame_count, int channel_count, int sample_rate, bool* out_any_loud)
{
    if (out_any_loud == nullptr) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    double* signal = nullptr;
    uint64_t count = 0;
    const int status
        = prepare_normalized_mono_interleaved_f32(samples, frame_count, channel_count, sample_rate, &signal, &count);
    if (status != KEY_DETECTOR_OK) {
        return status;
    }
    uint64_t start = 0;
    uint64_t end = 0;
    bool anyLoud = false;
    const int found = find_silence_trim_bounds_with_loudness(signal, count, &start, &end, &anyLoud);
    // Freed before the result is tested, so both exits below release it.
    std::free(signal);
    if (!found) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    *out_any_loud = anyLoud;
    return KEY_DETECTOR_OK;
}

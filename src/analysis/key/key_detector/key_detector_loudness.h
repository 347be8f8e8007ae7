#pragma once

// Whether a signal holds any loud window, judged exactly as the detector's silence trim judges
// it. The detector answers "too short" both for a short signal and for one with nothing loud in
// it; the key analyzer asks this afterwards to tell the two apart. Any thread; no shared state.

#include <cstdint>

// 0 with *out_any_loud set; otherwise a detector status (1 invalid argument, 2 memory
// exhausted) and *out_any_loud untouched.
int key_detector_signal_has_loud_window(
    const float* samples, uint64_t frame_count, int channel_count, int sample_rate, bool* out_any_loud);

#pragma once

// The phase of the exported beat grid, placed on the onsets.
//
// The meter-path fit times its beats by spectrogram frames, which are stamped with the time
// their 2,048-sample window starts, so a grid whose phase was not recalibrated on the
// sample-accurate onset curve sits some 50 to 150 ms before the beats. The exported grid (beat
// times for the user, not the engine's tempo, meter or dictionary) is moved onto the onsets:
// the median distance from each grid time to the strongest onset near it, taken over the grid
// times that have an onset, shifts the phase when enough of them agree. Pure; any thread.

#include <cstdint>

// The phase (seconds) moved onto the onsets of `curve` (the precision onset curve at
// `sampleRate`), or `phase` unchanged when fewer than 8 grid times have an onset within 0.45
// of an interval (at most 0.3 s; the strongest one counts), or the onsets do not agree (fewer
// than two thirds of their distances lie within a tenth of the interval of the median).
double BeatwrightOnsetAlignedGridPhase(
    const float* curve, uint64_t count, double sampleRate, double phase, double interval, double duration);

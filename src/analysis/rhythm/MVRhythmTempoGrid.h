#pragma once

// The tempo grid shared by the whole rhythm pipeline: 40 to 220 BPM in steps of 0.05 BPM,
// 3,601 points. Periodicity profiles hold one value per point, point i belonging to
// 40 + 0.05 × i BPM; the local pulse search and the tempo stages use the same bounds.

#include <cstddef>

inline constexpr double MVRhythmPeriodicMinimumBPM = 40.0;
inline constexpr double MVRhythmPeriodicMaximumBPM = 220.0;
inline constexpr double MVRhythmPeriodicStep = 0.05;
inline constexpr size_t MVRhythmPeriodicPointCount = 3601;

// The 64-bit machine epsilon: the floor of energies and divisors throughout the pipeline.
inline constexpr double MVRhythmEpsilon = 2.220446049250313e-16;

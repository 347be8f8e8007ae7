#pragma once

// Shaping and measuring of rhythm curves (one 32-bit value per spectrogram frame): onset
// activations are normalised, accent curves lifted, and every activation gets a periodicity
// profile on the tempo grid (MVRhythmTempoGrid.h) with its peak and salience.
// Pure functions, safe from any thread; a null curve or a count of 0 is accepted everywhere.

#include <cstddef>
#include <cstdint>
#include <vector>

// The multi-band extractor's unit clamp (also applied by the band, bundle and segment feature
// records): NaN and ±∞ give 0, anything else is limited to 0..1.
double MVMultiBandClampUnit(double value);

// Mean-free, divided by the standard deviation, negatives cut, then scaled so the peak is 1.
// A flat curve becomes all 0.
void MVMultiBandNormalizeBuffer(float* curve, size_t count);

// Moving mean over ±radius frames (shortened at the ends), minus amount × its mean (floored
// at 0), then scaled so the peak is 1.
void MVMultiBandLiftBuffer(float* curve, size_t count, uint64_t radius, float amount);

// The 3,601-point periodicity profile of `curve` at `frameRate` frames per second, each value
// in 0..1. `peak` receives the largest value and `salience` the mean value / 0.48 (clamped);
// both may be null. Curves of fewer than 16 values, flat curves and a frame rate that is not
// a positive finite number give the all-zero profile with peak and salience 0.
std::vector<double> MVMultiBandBuildPeriodicityData(
    const float* curve, size_t count, double* peak, double* salience, double frameRate);

// ac[τ] = Σ x_k x_(k+τ) / energy, in 64-bit sums, for τ = firstLag … lastLag only (clamped to
// 1 … count − 1; the other entries are not written), several lags at a time. Needs count ≥ 2 and
// an energy above the 64-bit epsilon.
void MVMultiBandFillNormalizedAutocorrelation(
    const double* series, size_t count, double energy, size_t firstLag, size_t lastLag, double* autocorrelation);

// The lags (in frames at `frameRate`) that tempi from `slowestBPM` to `fastestBPM` read: their
// floors and the next lags, with `multiple` × the slowest one's as the last, and a margin.
struct MVRhythmLagRange {
    size_t first = 1;
    size_t last = 1;
};
MVRhythmLagRange MVRhythmLagRangeForTempi(double frameRate, double slowestBPM, double fastestBPM, double multiple);

// Unit clamp of (mean − 0.03) / 0.55; 0 for an empty curve.
double MVMultiBandActivationStrengthFromData(const float* curve, size_t count);

// The 64-bit dot product of two series.
double MVMultiBandDotProduct(const double* a, const double* b, size_t count);

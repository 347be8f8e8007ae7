#pragma once

// The candidate tempi of precision calibration (seeded from the fit, its supports' beat
// intervals, its hypothesis ranking, the routes' source candidates and tracked tempi, each spread
// by a small set of multipliers), and the two producers of precision results: the phase scan of
// one candidate tempo over the whole onset curve, and the refit of the beats the fit's supports
// located. Stateless.

#include <cstdint>
#include <vector>

#include "analysis/tempo/BeatwrightGridRecords.h"
#include "analysis/tempo/BeatwrightJSON.h"
#include "analysis/tempo/BeatwrightPrecisionRegression.h"

// The tempo family multiples tried when a seed is brought near a reference tempo.
const std::vector<double>& BeatwrightPrecisionBroadMultipliers();
// The multipliers that spread each seed, chosen by the fit's meter and tempo.
const std::vector<double>& BeatwrightPrecisionMultipliersFor(int64_t meterNumerator, double bpm);

std::vector<double> BeatwrightPrecisionCandidateBPMs(
    const BeatwrightGlobalFit& fit, const BeatwrightJSON& configuration);
std::vector<double> BeatwrightPrecisionSupportSeedBPMs(const BeatwrightGlobalFit& fit);
std::vector<double> BeatwrightPrecisionSourceAnchorBPMs(const BeatwrightGlobalFit& fit);
std::vector<double> BeatwrightPrecisionTrackingConsensusBPMs(const BeatwrightGlobalFit& fit);
// Appends `bpm` rounded to 0.001 unless it lies outside 40..220 or within 0.012 of a member.
void BeatwrightAddPrecisionCandidate(std::vector<double>& orderedSet, double bpm);
// The family multiple of `bpm` within 40..220 nearest to the reference (doubled below 60 on the
// four-beat path); 0 when there is none.
double BeatwrightNearestFamilyNormalizedBPM(int64_t meterNumerator, double bpm, double referenceBPM);

// The best phase of a grid at `candidateBPM` over `duration` seconds of the onset curve (at most
// the curve's own length); none
// outside 40..220 BPM or when no phase step keeps six beats and a line.
// `blocks` (may be null) speeds up the peak searches of a long curve; the result is the same.
struct BeatwrightCurveBlockMaxima;
BeatwrightPrecisionResult BeatwrightPrecisionEvaluateCandidate(const float* curve, uint64_t count, int64_t phaseSteps,
    double sampleRate, double duration, double phaseSeconds, double candidateBPM, double radiusRatio,
    const BeatwrightCurveBlockMaxima* blocks = nullptr);

// Several candidates judged in one walk through the curve, each result the one
// BeatwrightPrecisionEvaluateCandidate gives for its query: the candidates read the same stretch
// of a long curve one after another while it is in the cache.
struct BeatwrightPrecisionQuery {
    int64_t phaseSteps = 0;
    double phaseSeconds = 0.0;
    double candidateBPM = 0.0;
    double radiusRatio = 0.0;
};
std::vector<BeatwrightPrecisionResult> BeatwrightPrecisionEvaluateCandidates(const float* curve, uint64_t count,
    double sampleRate, double duration, const std::vector<BeatwrightPrecisionQuery>& queries,
    const BeatwrightCurveBlockMaxima* blocks);

// The largest value of each run of kBlock samples of a curve, so that the first maximum of a
// long window is found by comparing whole blocks. Empty for a curve holding a NaN (every search
// then looks at each sample, as without blocks).
struct BeatwrightCurveBlockMaxima {
    static constexpr uint64_t kBlock = 64;
    std::vector<float> maxima;
    // Per block, the offset of its first sample equal to its maximum: a window that holds that
    // sample needs no look at the rest of the block.
    std::vector<uint8_t> firstOffsets;
    // Per block, bit i set where sample i is at least every later sample of the block (the
    // first maximum of the block's part from any offset on is the first such sample there), and
    // bit i set where sample i is above every earlier one (the first maximum of the part up to
    // any offset is the last such sample there): a window's partial blocks need no scan.
    std::vector<uint64_t> suffixLeaders;
    std::vector<uint64_t> prefixRecords;
    // Per block, what a beat search makes of its first maximum at index i: the position refined
    // by the parabola through i − 1, i, i + 1 and the curve's value there. A window whose peak is
    // such a sample takes them from here; the curve around it is then never read.
    std::vector<double> firstPeakPositions;
    std::vector<double> firstPeakActivations;
};
BeatwrightCurveBlockMaxima BeatwrightBuildCurveBlockMaxima(const float* curve, uint64_t count);
// The first index of [lo, hi] holding the window's largest value (lo ≤ hi < the curve's count).
uint64_t BeatwrightFirstMaximumIndex(
    const float* curve, uint64_t lo, uint64_t hi, const BeatwrightCurveBlockMaxima* blocks);

// Consecutive points whose local interval is more than 4 % (8 %) off the weighted median of the
// local intervals have both weights multiplied by 0.6 (0.22); needs at least 4 intervals.
void BeatwrightPrecisionDiscountInconsistentIntervals(
    const std::vector<double>& xs, const std::vector<double>& ys, std::vector<double>& ws);

// The supports' located beats merged per grid index, snapped towards the onset peaks and refitted;
// none with fewer than six grid beats.
BeatwrightPrecisionResult BeatwrightPrecisionResultFromSelectedSupports(
    const float* curve, uint64_t count, const BeatwrightGlobalFit& fit, double sampleRate);

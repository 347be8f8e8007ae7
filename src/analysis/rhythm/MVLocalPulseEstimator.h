#pragma once

// How the tempo moves inside a segment: a window of about three seconds slides along the fused
// activation curve, each window's best tempo comes from its autocorrelation, and the window
// tempos give a local tempo curve, a pulse-strength curve, a dominant tempo (their weighted
// median) and a stability figure. Stateless and re-entrant: any thread may call; a window's
// series and autocorrelation live on the caller's stack.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/MVError.h"

extern const std::string MVLocalPulseEstimatorErrorDomain; // "com.morvane.player.local-pulse-estimator"

// The local pulse estimator's unit clamp: NaN and ±∞ give 0, anything else is limited to 0..1.
double MVLocalPulseClampUnit(double value);

class MVLocalPulseEstimate {
public:
    // `tempoStability` goes through the unit clamp; the rest is stored as given.
    MVLocalPulseEstimate(std::vector<double> tempoCurveData, std::vector<float> pulseCurveData, double dominantBPM,
        double tempoStability);

    // BPM at every frame of the input curve, 0 where no tempo was found.
    const std::vector<double>& tempoCurveData() const { return m_tempoCurveData; }
    // Pulse strength at every frame, 0..1.
    const std::vector<float>& pulseCurveData() const { return m_pulseCurveData; }
    // Weighted median of the window tempos; 0 when no window found a tempo.
    double dominantBPM() const { return m_dominantBPM; }
    // 1 minus the weighted spread of the window tempos around the dominant one, normalised.
    double tempoStability() const { return m_tempoStability; }

private:
    std::vector<double> m_tempoCurveData;
    std::vector<float> m_pulseCurveData;
    double m_dominantBPM;
    double m_tempoStability;
};

using MVLocalPulseEstimatePtr = std::shared_ptr<const MVLocalPulseEstimate>;

class MVLocalPulseEstimator {
public:
    // Null, with code 22 in `error` when given, for a curve of fewer than 24 values or a frame
    // rate that is not a positive finite number. `stabilityHint` (clamped to 0..1) says how
    // stable the caller judged the evidence: the more stable, the sparser the analysed frames
    // and the coarser the first tempo search.
    static MVLocalPulseEstimatePtr estimate(const std::vector<float>& fusedActivation, double frameRate,
        double stabilityHint = 0.0, MVError* error = nullptr);
    static MVLocalPulseEstimatePtr estimate(const float* fusedActivation, size_t count, double frameRate,
        double stabilityHint = 0.0, MVError* error = nullptr);
};

// The frames between analysed window centres for a curve of `count` frames.
uint64_t MVLocalPulseAdaptiveSampleStep(uint64_t count, double hint);

// The first search's grid step: 2 BPM when the clamped hint is at least 0.82, else 1 BPM.
double MVLocalPulseCoarseStepBPM(double hint);

// The best tempo of the window [start, end) of `curve` (`count` values); `strength` receives
// its pulse strength (0..1). 0 with strength 0 for an unusable window or a flat one.
double MVLocalPulseBestTempoInWindow(
    const float* curve, size_t count, size_t start, size_t end, double* strength, double frameRate, double hint);

// The autocorrelation at the beat lag of `bpm`, linearly interpolated; 0 when it cannot be read.
double MVLocalPulseScoreTempo(const double* autocorrelation, size_t count, double frameRate, double bpm);

// The weighted median of window tempos (ties: the first tempo at which the running weight
// reaches half the total) and the stability of the tempos around it.
struct MVLocalPulseTempoSummary {
    double dominantBPM = 0;
    double stability = 0;
};
MVLocalPulseTempoSummary MVLocalPulseSummarizeWindowTempos(
    const std::vector<double>& tempos, const std::vector<double>& weights);

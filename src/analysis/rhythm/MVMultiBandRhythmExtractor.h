#pragma once

// Turns the samples of one segment of one signal into rhythm evidence: a ln(1 + magnitude)
// spectrogram (2,048-point frames, hop 128), onset activation and accent curves per frequency
// band, a periodicity profile per band and fused curves over all bands.
//
// The fast level derives four core bands from spectral flux. The enhanced level first splits
// the spectrogram into harmonic and percussive parts and derives six bands from them; it runs
// only when the caller allows it, the signal is not a side signal (prefix "side…") and the
// fast evidence is not already clear.
//
// Stateless and re-entrant: any number of threads may extract at once. The FFT transform and
// window are built once per process and only read afterwards.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/rhythm/MVRhythmEvidenceBundle.h"
#include "analysis/rhythm/MVRhythmicSegment.h"
#include "analysis/rhythm/MVSegmentRhythmFeatures.h"
#include "platform/MVError.h"
#include "platform/MVRealFFT.h"

extern const std::string MVMultiBandRhythmExtractorErrorDomain; // "com.morvane.player.multiband-rhythm-extractor"

class MVMultiBandRhythmExtractor {
public:
    // The evidence bundle of `sampleCount` mono samples, or null with `error` (when given) set:
    // code 22 for a null pointer, fewer than 2,048 samples, a sample rate that is not a
    // positive finite number, or fewer than 16 frames (under 3,968 samples); 12 when the FFT
    // or a buffer is unavailable; the harmonic/percussive split's own error when it fails.
    // Band identifiers are "<prefix>-<band>", with "signal" for a missing prefix; each band's
    // evidence weight is `evidenceWeight` times the band's factor.
    static MVRhythmEvidenceBundlePtr extractEvidence(const float* samples, uint64_t sampleCount, double sampleRate,
        const std::optional<std::string>& identifierPrefix, double evidenceWeight, bool allowEnhancedAnalysis = true,
        MVError* error = nullptr);

    // The mono route's segment features: the evidence with prefix "mono" and weight 1, plus a
    // local pulse estimate when the evidence is weak. Null exactly when the evidence is.
    static MVSegmentRhythmFeaturesPtr extractFeatures(const float* samples, uint64_t sampleCount, double sampleRate,
        MVRhythmicSegmentPtr segment, bool allowEnhancedAnalysis = true, MVError* error = nullptr);
};

// The 2,048-point transform and its normalised Hann window, made once per process; null when
// they could not be made.
std::shared_ptr<const MVRealFFT> MVMultiBandSharedFFTSetup();
const std::vector<float>* MVMultiBandSharedFFTWindow();

// The ln(1 + magnitude) spectrogram of `sampleCount` samples (frame j, bin k at j × 1,024 + k;
// bin 0 holds DC and Nyquist together) and each frame's RMS. `frameCount` frames of 2,048
// samples with hop 128 must fit in the samples. False with `error` set when the FFT or a
// buffer is unavailable.
bool MVMultiBandBuildLogSpectrogram(const float* samples, uint64_t frameCount, std::vector<float>& spectrogram,
    std::vector<float>& rmsCurve, MVError* error = nullptr);

// Clear fast evidence: periodicity strength ≥ 0.68 and pulse salience ≥ 0.46.
bool MVMultiBandFastEvidenceIsClear(const MVRhythmEvidenceBundle& bundle);

// Whether the mono route asks for a local pulse estimate for this bundle.
bool MVMultiBandShouldEstimateLocalPulse(bool allowEnhancedAnalysis, const MVRhythmEvidenceBundle& bundle);

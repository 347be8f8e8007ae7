#pragma once

// Rhythm features of a stereo segment seen as its mid signal (what both channels share) and
// its side signal (what differs): the mid signal always goes through the multi-band extractor,
// the side signal only when it is loud enough against the mid, on the fast level, and its
// evidence joins the mid's with a small weight. A local pulse estimate is added when the
// combined evidence is weak. Stateless and re-entrant: any thread may call.

#include <cstdint>
#include <string>

#include "analysis/rhythm/MVRhythmicSegment.h"
#include "analysis/rhythm/MVSegmentRhythmFeatures.h"
#include "platform/MVError.h"

extern const std::string MVMidSideRhythmExtractorErrorDomain; // "com.morvane.player.mid-side-rhythm-extractor"

// This component's unit clamp: NaN and ±∞ give 0, anything else is limited to 0..1.
double MVMidSideClampUnit(double value);

class MVMidSideRhythmExtractor {
public:
    // `samples` holds frameCount × channelCount interleaved values; only the first two channels
    // are used (one channel stands for both). Null with code 22 in `error` (when given) for a
    // null pointer, no frames, no channels, a sample rate that is not a positive finite number
    // or a missing segment; null with the multi-band extractor's error when the mid evidence
    // fails. A failing side evidence or local pulse estimate is no failure.
    static MVSegmentRhythmFeaturesPtr extractFeatures(const float* samples, uint64_t frameCount, uint64_t channelCount,
        double sampleRate, MVRhythmicSegmentPtr segment, bool allowEnhancedAnalysis = true, MVError* error = nullptr);
};

// √(mean of squares) in 64-bit arithmetic; 0 for a null or empty signal.
double MVMidSideRMS(const float* values, uint64_t count);

// The side signal's weight for a side/mid RMS ratio: between 0.0904 and 0.16 when the side is
// used (two or more channels and a ratio of at least 0.58, or 0.42 when the enhanced level is
// allowed), else 0.
double MVMidSideSideWeight(uint64_t channelCount, double sideRatio, bool allowEnhancedAnalysis);

// Whether to estimate the local pulse for combined periodicity `p` and salience `s`.
bool MVMidSideShouldEstimateLocalPulse(bool allowEnhancedAnalysis, bool sidePresent, double p, double s);

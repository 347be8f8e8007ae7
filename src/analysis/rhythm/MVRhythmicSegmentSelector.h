#pragma once

// Cuts a track's mono analysis signal into overlapping windows of at most 12 seconds, scores
// each for how well it will show the beat, and returns the best of them (at most 8, at least
// 3 when there are that many) in time order. Stateless and re-entrant: any thread may call.

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/rhythm/MVRhythmicSegment.h"
#include "platform/MVError.h"

extern const std::string MVRhythmicSegmentSelectorErrorDomain; // "com.morvane.player.rhythmic-segment-selector"

class MVRhythmicSegmentSelector {
public:
    // The selected segments ordered by start, or an empty list. Fewer than 4,096 samples, a
    // null pointer or a sample rate that is not a finite number of at least 0.125 Hz give the
    // empty list and, when `error` is given, code 22. A signal too short for one scored window
    // (below 6,656 samples at any rate) gives the empty list without an error.
    static std::vector<MVRhythmicSegmentPtr> segmentsForSamples(
        const float* samples, uint64_t sampleCount, double sampleRate, MVError* error = nullptr);
};

// The periodicity strength of one window's envelope at `frameRate` envelope frames per second:
// the strongest normalised autocorrelation between the 220 and 40 BPM lags, mapped to 0..1.
// 0 for fewer than 32 values, a flat envelope or a frame rate that is not positive and finite.
double MVSegmentSelectorAutocorrelationPeak(const float* envelope, uint64_t count, double frameRate);

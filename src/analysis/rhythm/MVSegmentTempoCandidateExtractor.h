#pragma once

// Turns the per-band periodicity profiles of one segment route into at most six tempo
// candidates: up to four peaks per band, grouped into tempo families, each family summarised by
// its weighted tempo, confidences, band supports and related tempi. Stateless and re-entrant:
// any thread may call; the only side effect is the profiler entry "candidate_extraction_total".

#include <string>
#include <vector>

#include "analysis/rhythm/MVSegmentRhythmFeatures.h"
#include "analysis/rhythm/MVSegmentTempoCandidate.h"
#include "platform/MVError.h"

extern const std::string MVSegmentTempoCandidateErrorDomain; // "com.morvane.player.segment-tempo-candidates"

class MVSegmentTempoCandidateExtractor {
public:
    // One to six candidates, best first; null with code 22 (no features or no band) or 2 (no
    // band gave a peak of at least 0.1) in `error` when given.
    static MVSegmentTempoCandidateSetPtr candidateSetForFeatures(
        const MVSegmentRhythmFeaturesPtr& features, MVError* error = nullptr);
};

// One row of the relation table: a tempo ratio and how far from it still counts.
struct MVSegmentCandidateRelation {
    double ratio;
    double tolerance;
};
// Rows in the order they are tried (1, 0.5, 2, 2/3, 1.5, 0.75, 4/3); the first match decides.
const std::vector<MVSegmentCandidateRelation>& MVSegmentCandidateRelationTable();

// The parabolic offset (−0.5..0.5 bins) of a peak at `index`; 0 at the ends or when flat.
double MVSegmentCandidateParabolicPeakOffset(const double* values, size_t count, size_t index);
// a > 0, b > 0 and a / b within a row's tolerance (≤) of its ratio.
bool MVSegmentCandidateBPMAreRelated(double a, double b);
// Doubled while below 72, halved while above 144; a tempo that is not a positive finite number
// is returned as it is.
double MVSegmentCandidateCanonicalBPM(double bpm);

struct MVSegmentCandidateWeightedEntry {
    double bpm;
    double weight;
};
// Weights count at least 0.001. Median: the first tempo (by tempo) at which the running weight
// reaches half the total (within a billionth of the total, so that rounding never decides), else
// the highest; mean: Σ bpm·w / Σ w. Both 0 for no entries.
double MVSegmentCandidateWeightedMedian(std::vector<MVSegmentCandidateWeightedEntry> entries);
// The median above as `lower`; `upper` is the next tempo when the running weight stops at exactly
// half there (a tie between the two), else the same tempo.
struct MVSegmentCandidateMedianPair {
    double lower;
    double upper;
};
MVSegmentCandidateMedianPair MVSegmentCandidateWeightedMedianPair(std::vector<MVSegmentCandidateWeightedEntry> entries);
double MVSegmentCandidateWeightedMean(const std::vector<MVSegmentCandidateWeightedEntry>& entries);
// The family hints of a tempo: tempo × 1, 0.5, 2, 2/3, 1.5, 0.75, 4/3, 1/3, 3 within 40..220,
// without near-duplicates (0.06 BPM).
std::vector<double> MVSegmentCandidateFamilyHints(double tempo);

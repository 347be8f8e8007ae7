#pragma once

// What the segment beat tracker learns of one route's features that does not depend on the
// meter path asking: the best beat phase of each tested tempo and the window-maximum table of
// the activation curve. The three- and four-beat paths track the same routes and test mostly
// the same tempi, so the second path takes these from the first instead of laying every phase
// again. Bound to one features object (a memo handed other features starts over); one tracker
// call at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "analysis/rhythm/MVSegmentRhythmFeatures.h"
#include "analysis/rhythm/MVSegmentTrackerBeatSequence.h"

// The best phase of one tested tempo: its score and parts, and its beat times.
struct MVSegmentTrackerPhase {
    double score = -1.7976931348623157e308; // the lowest finite value until a phase is laid
    double beatScore = 0.0;
    double regularity = 0.0;
    double coverage = 0.0;
    double pulseAgreement = 0.0;
    std::vector<double> times;
};

class MVSegmentTrackerPhaseMemo {
public:
    // Forgets everything when `features` is not the object the memo holds phases of.
    void bind(const MVSegmentRhythmFeaturesPtr& features);

    // The activation curve's window maxima, built on first use.
    const MVCurveWindowMaxima& windowMaxima();

    // The phase kept for a tempo (by its exact value), or null.
    const MVSegmentTrackerPhase* find(double bpm) const;
    void keep(double bpm, const MVSegmentTrackerPhase& phase);

private:
    MVSegmentRhythmFeaturesPtr m_features;
    std::unique_ptr<MVCurveWindowMaxima> m_windowMaxima;
    std::map<uint64_t, MVSegmentTrackerPhase> m_phases; // by the tempo's bits
};

/*
 * Holds the unit clamp and the construction of tempo candidates and their ordered set; both are
 * filled once and then only read, with values normalised in the constructors.
 */
#include "analysis/rhythm/MVSegmentTempoCandidate.h"

#include <algorithm>
#include <cmath>

double MVSegmentCandidateClampUnit(double value)
{
    // Has to come first: NaN would slip through both comparisons, and +∞ would turn into full
    // confidence instead of 0.
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

MVSegmentTempoCandidate::MVSegmentTempoCandidate(double bpm, double familyCanonicalBPM, double supportConfidence,
    double localConfidence, std::map<std::string, double> bandSupportMap, std::vector<double> familyHints)
    : m_bpm(bpm)
    , m_familyCanonicalBPM(familyCanonicalBPM)
    , m_supportConfidence(MVSegmentCandidateClampUnit(supportConfidence))
    , m_localConfidence(MVSegmentCandidateClampUnit(localConfidence))
    , m_bandSupportMap(std::move(bandSupportMap))
    , m_familyHints(std::move(familyHints))
{
}

MVSegmentTempoCandidatePtr MVSegmentTempoCandidate::create(double bpm, double familyCanonicalBPM,
    double supportConfidence, double localConfidence, std::map<std::string, double> bandSupportMap,
    std::vector<double> familyHints)
{
    return std::make_shared<const MVSegmentTempoCandidate>(
        bpm, familyCanonicalBPM, supportConfidence, localConfidence, std::move(bandSupportMap), std::move(familyHints));
}

MVSegmentTempoCandidateSet::MVSegmentTempoCandidateSet(std::vector<MVSegmentTempoCandidatePtr> candidates)
    : m_candidates(std::move(candidates))
{
    // std::remove shifts the remaining pointers forward in their old order and erase cuts off the
    // tail, so the ranking survives and users of the set can dereference its entries without a
    // null test.
    m_candidates.erase(std::remove(m_candidates.begin(), m_candidates.end(), nullptr), m_candidates.end());
}

MVSegmentTempoCandidateSetPtr MVSegmentTempoCandidateSet::create(std::vector<MVSegmentTempoCandidatePtr> candidates)
{
    return std::make_shared<const MVSegmentTempoCandidateSet>(std::move(candidates));
}

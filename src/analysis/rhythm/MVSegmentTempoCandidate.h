#pragma once

// Tempo candidates of one segment route: each stands for one tempo family (peaks whose tempi are
// the same beat counted at a related rate) with its best tempo, the family's canonical tempo,
// two confidences, each band's support and related tempi worth testing. Immutable; shared
// between threads as std::shared_ptr<const ...>.

#include <map>
#include <memory>
#include <string>
#include <vector>

// The candidate extractor's unit clamp: NaN and ±∞ give 0, anything else is limited to 0..1.
double MVSegmentCandidateClampUnit(double value);

class MVSegmentTempoCandidate {
public:
    // The two confidences go through the unit clamp; the tempi are stored unchanged.
    MVSegmentTempoCandidate(double bpm, double familyCanonicalBPM, double supportConfidence, double localConfidence,
        std::map<std::string, double> bandSupportMap, std::vector<double> familyHints);
    static std::shared_ptr<const MVSegmentTempoCandidate> create(double bpm, double familyCanonicalBPM,
        double supportConfidence, double localConfidence, std::map<std::string, double> bandSupportMap,
        std::vector<double> familyHints);

    double bpm() const { return m_bpm; }
    // The family's first peak folded into 72..144 BPM.
    double familyCanonicalBPM() const { return m_familyCanonicalBPM; }
    double supportConfidence() const { return m_supportConfidence; }
    // The ranking score within the segment route.
    double localConfidence() const { return m_localConfidence; }
    // Band identifier → the largest peak weight that band gave the family.
    const std::map<std::string, double>& bandSupportMap() const { return m_bandSupportMap; }
    // Related tempi to test, the candidate's own tempo first when it lies in 40..220.
    const std::vector<double>& familyHints() const { return m_familyHints; }

private:
    double m_bpm;
    double m_familyCanonicalBPM;
    double m_supportConfidence;
    double m_localConfidence;
    std::map<std::string, double> m_bandSupportMap;
    std::vector<double> m_familyHints;
};

using MVSegmentTempoCandidatePtr = std::shared_ptr<const MVSegmentTempoCandidate>;

class MVSegmentTempoCandidateSet {
public:
    // Null entries are dropped; the order is kept (the extractor gives the best first).
    explicit MVSegmentTempoCandidateSet(std::vector<MVSegmentTempoCandidatePtr> candidates);
    static std::shared_ptr<const MVSegmentTempoCandidateSet> create(std::vector<MVSegmentTempoCandidatePtr> candidates);

    const std::vector<MVSegmentTempoCandidatePtr>& candidates() const { return m_candidates; }

private:
    std::vector<MVSegmentTempoCandidatePtr> m_candidates;
};

using MVSegmentTempoCandidateSetPtr = std::shared_ptr<const MVSegmentTempoCandidateSet>;

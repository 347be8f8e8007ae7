#pragma once

// What the segment beat tracker decided for one segment route: the tracked tempo, its beats, the
// resolved bar length and how sure each part is. Immutable; shared between threads as
// std::shared_ptr<const MVSegmentBeatTrackingResult>.

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/rhythm/MVSegmentTempoCandidate.h"

class MVSegmentBeatTrackingResult {
public:
    // The four confidences and the consistency go through the tracker's unit clamp; a negative
    // numerator is stored as 0; the tempo is stored unchanged.
    MVSegmentBeatTrackingResult(double bpm, double beatConfidence, double meterConfidence, double ambiguityScore,
        double totalConfidence, int64_t meterNumerator, double downbeatConsistency, std::vector<double> beatTimesData,
        MVSegmentTempoCandidatePtr sourceCandidate);
    static std::shared_ptr<const MVSegmentBeatTrackingResult> create(double bpm, double beatConfidence,
        double meterConfidence, double ambiguityScore, double totalConfidence, int64_t meterNumerator,
        double downbeatConsistency, std::vector<double> beatTimesData, MVSegmentTempoCandidatePtr sourceCandidate);

    double bpm() const { return m_bpm; }
    double beatConfidence() const { return m_beatConfidence; }
    double meterConfidence() const { return m_meterConfidence; }
    // How close a runner-up of a related tempo family came; 0 when none did.
    double ambiguityScore() const { return m_ambiguityScore; }
    double totalConfidence() const { return m_totalConfidence; }
    // 3, 4, or 0 when unresolved.
    int64_t meterNumerator() const { return m_meterNumerator; }
    double downbeatConsistency() const { return m_downbeatConsistency; }
    // Seconds from the start of the segment's feature curves, ascending.
    const std::vector<double>& beatTimesData() const { return m_beatTimesData; }
    // The candidate for which the reported tempo was tested.
    const MVSegmentTempoCandidatePtr& sourceCandidate() const { return m_sourceCandidate; }

private:
    double m_bpm;
    double m_beatConfidence;
    double m_meterConfidence;
    double m_ambiguityScore;
    double m_totalConfidence;
    int64_t m_meterNumerator;
    double m_downbeatConsistency;
    std::vector<double> m_beatTimesData;
    MVSegmentTempoCandidatePtr m_sourceCandidate;
};

using MVSegmentBeatTrackingResultPtr = std::shared_ptr<const MVSegmentBeatTrackingResult>;

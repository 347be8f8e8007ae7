/*
 * Packs the outcome of beat tracking into a shared const object, bringing the scores into range on
 * construction so that readers need not do it again.
 */
#include "analysis/rhythm/MVSegmentBeatTrackingResult.h"

#include "analysis/rhythm/MVSegmentTrackerBeatSequence.h"

// The tempo is stored exactly as given, so its range is the caller's duty; the tracker's
// refinement keeps to it. A negative meter numerator becomes 0.
MVSegmentBeatTrackingResult::MVSegmentBeatTrackingResult(double bpm, double beatConfidence, double meterConfidence,
    double ambiguityScore, double totalConfidence, int64_t meterNumerator, double downbeatConsistency,
    std::vector<double> beatTimesData, MVSegmentTempoCandidatePtr sourceCandidate)
    : m_bpm(bpm)
    , m_beatConfidence(MVSegmentTrackerClampUnit(beatConfidence))
    , m_meterConfidence(MVSegmentTrackerClampUnit(meterConfidence))
    , m_ambiguityScore(MVSegmentTrackerClampUnit(ambiguityScore))
    , m_totalConfidence(MVSegmentTrackerClampUnit(totalConfidence))
    , m_meterNumerator(meterNumerator < 0 ? 0 : meterNumerator)
    , m_downbeatConsistency(MVSegmentTrackerClampUnit(downbeatConsistency))
    , m_beatTimesData(std::move(beatTimesData))
    , m_sourceCandidate(std::move(sourceCandidate))
{
}

// Beat times and candidate are taken by value and moved on, so a caller handing over a temporary
// avoids a copy of the list.
MVSegmentBeatTrackingResultPtr MVSegmentBeatTrackingResult::create(double bpm, double beatConfidence,
    double meterConfidence, double ambiguityScore, double totalConfidence, int64_t meterNumerator,
    double downbeatConsistency, std::vector<double> beatTimesData, MVSegmentTempoCandidatePtr sourceCandidate)
{
    return std::make_shared<const MVSegmentBeatTrackingResult>(bpm, beatConfidence, meterConfidence, ambiguityScore,
        totalConfidence, meterNumerator, downbeatConsistency, std::move(beatTimesData), std::move(sourceCandidate));
}

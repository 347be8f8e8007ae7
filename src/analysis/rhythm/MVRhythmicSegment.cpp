/*
 * Builds the record of one analysis window and limits its measures on the way in. Index and sample
 * positions are stored as given; times and measures pass through two different filters, which
 * treat NaN differently.
 */
#include "analysis/rhythm/MVRhythmicSegment.h"

#include <cmath>

namespace {

// Floors at 0 but lets NaN through, as the record has always done.
double floorAtZero(double value)
{
    // NaN fails the comparison and so is returned as it is.
    return value < 0 ? 0.0 : value;
}

} // namespace

double MVSegmentSelectorClampUnit(double value)
{
    // Tested first because NaN would fail both comparisons below and come out as NaN. It also
    // makes +∞ give 0 rather than 1, while 1.3 gives 1.
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return value < 0 ? 0.0 : (value > 1 ? 1.0 : value);
}

MVRhythmicSegment::MVRhythmicSegment(uint64_t index, uint64_t startSampleIndex, uint64_t sampleCount, double startTime,
    double duration, double suitabilityScore, double onsetDensity, double periodicityStrength,
    double modulationStrength)
    : m_index(index)
    , m_startSampleIndex(startSampleIndex)
    , m_sampleCount(sampleCount)
    , m_startTime(floorAtZero(startTime))
    , m_duration(floorAtZero(duration))
    , m_suitabilityScore(MVSegmentSelectorClampUnit(suitabilityScore))
    , m_onsetDensity(MVSegmentSelectorClampUnit(onsetDensity))
    , m_periodicityStrength(MVSegmentSelectorClampUnit(periodicityStrength))
    , m_modulationStrength(MVSegmentSelectorClampUnit(modulationStrength))
{
}

std::shared_ptr<const MVRhythmicSegment> MVRhythmicSegment::create(uint64_t index, uint64_t startSampleIndex,
    uint64_t sampleCount, double startTime, double duration, double suitabilityScore, double onsetDensity,
    double periodicityStrength, double modulationStrength)
{
    return std::make_shared<const MVRhythmicSegment>(index, startSampleIndex, sampleCount, startTime, duration,
        suitabilityScore, onsetDensity, periodicityStrength, modulationStrength);
}

#pragma once

// One analysis window of a track chosen by the segment selector: where it lies and how well
// it is expected to show the beat. Immutable; shared between threads as
// std::shared_ptr<const MVRhythmicSegment>.

#include <cstdint>
#include <memory>

// The segment selector's unit clamp: NaN and ±∞ give 0, anything else is limited to 0..1.
double MVSegmentSelectorClampUnit(double value);

class MVRhythmicSegment {
public:
    // `startTime` and `duration` are floored at 0 (NaN passes unchanged); the four measures
    // go through the unit clamp.
    MVRhythmicSegment(uint64_t index, uint64_t startSampleIndex, uint64_t sampleCount, double startTime,
        double duration, double suitabilityScore, double onsetDensity, double periodicityStrength,
        double modulationStrength);

    static std::shared_ptr<const MVRhythmicSegment> create(uint64_t index, uint64_t startSampleIndex,
        uint64_t sampleCount, double startTime, double duration, double suitabilityScore, double onsetDensity,
        double periodicityStrength, double modulationStrength);

    // Creation order over the whole track, kept through selection (so selected indices may have gaps).
    uint64_t index() const { return m_index; }
    uint64_t startSampleIndex() const { return m_startSampleIndex; }
    uint64_t sampleCount() const { return m_sampleCount; }
    double startTime() const { return m_startTime; }
    double duration() const { return m_duration; }
    double suitabilityScore() const { return m_suitabilityScore; }
    double onsetDensity() const { return m_onsetDensity; }
    double periodicityStrength() const { return m_periodicityStrength; }
    double modulationStrength() const { return m_modulationStrength; }

private:
    uint64_t m_index;
    uint64_t m_startSampleIndex;
    uint64_t m_sampleCount;
    double m_startTime;
    double m_duration;
    double m_suitabilityScore;
    double m_onsetDensity;
    double m_periodicityStrength;
    double m_modulationStrength;
};

using MVRhythmicSegmentPtr = std::shared_ptr<const MVRhythmicSegment>;

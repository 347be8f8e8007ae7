#pragma once

// Everything the tempo stages know about one segment along one analysis route: the route's
// bands, fused curves, local tempo and pulse curves and summary figures. Immutable; arrays
// and lists are copied, the segment is shared. Shared between threads as
// std::shared_ptr<const MVSegmentRhythmFeatures>.

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/rhythm/MVRhythmBandFeatures.h"
#include "analysis/rhythm/MVRhythmicSegment.h"

class MVSegmentRhythmFeatures {
public:
    // `frameCount` is the length of `fusedActivationData`. `onsetDensity`, `periodicityStrength`
    // and `localTempoStability` go through the unit clamp; `frameRate` and `dominantLocalBPM`
    // are stored unchanged. Null entries of `bandFeatures` are dropped.
    MVSegmentRhythmFeatures(MVRhythmicSegmentPtr segment, double frameRate,
        std::vector<MVRhythmBandFeaturesPtr> bandFeatures, std::vector<float> fusedActivationData,
        std::vector<float> fusedAccentData, std::vector<double> localTempoCurveData,
        std::vector<float> localPulseCurveData, double onsetDensity, double periodicityStrength,
        double dominantLocalBPM, double localTempoStability);

    static std::shared_ptr<const MVSegmentRhythmFeatures> create(MVRhythmicSegmentPtr segment, double frameRate,
        std::vector<MVRhythmBandFeaturesPtr> bandFeatures, std::vector<float> fusedActivationData,
        std::vector<float> fusedAccentData, std::vector<double> localTempoCurveData,
        std::vector<float> localPulseCurveData, double onsetDensity, double periodicityStrength,
        double dominantLocalBPM, double localTempoStability);

    const MVRhythmicSegmentPtr& segment() const { return m_segment; }
    uint64_t frameCount() const { return m_fusedActivationData.size(); }
    // Frames per second of every curve: sample rate / 128.
    double frameRate() const { return m_frameRate; }
    const std::vector<MVRhythmBandFeaturesPtr>& bandFeatures() const { return m_bandFeatures; }
    const std::vector<float>& fusedActivationData() const { return m_fusedActivationData; }
    const std::vector<float>& fusedAccentData() const { return m_fusedAccentData; }
    // BPM per frame, 0 where no tempo was found; empty when no local pulse estimate was made.
    const std::vector<double>& localTempoCurveData() const { return m_localTempoCurveData; }
    // Pulse strength per frame, 0..1; empty when no local pulse estimate was made.
    const std::vector<float>& localPulseCurveData() const { return m_localPulseCurveData; }
    double onsetDensity() const { return m_onsetDensity; }
    double periodicityStrength() const { return m_periodicityStrength; }
    // 0 when no local pulse estimate was made.
    double dominantLocalBPM() const { return m_dominantLocalBPM; }
    double localTempoStability() const { return m_localTempoStability; }

private:
    MVRhythmicSegmentPtr m_segment;
    double m_frameRate;
    std::vector<MVRhythmBandFeaturesPtr> m_bandFeatures;
    std::vector<float> m_fusedActivationData;
    std::vector<float> m_fusedAccentData;
    std::vector<double> m_localTempoCurveData;
    std::vector<float> m_localPulseCurveData;
    double m_onsetDensity;
    double m_periodicityStrength;
    double m_dominantLocalBPM;
    double m_localTempoStability;
};

using MVSegmentRhythmFeaturesPtr = std::shared_ptr<const MVSegmentRhythmFeatures>;

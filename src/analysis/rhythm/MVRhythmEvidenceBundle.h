#pragma once

// The bands of one signal fused into one activation and one accent curve, with the fused
// activation's periodicity strength and pulse salience. Immutable; arguments are copied.
// Shared between threads as std::shared_ptr<const MVRhythmEvidenceBundle>.

#include <memory>
#include <vector>

#include "analysis/rhythm/MVRhythmBandFeatures.h"

class MVRhythmEvidenceBundle {
public:
    // Null entries of `bandFeatures` are dropped; the two strengths go through the unit clamp.
    MVRhythmEvidenceBundle(std::vector<MVRhythmBandFeaturesPtr> bandFeatures, std::vector<float> fusedActivationData,
        std::vector<float> fusedAccentData, double periodicityStrength, double pulseSalience);

    static std::shared_ptr<const MVRhythmEvidenceBundle> create(std::vector<MVRhythmBandFeaturesPtr> bandFeatures,
        std::vector<float> fusedActivationData, std::vector<float> fusedAccentData, double periodicityStrength,
        double pulseSalience);

    // In the extractor's fixed band order.
    const std::vector<MVRhythmBandFeaturesPtr>& bandFeatures() const { return m_bandFeatures; }
    const std::vector<float>& fusedActivationData() const { return m_fusedActivationData; }
    const std::vector<float>& fusedAccentData() const { return m_fusedAccentData; }
    double periodicityStrength() const { return m_periodicityStrength; }
    double pulseSalience() const { return m_pulseSalience; }

private:
    std::vector<MVRhythmBandFeaturesPtr> m_bandFeatures;
    std::vector<float> m_fusedActivationData;
    std::vector<float> m_fusedAccentData;
    double m_periodicityStrength;
    double m_pulseSalience;
};

using MVRhythmEvidenceBundlePtr = std::shared_ptr<const MVRhythmEvidenceBundle>;

// Drops null entries so that readers of a record never meet one.
std::vector<MVRhythmBandFeaturesPtr> MVRhythmBandFeaturesWithoutNulls(std::vector<MVRhythmBandFeaturesPtr> bands);

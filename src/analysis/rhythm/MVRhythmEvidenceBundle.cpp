/*
 * Assembles the fused record of one signal. The constructor filters the band list and limits the
 * two strengths, but takes the fused curves as they come and does not recompute them when a null
 * band is dropped.
 */
#include "analysis/rhythm/MVRhythmEvidenceBundle.h"

#include <algorithm>

#include "analysis/rhythm/MVMultiBandCurveShaping.h"

std::vector<MVRhythmBandFeaturesPtr> MVRhythmBandFeaturesWithoutNulls(std::vector<MVRhythmBandFeaturesPtr> bands)
{
    // Removal keeps the order of the remaining entries, so A, null, B becomes A, B.
    bands.erase(std::remove(bands.begin(), bands.end(), nullptr), bands.end());
    return bands;
}

MVRhythmEvidenceBundle::MVRhythmEvidenceBundle(std::vector<MVRhythmBandFeaturesPtr> bandFeatures,
    std::vector<float> fusedActivationData, std::vector<float> fusedAccentData, double periodicityStrength,
    double pulseSalience)
    : m_bandFeatures(MVRhythmBandFeaturesWithoutNulls(std::move(bandFeatures)))
    , m_fusedActivationData(std::move(fusedActivationData))
    , m_fusedAccentData(std::move(fusedAccentData))
    , m_periodicityStrength(MVMultiBandClampUnit(periodicityStrength))
    , m_pulseSalience(MVMultiBandClampUnit(pulseSalience))
{
}

std::shared_ptr<const MVRhythmEvidenceBundle> MVRhythmEvidenceBundle::create(
    std::vector<MVRhythmBandFeaturesPtr> bandFeatures, std::vector<float> fusedActivationData,
    std::vector<float> fusedAccentData, double periodicityStrength, double pulseSalience)
{
    // Moving hands the vectors over without copying them; the band records themselves stay shared
    // through their pointers.
    return std::make_shared<const MVRhythmEvidenceBundle>(std::move(bandFeatures), std::move(fusedActivationData),
        std::move(fusedAccentData), periodicityStrength, pulseSalience);
}

/*
 * Takes a segment's curves and figures by value and moves them into an immutable object, so a
 * caller that passes temporaries or moved vectors pays for no copy of the arrays. Input is
 * normalised once, on construction, and later readers can rely on it without further checks of
 * their own.
 */
#include "analysis/rhythm/MVSegmentRhythmFeatures.h"

#include "analysis/rhythm/MVMultiBandCurveShaping.h"
#include "analysis/rhythm/MVRhythmEvidenceBundle.h"

// The lengths of the curves are not compared with each other. frameCount() follows the activation
// curve alone, so code indexing another curve must go by that vector's own size.
MVSegmentRhythmFeatures::MVSegmentRhythmFeatures(MVRhythmicSegmentPtr segment, double frameRate,
    std::vector<MVRhythmBandFeaturesPtr> bandFeatures, std::vector<float> fusedActivationData,
    std::vector<float> fusedAccentData, std::vector<double> localTempoCurveData, std::vector<float> localPulseCurveData,
    double onsetDensity, double periodicityStrength, double dominantLocalBPM, double localTempoStability)
    : m_segment(std::move(segment))
    , m_frameRate(frameRate)
    , m_bandFeatures(MVRhythmBandFeaturesWithoutNulls(std::move(bandFeatures)))
    , m_fusedActivationData(std::move(fusedActivationData))
    , m_fusedAccentData(std::move(fusedAccentData))
    , m_localTempoCurveData(std::move(localTempoCurveData))
    , m_localPulseCurveData(std::move(localPulseCurveData))
    , m_onsetDensity(MVMultiBandClampUnit(onsetDensity))
    , m_periodicityStrength(MVMultiBandClampUnit(periodicityStrength))
    , m_dominantLocalBPM(dominantLocalBPM)
    , m_localTempoStability(MVMultiBandClampUnit(localTempoStability))
{
}

std::shared_ptr<const MVSegmentRhythmFeatures> MVSegmentRhythmFeatures::create(MVRhythmicSegmentPtr segment,
    double frameRate, std::vector<MVRhythmBandFeaturesPtr> bandFeatures, std::vector<float> fusedActivationData,
    std::vector<float> fusedAccentData, std::vector<double> localTempoCurveData, std::vector<float> localPulseCurveData,
    double onsetDensity, double periodicityStrength, double dominantLocalBPM, double localTempoStability)
{
    // The constructor does the clamping and null filtering, so objects built either way obey the
    // same rules.
    return std::make_shared<const MVSegmentRhythmFeatures>(std::move(segment), frameRate, std::move(bandFeatures),
        std::move(fusedActivationData), std::move(fusedAccentData), std::move(localTempoCurveData),
        std::move(localPulseCurveData), onsetDensity, periodicityStrength, dominantLocalBPM, localTempoStability);
}

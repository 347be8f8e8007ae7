/*
 * Builds the record of one band in a single step. The constructor moves the curves into the fields
 * without checking their lengths and limits the numbers as it stores them, so the getters can hand
 * out stored values with no checks of their own.
 */
#include "analysis/rhythm/MVRhythmBandFeatures.h"

#include <cmath>

#include "analysis/rhythm/MVMultiBandCurveShaping.h"

// Only the numbers are corrected: a weight of 2.5 stays 2.5 and -1 becomes 0, while the curves are
// stored exactly as passed.
MVRhythmBandFeatures::MVRhythmBandFeatures(std::string identifier, std::vector<float> activationData,
    std::vector<float> accentData, std::vector<double> periodicityData, double evidenceWeight,
    double activationStrength, double periodicityStrength, double pulseSalience)
    : m_identifier(std::move(identifier))
    , m_activationData(std::move(activationData))
    , m_accentData(std::move(accentData))
    , m_periodicityData(std::move(periodicityData))
    // A NaN or infinite weight would poison every fused curve it enters: it counts as none.
    , m_evidenceWeight(std::isfinite(evidenceWeight) && evidenceWeight > 0 ? evidenceWeight : 0.0)
    , m_activationStrength(MVMultiBandClampUnit(activationStrength))
    , m_periodicityStrength(MVMultiBandClampUnit(periodicityStrength))
    , m_pulseSalience(MVMultiBandClampUnit(pulseSalience))
{
}

std::shared_ptr<const MVRhythmBandFeatures> MVRhythmBandFeatures::create(std::string identifier,
    std::vector<float> activationData, std::vector<float> accentData, std::vector<double> periodicityData,
    double evidenceWeight, double activationStrength, double periodicityStrength, double pulseSalience)
{
    // The by-value parameters are moved on, so the curves are not copied a second time here.
    return std::make_shared<const MVRhythmBandFeatures>(std::move(identifier), std::move(activationData),
        std::move(accentData), std::move(periodicityData), evidenceWeight, activationStrength, periodicityStrength,
        pulseSalience);
}

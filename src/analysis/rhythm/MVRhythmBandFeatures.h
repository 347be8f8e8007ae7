#pragma once

// The rhythm evidence of one frequency band of one signal: its activation and accent curves
// (one 32-bit value per spectrogram frame), its periodicity profile on the tempo grid and
// three strengths. Immutable; arguments are copied, so changing the caller's arrays later
// changes nothing here. Shared between threads as std::shared_ptr<const MVRhythmBandFeatures>.

#include <memory>
#include <string>
#include <vector>

class MVRhythmBandFeatures {
public:
    // `evidenceWeight` below 0 (or not finite) becomes 0 and has no upper limit; the three
    // strengths go through the unit clamp.
    MVRhythmBandFeatures(std::string identifier, std::vector<float> activationData, std::vector<float> accentData,
        std::vector<double> periodicityData, double evidenceWeight, double activationStrength,
        double periodicityStrength, double pulseSalience);

    static std::shared_ptr<const MVRhythmBandFeatures> create(std::string identifier, std::vector<float> activationData,
        std::vector<float> accentData, std::vector<double> periodicityData, double evidenceWeight,
        double activationStrength, double periodicityStrength, double pulseSalience);

    // "<signal prefix>-<band name>", such as "mono-core-low".
    const std::string& identifier() const { return m_identifier; }
    // Onset activation normalised to 0..1.
    const std::vector<float>& activationData() const { return m_activationData; }
    // Smoothed, lifted accent, 0..1.
    const std::vector<float>& accentData() const { return m_accentData; }
    // 3,601 values in 0..1 on the tempo grid (all zero when the activation was too short or flat).
    const std::vector<double>& periodicityData() const { return m_periodicityData; }
    double evidenceWeight() const { return m_evidenceWeight; }
    double activationStrength() const { return m_activationStrength; }
    double periodicityStrength() const { return m_periodicityStrength; }
    double pulseSalience() const { return m_pulseSalience; }

private:
    std::string m_identifier;
    std::vector<float> m_activationData;
    std::vector<float> m_accentData;
    std::vector<double> m_periodicityData;
    double m_evidenceWeight;
    double m_activationStrength;
    double m_periodicityStrength;
    double m_pulseSalience;
};

using MVRhythmBandFeaturesPtr = std::shared_ptr<const MVRhythmBandFeatures>;

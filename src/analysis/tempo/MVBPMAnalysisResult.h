#pragma once

// The outcome of one tempo analysis as the rest of the program sees it: whether a tempo was
// found, the tempo and its display text, the confidences, the detected and preferred meter, the
// risk and drift notes, the analysis time and the engine version. Immutable: the constructor
// normalises every field; shared between threads as std::shared_ptr<const MVBPMAnalysisResult>.
// The tempo result cache stores it as a dictionary (a file format: keys and kinds are fixed).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVValue.h"

class MVBPMAnalysisResult {
public:
    // `bpm` is kept only with `hasBPM` and when finite and above 0 (else 0); the three
    // confidences become 0 when not finite and are clamped to 0..1; `ambiguityScore` becomes 1
    // when not finite and 0 below 0 (no upper limit); `globalGridResidual` and
    // `analysisDuration` become 0 when not finite or not above 0; negative meter numbers become
    // 0; `meterWasOverridden` holds only with a preferred numerator of at least 1 over a
    // positive denominator.
    // A result without a tempo has no detected meter (0 over 0) and its three confidences are 0:
    // they measure a tempo and its grid, and there is none to be confident of (its
    // `ambiguityScore` is 1). Its preferred meter stays: it is the choice the user analysed with.
    // Results stored by earlier versions with a meter or a confidence on a missing tempo read
    // back the same way.
    MVBPMAnalysisResult(bool hasBPM, double bpm, std::string bpmDisplayString, double confidence, double beatConfidence,
        double meterConfidence, double ambiguityScore, std::optional<std::string> riskLevel,
        std::optional<std::string> familyRelation, double globalGridResidual, int64_t detectedMeterNumerator,
        int64_t detectedMeterDenominator, int64_t preferredMeterNumerator, int64_t preferredMeterDenominator,
        bool meterWasOverridden, double analysisDuration, std::string algorithmVersion, bool tempoDriftSuspected,
        std::optional<std::string> tempoDriftMessage, std::optional<std::string> detailMessage);

    bool hasBPM() const { return m_hasBPM; }
    double bpm() const { return m_bpm; }
    const std::string& bpmDisplayString() const { return m_bpmDisplayString; }
    double confidence() const { return m_confidence; }
    double beatConfidence() const { return m_beatConfidence; }
    double meterConfidence() const { return m_meterConfidence; }
    double ambiguityScore() const { return m_ambiguityScore; }
    const std::optional<std::string>& riskLevel() const { return m_riskLevel; }
    const std::optional<std::string>& familyRelation() const { return m_familyRelation; }
    double globalGridResidual() const { return m_globalGridResidual; }
    int64_t detectedMeterNumerator() const { return m_detectedMeterNumerator; }
    int64_t detectedMeterDenominator() const { return m_detectedMeterDenominator; }
    int64_t preferredMeterNumerator() const { return m_preferredMeterNumerator; }
    int64_t preferredMeterDenominator() const { return m_preferredMeterDenominator; }
    bool meterWasOverridden() const { return m_meterWasOverridden; }
    double analysisDuration() const { return m_analysisDuration; }
    const std::string& algorithmVersion() const { return m_algorithmVersion; }
    bool tempoDriftSuspected() const { return m_tempoDriftSuspected; }
    const std::optional<std::string>& tempoDriftMessage() const { return m_tempoDriftMessage; }
    const std::optional<std::string>& detailMessage() const { return m_detailMessage; }

    // The archive: the twenty keys in their fixed order and kinds; empty or absent optional texts
    // and an empty display text are left out, "algorithmVersion" is always written.
    MVValue::Dictionary archive() const;
    // A result from an archive through the constructor (missing numbers 0, missing booleans
    // false, missing texts absent, a missing version ""); none when a text key holds another kind.
    static std::optional<MVBPMAnalysisResult> fromArchive(const MVValue::Dictionary& archive);
    // The archive keys in writing order.
    static const std::vector<std::string>& archiveKeys();

    // The archive as one value and back, the form the tempo result store keeps; none for a value
    // that is not a dictionary or not a result's archive.
    MVValue archivedValue() const { return MVValue(archive()); }
    static std::shared_ptr<const MVBPMAnalysisResult> resultWithArchivedValue(const MVValue& archive);

    bool operator==(const MVBPMAnalysisResult&) const = default;

private:
    bool m_hasBPM;
    double m_bpm;
    std::string m_bpmDisplayString;
    double m_confidence;
    double m_beatConfidence;
    double m_meterConfidence;
    double m_ambiguityScore;
    std::optional<std::string> m_riskLevel;
    std::optional<std::string> m_familyRelation;
    double m_globalGridResidual;
    int64_t m_detectedMeterNumerator;
    int64_t m_detectedMeterDenominator;
    int64_t m_preferredMeterNumerator;
    int64_t m_preferredMeterDenominator;
    bool m_meterWasOverridden;
    double m_analysisDuration;
    std::string m_algorithmVersion;
    bool m_tempoDriftSuspected;
    std::optional<std::string> m_tempoDriftMessage;
    std::optional<std::string> m_detailMessage;
};

using MVBPMAnalysisResultPtr = std::shared_ptr<const MVBPMAnalysisResult>;

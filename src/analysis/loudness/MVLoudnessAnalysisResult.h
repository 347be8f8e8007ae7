#pragma once

// The figures of one loudness measurement: integrated loudness, the short-term and momentary
// maxima, the true peak and the loudness range, with the wall-clock time the measurement took
// and the version of the algorithm that made them. An immutable value: the constructor
// normalises what it is given (see below), and the result is shared between threads as
// std::shared_ptr<const MVLoudnessAnalysisResult>. It is stored as an MVValue dictionary.

#include <memory>
#include <optional>
#include <string>

#include "platform/MVValue.h"

class MVLoudnessAnalysisResult {
public:
    // Without a measurement the five figures become 0. With one, a non-finite loudness or peak
    // becomes 0 (negative values stay) and a loudness range that is not finite and positive
    // becomes 0. A duration that is not finite and positive becomes 0. A missing version reads
    // as "".
    MVLoudnessAnalysisResult(bool hasMeasurement, double integratedLoudnessLUFS, double shortTermMaxLUFS,
        double momentaryMaxLUFS, double truePeakDBTP, double loudnessRangeLU, double analysisDuration,
        std::optional<std::string> algorithmVersion, std::optional<std::string> detailMessage);

    static std::shared_ptr<const MVLoudnessAnalysisResult> create(bool hasMeasurement, double integratedLoudnessLUFS,
        double shortTermMaxLUFS, double momentaryMaxLUFS, double truePeakDBTP, double loudnessRangeLU,
        double analysisDuration, std::optional<std::string> algorithmVersion,
        std::optional<std::string> detailMessage = std::nullopt);

    bool hasMeasurement() const { return m_hasMeasurement; }
    double integratedLoudnessLUFS() const { return m_integratedLoudnessLUFS; }
    double shortTermMaxLUFS() const { return m_shortTermMaxLUFS; }
    double momentaryMaxLUFS() const { return m_momentaryMaxLUFS; }
    double truePeakDBTP() const { return m_truePeakDBTP; }
    double loudnessRangeLU() const { return m_loudnessRangeLU; }
    // Wall-clock seconds.
    double analysisDuration() const { return m_analysisDuration; }
    const std::string& algorithmVersion() const { return m_algorithmVersion; }
    const std::optional<std::string>& detailMessage() const { return m_detailMessage; }

    // The archive: a dictionary with "hasMeasurement" (boolean), "integratedLoudnessLUFS",
    // "shortTermMaxLUFS", "momentaryMaxLUFS", "truePeakDBTP", "loudnessRangeLU",
    // "analysisDuration" (reals), "algorithmVersion" (string, always) and "detailMessage"
    // (string, only when present and not empty).
    MVValue archivedValue() const;
    // Reads an archive back through the constructor, so the same rules hold. A missing or
    // non-numeric number reads as 0 (NO), a missing or non-string text as absent. Nothing when
    // the value is not a dictionary.
    static std::shared_ptr<const MVLoudnessAnalysisResult> resultWithArchivedValue(const MVValue& archive);

    // A new instance with the same values.
    std::shared_ptr<const MVLoudnessAnalysisResult> copy() const;

    // Field by field; NaN never occurs after normalisation.
    bool operator==(const MVLoudnessAnalysisResult& other) const = default;

private:
    bool m_hasMeasurement;
    double m_integratedLoudnessLUFS;
    double m_shortTermMaxLUFS;
    double m_momentaryMaxLUFS;
    double m_truePeakDBTP;
    double m_loudnessRangeLU;
    double m_analysisDuration;
    std::string m_algorithmVersion;
    std::optional<std::string> m_detailMessage;
};

#pragma once

// What one key analysis found: the key (tonic and mode), how sure and how stable it is, whether
// the key changes within the track, the reference pitch of A and the tuning offset, the analysed
// stretch, the key timeline, how long the detection took, the algorithm version and the label.
// An immutable value: the constructor normalises what it is given (also when an archive is read
// back), and the result is shared between threads as std::shared_ptr<const MVKeyAnalysisResult>.
// It is stored as an MVValue dictionary.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/key/MVKeyTimelineSegment.h"
#include "platform/MVValue.h"

class MVKeyAnalysisResult {
public:
    // With a key: tonic clamped to 0..11; reference A kept when finite and > 0, else 0; tuning
    // kept when finite, else 0; trim start kept when finite and >= 0, else 0; trim end kept when
    // finite and >= the kept start, else the kept start; the segments as given.
    // Without a key: tonic MVNotFound, minor and modulation NO, reference A, tuning and trim
    // bounds 0, no segments.
    // Always: confidence and stability not finite give 0, else clamped to 0..1; a duration not
    // finite and > 0 gives 0; missing version and label read as ""; the detail may stay absent.
    MVKeyAnalysisResult(bool hasKey, int64_t tonicClass, bool isMinor, double confidence, double stability,
        bool hasModulation, double referenceAFrequency, double tuningOffset, double trimStartSeconds,
        double trimEndSeconds, MVKeyTimelineSegments timelineSegments, double analysisDuration,
        std::optional<std::string> algorithmVersion, std::optional<std::string> displayLabel,
        std::optional<std::string> detailMessage);

    static std::shared_ptr<const MVKeyAnalysisResult> create(bool hasKey, int64_t tonicClass, bool isMinor,
        double confidence, double stability, bool hasModulation, double referenceAFrequency, double tuningOffset,
        double trimStartSeconds, double trimEndSeconds, MVKeyTimelineSegments timelineSegments, double analysisDuration,
        std::optional<std::string> algorithmVersion, std::optional<std::string> displayLabel,
        std::optional<std::string> detailMessage = std::nullopt);

    bool hasKey() const { return m_hasKey; }
    int64_t tonicClass() const { return m_tonicClass; }
    bool isMinor() const { return m_isMinor; }
    double confidence() const { return m_confidence; }
    double stability() const { return m_stability; }
    bool hasModulation() const { return m_hasModulation; }
    double referenceAFrequency() const { return m_referenceAFrequency; }
    double tuningOffset() const { return m_tuningOffset; }
    double trimStartSeconds() const { return m_trimStartSeconds; }
    double trimEndSeconds() const { return m_trimEndSeconds; }
    const MVKeyTimelineSegments& timelineSegments() const { return m_timelineSegments; }
    // Wall-clock seconds of the detection.
    double analysisDuration() const { return m_analysisDuration; }
    const std::string& algorithmVersion() const { return m_algorithmVersion; }
    // The key's label and its relative key's, such as "A minor / C major".
    const std::string& displayLabel() const { return m_displayLabel; }
    const std::optional<std::string>& detailMessage() const { return m_detailMessage; }

    // The archive: a dictionary with "hasKey", "isMinor", "hasModulation" (booleans),
    // "tonicClass" (integer), "confidence", "stability", "referenceAFrequency", "tuningOffset",
    // "trimStartSeconds", "trimEndSeconds", "analysisDuration" (reals), "algorithmVersion" and
    // "displayLabel" (strings, always), "timelineSegments" (array of segment archives, only when
    // not empty) and "detailMessage" (string, only when not empty).
    MVValue archivedValue() const;
    // Through the constructor, so the same rules hold. A missing number reads as 0 (NO), a missing
    // text as absent, a missing or malformed segment list as none; an element that is not a
    // segment archive is skipped. Nothing when the value is not a dictionary.
    static std::shared_ptr<const MVKeyAnalysisResult> resultWithArchivedValue(const MVValue& archive);

    // A new instance with the same values (the segments themselves are shared).
    std::shared_ptr<const MVKeyAnalysisResult> copy() const;

    // Field by field, segments by value.
    bool operator==(const MVKeyAnalysisResult& other) const;

private:
    bool m_hasKey;
    int64_t m_tonicClass;
    bool m_isMinor;
    double m_confidence;
    double m_stability;
    bool m_hasModulation;
    double m_referenceAFrequency;
    double m_tuningOffset;
    double m_trimStartSeconds;
    double m_trimEndSeconds;
    MVKeyTimelineSegments m_timelineSegments;
    double m_analysisDuration;
    std::string m_algorithmVersion;
    std::string m_displayLabel;
    std::optional<std::string> m_detailMessage;
};

#pragma once

// One stretch of a track's key timeline: where it starts and ends, the detector's key class and
// its tonic and mode, how sure the detector was, and the labels of the key and its relative key.
// An immutable value, normalised by its constructor (also when read back from an archive), shared
// between threads as std::shared_ptr<const MVKeyTimelineSegment>.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVValue.h"

class MVKeyTimelineSegment {
public:
    // Start: finite and >= 0, else 0. End: finite and >= the kept start, else the kept start.
    // Class index: negative gives MVNotFound (no upper bound). Tonic clamped to 0..11.
    // Confidence: not finite gives 0, else clamped to 0..1. Missing labels read as "".
    MVKeyTimelineSegment(double startSeconds, double endSeconds, int64_t classIndex, int64_t tonicClass, bool isMinor,
        double confidence, std::optional<std::string> displayLabel, std::optional<std::string> relativeDisplayLabel);

    static std::shared_ptr<const MVKeyTimelineSegment> create(double startSeconds, double endSeconds,
        int64_t classIndex, int64_t tonicClass, bool isMinor, double confidence,
        std::optional<std::string> displayLabel = std::nullopt,
        std::optional<std::string> relativeDisplayLabel = std::nullopt);

    double startSeconds() const { return m_startSeconds; }
    double endSeconds() const { return m_endSeconds; }
    int64_t classIndex() const { return m_classIndex; }
    int64_t tonicClass() const { return m_tonicClass; }
    bool isMinor() const { return m_isMinor; }
    double confidence() const { return m_confidence; }
    const std::string& displayLabel() const { return m_displayLabel; }
    const std::string& relativeDisplayLabel() const { return m_relativeDisplayLabel; }

    // The archive: "startSeconds", "endSeconds", "confidence" (reals), "classIndex", "tonicClass"
    // (integers), "minor" (boolean), "displayLabel", "relativeDisplayLabel" (strings); all eight
    // always written.
    MVValue archivedValue() const;
    // Through the constructor; a missing number reads as 0 (NO), a missing text as "". Nothing
    // when the value is not a dictionary.
    static std::shared_ptr<const MVKeyTimelineSegment> segmentWithArchivedValue(const MVValue& archive);

    std::shared_ptr<const MVKeyTimelineSegment> copy() const;

    bool operator==(const MVKeyTimelineSegment& other) const = default;

private:
    double m_startSeconds;
    double m_endSeconds;
    int64_t m_classIndex;
    int64_t m_tonicClass;
    bool m_isMinor;
    double m_confidence;
    std::string m_displayLabel;
    std::string m_relativeDisplayLabel;
};

using MVKeyTimelineSegments = std::vector<std::shared_ptr<const MVKeyTimelineSegment>>;

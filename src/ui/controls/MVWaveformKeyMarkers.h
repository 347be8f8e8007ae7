#pragma once

// Key-change markers on the waveform strip: the marker value, the compact key names, the
// markers of a key analysis timeline, and where the overlay places lines and labels (pure
// geometry; the view measures and draws). Markers and the functions are usable on any thread;
// the layout is arithmetic only.
//
// The key analysis hands its timeline over as `MVWaveformKeyResult`: whether a key was found,
// whether it modulates, and the stretches in timeline order.

#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr double kMVWaveformKeyLabelInset = 4.0;
inline constexpr double kMVWaveformKeyLabelRightMargin = 3.0;
inline constexpr double kMVWaveformKeyLabelBottomMargin = 1.0;
inline constexpr double kMVWaveformKeyLabelCollisionMargin = 14.0;
inline constexpr double kMVWaveformKeyLineInset = 2.0;
inline constexpr double kMVWaveformKeyMarkerAlpha = 0.44;
inline constexpr double kMVWaveformKeyOverlayDisabledOpacity = 0.55;
inline constexpr double kMVWaveformKeyOverlayFadeDuration = 0.18; // seconds

struct MVWaveformKeyTimelineSegment {
    double startSeconds = 0;
    double endSeconds = 0;
    int64_t tonicClass = 0; // 0 = C
    bool isMinor = false;
};

struct MVWaveformKeyResult {
    bool hasKey = false;
    bool hasModulation = false;
    std::vector<MVWaveformKeyTimelineSegment> timelineSegments;
};

// Immutable. Markers have no value equality: compare the pointers.
class MVWaveformKeyModulationMarker {
public:
    // A start that is NaN, infinite or negative becomes 0.
    MVWaveformKeyModulationMarker(double startTime, std::string displayLabel, bool isSegmentStart);

    double startTime() const { return m_startTime; }
    const std::string& displayLabel() const { return m_displayLabel; }
    // The opening stretch: labelled, no line.
    bool isSegmentStart() const { return m_isSegmentStart; }

private:
    double m_startTime;
    std::string m_displayLabel;
    bool m_isSegmentStart;
};

using MVWaveformKeyModulationMarkerRef = std::shared_ptr<const MVWaveformKeyModulationMarker>;
using MVWaveformKeyModulationMarkers = std::vector<MVWaveformKeyModulationMarkerRef>;

// "C", "C#", "D", "Eb", …, lower case for a minor key; "" for a missing segment or a tonic
// class outside 0...11.
std::string MVWaveformCompactKeyLabelForTimelineSegment(const MVWaveformKeyTimelineSegment* segment);

// round(seconds × 10) as a signed integer, saturated at the integer's limits; nullopt for a
// value that is not finite.
std::optional<int64_t> MVWaveformTenthsOfSecond(double seconds);

// One marker per labelled stretch that has a finite, positive length; stretches of the same key
// that begin within the same tenth of a second give one. Empty without a key, without
// modulation or without a timeline.
MVWaveformKeyModulationMarkers MVWaveformMarkersForKeyResult(const MVWaveformKeyResult* result);

// One drawn marker: a line (unless it opens the timeline) and its label, in the content rect's
// own coordinates (origin top left).
struct MVWaveformPlacedKeyMarker {
    std::string label;
    bool hasLine = false;
    QRectF lineRect; // 1 wide, 2 clear of the top and the bottom
    QRectF labelRect; // integral, 1 above the bottom
};

// Measures a label in the overlay's font.
using MVWaveformKeyLabelMeasure = std::function<QSizeF(const std::string&)>;

// Lines and labels for a strip `size` showing `duration` seconds. Nothing for no markers, no
// duration or an empty strip. A label that would come within 14 points of an earlier one drops
// its whole marker.
std::vector<MVWaveformPlacedKeyMarker> MVWaveformLayoutKeyMarkers(const MVWaveformKeyModulationMarkers& markers,
    const QSizeF& size, double duration, const MVWaveformKeyLabelMeasure& measure);

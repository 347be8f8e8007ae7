/*
 * Builds key-change markers from an analysed timeline and places them on a strip. Segments are
 * filtered, labelled and stripped of duplicates first; the layout then turns each remaining start
 * time into a line and a label box, handling markers in the order given so that earlier labels win
 * the space. Text size comes from the caller's measure function, which keeps fonts out of this
 * code.
 */
#include "ui/controls/MVWaveformKeyMarkers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace {

// Indexed directly by tonic class, so the 12 entries have to agree with the 0 to 11 check made
// before the lookup.
constexpr std::array<const char*, 12> kPitchClassNames
    = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};

} // namespace

MVWaveformKeyModulationMarker::MVWaveformKeyModulationMarker(
    double startTime, std::string displayLabel, bool isSegmentStart)
    : m_startTime(std::isfinite(startTime) && startTime >= 0 ? startTime : 0)
    , m_displayLabel(std::move(displayLabel))
    , m_isSegmentStart(isSegmentStart)
{
}

std::string MVWaveformCompactKeyLabelForTimelineSegment(const MVWaveformKeyTimelineSegment* segment)
{
    if (segment == nullptr || segment->tonicClass < 0 || segment->tonicClass > 11) {
        return {};
    }
    std::string label = kPitchClassNames[static_cast<size_t>(segment->tonicClass)];
    if (segment->isMinor) {
        for (char& c : label) {
            // The cast to unsigned char is needed because std::tolower is undefined for negative
            // values. "Eb" becomes "eb", and "#" is unchanged.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return label;
}

std::optional<int64_t> MVWaveformTenthsOfSecond(double seconds)
{
    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    double tenths = std::round(seconds * 10); // half away from zero
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // Casting an out-of-range double to int64_t is undefined, so both limits are tested first. The
    // lower test is strict because -2^63 itself fits.
    if (!(tenths < kLimit)) {
        return std::numeric_limits<int64_t>::max();
    }
    if (tenths < -kLimit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(tenths);
}

MVWaveformKeyModulationMarkers MVWaveformMarkersForKeyResult(const MVWaveformKeyResult* result)
{
    MVWaveformKeyModulationMarkers markers;
    if (result == nullptr || !result->hasKey || !result->hasModulation || result->timelineSegments.empty()) {
        return markers;
    }
    std::set<std::pair<int64_t, std::string>> seen;
    for (size_t i = 0; i < result->timelineSegments.size(); ++i) {
        const MVWaveformKeyTimelineSegment& segment = result->timelineSegments[i];
        if (!std::isfinite(segment.startSeconds) || !std::isfinite(segment.endSeconds)
            || !(segment.endSeconds > segment.startSeconds)) {
            continue;
        }
        std::string label = MVWaveformCompactKeyLabelForTimelineSegment(&segment);
        if (label.empty()) {
            continue;
        }
        std::optional<int64_t> tenths = MVWaveformTenthsOfSecond(segment.startSeconds);
        // Starts of 12.31 and 12.34 s both round to 123 tenths, so two "G" segments there give one
        // marker, while a "G" and a "D" give two. The set covers the whole timeline, not just
        // neighbouring segments.
        if (!tenths || !seen.emplace(*tenths, label).second) {
            continue;
        }
        // The opening flag follows the position in the timeline, not in the output: if the first
        // segment was skipped, no marker is flagged and all of them get lines. The set holds its
        // own copy of the label, so moving it here is fine.
        markers.push_back(
            std::make_shared<const MVWaveformKeyModulationMarker>(segment.startSeconds, std::move(label), i == 0));
    }
    return markers;
}

std::vector<MVWaveformPlacedKeyMarker> MVWaveformLayoutKeyMarkers(const MVWaveformKeyModulationMarkers& markers,
    const QSizeF& size, double duration, const MVWaveformKeyLabelMeasure& measure)
{
    std::vector<MVWaveformPlacedKeyMarker> placed;
    double w = size.width();
    double h = size.height();
    if (markers.empty() || !(duration > 0) || !std::isfinite(duration) || !(w > 0) || !(h > 0) || !measure) {
        return placed;
    }
    for (const MVWaveformKeyModulationMarkerRef& marker : markers) {
        if (!marker || marker->displayLabel().empty()) {
            continue;
        }
        // A marker that starts beyond the duration is pinned to the right edge rather than
        // dropped.
        double t = std::clamp(marker->startTime(), 0.0, duration);
        // At 50 s of 200 on a 300-wide strip, x is 75.
        double x = std::floor(w * t / duration);
        QSizeF labelSize = measure(marker->displayLabel());
        double labelWidth = std::ceil(std::max(labelSize.width(), 0.0));
        double labelHeight = std::ceil(std::max(labelSize.height(), 0.0));
        // The label prefers to sit 4 right of the line and slides left near the end: on a 300-wide
        // strip a 20-wide label at x 290 starts at 277, not 294. The outer max keeps a label wider
        // than the strip at the left edge.
        double labelX = std::max(
            std::min(x + kMVWaveformKeyLabelInset, w - labelSize.width() - kMVWaveformKeyLabelRightMargin), 0.0);
        // Integral: the origin down, the far edge up.
        double left = std::floor(labelX);
        double right = std::ceil(labelX + labelWidth);
        double bottom = h - kMVWaveformKeyLabelBottomMargin;
        QRectF labelRect(left, bottom - labelHeight, right - left, labelHeight);
        // The margin widens earlier labels sideways only. After a label spanning 79 to 99, one
        // starting at 112 collides and one starting at 113 fits, since touching edges do not
        // intersect.
        bool collides = std::any_of(placed.begin(), placed.end(), [&](const MVWaveformPlacedKeyMarker& other) {
            return labelRect.intersects(other.labelRect.adjusted(
                -kMVWaveformKeyLabelCollisionMargin, 0, kMVWaveformKeyLabelCollisionMargin, 0));
        });
        if (collides) {
            continue;
        }
        MVWaveformPlacedKeyMarker item;
        item.label = marker->displayLabel();
        item.hasLine = !marker->isSegmentStart();
        // The half-point shift centres the 1-wide line on x, and the max keeps it at least 1 high
        // on a very low strip.
        item.lineRect = QRectF(x - 0.5, kMVWaveformKeyLineInset, 1, std::max(h - 2 * kMVWaveformKeyLineInset, 1.0));
        item.labelRect = labelRect;
        placed.push_back(std::move(item));
    }
    return placed;
}

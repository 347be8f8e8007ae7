/*
 * Turns per-frame channel levels into the waveform's filled outline and computes the rectangles,
 * widths and timing used around it. MVWaveformCreatePath joins the steps: it counts frames, picks
 * a column count, lays out the bands, reduces each channel to column heights and appends one
 * closed outline per band to a single path. Many guards are written as a negated "greater than" so
 * that NaN takes the empty branch too.
 */
#include "ui/controls/MVWaveformGeometry.h"

#include <algorithm>
#include <cmath>

double MVWaveformClampedProgress(double value)
{
    if (!(value > 0)) {
        return 0;
    }
    return value > 1 ? 1 : value;
}

double MVWaveformSanitizedDuration(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0) {
        return 0;
    }
    return seconds;
}

int64_t MVWaveformNormalizedChannelLayout(int64_t layout)
{
    return (layout == 1 || layout == 2) ? layout : 0;
}

QRectF MVWaveformContentRect(const QRectF& bounds)
{
    QRectF inset = bounds.adjusted(
        kMVWaveformContentInset, kMVWaveformContentInset, -kMVWaveformContentInset, -kMVWaveformContentInset);
    // An 11-high strip would leave 7 after the inset and so keeps its full bounds; a 12-high one
    // leaves exactly 8 and is inset.
    if (inset.height() < kMVWaveformMinimumInsetHeight) {
        return bounds;
    }
    return inset;
}

size_t MVWaveformFrameCount(size_t floatCount, int64_t layout)
{
    return floatCount / (layout == 1 ? 2 : 1);
}

size_t MVWaveformColumnCount(size_t frameCount, double contentWidth, double scale)
{
    if (frameCount == 0 || !(contentWidth > 0) || !std::isfinite(contentWidth)) {
        return 0;
    }
    // A scale below 1, or one that is not finite, counts as 1, so there is at least one column per
    // point of width.
    double effectiveScale = std::isfinite(scale) ? std::max(scale, 1.0) : 1.0;
    double pixels = std::max(1.0, std::ceil(contentWidth * effectiveScale));
    // Comparing as doubles before the cast keeps a huge width from overflowing size_t. A width of
    // 300 at scale 2 asks for 600 columns, but 500 frames give only 500.
    if (pixels >= static_cast<double>(frameCount)) {
        return frameCount;
    }
    return static_cast<size_t>(pixels);
}

std::vector<double> MVWaveformFillHeights(const float* values, size_t valueCount, size_t channelIndex,
    size_t channelCount, size_t columnCount, double maxHalfHeight)
{
    // The result has columnCount entries even for unusable input, which then gives a flat line at
    // zero height.
    std::vector<double> heights(columnCount, 0.0);
    if (values == nullptr || channelCount == 0 || channelIndex >= channelCount) {
        return heights;
    }
    size_t frames = valueCount / channelCount;
    if (frames == 0 || columnCount == 0) {
        return heights;
    }
    double f = static_cast<double>(frames);
    double c = static_cast<double>(columnCount);
    for (size_t i = 0; i < columnCount; ++i) {
        // Each column's end is computed by the same formula as the next one's start, so the ranges
        // neither overlap nor leave gaps while columns do not outnumber frames. Ten frames in 4
        // columns split at 0, 2, 5, 7 and 10.
        auto start = static_cast<size_t>(std::floor(static_cast<double>(i) * f / c));
        auto end = static_cast<size_t>(std::floor(static_cast<double>(i + 1) * f / c));
        // With more columns than frames a range can come out empty; it then takes the single frame
        // at its start. Two frames in 4 columns read frames 0, 0, 1 and 1.
        if (start >= end) {
            end = std::min(start + 1, frames);
        }
        float peak = 0;
        for (size_t frame = start; frame < end; ++frame) {
            float value = values[channelIndex + channelCount * frame];
            if (!std::isfinite(value)) {
                continue;
            }
            // Negative samples count as 0, not by magnitude, so the input is expected to hold
            // levels rather than signed audio.
            peak = std::max(peak, std::clamp(value, 0.0f, 1.0f));
        }
        // A peak of 0.001 is flattened to 0, while 0.5 with a half height of 19 gives 9.5.
        heights[i] = peak <= kMVWaveformSilenceThreshold ? 0.0 : static_cast<double>(peak) * maxHalfHeight;
    }
    return heights;
}

void MVWaveformAppendBand(QPainterPath& path, const QRectF& band, const std::vector<double>& heights)
{
    size_t n = heights.size();
    if (n == 0 || !(band.width() > 0) || !(band.height() > 0)) {
        return;
    }
    // The first column sits on the band's left edge and the last on its right, hence n - 1 steps.
    // A single column uses 1 to avoid dividing 0 by 0.
    double denominator = static_cast<double>(std::max<size_t>(n - 1, 1));
    double centre = band.y() + 0.5 * band.height();
    auto xAt = [&](size_t j) { return band.x() + (static_cast<double>(j) / denominator) * band.width(); };
    // Upward on screen is toward smaller y.
    path.moveTo(xAt(0), centre - heights[0]);
    for (size_t j = 1; j < n; ++j) {
        path.lineTo(xAt(j), centre - heights[j]);
    }
    // The lower edge runs back from right to left so that closing the path joins it to the start.
    // Testing j before decrementing lets the unsigned index reach 0 without wrapping.
    for (size_t j = n; j-- > 0;) {
        path.lineTo(xAt(j), centre + heights[j]);
    }
    path.closeSubpath();
}

MVWaveformBandLayout MVWaveformBandLayoutForRect(const QRectF& rect, int64_t layout)
{
    MVWaveformBandLayout bands;
    if (layout != 1) {
        bands.upperBand = rect;
        // A 40-high mono band allows 19 each way, which leaves a point clear at top and bottom;
        // the 0.35 floor keeps the half height positive in tiny rects.
        bands.maxHalfHeight = std::max(std::floor(0.5 * rect.height()) - 1.0, 0.35);
        return bands;
    }
    // A 41-high rect at y 0 gives two bands of 19: the lower spans 22 to 41, the upper 1 to 20,
    // and each allows a half height of 8.5.
    double bandHeight = std::max(std::floor((rect.height() - kMVWaveformStereoBandGap) * 0.5), 3.0);
    // Both bands are laid from the bottom edge, so an odd height leaves its spare point on top.
    double bottom = rect.y() + rect.height();
    bands.lowerBand = QRectF(rect.x(), bottom - bandHeight, rect.width(), bandHeight);
    bands.upperBand = QRectF(rect.x(), bottom - 2 * bandHeight - kMVWaveformStereoBandGap, rect.width(), bandHeight);
    bands.maxHalfHeight = std::max(std::floor(0.5 * bandHeight) - 0.5, 0.35);
    return bands;
}

std::optional<QPainterPath> MVWaveformCreatePath(
    const float* values, size_t valueCount, int64_t layout, const QRectF& rect, double scale)
{
    size_t channels = layout == 1 ? 2 : 1;
    size_t frames = MVWaveformFrameCount(valueCount, layout);
    if (values == nullptr || frames == 0 || !(rect.width() > 0) || !(rect.height() > 0)) {
        return std::nullopt;
    }
    size_t columns = MVWaveformColumnCount(frames, rect.width(), scale);
    size_t usable = frames * channels; // a trailing partial frame is ignored
    MVWaveformBandLayout bands = MVWaveformBandLayoutForRect(rect, layout);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    MVWaveformAppendBand(
        path, bands.upperBand, MVWaveformFillHeights(values, usable, 0, channels, columns, bands.maxHalfHeight));
    if (bands.lowerBand) {
        MVWaveformAppendBand(
            path, *bands.lowerBand, MVWaveformFillHeights(values, usable, 1, channels, columns, bands.maxHalfHeight));
    }
    return path;
}

double MVWaveformPlayedWidth(double contentWidth, double progress, double loadingProgress)
{
    if (!(contentWidth > 0) || !std::isfinite(contentWidth)) {
        return 0;
    }
    double p = MVWaveformClampedProgress(std::min(progress, loadingProgress));
    // std::min returns progress when only loadingProgress is NaN, so the clamp alone would miss
    // that case.
    if (std::isnan(progress) || std::isnan(loadingProgress)) {
        p = 0;
    }
    return std::floor(contentWidth * p);
}

double MVWaveformLoadingWidth(double progress, double totalWidth)
{
    double p = MVWaveformClampedProgress(progress);
    if (!(totalWidth > 0) || !std::isfinite(totalWidth) || !(p > 0)) {
        return 0;
    }
    double width = std::floor(totalWidth * p);
    // At 0.001 of a 200-wide strip the floor gives 0, so one point is shown to signal that loading
    // has begun. The final min matters when the total itself is narrower than 1.
    if (width == 0) {
        width = 1;
    }
    return std::min(width, totalWidth);
}

QRectF MVWaveformBarRect(const QRectF& contentRect)
{
    // Mirrors floor(y + h/2 − 2) measured from the bottom.
    double fromBottom = std::floor(contentRect.height() / 2 - kMVWaveformBarHeight / 2);
    // In a 45-high rect at y 0, fromBottom is 20 and the top lands at 21, so the odd point goes
    // above the bar.
    double top = contentRect.y() + contentRect.height() - fromBottom - kMVWaveformBarHeight;
    return QRectF(contentRect.x(), top, contentRect.width(), kMVWaveformBarHeight);
}

double MVWaveformSeekTransitionDuration(double fromProgress, double toProgress)
{
    double from = MVWaveformClampedProgress(fromProgress);
    double to = MVWaveformClampedProgress(toProgress);
    // The square root makes short jumps take relatively longer: a move of 0.25 lasts 0.185 s, a
    // full-width one 0.26 s, and no move at all 0.11 s.
    return std::sqrt(std::abs(to - from)) * 0.15 + 0.11;
}

QEasingCurve MVWaveformSeekTransitionEasing()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The curve starts implicitly at (0, 0), and its last segment has to end at (1, 1) for the
    // easing to finish on the target.
    curve.addCubicBezierSegment(QPointF(0.18, 0.88), QPointF(0.24, 1.0), QPointF(1.0, 1.0));
    return curve;
}

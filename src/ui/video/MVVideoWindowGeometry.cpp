/*
 * Works out the video window's geometry as plain calculations that share no state: where the
 * picture sits in its view, how many pixels it covers, which frame the window takes for a new
 * video, and where the title buttons go. Unusable sizes raise no error but give a fallback: the
 * whole bounds, zero pixels, no new frame or a standard button size. Tests such as !(w > 0) catch
 * NaN as well as zero and negative values.
 */
#include "ui/video/MVVideoWindowGeometry.h"

#include <algorithm>
#include <cmath>

// The smaller of the two scales makes both sides fit, and the rest is split evenly: 1920x1080 in
// 960x600 scales by 0.5 to 960x540, with 30 above and below.
QRectF MVVideoAspectFitRect(MVVideoSize content, const QRectF& bounds)
{
    const double w = std::isfinite(content.width) ? std::max(content.width, 0.0) : 0.0;
    const double h = std::isfinite(content.height) ? std::max(content.height, 0.0) : 0.0;
    const double bw = bounds.width();
    const double bh = bounds.height();
    if (!(w > 0) || !(h > 0) || !(bw > 0) || !(bh > 0)) {
        return bounds;
    }
    // Nearly equal shapes fill the bounds and so avoid hairline bars: 1920x1080 in 1366x768
    // differs by about 0.0009.
    if (std::abs(bw / bh - w / h) <= 0.0015) {
        return bounds;
    }
    const double scale = std::min(bw / w, bh / h);
    const double fittedWidth = std::round(w * scale);
    const double fittedHeight = std::round(h * scale);
    return {std::round(bounds.x() + bw / 2 - fittedWidth / 2), std::round(bounds.y() + bh / 2 - fittedHeight / 2),
        fittedWidth, fittedHeight};
}

MVVideoSize MVVideoPresentationPixelSize(QSizeF layerSize, double scale)
{
    const double factor = std::isfinite(scale) ? std::max(scale, 1.0) : 1.0;
    // Rounds down to whole pixels: 333.5 points at scale 1.5 are 500.25, giving 500.
    const auto pixels
        = [factor](double points) { return std::isfinite(points) && points > 0 ? std::floor(points * factor) : 0.0; };
    return {pixels(layerSize.width()), pixels(layerSize.height())};
}

// Keeps the current content width and derives the height from the video's shape. No value means
// that the window should stay as it is.
std::optional<QRectF> MVVideoWindowFrameForVideoContentSize(
    MVVideoSize naturalSize, QSizeF currentContentSize, const QRectF& currentFrame, const QRectF& visibleFrame)
{
    const double w = naturalSize.width;
    const double h = naturalSize.height;
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) {
        return std::nullopt;
    }
    double startWidth = currentContentSize.width();
    if (!(currentContentSize.width() > 0) || !(currentContentSize.height() > 0)) {
        startWidth = w;
    }
    double width = std::max(startWidth, MVVideoWindowMinimumWidth);
    double height = width * h / w;
    if (height < MVVideoWindowMinimumHeight) {
        height = MVVideoWindowMinimumHeight;
        width = MVVideoWindowMinimumHeight * w / h;
    }
    double largestWidth = visibleFrame.width() - MVVideoWindowScreenMargin;
    if (!(largestWidth > MVVideoWindowMinimumWidth)) {
        largestWidth = MVVideoWindowMinimumWidth;
    }
    double largestHeight = visibleFrame.height() - MVVideoWindowScreenMargin;
    if (!(largestHeight > MVVideoWindowMinimumHeight)) {
        largestHeight = MVVideoWindowMinimumHeight;
    }
    // The screen limits come after the minimums and win over them, so a very wide picture may end
    // up below the minimum height with its shape kept.
    if (height > largestHeight) {
        height = largestHeight;
        width = height * w / h;
    }
    if (width > largestWidth) {
        width = largestWidth;
        height = width * h / w;
    }
    width = std::floor(width);
    height = std::floor(height);
    if (std::abs(width - currentFrame.width()) <= MVVideoWindowFrameChangeThreshold
        && std::abs(height - currentFrame.height()) <= MVVideoWindowFrameChangeThreshold) {
        return std::nullopt;
    }
    const QPointF centre = currentFrame.center();
    double x = std::round(centre.x() - width / 2);
    double y = std::round(centre.y() - height / 2);
    if (!visibleFrame.isEmpty()) {
        // The window stays centred on its old middle unless that would push it past an edge. The
        // inner max pins a window larger than the screen to the left, and likewise to the top
        // below.
        x = std::round(std::min(std::max(x, visibleFrame.left()),
            std::max(visibleFrame.left(), visibleFrame.left() + visibleFrame.width() - width)));
        y = std::round(std::min(std::max(y, visibleFrame.top()),
            std::max(visibleFrame.top(), visibleFrame.top() + visibleFrame.height() - height)));
    }
    return QRectF(x, y, width, height);
}

std::vector<QRectF> MVVideoTrafficLightButtonRects(const std::vector<QSizeF>& buttonSizes, QSizeF* holderSize)
{
    std::vector<QRectF> rects;
    double cursor = 0;
    double tallest = 0;
    for (QSizeF size : buttonSizes) {
        if (!(size.width() > 0) || !(size.height() > 0)) {
            size = {MVVideoTrafficLightFallbackSize, MVVideoTrafficLightFallbackSize};
        }
        const double y = std::round((MVVideoTrafficLightHolderMinimumHeight - size.height()) / 2);
        rects.emplace_back(std::round(cursor), y, size.width(), size.height());
        cursor += size.width() + MVVideoTrafficLightSpacing;
        tallest = std::max(tallest, size.height());
    }
    // Removes the gap added after the last button; an empty list leaves 0, and the holder is then
    // 1 wide.
    if (cursor > 0) {
        cursor -= MVVideoTrafficLightSpacing;
    }
    if (holderSize != nullptr) {
        *holderSize = {std::max(cursor, 1.0), std::max(tallest, MVVideoTrafficLightHolderMinimumHeight)};
    }
    return rects;
}

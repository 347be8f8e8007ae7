/*
 * Stores a picture and a radius and derives the rest while painting, so a resize leaves no cached
 * geometry to refresh. The setters drop changes that would not show and otherwise schedule a
 * repaint. Painting picks the picture or the placeholder by size in points, places it with the
 * pure rectangle functions and strokes the border last, over either one.
 */
#include "ui/panels/MVArtworkCoverView.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "foundation/MVAppResources.h"
#include "ui/controls/MVSymbolImages.h"

MVThemeColor MVArtworkBackingFillColor(bool dark)
{
    return MVWhite(1.0, dark ? 0.045 : 0.08);
}

MVThemeColor MVArtworkBorderColor(bool dark)
{
    return dark ? MVWhite(1.0, 0.12) : MVWhite(0.0, 0.11);
}

const QImage& MVArtworkPlaceholderImage()
{
    // Built on the first call and shared afterwards. A resource that is not found and one that
    // cannot be decoded both fall through to the symbol.
    static const QImage image = [] {
        if (const std::optional<MVURL> url = MVAppResourceFileURL("ArtworkPlaceholderMusic.png", "")) {
            QImage resource(QString::fromStdString(url->path()));
            if (!resource.isNull()) {
                // Drawn at twice the density: 256 pixels are 128 points.
                resource.setDevicePixelRatio(2);
                return resource;
            }
        }
        MVSymbolImage symbol = MVResolveCompatibleSymbolImage(
            "music.quarternote.3", "Music Artwork Placeholder", nullptr, true, 0, 0, 2);
        return symbol.image;
    }();
    return image;
}

QSizeF MVArtworkImagePointSize(const QImage& image)
{
    if (image.isNull()) {
        return {0, 0};
    }
    // A ratio that is not positive counts as 1, which avoids a division by zero; 600 pixels at
    // ratio 2 are 300 points.
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    return {image.width() / ratio, image.height() / ratio};
}

namespace {

QRectF aspectRect(double w, double h, const QRectF& target, bool fill)
{
    // The negated tests also catch NaN sizes, which would spread into the scale.
    if (!(w > 0) || !(h > 0) || target.isEmpty()) {
        return target;
    }
    const double byHeight = target.height() / h;
    const double byWidth = target.width() / w;
    // For a 400 × 200 image in a 100 × 100 target the scales are 0.5 by height and 0.25 by width.
    // Fill takes 0.5 and gives 200 × 100 starting at x = −50; fit takes 0.25 and gives 100 × 50
    // starting at y = 25.
    const double scale = fill ? std::max(byHeight, byWidth) : std::min(byHeight, byWidth);
    const QSizeF size(w * scale, h * scale);
    return {target.center().x() - size.width() * 0.5, target.center().y() - size.height() * 0.5, size.width(),
        size.height()};
}

} // namespace

QRectF MVArtworkAspectFillRect(double width, double height, const QRectF& target)
{
    return aspectRect(width, height, target, true);
}

QRectF MVArtworkAspectFitRect(double width, double height, const QRectF& target)
{
    return aspectRect(width, height, target, false);
}

QRectF MVArtworkPlaceholderTargetRect(const QRectF& bounds)
{
    // Rounding down keeps the insets whole: a width of 64 gives 12.8, so 12 on each side and 40
    // left.
    const double dx = std::floor(0.2 * bounds.width());
    const double dy = std::floor(0.2 * bounds.height());
    return bounds.adjusted(dx, dy, -dx, -dy);
}

MVArtworkCoverView::MVArtworkCoverView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

MVArtworkCoverView::~MVArtworkCoverView() = default;

void MVArtworkCoverView::setArtworkImage(const QImage& image)
{
    if (image.isNull() && m_image.isNull()) {
        return;
    }
    // Equal cache keys settle shared copies without reading pixels; the full comparison catches
    // the same picture loaded twice.
    if (image.cacheKey() == m_image.cacheKey() || image == m_image) {
        return;
    }
    m_image = image;
    mv_redisplay();
}

void MVArtworkCoverView::setCornerRadius(double radius)
{
    // NaN needs its own case because std::max would pass it through. The upper limit depends on
    // the widget's size and is applied when painting.
    const double clamped = std::isnan(radius) ? 0.0 : std::max(radius, 0.0);
    if (std::abs(clamped - m_cornerRadius) <= 0.01) {
        return;
    }
    m_cornerRadius = clamped;
    mv_redisplay();
}

bool MVArtworkCoverView::drawsBackingFill() const
{
    const QSizeF size = MVArtworkImagePointSize(m_image);
    return size.width() > 0 && size.height() > 0;
}

void MVArtworkCoverView::mv_redisplay()
{
    // Counts requests, not paints: Qt may merge several update() calls into one paint.
    ++m_redisplays;
    update();
}

void MVArtworkCoverView::paintEvent(QPaintEvent*)
{
    const QRectF bounds(QPointF(0, 0), QSizeF(size()));
    if (bounds.isEmpty()) {
        return;
    }
    // At most half the shorter side, so the corners cannot overlap: radius 6 in a 10 × 40 view
    // becomes 5.
    const double radius = std::min(std::max(m_cornerRadius, 0.0), std::min(bounds.width(), bounds.height()) * 0.5);
    const std::optional<QPainterPath> path = MVCreateRoundedRectPath(bounds, radius, MVAllCorners);
    if (!path) {
        return;
    }
    const bool dark = MVArtworkCoverAppearanceIsDark(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (drawsBackingFill()) {
        painter.fillPath(*path, MVQColor(MVArtworkBackingFillColor(dark)));
        painter.save();
        // Aspect fill reaches past the bounds unless the proportions match, so the clip cuts the
        // picture to the rounded shape. restore() lifts the clip before the border is stroked.
        painter.setClipPath(*path);
        const QSizeF imageSize = MVArtworkImagePointSize(m_image);
        painter.drawImage(MVArtworkAspectFillRect(imageSize.width(), imageSize.height(), bounds), m_image);
        painter.restore();
    } else {
        const QImage& placeholder = MVArtworkPlaceholderImage();
        const QSizeF placeholderSize = MVArtworkImagePointSize(placeholder);
        // If the placeholder has no size either, the border alone is drawn.
        if (placeholderSize.width() > 0 && placeholderSize.height() > 0) {
            const QRectF target = MVArtworkPlaceholderTargetRect(bounds);
            painter.drawImage(
                MVArtworkAspectFitRect(placeholderSize.width(), placeholderSize.height(), target), placeholder);
        }
    }
    QPen pen(MVQColor(MVArtworkBorderColor(dark)));
    pen.setWidthF(1);
    painter.strokePath(*path, pen);
}

void MVArtworkCoverView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A repaint is enough, because paintEvent looks up the appearance and its colours afresh.
    if (MVIsEffectiveAppearanceChangeEvent(event)) {
        mv_redisplay();
    }
}

bool MVArtworkCoverView::event(QEvent* event)
{
    // This registered type does not reach changeEvent through QWidget::event, so it is handled
    // here.
    if (event->type() == MVEffectiveAppearanceChangeEventType()) {
        mv_redisplay();
    }
    return QWidget::event(event);
}

/*
 * Draws two decorations, a search field's recessed well and the shade below a header, by turning
 * plain numbers into strokes and a gradient at paint time. The free functions at the top compute
 * colours, rectangles and alphas without touching a widget, and the two paintEvent methods consume
 * them. Neither view caches a colour or a shape: size, appearance and the stored shadow depth are
 * read again on each paint. That is why the event handlers and the notification connections need
 * do no more than call update().
 */
#include "ui/panels/MVSidebarChromeViews.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>

#include "foundation/MVStoredPreferences.h"
#include "ui/controls/MVNotificationSignal.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVChromeShadow.h"
#include "ui/panels/MVFloatingGlassAppearance.h"

// The braces fill the struct by position: rim, hairline, inner shadow, blur, stroke width.
// Reordering the struct's fields would silently swap colours or numbers here.
MVInsetSearchFieldStyle MVInsetSearchFieldStyleForAppearance(bool dark)
{
    if (dark) {
        return {MVWhite(1, 0.1), MVWhite(0, 0.14), MVWhite(0, 0.11), 5, 2.0};
    }
    return {MVWhite(1, 0.4), MVWhite(0, 0.035), MVWhite(0, 0.05), 4, 1.8};
}

// The half-point inset puts the middle of a 1-wide pen half a point inside the bounds, so the rim
// is not cut at the widget's edge. A 100 × 24 well with radius 6 gets a 99 × 23 outline at (0.5,
// 0.5) and a 97 × 21 inner rectangle with radius 5. At 3 × 3 the inner rectangle has no area, so
// the hairline is dropped; at 1 × 1 the outline is empty too and nothing is drawn.
MVInsetSearchFieldGeometry MVComputeInsetSearchFieldGeometry(QSizeF size, double cornerRadius)
{
    MVInsetSearchFieldGeometry g;
    const QRectF outline = QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!outline.isValid() || outline.isEmpty()) {
        return g;
    }
    g.drawsAnything = true;
    g.outline = outline;
    g.outlineRadius = cornerRadius;
    g.inner = outline.adjusted(1, 1, -1, -1);
    // Clamped because a corner radius below 1 would otherwise turn negative.
    g.innerRadius = std::max(0.0, cornerRadius - 1);
    g.drawsHairline = g.inner.isValid() && !g.inner.isEmpty();
    return g;
}

std::array<double, 4> MVSidebarBoundaryShadowAlphas(bool dark, double shadowDepth)
{
    const double scale = MVFloatingGlassShadowDepthScaleForDepth(shadowDepth);
    const double boost = MVFloatingGlassShadowDarknessBoostForDepth(shadowDepth);
    // One factor scales the whole table, so the shape of the fade stays the same and the last stop
    // stays 0 at any depth. With a scale of 1 and a boost of 0.5 the factor is 1.16, and the first
    // dark alpha becomes 0.078 × 1.16, about 0.0905.
    const double factor = scale * (1 + 0.32 * boost);
    const std::array<double, 4> table
        = dark ? std::array<double, 4>{0.078, 0.05, 0.02, 0} : std::array<double, 4>{0.06, 0.035, 0.013, 0};
    std::array<double, 4> alphas{};
    for (size_t index = 0; index < table.size(); ++index) {
        alphas[index] = table[index] * factor;
    }
    return alphas;
}

MVInsetSearchFieldBackgroundView::MVInsetSearchFieldBackgroundView(double cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
{
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&MVNotificationSignal::named(MVAccentThemeDidChangeNotification), &MVNotificationSignal::posted, this,
        [this] { update(); });
}

MVInsetSearchFieldBackgroundView::~MVInsetSearchFieldBackgroundView() = default;

bool MVInsetSearchFieldBackgroundView::appearanceIsDark() const
{
    return MVInterfacePanelsAppearanceIsDark(this);
}

void MVInsetSearchFieldBackgroundView::paintEvent(QPaintEvent*)
{
    const MVInsetSearchFieldGeometry g = MVComputeInsetSearchFieldGeometry(QSizeF(size()), m_cornerRadius);
    if (!g.drawsAnything) {
        return;
    }
    const MVInsetSearchFieldStyle style = MVInsetSearchFieldStyleForAppearance(appearanceIsDark());
    const std::optional<QPainterPath> outline = MVCreateRoundedRectPath(g.outline, g.outlineRadius, MVAllCorners);
    if (!outline) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The inner shadow: a stroke just inside the edge and its blurred shadow, clipped to the
    // outline, so only the inside of the edge darkens.
    painter.save();
    painter.setClipPath(*outline);
    if (const std::optional<QPainterPath> inner = MVCreateRoundedRectPath(g.inner, g.innerRadius, MVAllCorners)) {
        // The stroker turns the line into a closed band that can both cast the shadow and be
        // filled. The band is centred on the inner path, which lies 1 inside the outline: the dark
        // width of 2.0 reaches exactly to the outline, the light width of 1.8 stops 0.1 short.
        QPainterPathStroker stroker;
        stroker.setWidth(style.innerShadowStrokeWidth);
        const QPainterPath stroke = stroker.createStroke(*inner);
        MVDrawShadow(painter, stroke, style.innerShadowBlur, QPointF(0, 0.25), style.innerShadow, devicePixelRatioF());
        painter.fillPath(stroke, MVQColor(style.innerShadow));
    }
    // Lifts the clip before the rim is stroked; the pen is centred on the outline, so the clip
    // would cut away its outer half. Antialiasing was set before the save and stays on.
    painter.restore();

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(MVQColor(style.rim), 1));
    painter.drawPath(*outline);
    if (g.drawsHairline) {
        if (const std::optional<QPainterPath> inner = MVCreateRoundedRectPath(g.inner, g.innerRadius, MVAllCorners)) {
            painter.setPen(QPen(MVQColor(style.hairline), 0.6));
            painter.drawPath(*inner);
        }
    }
}

void MVInsetSearchFieldBackgroundView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (MVIsEffectiveAppearanceChangeEvent(event)) {
        update();
    }
}

bool MVInsetSearchFieldBackgroundView::event(QEvent* event)
{
    if (event->type() == MVEffectiveAppearanceChangeEventType()) {
        update();
    }
    return QWidget::event(event);
}

MVSidebarBoundaryShadowView::MVSidebarBoundaryShadowView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The depth itself is read in paintEvent, so the notification only has to ask for a repaint.
    connect(&MVNotificationSignal::named(MVFloatingBlockShadowDepthDidChangeNotification),
        &MVNotificationSignal::posted, this, [this] { update(); });
}

MVSidebarBoundaryShadowView::~MVSidebarBoundaryShadowView() = default;

bool MVSidebarBoundaryShadowView::appearanceIsDark() const
{
    return MVInterfacePanelsAppearanceIsDark(this);
}

void MVSidebarBoundaryShadowView::paintEvent(QPaintEvent*)
{
    if (rect().isEmpty()) {
        return;
    }
    const std::array<double, 4> alphas
        = MVSidebarBoundaryShadowAlphas(appearanceIsDark(), MVStoredFloatingBlockShadowDepth());
    // The gradient spans the view's height, so its stops stretch with it: at a height of 50 they
    // lie at 0, 16, 38 and 50.
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, height()));
    for (size_t index = 0; index < alphas.size(); ++index) {
        gradient.setColorAt(MVSidebarBoundaryShadowLocations[index], MVQColor(MVWhite(0, alphas[index])));
    }
    QPainter painter(this);
    painter.fillRect(rect(), gradient);
}

void MVSidebarBoundaryShadowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Every stop between the edges moves with the height, so the whole view is repainted, not just
    // a newly exposed strip.
    update();
}

void MVSidebarBoundaryShadowView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (MVIsEffectiveAppearanceChangeEvent(event)) {
        update();
    }
}

bool MVSidebarBoundaryShadowView::event(QEvent* event)
{
    if (event->type() == MVEffectiveAppearanceChangeEventType()) {
        update();
    }
    return QWidget::event(event);
}

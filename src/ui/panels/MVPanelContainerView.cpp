/*
 * Paints a panel's surface and, in a separate widget, the shadow around it. The surface takes its
 * colours and material mix from one call, draws itself into a pixmap, and repaints from that
 * pixmap until something in its key changes. The shadow widget is larger than the panel by a fixed
 * margin and derives the panel's rectangle back from its own size; it rebuilds its path only when
 * that rectangle or the radius changes. Neither widget paints before its state is set: the surface
 * waits for its first appearance, the shadow for a path.
 */
#include "ui/panels/MVPanelContainerView.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/MVStoredPreferences.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVChromeShadow.h"

namespace {

// From the panel's edge the highlight ring covers 0.55 to 1.70 and the depth ring 1.15 to 2.15, so
// the depth ring, painted second, overlaps the inner part of the highlight.
constexpr double kHighlightRingWidth = 1.15;
constexpr double kDepthRingWidth = 1.0;
constexpr double kHighlightRingInset = 0.55;
constexpr double kDepthRingInset = 1.15;

// A border of `width` drawn inside the rounded rectangle `rect`, as a layer draws its border.
QPainterPath ringPath(const QRectF& rect, double radius, double width)
{
    QPainterPath ring;
    const std::optional<QPainterPath> outer = MVCreateRoundedRectPath(rect, radius, MVAllCorners);
    if (!outer) {
        return ring;
    }
    ring = *outer;
    const QRectF inner = rect.adjusted(width, width, -width, -width);
    // The inner radius shrinks by the border's width to keep the corners concentric: radius 12 and
    // width 1.15 give 10.85. With the odd-even rule the inner path becomes a hole; without one the
    // whole outer shape is filled.
    if (const std::optional<QPainterPath> hole
        = MVCreateRoundedRectPath(inner, std::max(0.0, radius - width), MVAllCorners)) {
        ring.addPath(*hole);
    }
    ring.setFillRule(Qt::OddEvenFill);
    return ring;
}

double fraction(double band, double extent)
{
    if (!(extent > 0.0005)) {
        return 0;
    }
    // A band wider than the extent is cut to 1: a band of 18 across 12 gives 1, not 1.5.
    return std::clamp(band / extent, 0.0, 1.0);
}

} // namespace

MVThemeColor MVPanelSolidBackgroundColor(bool dark)
{
    return MVThemeManager::sharedManager().panelSolidBackgroundColorForAppearance(
        dark ? MVThemeAppearance::Dark : MVThemeAppearance::Light);
}

MVThemeColor MVPanelEffectTintColor(bool dark)
{
    const MVThemeManager& theme = MVThemeManager::sharedManager();
    if (theme.hasStoredBackgroundSolidColor()) {
        return theme.storedBackgroundSolidColorForAppearance(dark ? MVThemeAppearance::Dark : MVThemeAppearance::Light)
            .withAlpha(dark ? 0.12 : 0.055);
    }
    return dark ? MVThemeColor{0.214, 0.227, 0.25, 0.07} : MVThemeColor{1, 1, 1, 0.01};
}

MVThemeColor MVPanelEdgeHighlightColor(bool dark)
{
    return MVWhite(1, dark ? 0.12 : 0.3);
}

MVThemeColor MVPanelEdgeDepthColor(bool dark)
{
    return MVWhite(0, dark ? 0.18 : 0.11);
}

MVPanelMaterialMix MVPanelContainerMaterialMix(double materialOpacity)
{
    const double m = MVNormalizedWindowMaterialOpacity(materialOpacity);
    MVPanelMaterialMix mix;
    // Needs m to be at most 1, since a negative base with this exponent gives NaN. At m = 0.5 the
    // power is about 0.19, so eased is 0.81, the underlay keeps 0.19 and the material gets 1.18
    // times 0.81, about 0.96. The material thus reaches full alpha before m reaches 1, and min
    // holds it there.
    mix.eased = 1 - std::pow(1 - m, 2.4);
    mix.underlayAlpha = 1 - mix.eased;
    mix.materialAlpha = std::min(1.0, 1.18 * mix.eased);
    mix.materialHidden = mix.eased <= 0.0005;
    return mix;
}

double MVPanelContainerEdgeBand(double cornerRadius, double height)
{
    // Radius 10 and height 100 give 7.8 + 6 = 13.8. Radius 8 and height 40 give 8.64, raised to
    // 10; radius 12 and height 200 give 21.36, lowered to 18.
    return std::min(18.0, std::max(10.0, 0.78 * cornerRadius + 0.06 * height));
}

QPointF MVPanelContainerEdgeFractions(QSizeF size, double cornerRadius)
{
    const double band = MVPanelContainerEdgeBand(cornerRadius, size.height());
    return {fraction(band, size.width()), fraction(band, size.height())};
}

MVPanelContainerView::MVPanelContainerView(double cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
    , m_surfaceCornerRadius(cornerRadius)
    , m_content(new QWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_content);
}

void MVPanelContainerView::applyAppearance(const std::optional<MVThemeColor>& solidBackground,
    const std::optional<MVThemeColor>& effectTint, const MVThemeColor& edgeHighlight, const MVThemeColor& edgeDepth,
    double materialOpacity)
{
    m_mix = MVPanelContainerMaterialMix(materialOpacity);
    // Without a solid colour the underlay takes the material colour of this moment and keeps it
    // until the next call, whereas the material itself is looked up again at each paint.
    m_underlay = solidBackground.value_or(materialColor());
    m_tint = effectTint.value_or(MVThemeColor{0, 0, 0, 0});
    m_highlight = edgeHighlight;
    m_depth = edgeDepth;
    m_hasAppearance = true;
    update();
}

MVThemeColor MVPanelContainerView::materialColor() const
{
    return MVSystemDynamicColor(MVSystemColor::WindowBackground).forDark(MVInterfacePanelsAppearanceIsDark(this));
}

void MVPanelContainerView::paintEvent(QPaintEvent*)
{
    const QRectF b(rect());
    if (b.isEmpty() || !m_hasAppearance) {
        return;
    }
    // The surface is the same until the size, the scale or a colour changes: drawn once into a
    // pixmap, a repaint (a hover, a scroll, a neighbour's change) only copies its pixels.
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    // The key has to hold every value mv_drawSurface reads. A new input that is not added here
    // would leave the old pixmap on screen after it changes.
    const SurfaceKey key{size(), ratio, m_underlay, m_tint, m_highlight, m_depth, materialColor(), m_mix.underlayAlpha,
        m_mix.materialAlpha, m_mix.materialHidden, m_cornerRadius, m_surfaceCornerRadius};
    if (m_surface.isNull() || !(key == m_surfaceKey)) {
        // Rounded up so that a fractional scale loses no edge pixels: a width of 101 at 1.5 is
        // 151.5 and becomes 152. The ratio set on the pixmap lets the drawing code keep using
        // logical units.
        QPixmap surface(QSize(int(std::ceil(b.width() * ratio)), int(std::ceil(b.height() * ratio))));
        surface.setDevicePixelRatio(ratio);
        surface.fill(Qt::transparent);
        QPainter surfacePainter(&surface);
        mv_drawSurface(surfacePainter, b);
        // The painter has to let go of the pixmap before it is moved into the cache.
        surfacePainter.end();
        m_surface = std::move(surface);
        m_surfaceKey = key;
        ++m_surfaceDrawCount;
    }
    QPainter painter(this);
    painter.drawPixmap(QPointF(0, 0), m_surface);
}

void MVPanelContainerView::mv_drawSurface(QPainter& painter, const QRectF& b) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const std::optional<QPainterPath> surface = MVCreateRoundedRectPath(b, m_surfaceCornerRadius, MVAllCorners);
    if (!surface) {
        return;
    }
    // The clip uses the surface radius, while the rings and edge gradients below use the panel's
    // own corner radius; the two start out equal.
    painter.setClipPath(*surface);

    // Underlay, then the material with its tint (both at the material's alpha).
    painter.fillRect(b, MVQColor(m_underlay.withAlpha(m_underlay.alpha * m_mix.underlayAlpha)));
    if (!m_mix.materialHidden) {
        const MVThemeColor material = materialColor();
        painter.fillRect(b, MVQColor(material.withAlpha(material.alpha * m_mix.materialAlpha)));
        painter.fillRect(b, MVQColor(m_tint.withAlpha(m_tint.alpha * m_mix.materialAlpha)));
    }

    // The two rings.
    const double radius = m_cornerRadius;
    painter.setPen(Qt::NoPen);
    const QRectF highlightFrame
        = b.adjusted(kHighlightRingInset, kHighlightRingInset, -kHighlightRingInset, -kHighlightRingInset);
    painter.fillPath(ringPath(highlightFrame, std::max(0.0, radius - kHighlightRingInset), kHighlightRingWidth),
        MVQColor(m_highlight));
    const QRectF depthFrame = b.adjusted(kDepthRingInset, kDepthRingInset, -kDepthRingInset, -kDepthRingInset);
    painter.fillPath(ringPath(depthFrame, std::max(0.0, radius - kDepthRingInset), kDepthRingWidth), MVQColor(m_depth));

    // The four edge gradients, each over one band from its edge: top, left, right, bottom.
    const QPointF f = MVPanelContainerEdgeFractions(b.size(), radius);
    const std::optional<QPainterPath> edges = MVCreateRoundedRectPath(b, radius, MVAllCorners);
    if (!edges) {
        return;
    }
    const QColor highlight = MVQColor(m_highlight);
    const QColor clearWhite = MVQColor(MVWhite(1, 0));
    const QColor depth = MVQColor(m_depth);
    const QColor clearBlack = MVQColor(MVWhite(0, 0));
    const auto band = [&](QPointF start, QPointF end, const QColor& tint, double clearAt, const QColor& clear) {
        // A zero fraction puts start and end on the same point, which leaves no band to draw.
        if (start == end) {
            return;
        }
        QLinearGradient gradient(start, end);
        gradient.setColorAt(0, tint);
        gradient.setColorAt(clearAt, clear);
        gradient.setColorAt(1, clear);
        // The whole shape is filled, but past its end the gradient goes on with the clear colour,
        // so only the strip at the edge is tinted. For a band of 13.8 the highlight is gone after
        // 0.45 of it, about 6.2, and the depth after 0.42, about 5.8.
        painter.fillPath(*edges, gradient);
    };
    const double w = b.width();
    const double h = b.height();
    band(QPointF(0.5 * w, 0), QPointF(0.5 * w, f.y() * h), highlight, 0.45, clearWhite);
    band(QPointF(0, 0.5 * h), QPointF(f.x() * w, 0.5 * h), highlight, 0.45, clearWhite);
    // Right and bottom start at the far edge and run inwards, hence 1 minus the fraction.
    band(QPointF(w, 0.5 * h), QPointF((1 - f.x()) * w, 0.5 * h), depth, 0.42, clearBlack);
    band(QPointF(0.5 * w, h), QPointF(0.5 * w, (1 - f.y()) * h), depth, 0.42, clearBlack);
}

MVPanelShadowView::MVPanelShadowView(double cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
{
    // This widget reaches past the panel, so without this it would take clicks meant for what lies
    // around it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

int MVPanelShadowView::shadowMargin()
{
    return int(MVShadowBlurExtent(shadowRadius()) + std::ceil(std::abs(shadowOffset().y())));
}

QRect MVPanelShadowView::geometryForPanelRect(const QRect& panelRect)
{
    const int margin = shadowMargin();
    // The inverse of panelRect(), so both must use the same margin. With a margin of 26, a panel
    // of 300 by 200 at (100, 100) gives a widget of 352 by 252 at (74, 74), and panelRect()
    // returns 300 by 200 at (26, 26).
    return panelRect.adjusted(-margin, -margin, margin, margin);
}

QRectF MVPanelShadowView::panelRect() const
{
    const double margin = shadowMargin();
    const QRectF area = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    // A widget smaller than its two margins gives a negative size, which is turned into an empty
    // rectangle.
    return area.isValid() ? area : QRectF();
}

void MVPanelShadowView::refreshShadowPath()
{
    const QRectF bounds = panelRect();
    if (bounds.isEmpty()) {
        // Dropping the path makes paintEvent draw nothing, and the cleared flag forces a rebuild
        // once there is room again.
        m_path = QPainterPath();
        m_hasPath = false;
        m_cachedBounds = QRectF();
        m_cachedRadius = m_cornerRadius;
        update();
        return;
    }
    // The tolerance is the machine epsilon of a double, so practically any change of radius
    // rebuilds the path.
    if (m_hasPath && bounds == m_cachedBounds && std::abs(m_cachedRadius - m_cornerRadius) <= 2.220446049250313e-16) {
        return;
    }
    m_path = MVCreateRoundedRectPath(bounds, m_cornerRadius, MVAllCorners).value_or(QPainterPath());
    m_hasPath = true;
    m_cachedBounds = bounds;
    m_cachedRadius = m_cornerRadius;
    ++m_buildCount;
    update();
}

void MVPanelShadowView::paintEvent(QPaintEvent*)
{
    if (!m_hasPath) {
        return;
    }
    QPainter painter(this);
    MVDrawShadow(painter, m_path, shadowRadius(), shadowOffset(), shadowColor(), devicePixelRatioF());
}

void MVPanelShadowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshShadowPath();
}

void MVPanelShadowView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (MVIsEffectiveAppearanceChangeEvent(event)) {
        refreshShadowPath();
    }
}

bool MVPanelShadowView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == MVEffectiveAppearanceChangeEventType() || event->type() == QEvent::LayoutRequest) {
        // Cheap to call from every trigger, since it returns early when neither rectangle nor
        // radius has changed.
        refreshShadowPath();
    }
    return handled;
}

/*
 * Draws a rounded glass block and keeps its cached drawing state current. Preference and
 * appearance signals recompute colours and shadows, while resizes, moves and layout requests run a
 * pass that works out the wash geometry and the cut-out mask; the painting code reads those
 * results. Painting is split between an underlay that calls back for the shadows, the block itself
 * for films, body and washes, and a child for the material, so a change to shared state has to
 * repaint each widget that shows it. The cut-out setters post their layout pass instead of running
 * it at once.
 */
#include "ui/panels/MVFloatingGlassContainerView.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

#include "foundation/MVStoredPreferences.h"
#include "services/MVThemeManager.h"
#include "ui/controls/MVNotificationSignal.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVChromeShadow.h"
#include "ui/panels/MVChromeUnderlayView.h"

namespace {

// Pixel position of a unit point with y up.
QPointF unitPoint(QPointF unit, double w, double h)
{
    // Painters count y downwards, so y is mirrored: in a block of 200 by 100 the unit point (0.5,
    // 1) becomes (100, 0), the middle of the top edge.
    return {unit.x() * w, (1 - unit.y()) * h};
}

QColor clearOf(const MVThemeColor& color)
{
    return MVQColor(color.withAlpha(0));
}

} // namespace

// The material over the body: a flat fill of the window background, its tint, the second wash
// and the six washes, all at the material opacity and clipped to the block's outline.
class MVFloatingGlassEffectView : public QWidget {
public:
    explicit MVFloatingGlassEffectView(MVFloatingGlassContainerView* block)
        : QWidget(block)
        , m_block(block)
    {
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MVFloatingGlassColors& colors = m_block->m_colors;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The opacity scales each fill by itself, not the finished stack: at 0.7 the window
        // background covers 70 percent of the body, and a tint of alpha 0.1 laid over it counts as
        // 0.07.
        painter.setOpacity(std::clamp(colors.effectAlpha, 0.0, 1.0));
        QPainterPath outline = m_block->mv_outline();
        // The mask dates from the last layout pass while the outline uses the corner settings of
        // this moment, so the intersection keeps the fill inside both.
        if (m_block->m_hasMask) {
            outline = outline.intersected(m_block->m_maskPath);
        }
        const MVThemeColor material
            = MVSystemDynamicColor(MVSystemColor::WindowBackground).forDark(m_block->appearanceIsDark());
        painter.fillPath(outline, MVQColor(material));
        painter.fillPath(outline, MVQColor(colors.materialTint));
        painter.fillPath(outline, MVQColor(colors.secondWash));
        m_block->mv_paintWashes(painter, outline, colors.effectWashes);
    }

private:
    MVFloatingGlassContainerView* m_block;
};

// The member order creates the effect view before the content widget, and Qt stacks later siblings
// higher, so the controls stay above the material.
MVFloatingGlassContainerView::MVFloatingGlassContainerView(double cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
    , m_effect(new MVFloatingGlassEffectView(this))
    , m_content(new QWidget(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_content->installEventFilter(this);
    m_underlay = new MVChromeUnderlayView(this, [this](QPainter& painter) { mv_drawShadows(painter); });

    for (const std::string* name :
        {&MVAccentThemeDidChangeNotification, &MVFloatingBlockMaterialOpacityDidChangeNotification}) {
        connect(
            &MVNotificationSignal::named(*name), &MVNotificationSignal::posted, this, [this] { applyThemeColors(); });
    }
    connect(&MVNotificationSignal::named(MVFloatingBlockShadowDepthDidChangeNotification),
        &MVNotificationSignal::posted, this, [this] { applyShadowDepth(); });
    // Comes last because it uses the effect view and sets the underlay's margin, so both have to
    // exist.
    applyThemeColors();
}

MVFloatingGlassContainerView::~MVFloatingGlassContainerView()
{
    if (m_cutoutSource != nullptr) {
        m_cutoutSource->removeEventFilter(this);
    }
    // The underlay's drawing callback holds a bare pointer to this block, so the underlay must not
    // outlive it. The QPointer is null if the underlay is already gone, and deleting null does
    // nothing.
    delete m_underlay;
}

QWidget* MVFloatingGlassContainerView::effectView() const
{
    return m_effect;
}

bool MVFloatingGlassContainerView::appearanceIsDark() const
{
    return MVInterfacePanelsAppearanceIsDark(this);
}

void MVFloatingGlassContainerView::setAllowsHitTesting(bool allows)
{
    m_allowsHitTesting = allows;
    mv_applyHitTesting(this);
}

void MVFloatingGlassContainerView::mv_applyHitTesting(QWidget* widget)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, !m_allowsHitTesting);
    // The search is recursive, so nested controls are covered as well as direct children.
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents, !m_allowsHitTesting);
    }
}

void MVFloatingGlassContainerView::setCutoutSourceView(QWidget* view)
{
    if (view == m_cutoutSource) {
        return;
    }
    if (m_cutoutSource != nullptr) {
        m_cutoutSource->removeEventFilter(this);
    }
    m_cutoutSource = view;
    if (view != nullptr) {
        view->installEventFilter(this);
    }
    // Visibility is settled at once; the mask waits for the posted pass.
    updateBackdropVisibilityForValidCutoutGeometry(resolveCutoutRect(nullptr));
    // Qt merges a LayoutRequest with one still waiting for the same widget, so several changes in
    // a row cost one pass.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

void MVFloatingGlassContainerView::setCutoutCornerRadius(double radius)
{
    // An ignored value is not stored, so small steps add up against the last accepted one: from
    // 10, the values 10.004 and 10.008 are dropped and 10.012 is taken.
    if (std::abs(radius - m_cutoutCornerRadius) < 0.01) {
        return;
    }
    m_cutoutCornerRadius = radius;
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

bool MVFloatingGlassContainerView::resolveCutoutRect(QRectF* rect) const
{
    // Cleared first, so every failing return leaves an empty rectangle for mv_layout to cache and
    // compare.
    if (rect != nullptr) {
        *rect = QRectF();
    }
    QWidget* source = m_cutoutSource;
    if (source == nullptr) {
        return true;
    }
    QWidget* top = window();
    if (source->window() != top) {
        return false;
    }
    // The parameter hides QWidget's rect(), hence the qualified call.
    const QRectF bounds(QWidget::rect());
    if (bounds.isEmpty() || source->rect().isEmpty()) {
        return false;
    }
    // Neither widget need be an ancestor of the other, so the position goes up to the shared
    // window and down again. For a block of 300 by 200 and a source of 100 by 50 that lands at
    // (250, -10), the overlap is 50 by 40 at (250, 0).
    const QPoint origin = mapFrom(top, source->mapTo(top, QPoint(0, 0)));
    const QRectF converted(QPointF(origin), QSizeF(source->size()));
    // Sharing just an edge does not count as an intersection, so a source lying flush against the
    // block is invalid too.
    if (converted.isEmpty() || !converted.intersects(bounds)) {
        return false;
    }
    if (rect != nullptr) {
        *rect = converted.intersected(bounds);
    }
    return true;
}

void MVFloatingGlassContainerView::updateBackdropVisibilityForValidCutoutGeometry(bool valid)
{
    const bool suppressed = m_cutoutSource != nullptr && !valid;
    const bool effectHidden
        = suppressed || MVEffectiveFloatingBlockMaterialOpacity(MVStoredFloatingBlockMaterialOpacity()) <= 0.0005;
    // Both the body and the shadows test this flag when they paint, so a flip has to repaint the
    // block and the underlay.
    if (suppressed != m_suppressed) {
        m_suppressed = suppressed;
        update();
        if (m_underlay != nullptr) {
            m_underlay->update();
        }
    }
    m_effect->setVisible(!effectHidden);
}

void MVFloatingGlassContainerView::layoutIfNeeded()
{
    mv_layout();
}

QPainterPath MVFloatingGlassContainerView::mv_outline() const
{
    return MVCreateRoundedRectPath(QRectF(rect()), m_cornerRadius, m_maskedCorners).value_or(QPainterPath());
}

void MVFloatingGlassContainerView::mv_layout()
{
    const QRectF bounds(rect());
    // Returns before the cache is touched, so the next pass with a real size is compared with the
    // last completed one.
    if (bounds.isEmpty()) {
        return;
    }
    // Done ahead of the cache check, so both children follow the block even when the rest of the
    // pass is skipped.
    m_effect->setGeometry(rect());
    m_content->setGeometry(rect());
    QRectF cutout;
    const bool valid = resolveCutoutRect(&cutout);
    updateBackdropVisibilityForValidCutoutGeometry(valid);
    // Everything that shapes the washes or the mask is compared here; a new input that is left out
    // would keep stale geometry. The block's position is not needed, because moving it against the
    // source shows up as a different cut-out.
    if (m_cachedBoundsValid && bounds == m_cachedBounds && cutout == m_cachedCutoutRect && valid == m_cachedValid
        && std::abs(m_cornerRadius - m_cachedCornerRadius) <= 0.01
        && std::abs(m_cutoutCornerRadius - m_cachedCutoutCornerRadius) <= 0.01
        && m_maskedCorners == m_cachedMaskedCorners) {
        return;
    }
    ++m_layoutPasses;
    m_washes = MVComputeFloatingGlassWashGeometry(bounds.width(), bounds.height(), m_cornerRadius);

    // The cut-out: the outline less the hole. Subtracting (rather than an even-odd pair) keeps
    // the parts of the hole's corners that lie outside a rounded outline from being added, so
    // no shadow shows outside the block. The hole's radius is at most half its shorter side.
    m_hasMask = false;
    m_maskPath = QPainterPath();
    if (valid && !cutout.isEmpty()) {
        // For an overlap of 40 by 24 and a requested radius of 16, the hole gets min(16, 12) = 12.
        const double holeRadius = std::min(m_cutoutCornerRadius, std::min(cutout.width(), cutout.height()) * 0.5);
        const std::optional<QPainterPath> hole = MVCreateRoundedRectPath(cutout, holeRadius, MVAllCorners);
        m_maskPath = hole ? mv_outline().subtracted(*hole) : mv_outline();
        m_hasMask = true;
    }
    m_cachedBounds = bounds;
    m_cachedBoundsValid = true;
    m_cachedCutoutRect = cutout;
    m_cachedValid = valid;
    m_cachedCornerRadius = m_cornerRadius;
    m_cachedCutoutCornerRadius = m_cutoutCornerRadius;
    m_cachedMaskedCorners = m_maskedCorners;
    update();
    m_effect->update();
    if (m_underlay != nullptr) {
        m_underlay->update();
    }
}

void MVFloatingGlassContainerView::applyThemeColors()
{
    m_colors
        = MVComputeFloatingGlassColors(MVCurrentFloatingGlassInputs(appearanceIsDark(), m_cutoutSource != nullptr));
    applyShadowDepth();
    m_effect->setVisible(!m_colors.effectHidden);
    update();
    m_effect->update();
}

void MVFloatingGlassContainerView::applyShadowDepth()
{
    m_shadows = MVComputeFloatingGlassShadows(MVFloatingGlassShadowDepthScale());
    if (m_underlay != nullptr) {
        const auto reach = [](const MVLayerShadow& shadow) {
            // How far a shadow can spread past the block: its blur plus the larger part of its
            // offset. With blur extents of 20 and 4 and offsets of 6 and 1, the reaches are 26 and
            // 5 and the margin is 26; too small a margin would cut the shadow off.
            return MVShadowBlurExtent(shadow.radius)
                + std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y()));
        };
        m_underlay->setMargin(int(std::ceil(std::max(reach(m_shadows.ambient), reach(m_shadows.contact)))));
    }
}

void MVFloatingGlassContainerView::mv_drawShadows(QPainter& painter) const
{
    const QRectF bounds(rect());
    if (m_suppressed || bounds.isEmpty()) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // The mask lies within the outline, so clipping to it also removes the spread outside the
    // block; without a mask the shadows spread freely.
    if (m_hasMask) {
        painter.setClipPath(m_maskPath);
    }
    const double ratio = devicePixelRatioF();
    const auto draw = [&](const MVInsetRoundedRect& shape, const MVLayerShadow& shadow, const MVThemeColor& color) {
        if (!(shadow.opacity > 0)) {
            return;
        }
        const std::optional<QPainterPath> path = MVCreateRoundedRectPath(shape.rect, shape.radius, m_maskedCorners);
        if (!path) {
            return;
        }
        // The stored offset has y up and the painter has y down, so (0, -6) is passed as (0, 6)
        // and the shadow falls below. Colour alpha and layer opacity multiply: 0.5 and 0.4 give
        // 0.2.
        MVDrawShadow(painter, *path, shadow.radius, QPointF(shadow.offset.x(), -shadow.offset.y()),
            color.withAlpha(color.alpha * shadow.opacity), ratio);
    };
    draw(MVFloatingGlassAmbientShadowRect(bounds, m_cornerRadius), m_shadows.ambient, m_colors.ambientShadowColor);
    draw(MVFloatingGlassContactShadowRect(bounds, m_cornerRadius), m_shadows.contact, m_colors.contactShadowColor);
}

void MVFloatingGlassContainerView::mv_paintWashes(QPainter& painter, const QPainterPath& outline,
    const std::array<std::array<MVThemeColor, 2>, MVGlassWashCount>& washes) const
{
    const double w = width();
    const double h = height();
    // The set is recognised by its address, so a copy of the body washes would be drawn with the
    // highlight stops of the material.
    const bool body = &washes == &m_colors.bodyWashes;
    const auto linear
        = [&](QPointF start, QPointF end, const std::vector<double>& locations, const std::vector<QColor>& colors) {
              // The size check keeps the loop below from reading past the colours; a gradient
              // without length has no direction to fade in.
              if (start == end || locations.size() != colors.size()) {
                  return;
              }
              QLinearGradient gradient(unitPoint(start, w, h), unitPoint(end, w, h));
              for (size_t index = 0; index < locations.size(); ++index) {
                  gradient.setColorAt(locations[index], colors[index]);
              }
              painter.fillPath(outline, gradient);
          };
    const auto stops = [&](MVGlassWash wash) {
        const auto& pair = washes[size_t(wash)];
        // The last two stops are both clear, so a wash ends at its third location. With the
        // highlight locations 0, 0.14, 0.34 and 1 over a span of 50 pixels, it is gone after 17.
        return std::vector<QColor>{MVQColor(pair[0]), MVQColor(pair[1]), clearOf(pair[0]), clearOf(pair[0])};
    };
    linear(QPointF(0.5, 1), m_washes.highlightEnd,
        body ? std::vector<double>{0, 0.14, 0.34, 1} : std::vector<double>{0, 0.16, 0.36, 1},
        stops(MVGlassWash::Highlight));
    linear(QPointF(0.5, 0), m_washes.depthEnd, {0, 0.1, 0.22, 1}, stops(MVGlassWash::Depth));
    if (m_washes.leftEdgeLocations.size() == 4) {
        linear(QPointF(0, 0.5), QPointF(1, 0.5), m_washes.leftEdgeLocations, stops(MVGlassWash::LeftEdge));
    }
    if (m_washes.rightEdgeLocations.size() == 5) {
        // Five locations: the tinted stop 0 holds from the edge to the line's end.
        const auto& pair = washes[size_t(MVGlassWash::RightEdge)];
        // Runs from right to left, so location 0 lies on the right edge.
        linear(QPointF(1, 0.5), QPointF(0, 0.5), m_washes.rightEdgeLocations,
            {MVQColor(pair[0]), MVQColor(pair[0]), MVQColor(pair[1]), clearOf(pair[0]), clearOf(pair[0])});
    }
    const auto radial = [&](QPointF centre, const std::vector<double>& locations, const std::vector<QColor>& colors) {
        const double rx = m_washes.cornerRadiusX * w;
        const double ry = m_washes.cornerRadiusY * h;
        // A zero radius would give the brush a transform that cannot be inverted; written this
        // way, the test rejects NaN as well.
        if (!(rx > 1e-6) || !(ry > 1e-6)) {
            return;
        }
        QRadialGradient gradient(QPointF(0, 0), 1.0);
        for (size_t index = 0; index < locations.size(); ++index) {
            gradient.setColorAt(locations[index], colors[index]);
        }
        QBrush brush(gradient);
        const QPointF pixel = unitPoint(centre, w, h);
        // A unit circle is stretched into an ellipse, since the two radii can differ. Points are
        // scaled first and then moved: with rx 40 and a centre at (10, 20), the gradient's (1, 0)
        // lands at (50, 20).
        brush.setTransform(QTransform::fromTranslate(pixel.x(), pixel.y()).scale(rx, ry));
        painter.fillPath(outline, brush);
    };
    radial(m_washes.cornerHighlightStart, {0, 0.04, 0.1, 1}, stops(MVGlassWash::CornerHighlight));
    radial(m_washes.cornerDepthStart, {0, 0.03, 0.08, 1}, stops(MVGlassWash::CornerDepth));
}

void MVFloatingGlassContainerView::paintEvent(QPaintEvent*)
{
    if (m_suppressed || rect().isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline = mv_outline();
    if (m_hasMask) {
        outline = outline.intersected(m_maskPath);
    }
    // The two films lie under the body and show only as far as its stops are translucent.
    painter.fillPath(outline, MVQColor(m_colors.ambientGlowFilm));
    painter.fillPath(outline, MVQColor(m_colors.contactFilm));
    QLinearGradient body(QPointF(0, 0), QPointF(0, height()));
    for (size_t index = 0; index < m_colors.bodyStops.size(); ++index) {
        // The locations are fractions of the height: in a block 100 pixels high the outer stops
        // fall at 8, 18, 82 and 92, leaving one long stretch between the middle two.
        body.setColorAt(MVFloatingGlassBodyLocations[index], MVQColor(m_colors.bodyStops[index]));
    }
    painter.fillPath(outline, body);
    mv_paintWashes(painter, outline, m_colors.bodyWashes);
}

void MVFloatingGlassContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    mv_layout();
}

void MVFloatingGlassContainerView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        applyThemeColors();
    }
}

bool MVFloatingGlassContainerView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == MVEffectiveAppearanceChangeEventType()) {
        // A move changes the cut-out in block coordinates though the size stays the same, and a
        // new parent can put block and source in different windows, so both need a pass.
        applyThemeColors();
    } else if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Move
        || event->type() == QEvent::ParentChange) {
        mv_layout();
    }
    return handled;
}

bool MVFloatingGlassContainerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_cutoutSource && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    } else if (watched == m_content && event->type() == QEvent::ChildAdded && !m_allowsHitTesting) {
        // Nothing is needed while the mouse is allowed. A child that is not a widget casts to null
        // and is passed over.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
            mv_applyHitTesting(child);
        }
    }
    return QWidget::eventFilter(watched, event);
}

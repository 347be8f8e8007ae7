/*
 * Computes and paints one raised tile with a content widget on top. Theme, opacity, palette and
 * parent changes lead to refreshNeumorphicAppearance, which recomputes the cached colours; size
 * changes lead to mv_layout, which recomputes the cached geometry. Both caches are then read by
 * two painters: paintEvent for the tile itself and mv_drawShadows, called back by the underlay,
 * for the shadows. Until a first non-empty layout there is no geometry and both draw nothing. Each
 * refresh must therefore repaint the slot and the underlay, or tile and shadows would disagree.
 */
#include "ui/panels/MVUtilityButtonsGridSlotView.h"

#include <QEvent>
#include <QGridLayout>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "foundation/MVStoredPreferences.h"
#include "ui/controls/MVNotificationSignal.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVChromeShadow.h"
#include "ui/panels/MVChromeUnderlayView.h"

namespace {

constexpr double kBodyInset = 0.72;
constexpr double kSlotCornerRadius = 5;
constexpr double kInnerInset = 2.85;

double unitFraction(double value)
{
    // std::clamp lets NaN through because its comparisons are false, hence the separate test.
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

} // namespace

std::optional<MVThemeColor> MVControlUtilityMixColor(
    const std::optional<MVThemeColor>& base, const std::optional<MVThemeColor>& other, double fraction)
{
    if (!base) {
        return std::nullopt;
    }
    if (!other) {
        return base;
    }
    return MVInterfacePanelsBlendColor(base, other, unitFraction(fraction));
}

// The other colour takes the base's alpha before the blend, so the two ends differ only in their
// colour channels. With just one colour present, that one is returned with its own alpha.
std::optional<MVThemeColor> MVControlUtilityMixColorPreservingBaseAlpha(
    const std::optional<MVThemeColor>& base, const std::optional<MVThemeColor>& other, double fraction)
{
    if (!base || !other) {
        return base ? base : other;
    }
    return MVControlUtilityMixColor(base, other->withAlpha(base->alpha), fraction);
}

std::optional<MVThemeColor> MVControlUtilityColorWithScaledAlpha(
    const std::optional<MVThemeColor>& color, double factor)
{
    if (!color) {
        return std::nullopt;
    }
    // The factor is held to 0..1, so scaling never strengthens a colour: alpha 0.24 with factor
    // 0.94 gives 0.2256.
    return color->withAlpha(std::clamp(color->alpha * unitFraction(factor), 0.0, 1.0));
}

std::optional<MVUtilitySlotGeometry> MVComputeUtilitySlotGeometry(QSizeF size)
{
    if (size.isEmpty()) {
        return std::nullopt;
    }
    MVUtilitySlotGeometry g;
    // For 26 × 26 the body is 24.56 wide at 0.72 with radius 4.28, the edge 22.56 wide with radius
    // 3.28, and the inner face 18.86 wide with radius 1.43. Each radius shrinks by its inset so
    // the corners stay concentric, and stops at 0.
    g.body = QRectF(QPointF(0, 0), size).adjusted(kBodyInset, kBodyInset, -kBodyInset, -kBodyInset);
    g.bodyRadius = std::max(0.0, kSlotCornerRadius - kBodyInset);
    g.edge = g.body.adjusted(1, 1, -1, -1);
    g.edgeRadius = std::max(0.0, g.bodyRadius - 1);
    g.inner = g.body.adjusted(kInnerInset, kInnerInset, -kInnerInset, -kInnerInset);
    g.innerRadius = std::max(0.0, g.bodyRadius - kInnerInset);
    // Widget y grows downwards, so the negative y moves the shadow source up.
    g.shadowRect = g.body.translated(kBodyInset, -kBodyInset);
    return g;
}

MVUtilitySlotColors MVComputeUtilitySlotColors(bool dark, const MVThemeColor& panel, double windowMaterialOpacity)
{
    MVUtilitySlotColors c;
    const double o = MVNormalizedWindowMaterialOpacity(windowMaterialOpacity);
    // Eases the opacity so that it acts early: 0 stays 0, 0.5 becomes about 0.81 and 1 stays 1.
    // Every opacity-dependent value below uses m, not o.
    const double m = 1 - std::pow(1 - o, 2.4);
    c.eased = m;
    const MVThemeColor tint = dark ? MVThemeColor{0.21, 0.224, 0.246, 1} : MVThemeColor{0.998, 0.999, 1.0, 1};
    // The tint's share runs from 0.18 at m = 0 to 1 at m = 1, where the panel colour no longer
    // contributes.
    MVThemeColor base = *MVControlUtilityMixColor(panel, tint, std::min(0.18 + 0.82 * m, 1.0));
    // Replaces the blended alpha: from 0.98 down to 0.22 in dark, from 0.985 down to 0.165 in
    // light. It has to be set before the mixes below, which take their alpha from the base.
    base.alpha = dark ? 0.98 - 0.76 * m : 0.985 - 0.82 * m;
    c.base = base;
    const MVThemeColor white = MVWhite(1, 1);
    const MVThemeColor black = MVWhite(0, 1);
    c.highlight = *MVControlUtilityMixColorPreservingBaseAlpha(base, white, dark ? 0.08 : 0.18);
    // Both gradient ends start from the highlight, not the base: one goes towards white, the other
    // further towards black, which makes the tile look lit from the upper left.
    c.gradientStart = *MVControlUtilityMixColorPreservingBaseAlpha(c.highlight, white, dark ? 0.10 : 0.12);
    c.gradientEnd = *MVControlUtilityMixColorPreservingBaseAlpha(c.highlight, black, dark ? 0.22 : 0.13);
    const MVThemeColor inner = *MVControlUtilityMixColorPreservingBaseAlpha(base, white, dark ? 0.022 : 0.06);
    // The inner face fades beyond the base's own alpha, by a factor falling from 0.96 to 0.66 in
    // dark and from 0.94 to 0.48 in light.
    c.innerFace = *MVControlUtilityColorWithScaledAlpha(inner, dark ? 0.96 - 0.30 * m : 0.94 - 0.46 * m);
    c.depthEdge = dark ? *MVControlUtilityColorWithScaledAlpha(MVWhite(0, 0.24), 0.94 - 0.26 * m)
                       : *MVControlUtilityColorWithScaledAlpha(MVWhite(0, 0.085), 0.90 - 0.34 * m);
    const float fm = float(m);
    c.ambientLight.color = MVWhite(1, dark ? 0.08 : 0.92);
    // Computed in float and then widened, so doing the sum in double would change the last digits.
    // At m = 1 the dark value is about 0.705.
    c.ambientLight.opacity = double((dark ? 0.82f : 0.88f) * (1.0f - 0.14f * fm));
    c.ambientLight.radius = dark ? 5.0 : 5.8;
    // Shadow offsets have y pointing up, so this one lies to the upper left; mv_drawShadows flips
    // the sign for Qt.
    c.ambientLight.offset = QPointF(-1.2, 1.2);
    c.contactShadow.color = MVWhite(0, dark ? 0.46 : 0.15);
    c.contactShadow.opacity = double((dark ? 0.82f : 0.90f) * (1.0f - 0.12f * fm));
    c.contactShadow.radius = dark ? 5.8 : 6.6;
    c.contactShadow.offset = QPointF(1.35, -1.35);
    return c;
}

MVUtilityButtonsGridSlotView::MVUtilityButtonsGridSlotView(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_host(new QWidget(this))
    , m_contentView(content)
{
    setAttribute(Qt::WA_NoSystemBackground);
    resize(26, 26);
    auto* layout = new QGridLayout(m_host);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content != nullptr) {
        // The layout makes the content a child of m_host, which then owns it.
        layout->addWidget(content, 0, 0, Qt::AlignCenter);
    }
    m_underlay = new MVChromeUnderlayView(this, [this](QPainter& painter) { mv_drawShadows(painter); });
    m_underlay->setMargin(12);

    for (const std::string* name : {&MVAccentThemeDidChangeNotification, &MVWindowMaterialOpacityDidChangeNotification,
             &MVInterfaceThemeModeDidChangeNotification, &MVInterfaceCustomTextToneDidChangeNotification}) {
        // With this as the context object, Qt drops the connections when the slot is destroyed, so
        // the lambda cannot run on a dead slot.
        connect(&MVNotificationSignal::named(*name), &MVNotificationSignal::posted, this,
            [this] { refreshNeumorphicAppearance(); });
    }
    refreshNeumorphicAppearance();
}

MVUtilityButtonsGridSlotView::~MVUtilityButtonsGridSlotView()
{
    // The underlay is a sibling, not a child, so Qt would not delete it along with the slot, and
    // its callback holds this. If it has already gone, the QPointer is null and the delete does
    // nothing.
    delete m_underlay;
}

QSize MVUtilityButtonsGridSlotView::sizeHint() const
{
    // 25.2 rounds to 25, one less than the initial size of 26 set in the constructor.
    return {int(std::lround(MVControlUtilityGridSlotSize)), int(std::lround(MVControlUtilityGridSlotSize))};
}

bool MVUtilityButtonsGridSlotView::appearanceIsDark() const
{
    return MVControlPanelAppearanceIsDark(this);
}

void MVUtilityButtonsGridSlotView::refreshNeumorphicAppearance()
{
    const bool dark = appearanceIsDark();
    const MVThemeColor panel = MVThemeManager::sharedManager().panelSolidBackgroundColorForAppearance(
        dark ? MVThemeAppearance::Dark : MVThemeAppearance::Light);
    // The opacity is read from the stored preference on every refresh; no copy of the setting is
    // kept here.
    m_colors = MVComputeUtilitySlotColors(dark, panel, MVStoredWindowMaterialOpacity());
    update();
    if (m_underlay != nullptr) {
        m_underlay->update();
    }
}

void MVUtilityButtonsGridSlotView::mv_layout()
{
    const std::optional<MVUtilitySlotGeometry> geometry = MVComputeUtilitySlotGeometry(QSizeF(size()));
    m_host->setGeometry(rect());
    // An empty size keeps the last usable geometry, though the host has already taken the new
    // rectangle.
    if (!geometry) {
        return;
    }
    m_geometry = geometry;
    update();
    if (m_underlay != nullptr) {
        m_underlay->update();
    }
}

void MVUtilityButtonsGridSlotView::mv_drawShadows(QPainter& painter) const
{
    if (!m_geometry) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const std::optional<QPainterPath> path
        = MVCreateRoundedRectPath(m_geometry->shadowRect, m_geometry->bodyRadius, MVAllCorners);
    if (!path) {
        return;
    }
    const double ratio = devicePixelRatioF();
    for (const MVUtilitySlotShadow* shadow : {&m_colors.ambientLight, &m_colors.contactShadow}) {
        // Negating y turns the contact shadow's (1.35, -1.35) into right and down on screen.
        // Colour alpha and opacity multiply: 0.46 × 0.82 gives about 0.377 for the dark contact
        // shadow at m = 0.
        MVDrawShadow(painter, *path, shadow->radius, QPointF(shadow->offset.x(), -shadow->offset.y()),
            shadow->color.withAlpha(shadow->color.alpha * shadow->opacity), ratio);
    }
}

void MVUtilityButtonsGridSlotView::paintEvent(QPaintEvent*)
{
    if (!m_geometry) {
        return;
    }
    const MVUtilitySlotGeometry& g = *m_geometry;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto rounded = [](const QRectF& rect, double radius) {
        return MVCreateRoundedRectPath(rect, radius, MVAllCorners).value_or(QPainterPath());
    };
    // The two shadow carriers' nearly invisible fills, the body, the edge ring, the inner face.
    const QPainterPath body = rounded(g.body, g.bodyRadius);
    painter.fillPath(body, MVQColor(MVWhite(1, 0.01)));
    painter.fillPath(body, MVQColor(MVWhite(1, 0.01)));
    // The gradient runs from 12% of the width at the top to 88% at the bottom, so it is a little
    // steeper than the diagonal.
    QLinearGradient gradient(QPointF(g.body.left() + 0.12 * g.body.width(), g.body.top()),
        QPointF(g.body.left() + 0.88 * g.body.width(), g.body.bottom()));
    gradient.setColorAt(0, MVQColor(m_colors.gradientStart));
    gradient.setColorAt(1, MVQColor(m_colors.gradientEnd));
    painter.fillPath(body, gradient);
    QPainterPath ring = rounded(g.edge, g.edgeRadius);
    ring.addPath(rounded(g.edge.adjusted(0.7, 0.7, -0.7, -0.7), std::max(0.0, g.edgeRadius - 0.7)));
    // Under the odd-even rule the area inside both outlines stays unfilled, which leaves a ring
    // 0.7 wide.
    ring.setFillRule(Qt::OddEvenFill);
    painter.fillPath(ring, MVQColor(m_colors.depthEdge));
    painter.fillPath(rounded(g.inner, g.innerRadius), MVQColor(m_colors.innerFace));
}

void MVUtilityButtonsGridSlotView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    mv_layout();
}

void MVUtilityButtonsGridSlotView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        refreshNeumorphicAppearance();
    }
}

bool MVUtilityButtonsGridSlotView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // A new parent can change the appearance the slot resolves to, so the colours are computed
    // again once the base class has handled the event.
    if (event->type() == MVEffectiveAppearanceChangeEventType() || event->type() == QEvent::ParentChange) {
        refreshNeumorphicAppearance();
    }
    return handled;
}

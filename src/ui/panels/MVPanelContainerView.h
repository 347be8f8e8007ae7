#pragma once

// The main window's chrome panels. `MVPanelContainerView` is a rounded surface that stacks a
// solid underlay, a material (a flat fill of the appearance's window background: nothing
// behind a window can be blurred here) with its tint, the panel's content, a thin highlight
// ring, a thin depth ring and four soft edge gradients (light along the top and left edges,
// dark along the right and bottom ones). How much material shows follows the window material
// opacity handed in by `applyAppearance`. `MVPanelShadowView` lies behind a container and casts
// its drop shadow; since a widget cannot draw outside itself, it is larger than the panel by
// `MVPanelShadowView::shadowMargin()` on every side (`geometryForPanelRect`).
//
// Neither view observes anything: the window re-applies the colours (the panel colour
// functions below) when the appearance, the theme or the material opacity changes. The
// container's children are not clipped to its rounded corners (Qt clips children to
// rectangles only); its own drawing is. GUI thread only.

#include <QPainterPath>
#include <QPixmap>
#include <QWidget>
#include <optional>

#include "services/MVThemeManager.h"

// The panel colours of an appearance.
MVThemeColor MVPanelSolidBackgroundColor(bool dark);
MVThemeColor MVPanelEffectTintColor(bool dark);
MVThemeColor MVPanelEdgeHighlightColor(bool dark);
MVThemeColor MVPanelEdgeDepthColor(bool dark);

// How a window material opacity splits between underlay and material: e = 1 − (1 − m)^2.4 with
// m the normalised opacity (0..1, not finite: 0); underlay alpha 1 − e; material alpha
// min(1, 1.18 e), hidden at e ≤ 0.0005.
struct MVPanelMaterialMix {
    double eased = 0;
    double underlayAlpha = 1;
    double materialAlpha = 0;
    bool materialHidden = true;
};
MVPanelMaterialMix MVPanelContainerMaterialMix(double materialOpacity);

// The width of the edge gradients' band: 0.78 r + 0.06 height, limited to [10, 18].
double MVPanelContainerEdgeBand(double cornerRadius, double height);
// The band as fractions of the width and height (each 0..1; 0 for an extent ≤ 0.0005).
QPointF MVPanelContainerEdgeFractions(QSizeF size, double cornerRadius);

class MVPanelContainerView : public QWidget {
    Q_OBJECT

public:
    explicit MVPanelContainerView(double cornerRadius, QWidget* parent = nullptr);

    // Where the panel's controls go; it fills the container.
    QWidget* contentView() const { return m_content; }

    // The edges follow a new radius at the next paint; the surface keeps the radius it was made with.
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    double surfaceCornerRadius() const { return m_surfaceCornerRadius; }

    // No solid colour: the window background of the container's appearance; no tint: clear.
    void applyAppearance(const std::optional<MVThemeColor>& solidBackground,
        const std::optional<MVThemeColor>& effectTint, const MVThemeColor& edgeHighlight, const MVThemeColor& edgeDepth,
        double materialOpacity);

    // What is drawn now.
    bool hasAppearance() const { return m_hasAppearance; }
    MVThemeColor underlayColor() const { return m_underlay; }
    MVThemeColor effectTintColor() const { return m_tint; }
    MVThemeColor edgeHighlightColor() const { return m_highlight; }
    MVThemeColor edgeDepthColor() const { return m_depth; }
    const MVPanelMaterialMix& materialMix() const { return m_mix; }
    // The material's own fill: the window background of the container's appearance.
    MVThemeColor materialColor() const;
    // How often the surface was drawn into its cached pixmap.
    int surfaceDrawCount() const { return m_surfaceDrawCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Everything the surface's pixels depend on.
    struct SurfaceKey {
        QSize size;
        double ratio = 0;
        MVThemeColor underlay, tint, highlight, depth, material;
        double underlayAlpha = 0;
        double materialAlpha = 0;
        bool materialHidden = true;
        double cornerRadius = 0;
        double surfaceCornerRadius = 0;
        bool operator==(const SurfaceKey&) const = default;
    };
    void mv_drawSurface(QPainter& painter, const QRectF& bounds) const;

    double m_cornerRadius;
    double m_surfaceCornerRadius;
    QWidget* m_content;
    QPixmap m_surface;
    SurfaceKey m_surfaceKey;
    int m_surfaceDrawCount = 0;
    bool m_hasAppearance = false;
    MVThemeColor m_underlay{0, 0, 0, 0};
    MVThemeColor m_tint{0, 0, 0, 0};
    MVThemeColor m_highlight{0, 0, 0, 0};
    MVThemeColor m_depth{0, 0, 0, 0};
    MVPanelMaterialMix m_mix;
};

// Black at alpha 0.22, blur radius 11, offset one point down, from the rounded rectangle of the
// panel's area with the corner radius.
class MVPanelShadowView : public QWidget {
    Q_OBJECT

public:
    explicit MVPanelShadowView(double cornerRadius, QWidget* parent = nullptr);

    static int shadowMargin();
    static QRect geometryForPanelRect(const QRect& panelRect);
    // The panel's area inside the view.
    QRectF panelRect() const;

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    MVThemeColor shadowColor() const { return {0, 0, 0, 0.22}; }
    static constexpr double shadowRadius() { return 11; }
    // (0, −1) with y up: one point down on the screen.
    static QPointF shadowOffset() { return {0, 1}; }

    // Rebuilds the path when the panel area or the radius changed; an empty area has none.
    void refreshShadowPath();
    bool hasShadowPath() const { return m_hasPath; }
    const QPainterPath& shadowPath() const { return m_path; }
    QRectF cachedShadowPathBounds() const { return m_cachedBounds; }
    double cachedShadowPathCornerRadius() const { return m_cachedRadius; }
    int shadowPathBuildCount() const { return m_buildCount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    double m_cornerRadius;
    QPainterPath m_path;
    bool m_hasPath = false;
    QRectF m_cachedBounds;
    double m_cachedRadius = -1;
    int m_buildCount = 0;
};

#pragma once

// The cell of the control panel's 2 × 5 grid of utility buttons: a small raised tile in a soft
// neumorphic style (a light shadow towards the upper-left, a dark one towards the lower-right,
// drawn by an underlay sibling since they spread outside the slot; a diagonal gradient body, a
// thin edge ring and an inner face), with the slot's button centred on top. The tile follows
// the light or dark appearance, the accent theme, the interface theme mode and text tone and
// the window material opacity. Geometry and colours are pure functions below. GUI thread only.

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>

#include "services/MVThemeManager.h"

class MVChromeUnderlayView;

inline constexpr double MVControlUtilityGridSlotSize = 25.2;

// sRGB helpers of the tile (NaN fractions count as 0).
std::optional<MVThemeColor> MVControlUtilityMixColor(
    const std::optional<MVThemeColor>& base, const std::optional<MVThemeColor>& other, double fraction);
std::optional<MVThemeColor> MVControlUtilityMixColorPreservingBaseAlpha(
    const std::optional<MVThemeColor>& base, const std::optional<MVThemeColor>& other, double fraction);
std::optional<MVThemeColor> MVControlUtilityColorWithScaledAlpha(
    const std::optional<MVThemeColor>& color, double factor);

struct MVUtilitySlotGeometry {
    QRectF body;
    double bodyRadius = 0;
    QRectF edge;
    double edgeRadius = 0;
    QRectF inner;
    double innerRadius = 0;
    // Where both shadows are cast from: the body moved 0.72 right and 0.72 up.
    QRectF shadowRect;
};
// None for an empty size.
std::optional<MVUtilitySlotGeometry> MVComputeUtilitySlotGeometry(QSizeF size);

struct MVUtilitySlotShadow {
    MVThemeColor color;
    double opacity = 0; // single precision
    double radius = 0;
    QPointF offset; // y up
};
struct MVUtilitySlotColors {
    double eased = 0; // m
    MVThemeColor base; // B
    MVThemeColor highlight; // H
    MVThemeColor gradientStart; // G1
    MVThemeColor gradientEnd; // G2
    MVThemeColor innerFace; // I, scaled
    MVThemeColor depthEdge;
    MVUtilitySlotShadow ambientLight;
    MVUtilitySlotShadow contactShadow;
};
// `panel` is the theme's panel colour for the appearance; `windowMaterialOpacity` the stored one.
MVUtilitySlotColors MVComputeUtilitySlotColors(bool dark, const MVThemeColor& panel, double windowMaterialOpacity);

class MVUtilityButtonsGridSlotView : public QWidget {
    Q_OBJECT

public:
    // The content (the slot's button), if any, is centred in the slot and kept inside it.
    explicit MVUtilityButtonsGridSlotView(QWidget* content = nullptr, QWidget* parent = nullptr);
    ~MVUtilityButtonsGridSlotView() override;

    QWidget* contentHostView() const { return m_host; }
    QWidget* contentView() const { return m_contentView; }
    void refreshNeumorphicAppearance();

    const MVUtilitySlotColors& colors() const { return m_colors; }
    const std::optional<MVUtilitySlotGeometry>& geometry() const { return m_geometry; }
    bool appearanceIsDark() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void mv_layout();
    void mv_drawShadows(QPainter& painter) const;

    QWidget* m_host;
    QWidget* m_contentView;
    QPointer<MVChromeUnderlayView> m_underlay;
    MVUtilitySlotColors m_colors;
    std::optional<MVUtilitySlotGeometry> m_geometry;
};

#pragma once

// Two small drawn views of the playlist sidebar. `MVInsetSearchFieldBackgroundView` is the
// recessed well behind the track search field: a rounded outline with a soft inner shadow along
// its edge, a light rim and a dark hairline, never filled, so the panel shows through.
// `MVSidebarBoundaryShadowView` shades the top of the playlist list under the sidebar header: a
// black gradient darkest at its top edge whose strength follows the floating-block shadow
// depth; clicks pass through it. Both redraw on appearance changes. GUI thread only.

#include <QWidget>
#include <array>

#include "services/MVThemeManager.h"

struct MVInsetSearchFieldStyle {
    MVThemeColor rim;
    MVThemeColor hairline;
    MVThemeColor innerShadow;
    double innerShadowBlur = 0;
    double innerShadowStrokeWidth = 0;
};
MVInsetSearchFieldStyle MVInsetSearchFieldStyleForAppearance(bool dark);

// What the well draws for its bounds: the outline (bounds inset 0.5), the inner rectangle
// (inset 1 more) and whether the hairline is drawn (inner not empty).
struct MVInsetSearchFieldGeometry {
    bool drawsAnything = false;
    QRectF outline;
    double outlineRadius = 0;
    QRectF inner;
    double innerRadius = 0;
    bool drawsHairline = false;
};
MVInsetSearchFieldGeometry MVComputeInsetSearchFieldGeometry(QSizeF size, double cornerRadius);

// Alphas at locations 0, 0.32, 0.76 and 1 for a shadow depth: the table × s × (1 + 0.32 boost).
inline constexpr std::array<double, 4> MVSidebarBoundaryShadowLocations{0, 0.32, 0.76, 1};
std::array<double, 4> MVSidebarBoundaryShadowAlphas(bool dark, double shadowDepth);

class MVInsetSearchFieldBackgroundView : public QWidget {
    Q_OBJECT

public:
    explicit MVInsetSearchFieldBackgroundView(double cornerRadius, QWidget* parent = nullptr);
    ~MVInsetSearchFieldBackgroundView() override;

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    bool appearanceIsDark() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    double m_cornerRadius;
};

class MVSidebarBoundaryShadowView : public QWidget {
    Q_OBJECT

public:
    explicit MVSidebarBoundaryShadowView(QWidget* parent = nullptr);
    ~MVSidebarBoundaryShadowView() override;
    bool appearanceIsDark() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
};

#pragma once

// One floating block of the main window: a rounded glass tile that seems to hover above the
// panel. Beneath it a wide ambient shadow and a tight contact shadow (drawn by an underlay
// sibling, since they spread outside the block); its body is a vertical gradient of the
// floating-block colour edged by six soft washes; over the body lies the material (a flat fill
// of the appearance's window background at the material opacity, with a tint, a second wash
// and six washes of its own); on top the content view that holds the block's controls.
//
// A block can cut a hole where another widget lies (the cut-out source, in the same window):
// while the hole exists, the shadows, the body and the material are clipped to the block's
// outline minus the hole, so the shadows do not show outside the block. A source
// that cannot be resolved (another window, empty, no overlap) hides all the glass; the content
// stays. Colours are computed by MVFloatingGlassAppearance and re-applied on accent theme,
// material opacity and appearance changes; a shadow depth change re-applies the shadows.
// GUI thread only.

#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <cstdint>

#include "ui/panels/MVFloatingGlassAppearance.h"

class MVChromeUnderlayView;
class MVFloatingGlassEffectView;

class MVFloatingGlassContainerView : public QWidget {
    Q_OBJECT

public:
    explicit MVFloatingGlassContainerView(double cornerRadius, QWidget* parent = nullptr);
    ~MVFloatingGlassContainerView() override;

    QWidget* contentView() const { return m_content; }
    QWidget* effectView() const;

    // Plain stores; the next layout pass (resize or `layoutIfNeeded`) notices them.
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    uint64_t maskedCorners() const { return m_maskedCorners; }
    void setMaskedCorners(uint64_t corners) { m_maskedCorners = corners; }

    // NO makes the block and everything in its content transparent to the mouse.
    bool allowsHitTesting() const { return m_allowsHitTesting; }
    void setAllowsHitTesting(bool allows);

    QWidget* cutoutSourceView() const { return m_cutoutSource; }
    void setCutoutSourceView(QWidget* view);
    double cutoutCornerRadius() const { return m_cutoutCornerRadius; }
    // Changes under 0.01 are ignored.
    void setCutoutCornerRadius(double radius);

    // Valid without a source (zero rectangle), or when the source overlaps the block in the same
    // window; `rect` receives the overlap in the block's coordinates.
    bool resolveCutoutRect(QRectF* rect) const;
    void updateBackdropVisibilityForValidCutoutGeometry(bool valid);
    // Runs the layout pass now (the pass is skipped when nothing that shapes the block changed).
    void layoutIfNeeded();

    void applyThemeColors();
    void applyShadowDepth();

    // What is drawn now.
    const MVFloatingGlassColors& colors() const { return m_colors; }
    const MVFloatingGlassShadows& shadows() const { return m_shadows; }
    const MVFloatingGlassWashGeometry& washGeometry() const { return m_washes; }
    bool isGlassSuppressed() const { return m_suppressed; }
    bool hasCutoutMask() const { return m_hasMask; }
    const QPainterPath& cutoutMaskPath() const { return m_maskPath; }
    int layoutPassCount() const { return m_layoutPasses; }
    bool appearanceIsDark() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class MVFloatingGlassEffectView;
    void mv_layout();
    void mv_drawShadows(QPainter& painter) const;
    void mv_paintWashes(QPainter& painter, const QPainterPath& outline,
        const std::array<std::array<MVThemeColor, 2>, MVGlassWashCount>& washes) const;
    void mv_applyHitTesting(QWidget* widget);
    QPainterPath mv_outline() const;

    double m_cornerRadius;
    uint64_t m_maskedCorners = 15;
    bool m_allowsHitTesting = true;
    QPointer<QWidget> m_cutoutSource;
    double m_cutoutCornerRadius = 0;
    MVFloatingGlassEffectView* m_effect;
    QWidget* m_content;
    QPointer<MVChromeUnderlayView> m_underlay;

    MVFloatingGlassColors m_colors;
    MVFloatingGlassShadows m_shadows;
    MVFloatingGlassWashGeometry m_washes;
    bool m_suppressed = false;
    bool m_hasMask = false;
    QPainterPath m_maskPath;
    int m_layoutPasses = 0;

    // The last completed pass; the first values can never match a real pass.
    QRectF m_cachedBounds;
    bool m_cachedBoundsValid = false;
    QRectF m_cachedCutoutRect;
    bool m_cachedValid = false;
    double m_cachedCornerRadius = -1;
    double m_cachedCutoutCornerRadius = -1;
    uint64_t m_cachedMaskedCorners = 0;
};

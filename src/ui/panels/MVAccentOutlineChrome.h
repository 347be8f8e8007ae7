#pragma once

// The accent outline and progress bar that the analysis row's capsule and tempo buttons share:
// a 1-point accent stroke inside the bounds and a translucent accent bar that fills from the
// leading edge in proportion to an analysis progress. The bar follows at once; the outline
// glides from its on-screen shape to a new one over 0.22 s when its host is visible. The
// geometry is pure functions; `MVAccentOutlineChrome` keeps the state of one host widget and
// draws it. GUI thread only.

#include <QPainterPath>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

#include "services/MVThemeManager.h"

class MVInterfaceAnimation;
class MVInterfaceClock;
class QPainter;

// Not finite → −1; a value ≥ 0 clamped to 0 … 1; a negative value kept (no progress).
double MVNormalizedAnalysisProgress(double value);
// True when the normalized value differs from the stored one by more than 0.0001.
bool MVAnalysisProgressChangeIsSignificant(double stored, double normalized);
// The bounds inset by 0.5 on every side, where the 1-point stroke runs.
QRectF MVAccentOutlineRect(const QRectF& bounds);
// The bar: the outline rectangle with its width times the progress (clamped 0 … 1), from the
// leading edge; none for a negative or NaN progress or an empty outline rectangle.
std::optional<QRectF> MVAccentProgressBarRect(const QRectF& outlineRect, double progress);
// A bar shows when it is more than 0.5 points wide.
bool MVAccentProgressBarIsShown(const std::optional<QRectF>& bar);

struct MVAccentChromeColors {
    MVThemeColor stroke;
    MVThemeColor fill;
};
// Stroke: the accent at alpha 0.78 (dark) or `lightStrokeAlpha`; fill: 0.18 (dark) or 0.13.
MVAccentChromeColors MVAccentChromeColorsFor(const MVThemeColor& accent, bool dark, double lightStrokeAlpha);

// Element-wise blend of two paths of the same shape (the same elements in the same order);
// `to` when their shapes differ. t is clamped to 0 … 1.
QPainterPath MVInterpolatedPath(const QPainterPath& from, const QPainterPath& to, double t);

class MVAccentOutlineChrome {
public:
    // `repaint` is called whenever an animation step changes what shows.
    MVAccentOutlineChrome(double cornerRadius, std::function<void()> repaint);
    ~MVAccentOutlineChrome();
    MVAccentOutlineChrome(const MVAccentOutlineChrome&) = delete;
    MVAccentOutlineChrome& operator=(const MVAccentOutlineChrome&) = delete;

    void setClock(std::shared_ptr<MVInterfaceClock> clock);

    double analysisProgress() const { return m_progress; }
    // The progress rule above; true when the value was stored (the host then needs a layout).
    bool setAnalysisProgress(double value);

    double cornerRadius() const { return m_cornerRadius; }
    // Stored as given; it takes effect at the next layout.
    void setCornerRadius(double radius) { m_cornerRadius = radius; }

    // Places bar and outline for the bounds; the outline animates from its on-screen path when
    // `animateOutline` (the host is visible) and the path changes.
    void layout(const QRectF& bounds, bool animateOutline);

    void setColors(const MVAccentChromeColors& colors) { m_colors = colors; }
    const MVAccentChromeColors& colors() const { return m_colors; }

    const std::optional<QPainterPath>& progressPath() const { return m_progressPath; }
    bool progressHidden() const { return m_progressHidden; }
    const std::optional<QRectF>& progressBarRect() const { return m_progressBar; }
    // The model path (where the outline ends) and the one on screen now.
    const std::optional<QPainterPath>& outlinePath() const { return m_outlinePath; }
    std::optional<QPainterPath> outlinePresentationPath() const;
    bool isOutlineAnimating() const;

    void paint(QPainter& painter) const;

private:
    double m_cornerRadius;
    std::function<void()> m_repaint;
    std::unique_ptr<MVInterfaceAnimation> m_outlineAnimation;
    double m_progress = -1;
    std::optional<QRectF> m_progressBar;
    std::optional<QPainterPath> m_progressPath;
    bool m_progressHidden = true;
    std::optional<QPainterPath> m_outlinePath;
    std::optional<QPainterPath> m_animationFrom;
    double m_animationValue = 1;
    MVAccentChromeColors m_colors;
};

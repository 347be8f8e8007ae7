#pragma once

// The presentation of one row of a list table: the selection fill painted behind the row's
// cells, and the two ways a newly selected row appears. A fade animates the fill's opacity
// from 0 to 1 over 1.12 s; a radial reveal grows a soft-edged disc (opaque to 1 − feather,
// clear at its rim) from the point the user clicked over 0.94 s, and the fill shows only
// inside it. While an animation runs, a 60-per-second content timer (a frame driver, running
// only then) asks the cells to recolour, and each cell asks how far the selection has reached
// the middle of its text (`selectionContentTextProgressForPoint`).
//
// Qt has no row views: the cell delegate keeps one of these for each row it painted since the
// model's last reset, and paints the fill through it. Animated values are read from the
// injected clock when asked, as a compositor's presentation values would be; completions are
// tied to the generation current when their animation started, so a superseded animation
// never completes. GUI thread only.

#include <QColor>
#include <QEasingCurve>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ui/controls/MVInterfaceClock.h"
#include "ui/controls/MVWheelScrollAnimator.h"

class QPainter;

// 1 when x ≥ edge1 for coinciding edges; else t² (3 − 2t) with t the clamped position (NaN: 0).
double MVSelectionSmoothstep(double edge0, double edge1, double x);

class MVRoundedTableRowView {
public:
    enum ContentKind : uint64_t { ContentNone = 0, ContentReveal = 1, ContentFade = 2 };

    struct Environment {
        std::shared_ptr<MVInterfaceClock> clock;
        // The content timer; none: a clock-driven driver.
        std::function<std::unique_ptr<MVFrameDriver>()> makeFrameDriver;
        // The table's pending selection animation style (0 none, 1 reveal, 2 fade).
        std::function<int64_t()> tablePendingStyle;
        // The cells must recompute their colours.
        std::function<void()> updateCells;
        // The fill changed: the row must be painted again.
        std::function<void()> needsDisplay;
    };

    static constexpr double fadeDuration = 1.12;
    static constexpr double revealDuration = 0.94;
    static constexpr double defaultFeatherFraction = 0.3;

    explicit MVRoundedTableRowView(Environment environment);
    ~MVRoundedTableRowView();
    MVRoundedTableRowView(const MVRoundedTableRowView&) = delete;
    MVRoundedTableRowView& operator=(const MVRoundedTableRowView&) = delete;

    // Geometry: the row's size in its own coordinates.
    void setSize(QSizeF size);
    QSizeF size() const { return m_size; }
    // The fill's path: the row's bounds made integral outward; none for an empty row.
    std::optional<QRectF> fillRect() const;

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // A row presentation made for a row that is already shown: the settled look, no animation.
    void setSelectedSettled(bool selected);

    double featherFraction() const { return m_featherFraction; }

    void animateSelectionFadeIn();
    void prepareSelectionFadeState();
    void animateSelectionRevealFromPoint(QPointF point);
    void cancelSelectionAnimations();
    // A row whose selected look is held back for an animation that will not come (another row
    // animates, or none does) shows its selection as it is; answers whether one was held.
    bool releaseSelectionHold();
    // Answers whether the value changed.
    bool setVisuallyHiddenDuringDrag(bool hidden);
    bool isVisuallyHiddenDuringDrag() const { return m_hiddenDuringDrag; }

    double selectionContentTextProgressForPoint(QPointF point) const;
    bool isSelectionFadePreparedOrRunning() const;

    QPointF clampedRevealOriginForPoint(QPointF point) const;
    double selectionRevealTargetRadiusForOrigin(QPointF origin) const;
    double selectionRevealSoftMaskScaleForRadius(double radius, double targetRadius) const;

    // State.
    uint64_t selectionContentAnimationKind() const { return m_contentKind; }
    bool contentTimerRunning() const { return m_driver && m_driver->isRunning(); }
    bool suppressSelectedContentAppearance() const { return m_suppress; }
    int64_t selectionAnimationStyleReservation() const { return m_reservation; }
    void setSelectionAnimationStyleReservation(int64_t style) { m_reservation = style; }
    uint64_t selectionAnimationGeneration() const { return m_generation; }
    QPointF pendingRevealOrigin() const { return m_revealOrigin; }
    double selectionRevealStartRadius() const { return m_startRadius; }
    double selectionRevealTargetRadius() const { return m_targetRadius; }
    bool revealMaskInstalled() const { return m_maskInstalled; }
    bool fadeAnimationAttached() const { return m_fade.attached; }
    double modelFillOpacity() const { return m_fillOpacity; }
    // The values as shown now.
    double presentationFillOpacity() const;
    // The radius of the disc the fill shows through (the target radius × the scale).
    double presentationRevealRadius() const;

    // Paints the fill of the row at `rowRect` (viewport coordinates) inside `clip`.
    void paintFill(QPainter& painter, const QRectF& rowRect, const QRectF& clip) const;

private:
    // Its own presentation steps.
    bool isEmphasized() const { return m_emphasized; }
    void setEmphasized(bool emphasized);
    // None paints the theme's accent selection colour.
    void setSelectionColor(std::optional<QColor> color);
    QColor effectiveSelectionColor() const;
    void setFeatherFraction(double fraction) { m_featherFraction = fraction; }
    void updateSelectionPresentationAnimated(bool animated);
    void restoreSelectionPresentationStatePreservingSelection();
    bool hasActiveSelectionRevealAnimation() const;
    bool hasSelectionPresentationTransitionInFlight() const;
    int64_t effectivePendingSelectionAnimationStyle() const;
    bool selectionContentAnimationAwaitingPresentationFrame() const { return m_awaitingFrame; }
    bool revealAnimationAttached() const { return m_reveal.attached; }
    double presentationSoftMaskScale() const;

    struct Animation {
        bool attached = false;
        double start = 0;
        double duration = 0;
        QEasingCurve curve;
        std::unique_ptr<MVInterfaceTimer> completion;
        // A completion timer stopped from its own handler is kept until the next start.
        std::unique_ptr<MVInterfaceTimer> spent;
        double progressAt(double now) const;
    };

    void mv_updateCells();
    void mv_needsDisplay();
    void mv_startContentAnimation(uint64_t kind);
    void mv_stopContentAnimation();
    void mv_tick();
    void mv_detach(Animation& animation);
    double mv_clampedFeather() const;

    Environment m_environment;
    std::unique_ptr<MVFrameDriver> m_driver;
    QSizeF m_size;
    bool m_selected = false;
    bool m_emphasized = false;
    std::optional<QColor> m_selectionColor;
    double m_featherFraction = defaultFeatherFraction;
    uint64_t m_contentKind = ContentNone;
    bool m_awaitingFrame = false;
    bool m_hiddenDuringDrag = false;
    QPointF m_revealOrigin;
    uint64_t m_generation = 0;
    double m_startRadius = 0;
    double m_targetRadius = 0;
    bool m_suppress = false;
    int64_t m_reservation = 0;
    double m_fillOpacity = 0;
    bool m_maskInstalled = false;
    double m_maskModelScale = 1;
    double m_revealStartScale = 1;
    Animation m_fade;
    Animation m_reveal;
};

#pragma once

// The lists' own vertical scroller: a thin capsule thumb over the right edge of a scroll area,
// invisible while nothing happens, shown while the content scrolls (alpha 0.52, until 0.85 s
// after the last movement), while the pointer rests over it (0.64) and while its thumb is
// dragged (0.76); fades out over 0.28 s and in over 0.12 s. The pause and the fades run on an
// interface clock. A press on the track outside the thumb centres the thumb on the press and
// drags from there.
//
// The widget itself is transparent to the mouse: its host (MVWheelSmoothScrollView) routes
// hover, presses, drags and releases to it only where `containsInteractivePoint` holds (or
// while a drag runs), so presses on the idle strip reach the list. GUI thread only.

#include <QMetaObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <memory>

#include "ui/controls/MVInterfaceClock.h"

class QAbstractScrollArea;
class MVInterfaceAnimation;

double MVOverlayScrollerClamp(double value, double minimum, double maximum);

// The track and thumb for a strip of `width` × `height` over a document `documentHeight` tall
// seen through `clipHeight`, scrolled to `offset`. The thumb is empty when nothing scrolls.
struct MVOverlayScrollerMetrics {
    bool scrollable = false;
    QRectF track;
    QRectF thumb;
};
QRectF MVOverlayScrollerTrackRect(double width, double height);
MVOverlayScrollerMetrics MVComputeOverlayScrollerMetrics(
    double width, double height, double clipHeight, double documentHeight, double offset);

class MVOverlayScrollerView : public QWidget {
    Q_OBJECT

public:
    explicit MVOverlayScrollerView(QWidget* parent = nullptr);
    ~MVOverlayScrollerView() override;

    // The time of the pause and the fades; none: the system's. What runs on the old clock ends
    // at once.
    void setInterfaceClock(std::shared_ptr<MVInterfaceClock> clock);

    // Follows the area's vertical scroll bar; none unbinds.
    void bindToScrollArea(QAbstractScrollArea* area);
    QAbstractScrollArea* scrollArea() const { return m_area; }

    void refreshMetrics();
    QRectF trackRect() const;
    QRectF thumbRect() const { return m_thumb; }
    QRectF hitThumbRect() const;
    bool isScrollable() const { return m_scrollable; }
    bool containsInteractivePoint(QPointF point) const;
    bool scrollToThumbOriginY(double y);

    bool hoverActive() const { return m_hover; }
    bool isDraggingThumb() const { return m_dragging; }
    bool scrollingRecentlyActive() const { return m_recentlyActive; }
    bool shouldBeHidden() const;
    // The alpha the scroller is at or fading to, and the one drawn now.
    double targetAlpha() const;
    double alpha() const { return m_alpha; }
    double displayedAlpha() const { return m_displayedAlpha; }
    bool isFading() const;

    void noteScrollingActivity();
    bool isFadeOutTimerActive() const;
    // What the 0.85 s timer does when it fires.
    void fadeOutTimerFired();

    // Pointer input in the scroller's coordinates, routed by the host.
    void pointerEntered();
    void pointerExited();
    // True when the press was taken.
    bool pressAt(QPointF point);
    void dragTo(QPointF point);
    void releaseAt(QPointF point);

signals:
    // A press in the track was taken, before it acts (the host stops a running wheel animation).
    void pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void mv_updateThumbMetrics();
    void mv_refreshVisibility(bool animated);
    void mv_invalidateFadeOutTimer();

    QPointer<QAbstractScrollArea> m_area;
    QMetaObject::Connection m_valueConnection;
    QMetaObject::Connection m_rangeConnection;
    QRectF m_thumb;
    bool m_scrollable = false;
    bool m_hover = false;
    bool m_dragging = false;
    bool m_recentlyActive = false;
    double m_dragOffset = 0;
    double m_alpha = 0;
    double m_displayedAlpha = 0;
    std::shared_ptr<MVInterfaceClock> m_clock;
    std::unique_ptr<MVInterfaceTimer> m_fadeOutTimer;
    std::unique_ptr<MVInterfaceTimer> m_spentFadeOutTimer;
    std::unique_ptr<MVInterfaceAnimation> m_fade;
};

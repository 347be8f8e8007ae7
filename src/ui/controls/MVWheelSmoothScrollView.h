#pragma once

// The scroll view of the program's lists. It hosts one QAbstractScrollArea (a table or a page)
// and adds: smooth wheel scrolling with a rubber band (MVWheelScrollAnimator) for line-based
// wheels, with everything else left to the area's own scrolling; a horizontal lock (the area's
// horizontal value stays 0 by every path); hidden system scroll bars that keep their ranges;
// the overlay scroller in the rightmost 14 pixels; and, for a table, the row separators over
// the viewport, following the rubber band's shift. Both overlays are children above the
// viewport; clicks reach the scroller only where it is interactive. GUI thread only.

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>

#include "ui/controls/MVWheelScrollAnimator.h"

class QAbstractScrollArea;
class MVOverlayScrollerView;
class MVTableSeparatorOverlayView;

class MVWheelSmoothScrollView : public QWidget {
    Q_OBJECT

public:
    // None: a precise timer at the screen's refresh rate drives the animation.
    explicit MVWheelSmoothScrollView(QWidget* parent = nullptr, std::unique_ptr<MVFrameDriver> driver = nullptr);
    ~MVWheelSmoothScrollView() override;

    // Takes the area as a child (none removes the current one, which goes back to the caller).
    void setDocumentArea(QAbstractScrollArea* area);
    QAbstractScrollArea* documentArea() const { return m_area; }

    MVWheelScrollAnimator* wheelScrollAnimator() const { return m_animator.get(); }
    MVOverlayScrollerView* overlayScrollerView() const { return m_scroller; }
    MVTableSeparatorOverlayView* separatorOverlayView() const { return m_separators; }

    // Without a vertical scroller the animator takes nothing and the area scrolls as Qt does.
    bool hasVerticalScroller() const { return m_hasVerticalScroller; }
    void setHasVerticalScroller(bool has);

    // Stops a wheel animation and its rubber band at once.
    void cancelScrollAnimationAndResetVisualState();
    // The viewport's shift shown now (pixels, positive down).
    double visibleTranslation() const { return m_translation; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mv_layoutOverlays();
    void mv_enforceHorizontalLock();
    void mv_applyTranslation(double translation);
    QRect mv_viewportBaseGeometry() const;
    bool mv_routePointer(QEvent* event);

    QPointer<QAbstractScrollArea> m_area;
    std::unique_ptr<MVFrameDriver> m_driver;
    std::unique_ptr<MVWheelScrollAnimator> m_animator;
    MVTableSeparatorOverlayView* m_separators;
    MVOverlayScrollerView* m_scroller;
    bool m_hasVerticalScroller = true;
    double m_translation = 0;
    QPoint m_viewportBase;
    bool m_movingViewport = false;
    bool m_scrollerHovered = false;
};

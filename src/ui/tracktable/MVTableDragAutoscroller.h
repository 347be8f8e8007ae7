#pragma once

// Scrolls a list by itself while rows are dragged near its top or bottom edge, faster the closer
// the pointer comes, so a row can be carried past the visible part of a long list. It knows the
// table's geometry and the last pointer location it was given, nothing of drags or rows; each
// scroll step is announced (`scrolled`) so the drop target can follow the rows now under the
// pointer. One autoscroller serves both lists in turn. GUI thread only.
//
// The table scrolls per pixel (its vertical scroll bar's value is the scroll offset); the tick is
// a frame driver, each frame counted as 1/60 s so a late frame does not scroll further.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTableView>
#include <memory>

#include "ui/controls/MVWheelScrollAnimator.h" // frame drivers, MVClampCGFloat, MVSmoothStep

enum MVTableDragAutoscrollDirection : int64_t {
    MVTableDragAutoscrollDirectionNone = 0,
    MVTableDragAutoscrollDirectionUp = 1,
    MVTableDragAutoscrollDirectionDown = 2,
};

// Distance between consecutive rows (pixels, at least 1).
double MVTableRowStep(const QTableView* table);

class MVTableDragAutoscroller : public QObject {
    Q_OBJECT

public:
    // None: a timer at the screen's refresh rate.
    explicit MVTableDragAutoscroller(std::unique_ptr<MVFrameDriver> driver = nullptr);
    ~MVTableDragAutoscroller() override;

    // The location is in the coordinates of the table's window.
    void updateForDraggingLocationInWindow(QPointF location, QTableView* table);
    void stop();
    void handleTimerTick();
    void recalculateState();

    QTableView* activeTableView() const { return m_activeTableView; }
    QPointF draggingLocationInWindow() const { return m_location; }
    MVTableDragAutoscrollDirection direction() const { return m_direction; }
    double velocityPointsPerSecond() const { return m_velocity; }
    bool isTimerRunning() const;
    MVFrameDriver* frameDriver() const { return m_driver.get(); }

signals:
    // After every scroll step: the table and the last pointer location (window coordinates).
    void scrolled(QTableView* table, QPointF locationInWindow);

private:
    void startTimerIfNeeded();
    void invalidateTimer();
    void becomeIdle();

    std::unique_ptr<MVFrameDriver> m_driver;
    QPointer<QTableView> m_activeTableView;
    QPointF m_location;
    MVTableDragAutoscrollDirection m_direction = MVTableDragAutoscrollDirectionNone;
    double m_velocity = 0;
    double m_exactOffset = 0;
    int m_lastValueSet = -1;
};

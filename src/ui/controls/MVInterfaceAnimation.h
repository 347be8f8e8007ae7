#pragma once

// One value moving from where it is to a target over a duration on an easing curve, stepped
// 60 times a second by an interface clock, with a completion when it arrives. Starting again
// or cancelling stops the earlier run; its completion never comes. The first step is the
// animation's first presented frame. GUI thread only.

#include <QEasingCurve>
#include <QPointF>
#include <functional>
#include <memory>

#include "ui/controls/MVInterfaceClock.h"

class MVInterfaceAnimation {
public:
    explicit MVInterfaceAnimation(std::shared_ptr<MVInterfaceClock> clock);
    ~MVInterfaceAnimation();
    MVInterfaceAnimation(const MVInterfaceAnimation&) = delete;
    MVInterfaceAnimation& operator=(const MVInterfaceAnimation&) = delete;

    void start(double from, double to, double duration, QEasingCurve curve, std::function<void(double)> apply,
        std::function<void()> completion = {});
    void cancel();
    bool isRunning() const { return m_timer != nullptr; }
    // A cubic Bézier curve through (0, 0), the two control points and (1, 1).
    static QEasingCurve cubicBezier(double x1, double y1, double x2, double y2);

private:
    void mv_step();

    std::shared_ptr<MVInterfaceClock> m_clock;
    std::unique_ptr<MVInterfaceTimer> m_timer;
    std::unique_ptr<MVInterfaceTimer> m_spent;
    double m_from = 0;
    double m_to = 0;
    double m_duration = 0;
    double m_start = 0;
    QEasingCurve m_curve;
    std::function<void(double)> m_apply;
    std::function<void()> m_completion;
};

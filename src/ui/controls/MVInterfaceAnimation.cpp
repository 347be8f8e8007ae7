/*
 * Drives a value from timer ticks: start stores the run and schedules a repeating timer, and each
 * step computes the value from the clock time gone by, not from a count of ticks, so late ticks do
 * not stretch the run. A stopped timer is parked instead of destroyed, because the stop may come
 * from inside its own handler.
 */
#include "ui/controls/MVInterfaceAnimation.h"

#include <algorithm>

MVInterfaceAnimation::MVInterfaceAnimation(std::shared_ptr<MVInterfaceClock> clock)
    : m_clock(clock ? std::move(clock) : MVMakeSystemInterfaceClock())
{
}

MVInterfaceAnimation::~MVInterfaceAnimation()
{
    cancel();
}

QEasingCurve MVInterfaceAnimation::cubicBezier(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

void MVInterfaceAnimation::start(double from, double to, double duration, QEasingCurve curve,
    std::function<void(double)> apply, std::function<void()> completion)
{
    cancel();
    m_spent.reset();
    m_from = from;
    m_to = to;
    m_duration = duration;
    m_start = m_clock->now();
    m_curve = std::move(curve);
    m_apply = std::move(apply);
    m_completion = std::move(completion);
    m_timer = m_clock->scheduleTimer(1.0 / 60, true, [this] { mv_step(); });
}

void MVInterfaceAnimation::cancel()
{
    if (m_timer) {
        m_timer->invalidate();
        // It may be the caller: freed at the next start or with the animation.
        m_spent = std::move(m_timer);
    }
    m_completion = nullptr;
}

void MVInterfaceAnimation::mv_step()
{
    // A duration of zero or less finishes at the first step. From 0 to 10 over 0.5 s, a step at
    // 0.25 s has progress 0.5, which a linear curve turns into 5.
    const double progress = m_duration > 0 ? std::clamp((m_clock->now() - m_start) / m_duration, 0.0, 1.0) : 1.0;
    if (m_apply) {
        m_apply(m_from + (m_to - m_from) * m_curve.valueForProgress(progress));
    }
    if (progress < 1) {
        return;
    }
    // Taken out first because cancel clears m_completion. It runs after cancel so that it can
    // start a new run without having it stopped here.
    std::function<void()> completion = std::move(m_completion);
    cancel();
    if (completion) {
        completion();
    }
}

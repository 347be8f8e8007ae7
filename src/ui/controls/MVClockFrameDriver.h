#pragma once

// A frame driver stepped by an interface clock at 60 frames a second: the content timer of
// the row animations, which must follow the same (in tests, stepped) time as the animations.
// GUI thread only.

#include <memory>

#include "ui/controls/MVInterfaceClock.h"
#include "ui/controls/MVWheelScrollAnimator.h"

class MVClockFrameDriver : public MVFrameDriver {
public:
    explicit MVClockFrameDriver(std::shared_ptr<MVInterfaceClock> clock, double interval = 1.0 / 60)
        : m_clock(std::move(clock))
        , m_interval(interval)
    {
    }
    ~MVClockFrameDriver() override { stop(); }
    bool isWorking() const override { return m_clock != nullptr; }
    void start() override
    {
        if (!m_clock || m_timer) {
            return;
        }
        m_timer = m_clock->scheduleTimer(m_interval, true, [this] { fire(m_clock->now()); });
    }
    void stop() override
    {
        if (m_timer) {
            m_timer->invalidate();
            // The caller may be this timer's own handler: freed at the next start or with the driver.
            m_spent = std::move(m_timer);
        }
    }
    bool isRunning() const override { return m_timer != nullptr; }

private:
    std::shared_ptr<MVInterfaceClock> m_clock;
    double m_interval;
    std::unique_ptr<MVInterfaceTimer> m_timer;
    std::unique_ptr<MVInterfaceTimer> m_spent;
};

/*
 * Supplies real time: a steady clock for reading and Qt timers for callbacks. Each timer owns its
 * QTimer and handler, and the caller owns the timer, so dropping the returned pointer ends the
 * callbacks. The clock keeps no list of the timers it hands out.
 */
#include "ui/controls/MVInterfaceClock.h"

#include <QTimer>
#include <chrono>
#include <cmath>

namespace {

class SystemTimer final : public MVInterfaceTimer {
public:
    SystemTimer(double interval, bool repeating, std::function<void()> handler)
        : m_handler(std::move(handler))
    {
        m_timer.setSingleShot(!repeating);
        m_timer.setTimerType(Qt::PreciseTimer);
        // Seconds become whole milliseconds: 1.0 / 60 is 16.67 ms and rounds to 17. A negative
        // interval becomes 0.
        m_timer.setInterval(static_cast<int>(std::lround(std::max(interval, 0.0) * 1000)));
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // A one-shot timer is spent before its handler runs, so the handler may replace it.
            if (m_timer.isSingleShot()) {
                m_valid = false;
            }
            if (m_handler) {
                // The handler may call invalidate on its own timer, which clears m_handler;
                // running a copy keeps the function alive until it returns.
                std::function<void()> handler = m_handler;
                handler();
            }
        });
        m_timer.start();
    }

    void invalidate() override
    {
        m_valid = false;
        m_timer.stop();
        m_handler = nullptr;
    }

    bool isValid() const override { return m_valid; }

private:
    QTimer m_timer;
    std::function<void()> m_handler;
    bool m_valid = true;
};

class SystemClock final : public MVInterfaceClock {
public:
    double now() const override
    {
        using namespace std::chrono;
        // The steady clock's starting point is arbitrary, so only differences between two readings
        // mean anything.
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }

    std::unique_ptr<MVInterfaceTimer> scheduleTimer(
        double interval, bool repeating, std::function<void()> handler) override
    {
        return std::make_unique<SystemTimer>(interval, repeating, std::move(handler));
    }
};

} // namespace

std::shared_ptr<MVInterfaceClock> MVMakeSystemInterfaceClock()
{
    return std::make_shared<SystemClock>();
}

#pragma once

// The longest time the interface thread went without turning its event loop: a timer asks to
// run every few milliseconds, and the longest gap between two of its runs is the worst stall a
// user (or a window manager's ping) would have met. GUI thread only.

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

class MVInterfaceStallProbe {
public:
    MVInterfaceStallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestStallMilliseconds() const { return std::max(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

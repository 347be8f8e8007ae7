#pragma once

// The newest progress report of one analysis run, handed from its queue to the interface
// thread. A run may report hundreds of times a second; the interface takes only the newest,
// with at most one delivery waiting on the main queue at any time, so reports never pile up
// there while the interface thread is busy.

#include <mutex>
#include <string>
#include <utility>

class MVAnalysisProgressMailbox {
public:
    // Any thread: keeps the report; true when no delivery is waiting and the caller must post one.
    bool offer(double fraction, std::string phase)
    {
        std::lock_guard lock(m_mutex);
        m_fraction = fraction;
        m_phase = std::move(phase);
        const bool post = !m_deliveryWaiting;
        m_deliveryWaiting = true;
        return post;
    }
    // The delivery, on the main thread: the newest report; the next offer posts again.
    std::pair<double, std::string> take()
    {
        std::lock_guard lock(m_mutex);
        m_deliveryWaiting = false;
        return {m_fraction, m_phase};
    }

private:
    std::mutex m_mutex;
    double m_fraction = 0;
    std::string m_phase;
    bool m_deliveryWaiting = false;
};

#pragma once

// Waits until the work already set going has run out: no block queued or running on the
// background queues, none due on the main queue and no Qt event delivered, twice in a row (a
// block may queue the next). Work set for later (`after`, a timer's next tick) is not waited for:
// a test that needs it waits for its effect or drives the clock. For the tests that check that
// something did NOT follow an action. Main thread only. The deadline is generous: a machine
// running three test jobs per core takes tens of seconds to settle a large re-sort.

#include <QCoreApplication>
#include <QObject>
#include <chrono>

#include "platform/MVDispatch.h"

namespace MVTest {

// Counts every event the application delivers while it is installed.
class DeliveredEventCounter : public QObject {
public:
    DeliveredEventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~DeliveredEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent*) override
    {
        ++count;
        return false;
    }
    long count = 0;
};

inline bool waitForQuietQueues(double timeoutSeconds = 60)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    DeliveredEventCounter events;
    int quietTurns = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const bool background = MVWaitForBackgroundWork(0.05);
        const long before = events.count;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const size_t ran = MVDrainMainQueue();
        if (background && events.count == before && ran == 0) {
            if (++quietTurns == 2) {
                return true;
            }
        } else {
            quietTurns = 0;
        }
    }
    return false;
}

} // namespace MVTest

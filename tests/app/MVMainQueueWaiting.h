#pragma once

// Waits for a condition while the main queue's posted work runs, as the controller's
// completions land there.

#include <QCoreApplication>
#include <QTest>
#include <functional>

#include "platform/MVDispatch.h"

inline bool MVWaitForDrainingMainQueue(const std::function<bool()>& predicate, int milliseconds)
{
    return QTest::qWaitFor(
        [&] {
            MVDrainMainQueue();
            return predicate();
        },
        milliseconds);
}

// Lets the work already on its way land, for a test that then checks that nothing more
// happened: turn after turn of the event loop it runs the main queue, looks whether the background
// queues are quiet (what they post to the main queue is queued by then) and, with a manual clock,
// moves it on by `clockStepSeconds` so that deferred main-queue work falls due. It ends after two
// turns in a row on which the background was quiet and the main queue had nothing to run; false
// when that did not come within `milliseconds` (a generous bound, never a pace). The event loop
// keeps turning throughout. Qt timers are not waited for: a test that needs one waits for what it
// does.
inline bool MVSettleQueuedWork(
    int milliseconds = 20000, MVManualMainQueueClock* clock = nullptr, double clockStepSeconds = 1.0)
{
    int quietTurns = 0;
    return QTest::qWaitFor(
        [&] {
            const size_t ran = MVDrainMainQueue();
            // Briefly: the interface thread must not stall while the background works.
            const bool backgroundQuiet = MVWaitForBackgroundWork(0.005);
            if (clock != nullptr) {
                clock->advance(clockStepSeconds);
            }
            quietTurns = backgroundQuiet && ran == 0 ? quietTurns + 1 : 0;
            return quietTurns >= 2;
        },
        milliseconds);
}

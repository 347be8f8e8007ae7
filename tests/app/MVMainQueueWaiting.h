#pragma once

// Waits for a condition while the main queue's posted work runs, as the controller's
// completions land there.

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

#pragma once

// Time for the interface's fades, reveals and timers, so that tests can step it. The default clock
// runs Qt timers on the GUI thread and reads a monotonic clock; a test clock fires its timers
// only when the test advances it. GUI thread only.

#include <functional>
#include <memory>

// A pending one-shot or repeating timer. Destroying it or calling `invalidate` stops it; the
// handler never runs after either.
class MVInterfaceTimer {
public:
    virtual ~MVInterfaceTimer() = default;
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

class MVInterfaceClock {
public:
    virtual ~MVInterfaceClock() = default;
    // Seconds on a monotonic clock.
    virtual double now() const = 0;
    // `handler` runs after `interval` seconds, and again every `interval` when repeating.
    virtual std::unique_ptr<MVInterfaceTimer> scheduleTimer(
        double interval, bool repeating, std::function<void()> handler)
        = 0;
};

std::shared_ptr<MVInterfaceClock> MVMakeSystemInterfaceClock();

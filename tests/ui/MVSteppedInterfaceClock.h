/*
 * Keeps each timer as an entry shared between the clock and the handle given to the caller, so
 * destroying the handle cancels the timer. advance() looks for the earliest due entry afresh after
 * every handler, which lets handlers schedule and cancel timers, and sets the time to each due
 * moment before calling.
 */
#pragma once

// An interface clock for tests: timers fire only when the test advances it, in the order of
// their due times.

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "ui/controls/MVInterfaceClock.h"

namespace MVTest {

class SteppedInterfaceClock final : public MVInterfaceClock {
public:
    double now() const override { return m_now; }

    std::unique_ptr<MVInterfaceTimer> scheduleTimer(
        double interval, bool repeating, std::function<void()> handler) override
    {
        auto entry = std::make_shared<Entry>(Entry{m_now + interval, interval, repeating, std::move(handler), true});
        m_entries.push_back(entry);
        return std::make_unique<Timer>(entry);
    }

    void advance(double seconds)
    {
        const double target = m_now + seconds;
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& entry : m_entries) {
                // The small allowance absorbs rounding in sums of intervals such as 0.1. Of
                // entries due at the same time, the strict comparison keeps the one scheduled
                // first.
                if (entry->valid && entry->due <= target + 1e-9 && (!next || entry->due < next->due)) {
                    next = entry;
                }
            }
            if (!next) {
                break;
            }
            m_now = std::max(m_now, next->due);
            // The handler is copied because it may invalidate its own timer, which clears the
            // stored function while it runs.
            std::function<void()> handler = next->handler;
            if (next->repeating) {
                // A repeating timer with interval 0 would otherwise stay due and keep this loop
                // from ending.
                next->due += std::max(next->interval, 1e-6);
            } else {
                next->valid = false;
            }
            if (handler) {
                handler();
            }
        }
        m_now = target;
        std::erase_if(m_entries, [](const auto& entry) { return !entry->valid; });
    }

    size_t validTimerCount() const
    {
        return static_cast<size_t>(
            std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e->valid; }));
    }

private:
    struct Entry {
        double due;
        double interval;
        bool repeating;
        std::function<void()> handler;
        bool valid;
    };
    class Timer final : public MVInterfaceTimer {
    public:
        explicit Timer(std::shared_ptr<Entry> entry)
            : m_entry(std::move(entry))
        {
        }
        ~Timer() override { invalidate(); }
        void invalidate() override
        {
            m_entry->valid = false;
            m_entry->handler = nullptr;
        }
        bool isValid() const override { return m_entry->valid; }

    private:
        std::shared_ptr<Entry> m_entry;
    };

    double m_now = 1000;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace MVTest

#pragma once

// How long the main thread leaves the main queue waiting. A watcher thread posts a block to the
// main queue every millisecond; each block notes how long it waited before it ran. The longest
// wait is what a user would feel as a frozen window (target: at most 16 ms, one frame). The
// benchmark must drain the main queue (MVDrainMainQueue, an event loop) between its steps, as
// the program's event loop does.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/MVDispatch.h"

namespace MVBench {

class MainThreadStallProbe {
public:
    MainThreadStallProbe() = default;
    MainThreadStallProbe(const MainThreadStallProbe&) = delete;
    MainThreadStallProbe& operator=(const MainThreadStallProbe&) = delete;
    ~MainThreadStallProbe() { stop(); }

    void start()
    {
        stop();
        m_state = std::make_shared<State>();
        m_watcher = std::thread([state = m_state] {
            while (!state->stopping.load()) {
                const auto posted = Clock::now();
                MVDispatchQueue::main()->async([state, posted] {
                    const double waited = std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
                    double longest = state->longestMilliseconds.load();
                    while (waited > longest && !state->longestMilliseconds.compare_exchange_weak(longest, waited)) { }
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }

    // Stops posting; blocks already posted still count when they run.
    void stop()
    {
        if (m_watcher.joinable()) {
            m_state->stopping.store(true);
            m_watcher.join();
        }
    }

    double longestWaitMilliseconds() const { return m_state ? m_state->longestMilliseconds.load() : 0; }

private:
    using Clock = std::chrono::steady_clock;
    struct State {
        std::atomic<bool> stopping{false};
        std::atomic<double> longestMilliseconds{0};
    };
    std::shared_ptr<State> m_state;
    std::thread m_watcher;
};

} // namespace MVBench

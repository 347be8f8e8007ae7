#pragma once

// Whether the window is shutting down. Once begun it never ends: from then on the parts show no
// sheet, start no load and take no file. The controller begins it; the parts only read it, so
// none of them needs the window to answer the question. Begun on the GUI thread; read from any.

#include <atomic>
#include <functional>
#include <memory>

class MVWindowTermination {
public:
    MVWindowTermination() = default;
    MVWindowTermination(const MVWindowTermination&) = delete;
    MVWindowTermination& operator=(const MVWindowTermination&) = delete;

    bool isPreparing() const { return m_preparing->load(std::memory_order_acquire); }
    // True the first time only: the caller then does the shutdown work.
    bool beginPreparing() { return !m_preparing->exchange(true, std::memory_order_acq_rel); }
    // The question for a service that may outlive the window: once the window is gone, it has
    // ended.
    std::function<bool()> question() const
    {
        return [preparing = std::weak_ptr<const std::atomic<bool>>(m_preparing)] {
            const std::shared_ptr<const std::atomic<bool>> state = preparing.lock();
            return !state || state->load(std::memory_order_acquire);
        };
    }

private:
    std::shared_ptr<std::atomic<bool>> m_preparing = std::make_shared<std::atomic<bool>>(false);
};

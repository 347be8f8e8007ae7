#pragma once

// Coalesces requests for an immediate video refresh: any number of requests made while a
// refresh runs are served by one more refresh, a forced request is never lost, and at most
// one drain is queued or running. The refresh runs on the given serial queue (at once when
// the request is made on it). Requests may come from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/MVDispatch.h"

class MVVideoRefreshCoalescer : public std::enable_shared_from_this<MVVideoRefreshCoalescer> {
public:
    using Refresh = std::function<void(bool force)>;

    // `refresh` runs on `queue`; the coalescer keeps both.
    static std::shared_ptr<MVVideoRefreshCoalescer> create(MVDispatchQueuePtr queue, Refresh refresh);

    void requestImmediateRefresh(bool force);

    // The refresh generation: raised by every request and by `raiseGeneration`. A refresh that
    // decodes ahead compares it with the value it started with to stop stale work.
    uint64_t generation() const { return m_generation.load(std::memory_order_acquire); }
    void raiseGeneration() { m_generation.fetch_add(1, std::memory_order_acq_rel); }

    // YES while a drain is queued or running.
    bool isDrainScheduled() const { return m_dispatchScheduled.load(std::memory_order_acquire); }

private:
    MVVideoRefreshCoalescer(MVDispatchQueuePtr queue, Refresh refresh);
    void mv_drain();

    MVDispatchQueuePtr m_queue;
    Refresh m_refresh;
    std::atomic<uint64_t> m_generation{0};
    std::atomic<bool> m_dispatchScheduled{false};
    std::atomic<bool> m_forcePending{false};
};

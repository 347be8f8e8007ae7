#include "playback/MVVideoRefreshCoalescer.h"

std::shared_ptr<MVVideoRefreshCoalescer> MVVideoRefreshCoalescer::create(MVDispatchQueuePtr queue, Refresh refresh)
{
    return std::shared_ptr<MVVideoRefreshCoalescer>(new MVVideoRefreshCoalescer(std::move(queue), std::move(refresh)));
}

MVVideoRefreshCoalescer::MVVideoRefreshCoalescer(MVDispatchQueuePtr queue, Refresh refresh)
    : m_queue(std::move(queue))
    , m_refresh(std::move(refresh))
{
}

void MVVideoRefreshCoalescer::requestImmediateRefresh(bool force)
{
    m_generation.fetch_add(1, std::memory_order_acq_rel);
    if (force) {
        m_forcePending.store(true, std::memory_order_release);
    }
    if (m_dispatchScheduled.exchange(true, std::memory_order_acq_rel)) {
        return; // a queued or running drain will see this request
    }
    std::weak_ptr<MVVideoRefreshCoalescer> weakSelf = weak_from_this();
    auto drain = [weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->mv_drain();
        }
    };
    if (m_queue->isCurrent()) {
        drain();
    } else {
        m_queue->async(std::move(drain));
    }
}

void MVVideoRefreshCoalescer::mv_drain()
{
    for (;;) {
        const uint64_t generation = m_generation.load(std::memory_order_acquire);
        const bool force = m_forcePending.exchange(false, std::memory_order_acq_rel);
        m_refresh(force);
        if (m_generation.load(std::memory_order_acquire) != generation) {
            continue;
        }
        // Cleared before the generation is checked again, which closes the window in which a
        // request could find the flag still set and leave without a refresh.
        m_dispatchScheduled.store(false, std::memory_order_release);
        if (m_generation.load(std::memory_order_acquire) == generation) {
            return;
        }
        if (m_dispatchScheduled.exchange(true, std::memory_order_acq_rel)) {
            return; // that request scheduled its own drain
        }
    }
}

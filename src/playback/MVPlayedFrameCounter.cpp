#include "playback/MVPlayedFrameCounter.h"

void MVPlayedFrameCounter::setBaseFramePosition(int64_t base)
{
    const uint64_t sequence = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    m_baseFramePosition.store(base, std::memory_order_relaxed);
    m_renderedFramesAtBase.store(m_renderedFrames.load(std::memory_order_acquire), std::memory_order_relaxed);
    m_sequence.store(sequence + 2, std::memory_order_release);
}

int64_t MVPlayedFrameCounter::playedFrames() const
{
    for (;;) {
        const uint64_t before = m_sequence.load(std::memory_order_acquire);
        if (before & 1U) {
            continue;
        }
        const int64_t base = m_baseFramePosition.load(std::memory_order_relaxed);
        const uint64_t renderedAtBase = m_renderedFramesAtBase.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_sequence.load(std::memory_order_relaxed) != before) {
            continue;
        }
        // Read after the pair, so it is never older than the count the base was set at.
        const uint64_t rendered = m_renderedFrames.load(std::memory_order_acquire);
        const uint64_t since = rendered >= renderedAtBase ? rendered - renderedAtBase : 0;
        return base + static_cast<int64_t>(since);
    }
}

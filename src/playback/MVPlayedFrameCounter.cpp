#include "playback/MVPlayedFrameCounter.h"

// A sequence lock with sequentially consistent accesses: a reader whose two sequence reads
// agree (and are even) read the base and its count between two writes, never across one.

void MVPlayedFrameCounter::setBaseFramePosition(int64_t base)
{
    const uint64_t sequence = m_sequence.load();
    m_sequence.store(sequence + 1);
    m_baseFramePosition.store(base);
    m_renderedFramesAtBase.store(m_renderedFrames.load());
    m_sequence.store(sequence + 2);
}

int64_t MVPlayedFrameCounter::playedFrames() const
{
    for (;;) {
        const uint64_t before = m_sequence.load();
        if (before & 1U) {
            continue;
        }
        const int64_t base = m_baseFramePosition.load();
        const uint64_t renderedAtBase = m_renderedFramesAtBase.load();
        if (m_sequence.load() != before) {
            continue;
        }
        // Read after the pair, so it is never older than the count the base was set at.
        const uint64_t rendered = m_renderedFrames.load();
        const uint64_t since = rendered >= renderedAtBase ? rendered - renderedAtBase : 0;
        return base + static_cast<int64_t>(since);
    }
}

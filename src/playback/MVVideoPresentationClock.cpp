/*
 * Answers with one time picked from three sources, in the order scrub time, played frames, player
 * time. Scrub state sits in two atomics and the frame source behind a mutex, so a reader on the
 * video queue does not hold up a scrubbing thread.
 */
#include "playback/MVVideoPresentationClock.h"

#include <algorithm>
#include <bit>
#include <cmath>

MVVideoPresentationClock::MVVideoPresentationClock(PlayerState player)
    : m_player(std::move(player))
{
}

void MVVideoPresentationClock::setFrameSource(std::shared_ptr<const MVVideoClockFrameSource> source)
{
    std::lock_guard lock(m_sourceMutex);
    m_source = std::move(source);
}

std::shared_ptr<const MVVideoClockFrameSource> MVVideoPresentationClock::frameSource() const
{
    std::lock_guard lock(m_sourceMutex);
    // The copy keeps the source alive for the caller after the lock is released, even if another
    // thread replaces it meanwhile.
    return m_source;
}

void MVVideoPresentationClock::setLiveScrubVideoPresentationTime(double seconds, bool active)
{
    // NaN needs its own test, since std::max would return it unchanged.
    const double time = std::isnan(seconds) ? 0 : std::max(seconds, 0.0);
    m_liveScrubTimeBits.store(std::bit_cast<uint64_t>(time), std::memory_order_release);
    // Stored after the time, so a reader that sees the flag set also sees this time or a later
    // one.
    m_liveScrubActive.store(active, std::memory_order_release);
}

double MVVideoPresentationClock::liveScrubTime() const
{
    return std::bit_cast<double>(m_liveScrubTimeBits.load(std::memory_order_acquire));
}

double MVVideoPresentationClock::currentVideoPresentationTimeSnapshot() const
{
    if (isLiveScrubActive()) {
        return liveScrubTime();
    }
    const std::shared_ptr<const MVVideoClockFrameSource> source = frameSource();
    if (source && m_player.isPlaying && m_player.isPlaying()) {
        // A rate that is not above 0 becomes 1 to avoid dividing by zero. 96000 frames at 48000
        // give 2 seconds.
        const double rate = source->sampleRate() > 0 ? source->sampleRate() : 1.0;
        double time = static_cast<double>(source->playedFrames()) / rate;
        const double duration = m_player.duration ? m_player.duration() : 0;
        if (duration > 0) {
            time = std::min(time, duration);
        }
        return std::isnan(time) ? 0 : std::max(time, 0.0);
    }
    return m_player.currentTime ? m_player.currentTime() : 0;
}

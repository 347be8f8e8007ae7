/*
 * Adapts a shared played-frame counter to the video clock's interface; without a counter both the
 * position and the rate read as 0, and a negative count reads as 0.
 */
#include "playback/MVEngineVideoClockFrameSource.h"

MVEngineVideoClockFrameSource::MVEngineVideoClockFrameSource(
    std::shared_ptr<const MVPlayedFrameCounter> counter, uint32_t sampleRate)
    : m_counter(std::move(counter))
    , m_sampleRate(sampleRate)
{
}

int64_t MVEngineVideoClockFrameSource::playedFrames() const
{
    if (!m_counter) {
        return 0;
    }
    const int64_t frames = m_counter->playedFrames();
    return frames > 0 ? frames : 0;
}

double MVEngineVideoClockFrameSource::sampleRate() const
{
    return m_counter ? static_cast<double>(m_sampleRate) : 0.0;
}

#include "playback/MVEngineVideoClockFrameSource.h"

#include <limits>

#include "playback/MVMiniAudioEngine.h"

MVEngineVideoClockFrameSource::MVEngineVideoClockFrameSource(std::shared_ptr<MVMiniAudioEngine> engine)
    : m_engine(std::move(engine))
{
}

int64_t MVEngineVideoClockFrameSource::playedFrames() const
{
    if (!m_engine) {
        return 0;
    }
    const uint64_t frames = m_engine->playedFrames();
    constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return static_cast<int64_t>(frames > kLimit ? kLimit : frames);
}

double MVEngineVideoClockFrameSource::sampleRate() const
{
    return m_engine ? static_cast<double>(m_engine->sampleRate()) : 0.0;
}

#pragma once

// The video clock's view of an output engine: its played-frame counter and its sample rate,
// and nothing else of the engine. The counter is shared, so the clock can read it on the
// video queue while the decode queue replaces or destroys the engine. Any thread.

#include <cstdint>
#include <memory>

#include "playback/MVPlayedFrameCounter.h"
#include "playback/MVVideoPresentationClock.h"

class MVEngineVideoClockFrameSource final : public MVVideoClockFrameSource {
public:
    MVEngineVideoClockFrameSource(std::shared_ptr<const MVPlayedFrameCounter> counter, uint32_t sampleRate);

    // Never negative.
    int64_t playedFrames() const override;
    double sampleRate() const override;
    const std::shared_ptr<const MVPlayedFrameCounter>& counter() const { return m_counter; }

private:
    std::shared_ptr<const MVPlayedFrameCounter> m_counter;
    uint32_t m_sampleRate;
};

#pragma once

// The video clock's view of an output engine: its played frames and its sample rate. Holds
// the engine strongly so the clock can read it on the video queue while the decode queue
// replaces the player's engine. Any thread.

#include <memory>

#include "playback/MVVideoPresentationClock.h"

class MVMiniAudioEngine;

class MVEngineVideoClockFrameSource final : public MVVideoClockFrameSource {
public:
    explicit MVEngineVideoClockFrameSource(std::shared_ptr<MVMiniAudioEngine> engine);

    int64_t playedFrames() const override;
    double sampleRate() const override;
    const std::shared_ptr<MVMiniAudioEngine>& engine() const { return m_engine; }

private:
    std::shared_ptr<MVMiniAudioEngine> m_engine;
};

#pragma once

// Chooses, once per render callback, between the plain path (samples untouched by the boost)
// and the processed path (per-frame boost and soft limiter), and yields the per-frame boost.
// The processed path stays in use until a ramp back to unity has finished.
// Not thread-safe: owned by one output engine and used only under its render lock.

#include <cstdint>

#include "playback/MVGainProcessor.h"

class MVAudioPipelineRouter {
public:
    explicit MVAudioPipelineRouter(uint32_t sampleRate)
        : m_gainProcessor(sampleRate == 0 ? 1 : sampleRate)
        , m_sampleRate(sampleRate == 0 ? 1 : sampleRate)
    {
    }

    uint32_t sampleRate() const { return m_sampleRate; }
    bool isUsingProcessedPipeline() const { return m_usingProcessedPipeline; }
    const MVGainProcessor& gainProcessor() const { return m_gainProcessor; }

    static float targetGainLinearForGainState(MVGainControllerState state)
    {
        return MVGainProcessorLinearGainForDecibels(state.unlocked ? state.gainDB : 0.0f);
    }
    // Jumps to the state's gain with no ramp.
    void resetWithSampleRate(uint32_t sampleRate, MVGainControllerState state);
    bool shouldUseProcessedPipelineForGainState(MVGainControllerState state)
    {
        m_usingProcessedPipeline
            = m_gainProcessor.requiresProcessingForTargetGainLinear(targetGainLinearForGainState(state));
        return m_usingProcessedPipeline;
    }
    float nextRenderGainLinearForGainState(MVGainControllerState state)
    {
        // The render callback passes one state for a whole period: convert it once.
        if (!(state == m_cachedState)) {
            m_cachedState = state;
            m_cachedTarget = targetGainLinearForGainState(state);
        }
        const float target = m_cachedTarget;
        const float gain = m_gainProcessor.nextGainLinearForTargetGainLinear(target);
        m_usingProcessedPipeline = m_gainProcessor.requiresProcessingForTargetGainLinear(target);
        return gain;
    }

private:
    MVGainProcessor m_gainProcessor;
    bool m_usingProcessedPipeline = false;
    uint32_t m_sampleRate;
    MVGainControllerState m_cachedState;
    float m_cachedTarget = 1.0f;
};

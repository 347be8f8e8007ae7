#pragma once

// The per-frame linear gain of the boost, moving to each new target in a straight 10 ms ramp.
// Not thread-safe: owned by one output engine and used only under its render lock.
// No call allocates or blocks.

#include <cmath>
#include <cstdint>

#include "media/MVGainStage.h"

class MVGainProcessor {
public:
    explicit MVGainProcessor(uint32_t sampleRate)
        : m_sampleRate(sampleRate == 0 ? 1 : sampleRate)
    {
    }

    uint32_t sampleRate() const { return m_sampleRate; }
    void setSampleRate(uint32_t sampleRate) { m_sampleRate = sampleRate == 0 ? 1 : sampleRate; }
    float currentGainLinear() const { return m_currentGainLinear; }
    float targetGainLinear() const { return m_targetGainLinear; }
    bool hasActiveRamp() const { return m_rampFramesRemaining != 0; }

    // Jumps to the (clamped) gain with no ramp.
    void resetToGainLinear(float gain);
    // Whether the processed path is needed: a boosted target, a current gain away from unity
    // (NaN included) or a running ramp.
    bool requiresProcessingForTargetGainLinear(float target) const
    {
        const float clamped = MVClampedGainLinear(target);
        return std::fabs(clamped - 1.0f) > MVGainStageDeadBand
            || !(std::fabs(m_currentGainLinear - 1.0f) <= MVGainStageDeadBand) || m_rampFramesRemaining != 0;
    }
    // Keeps a running ramp to the same target, snaps when the target is (nearly) the current
    // gain, else starts a ramp of llround(rate × 0.01) frames (at least 1).
    void prepareRampForTargetGainLinear(float target)
    {
        const float x = MVClampedGainLinear(target);
        if (std::fabs(x - m_targetGainLinear) <= MVGainStageDeadBand && m_rampFramesRemaining != 0) {
            return;
        }
        if (std::fabs(x - m_currentGainLinear) <= MVGainStageDeadBand) {
            m_targetGainLinear = x;
            m_currentGainLinear = x;
            m_gainStepPerFrame = 0.0f;
            m_rampFramesRemaining = 0;
            return;
        }
        m_targetGainLinear = x;
        const long long frames = std::llround(double(m_sampleRate) * MVGainProcessorRampDurationSeconds);
        m_rampFramesRemaining = frames < 1 ? 1u : uint32_t(frames);
        m_gainStepPerFrame = (m_targetGainLinear - m_currentGainLinear) / float(m_rampFramesRemaining);
    }
    // The gain of the next frame; the ramp's last frame lands exactly on the target.
    float nextGainLinearForTargetGainLinear(float target)
    {
        prepareRampForTargetGainLinear(target);
        if (m_rampFramesRemaining == 0) {
            return m_currentGainLinear;
        }
        m_currentGainLinear += m_gainStepPerFrame;
        --m_rampFramesRemaining;
        if (m_rampFramesRemaining == 0) {
            m_currentGainLinear = m_targetGainLinear;
            m_gainStepPerFrame = 0.0f;
        }
        return m_currentGainLinear;
    }

private:
    float m_currentGainLinear = 1.0f;
    float m_targetGainLinear = 1.0f;
    float m_gainStepPerFrame = 0.0f;
    uint32_t m_rampFramesRemaining = 0;
    uint32_t m_sampleRate;
};

/*
 * Puts current and target on one clamped gain and cancels any ramp.
 */
#include "playback/MVGainProcessor.h"

void MVGainProcessor::resetToGainLinear(float gain)
{
    m_currentGainLinear = MVClampedGainLinear(gain);
    m_targetGainLinear = m_currentGainLinear;
    m_gainStepPerFrame = 0.0f;
    m_rampFramesRemaining = 0;
}

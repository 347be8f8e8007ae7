/*
 * Restarts the router at a new sample rate, picking the path directly from the state's gain.
 */
#include "playback/MVAudioPipelineRouter.h"

void MVAudioPipelineRouter::resetWithSampleRate(uint32_t sampleRate, MVGainControllerState state)
{
    // Zero becomes 1, as in the constructor.
    m_sampleRate = sampleRate == 0 ? 1 : sampleRate;
    m_gainProcessor.setSampleRate(m_sampleRate);
    m_gainProcessor.resetToGainLinear(targetGainLinearForGainState(state));
    m_usingProcessedPipeline = state.unlocked && state.gainDB > MVGainStageDeadBand;
}

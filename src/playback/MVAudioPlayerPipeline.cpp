/*
 * Installs the engine and the decoder, hands output levels to the engine, and forwards meter work
 * to the Environment's meters object together with the current engine. Volume and gain are pulled
 * from the Environment whenever they are applied, so no copy is kept here.
 */
#include "playback/MVAudioPlayerPipeline.h"

#include "playback/MVAudioPlayerMeters.h"

MVAudioPlayerPipeline::MVAudioPlayerPipeline(Environment environment)
    : m_environment(std::move(environment))
{
}

// The owner has shut the pipeline down on the decode queue before this runs.
MVAudioPlayerPipeline::~MVAudioPlayerPipeline() = default;

void MVAudioPlayerPipeline::setEngine(std::unique_ptr<MVMiniAudioEngine> engine)
{
    m_engine = std::move(engine);
    // These keys described the replaced engine's device; with none recorded,
    // engineFitsOutputDevice goes by channel count alone.
    m_engineOutputDeviceRoleKeys.reset();
    m_environment.clockEngineDidChange(m_engine.get());
    applyOutputLevels();
}

void MVAudioPlayerPipeline::setDecoder(std::unique_ptr<MVAudioPlayerDecoder> decoder)
{
    m_decoder = std::move(decoder);
}

void MVAudioPlayerPipeline::applyOutputLevels()
{
    // Nothing is lost without an engine: setEngine reads the levels again once one is installed.
    if (!m_engine) {
        return;
    }
    const MVGainControllerState gain = m_environment.gain();
    m_engine->setVolumeLevel(m_environment.volume());
    m_engine->setGainUnlocked(gain.unlocked, gain.gainDB);
}

void MVAudioPlayerPipeline::updateAudioReactiveSnapshotWithChunk(const MVDecodedAudioChunk* chunk)
{
    // The engine pointer may be null, as before the first engine.
    m_environment.meters->updateReactiveWithChunk(chunk, m_engine.get(), m_environment.currentTime());
}

void MVAudioPlayerPipeline::updateSourceChannelMeterLevelsSnapshot()
{
    m_environment.meters->updateSourceChannelMeterLevels(m_engine.get());
}

void MVAudioPlayerPipeline::clearSourceChannelMeterState()
{
    if (m_engine) {
        m_engine->clearSourceChannelMeters();
    }
    m_environment.meters->clearSourceChannelMeterState();
}

void MVAudioPlayerPipeline::clearAudioReactiveSnapshot()
{
    m_environment.meters->clearReactive();
}

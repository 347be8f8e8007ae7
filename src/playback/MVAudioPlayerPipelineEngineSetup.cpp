// Fitting an output engine to the decoder and the output device, applying the routing, the
// steps around every change of the output path, and the default engine built ahead of the
// first file. Decode queue only.

#include "foundation/MVStartupProfiler.h"
#include "playback/MVAudioOutputPlan.h"
#include "playback/MVAudioPlayerMeters.h"
#include "playback/MVAudioPlayerPipeline.h"
#include "playback/MVAudioPlayerRouting.h"

namespace {

constexpr double kQuiesceSilenceWaitSeconds = 0.25;
constexpr uint32_t kDefaultEngineChannels = 2;

uint32_t nonNegativeCount(int32_t count)
{
    return count > 0 ? uint32_t(count) : 0;
}

} // namespace

MVResult<std::unique_ptr<MVMiniAudioEngine>> MVAudioPlayerPipeline::createEngine(uint32_t channels, uint32_t sampleRate,
    const std::vector<std::string>& sourceRoleKeys, const MVPlaybackOutputDevicePtr& device)
{
    MVMiniAudioEngineOptions options = m_environment.engineOptions;
    options.hasOutputDevice = true;
    options.outputDevice = device;
    options.outputLostHandler = m_environment.outputLost;
    return MVMiniAudioEngine::create(channels, sampleRate, kEngineBufferSeconds, &sourceRoleKeys, std::move(options));
}

bool MVAudioPlayerPipeline::engineFitsOutputDevice(const MVPlaybackOutputDevicePtr& device) const
{
    if (engineOutputLost()) {
        return false; // its server or stream is gone: never reuse it
    }
    if (!m_engine || !device) {
        return true; // nothing to compare against
    }
    if (device->channelCount() != m_engine->deviceChannelCount()) {
        return false;
    }
    // An engine handed in from outside has no recorded device: its channel count decides.
    return !m_engineOutputDeviceRoleKeys || *m_engineOutputDeviceRoleKeys == device->roleKeys();
}

void MVAudioPlayerPipeline::dropEngine()
{
    // The clock lets go first: it never reads an engine that is being shut down.
    m_environment.clockEngineDidChange(nullptr);
    if (m_engine) {
        m_engine->shutdown();
    }
    m_engine.reset();
    m_engineOutputDeviceRoleKeys.reset();
}

void MVAudioPlayerPipeline::dropEngineIfOutputLost()
{
    if (engineOutputLost()) {
        dropEngine();
        m_environment.meters->clearSourceChannelMeterLevelsSnapshot();
    }
}

bool MVAudioPlayerPipeline::prewarmDefaultEngineIfNeeded(MVPlaybackOutputDevicePtr* deviceOut)
{
    if (m_engine) {
        return false;
    }
    bool built = false;
    MVStartupProfilerMeasureThroughHook("MVAudioPlayer.prewarmDefaultEngine", [&] {
        const std::vector<std::string> stereoKeys = {"L", "R"};
        const MVPlaybackOutputDevicePtr device = MVCopyCurrentPlaybackOutputDevice();
        MVResult<std::unique_ptr<MVMiniAudioEngine>> created
            = createEngine(kDefaultEngineChannels, kDefaultSampleRate, stereoKeys, device);
        if (!created) {
            return; // the first open builds one
        }
        m_engine = std::move(created.value());
        m_engineOutputDeviceRoleKeys = device ? std::optional(device->roleKeys()) : std::nullopt;
        m_environment.clockEngineDidChange(m_engine.get());
        if (deviceOut) {
            *deviceOut = device;
        }
        built = true;

        // Plain stereo, whatever the stored multichannel switch says.
        const MVAudioOutputPlan plan = MVAudioOutputPlanMake(false, MVAudioNoSelectedChannelIndex);
        const MVAudioPlayerRoutingPreferencesSnapshotPtr preferences
            = MVAudioPlayerRoutingPreferencesSnapshotMake(device, &stereoKeys, kDefaultEngineChannels, plan, false);
        MVResult<MVAudioRoutingSpecPtr> spec = MVAudioPlayerBuildRoutingSpec(plan, preferences.get(), &stereoKeys,
            kDefaultEngineChannels, &m_engine->deviceChannelRoleKeys(), m_engine->deviceChannelCount());
        if (spec && spec.value()) {
            m_engine->applyRoutingSpec(spec.value().get());
        }
        applyOutputLevels();
    });
    return built;
}

bool MVAudioPlayerPipeline::ensureEngineForDecoder(MVAudioPlayerDecoder* decoder,
    const MVAudioPlayerRoutingPreferencesSnapshotPtr& preferencesSnapshot, MVAudioRoutingSpecPtr* appliedSpecOut,
    MVMultichannelMatrixContextPtr* matrixContextOut, std::optional<MVError>* error)
{
    if (!decoder) {
        return false;
    }
    if (!preferencesSnapshot) {
        if (error) {
            *error = MVError::posix(22, MVAudioRoutingMissingFrozenConfigurationText);
        }
        return false;
    }
    if (appliedSpecOut) {
        appliedSpecOut->reset();
    }
    if (matrixContextOut) {
        matrixContextOut->reset();
    }

    const uint32_t channels = nonNegativeCount(decoder->outputChannels());
    const uint32_t sampleRate = nonNegativeCount(decoder->outputSampleRate());
    // The device the routing is built for; read now when the snapshot has none.
    MVPlaybackOutputDevicePtr device = preferencesSnapshot->outputDeviceSnapshot();
    if (!device) {
        device = MVCopyCurrentPlaybackOutputDevice();
    }
    // The engine stays only when it fits the decoder's output and, after an output-device
    // change, still has the device's channel count and role keys: otherwise routing would be
    // built for a device that is gone.
    if (m_engine && m_engine->channels() == channels && m_engine->sampleRate() == sampleRate
        && m_engine->sourceChannelRoleKeys() == decoder->outputChannelRoleKeys() && engineFitsOutputDevice(device)) {
        m_environment.clockEngineDidChange(m_engine.get());
        return applyRoutingSpecToEngineForDecoder(
            decoder, preferencesSnapshot, appliedSpecOut, matrixContextOut, error);
    }

    if (m_engine) {
        // Only the output goes: the decoder (play passes the player's own) and the session
        // stay, and the pending chunk is still in the decoder's layout, which the new engine
        // takes.
        quiesceEngine();
        dropEngine();
        m_environment.meters->clearSourceChannelMeterLevelsSnapshot();
    }
    MVResult<std::unique_ptr<MVMiniAudioEngine>> created
        = createEngine(channels, sampleRate, decoder->outputChannelRoleKeys(), device);
    if (!created) {
        m_environment.clockEngineDidChange(nullptr);
        if (error) {
            *error = created.error();
        }
        return false;
    }
    m_engine = std::move(created.value());
    m_engineOutputDeviceRoleKeys = device ? std::optional(device->roleKeys()) : std::nullopt;
    m_environment.clockEngineDidChange(m_engine.get());
    if (!applyRoutingSpecToEngineForDecoder(decoder, preferencesSnapshot, appliedSpecOut, matrixContextOut, error)) {
        dropEngine();
        return false;
    }
    applyOutputLevels();
    return true;
}

bool MVAudioPlayerPipeline::applyRoutingSpecToEngineForDecoder(MVAudioPlayerDecoder* decoder,
    const MVAudioPlayerRoutingPreferencesSnapshotPtr& preferencesSnapshot, MVAudioRoutingSpecPtr* appliedSpecOut,
    MVMultichannelMatrixContextPtr* matrixContextOut, std::optional<MVError>* error)
{
    if (!decoder || !m_engine || !preferencesSnapshot) {
        return false;
    }
    const std::vector<std::string>& sourceKeys = decoder->outputChannelRoleKeys();
    MVResult<MVAudioRoutingSpecPtr> spec = MVAudioPlayerBuildRoutingSpec(preferencesSnapshot->outputPlan(),
        preferencesSnapshot.get(), &sourceKeys, nonNegativeCount(decoder->outputChannels()),
        &m_engine->deviceChannelRoleKeys(), m_engine->deviceChannelCount(), matrixContextOut);
    if (!spec || !spec.value()) {
        if (error && !spec) {
            *error = spec.error();
        }
        return false;
    }
    m_engine->applyRoutingSpec(spec.value().get());
    if (appliedSpecOut) {
        *appliedSpecOut = std::move(spec.value());
    }
    return true;
}

void MVAudioPlayerPipeline::prepareBufferedAudioForMutationKindIfNeeded(MVAudioOutputMutationKind kind, bool playing)
{
    if (kind != MVAudioOutputMutationKindOutputTopologyChange) {
        return;
    }
    if (!playing || !m_decoder || !m_engine) {
        return;
    }
    // Enough audio to carry the fade; a decoding error shows up on the next tick.
    std::optional<MVError> ignored;
    fillBufferToTargetFrames(targetFramesForSeconds(MVMiniAudioEngine::outputTopologyTransitionDuration()), &ignored);
}

void MVAudioPlayerPipeline::prepareCurrentOutputPathForMutationKind(MVAudioOutputMutationKind kind)
{
    if (kind == MVAudioOutputMutationKindOutputTopologyChange && m_engine) {
        m_engine->prepareForOutputTopologyChange();
    }
}

void MVAudioPlayerPipeline::finishCurrentOutputPathMutationKind(MVAudioOutputMutationKind kind, bool resumingPlayback)
{
    if (kind == MVAudioOutputMutationKindOutputTopologyChange && m_engine) {
        m_engine->finishOutputTopologyChangeResumingOutput(resumingPlayback);
    }
}

void MVAudioPlayerPipeline::quiesceEngine()
{
    if (m_engine) {
        m_engine->pause();
        m_engine->waitForSilenceWithTimeout(kQuiesceSilenceWaitSeconds);
    }
}

void MVAudioPlayerPipeline::suspendEngineOutput()
{
    if (m_engine) {
        m_engine->suspendOutputWhenSilent(0);
    }
}

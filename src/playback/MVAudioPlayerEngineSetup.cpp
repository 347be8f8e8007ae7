// Fitting an output engine to the decoder and the output device, applying the routing, and
// the steps around every change of the output path. Decode queue only, except the
// publication of the output device.

#include "platform/MVNotificationCenter.h"
#include "playback/MVAudioPlayer.h"
#include "playback/MVAudioPlayerRouting.h"

namespace {

constexpr double kQuiesceSilenceWaitSeconds = 0.25;

uint32_t nonNegativeCount(int32_t count)
{
    return count > 0 ? uint32_t(count) : 0;
}

} // namespace

MVResult<std::unique_ptr<MVMiniAudioEngine>> MVAudioPlayer::createEngineUnlocked(uint32_t channels, uint32_t sampleRate,
    const std::vector<std::string>& sourceRoleKeys, const MVPlaybackOutputDevicePtr& device)
{
    MVMiniAudioEngineOptions options = m_configuration.engineOptions;
    options.hasOutputDevice = true;
    options.outputDevice = device;
    return MVMiniAudioEngine::create(channels, sampleRate, kEngineBufferSeconds, &sourceRoleKeys, std::move(options));
}

bool MVAudioPlayer::engineFitsOutputDeviceUnlocked(const MVPlaybackOutputDevicePtr& device) const
{
    if (!m_engine || !device) {
        return true; // nothing to compare against
    }
    if (device->channelCount() != m_engine->deviceChannelCount()) {
        return false;
    }
    // An engine handed in from outside has no recorded device: its channel count decides.
    return !m_engineOutputDeviceRoleKeys || *m_engineOutputDeviceRoleKeys == device->roleKeys();
}

bool MVAudioPlayer::ensureEngineUnlockedForDecoder(MVAudioPlayerDecoder* decoder,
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
        && m_engine->sourceChannelRoleKeys() == decoder->outputChannelRoleKeys()
        && engineFitsOutputDeviceUnlocked(device)) {
        setVideoPresentationClockEngine(m_engine);
        return applyRoutingSpecToEngineUnlockedForDecoder(
            decoder, preferencesSnapshot, appliedSpecOut, matrixContextOut, error);
    }

    if (m_engine) {
        // Only the output goes: the decoder (play passes the player's own) and the session
        // stay, and the pending chunk is still in the decoder's layout, which the new engine
        // takes.
        quiesceEngineUnlocked();
        m_engine->shutdown();
        m_engine.reset();
        m_engineOutputDeviceRoleKeys.reset();
        setVideoPresentationClockEngine(nullptr);
        clearSourceChannelMeterLevelsSnapshot();
    }
    MVResult<std::unique_ptr<MVMiniAudioEngine>> created
        = createEngineUnlocked(channels, sampleRate, decoder->outputChannelRoleKeys(), device);
    if (!created) {
        setVideoPresentationClockEngine(nullptr);
        if (error) {
            *error = created.error();
        }
        return false;
    }
    m_engine = std::move(created.value());
    m_engineOutputDeviceRoleKeys = device ? std::optional(device->roleKeys()) : std::nullopt;
    setVideoPresentationClockEngine(m_engine);
    if (!applyRoutingSpecToEngineUnlockedForDecoder(
            decoder, preferencesSnapshot, appliedSpecOut, matrixContextOut, error)) {
        m_engine->shutdown();
        m_engine.reset();
        m_engineOutputDeviceRoleKeys.reset();
        setVideoPresentationClockEngine(nullptr);
        return false;
    }
    const MVGainControllerState gain = gainStateSnapshot();
    m_engine->setVolumeLevel(m_volume.load());
    m_engine->setGainUnlocked(gain.unlocked, gain.gainDB);
    return true;
}

bool MVAudioPlayer::applyRoutingSpecToEngineUnlockedForDecoder(MVAudioPlayerDecoder* decoder,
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

void MVAudioPlayer::publishCurrentPlaybackOutputDeviceSnapshot(
    MVPlaybackOutputDevicePtr device, bool postChangeNotification)
{
    m_currentPlaybackOutputDeviceSnapshot.store(std::move(device));
    if (!postChangeNotification) {
        return;
    }
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    MVDispatchQueue::main()->async([weakSelf] {
        if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
            MVNotificationCenter::defaultCenter().post(
                MVAudioPlayerOutputTopologyDidChangeNotification, {}, self.get());
        }
    });
}

void MVAudioPlayer::prepareBufferedAudioForMutationKindIfNeededUnlocked(MVAudioOutputMutationKind kind)
{
    if (kind != MVAudioOutputMutationKindOutputTopologyChange) {
        return;
    }
    if (stateSnapshot() != MVAudioPlayerStatePlaying || !m_decoder || !m_engine) {
        return;
    }
    // Enough audio to carry the fade; a decoding error shows up on the next tick.
    std::optional<MVError> ignored;
    fillBufferUnlockedToTargetFrames(
        targetFramesForSecondsUnlocked(MVMiniAudioEngine::outputTopologyTransitionDuration()), &ignored);
}

void MVAudioPlayer::prepareCurrentOutputPathForMutationKindUnlocked(MVAudioOutputMutationKind kind)
{
    if (kind == MVAudioOutputMutationKindOutputTopologyChange && m_engine) {
        m_engine->prepareForOutputTopologyChange();
    }
}

void MVAudioPlayer::finishCurrentOutputPathMutationKindUnlocked(MVAudioOutputMutationKind kind, bool resumingPlayback)
{
    if (kind == MVAudioOutputMutationKindOutputTopologyChange && m_engine) {
        m_engine->finishOutputTopologyChangeResumingOutput(resumingPlayback);
    }
}

void MVAudioPlayer::quiesceEngineUnlocked()
{
    if (m_engine) {
        m_engine->pause();
        m_engine->waitForSilenceWithTimeout(kQuiesceSilenceWaitSeconds);
    }
}

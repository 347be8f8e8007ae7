// The player's live values for the interface: source channel meters, the audio-reactive
// snapshot (MVAudioPlayerMeters does the analysis), the session's matrix context and output
// device, the metadata callback and the buffer diagnostics.

#include "playback/MVAudioPlayer.h"

void MVAudioPlayer::updateAudioReactiveSnapshotWithChunkUnlocked(const MVDecodedAudioChunk* chunk)
{
    m_meters.updateReactiveWithChunk(chunk, m_engine.get(), currentTime());
}

void MVAudioPlayer::updateSourceChannelMeterLevelsSnapshotUnlocked()
{
    m_meters.updateSourceChannelMeterLevels(m_engine.get());
}

void MVAudioPlayer::clearSourceChannelMeterStateUnlocked()
{
    if (m_engine) {
        m_engine->clearSourceChannelMeters();
    }
    m_meters.clearSourceChannelMeterState();
}

void MVAudioPlayer::clearSourceChannelMeterLevelsSnapshot()
{
    m_meters.clearSourceChannelMeterLevelsSnapshot();
}

void MVAudioPlayer::clearAudioReactiveSnapshotUnlocked()
{
    m_meters.clearReactive();
}

MVAudioPlayerReactiveSnapshot MVAudioPlayer::currentAudioReactiveSnapshot() const
{
    return m_meters.currentReactiveSnapshot(currentTime());
}

std::map<std::string, float> MVAudioPlayer::currentSourceChannelMeterLevelsByRoleKey() const
{
    return m_meters.currentSourceChannelMeterLevelsByRoleKey();
}

MVMultichannelMatrixContextPtr MVAudioPlayer::currentMultichannelMatrixContext() const
{
    std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session = runtimeSessionState();
    return session ? session->matrixContext() : nullptr;
}

MVPlaybackOutputDevicePtr MVAudioPlayer::currentPlaybackOutputDeviceSnapshot() const
{
    std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session = runtimeSessionState();
    if (session && session->outputDeviceSnapshot()) {
        return session->outputDeviceSnapshot();
    }
    return m_currentPlaybackOutputDeviceSnapshot.load();
}

void MVAudioPlayer::notifyMetadataChanged()
{
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    MVDispatchQueue::main()->async([weakSelf] {
        std::shared_ptr<MVAudioPlayer> self = weakSelf.lock();
        if (!self) {
            return;
        }
        if (std::shared_ptr<MVAudioPlayerDelegate> target = self->delegate()) {
            target->audioPlayerDidUpdateMetadata(self.get());
        }
    });
}

uint64_t MVAudioPlayer::debugBufferedFrames()
{
    uint64_t frames = 0;
    performDecodeQueueSync([&] { frames = m_engine ? m_engine->bufferedFrames() : 0; });
    return frames;
}

uint64_t MVAudioPlayer::debugWritableFrames()
{
    uint64_t frames = 0;
    performDecodeQueueSync([&] { frames = m_engine ? m_engine->writableFrames() : 0; });
    return frames;
}

uint64_t MVAudioPlayer::debugRenderUnderrunCount()
{
    uint64_t count = 0;
    performDecodeQueueSync([&] { count = m_engine ? m_engine->renderUnderrunCount() : 0; });
    return count;
}

uint64_t MVAudioPlayer::debugRenderUnderrunFrames()
{
    uint64_t frames = 0;
    performDecodeQueueSync([&] { frames = m_engine ? m_engine->renderUnderrunFrames() : 0; });
    return frames;
}

// The player's live values for the interface: source channel meters, the audio-reactive
// snapshot (MVAudioPlayerMeters does the analysis), the session's matrix context and output
// device, the metadata callback and the buffer diagnostics.

#include "platform/MVNotificationCenter.h"
#include "playback/MVAudioPlayer.h"

MVAudioPlayerReactiveSnapshot MVAudioPlayer::currentAudioReactiveSnapshot() const
{
    // The playback position picks the entry from the meters' history, so the interface shows
    // levels for what is playing now rather than for the chunk decoded last.
    return m_meters.currentReactiveSnapshot(currentTime());
}

std::map<std::string, float> MVAudioPlayer::currentSourceChannelMeterLevelsByRoleKey() const
{
    return m_meters.currentSourceChannelMeterLevelsByRoleKey();
}

MVMultichannelMatrixContextPtr MVAudioPlayer::currentMultichannelMatrixContext() const
{
    // Holding the shared pointer in a local keeps this session alive through the call, even if an
    // open or a failure replaces it meanwhile. No session gives a null context.
    std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session = runtimeSessionState();
    return session ? session->matrixContext() : nullptr;
}

MVPlaybackOutputDevicePtr MVAudioPlayer::currentPlaybackOutputDeviceSnapshot() const
{
    std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session = runtimeSessionState();
    // The loaded session's device wins. The separately stored one answers only when there is no
    // session or the session carries no device.
    if (session && session->outputDeviceSnapshot()) {
        return session->outputDeviceSnapshot();
    }
    return m_currentPlaybackOutputDeviceSnapshot.load();
}

void MVAudioPlayer::notifyMetadataChanged()
{
    // The block holds the player weakly, so a queued update doesn't prolong its life. The delegate
    // is looked up when the block runs, so one set in the meantime gets the call.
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
    // The engine pointer is read on the decode queue, where opens and shutdowns run, so it can't
    // be replaced halfway through the read. The caller blocks until the block has filled the local
    // captured by reference. The other debug getters work the same way, and the counters read 0
    // without an engine.
    performDecodeQueueSync([&] {
        const MVMiniAudioEngine* engine = m_pipeline->engine();
        frames = engine ? engine->bufferedFrames() : 0;
    });
    return frames;
}

uint64_t MVAudioPlayer::debugWritableFrames()
{
    uint64_t frames = 0;
    performDecodeQueueSync([&] {
        const MVMiniAudioEngine* engine = m_pipeline->engine();
        frames = engine ? engine->writableFrames() : 0;
    });
    return frames;
}

uint64_t MVAudioPlayer::debugRenderUnderrunCount()
{
    uint64_t count = 0;
    performDecodeQueueSync([&] {
        const MVMiniAudioEngine* engine = m_pipeline->engine();
        count = engine ? engine->renderUnderrunCount() : 0;
    });
    return count;
}

uint64_t MVAudioPlayer::debugRenderUnderrunFrames()
{
    uint64_t frames = 0;
    performDecodeQueueSync([&] {
        const MVMiniAudioEngine* engine = m_pipeline->engine();
        frames = engine ? engine->renderUnderrunFrames() : 0;
    });
    return frames;
}

uint64_t MVAudioPlayer::debugRenderLockContentionCount()
{
    uint64_t count = 0;
    performDecodeQueueSync([&] {
        const MVMiniAudioEngine* engine = m_pipeline->engine();
        count = engine ? engine->renderLockContentionCount() : 0;
    });
    return count;
}

double MVAudioPlayer::debugLastStartToFirstAudibleOutputSeconds()
{
    // Without an engine the result is -1, because 0 could be taken for a measured delay.
    double seconds = -1.0;
    performDecodeQueueSync([&] {
        const MVMiniAudioEngine* engine = m_pipeline->engine();
        seconds = engine ? engine->debugLastStartToFirstAudibleOutputSeconds() : -1.0;
    });
    return seconds;
}

void MVAudioPlayer::publishCurrentPlaybackOutputDeviceSnapshot(
    MVPlaybackOutputDevicePtr device, bool postChangeNotification)
{
    // Stored before the notification is queued, so an observer that asks for the device finds the
    // new value already in place. An open passes false and announces itself through its state and
    // metadata updates, while output recovery republishes the current device with true just to
    // send the notification.
    m_currentPlaybackOutputDeviceSnapshot.store(std::move(device));
    if (!postChangeNotification) {
        return;
    }
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    // Observers are called on the main queue whatever thread publishes, and nothing is posted if
    // the player is gone by then.
    MVDispatchQueue::main()->async([weakSelf] {
        if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
            MVNotificationCenter::defaultCenter().post(
                MVAudioPlayerOutputTopologyDidChangeNotification, {}, self.get());
        }
    });
}

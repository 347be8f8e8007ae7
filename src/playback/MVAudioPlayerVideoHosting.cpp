// The video side of the player: a video presentation host (its own queue, 60 Hz timer and
// clock) follows the audio. The player builds and installs the file's video session when it
// opens a file, installs none when the media goes, asks for a forced refresh after play,
// pause and stop, and hands its engine to the host's clock. A file without a displayable
// picture simply plays as audio.

#include "playback/MVAudioPlayer.h"

#include "playback/MVVideoPresentationHost.h"

void MVAudioPlayer::createVideoHost()
{
    // The host asks the player about its state on the video queue; it holds it weakly, and a
    // player being destroyed answers "not playing, nothing loaded".
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    MVVideoPresentationClock::PlayerState player;
    player.isPlaying = [weakSelf] {
        std::shared_ptr<MVAudioPlayer> self = weakSelf.lock();
        return self && self->stateSnapshot() == MVAudioPlayerStatePlaying;
    };
    player.duration = [weakSelf] {
        std::shared_ptr<MVAudioPlayer> self = weakSelf.lock();
        return self ? self->duration() : 0.0;
    };
    player.currentTime = [weakSelf] {
        std::shared_ptr<MVAudioPlayer> self = weakSelf.lock();
        return self ? self->currentTime() : 0.0;
    };
    m_videoHost = MVVideoPresentationHost::create(std::move(player));
}

void MVAudioPlayer::videoHostingDidOpenURL(const MVURL& url, double alignedDuration)
{
    // Built on the opening thread: decoding the first picture never holds up the video queue's
    // refreshes of the previous file longer than the install itself.
    m_videoHost->installVideoSession(MVVideoPresentationHost::buildVideoSessionForURL(url, alignedDuration));
}

void MVAudioPlayer::videoHostingDidUnloadMedia()
{
    m_videoHost->installVideoSession(nullptr);
}

void MVAudioPlayer::videoHostingRequestForcedRefresh()
{
    std::weak_ptr<MVVideoPresentationHost> weakHost = m_videoHost;
    m_videoHost->performVideoQueueAsync([weakHost] {
        if (std::shared_ptr<MVVideoPresentationHost> host = weakHost.lock()) {
            host->refreshVideoPresentationOnVideoQueue(true);
        }
    });
}

void MVAudioPlayer::attachVideoRenderer(std::shared_ptr<MVVideoRenderer> renderer)
{
    m_videoHost->attachVideoRenderer(std::move(renderer));
}

void MVAudioPlayer::beginVideoFramePreviewAtTime(double seconds)
{
    m_videoHost->beginVideoFramePreviewAtTime(seconds);
}

void MVAudioPlayer::updateVideoFramePreviewToTime(double seconds)
{
    m_videoHost->updateVideoFramePreviewToTime(seconds);
}

void MVAudioPlayer::stopVideoFramePreview()
{
    m_videoHost->stopVideoFramePreview(currentTime());
}

bool MVAudioPlayer::hasActiveVideo() const
{
    return m_videoHost->hasActiveVideo();
}

MVVideoSessionSnapshotPtr MVAudioPlayer::currentVideoSessionSnapshot() const
{
    return m_videoHost->currentVideoSessionSnapshot();
}

void MVAudioPlayer::setLiveScrubVideoPresentationTime(double seconds, bool active)
{
    m_videoHost->setLiveScrubVideoPresentationTime(seconds, active);
}

void MVAudioPlayer::requestImmediateVideoPresentationRefresh(bool force)
{
    m_videoHost->requestImmediateVideoPresentationRefresh(force);
}

double MVAudioPlayer::currentVideoPresentationTimeSnapshot() const
{
    return m_videoHost->currentVideoPresentationTimeSnapshot();
}

void MVAudioPlayer::prepareVideoForSeekTime(double seconds, uint64_t seekGeneration)
{
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    m_videoHost->prepareVideoForSeekTime(seconds, [weakSelf, seekGeneration] {
        std::shared_ptr<MVAudioPlayer> self = weakSelf.lock();
        return self && self->m_seekRequestGeneration.load() == seekGeneration;
    });
}

void MVAudioPlayer::performVideoQueueSync(const std::function<void()>& block)
{
    if (block) {
        m_videoHost->performVideoQueueSync(block);
    }
}

void MVAudioPlayer::performVideoQueueAsync(std::function<void()> block)
{
    if (block) {
        m_videoHost->performVideoQueueAsync(std::move(block));
    }
}

bool MVAudioPlayer::debugEngineSilent()
{
    bool silent = true;
    performDecodeQueueSync([&] { silent = !m_pipeline->engine() || m_pipeline->engine()->isSilent(); });
    return silent;
}

bool MVAudioPlayer::debugOutputSuspended()
{
    bool suspended = false;
    performDecodeQueueSync([&] { suspended = m_pipeline->engine() && m_pipeline->engine()->isOutputSuspended(); });
    return suspended;
}

bool MVAudioPlayer::debugHasDecoder()
{
    bool has = false;
    performDecodeQueueSync([&] { has = m_pipeline->decoder() != nullptr; });
    return has;
}

bool MVAudioPlayer::debugHasEngine()
{
    bool has = false;
    performDecodeQueueSync([&] { has = m_pipeline->engine() != nullptr; });
    return has;
}

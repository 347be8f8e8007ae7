// Fatal failures: the loaded media is dropped with its decoder and engine, and state 5 is
// published with the failure's text.

#include "playback/MVAudioPlayer.h"

void MVAudioPlayer::handleFatalFailure(const std::string& message, bool notify)
{
    const std::string text = MVAudioPlayerFailureMessage(message);
    shutdownLiveScrubPreview();
    const bool hadMedia = hasLoadedMediaState();
    beginExclusiveDecodeMutation(HoldReason::Failure);
    setPlaybackTimeSnapshot(0);
    performDecodeQueueSync([this] { shutdownOnDecodeQueue(); });
    endExclusiveDecodeMutation(HoldReason::Failure);
    videoHostingDidUnloadMedia();
    if (hadMedia) {
        resetLoadedMediaState();
    }
    m_status.publish(MVAudioPlayerStateFailed, text, notify, hadMedia);
}

void MVAudioPlayer::dispatchAsyncFatalFailure(const std::string& message, uint64_t generation, bool metadataChanged)
{
    const std::string text = MVAudioPlayerFailureMessage(message);
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    m_status.dispatchGuarded(generation, [weakSelf, text, metadataChanged] {
        std::shared_ptr<MVAudioPlayer> self = weakSelf.lock();
        if (!self) {
            return;
        }
        // Failed media goes whole, as in the synchronous form: the scrubber and the picture too.
        self->shutdownLiveScrubPreview();
        self->videoHostingDidUnloadMedia();
        if (metadataChanged) {
            self->resetLoadedMediaState();
        }
        self->setPlaybackTimeSnapshot(0);
        self->m_status.publish(MVAudioPlayerStateFailed, text, true, metadataChanged);
    });
}

// Play, pause, stop, toggle, unload and shut down. Each publishes its state (MVAudioPlayerStatus)
// and does its work on the decode queue.

#include "foundation/MVStartupProfiler.h"
#include "playback/MVAudioPlayer.h"

void MVAudioPlayer::play()
{
    if (!currentURL() || !runtimeSessionState()) {
        return;
    }
    if (stateSnapshot() == MVAudioPlayerStateFinished) {
        // Start over: back to the beginning (1 "Seeked."), then play.
        std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
        seekToTime(0, [weakSelf] {
            if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
                self->play();
            }
        });
        return;
    }
    m_status.invalidatePendingAsyncStateUpdates();
    const double playRequestStart = MVStartupProfilerEnabled() ? MVStartupProfilerCurrentMilliseconds() : 0.0;
    const MVAudioPlayerRoutingPreferencesSnapshotPtr preferences = runtimeSessionState()->routingPreferencesSnapshot();

    std::optional<MVError> error;
    bool reachedTerminalEOF = false;
    bool started = false;
    performDecodeQueueSync([&] {
        if (!m_decoder) {
            return;
        }
        if (!ensureEngineUnlockedForDecoder(m_decoder.get(), preferences, nullptr, nullptr, &error)) {
            return;
        }
        updatePlaybackTimeSnapshotUnlocked();
        if (!fillBufferUnlockedToTargetFrames(targetFramesForSecondsUnlocked(startupPrimeDurationUnlocked()), &error)
            || error) {
            return;
        }
        started = startEngineForCurrentBufferedAudioUnlocked(&error, &reachedTerminalEOF);
    });

    if (error) {
        handleFatalFailure(error->localizedDescription, true);
        return;
    }
    if (!started) {
        return;
    }
    if (reachedTerminalEOF) {
        performDecodeQueueSync([&] { clearSourceChannelMeterStateUnlocked(); });
        m_status.updateState(MVAudioPlayerStateFinished,
            MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Finished), true);
        return;
    }
    m_status.updateState(
        MVAudioPlayerStatePlaying, MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Playing), true);
    videoHostingRequestForcedRefresh();
    if (MVStartupProfilerEnabled()) {
        scheduleFirstAudibleOutputProfiling(playRequestStart, -1.0);
    }
}

void MVAudioPlayer::pause()
{
    const bool wasPlaying = stateSnapshot() == MVAudioPlayerStatePlaying;
    beginExclusiveDecodeMutation();
    const std::string message = MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Paused);
    if (wasPlaying) {
        // Silent first: the state snapshot is 3 at once, so the timer stops refilling.
        m_status.updateState(MVAudioPlayerStatePaused, message, false);
    }
    performDecodeQueueSync([&] {
        if (m_engine) {
            quiesceEngineUnlocked();
            clearSourceChannelMeterStateUnlocked();
            updatePlaybackTimeSnapshotUnlocked();
        }
    });
    endExclusiveDecodeMutation();
    if (wasPlaying) {
        videoHostingRequestForcedRefresh();
        m_status.updateState(MVAudioPlayerStatePaused, message, true);
    }
}

void MVAudioPlayer::pauseAsync(Completion completion)
{
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    MVDispatchQueue::global()->async([weakSelf, completion = std::move(completion)] {
        std::shared_ptr<MVAudioPlayer> self = weakSelf.lock();
        if (!self) {
            return;
        }
        self->pause();
        if (completion) {
            MVDispatchQueue::main()->async(completion);
        }
    });
}

void MVAudioPlayer::stop()
{
    if (!currentURL()) {
        return;
    }
    beginExclusiveDecodeMutation();
    const MVAudioPlayerState previous = stateSnapshot();
    const std::string message = MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Stopped);
    m_status.updateState(MVAudioPlayerStateLoaded, message, false);

    std::optional<MVError> error;
    bool tookEffect = false;
    performDecodeQueueSync([&] {
        if (!m_decoder || !m_engine) {
            return;
        }
        quiesceEngineUnlocked();
        m_engine->reset();
        clearSourceChannelMeterStateUnlocked();
        discardPendingDecodedFramesUnlocked();
        MVResult<bool> rewound = m_decoder->seekToTime(0);
        if (!rewound) {
            error = rewound.error();
            return;
        }
        m_engine->setPlaybackBaseFramePosition(0);
        m_finishedNaturally = false;
        setPlaybackTimeSnapshot(0);
        tookEffect = true;
    });
    endExclusiveDecodeMutation();

    if (error) {
        handleFatalFailure(error->localizedDescription, true);
        return;
    }
    if (tookEffect) {
        videoHostingRequestForcedRefresh();
        m_status.updateState(MVAudioPlayerStateLoaded, message, previous != MVAudioPlayerStateLoaded);
    }
}

void MVAudioPlayer::stopAsync(Completion completion)
{
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    MVDispatchQueue::global()->async([weakSelf, completion = std::move(completion)] {
        std::shared_ptr<MVAudioPlayer> self = weakSelf.lock();
        if (!self) {
            return;
        }
        self->stop();
        if (completion) {
            MVDispatchQueue::main()->async(completion);
        }
    });
}

void MVAudioPlayer::togglePlayback()
{
    if (stateSnapshot() == MVAudioPlayerStatePlaying) {
        pause();
    } else {
        play();
    }
}

void MVAudioPlayer::unload()
{
    shutdownLiveScrubPreview();
    beginExclusiveDecodeMutation();
    const bool hadMedia = hasLoadedMediaState();
    clearSourceChannelMeterLevelsSnapshot();
    resetLoadedMediaState();
    setPlaybackTimeSnapshot(0);
    performDecodeQueueSync([&] { teardownUnlocked(); });
    endExclusiveDecodeMutation();
    videoHostingDidUnloadMedia();
    m_status.publish(MVAudioPlayerStateNoMedia, std::string(), true, hadMedia);
}

void MVAudioPlayer::shutdown()
{
    shutdownLiveScrubPreview();
    beginExclusiveDecodeMutation();
    clearSourceChannelMeterLevelsSnapshot();
    resetLoadedMediaState();
    setPlaybackTimeSnapshot(0);
    performDecodeQueueSync([&] { shutdownUnlocked(); });
    endExclusiveDecodeMutation();
    videoHostingDidUnloadMedia();
    m_status.publish(MVAudioPlayerStateNoMedia, std::string(), false, false);
}

void MVAudioPlayer::shutdownWithCompletion(Completion completion)
{
    shutdownLiveScrubPreview();
    beginExclusiveDecodeMutation();
    clearSourceChannelMeterLevelsSnapshot();
    resetLoadedMediaState();
    setPlaybackTimeSnapshot(0);
    videoHostingDidUnloadMedia();
    m_status.publish(MVAudioPlayerStateNoMedia, std::string(), false, false);

    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    m_decodeQueue->async([weakSelf, completion = std::move(completion)] {
        std::shared_ptr<MVAudioPlayer> self = weakSelf.lock();
        if (self) {
            self->shutdownUnlocked();
            self->m_status.invalidatePendingAsyncStateUpdates();
        }
        if (!completion) {
            if (self) {
                self->endExclusiveDecodeMutation();
            }
            return;
        }
        // The timer stays idle until the completion step.
        MVDispatchQueue::main()->async([weakSelf, completion] {
            if (std::shared_ptr<MVAudioPlayer> player = weakSelf.lock()) {
                player->endExclusiveDecodeMutation();
            }
            completion();
        });
    });
}

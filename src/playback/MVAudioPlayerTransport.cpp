// Play, pause, stop, toggle, unload and shut down. Each publishes its state (MVAudioPlayerStatus)
// and does its work on the decode queue.

#include "foundation/MVStartupProfiler.h"
#include "playback/MVAudioPlayer.h"

// Runs in stages: settle the special cases, prepare and start the engine synchronously on the
// decode queue, then act on the outcome back on the calling thread. The queue block reports
// through `error`, `started` and `reachedTerminalEOF`; capturing them by reference works because
// the call waits for the block.
void MVAudioPlayer::play()
{
    {
        // Overtakes an asynchronous pause or stop asked for earlier; waits for one running now.
        std::lock_guard<std::mutex> lock(m_asynchronousTransportMutex);
        ++m_playRequestGeneration;
    }
    // One read of the session: an open on a background queue or a decoding failure on the
    // decode queue may drop it at any moment.
    const std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session = runtimeSessionState();
    // Without a file or a session the request ends quietly: no state is published and no failure
    // reported.
    if (!currentURL() || !session) {
        return;
    }
    if (stateSnapshot() == MVAudioPlayerStateFinished) {
        // Start over: back to the beginning (1 "Seeked."), then play.
        std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
        // The seek must leave the Finished state before its completion runs, or the nested `play`
        // would land in this branch again. The weak pointer keeps a pending seek from prolonging
        // the player's life.
        seekToTime(0, [weakSelf] {
            if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
                self->play();
            }
        });
        return;
    }
    if (playAfterOutputLoss()) {
        return;
    }
    // Drops guarded reports still queued from earlier playback, such as an end of track, which
    // would otherwise arrive after this play and replace its state. It comes after the early
    // returns, so a play that does nothing cancels nothing.
    m_status.invalidatePendingAsyncStateUpdates();
    const double playRequestStart = MVStartupProfilerEnabled() ? MVStartupProfilerCurrentMilliseconds() : 0.0;
    const MVAudioPlayerRoutingPreferencesSnapshotPtr preferences = session->routingPreferencesSnapshot();

    std::optional<MVError> error;
    bool reachedTerminalEOF = false;
    bool started = false;
    performDecodeQueueSync([&] {
        MVAudioPlayerPipeline& pipeline = *m_pipeline;
        if (!pipeline.decoder()) {
            return;
        }
        if (!pipeline.ensureEngineForDecoder(pipeline.decoder(), preferences, nullptr, nullptr, &error)) {
            return;
        }
        pipeline.updatePlaybackTime();
        // Audio is buffered before the engine starts. A false result or an error each stops the
        // start; without an error, `started` is simply still false and the play ends quietly
        // below.
        if (!pipeline.fillBufferToTargetFrames(pipeline.targetFramesForSeconds(pipeline.startupPrimeDuration()), &error)
            || error) {
            return;
        }
        started = pipeline.startEngineForCurrentBufferedAudio(&error, &reachedTerminalEOF);
    });

    // The error is tested before `started`, so a failed preparation is reported and not mistaken
    // for a quiet return.
    if (error) {
        handleFatalFailure(error->localizedDescription, true);
        return;
    }
    if (!started) {
        return;
    }
    // The start found no more audio to play, so Finished is announced in place of Playing and the
    // channel meters are cleared.
    if (reachedTerminalEOF) {
        performDecodeQueueSync([&] { m_pipeline->clearSourceChannelMeterState(); });
        m_status.updateState(MVAudioPlayerStateFinished,
            MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Finished), true);
        return;
    }
    // Playing is published only once the engine has started, so a failed start does not show it
    // first.
    m_status.updateState(
        MVAudioPlayerStatePlaying, MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Playing), true);
    videoHostingRequestForcedRefresh();
    if (MVStartupProfilerEnabled()) {
        scheduleFirstAudibleOutputProfiling(playRequestStart, -1.0);
    }
}

// A pause in any other state still quiets an existing engine but publishes nothing. While playing,
// the state is set twice: silently before the engine work and announced after it, so the delegate
// hears of the pause once the output is suspended.
void MVAudioPlayer::pause()
{
    const bool wasPlaying = stateSnapshot() == MVAudioPlayerStatePlaying;
    // Only a pause that changes the state may drop what the decode queue reported before it. In
    // any other state it publishes nothing, so a queued report must still arrive: the end of the
    // track reached just before the pause (state snapshot 4) is announced, or the main window
    // would never hear it.
    if (wasPlaying) {
        beginExclusiveDecodeMutation(HoldReason::Transport);
    } else {
        m_decodeTimerHolds.acquire(HoldReason::PauseWhileNotPlaying);
    }
    const std::string message = MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Paused);
    if (wasPlaying) {
        // Silent first: the state snapshot is 3 at once, so the timer stops refilling.
        m_status.updateState(MVAudioPlayerStatePaused, message, false);
    }
    performDecodeQueueSync([&] {
        if (m_pipeline->engine()) {
            m_pipeline->quiesceEngine();
            m_pipeline->clearSourceChannelMeterState();
            m_pipeline->updatePlaybackTime();
            m_pipeline->suspendEngineOutput();
        }
    });
    // The choice made at the top is reused, not read again: the snapshot is already Paused here,
    // and a fresh test would release a different hold from the one taken.
    if (wasPlaying) {
        endExclusiveDecodeMutation(HoldReason::Transport);
    } else {
        m_decodeTimerHolds.release(HoldReason::PauseWhileNotPlaying);
    }
    if (wasPlaying) {
        videoHostingRequestForcedRefresh();
        m_status.updateState(MVAudioPlayerStatePaused, message, true);
    }
}

// Notes the play counter when asked and compares it when the action runs: queued at 7, it is
// skipped if a play has made it 8. The mutex is held during the whole action, so a play arriving
// meanwhile waits for it to end. The action must therefore not call `play`, which locks the same
// non-recursive mutex.
void MVAudioPlayer::performTransportAsync(void (MVAudioPlayer::*action)(), Completion completion)
{
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    uint64_t playGeneration = 0;
    {
        std::lock_guard<std::mutex> lock(m_asynchronousTransportMutex);
        playGeneration = m_playRequestGeneration;
    }
    m_asynchronousTransportQueue->async([weakSelf, playGeneration, action, completion = std::move(completion)] {
        std::shared_ptr<MVAudioPlayer> self = weakSelf.lock();
        if (!self) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(self->m_asynchronousTransportMutex);
            // A play asked for since wins.
            if (self->m_playRequestGeneration == playGeneration) {
                (self.get()->*action)();
            }
        }
        // Runs on the main thread even when a later play caused the action to be skipped, so it
        // means the request is settled, not that the player is paused or stopped.
        if (completion) {
            MVDispatchQueue::main()->async(completion);
        }
    });
}

void MVAudioPlayer::pauseAsync(Completion completion)
{
    performTransportAsync(&MVAudioPlayer::pause, std::move(completion));
}

void MVAudioPlayer::stop()
{
    if (!currentURL()) {
        return;
    }
    beginExclusiveDecodeMutation(HoldReason::Transport);
    // Read before the silent update below, after which the snapshot would say Loaded whatever the
    // player had been doing.
    const MVAudioPlayerState previous = stateSnapshot();
    const std::string message = MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Stopped);
    m_status.updateState(MVAudioPlayerStateLoaded, message, false);

    std::optional<MVError> error;
    bool tookEffect = false;
    performDecodeQueueSync([&] {
        MVAudioPlayerPipeline& pipeline = *m_pipeline;
        // With no decoder or no engine there is nothing to rewind; `tookEffect` stays false and no
        // change is announced.
        if (!pipeline.decoder() || !pipeline.engine()) {
            return;
        }
        pipeline.quiesceEngine();
        pipeline.engine()->reset();
        pipeline.clearSourceChannelMeterState();
        pipeline.suspendEngineOutput();
        // Frames decoded at the old position are dropped before the rewind, so they cannot be
        // heard ahead of the beginning at the next play.
        pipeline.discardPendingDecodedFrames();
        MVResult<bool> rewound = pipeline.decoder()->seekToTime(0);
        if (!rewound) {
            error = rewound.error();
            return;
        }
        // Reached only after a successful rewind: the engine's base frame, the finished flag and
        // the visible time return to the start together.
        pipeline.engine()->setPlaybackBaseFramePosition(0);
        pipeline.setFinishedNaturally(false);
        setPlaybackTimeSnapshot(0);
        tookEffect = true;
    });
    endExclusiveDecodeMutation(HoldReason::Transport);

    if (error) {
        handleFatalFailure(error->localizedDescription, true);
        return;
    }
    if (tookEffect) {
        videoHostingRequestForcedRefresh();
        // A stop from Playing or Paused is announced. One from Loaded only changes the stored
        // message, as the state is the same.
        m_status.updateState(MVAudioPlayerStateLoaded, message, previous != MVAudioPlayerStateLoaded);
    }
}

void MVAudioPlayer::stopAsync(Completion completion)
{
    performTransportAsync(&MVAudioPlayer::stop, std::move(completion));
}

// Only Playing leads to a pause. Every other state goes to `play`, so toggling after the end of a
// track starts it over.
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
    beginExclusiveDecodeMutation(HoldReason::Transport);
    // Must be read before `resetLoadedMediaState`. It decides whether the delegate gets metadata
    // news at the end; the NoMedia state is announced either way.
    const bool hadMedia = hasLoadedMediaState();
    m_meters.clearSourceChannelMeterLevelsSnapshot();
    resetLoadedMediaState();
    setPlaybackTimeSnapshot(0);
    performDecodeQueueSync([&] { m_pipeline->teardown(); });
    endExclusiveDecodeMutation(HoldReason::Transport);
    videoHostingDidUnloadMedia();
    m_status.publish(MVAudioPlayerStateNoMedia, std::string(), true, hadMedia);
}

// Opens are cancelled and waited for before anything is reset, so none can put media back during
// the teardown. Unlike `unload`, the final publish tells the delegate nothing.
void MVAudioPlayer::shutdown()
{
    cancelAsynchronousOpens();
    waitForAsynchronousOpens();
    shutdownLiveScrubPreview();
    beginExclusiveDecodeMutation(HoldReason::Transport);
    m_meters.clearSourceChannelMeterLevelsSnapshot();
    resetLoadedMediaState();
    setPlaybackTimeSnapshot(0);
    performDecodeQueueSync([&] { shutdownOnDecodeQueue(); });
    endExclusiveDecodeMutation(HoldReason::Transport);
    videoHostingDidUnloadMedia();
    m_status.publish(MVAudioPlayerStateNoMedia, std::string(), false, false);
}

// The non-waiting form of `shutdown`: media and state are cleared before it returns, while the
// pipeline is torn down later on the decode queue. The decode hold taken here spans those queued
// steps and is released by the last of them.
void MVAudioPlayer::shutdownWithCompletion(Completion completion)
{
    cancelAsynchronousOpens();
    shutdownLiveScrubPreview();
    beginExclusiveDecodeMutation(HoldReason::ShutdownWithCompletion);
    m_meters.clearSourceChannelMeterLevelsSnapshot();
    resetLoadedMediaState();
    setPlaybackTimeSnapshot(0);
    videoHostingDidUnloadMedia();
    m_status.publish(MVAudioPlayerStateNoMedia, std::string(), false, false);

    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    MVDispatchBlock shutdownStep = [weakSelf, completion = std::move(completion)] {
        // If the player is already gone the teardown is skipped, but a given completion still
        // runs, so the caller is not left waiting.
        std::shared_ptr<MVAudioPlayer> self = weakSelf.lock();
        if (self) {
            self->shutdownOnDecodeQueue();
            // Cancels guarded updates queued up to the end of the teardown, so none of them can
            // replace the NoMedia state afterwards.
            self->m_status.invalidatePendingAsyncStateUpdates();
        }
        if (!completion) {
            if (self) {
                self->endExclusiveDecodeMutation(HoldReason::ShutdownWithCompletion);
            }
            return;
        }
        // The timer stays idle until the completion step.
        MVDispatchQueue::main()->async([weakSelf, completion] {
            if (std::shared_ptr<MVAudioPlayer> player = weakSelf.lock()) {
                player->endExclusiveDecodeMutation(HoldReason::ShutdownWithCompletion);
            }
            completion();
        });
    };
    if (m_asynchronousOpensInFlight->load() == 0) {
        // No open is in flight, so the step needs no detour through the open queue.
        m_decodeQueue->async(std::move(shutdownStep));
        return;
    }
    // Behind the opens asked for before it (all cancelled now, the running one stopping before it
    // publishes): none may run while the decode queue tears down or once the completion runs.
    m_openQueue->async([decodeQueue = m_decodeQueue, shutdownStep = std::move(shutdownStep)]() mutable {
        decodeQueue->async(std::move(shutdownStep));
    });
}

// Moves the decoder to `seconds` by decoding up to it and waits for the result. The error's
// details are discarded, so the caller learns only success or failure, and no state is published
// here.
bool MVAudioPlayer::startLoadedMediaByDecodingForwardToTime(double seconds)
{
    if (!currentURL()) {
        return false;
    }
    beginExclusiveDecodeMutation(HoldReason::Transport);
    bool ok = false;
    performDecodeQueueSync([&] {
        std::optional<MVError> ignored;
        ok = m_pipeline->primeDecoderByDecodingForwardToTime(seconds, &ignored);
    });
    endExclusiveDecodeMutation(HoldReason::Transport);
    return ok;
}

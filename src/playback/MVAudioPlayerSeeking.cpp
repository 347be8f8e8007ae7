// Seeking. A request returns at once: the decode queue repositions decoder and engine, the main
// queue announces the result and runs the completion, and the video queue follows. Every
// request raises the seek generation, and only the newest one is carried out to the end and
// announced; an overtaken request stops at whichever of its checks first sees a newer one.
//
// A seek the decoder cannot carry out never costs the loaded media: the decoder is asked to
// seek before the queued audio is dropped (a refused seek leaves the decoder where it was), and
// the repair, reopening the file positioned at the time, is prepared beside the running
// decoder and installed only once it is in place. When the repair fails too the media plays on
// from where it was and the announcement says only that the seek failed. All of this runs on
// the decode queue; the main queue only announces.

#include "playback/MVAudioPlayer.h"
#include "playback/MVAudioPlayerSeekRules.h"

namespace {

enum class SeekResult {
    Nothing, // no decoder or engine: nothing was repositioned
    TookEffect, // by the decoder's own seek or by a reload at the time
    Failed, // the media stays where it was
    Fatal, // neither the time nor the previous position could be reached
};

} // namespace

struct MVAudioPlayer::SeekOutcome {
    SeekResult result = SeekResult::Nothing;
    MVAudioPlayerState previousState = MVAudioPlayerStateNoMedia;
    double target = 0;
    bool reachedTerminalEnd = false;
    // Failed: the state the player is left in. Fatal: the failure's text.
    MVAudioPlayerState stateAfterFailure = MVAudioPlayerStateNoMedia;
    std::string failureMessage;
};

void MVAudioPlayer::seekToTime(double seconds)
{
    seekToTime(seconds, nullptr);
}

void MVAudioPlayer::seekToTime(double seconds, Completion completion)
{
    const double mediaDuration = duration();
    if (!currentURL() || !(mediaDuration > 0)) {
        return;
    }
    const double target = MVClampTime(seconds, mediaDuration);
    const uint64_t generation = m_seekRequestGeneration.fetch_add(1) + 1;
    // The block does not keep the player alive: the destructor clears the flag and then waits
    // for the decode queue, so the player outlives any run of the block that saw it set.
    performDecodeQueueAsync([this, alive = m_alive, target, generation, completion = std::move(completion)] {
        if (alive->load()) {
            seekOnDecodeQueue(target, generation, completion);
        }
    });
}

void MVAudioPlayer::seekOnDecodeQueue(double target, uint64_t generation, const Completion& completion)
{
    if (m_seekRequestGeneration.load() != generation) {
        return;
    }
    beginExclusiveDecodeMutation(HoldReason::Seek);
    SeekOutcome outcome;
    outcome.previousState = stateSnapshot();
    outcome.target = target;
    if (m_pipeline->decoder() && m_pipeline->engine()) {
        repositionForSeekOnDecodeQueue(target, outcome);
    }
    const bool stillCurrent = m_seekRequestGeneration.load() == generation;
    endExclusiveDecodeMutation(HoldReason::Seek);
    if (!stillCurrent) {
        return;
    }

    const uint64_t stateGeneration = m_status.currentAsyncStateGeneration();
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    MVDispatchQueue::main()->async([weakSelf, generation, stateGeneration, outcome, completion] {
        if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
            self->announceSeekOutcome(generation, stateGeneration, outcome, completion);
        }
    });
    // The picture follows the new time, unless a newer seek overtook this one by then.
    prepareVideoForSeekTime(target, generation);
}

void MVAudioPlayer::repositionForSeekOnDecodeQueue(double target, SeekOutcome& outcome)
{
    MVAudioPlayerPipeline& pipeline = *m_pipeline;
    const bool wasPlaying = outcome.previousState == MVAudioPlayerStatePlaying;
    pipeline.updatePlaybackTime();
    const double previousTime = playbackTimeSnapshot();
    pipeline.quiesceEngine();

    MVResult<bool> seek = pipeline.decoder()->seekToTime(target);
    std::optional<MVError> error;
    if (seek) {
        pipeline.engine()->reset();
        pipeline.discardPendingDecodedFrames();
        pipeline.engine()->setPlaybackBaseFramePosition(
            MVAudioPlayerFramePositionForTime(target, double(pipeline.decoder()->outputSampleRate())));
        setPlaybackTimeSnapshot(target);
        pipeline.setFinishedNaturally(false);
        const bool filled = pipeline.fillBufferToTargetFrames(
            pipeline.targetFramesForSeconds(pipeline.startupPrimeDuration()), &error);
        if (filled && !error && wasPlaying) {
            pipeline.startEngineForCurrentBufferedAudio(&error, &outcome.reachedTerminalEnd);
        } else if (!filled && !error) {
            error = MVError::posix(5, MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::DecodingFailed));
        }
        if (!error) {
            outcome.result = SeekResult::TookEffect;
            return;
        }
    } else {
        error = seek.error();
    }

    // Repair: the file reopened at the time. It is built beside the current decoder, so a
    // failure leaves the media as it was; a decoder whose own seek failed still stands where it
    // stood, with its queued audio.
    std::optional<MVError> reloadError;
    if (reloadCurrentMediaAtTime(target, wasPlaying, MVAudioOutputMutationKindPlain, &reloadError)) {
        outcome.result = SeekResult::TookEffect;
        outcome.reachedTerminalEnd = false;
        return;
    }
    outcome.reachedTerminalEnd = false;
    if (!seek) {
        // Nothing was touched: play on from where it was.
        std::optional<MVError> startError;
        bool reachedEnd = false;
        if (!wasPlaying || pipeline.startEngineForCurrentBufferedAudio(&startError, &reachedEnd)) {
            outcome.result = SeekResult::Failed;
            outcome.stateAfterFailure = outcome.previousState;
            if (reachedEnd) {
                outcome.stateAfterFailure = MVAudioPlayerStateFinished;
            }
            return;
        }
        error = startError;
    } else {
        // The decoder moved but could not deliver there: back to the previous position.
        std::optional<MVError> restoreError;
        if (reloadCurrentMediaAtTime(previousTime, wasPlaying, MVAudioOutputMutationKindPlain, &restoreError)) {
            outcome.result = SeekResult::Failed;
            outcome.stateAfterFailure = outcome.previousState;
            return;
        }
    }
    outcome.result = SeekResult::Fatal;
    const std::string reloadText = reloadError ? reloadError->localizedDescription : std::string();
    outcome.failureMessage = !reloadText.empty() ? reloadText : (error ? error->localizedDescription : std::string());
}

void MVAudioPlayer::announceSeekOutcome(
    uint64_t generation, uint64_t stateGeneration, const SeekOutcome& outcome, const Completion& completion)
{
    if (m_seekRequestGeneration.load() != generation) {
        return;
    }
    // Like every state decided on the decode queue, the result is dropped when a user operation
    // (pause, stop, play, open, unload) overtook it, during the decode-queue step (the state
    // snapshot moved; the seek itself never changes it) or after it (the state-update
    // generation moved): that operation's own state stands. The track ending right after a
    // seek while playing is no such operation: its own report follows this announcement. A
    // fatal outcome is always reported.
    const MVAudioPlayerState snapshot = stateSnapshot();
    const bool endedSince
        = outcome.previousState == MVAudioPlayerStatePlaying && snapshot == MVAudioPlayerStateFinished;
    if (outcome.result != SeekResult::Fatal
        && ((snapshot != outcome.previousState && !endedSince)
            || m_status.currentAsyncStateGeneration() != stateGeneration)) {
        return;
    }
    switch (outcome.result) {
    case SeekResult::Nothing:
        return;
    case SeekResult::TookEffect: {
        const MVAudioPlayerSeekAnnouncement announcement
            = MVAudioPlayerSeekAnnouncementFor(outcome.previousState, outcome.reachedTerminalEnd);
        m_status.updateState(announcement.state, MVAudioPlayerLocalizedStatusMessage(announcement.message), true);
        MVNotificationCenter::defaultCenter().post(
            MVAudioPlayerDidSeekNotification, {{"time", MVValue(outcome.target)}}, this);
        if (completion) {
            completion();
        }
        return;
    }
    case SeekResult::Failed:
        m_status.updateState(outcome.stateAfterFailure, MVAudioPlayerSeekFailedMessage(), true);
        return;
    case SeekResult::Fatal:
        handleFatalFailure(outcome.failureMessage, true);
        return;
    }
}

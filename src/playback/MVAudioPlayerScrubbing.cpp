// Live scrubbing: while the user drags the play head over the waveform (or turns the video
// shuttle) the player's audible scrubber previews the media with its own decoder and engine,
// the main engine is silenced (a playing player stays in state 2), and the release moves
// playback to the drop point. The scrubber is created with the player and routed like
// playback through a provider that holds the player weakly.

#include <algorithm>
#include <cmath>

#include "playback/MVAudioPlayer.h"
#include "playback/MVAudioScrubberRoutingProvider.h"
#include "playback/MVAudioScrubberVelocityCurves.h"

void MVAudioPlayer::createLiveScrubPreview()
{
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    MVAudioScrubberOptions options;
    // The scrubber's engine opens the same kind of device as playback, on the current output
    // device, and never writes the playback capture file.
    options.engineOptions = m_configuration.engineOptions;
    options.engineOptions.captureWavPath.clear();
    options.engineOptions.hasOutputDevice = false;
    options.engineOptions.outputDevice = nullptr;
    m_liveScrubPreview = MVAudioScrubber::create(
        MVAudioScrubberPlaybackRoutingSpecProvider([weakSelf] { return !weakSelf.expired(); }), std::move(options));
    m_liveScrubPreview->setVolumeLevel(volume());
    m_liveScrubPreview->setGainUnlocked(isGainUnlocked(), gainDB());
}

void MVAudioPlayer::shutdownLiveScrubPreview()
{
    if (m_liveScrubPreview) {
        m_liveScrubPreview->shutdown();
    }
    m_liveScrubTransportWasPlaying.store(false);
}

MVAudioScrubberSessionSnapshotPtr MVAudioPlayer::liveScrubSessionSnapshotForRuntimeSessionState(
    const MVAudioPlayerRuntimeSessionState* state)
{
    if (!state) {
        return nullptr;
    }
    return MVAudioScrubberSessionSnapshot::create(state->mediaURL(), state->outputPlan(), state->decodeContract());
}

bool MVAudioPlayer::beginLiveScrubPreviewAtTime(double time, double normalizedVelocity, MVError* error)
{
    const bool wasPlaying = stateSnapshot() == MVAudioPlayerStatePlaying;
    const MVAudioScrubberSessionSnapshotPtr snapshot
        = liveScrubSessionSnapshotForRuntimeSessionState(runtimeSessionState().get());
    if (!snapshot || !m_liveScrubPreview) {
        return false;
    }
    MVResult<bool> prepared = m_liveScrubPreview->prepareWithSessionSnapshot(snapshot, volume());
    if (!prepared) {
        if (error) {
            *error = prepared.error();
        }
        return false;
    }
    if (!prepared.value()) {
        return false;
    }
    debugAssertLiveScrubPreparedSessionMatchesExpectedSnapshot(snapshot);
    m_liveScrubTransportWasPlaying.store(wasPlaying);
    if (wasPlaying) {
        // Only the sound stops: the state stays 2, and the decode timer keeps the queue full
        // while nothing consumes it.
        beginExclusiveDecodeMutation();
        performDecodeQueueSync([this] { quiesceEngineUnlocked(); });
        endExclusiveDecodeMutation();
    }
    m_liveScrubPreview->setGainUnlocked(isGainUnlocked(), gainDB());
    m_liveScrubPreview->beginScrubbingAtTime(time, normalizedVelocity);
    setLiveScrubVideoPresentationTime(time, true);
    requestImmediateVideoPresentationRefresh(true);
    return true;
}

void MVAudioPlayer::updateLiveScrubPreviewToTime(double time, double normalizedVelocity)
{
    if (!m_liveScrubPreview) {
        return;
    }
    m_liveScrubPreview->setVolumeLevel(volume());
    m_liveScrubPreview->setGainUnlocked(isGainUnlocked(), gainDB());
    m_liveScrubPreview->updateScrubTime(time, normalizedVelocity);
    setLiveScrubVideoPresentationTime(time, true);
    requestImmediateVideoPresentationRefresh(true);
}

void MVAudioPlayer::endLiveScrubPreviewSeekingToTime(double time, bool resumePlayback)
{
    const bool resume = resumePlayback || m_liveScrubTransportWasPlaying.load();
    stopLiveScrubPreview();
    const double mediaDuration = duration();
    if (!currentURL() || !(mediaDuration > 0)) {
        return;
    }
    const double target = MVClampScrubTime(time, mediaDuration);
    if (!resume && stateSnapshot() == MVAudioPlayerStatePlaying) {
        pause();
    }
    seekAfterLiveScrubToTime(target);
}

void MVAudioPlayer::stopLiveScrubPreview()
{
    if (m_liveScrubPreview) {
        m_liveScrubPreview->stop();
    }
    m_liveScrubTransportWasPlaying.store(false);
    setLiveScrubVideoPresentationTime(currentTime(), false);
    requestImmediateVideoPresentationRefresh(true);
}

void MVAudioPlayer::seekAfterLiveScrubToTime(double time)
{
    // A seek of its own: any seek still queued is dropped.
    const uint64_t generation = m_seekRequestGeneration.fetch_add(1) + 1;
    beginExclusiveDecodeMutation();
    const MVAudioPlayerState previous = stateSnapshot();
    const bool wasPlaying = previous == MVAudioPlayerStatePlaying;
    std::optional<MVError> error;
    bool tookEffect = false;
    bool reachedTerminalEOF = false;
    bool refused = false;
    performDecodeQueueSync([&] {
        if (!m_decoder || !m_engine) {
            return;
        }
        quiesceEngineUnlocked();
        updatePlaybackTimeSnapshotUnlocked();
        const double previousTime = playbackTimeSnapshot();
        m_engine->reset();
        discardPendingDecodedFramesUnlocked();
        double landed = time;
        MVResult<bool> seeked = m_decoder->seekToTime(time);
        if (!seeked) {
            // The media stays loaded where it was; only a decoder that cannot go back either fails.
            MVResult<bool> back = m_decoder->seekToTime(previousTime);
            if (!back) {
                error = seeked.error();
                return;
            }
            landed = previousTime;
            refused = true;
        }
        m_engine->setPlaybackBaseFramePosition(
            uint64_t(std::llround(landed * double(std::max(m_decoder->outputSampleRate(), 0)))));
        setPlaybackTimeSnapshot(landed);
        m_finishedNaturally = false;
        if (!fillBufferUnlockedToTargetFrames(targetFramesForSecondsUnlocked(startupPrimeDurationUnlocked()), &error)
            || error) {
            return;
        }
        if (wasPlaying) {
            startEngineForCurrentBufferedAudioUnlocked(&error, &reachedTerminalEOF);
        }
        tookEffect = !error;
    });
    endExclusiveDecodeMutation();
    // The picture follows to the same place.
    prepareVideoForSeekTime(time, generation);

    if (error) {
        handleFatalFailure(error->localizedDescription, true);
        return;
    }
    if (!tookEffect || refused) {
        return;
    }
    if (wasPlaying) {
        const bool finished = reachedTerminalEOF;
        m_status.updateState(finished ? MVAudioPlayerStateFinished : MVAudioPlayerStatePlaying,
            MVAudioPlayerLocalizedStatusMessage(
                finished ? MVAudioPlayerStatusMessage::Finished : MVAudioPlayerStatusMessage::SeekedAndResumed),
            true);
        return;
    }
    m_status.updateState(previous == MVAudioPlayerStatePaused ? MVAudioPlayerStatePaused : MVAudioPlayerStateLoaded,
        MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Seeked), true);
}

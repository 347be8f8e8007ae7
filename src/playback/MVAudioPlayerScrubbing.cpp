// Live scrubbing: while the user drags the play head over the waveform (or turns the video
// shuttle) the player's audible scrubber previews the media with its own decoder and engine,
// the main engine is silenced (a playing player stays in state 2), and the release moves
// playback to the drop point. The scrubber is created with the player and routed like
// playback through a provider that holds the player weakly.

#include "playback/MVAudioPlayer.h"
#include "playback/MVAudioPlayerSeekRules.h"
#include "playback/MVAudioScrubberRoutingProvider.h"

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
    // A drag cut short by the media going (unload, shutdown, a failure, another file) must not
    // leave the picture following its abandoned scrub time.
    setLiveScrubVideoPresentationTime(currentTime(), false);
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
    m_liveScrubTransportWasPlaying.store(wasPlaying);
    if (wasPlaying) {
        // Only the sound stops: the state stays 2, and the decode timer keeps the queue full
        // while nothing consumes it.
        beginExclusiveDecodeMutation(HoldReason::Scrub);
        performDecodeQueueSync([this] { m_pipeline->quiesceEngine(); });
        endExclusiveDecodeMutation(HoldReason::Scrub);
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
    const double target = MVClampTime(time, mediaDuration);
    if (!resume && stateSnapshot() == MVAudioPlayerStatePlaying) {
        pause();
    }
    // A playing player's seek restarts the main engine at the target.
    seekToTime(target);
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

void MVAudioPlayer::notifyLiveScrubPreviewOfRuntimeChange(MVMultichannelRuntimeChangeAction action)
{
    if (m_liveScrubPreview) {
        m_liveScrubPreview->handleRuntimeChangeAction(
            action, liveScrubSessionSnapshotForRuntimeSessionState(runtimeSessionState().get()));
    }
}

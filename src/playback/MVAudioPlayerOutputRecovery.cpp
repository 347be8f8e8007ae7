// Surviving the sound server: a restart, a vanished sink, a server that never comes back.
//
// The engine's device reports its loss off the render thread; the player then treats it like
// an output-device change that has to wait for the device. The position is kept (the decode
// timer idles, so nothing advances or ends on a dead engine), and every 0.5 s for 10 s the
// player tries to reload the file at that position on the server's default sink, with that
// sink's own layout and the routing built for it. Playing goes on playing, paused stays
// paused. When no server answers in time the player stops pretending: state 3 at the kept
// position with "The audio output was lost.", and the next play tries again (and says the
// same when the server is still gone).

#include <chrono>

#include "platform/MVPulseAudioConnection.h"
#include "playback/MVAudioPlayer.h"

namespace {

constexpr double kRecoveryIntervalSeconds = 0.5;
constexpr double kRecoveryWindowSeconds = 10.0;
// A refused connection answers at once; this only bounds a server that hangs.
constexpr double kServerProbeSeconds = 0.25;

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string outputLostText()
{
    return MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::OutputLost);
}

} // namespace

void MVAudioPlayer::outputLostOffMainThread()
{
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    MVDispatchQueue::main()->async([weakSelf] {
        if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
            self->handleOutputLoss();
        }
    });
}

bool MVAudioPlayer::isRecoveringOutput() const
{
    return m_outputRecovery.active || m_outputRecovery.gaveUp;
}

bool MVAudioPlayer::isAwaitingOutput() const
{
    return m_outputRecovery.active;
}

bool MVAudioPlayer::isPresentedAsPlaying() const
{
    return m_status.state() == MVAudioPlayerStatePlaying && !isAwaitingOutput();
}

void MVAudioPlayer::announceOutputAvailabilityChange()
{
    // The state itself does not change: playing stays playing. Told again (the delegate only:
    // publishing a playing state would wake the decode timer that the loss holds) so that what
    // reports it elsewhere (the sound menu) can say that nothing is heard meanwhile.
    if (const std::shared_ptr<MVAudioPlayerDelegate> target = delegate()) {
        target->audioPlayerDidChangeState(this, m_status.state(), statusMessage());
    }
}

void MVAudioPlayer::handleOutputLoss()
{
    if (m_outputRecovery.active) {
        return;
    }
    bool lost = false;
    performDecodeQueueSync([&] { lost = m_pipeline->engineOutputLost(); });
    if (!lost) {
        return; // an engine replaced meanwhile
    }
    const std::optional<MVURL> url = currentURL();
    if (!url) {
        // Nothing loaded: the next open builds an engine on whatever server is there.
        performDecodeQueueSync([&] { m_pipeline->dropEngineIfOutputLost(); });
        return;
    }
    m_outputRecovery.active = true;
    m_outputRecovery.gaveUp = false;
    m_outputRecovery.url = *url;
    m_outputRecovery.deadline = monotonicSeconds() + kRecoveryWindowSeconds;
    ++m_outputRecovery.token;
    m_decodeTimerHolds.acquire(HoldReason::OutputLost);
    announceOutputAvailabilityChange();
    scheduleOutputRecoveryAttempt(kRecoveryIntervalSeconds);
}

void MVAudioPlayer::scheduleOutputRecoveryAttempt(double delaySeconds)
{
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    const uint64_t token = m_outputRecovery.token;
    MVDispatchQueue::main()->after(delaySeconds, [weakSelf, token] {
        if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
            self->attemptOutputRecovery(token);
        }
    });
}

bool MVAudioPlayer::reloadAfterOutputLoss(double time, bool resume)
{
    if (!MVPulseAudioServerAnswers(kServerProbeSeconds)) {
        return false;
    }
    std::optional<MVError> error;
    return reloadCurrentMediaAtTime(time, resume, MVAudioOutputMutationKindPlain, &error);
}

void MVAudioPlayer::attemptOutputRecovery(uint64_t token)
{
    if (!m_outputRecovery.active || token != m_outputRecovery.token) {
        return;
    }
    const std::optional<MVURL> url = currentURL();
    if (!url || !m_outputRecovery.url || !(*url == *m_outputRecovery.url)) {
        // Unloaded or replaced: whatever plays now built its own engine.
        endOutputRecovery();
        return;
    }
    const MVAudioPlayerState state = stateSnapshot();
    const bool resume = state == MVAudioPlayerStatePlaying;
    if (reloadAfterOutputLoss(currentTime(), resume)) {
        endOutputRecovery();
        m_outputRecovery.justRecovered = true;
        publishCurrentPlaybackOutputDeviceSnapshot(currentPlaybackOutputDeviceSnapshot(), true);
        return;
    }
    if (monotonicSeconds() < m_outputRecovery.deadline) {
        scheduleOutputRecoveryAttempt(kRecoveryIntervalSeconds);
        return;
    }
    // Given up: no engine, the decoder stays for the position; play reloads.
    performDecodeQueueSync([&] { m_pipeline->dropEngineIfOutputLost(); });
    const bool pausing = state == MVAudioPlayerStatePlaying || state == MVAudioPlayerStatePaused;
    endOutputRecovery(!pausing);
    m_outputRecovery.gaveUp = true;
    if (pausing) {
        m_status.updateState(MVAudioPlayerStatePaused, outputLostText(), true);
    }
}

void MVAudioPlayer::endOutputRecovery(bool announce)
{
    const bool wasActive = m_outputRecovery.active;
    if (wasActive) {
        m_decodeTimerHolds.release(HoldReason::OutputLost);
    }
    m_outputRecovery.active = false;
    m_outputRecovery.gaveUp = false;
    ++m_outputRecovery.token;
    if (wasActive && announce) {
        announceOutputAvailabilityChange();
    }
}

bool MVAudioPlayer::playAfterOutputLoss()
{
    if (m_outputRecovery.active) {
        // The recovery under way resumes playback with the output; until it gives up.
        m_status.updateState(
            MVAudioPlayerStatePlaying, MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Playing), true);
        return true;
    }
    if (!m_outputRecovery.gaveUp) {
        return false;
    }
    if (!reloadAfterOutputLoss(currentTime(), true)) {
        m_status.updateState(MVAudioPlayerStatePaused, outputLostText(), true);
        return true;
    }
    m_outputRecovery.gaveUp = false;
    m_outputRecovery.justRecovered = true;
    publishCurrentPlaybackOutputDeviceSnapshot(currentPlaybackOutputDeviceSnapshot(), true);
    m_status.updateState(
        MVAudioPlayerStatePlaying, MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Playing), true);
    videoHostingRequestForcedRefresh();
    return true;
}

/*
 * Moves the playback position steadily while a directional command is held, showing a live preview
 * and seeking once at the end. A press arms the hold timer; when it fires, the shuttle begins and
 * a second timer advances the position by elapsed time. Each move is clamped, signalled and sent
 * to the player's scrub preview. Ending either commits the reached time as a seek or drops the
 * preview. A non-empty m_activeIdentifier marks a running shuttle, and the tick and end methods do
 * nothing without it.
 */
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "playback/MVAudioPlayer.h"
#include "services/MVShortcutCommandDescriptor.h"

namespace {

// Gives the sign of the movement; 0 marks a command that is not directional, which the begin
// method refuses.
double directionForCommand(const std::string& identifier)
{
    if (identifier == MVShortcutCommandVideoShuttleBackward || identifier == MVShortcutCommandRewindJump) {
        return -1.0;
    }
    if (identifier == MVShortcutCommandVideoShuttleForward || identifier == MVShortcutCommandForwardJump) {
        return 1.0;
    }
    return 0.0;
}

// The negated comparison also catches a NaN duration. With a duration of 120, -0.4 becomes 0 and
// 125 becomes 120; without a usable length the answer is 0.
double limitedToMedia(double seconds, double duration)
{
    if (!(duration > 0) || !std::isfinite(seconds)) {
        return 0;
    }
    return std::max(std::min(seconds, duration), 0.0);
}

} // namespace

MVMainWindowTransportShuttle::MVMainWindowTransportShuttle(
    MVAudioPlayer& player, const MVWindowTermination& termination)
    : m_player(player)
    , m_termination(termination)
{
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(int(std::lround(kHoldSeconds * 1000)));
    connect(&m_holdTimer, &QTimer::timeout, this, [this] { handlePendingDirectionalTransportHoldTimer(); });
    m_shuttleTimer.setTimerType(Qt::PreciseTimer);
    m_shuttleTimer.setInterval(int(std::lround(kTickSeconds * 1000)));
    connect(&m_shuttleTimer, &QTimer::timeout, this, [this] { handleVideoShuttleTimer(); });
}

MVMainWindowTransportShuttle::~MVMainWindowTransportShuttle() = default;

double MVMainWindowTransportShuttle::mv_now() const
{
    // A supplied clock takes precedence; otherwise the steady clock is used, which changes of the
    // system time cannot move.
    if (m_uptime) {
        return m_uptime();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void MVMainWindowTransportShuttle::startDirectionalTransportHoldTimerForCommandIdentifier(const std::string& identifier)
{
    // A new press replaces the pending one, and an empty identifier merely cancels.
    cancelPendingDirectionalTransportHoldTimer();
    if (identifier.empty()) {
        return;
    }
    m_pendingIdentifier = identifier;
    m_triggeredHold = false;
    m_holdTimer.start();
}

void MVMainWindowTransportShuttle::handlePendingDirectionalTransportHoldTimer()
{
    if (m_pendingIdentifier.empty()) {
        return;
    }
    m_holdTimer.stop();
    const std::string identifier = std::exchange(m_pendingIdentifier, std::string());
    // Set before the shuttle begins because beginning emits a signal whose handlers may already
    // look at it; taken back if the start is refused.
    m_triggeredHold = true;
    if (!beginVideoShuttleWithCommandIdentifier(identifier, false)) {
        m_triggeredHold = false;
    }
}

void MVMainWindowTransportShuttle::cancelPendingDirectionalTransportHoldTimer()
{
    m_holdTimer.stop();
    m_pendingIdentifier.clear();
    m_triggeredHold = false;
}

bool MVMainWindowTransportShuttle::beginVideoShuttleWithCommandIdentifier(const std::string& identifier, bool isRepeat)
{
    if (identifier.empty() || m_termination.isPreparing()) {
        return false;
    }
    // Key repeats of the running command are accepted without touching the player.
    if (isRepeat && identifier == m_activeIdentifier) {
        return true;
    }
    const double direction = directionForCommand(identifier);
    if (direction == 0) {
        return false;
    }
    MVAudioPlayer& player = m_player;
    const double duration = player.duration();
    if (!player.currentURL() || !(duration > 0)) {
        return false;
    }
    // Another direction first commits the running shuttle where it stands, then starts afresh.
    if (isVideoShuttleActive()) {
        if (m_activeIdentifier == identifier) {
            return true;
        }
        endVideoShuttleWithCommandIdentifier(m_activeIdentifier, true);
    }
    // Recorded before the preview starts, so nothing the preview does to the player's state can
    // change whether playback resumes.
    m_resumePending = player.state() == MVAudioPlayerStatePlaying;
    m_direction = direction;
    m_currentTime = std::max(std::min(player.currentTime(), duration), 0.0);
    m_lastTick = mv_now();
    // On refusal every field set above is reset. The active identifier is not set yet, so no
    // shuttle counts as running.
    if (!player.beginLiveScrubPreviewAtTime(m_currentTime, m_direction)) {
        m_direction = 0;
        m_currentTime = 0;
        m_lastTick = 0;
        m_resumePending = false;
        player.stopLiveScrubPreview();
        return false;
    }
    m_activeIdentifier = identifier;
    m_shuttleTimer.start();
    updateVideoShuttlePresentationAtTime(m_currentTime);
    return true;
}

void MVMainWindowTransportShuttle::handleVideoShuttleTimer()
{
    if (m_activeIdentifier.empty()) {
        return;
    }
    MVAudioPlayer& player = m_player;
    const double duration = player.duration();
    if (!player.currentURL() || !(duration > 0)) {
        stopVideoShuttleIfNeeded();
        return;
    }
    const double now = mv_now();
    double elapsed = m_lastTick > 0 ? now - m_lastTick : kTickSeconds;
    m_lastTick = now;
    // A clock that went backward or a stalled thread counts as one nominal tick, so the position
    // does not leap.
    if (elapsed < 0 || elapsed > kLongestTickSeconds) {
        elapsed = kTickSeconds;
    }
    // From 10 s, moving backward with 0.1 s elapsed, the target is 10 minus 0.1 times kSpeed.
    const double target = m_currentTime + m_direction * kSpeed * elapsed;
    // Judged on the unclamped target: 120.3 of 120 is shown as 120, then committed there, which
    // ends the shuttle.
    const bool edge = target <= 0 || target >= duration;
    updateVideoShuttlePresentationAtTime(target);
    if (edge) {
        endVideoShuttleWithCommandIdentifier(m_activeIdentifier, true);
    }
}

void MVMainWindowTransportShuttle::updateVideoShuttlePresentationAtTime(double seconds)
{
    MVAudioPlayer& player = m_player;
    const double duration = player.duration();
    const double time = limitedToMedia(seconds, duration);
    m_currentTime = time;
    emit shuttleDidMoveToTime(time, duration);
    player.updateLiveScrubPreviewToTime(time, m_direction);
}

void MVMainWindowTransportShuttle::endVideoShuttleWithCommandIdentifier(const std::string& identifier, bool commit)
{
    // An empty identifier ends whichever shuttle runs; a different command's identifier leaves it
    // running.
    if (m_activeIdentifier.empty() || (!identifier.empty() && identifier != m_activeIdentifier)) {
        return;
    }
    m_shuttleTimer.stop();
    // Cleared before any signal goes out, so a handler that calls back into this method returns at
    // once.
    m_activeIdentifier.clear();
    MVAudioPlayer& player = m_player;
    const double time = limitedToMedia(m_currentTime, player.duration());
    const bool resume = m_resumePending;
    m_direction = 0;
    m_currentTime = time;
    m_lastTick = 0;
    m_resumePending = false;
    if (commit) {
        // Listeners learn the target before the player gets the seek, so they already expect any
        // report it makes during that call.
        emit shuttleDidCommitAtTime(time);
        player.endLiveScrubPreviewSeekingToTime(time, resume);
    } else {
        player.stopLiveScrubPreview();
    }
    emit shuttleDidEnd();
}

void MVMainWindowTransportShuttle::stopVideoShuttleIfNeeded()
{
    // The pending hold goes first; left armed, it could start a new shuttle after this stop.
    cancelPendingDirectionalTransportHoldTimer();
    endVideoShuttleWithCommandIdentifier(std::string(), true);
}

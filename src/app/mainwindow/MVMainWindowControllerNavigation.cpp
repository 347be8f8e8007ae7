/*
 * Chooses the track to play next and turns transport keys into jumps, shuttles or track changes.
 * Previous, next and the end of a track meet in advanceToAdjacentTrack, which settles a playlist
 * and a starting row and lets the playback mode pick the target. A queued track takes precedence
 * when moving forward, never when moving back. Key events share the shuttle's pending and active
 * command, so a key's press must arrive before its release for a tap to count as a jump.
 */
#include <algorithm>

#include "app/mainwindow/MVMainWindowController.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVTimeFormatter.h"
#include "services/MVShortcutCommandDescriptor.h"

void MVMainWindowController::previousTrack()
{
    advanceToAdjacentTrack(-1);
}

void MVMainWindowController::nextTrack()
{
    if (!playQueuedTrackIfAvailable()) {
        advanceToAdjacentTrack(1);
    }
}

void MVMainWindowController::advanceToAdjacentTrack(int64_t delta)
{
    if (m_preparingForTermination) {
        return;
    }
    // The playlist being played wins over the one selected in the window, so browsing elsewhere
    // does not change where next and previous go.
    int64_t playlistIndex = playlistIndexForCurrentPlayback();
    if (playlistIndex == MVNotFound) {
        playlistIndex = selectedPlaylistIndex();
    }
    const MVPlaylistPtr playlist = playlistAtIndex(playlistIndex);
    if (!playlist) {
        return;
    }
    // For a detached item in the current playback playlist the recorded index is taken as it is,
    // instead of looking the track up in the playlist.
    int64_t current = playlistIndex == currentPlaybackPlaylistIndex() && currentPlaybackDetachedItem()
        ? currentPlaybackTrackIndex()
        : trackIndexForCurrentPlaybackInPlaylistAtIndex(playlistIndex);
    // With nothing playing here, the table's current row is the start. It is a visible row and has
    // to be converted to the playlist's own order first.
    if (current == MVNotFound) {
        current = manualTrackIndexForVisibleRow(currentTrackIndex(), playlist);
    }
    int64_t target = MVNotFound;
    switch (playlist->playbackMode()) {
    case MVPlaylistPlaybackModeRepeatOne: {
        // The direction matters only if the starting track cannot be played. With row 4 playable,
        // next and previous both give 4; otherwise the search leaves row 4 in the direction of
        // delta.
        const int64_t from = current == MVNotFound ? firstPlayableTrackIndexInPlaylist(playlist) : current;
        const MVPlaylistItemPtr item = trackAtIndex(from, playlist);
        target = item && item->isPlayable() ? from : wrappedPlayableTrackIndexInPlaylist(playlist, from, delta);
        break;
    }
    case MVPlaylistPlaybackModeShuffle:
        // Delta is not used, so previous also picks at random. A detached item passes no current
        // row.
        target = randomPlayableTrackIndexInPlaylist(playlist, currentPlaybackDetachedItem() ? MVNotFound : current);
        break;
    // Play once lands here too: its stop applies when a track ends by itself, not when the user
    // asks for the next one.
    default:
        target = wrappedPlayableTrackIndexInPlaylist(playlist, current, delta);
        break;
    }
    if (target != MVNotFound) {
        playTrackAtIndex(target, playlistIndex, true);
    }
}

// The order of the checks is the rule: the queue is asked before play once, so a queued track
// still starts in a playlist that would otherwise stop.
void MVMainWindowController::mv_playerDidFinishTrack()
{
    // The reference tone ends by itself; no track follows it.
    if (isTuningForkPlaybackLoaded()) {
        m_video->syncVideoWindowPresentationAllowAutoShow(false);
        reloadTrackTable();
        refreshSelections();
        refreshInterface();
        return;
    }
    if (playQueuedTrackIfAvailable()) {
        return;
    }
    // Play once stops after the track, judged by the playlist it played in; without one the
    // advance falls back to the selected playlist and follows its mode.
    const MVPlaylistPtr playlist = playlistAtIndex(playlistIndexForCurrentPlayback());
    if (playlist && playlist->playbackMode() == MVPlaylistPlaybackModePlayOnce) {
        refreshSelections();
        refreshInterface();
        return;
    }
    advanceToAdjacentTrack(1);
}

void MVMainWindowController::rewindTransportJump()
{
    const double step = double(MVStoredRewindSeekSeconds());
    const double current = m_player->currentTime();
    // A jump past the start stops at 0: with a 10 second step at 3 seconds, the difference is -7
    // and the seek goes to 0.
    m_timeline->commitWaveformSeekToTime(current - step > 0 ? current - step : 0);
}

void MVMainWindowController::forwardTransportJump()
{
    const double step = double(MVStoredForwardSeekSeconds());
    const double duration = m_player->duration();
    const double target = m_player->currentTime() + step;
    // The end is the limit: at 178 of 180 seconds, a 10 second step gives 188 and seeks to 180.
    m_timeline->commitWaveformSeekToTime(target > duration ? duration : target);
}

void MVMainWindowController::shuttleDidMoveToTime(double seconds, double duration)
{
    m_timeline->presentShuttleTime(seconds, duration);
}

// Returns true when the event is used up. Jump keys act on release or after a hold, the others on
// the press.
bool MVMainWindowController::mv_handleTransportKeyEvent(const std::string& identifier, const MVKeyEvent& event)
{
    MVMainWindowTransportShuttle& shuttle = *m_shuttle;
    const bool jump = identifier == MVShortcutCommandRewindJump || identifier == MVShortcutCommandForwardJump;
    const bool legacyShuttle
        = identifier == MVShortcutCommandVideoShuttleBackward || identifier == MVShortcutCommandVideoShuttleForward;
    if (event.type == MVKeyEvent::KeyUp) {
        if (!jump && !legacyShuttle) {
            return false;
        }
        // Some platforms send releases for a held key's auto-repeat; they are swallowed so that
        // they do not end the shuttle.
        if (event.isARepeat) {
            return true;
        }
        if (jump && shuttle.pendingDirectionalTransportCommandIdentifier() == identifier) {
            // Released before the hold fired: a tap.
            shuttle.cancelPendingDirectionalTransportHoldTimer();
            identifier == MVShortcutCommandRewindJump ? rewindTransportJump() : forwardTransportJump();
            return true;
        }
        // Only the command that runs the shuttle ends it: releasing rewind while forward is
        // shuttling leaves forward running.
        if (shuttle.activeVideoShuttleCommandIdentifier() == identifier) {
            shuttle.endVideoShuttleWithCommandIdentifier(identifier, true);
        }
        shuttle.setPendingDirectionalTransportTriggeredHold(false);
        return true;
    }
    if (jump) {
        if (event.isARepeat) {
            // While the hold timer runs it decides; afterwards a running shuttle carries on.
            if (shuttle.pendingDirectionalTransportCommandIdentifier() != identifier) {
                shuttle.beginVideoShuttleWithCommandIdentifier(identifier, true);
            }
            return true;
        }
        // The first press only starts the timer. A release before it fires becomes a jump.
        shuttle.startDirectionalTransportHoldTimerForCommandIdentifier(identifier);
        return true;
    }
    if (legacyShuttle) {
        // These commands have no tap meaning, so the shuttle begins at the press without a hold
        // timer.
        shuttle.beginVideoShuttleWithCommandIdentifier(identifier, event.isARepeat);
        return true;
    }
    // Any other command ends a running shuttle first.
    stopVideoShuttleIfNeeded();
    if (identifier == MVShortcutCommandPreviousTrack) {
        previousTrack();
        return true;
    }
    if (identifier == MVShortcutCommandNextTrack) {
        nextTrack();
        return true;
    }
    // The caller may handle the command elsewhere, but a running shuttle has already been stopped.
    return false;
}

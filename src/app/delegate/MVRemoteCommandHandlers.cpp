/*
 * Answers media commands from the desktop (play, pause, skip, seek) and publishes what is playing
 * back to it. MVConfigureRemoteCommands ties each command to a handler that asks for the current
 * target on arrival, acts on it or its player, and returns a status code. In the other direction,
 * MVRefreshNowPlayingInfo turns a player into a metadata dictionary and a playback state and hands
 * both to the now-playing centre. It also remembers that player weakly, so that one lasting
 * observer can report its seeks. Apart from naming the audio stream, publishing and registration
 * do nothing when MVMediaPlayerRuntimeIsUsable is false.
 */
#include "app/delegate/MVRemoteCommandHandlers.h"

#include <cmath>

#include "app/delegate/MVMPRISService.h"
#include "library/MVTrackDisplayTitles.h"
#include "platform/MVPulseAudioBackend.h"
#include "playback/MVAudioPlayer.h"
#include "playback/MVAudioPlayerStatus.h"
#include "ui/controls/MVNotificationSignal.h"

namespace {

// Called after the command has run, and asks the target for its player anew, so the answer
// reflects what is loaded now: a skip that leaves no track reports that there is nothing to act
// on.
int loadedAnswer(MVRemoteCommandTarget& target)
{
    const auto player = target.remoteCommandPlayer();
    return player && player->currentURL() ? MVRemoteCommandHandlerStatusSuccess
                                          : MVRemoteCommandHandlerStatusNoActionableNowPlayingItem;
}

// The player whose information is published; its seeks, whoever asked for them, are reported
// to the now-playing centre.
std::weak_ptr<MVAudioPlayer>& publishedPlayer()
{
    // Weak, so being published does not keep a player alive; once it is destroyed, lock() gives
    // null and its seeks are ignored.
    static std::weak_ptr<MVAudioPlayer> player;
    return player;
}

// The static connection is made on the first call only, so repeated refreshes do not report a seek
// twice. The lambda looks up the published player on each notification, so a change of player
// needs no reconnection.
void observePublishedPlayerSeeksOnce()
{
    MVNotificationSignal& seeks = MVNotificationSignal::named(MVAudioPlayerDidSeekNotification);
    static const QMetaObject::Connection connection
        = QObject::connect(&seeks, &MVNotificationSignal::posted, &seeks, [](const MVNotification& note) {
              // The signal is looked up by name, not by player, so seeks of a player other than
              // the published one are dropped here.
              const auto player = publishedPlayer().lock();
              if (!player || player.get() != note.object) {
                  return;
              }
              // The notification's own time is preferred; without one, the player's current
              // position stands in.
              const auto time = note.userInfo.find("time");
              MVNowPlayingInfoCenter::defaultCenter().reportSeek(
                  time != note.userInfo.end() ? time->second.doubleValue() : player->currentTime());
          });
    (void)connection;
}

} // namespace

// Toggles only when the player is not already playing, since a toggle would then pause it. Without
// a player the toggle is still sent, leaving the target to decide what it does.
int MVHandleRemotePlayCommand(MVRemoteCommandTarget* target)
{
    if (target == nullptr) {
        return MVRemoteCommandHandlerStatusCommandFailed;
    }
    const auto player = target->remoteCommandPlayer();
    // Play never pauses.
    if (!player || player->state() != MVAudioPlayerStatePlaying) {
        target->togglePlayback();
    }
    return loadedAnswer(*target);
}

// Unlike the toggling handlers, a null target is answered as "nothing to act on", not as a
// failure. Only a loaded URL is required, so pausing an already paused track also succeeds.
int MVHandleRemotePauseCommand(MVRemoteCommandTarget* target)
{
    const auto player = target != nullptr ? target->remoteCommandPlayer() : nullptr;
    if (!player || !player->currentURL()) {
        return MVRemoteCommandHandlerStatusNoActionableNowPlayingItem;
    }
    player->pauseAsync(nullptr);
    return MVRemoteCommandHandlerStatusSuccess;
}

int MVHandleRemoteTogglePlayPauseCommand(MVRemoteCommandTarget* target)
{
    if (target == nullptr) {
        return MVRemoteCommandHandlerStatusCommandFailed;
    }
    target->togglePlayback();
    return loadedAnswer(*target);
}

int MVHandleRemoteNextTrackCommand(MVRemoteCommandTarget* target)
{
    if (target == nullptr) {
        return MVRemoteCommandHandlerStatusCommandFailed;
    }
    target->nextTrack();
    return loadedAnswer(*target);
}

int MVHandleRemotePreviousTrackCommand(MVRemoteCommandTarget* target)
{
    if (target == nullptr) {
        return MVRemoteCommandHandlerStatusCommandFailed;
    }
    target->previousTrack();
    return loadedAnswer(*target);
}

int MVHandleRemoteChangePlaybackPositionCommand(MVRemoteCommandTarget* target, const MVRemoteCommandEvent& event)
{
    const auto player = target != nullptr ? target->remoteCommandPlayer() : nullptr;
    // Written as !(duration > 0) so that a NaN duration is refused along with zero and negative
    // ones. It also guarantees the ordered bounds that std::clamp needs below.
    if (!player || !player->currentURL() || !(player->duration() > 0)) {
        return MVRemoteCommandHandlerStatusNoActionableNowPlayingItem;
    }
    // NaN must be stopped here: its comparisons are false, so std::clamp would pass it on to the
    // seek.
    if (event.command != MVRemoteCommand::ChangePlaybackPosition || !event.positionTime
        || !std::isfinite(*event.positionTime)) {
        return MVRemoteCommandHandlerStatusCommandFailed;
    }
    // With a duration of 200, a request for 250 seeks to 200 and one for -5 seeks to 0.
    const double position = std::clamp(*event.positionTime, 0.0, player->duration());
    // The listener hears of it (Seeked) once the player announces the seek, like any other.
    player->seekToTime(position);
    return MVRemoteCommandHandlerStatusSuccess;
}

bool MVMediaPlayerRuntimeIsUsable()
{
    // Decided at the first call and kept for the life of the process; a service that appears later
    // is not noticed.
    static const bool usable = MVMPRISService::shared() != nullptr;
    return usable;
}

// `target` is copied into each handler and called for each command, so it may return a different
// object over time, or null, which the handlers accept. It must not be an empty function, as
// calling one throws.
void MVConfigureRemoteCommands(std::function<MVRemoteCommandTarget*()> target)
{
    if (!MVMediaPlayerRuntimeIsUsable()) {
        return;
    }
    MVRemoteCommandCenter& center = MVRemoteCommandCenter::sharedCommandCenter();
    const MVRemoteCommand commands[] = {MVRemoteCommand::Play, MVRemoteCommand::Pause, MVRemoteCommand::TogglePlayPause,
        MVRemoteCommand::ChangePlaybackPosition, MVRemoteCommand::NextTrack, MVRemoteCommand::PreviousTrack};
    for (MVRemoteCommand command : commands) {
        center.setEnabled(command, true);
        center.removeHandler(command);
    }
    center.setHandler(
        MVRemoteCommand::Play, [target](const MVRemoteCommandEvent&) { return MVHandleRemotePlayCommand(target()); });
    center.setHandler(
        MVRemoteCommand::Pause, [target](const MVRemoteCommandEvent&) { return MVHandleRemotePauseCommand(target()); });
    center.setHandler(MVRemoteCommand::TogglePlayPause,
        [target](const MVRemoteCommandEvent&) { return MVHandleRemoteTogglePlayPauseCommand(target()); });
    center.setHandler(MVRemoteCommand::NextTrack,
        [target](const MVRemoteCommandEvent&) { return MVHandleRemoteNextTrackCommand(target()); });
    center.setHandler(MVRemoteCommand::PreviousTrack,
        [target](const MVRemoteCommandEvent&) { return MVHandleRemotePreviousTrackCommand(target()); });
    center.setHandler(MVRemoteCommand::ChangePlaybackPosition, [target](const MVRemoteCommandEvent& event) {
        return MVHandleRemoteChangePlaybackPositionCommand(target(), event);
    });
}

// Tries the display name first, then the file URL, then a fixed text, so the result is never
// empty.
std::string MVNowPlayingTitle(const std::string& displayName, const std::optional<MVURL>& url)
{
    std::string title = MVTrackDisplayTitleForRawTitle(displayName, url);
    if (title.empty()) {
        title = MVTrackDisplayTitleForFileURL(url);
    }
    return title.empty() ? "音频" : title; // the same in every language
}

// Gives nullopt when no file is loaded. The elapsed time is a snapshot taken here; the live
// position comes from the provider set in MVRefreshNowPlayingInfo.
std::optional<MVValue::Dictionary> MVNowPlayingInfoForPlayer(const MVAudioPlayer& player)
{
    const std::optional<MVURL> url = player.currentURL();
    if (!url) {
        return std::nullopt;
    }
    const std::string title = MVNowPlayingTitle(player.displayName(), url);
    return MVValue::Dictionary{
        {MVNowPlayingTitleKey, MVValue(title)},
        {MVNowPlayingArtistKey, MVValue("Morvane")},
        {MVNowPlayingElapsedPlaybackTimeKey, MVValue(player.currentTime())},
        {MVNowPlayingPlaybackDurationKey, MVValue(player.duration())},
        {MVNowPlayingPlaybackRateKey, MVValue(player.isPresentedAsPlaying() ? 1.0 : 0.0)},
        {MVNowPlayingDefaultPlaybackRateKey, MVValue(1.0)},
        {MVNowPlayingMediaURLKey, MVValue(url->absoluteString())},
    };
}

bool MVPlayerWasStopped(const MVAudioPlayer& player)
{
    // A stop leaves the file loaded at its start with the "Stopped." status, in whichever
    // language it was said.
    if (player.state() != MVAudioPlayerStateLoaded) {
        return false;
    }
    // The state alone cannot tell a stopped track from one merely loaded, so the exact message
    // text decides. Any other message makes the track count as not stopped.
    const std::string message = player.statusMessage();
    return message == MVAudioPlayerStatusMessageChinese(MVAudioPlayerStatusMessage::Stopped)
        || message == MVAudioPlayerStatusMessageEnglish(MVAudioPlayerStatusMessage::Stopped)
        || message == MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Stopped);
}

// `stopped` matters only for the loaded state: loaded and not stopped shows as paused, while
// playing stays playing whatever the flag says. States not listed show as stopped.
int MVNowPlayingPlaybackStateForPlayerState(uint32_t state, bool stopped)
{
    switch (state) {
    case MVAudioPlayerStatePlaying:
        return MVNowPlayingPlaybackStatePlaying;
    case MVAudioPlayerStateLoaded:
        return stopped ? MVNowPlayingPlaybackStateStopped : MVNowPlayingPlaybackStatePaused;
    case MVAudioPlayerStatePaused:
        return MVNowPlayingPlaybackStatePaused;
    default:
        return MVNowPlayingPlaybackStateStopped;
    }
}

// The stream name is set before the usability check, so the mixer gets it even without the media
// service. A null player, or one with no file, clears the name and the published information.
void MVRefreshNowPlayingInfo(const std::shared_ptr<MVAudioPlayer>& player)
{
    // The desktop's volume mixer names the playback stream after the track, as players do.
    MVPulseAudioBackend::setStreamMediaName(player && player->currentURL()
            ? MVNowPlayingTitle(player->displayName(), player->currentURL())
            : std::string());
    if (!MVMediaPlayerRuntimeIsUsable()) {
        return;
    }
    observePublishedPlayerSeeksOnce();
    // Replaced even by null, so the previous player's seeks are no longer reported.
    publishedPlayer() = player;
    MVNowPlayingInfoCenter& center = MVNowPlayingInfoCenter::defaultCenter();
    // The provider outlives this call, so it holds the player weakly and gives 0 once the player
    // is gone.
    std::weak_ptr<MVAudioPlayer> weak = player;
    center.setElapsedTimeProvider([weak] {
        const auto player = weak.lock();
        return player ? player->currentTime() : 0.0;
    });
    if (!player || !player->currentURL()) {
        center.setNowPlayingInfo(std::nullopt);
        center.setPlaybackState(MVNowPlayingPlaybackStateStopped);
        return;
    }
    center.setNowPlayingInfo(MVNowPlayingInfoForPlayer(*player));
    // While the sound server is gone nothing is heard and the position stands still: a sound
    // menu shows it as paused (its play button then resumes with the output), although the
    // player itself keeps playing and goes on as soon as the output is back.
    center.setPlaybackState(player->isAwaitingOutput()
            ? MVNowPlayingPlaybackStatePaused
            : MVNowPlayingPlaybackStateForPlayerState(player->state(), MVPlayerWasStopped(*player)));
}

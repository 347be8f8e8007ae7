#pragma once

// The program's answers to the system's media controls: what play, pause, play/pause, next,
// previous and a new position do, and the now-playing information built from the player.
// The handlers are plain functions over a small target (the main window), so they can be
// tried without a bus; `MVConfigureRemoteCommands` registers them with the command centre,
// and `MVRefreshNowPlayingInfo` publishes what plays. Main thread only.

#include <functional>
#include <memory>

#include "platform/MVRemoteCommandCenter.h"
#include "platform/MVURL.h"
#include "platform/MVValue.h"

class MVAudioPlayer;

// What the handlers need of the main window.
class MVRemoteCommandTarget {
public:
    virtual ~MVRemoteCommandTarget() = default;
    virtual std::shared_ptr<MVAudioPlayer> remoteCommandPlayer() const = 0;
    virtual void togglePlayback() = 0;
    virtual void nextTrack() = 0;
    virtual void previousTrack() = 0;
};

// Each returns 0, 110 or 200 (MVRemoteCommandHandlerStatus…); a null target is a window that
// has gone away.
int MVHandleRemotePlayCommand(MVRemoteCommandTarget* target);
int MVHandleRemotePauseCommand(MVRemoteCommandTarget* target);
int MVHandleRemoteTogglePlayPauseCommand(MVRemoteCommandTarget* target);
int MVHandleRemoteNextTrackCommand(MVRemoteCommandTarget* target);
int MVHandleRemotePreviousTrackCommand(MVRemoteCommandTarget* target);
int MVHandleRemoteChangePlaybackPositionCommand(MVRemoteCommandTarget* target, const MVRemoteCommandEvent& event);

// Whether the system's media controls can be reached (the media player interface took its
// name on the session bus); decided on the first call.
bool MVMediaPlayerRuntimeIsUsable();

// Enables the six commands and gives each its handler, replacing earlier ones. `target`
// answers the current window or null once it is gone.
void MVConfigureRemoteCommands(std::function<MVRemoteCommandTarget*()> target);

// The title shown: the display name's title, else the file's, else "音频" in every language.
std::string MVNowPlayingTitle(const std::string& displayName, const std::optional<MVURL>& url);
// The now-playing dictionary of a player with a file loaded; none without one.
std::optional<MVValue::Dictionary> MVNowPlayingInfoForPlayer(const MVAudioPlayer& player);
// The player's state as a now-playing state: 2 → playing, 1 and 3 → paused, the rest stopped;
// a file loaded because the user stopped (`stopped`) is stopped too, as the window says.
int MVNowPlayingPlaybackStateForPlayerState(uint32_t state, bool stopped = false);
// True when the player holds its file because of a stop (state 1 with the "Stopped." status).
bool MVPlayerWasStopped(const MVAudioPlayer& player);
// Publishes the player's information and state (cleared and stopped without a file); from then
// on every seek the player announces (of any origin) is reported to the now-playing centre.
void MVRefreshNowPlayingInfo(const std::shared_ptr<MVAudioPlayer>& player);

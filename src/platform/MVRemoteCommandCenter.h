#pragma once

// The system's media controls, as the program sees them: a command centre that takes one
// handler per remote command (play, pause, play/pause, next, previous, a new position) and a
// now-playing centre that holds what is playing. Whoever speaks to the desktop (the media
// player interface on the session bus) dispatches commands into the first and reads the
// second; the program registers handlers and publishes information without knowing who
// listens. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/MVNotificationCenter.h"
#include "platform/MVValue.h"

// What a handler answers.
inline constexpr int MVRemoteCommandHandlerStatusSuccess = 0;
inline constexpr int MVRemoteCommandHandlerStatusNoActionableNowPlayingItem = 110;
inline constexpr int MVRemoteCommandHandlerStatusCommandFailed = 200;

enum class MVRemoteCommand { Play, Pause, TogglePlayPause, NextTrack, PreviousTrack, ChangePlaybackPosition };

// A command as it arrives; a position change carries its time in seconds.
struct MVRemoteCommandEvent {
    MVRemoteCommand command = MVRemoteCommand::Play;
    std::optional<double> positionTime;
};

class MVRemoteCommandCenter {
public:
    using Handler = std::function<int(const MVRemoteCommandEvent&)>;

    static MVRemoteCommandCenter& sharedCommandCenter();

    void setEnabled(MVRemoteCommand command, bool enabled);
    bool isEnabled(MVRemoteCommand command) const;
    // Replaces the command's handler (one per command).
    void setHandler(MVRemoteCommand command, Handler handler);
    void removeHandler(MVRemoteCommand command);
    bool hasHandler(MVRemoteCommand command) const;
    // Runs the handler of an enabled command; 200 when there is none or it is disabled.
    int dispatch(const MVRemoteCommandEvent& event);

private:
    std::map<MVRemoteCommand, bool> m_enabled;
    std::map<MVRemoteCommand, Handler> m_handlers;
};

// Keys of the now-playing dictionary.
extern const std::string MVNowPlayingTitleKey; // string
extern const std::string MVNowPlayingArtistKey; // string
extern const std::string MVNowPlayingElapsedPlaybackTimeKey; // real, seconds
extern const std::string MVNowPlayingPlaybackDurationKey; // real, seconds
extern const std::string MVNowPlayingPlaybackRateKey; // real
extern const std::string MVNowPlayingDefaultPlaybackRateKey; // real
extern const std::string MVNowPlayingMediaURLKey; // string: the file's URL, for the listener's track identity

// Playback states.
inline constexpr int MVNowPlayingPlaybackStatePlaying = 1;
inline constexpr int MVNowPlayingPlaybackStatePaused = 2;
inline constexpr int MVNowPlayingPlaybackStateStopped = 3;

// Posted (object: the centre) when the information or the state was set, and when the program
// moved the playback position ("MVNowPlayingInfoCenterDidSeekNotification", userInfo
// "position": seconds).
extern const std::string MVNowPlayingInfoCenterDidChangeNotification;
extern const std::string MVNowPlayingInfoCenterDidSeekNotification;

class MVNowPlayingInfoCenter {
public:
    static MVNowPlayingInfoCenter& defaultCenter();

    const std::optional<MVValue::Dictionary>& nowPlayingInfo() const { return m_info; }
    void setNowPlayingInfo(std::optional<MVValue::Dictionary> info);
    int playbackState() const { return m_state; }
    void setPlaybackState(int state);
    // The program moved the position (a seek of any origin).
    void reportSeek(double seconds);
    // Where playback stands now, read on demand by a listener; none: the elapsed time of the
    // last information.
    void setElapsedTimeProvider(std::function<double()> provider) { m_elapsed = std::move(provider); }
    double currentElapsedTime() const;

private:
    std::optional<MVValue::Dictionary> m_info;
    int m_state = MVNowPlayingPlaybackStateStopped;
    std::function<double()> m_elapsed;
};

#pragma once

// What the Audio page asks of the player: the output device, the matrix context of what is
// loaded, the player's state, the source meters and the backend. The application core provides
// it; without one the page acts as with nothing loaded and no device. GUI thread.

#include <map>
#include <string>

#include "media/MVMultichannelMatrixContext.h"
#include "media/MVPlaybackOutputDevice.h"
#include "platform/MVAudioTypes.h"
#include "playback/MVAudioPlayerStatus.h"

class MVSettingsPlayerService {
public:
    virtual ~MVSettingsPlayerService() = default;
    // The current default output device; null without one.
    virtual MVPlaybackOutputDevicePtr currentPlaybackOutputDeviceSnapshot() const = 0;
    // The matrix context of the media the player has loaded; null with nothing loaded.
    virtual MVMultichannelMatrixContextPtr currentMultichannelMatrixContext() const = 0;
    virtual MVAudioPlayerState currentAudioPlayerState() const = 0;
    // Linear levels 0…1 of the playing source's channels, by role key.
    virtual std::map<std::string, float> currentMultichannelSourceMeterLevelsByRoleKey() const = 0;
    // The backend the player's engine runs on.
    virtual MVAudioBackend outputBackend() const = 0;
};

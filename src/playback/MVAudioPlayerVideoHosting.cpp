// Where the video presentation host (MVVideoPresentationHost) joins the player. The audio
// player calls these at the points where the picture must follow the audio: after an open
// (build and install the file's video session), when the media goes (install none) and after
// play, pause and stop (a forced refresh of the shown frame). Until the host is wired in, the
// player plays audio only and these do nothing.

#include "playback/MVAudioPlayer.h"

void MVAudioPlayer::videoHostingDidOpenURL(const MVURL& /*url*/, double /*alignedDuration*/)
{
}

void MVAudioPlayer::videoHostingDidUnloadMedia()
{
}

void MVAudioPlayer::videoHostingRequestForcedRefresh()
{
}

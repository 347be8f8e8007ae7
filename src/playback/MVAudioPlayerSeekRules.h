#pragma once

// The plain rules of seeking: a requested time limited to the media, the frame a time lands
// on, the state and message a seek that took effect announces, and the message of a seek that
// could not be carried out. Values only; any thread.

#include <cstdint>
#include <string>

#include "playback/MVAudioPlayerStatus.h"

// The time limited to the media: the upper bound is the duration when it is above 0, else the
// time itself; NaN or a time above the bound gives the bound; a result not above 0 gives 0.
// With a known duration a NaN time therefore goes to the end of the media.
double MVClampTime(double time, double duration);

// The frame a time lands on at `sampleRate`, rounded half away from zero; 0 for a time or
// rate that is not above 0 (NaN included), and saturated rather than overflowing.
uint64_t MVAudioPlayerFramePositionForTime(double seconds, double sampleRate);

// What a seek that took effect (or was repaired by a reload) announces.
struct MVAudioPlayerSeekAnnouncement {
    MVAudioPlayerState state = MVAudioPlayerStateLoaded;
    MVAudioPlayerStatusMessage message = MVAudioPlayerStatusMessage::Seeked;
    bool operator==(const MVAudioPlayerSeekAnnouncement&) const = default;
};

// Playing → 2 "Seeked and resumed playback.", or 4 "Playback finished." when the new position
// left nothing to play; paused → 3 "Seeked."; any other state → 1 "Seeked.". The terminal end
// counts only for a seek made while playing.
MVAudioPlayerSeekAnnouncement MVAudioPlayerSeekAnnouncementFor(
    MVAudioPlayerState previousState, bool reachedTerminalEnd);

// The status message of a seek that could not be carried out while the media stays loaded
// where it was: "Seek failed." in the interface language.
std::string MVAudioPlayerSeekFailedMessage();

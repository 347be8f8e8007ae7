#pragma once

// Where the window last knew playback to stand, in seconds of the media: what the elapsed time
// shows while the player is not playing, and a seek's target until the player gets there. The
// timeline keeps it; the time editor reads it and sets a typed time in it, the subtitles read it
// to show the cue of a paused position. GUI thread only.
class MVPlaybackPositionMemory {
public:
    virtual double lastKnownPlaybackTime() const = 0;
    virtual void setLastKnownPlaybackTime(double seconds) = 0;

protected:
    ~MVPlaybackPositionMemory() = default;
};

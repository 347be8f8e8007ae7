#pragma once

// One step of the control panel's timeline, worked out from the player's duration, state and
// position and what the interface is doing, without touching any view: where the timeline
// stands, what the waveform and the two time texts show, and whether the whole elapsed second
// handed to the desktop's now-playing information changed. The position is asked only while
// the player plays and a query is allowed. Pure; any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "playback/MVAudioPlayerStatus.h"

struct MVPlaybackTimelineInput {
    double duration = 0;
    bool hasCurrentURL = false;
    MVAudioPlayerState state = MVAudioPlayerState(0);
    // The player may be asked for its position.
    bool allowPositionQuery = false;
    // The now-playing information may be rewritten.
    bool updateNowPlayingInfo = false;
    double lastKnownPlaybackTime = 0;
    int64_t lastNowPlayingElapsedSecond = 0;
    // The user drags on the waveform: progress and elapsed text stay where they are.
    bool waveformIsScrubbing = false;
    // The elapsed-time editor is open: the elapsed text stays, the progress moves.
    bool hasActiveCurrentTimeEditor = false;
};

struct MVPlaybackTimelineFrame {
    double position = 0;
    double lastKnownPlaybackTime = 0;
    double progress = 0;
    double waveformMediaDuration = 0;
    bool waveformEnabled = false;
    // None: leave the view as it is.
    std::optional<double> waveformProgress;
    std::optional<std::string> elapsedText;
    std::string durationText;
    // The new whole elapsed second (MVNotFound without a position) when it differs from the
    // last one handed over; then the now-playing information is rewritten.
    std::optional<int64_t> nowPlayingElapsedSecond;
};

MVPlaybackTimelineFrame MVPlaybackTimelineFrameForInput(
    const MVPlaybackTimelineInput& input, const std::function<double()>& currentTime);

/*
 * Pure functions that turn a requested seek time into a bounded time and a frame number, and a
 * player state into the announcement that follows.
 */
#include "playback/MVAudioPlayerSeekRules.h"

#include <cmath>
#include <limits>

#include "foundation/MVLocalization.h"

double MVClampTime(double time, double duration)
{
    // Without a known duration the time is its own bound: 12 stays 12, and NaN stays NaN until the
    // next test.
    const double upperBound = duration > 0 ? duration : time;
    double result = (std::isnan(time) || time > upperBound) ? upperBound : time;
    // Written as a negation so that NaN, as well as negative times, ends at 0.
    if (!(result > 0)) {
        result = 0;
    }
    return result;
}

uint64_t MVAudioPlayerFramePositionForTime(double seconds, double sampleRate)
{
    if (!(seconds > 0) || !(sampleRate > 0)) {
        return 0;
    }
    const double frames = std::round(seconds * sampleRate); // halves away from zero
    // 2^64 as a double; anything at or above it (and infinity) saturates.
    if (!(frames < 18446744073709551616.0)) {
        return std::numeric_limits<uint64_t>::max();
    }
    // The cast is defined only below 2^64, hence the earlier test. Half a second at 44100 gives
    // 22050.
    return static_cast<uint64_t>(frames);
}

MVAudioPlayerSeekAnnouncement MVAudioPlayerSeekAnnouncementFor(
    MVAudioPlayerState previousState, bool reachedTerminalEnd)
{
    switch (previousState) {
    case MVAudioPlayerStatePlaying:
        if (reachedTerminalEnd) {
            return {MVAudioPlayerStateFinished, MVAudioPlayerStatusMessage::Finished};
        }
        return {MVAudioPlayerStatePlaying, MVAudioPlayerStatusMessage::SeekedAndResumed};
    case MVAudioPlayerStatePaused:
        return {MVAudioPlayerStatePaused, MVAudioPlayerStatusMessage::Seeked};
    // A finished player lands here too, so seeking after the end returns it to loaded.
    default:
        return {MVAudioPlayerStateLoaded, MVAudioPlayerStatusMessage::Seeked};
    }
}

std::string MVAudioPlayerSeekFailedMessage()
{
    return MVLocalizedPair("定位失败。", "Seek failed.");
}

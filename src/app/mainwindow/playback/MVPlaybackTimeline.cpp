/*
 * Works out one timeline step in a fixed order: first the position, then the progress derived from
 * it, then the texts and the now-playing second. Fields left unset in the frame tell the caller to
 * leave that part of the interface alone.
 */
#include "app/mainwindow/playback/MVPlaybackTimeline.h"

#include <algorithm>
#include <cmath>

#include "foundation/MVTimeFormatter.h"
#include "platform/MVNotFound.h"

namespace {

// NaN and infinity become 0; anything else is limited to 0 through `duration`.
double clampedPosition(double value, double duration)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    return std::max(std::min(value, duration), 0.0);
}

} // namespace

MVPlaybackTimelineFrame MVPlaybackTimelineFrameForInput(
    const MVPlaybackTimelineInput& input, const std::function<double()>& currentTime)
{
    MVPlaybackTimelineFrame frame;
    const double duration = std::isfinite(input.duration) ? input.duration : 0;
    const bool hasDuration = duration > 0;
    frame.lastKnownPlaybackTime = input.lastKnownPlaybackTime;
    // Without a usable duration or a URL the remembered time is reset too, so an old position does
    // not carry over.
    if (!hasDuration || !input.hasCurrentURL) {
        frame.lastKnownPlaybackTime = 0;
        frame.position = 0;
    } else if (input.allowPositionQuery && input.state == MVAudioPlayerStatePlaying && currentTime) {
        const double now = currentTime();
        // The player keeps its clock within the track; the stored value is limited all the same.
        frame.position = std::isfinite(now) ? now : 0;
        frame.lastKnownPlaybackTime = clampedPosition(frame.position, duration);
    } else {
        frame.position = clampedPosition(input.lastKnownPlaybackTime, duration);
    }
    // A queried position is not limited to the duration above, so the ratio is clamped here: 10.2
    // s of 10 s still gives 1.
    frame.progress = hasDuration ? std::clamp(frame.position / duration, 0.0, 1.0) : 0;
    frame.waveformMediaDuration = duration;
    frame.waveformEnabled = hasDuration && input.hasCurrentURL;
    if (!input.waveformIsScrubbing) {
        frame.waveformProgress = frame.progress;
        if (!input.hasActiveCurrentTimeEditor) {
            frame.elapsedText = MVTimeFormatter::stringFromTimeInterval(frame.position, true);
        }
    }
    frame.durationText = MVTimeFormatter::stringFromTimeInterval(duration, true);
    if (input.updateNowPlayingInfo) {
        // 12.0 and 12.9 both give second 12, so the now-playing information is rewritten at most
        // once per whole second of steady play.
        const int64_t second = input.allowPositionQuery && hasDuration && std::isfinite(frame.position)
            ? static_cast<int64_t>(std::floor(std::max(frame.position, 0.0)))
            : MVNotFound;
        if (second != input.lastNowPlayingElapsedSecond) {
            frame.nowPlayingElapsedSecond = second;
        }
    }
    return frame;
}

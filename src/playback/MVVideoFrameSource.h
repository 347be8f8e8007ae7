#pragma once

// What a video session needs of a decoder: frames in presentation order, seeking, and the
// facts of the stream. `MVVideoDecoder` is the one real source; tests supply their own.
// A source is used by one serial queue at a time.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/MVError.h"
#include "playback/MVVideoFrame.h"

class MVVideoFrameSource {
public:
    virtual ~MVVideoFrameSource() = default;

    // The next frame; a null frame without an error is the end of the video.
    virtual MVResult<MVVideoFramePtr> decodeNextFrame() = 0;
    // Positions the source so that decoding continues from the nearest point at or before
    // `seconds`; an error leaves it usable for another seek.
    virtual std::optional<MVError> seekToTime(double seconds) = 0;

    virtual int64_t streamIndex() const = 0;
    virtual double duration() const = 0;
    virtual MVVideoSize naturalSize() const = 0;
    virtual int displayRotationQuarterTurns() const = 0;
    virtual double nominalFrameRate() const = 0;
    virtual std::string codecName() const = 0;
};

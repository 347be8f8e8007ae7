#pragma once

// The facts of the loaded video for other threads: immutable, shared as
// std::shared_ptr<const MVVideoSessionSnapshot>.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/MVURL.h"
#include "playback/MVVideoFrame.h"

struct MVVideoSessionSnapshot {
    MVURL mediaURL;
    int64_t videoStreamIndex = 0;
    double duration = 0;
    // Presentation time of the frame last selected for presentation; 0 before any.
    double currentFrameTimestamp = 0;
    MVVideoSize naturalSize;
    int displayRotationQuarterTurns = 0;
    double nominalFrameRate = 0;
    std::string codecName;
};

using MVVideoSessionSnapshotPtr = std::shared_ptr<const MVVideoSessionSnapshot>;

#pragma once

// Whether the reference tone sounds (loaded and not yet stopped). Its owner, the playback
// presenter, answers; what shows the tuning fork's state reads it from there.

class MVTuningForkPlaybackState {
public:
    virtual ~MVTuningForkPlaybackState() = default;
    virtual bool isTuningForkPlaybackActive() const = 0;
};

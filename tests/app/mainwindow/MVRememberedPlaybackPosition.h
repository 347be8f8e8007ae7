#pragma once

// Where playback stands while the player does not play, kept by the test instead of the
// timeline: for presenters that read or set it.

#include "app/mainwindow/playback/MVPlaybackPositionMemory.h"

namespace MVTest {

struct RememberedPlaybackPosition final : MVPlaybackPositionMemory {
    double lastKnownPlaybackTime() const override { return seconds; }
    void setLastKnownPlaybackTime(double value) override { seconds = value; }

    double seconds = 0;
};

} // namespace MVTest

#pragma once

// The output engine's played-frame position: a base frame position set when playback starts
// or seeks, plus the frames the device has rendered since. The base travels with the render
// count it was set at, published together, so a reader never mixes a new base with an old
// count (or the reverse).
// Threads: `addRenderedFrames` on the device thread (lock-free, wait-free); `setBaseFramePosition`
// from one writer at a time (the decode queue); `playedFrames` from any thread.

#include <atomic>
#include <cstdint>

class MVPlayedFrameCounter {
public:
    void addRenderedFrames(uint64_t frameCount) { m_renderedFrames.fetch_add(frameCount); }

    // Frames rendered before this call stop counting; the played position becomes `base`.
    void setBaseFramePosition(int64_t base);

    // The base plus the frames rendered since it was set.
    int64_t playedFrames() const;

private:
    std::atomic<uint64_t> m_renderedFrames{0}; // only ever grows
    std::atomic<uint64_t> m_sequence{0}; // odd while a base is being written
    std::atomic<int64_t> m_baseFramePosition{0};
    std::atomic<uint64_t> m_renderedFramesAtBase{0};
};

#pragma once

// The audible scrubber's stream: a fractional position in the source and a signed rate in
// source frames per output frame, plus, while a retarget crossfade runs, an incoming stream
// that fades in (sin) over the outgoing one (cos) along a shaped progress. Rendering reads the
// outgoing stream from the primary cache and the incoming one from the secondary cache; when
// the crossfade ends the incoming stream and its cache become the primary ones.
// Owned and used by the scrubber's queue only.

#include <cstdint>

class MVAudioScrubberSourceCache;

class MVAudioScrubberPreviewStream {
public:
    // Everything back to 0, the stream uninitialized.
    void reset();

    // Starts the stream at a position without a fade (the first tick of a scrub).
    void start(double sourceFrame, double rate);
    // Moves the preview to `sourceFrame` (clamped to 0 ... total − 1, NaN as total − 1) at `rate`:
    // with a stream, a crossfade of `crossfadeFrames` output frames that replaces any running
    // one; without, the stream starts there and the next block fades in.
    void retarget(double sourceFrame, double rate, double totalFrames, uint32_t crossfadeFrames);
    void setPending(double sourceFrame, double rate);

    // Renders `frameCount` frames of `channelCount` channels into `output`, advancing the
    // positions (clamped to 0 ... total − 1). The caller has made sure both caches cover the block.
    void render(float* output, uint32_t frameCount, uint32_t channelCount, double totalFrames,
        MVAudioScrubberSourceCache& primary, MVAudioScrubberSourceCache& secondary);

    bool isInitialized() const { return m_initialized; }
    bool needsFadeIn() const { return m_needsFadeIn; }
    void setNeedsFadeIn(bool needsFadeIn) { m_needsFadeIn = needsFadeIn; }
    bool isCrossfading() const { return m_crossfadeRemainingFrames > 0; }
    // Where the preview is heading: the incoming stream while a crossfade runs, else the stream.
    double currentSourceFrame() const { return isCrossfading() ? m_crossfadeSourceFrame : m_sourceFrame; }
    double currentRate() const { return isCrossfading() ? m_crossfadeRate : m_rate; }

    double sourceFrame() const { return m_sourceFrame; }
    double rate() const { return m_rate; }
    double pendingSourceFrame() const { return m_pendingSourceFrame; }
    double pendingRate() const { return m_pendingRate; }
    double crossfadeSourceFrame() const { return m_crossfadeSourceFrame; }
    double crossfadeRate() const { return m_crossfadeRate; }
    uint32_t crossfadeRemainingFrames() const { return m_crossfadeRemainingFrames; }
    uint32_t crossfadeTotalFrames() const { return m_crossfadeTotalFrames; }

private:
    double m_sourceFrame = 0;
    double m_rate = 0;
    double m_pendingSourceFrame = 0;
    double m_pendingRate = 0;
    double m_crossfadeSourceFrame = 0;
    double m_crossfadeRate = 0;
    uint32_t m_crossfadeRemainingFrames = 0;
    uint32_t m_crossfadeTotalFrames = 0;
    bool m_initialized = false;
    bool m_needsFadeIn = false;
};

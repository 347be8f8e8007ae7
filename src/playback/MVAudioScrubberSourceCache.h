#pragma once

// One source cache of the audible scrubber: about 1.6 seconds of decoded frames (interleaved
// floats at the decoder's output rate) around the scrub position, with the absolute frame of
// its first frame. It is refilled (seek and decode) only when the span a block needs, with
// 0.1-second margins, leaves it; samples between frames are read through a Catmull-Rom spline.
// Owned and used by the scrubber's queue only; the decoder is borrowed for each call.

#include <cstdint>
#include <vector>

class MVFFmpegDecoder;

// Frame `frame` (clamped to 0 ... frameCount − 1) of channel `channel`; 0 for an empty buffer or a
// channel beyond `channelCount`.
float MVSampleAtClampedFrame(
    const float* samples, uint32_t frameCount, uint32_t channelCount, int64_t frame, uint32_t channel);
// The uniform Catmull-Rom spline through p1 (t = 0) and p2 (t = 1), in double precision,
// rounded to single.
float MVCatmullRomInterpolate(float p0, float p1, float p2, float p3, double t);
// The media's frames as the scrubber counts them: max(duration × rate, 1).
double MVScrubTotalSourceFrames(double duration, uint32_t sampleRate);

class MVAudioScrubberSourceCache {
public:
    // Makes sure the cache holds the frames that `frameCount` output frames at `rate` read from
    // `absoluteFrame` on (clamped into the media, NaN as its last frame), with margins; refills
    // around the middle of that span otherwise. False when a refill fails.
    bool ensure(MVFFmpegDecoder* decoder, double absoluteFrame, double rate, uint32_t frameCount);
    // Seeks the decoder 0.45 s before `absoluteFrame` (no earlier than 0, no later than leaves a
    // full cache before the end) and decodes up to a full cache. False, the cache unchanged,
    // when the seek fails or nothing is decoded.
    bool refillAround(MVFFmpegDecoder* decoder, double absoluteFrame);
    // The interpolated sample at a fractional absolute frame; positions outside the cache read
    // its edge frames. 0 when the cache is empty.
    float sampleAt(double absoluteFrame, uint32_t channel) const;

    void clear();
    // Installs frames directly (for callers that hold decoded audio already).
    void replaceContents(
        uint64_t startFrame, uint32_t channelCount, std::vector<float> samples, bool reachesEnd = false);
    void swap(MVAudioScrubberSourceCache& other) noexcept;

    bool isEmpty() const { return m_frameCount == 0; }
    uint64_t startFrame() const { return m_startFrame; }
    uint32_t frameCount() const { return m_frameCount; }
    uint32_t channelCount() const { return m_channelCount; }
    // The decoder reached the end of the stream while filling: the cache holds the media's end.
    bool reachesEnd() const { return m_reachesEnd; }

private:
    std::vector<float> m_samples;
    std::vector<float> m_scratch;
    uint64_t m_startFrame = 0;
    uint32_t m_frameCount = 0;
    uint32_t m_channelCount = 0;
    bool m_reachesEnd = false;
};

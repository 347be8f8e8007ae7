#pragma once

// One run of decoded audio: interleaved 32-bit float samples at 48,000 Hz, in the channel
// order of the decoder's output role keys, with its frame count and start time. An immutable
// value, built complete by the decoder and handed over as std::shared_ptr<const ...>; the
// sample buffer is moved in, never copied.

#include <cstdint>
#include <vector>

class MVDecodedAudioChunk {
public:
    // `pcmData` holds frameCount x the decoder's output channel count samples.
    MVDecodedAudioChunk(std::vector<float> pcmData, uint32_t frameCount, double startTime = 0.0)
        : m_pcmData(std::move(pcmData))
        , m_frameCount(frameCount)
        , m_startTime(startTime)
    {
    }

    const std::vector<float>& pcmData() const { return m_pcmData; }
    // 0 for the empty chunk that marks the end of the stream, or a frame that produced no output.
    uint32_t frameCount() const { return m_frameCount; }
    // Seconds on the source's time line of the first frame.
    double startTime() const { return m_startTime; }

private:
    std::vector<float> m_pcmData;
    uint32_t m_frameCount;
    double m_startTime;
};

#pragma once

// The fast road from a decoded frame to the one or two analysed channels when no resampling is
// needed: the frame is converted to planar float at its own layout, and each analysed channel is
// a sum of whole source channels scaled by the mixing matrix, loops that vectorise. It gives what
// the resampler's own mixing gives (the same matrix, applied in single precision) at a fraction
// of the cost. One mixer per request; not thread-safe.

#include <memory>
#include <optional>
#include <vector>

#include "media/MVFFmpegHandles.h"

class MVWaveformFrameMixer {
public:
    // `coefficients`: `outputs` rows of `source`'s channel count, row-major. None when the
    // converter cannot be set up. 16- and 32-bit integer and float samples are converted here,
    // to the same values the resampler's converter gives; `throughResampler` makes every format
    // go through the resampler's converter (to compare the two).
    static std::unique_ptr<MVWaveformFrameMixer> make(const AVChannelLayout& source, AVSampleFormat format,
        int sampleRate, std::vector<float> coefficients, int outputs, bool throughResampler = false);

    // Converts and mixes one frame. On success (0) `left` and `right` (null for one output) point
    // at `frames` samples each, valid until the next call; otherwise FFmpeg's error code.
    int mix(const AVFrame* frame, const float*& left, const float*& right, int64_t& frames);

private:
    MVWaveformFrameMixer() = default;
    const float* mv_output(int output, size_t frames);
    // Converts `count` samples of the frame to the planes itself; false for a format it leaves to
    // the resampler.
    bool mv_convert(const AVFrame* frame, size_t count);

    MVSwrContextHandle m_converter;
    AVSampleFormat m_format = AV_SAMPLE_FMT_NONE;
    bool m_throughResampler = false;
    int m_channels = 0;
    int m_outputs = 0;
    std::vector<float> m_coefficients;
    // Per output: the one source channel it copies unchanged, or -1 when it mixes.
    std::vector<int> m_copiedChannel;
    std::vector<float> m_planar;
    std::vector<float> m_mixed;
    std::vector<uint8_t*> m_planes;
};

// The matrix the resampler applies by default between two layouts (its own mix levels, no
// normalisation for float output); none when it has no rule for them.
std::optional<std::vector<float>> MVWaveformAnalyzerDefaultMixCoefficients(
    const AVChannelLayout& source, const AVChannelLayout& output);

#pragma once

// The bit depth a file probe shows for a stream, and whether its samples are integers or
// floating point. Shown for PCM codecs and for lossless codecs that state a sample depth;
// lossy codecs show none. Pure functions; any thread.

#include <cstdint>
#include <string_view>

extern "C" {
#include <libavcodec/codec_par.h>
}

struct MVFFmpegResolvedBitDepth {
    int64_t bitDepth = 0;
    int64_t kind = 0; // MVFFmpegBitDepthKind
};

bool MVFFmpegCodecShouldExposeBitDepth(const AVCodecParameters* parameters, std::string_view codecName);
// The raw sample bits when positive, else the coded sample bits when positive, else 0.
int64_t MVFFmpegDirectBitDepth(const AVCodecParameters* parameters);
// Always 0: a codec identifier alone does not say what its samples are.
int64_t MVFFmpegBitDepthKindForCodecID(AVCodecID codecID);
// 2 for float and double sample formats, packed or planar; else 0.
int64_t MVFFmpegBitDepthKindForSampleFormat(int sampleFormat);
int64_t MVFFmpegResolvedBitDepthKind(const AVCodecParameters* parameters, std::string_view codecName);
// 32 for float and 64 for double sample formats; else 0.
int64_t MVFFmpegResolvedFloatingPointBitDepth(int sampleFormat);
// Depth and kind of the stream; for PCM without a stated depth, estimated from `bitRate` (the
// probe's bit rate: the stream's, else the container's).
MVFFmpegResolvedBitDepth MVFFmpegResolvedBitDepthForStream(const AVCodecParameters* parameters,
    std::string_view codecName, int64_t sampleRate, int64_t channelCount, int64_t bitRate);

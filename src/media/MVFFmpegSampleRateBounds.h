#pragma once

// The source sample rates the decoder accepts. A rate comes from a file's header: 1 Hz would
// make every decoded chunk resample to gigabytes, hundreds of megahertz would size buffers to
// match. No recorder or format in use writes a rate outside these bounds.

#include <cstdint>
#include <string>

inline constexpr int64_t MVFFmpegMinimumSourceSampleRate = 1000;
inline constexpr int64_t MVFFmpegMaximumSourceSampleRate = 1536000;

inline bool MVFFmpegSourceSampleRateIsSupported(int64_t rate)
{
    return rate >= MVFFmpegMinimumSourceSampleRate && rate <= MVFFmpegMaximumSourceSampleRate;
}

// The error text for a rate outside the bounds, naming the rate.
inline std::string MVFFmpegUnsupportedSampleRateMessage(int64_t rate)
{
    return "不支持的源音频采样率（" + std::to_string(rate) + " Hz）。";
}

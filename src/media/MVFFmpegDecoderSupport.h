#pragma once

// Small pure helpers of the FFmpeg decoder, shared with the file probe, and the measuring of
// the decoder's open steps through the start-up profiler's hook. All are safe on any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/rational.h>
}

// The layout's channel count when the layout is present and the count positive, else 0.
int64_t MVFFmpegResolvedChannelCount(const AVChannelLayout* layout);
// `preferred` when positive, else `fallback` when positive, else 0.
int64_t MVFFmpegResolvedPositiveSampleRate(int64_t preferred, int64_t fallback);
// The text of a C string; "" for null, empty or non-UTF-8 bytes.
std::string MVFFmpegSafeString(const char* text);
bool MVFFmpegTimeBaseIsValid(AVRational timeBase);
// x, or 0 when x is NaN, infinite or negative.
double MVFFmpegNormalizedFiniteNonNegativeDouble(double value);
// Whether the container holds a picture that moves: a video stream that is not a cover.
bool MVFFmpegContainerHasMovingPicture(const AVFormatContext* container);
// Seconds the file plays: its audio stream's length (the container's when the stream states
// none); in a file with a moving picture the container's when that is longer, because the
// picture plays to its end, over silence once the audio is done (as video players do).
double MVFFmpegPlayedDurationSeconds(const AVStream* audio, const AVFormatContext* container);
// "CH1" ... "CHn"; empty for n <= 0.
std::vector<std::string> MVFFmpegGenericRoleKeysForChannelCount(int64_t channelCount);
// The stream's or container's "title", else the file name, else "未知文件".
std::string MVFFmpegResolvedDisplayNameForURL(
    const std::filesystem::path& url, const AVStream* stream, const AVFormatContext* container);
// A codec's name for messages: "AC-3", "DTS", "MLP", "E-AC-3", "TrueHD", else FFmpeg's short
// name trimmed and upper-cased, else "该音频".
std::string MVFFmpegCodecDisplayLabelForID(AVCodecID codecID);

// Runs `block` exactly once, measured by the start-up profiler's hook when one is registered.
void MVFFmpegProfileMeasure(const std::string& eventName, const std::function<void()>& block);

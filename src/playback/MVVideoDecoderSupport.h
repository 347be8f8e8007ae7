#pragma once

// The video decoder's free functions: time and error helpers, stream choice and rotation.
// All are pure or read only the FFmpeg objects they are given; callable from any thread.

#include <cstdint>
#include <string>

#include "platform/MVError.h"
#include "playback/MVVideoFrame.h"

extern "C" {
#include <libavformat/avformat.h>
}

// "com.morvane.video-decoder"
extern const std::string MVVideoDecoderErrorDomain;

// A double that is finite and at least 0 passes; anything else gives 0.
double MVVideoDecoderFiniteNonNegativeTime(double seconds);
// An error of the decoder's own making: code -1; an empty message gives "视频解码失败。".
MVError MVVideoDecoderError(const std::string& message);
// An error wrapping FFmpeg's code: "message（FFmpeg text）", the message alone when FFmpeg has
// no text, FFmpeg's text alone when there is no message, "FFmpeg 视频解码失败。" without either.
MVError MVVideoDecoderFFmpegError(int code, const std::string& message);
// A C string as text; null, empty or not UTF-8 gives "".
std::string MVVideoDecoderSafeString(const char* text);

// Numerator and denominator both above 0.
bool MVVideoDecoderTimeBaseIsValid(AVRational timeBase);
// Attached cover art: an attached picture packet with data, or the attached-picture disposition.
bool MVVideoDecoderStreamLooksLikeAttachedArtwork(const AVStream* stream);
// The stream that carries the video: FFmpeg's best video stream unless it is cover art, else
// the largest other video stream (the first of equals); AVERROR_STREAM_NOT_FOUND for none.
int MVVideoDecoderFindDisplayableVideoStreamIndex(const AVFormatContext* formatContext);

// Degrees clockwise to quarter turns 0-3: divided by 90, rounded half away from zero, modulo 4.
int MVVideoDecoderNormalizedQuarterTurnsForDegrees(double clockwiseDegrees);
// Quarter turns of a display matrix of nine 32-bit values; FFmpeg's counter-clockwise
// rotation is negated, so a matrix read as -90 degrees gives 1 and +90 degrees gives 3.
int MVVideoDecoderQuarterTurnsFromDisplayMatrix(const int32_t* matrix);
// The stream's display matrix side data (at least 36 bytes), else 0.
int MVVideoDecoderQuarterTurnsForFFmpegStream(const AVStream* stream);
// The frame's own display matrix when it has one, else `streamQuarterTurns`.
int MVVideoDecoderQuarterTurnsForFFmpegFrame(const AVFrame* frame, int streamQuarterTurns);
// The size of the upright picture: width and height swapped for odd quarter turns.
MVVideoSize MVVideoDecoderOrientedDisplaySize(double width, double height, int quarterTurns);

/*
 * Turns FFmpeg's stream, frame and error data into plain values a decoder can use: a stream index,
 * a quarter-turn count, a display size, an error with readable text. Rotation takes one path: side
 * data of a frame or a stream goes to the matrix function, which negates FFmpeg's angle and passes
 * it to the degree normalizer. Missing or unreadable input gives a fallback such as 0, false or an
 * empty string. Nothing is kept between calls, so they need no order.
 */
#include "playback/MVVideoDecoderSupport.h"

#include <algorithm>
#include <cmath>

#include "foundation/MVFFmpegErrors.h"
#include "platform/MVText.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/error.h>
}

const std::string MVVideoDecoderErrorDomain = "com.morvane.video-decoder";

namespace {
// Nine values of 4 bytes, 36 in all. Shorter side data must be refused before the cast, because
// the matrix function gets a bare pointer and cannot check the length.
constexpr size_t kDisplayMatrixBytes = 9 * sizeof(int32_t);
} // namespace

double MVVideoDecoderFiniteNonNegativeTime(double seconds)
{
    // Infinity would pass the comparison with 0, so the finite test is what turns it into 0; NaN
    // fails both.
    return std::isfinite(seconds) && seconds >= 0 ? seconds : 0;
}

MVError MVVideoDecoderError(const std::string& message)
{
    return MVError(MVVideoDecoderErrorDomain, -1, message.empty() ? "视频解码失败。" : message);
}

std::string MVVideoDecoderSafeString(const char* text)
{
    if (text == nullptr || *text == '\0') {
        return {};
    }
    std::string value(text);
    // Text that is not valid UTF-8 is dropped whole, not cut or repaired.
    return MVTextIsValidUTF8(value) ? value : std::string();
}

MVError MVVideoDecoderFFmpegError(int code, const std::string& message)
{
    char buffer[64] = {};
    std::string ffmpegText;
    // For a code it does not know, av_strerror returns a negative value but still writes a generic
    // text; the test for 0 keeps that text out of the message.
    if (av_strerror(code, buffer, sizeof(buffer)) == 0) {
        ffmpegText = MVVideoDecoderSafeString(buffer);
    }
    const std::string description = ffmpegText.empty() && message.empty()
        ? MVFFmpegErrorDescription("FFmpeg 视频解码失败。", std::string())
        : MVFFmpegErrorDescription(message, ffmpegText);
    return MVError(MVVideoDecoderErrorDomain, code, description);
}

bool MVVideoDecoderTimeBaseIsValid(AVRational timeBase)
{
    // A zero denominator would make a conversion to seconds divide by zero.
    return timeBase.num > 0 && timeBase.den > 0;
}

bool MVVideoDecoderStreamLooksLikeAttachedArtwork(const AVStream* stream)
{
    if (stream == nullptr) {
        return false;
    }
    if (stream->attached_pic.data != nullptr && stream->attached_pic.size > 0) {
        return true;
    }
    return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

int MVVideoDecoderFindDisplayableVideoStreamIndex(const AVFormatContext* formatContext)
{
    if (formatContext == nullptr) {
        return AVERROR_STREAM_NOT_FOUND;
    }
    // The cast is needed because FFmpeg 5.1 takes a non-const context here. The two -1 arguments
    // ask for no particular stream and no related one. A negative result means nothing was found
    // and must be ruled out before the conversion to unsigned below.
    const int best
        = av_find_best_stream(const_cast<AVFormatContext*>(formatContext), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best >= 0 && static_cast<unsigned>(best) < formatContext->nb_streams
        && !MVVideoDecoderStreamLooksLikeAttachedArtwork(formatContext->streams[best])) {
        return best;
    }
    int chosen = AVERROR_STREAM_NOT_FOUND;
    // Starts below zero so that a stream of unknown size, area 0, can still be chosen when there
    // is nothing better. The strict comparison below then keeps the first of equal areas.
    int64_t chosenArea = -1;
    for (unsigned index = 0; index < formatContext->nb_streams; ++index) {
        const AVStream* stream = formatContext->streams[index];
        if (stream == nullptr || stream->codecpar == nullptr || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO
            || MVVideoDecoderStreamLooksLikeAttachedArtwork(stream)) {
            continue;
        }
        // Negative sizes count as 0; otherwise two negative sides would multiply to a positive
        // area. The 64-bit type keeps the product from overflowing: 50000 by 50000 is 2500000000,
        // too large for a 32-bit int.
        const int64_t width = std::max(stream->codecpar->width, 0);
        const int64_t height = std::max(stream->codecpar->height, 0);
        const int64_t area = width * height;
        if (area > chosenArea) {
            chosen = static_cast<int>(index);
            chosenArea = area;
        }
    }
    return chosen;
}

int MVVideoDecoderNormalizedQuarterTurnsForDegrees(double clockwiseDegrees)
{
    if (!std::isfinite(clockwiseDegrees)) {
        return 0;
    }
    // The remainder keeps the sign of the dividend, so negative turns are moved up by 4. For
    // example, 450 degrees gives 5, then 1; -90 gives -1, then 3; 45 rounds from 0.5 up to 1.
    const long long turns = std::llround(clockwiseDegrees / 90.0) % 4;
    return static_cast<int>(turns < 0 ? turns + 4 : turns);
}

int MVVideoDecoderQuarterTurnsFromDisplayMatrix(const int32_t* matrix)
{
    if (matrix == nullptr) {
        return 0;
    }
    const double counterClockwise = av_display_rotation_get(matrix);
    // FFmpeg answers NaN for a matrix that cannot be read as a rotation, such as one of zeros; the
    // picture then counts as upright.
    if (!std::isfinite(counterClockwise)) {
        return 0;
    }
    return MVVideoDecoderNormalizedQuarterTurnsForDegrees(-counterClockwise);
}

int MVVideoDecoderQuarterTurnsForFFmpegStream(const AVStream* stream)
{
    if (stream == nullptr) {
        return 0;
    }
    // FFmpeg 5.1 keeps the stream's coded side data on the stream itself.
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (data == nullptr || size < kDisplayMatrixBytes) {
        return 0;
    }
    return MVVideoDecoderQuarterTurnsFromDisplayMatrix(reinterpret_cast<const int32_t*>(data));
}

int MVVideoDecoderQuarterTurnsForFFmpegFrame(const AVFrame* frame, int streamQuarterTurns)
{
    if (frame != nullptr) {
        const AVFrameSideData* sideData = av_frame_get_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX);
        // A frame matrix that is long enough wins even when it reads as 0 turns, so a frame can
        // cancel the stream's rotation. A missing or short one falls through to the stream's
        // value.
        if (sideData != nullptr && sideData->data != nullptr && sideData->size >= kDisplayMatrixBytes) {
            return MVVideoDecoderQuarterTurnsFromDisplayMatrix(reinterpret_cast<const int32_t*>(sideData->data));
        }
    }
    return streamQuarterTurns;
}

MVVideoSize MVVideoDecoderOrientedDisplaySize(double width, double height, int quarterTurns)
{
    // Compared with 0 rather than 1 because -1 % 2 is -1, so negative odd turns swap as well. 1920
    // by 1080 with one turn gives 1080 by 1920.
    if (quarterTurns % 2 != 0) {
        return {height, width};
    }
    return {width, height};
}

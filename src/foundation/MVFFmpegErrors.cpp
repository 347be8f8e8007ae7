/*
 * Turns FFmpeg failures into error values people can read, and sets FFmpeg's process-wide logging
 * and allocation limits. To build an error, FFmpeg is asked for the code's text, the caller's
 * Chinese sentence is paired with its English from a fixed table, and the localisation lookup
 * chooses the language. The library's text follows as a detail and is also kept apart in the
 * error's user info. Building an error does not run the logging setup; that is a separate call.
 */
#include "foundation/MVFFmpegErrors.h"

#include <mutex>
#include <string_view>
#include <unordered_map>

#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "platform/MVText.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace {

// Equal to FFmpeg's own AV_ERROR_MAX_STRING_SIZE.
constexpr size_t kErrorTextBufferSize = 64;

// The English of every sentence that wraps an FFmpeg error (the other languages come from the
// catalogs, keyed by the English).
const std::unordered_map<std::string_view, std::string_view>& englishSentences()
{
    // Keys and values are views of string literals, which live as long as the program, so nothing
    // is copied. A key must equal the caller's message byte for byte, its final "。" included; a
    // sentence without a row here is shown in Chinese whatever the interface language.
    static const std::unordered_map<std::string_view, std::string_view> sentences{
        {"FFmpeg 无法打开这个文件。", "FFmpeg could not open this file."},
        {"无法读取媒体流信息。", "Could not read the media stream information."},
        {"没有找到可播放的音频流。", "No playable audio stream was found."},
        {"无法加载音频编解码参数。", "Could not load the audio codec parameters."},
        {"打开音频解码器失败。", "Could not open the audio decoder."},
        {"无法读取源声道布局。", "Could not read the source channel layout."},
        {"无法初始化音频重采样器。", "Could not set up the audio resampler."},
        {"无法建立 RuvuVAR 分轨混音矩阵。", "Could not build the RuvuVAR track mix matrix."},
        {"无法建立锁定模式立体声下混矩阵。", "Could not build the locked-mode stereo downmix matrix."},
        {"音频重采样器启动失败。", "The audio resampler failed to start."},
        {"音频解码时发生错误。", "An error occurred while decoding audio."},
        {"音频数据送入解码器失败。", "Could not pass audio data to the decoder."},
        {"刷新解码器失败。", "Could not flush the decoder."},
        {"读取音频数据失败。", "Could not read audio data."},
        {"音频重采样失败。", "Audio resampling failed."},
        {"定位到新进度失败。", "Could not seek to the new position."},
        {"重建音频重采样器失败。", "Could not rebuild the audio resampler."},
        {"FFmpeg 无法打开这个视频文件。", "FFmpeg could not open this video file."},
        {"无法读取视频流信息。", "Could not read the video stream information."},
        {"没有找到可显示的视频流。", "No displayable video stream was found."},
        {"无法加载视频编解码参数。", "Could not load the video codec parameters."},
        {"打开视频解码器失败。", "Could not open the video decoder."},
        {"视频解码时发生错误。", "An error occurred while decoding video."},
        {"刷新视频解码器失败。", "Could not flush the video decoder."},
        {"读取视频数据失败。", "Could not read video data."},
        {"视频数据送入解码器失败。", "Could not pass video data to the decoder."},
        {"定位到新视频进度失败。", "Could not seek the video to the new position."},
        {"FFmpeg 视频解码失败。", "FFmpeg video decoding failed."},
        {"无法打开音频文件以生成波形。", "Could not open the audio file to draw its waveform."},
        {"无法读取音频流信息。", "Could not read the audio stream information."},
        {"没有找到可用于波形分析的音频流。", "No audio stream was found for the waveform."},
        {"无法加载波形分析解码参数。", "Could not load the codec parameters for the waveform."},
        {"无法打开波形分析解码器。", "Could not open the decoder for the waveform."},
        {"无法初始化波形分析重采样器。", "Could not set up the resampler for the waveform."},
        {"无法建立 RuvuVAR 波形矩阵。", "Could not build the RuvuVAR waveform matrix."},
        {"无法建立多声道波形立体声下混矩阵。", "Could not build the stereo downmix matrix for the waveform."},
        {"无法启动波形分析重采样器。", "Could not start the resampler for the waveform."},
        {"波形重采样失败。", "Waveform resampling failed."},
        {"波形分析解码失败。", "Decoding for the waveform failed."},
        {"波形分析刷新解码器失败。", "Could not flush the decoder for the waveform."},
        {"波形分析送入解码器失败。", "Could not pass audio data to the decoder for the waveform."},
        {"波形分析读取音频数据失败。", "Could not read audio data for the waveform."},
    };
    return sentences;
}

} // namespace

std::string MVFFmpegErrorDescription(const std::string& message, const std::string& libraryText)
{
    const auto& sentences = englishSentences();
    const auto english = sentences.find(message);
    const std::string sentence = english == sentences.end() ? message : MVLocalizedPair(message, english->second);
    return MVSentenceWithLibraryDetail(sentence, libraryText);
}

void MVFFmpegConfigureLogging()
{
    // Concurrent first callers wait here until both settings are in place. They are global to
    // FFmpeg in this process, not to one decoder.
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_FATAL);
        av_max_alloc(MVFFmpegMaximumAllocation);
    });
}

MVError MVFFmpegCreateError(const std::string& domain, int32_t code, const std::string& message)
{
    char buffer[kErrorTextBufferSize] = {};
    // The result is not tested because av_strerror writes a generic text even for a code it does
    // not know.
    av_strerror(code, buffer, sizeof(buffer));
    buffer[kErrorTextBufferSize - 1] = '\0';
    // The description is composed in the language stored at this moment.
    MVError error(domain, code, MVFFmpegErrorDescription(message, buffer));
    // A text that is empty or not UTF-8 gets no entry, so readers of the user info must expect the
    // key to be absent. The numeric code is kept either way.
    if (buffer[0] != '\0' && MVTextIsValidUTF8(buffer)) {
        error.userInfo[MVLibraryErrorTextKey] = MVValue(std::string(buffer));
    }
    return error;
}

#include "media/MVFFmpegLocalInput.h"
#include "media/MVUserFileAccess.h"

#include "foundation/MVFFmpegErrors.h"
#include "media/MVFFmpegDecoder.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

int MVFFmpegOpenLocalFileInput(const std::filesystem::path& file, MVAVFormatContextHandle& context)
{
    MVFFmpegConfigureLogging();
    // FFmpeg's file protocol opens with a blocking open(): a FIFO or device is refused first.
    if (const int refusal = MVUserRegularFileCheck(file); refusal != 0) {
        return AVERROR(refusal);
    }
    const std::string location = "file:" + file.string();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* opened = nullptr;
    const int result = avformat_open_input(&opened, location.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result >= 0) {
        context.reset(opened);
    }
    return result;
}

MVResult<MVAVFormatContextHandle> MVFFmpegOpenLocalFileWithStreamInfo(const std::filesystem::path& file)
{
    MVAVFormatContextHandle container;
    int result = MVFFmpegOpenLocalFileInput(file, container);
    if (result < 0) {
        return MVFFmpegCreateError(MVFFmpegErrorDomain, result, "FFmpeg 无法打开这个文件。");
    }
    result = avformat_find_stream_info(container.get(), nullptr);
    if (result < 0) {
        return MVFFmpegCreateError(MVFFmpegErrorDomain, result, "无法读取媒体流信息。");
    }
    return container;
}

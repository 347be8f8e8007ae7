#include "media/MVFFmpegLocalInput.h"
#include "media/MVUserFileAccess.h"

extern "C" {
#include <libavutil/dict.h>
}

int MVFFmpegOpenLocalFileInput(const std::filesystem::path& file, MVAVFormatContextHandle& context)
{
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

#include "media/MVFFmpegLocalInput.h"
#include "media/MVUserFileAccess.h"

#include "foundation/MVFFmpegErrors.h"
#include "media/MVFFmpegDecoder.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace {

// The buffer size of FFmpeg's own file protocol, so that reads fall as they did through it.
constexpr int kReadBufferSize = 32768;

// Marks a container whose reading the guard has stopped, in the context's user-data slot (no
// other code uses it): once stopped, reading stays stopped, even after FFmpeg has flushed the
// parser and so reset its offsets.
const char kStoppedMark = 0;

} // namespace

bool MVFFmpegReadGuardTripped(const AVFormatContext* context)
{
    if (context == nullptr) {
        return false;
    }
    if (context->opaque == &kStoppedMark) {
        return true;
    }
    for (unsigned index = 0; index < context->nb_streams; ++index) {
        // FFmpeg keeps the parser's offsets public: bytes taken in, and where its last frame began.
        const AVCodecParserContext* parser = av_stream_get_parser(context->streams[index]);
        if (parser != nullptr && parser->cur_offset - parser->frame_offset > MVFFmpegUnframedByteLimit) {
            return true;
        }
    }
    return false;
}

bool MVFFmpegReadReachedEnd(const AVFormatContext* context, int result)
{
    return result == AVERROR_EOF || (result == AVERROR_EXIT && MVFFmpegReadGuardTripped(context));
}

int MVFFmpegReadGuard(void* opaque)
{
    auto* context = static_cast<AVFormatContext*>(opaque);
    if (!MVFFmpegReadGuardTripped(context)) {
        return 0;
    }
    context->opaque = const_cast<char*>(&kStoppedMark);
    return 1;
}

void MVFFmpegInstallReadGuard(AVFormatContext* context)
{
    if (context != nullptr) {
        context->interrupt_callback.callback = &MVFFmpegReadGuard;
        context->interrupt_callback.opaque = context;
    }
}

struct MVFFmpegDescriptorInput::Reader {
    int descriptor = -1;
    int64_t position = 0;
    AVIOContext* io = nullptr;
    AVFormatContext* context = nullptr; // for the read guard

    static int read(void* opaque, uint8_t* buffer, int size)
    {
        auto* reader = static_cast<Reader*>(opaque);
        // FFmpeg consults the interrupt callback only for its own protocols.
        if (reader->context != nullptr && MVFFmpegReadGuard(reader->context) != 0) {
            return AVERROR_EXIT;
        }
        for (;;) {
            const ssize_t count = ::pread(reader->descriptor, buffer, static_cast<size_t>(size), reader->position);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                return AVERROR(errno);
            }
            if (count == 0) {
                return AVERROR_EOF;
            }
            reader->position += count;
            return static_cast<int>(count);
        }
    }

    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* reader = static_cast<Reader*>(opaque);
        if ((whence & AVSEEK_SIZE) != 0 || (whence & ~AVSEEK_FORCE) == SEEK_END) {
            struct stat attributes { };
            if (::fstat(reader->descriptor, &attributes) != 0) {
                return AVERROR(errno);
            }
            if ((whence & AVSEEK_SIZE) != 0) {
                return attributes.st_size;
            }
            offset += attributes.st_size;
        } else if ((whence & ~AVSEEK_FORCE) == SEEK_CUR) {
            offset += reader->position;
        } else if ((whence & ~AVSEEK_FORCE) != SEEK_SET) {
            return AVERROR(EINVAL);
        }
        if (offset < 0) {
            return AVERROR(EINVAL);
        }
        reader->position = offset;
        return offset;
    }
};

void MVFFmpegDescriptorInput::ReaderDeleter::operator()(Reader* reader) const
{
    if (reader->io != nullptr) {
        // FFmpeg may have replaced the buffer it was given; it owns whichever it holds now.
        av_freep(&reader->io->buffer);
        avio_context_free(&reader->io);
    }
    delete reader;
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
    AVFormatContext* opened = avformat_alloc_context();
    if (opened == nullptr) {
        av_dict_free(&options);
        return AVERROR(ENOMEM);
    }
    MVFFmpegInstallReadGuard(opened);
    // On failure FFmpeg frees the context.
    const int result = avformat_open_input(&opened, location.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result >= 0) {
        context.reset(opened);
    }
    return result;
}

void MVFFmpegKeepStreamInfoFromDecodingPictures(AVFormatContext* context)
{
    // Built once: the decoders linked in never change while the process runs.
    static const std::string kDecoders = [] {
        std::string names;
        void* iterator = nullptr;
        while (const AVCodec* codec = av_codec_iterate(&iterator)) {
            if (av_codec_is_decoder(codec) != 0 && codec->type != AVMEDIA_TYPE_VIDEO) {
                names += (names.empty() ? "" : ",") + std::string(codec->name);
            }
        }
        return names;
    }();
    if (context == nullptr) {
        return;
    }
    av_freep(&context->codec_whitelist);
    context->codec_whitelist = av_strdup(kDecoders.c_str());
}

MVResult<MVAVFormatContextHandle> MVFFmpegOpenLocalFileWithStreamInfo(const std::filesystem::path& file)
{
    MVAVFormatContextHandle container;
    int result = MVFFmpegOpenLocalFileInput(file, container);
    if (result < 0) {
        return MVFFmpegCreateError(MVFFmpegErrorDomain, result, "FFmpeg 无法打开这个文件。");
    }
    MVFFmpegKeepStreamInfoFromDecodingPictures(container.get());
    result = avformat_find_stream_info(container.get(), nullptr);
    if (result < 0) {
        return MVFFmpegCreateError(MVFFmpegErrorDomain, result, "无法读取媒体流信息。");
    }
    return container;
}

int MVFFmpegOpenDescriptorInput(int descriptor, const std::filesystem::path& file, const AVInputFormat* format,
    AVDictionary** options, MVFFmpegDescriptorInput& input)
{
    MVFFmpegConfigureLogging();
    input.context.reset();
    input.reader.reset(new MVFFmpegDescriptorInput::Reader);
    input.reader->descriptor = descriptor;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kReadBufferSize));
    if (buffer == nullptr) {
        return AVERROR(ENOMEM);
    }
    input.reader->io = avio_alloc_context(buffer, kReadBufferSize, 0, input.reader.get(),
        &MVFFmpegDescriptorInput::Reader::read, nullptr, &MVFFmpegDescriptorInput::Reader::seek);
    if (input.reader->io == nullptr) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    AVFormatContext* opened = avformat_alloc_context();
    if (opened == nullptr) {
        return AVERROR(ENOMEM);
    }
    opened->pb = input.reader->io;
    input.reader->context = opened;
    // The same name the path-based open gives, so that probing weighs the same extension.
    const std::string location = "file:" + file.string();
    // On failure FFmpeg frees the context (but not the reader, which stays ours).
    const int result = avformat_open_input(&opened, location.c_str(), format, options);
    if (result >= 0) {
        input.context.reset(opened);
    } else {
        input.reader->context = nullptr;
    }
    return result;
}

#include "media/MVFFmpegLocalInput.h"
#include "media/MVUserFileAccess.h"

#include "foundation/MVFFmpegErrors.h"
#include "media/MVFFmpegDecoder.h"
#include "media/MVFFmpegEmbeddedArtwork.h"
#include "media/MVFFmpegMetadataLookup.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

namespace {

// `text` cut to at most `bound` bytes, back to the start of the character the bound falls in.
std::string_view mv_boundedTagText(const char* text, size_t bound)
{
    size_t length = ::strnlen(text, bound + 1);
    if (length > bound) {
        length = bound;
        for (int step = 0; step < 3 && length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80;
             ++step) {
            --length;
        }
    }
    return std::string_view(text, length);
}

// The list with its long entries cut, in the same order; the bytes cut off.
size_t mv_boundTagList(AVDictionary*& tags)
{
    const size_t bound = MVFFmpegMetadataTextMaximumBytes;
    bool tooLong = false;
    const AVDictionaryEntry* entry = nullptr;
    while (!tooLong && (entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        tooLong = ::strnlen(entry->key, bound + 1) > bound || ::strnlen(entry->value, bound + 1) > bound;
    }
    if (!tooLong) {
        return 0;
    }
    AVDictionary* bounded = nullptr;
    size_t removed = 0;
    entry = nullptr;
    while ((entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        const std::string key(mv_boundedTagText(entry->key, bound));
        const std::string value(mv_boundedTagText(entry->value, bound));
        removed += std::strlen(entry->key) - key.size() + std::strlen(entry->value) - value.size();
        av_dict_set(&bounded, key.c_str(), value.c_str(), AV_DICT_MULTIKEY);
    }
    av_dict_free(&tags);
    tags = bounded;
    return removed;
}

} // namespace

void MVFFmpegBoundTagText(AVFormatContext* context)
{
    if (context == nullptr) {
        return;
    }
    size_t removed = mv_boundTagList(context->metadata);
    for (unsigned index = 0; index < context->nb_streams; ++index) {
        removed += mv_boundTagList(context->streams[index]->metadata);
    }
    MVFFmpegReturnFreedPictureMemory(removed);
}

int MVFFmpegFindAudioStreamInfo(AVFormatContext* context)
{
    MVFFmpegBoundTagText(context);
    MVFFmpegKeepStreamInfoFromDecodingPictures(context);
    return avformat_find_stream_info(context, nullptr);
}

int MVFFmpegFindStreamInfoSkippingAttachedPictures(AVFormatContext* context)
{
    if (context == nullptr) {
        return avformat_find_stream_info(context, nullptr);
    }
    MVFFmpegBoundTagText(context);
    // The codecs of the covers, unless a stream that is not a cover needs one of them too. The
    // container's whitelist is what FFmpeg applies at every decoder open of the read (options
    // per stream are used up by its first attempt).
    std::vector<AVCodecID> coverCodecs;
    for (unsigned index = 0; index < context->nb_streams; ++index) {
        const AVStream* stream = context->streams[index];
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
            coverCodecs.push_back(stream->codecpar->codec_id);
        }
    }
    for (unsigned index = 0; index < context->nb_streams; ++index) {
        const AVStream* stream = context->streams[index];
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            std::erase(coverCodecs, stream->codecpar->codec_id);
        }
    }
    if (!coverCodecs.empty()) {
        std::string names;
        void* iterator = nullptr;
        while (const AVCodec* codec = av_codec_iterate(&iterator)) {
            if (av_codec_is_decoder(codec) != 0
                && std::find(coverCodecs.begin(), coverCodecs.end(), codec->id) == coverCodecs.end()) {
                names += (names.empty() ? "" : ",") + std::string(codec->name);
            }
        }
        av_freep(&context->codec_whitelist);
        context->codec_whitelist = av_strdup(names.c_str());
    }
    return avformat_find_stream_info(context, nullptr);
}

MVResult<MVAVFormatContextHandle> MVFFmpegOpenLocalFileWithStreamInfo(const std::filesystem::path& file)
{
    MVAVFormatContextHandle container;
    int result = MVFFmpegOpenLocalFileInput(file, container);
    if (result < 0) {
        return MVFFmpegCreateError(MVFFmpegErrorDomain, result, "FFmpeg 无法打开这个文件。");
    }
    result = MVFFmpegFindAudioStreamInfo(container.get());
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

#include "media/MVFFmpegLocalInput.h"
#include "media/MVUserFileAccess.h"

#include "foundation/MVFFmpegErrors.h"
#include "media/MVFFmpegDecoder.h"
#include "media/MVFFmpegEmbeddedArtwork.h"
#include "media/MVFFmpegMetadataLookup.h"
#include "media/MVFFmpegOggPictureHiding.h"
#include "media/MVFFmpegPictureHiding.h"
#include "platform/MVFileDescriptor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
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

// FFmpeg's protocol whitelist of every container opened here: a name no protocol has, so that a
// container naming other files (a concatenation script, an HLS or DASH playlist) fails to open
// with AVERROR(EINVAL) instead of reading them.
constexpr const char* kNoProtocol = "none";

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

namespace {

std::atomic<uint64_t> gInputBytesRead{0};

// What FFmpeg reads a container through: pread at its own position, with the picture patches
// laid over what it reads and the bytes it is not shown left out (the file looks that much
// shorter). Owned by the AVIOContext's opaque pointer and freed with the
// container (MVFFmpegCloseInput), which recognises it by its read function.
struct LocalInputReader {
    int descriptor = -1;
    bool ownsDescriptor = false;
    int64_t position = 0;
    AVIOContext* io = nullptr;
    AVFormatContext* context = nullptr; // for the read guard
    std::vector<MVFFmpegBytePatch> patches;
    MVFFmpegHiddenByteRange hidden;

    LocalInputReader() = default;
    LocalInputReader(const LocalInputReader&) = delete;
    LocalInputReader& operator=(const LocalInputReader&) = delete;
    ~LocalInputReader()
    {
        if (io != nullptr) {
            // FFmpeg may have replaced the buffer it was given; it owns whichever it holds now.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (ownsDescriptor && descriptor >= 0) {
            ::close(descriptor);
        }
    }

    static int read(void* opaque, uint8_t* buffer, int size)
    {
        auto* reader = static_cast<LocalInputReader*>(opaque);
        // FFmpeg consults the interrupt callback only for its own protocols.
        if (reader->context != nullptr && MVFFmpegReadGuard(reader->context) != 0) {
            return AVERROR_EXIT;
        }
        size_t wanted = static_cast<size_t>(size);
        int64_t offset = reader->position;
        if (reader->hidden.length > 0) {
            if (offset < reader->hidden.offset) {
                wanted = static_cast<size_t>(std::min<int64_t>(size, reader->hidden.offset - offset));
            } else {
                offset += reader->hidden.length;
            }
        }
        for (;;) {
            const ssize_t count = ::pread(reader->descriptor, buffer, wanted, offset);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                return AVERROR(errno);
            }
            if (count == 0) {
                return AVERROR_EOF;
            }
            MVFFmpegApplyBytePatches(reader->patches, offset, buffer, static_cast<size_t>(count));
            reader->position += count;
            gInputBytesRead.fetch_add(static_cast<uint64_t>(count), std::memory_order_relaxed);
            return static_cast<int>(count);
        }
    }

    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* reader = static_cast<LocalInputReader*>(opaque);
        if ((whence & AVSEEK_SIZE) != 0 || (whence & ~AVSEEK_FORCE) == SEEK_END) {
            struct stat attributes { };
            if (::fstat(reader->descriptor, &attributes) != 0) {
                return AVERROR(errno);
            }
            const int64_t shownSize = attributes.st_size - reader->hidden.length;
            if ((whence & AVSEEK_SIZE) != 0) {
                return shownSize;
            }
            offset += shownSize;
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

// Opens the container through `reader`; on failure the reader is freed here.
int mv_openThroughReader(std::unique_ptr<LocalInputReader> reader, const std::filesystem::path& file,
    const AVInputFormat* format, AVDictionary** options, size_t pictureByteBudget, MVAVFormatContextHandle& context)
{
    MVFFmpegConfigureLogging();
    context.reset();
    reader->patches = MVFFmpegPatchesHidingAttachedPictures(reader->descriptor, pictureByteBudget);
    if (std::optional<MVFFmpegOggPictureHiding> ogg
        = MVFFmpegOggHidingPictures(reader->descriptor, pictureByteBudget)) {
        reader->patches.insert(reader->patches.end(), ogg->patches.begin(), ogg->patches.end());
        reader->hidden = ogg->hidden;
    }
    auto* buffer = static_cast<uint8_t*>(av_malloc(kReadBufferSize));
    if (buffer == nullptr) {
        return AVERROR(ENOMEM);
    }
    reader->io = avio_alloc_context(
        buffer, kReadBufferSize, 0, reader.get(), &LocalInputReader::read, nullptr, &LocalInputReader::seek);
    if (reader->io == nullptr) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    AVFormatContext* opened = avformat_alloc_context();
    if (opened == nullptr) {
        return AVERROR(ENOMEM);
    }
    opened->pb = reader->io;
    reader->context = opened;
    MVFFmpegInstallReadGuard(opened);
    AVDictionary* ownOptions = nullptr;
    AVDictionary** given = options != nullptr ? options : &ownOptions;
    // Nothing beside the file: a container that names other files (a concatenation script, an
    // HLS or DASH playlist) would have FFmpeg open them through its own file protocol, which
    // waits for ever on a FIFO, reads a link to /dev/zero without end and follows a script that
    // names itself until no descriptor is left. The file itself is read through our descriptor,
    // which needs no protocol; the list names none (an empty list would mean every one).
    av_dict_set(given, "protocol_whitelist", kNoProtocol, 0);
    // The same name the path-based open gives, so that probing weighs the same extension, and
    // the explicit "file:" keeps a colon in a file name from reading as a protocol.
    const std::string location = "file:" + file.string();
    // On failure FFmpeg frees the context (but not the reader, which is freed on return).
    const int result = avformat_open_input(&opened, location.c_str(), format, given);
    av_dict_free(&ownOptions);
    if (result >= 0) {
        reader.release(); // the container owns it now
        context.reset(opened);
    }
    return result;
}

// FFmpeg derives a container's bit rate from the size of the file it was shown: the same
// reckoning from the whole file's size where bytes were left out.
void mv_restoreBitRateOverHiddenBytes(AVFormatContext* context)
{
    if (context == nullptr || context->pb == nullptr || context->pb->read_packet != &LocalInputReader::read
        || context->duration <= 0) {
        return;
    }
    const auto* reader = static_cast<const LocalInputReader*>(context->pb->opaque);
    struct stat attributes { };
    if (reader->hidden.length <= 0 || ::fstat(reader->descriptor, &attributes) != 0) {
        return;
    }
    const auto rate = [&](int64_t size) {
        return static_cast<double>(size) * 8.0 * AV_TIME_BASE / static_cast<double>(context->duration);
    };
    const double shown = rate(attributes.st_size - reader->hidden.length);
    const double whole = rate(attributes.st_size);
    if (context->bit_rate == static_cast<int64_t>(shown) && whole <= static_cast<double>(INT64_MAX)) {
        context->bit_rate = static_cast<int64_t>(whole);
    }
}

} // namespace

uint64_t MVFFmpegInputBytesRead()
{
    return gInputBytesRead.load(std::memory_order_relaxed);
}

void MVFFmpegCloseInput(AVFormatContext* context)
{
    if (context == nullptr) {
        return;
    }
    AVIOContext* io = (context->flags & AVFMT_FLAG_CUSTOM_IO) != 0 ? context->pb : nullptr;
    avformat_close_input(&context);
    if (io != nullptr && io->read_packet == &LocalInputReader::read) {
        delete static_cast<LocalInputReader*>(io->opaque);
    }
}

int MVFFmpegOpenLocalFileInput(const std::filesystem::path& file, MVAVFormatContextHandle& context,
    size_t pictureByteBudget, AVDictionary** options)
{
    MVFFmpegConfigureLogging();
    // Opened without blocking: a FIFO or device is refused before anything is read.
    int openError = 0;
    MVFileDescriptor descriptor = MVOpenUserRegularFile(file, openError);
    if (!descriptor.valid()) {
        context.reset();
        return AVERROR(openError);
    }
    auto reader = std::make_unique<LocalInputReader>();
    reader->descriptor = descriptor.release();
    reader->ownsDescriptor = true;
    return mv_openThroughReader(std::move(reader), file, nullptr, options, pictureByteBudget, context);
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
    const int result = avformat_find_stream_info(context, nullptr);
    mv_restoreBitRateOverHiddenBytes(context);
    return result;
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
    const int result = avformat_find_stream_info(context, nullptr);
    mv_restoreBitRateOverHiddenBytes(context);
    return result;
}

MVResult<MVAVFormatContextHandle> MVFFmpegOpenLocalFileWithStreamInfo(
    const std::filesystem::path& file, size_t pictureByteBudget)
{
    MVAVFormatContextHandle container;
    int result = MVFFmpegOpenLocalFileInput(file, container, pictureByteBudget);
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
    AVDictionary** options, size_t pictureByteBudget, MVAVFormatContextHandle& context)
{
    auto reader = std::make_unique<LocalInputReader>();
    reader->descriptor = descriptor;
    return mv_openThroughReader(std::move(reader), file, format, options, pictureByteBudget, context);
}

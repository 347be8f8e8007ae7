/*
 * Builds an FFmpeg format context for a simple WAV file from its header alone, without having
 * FFmpeg open the file. The function checks the RIFF start, walks every chunk, has parseFormat
 * validate the format fields, searches the start of 16-bit data for compressed audio, and only
 * then fills in one audio stream. Anything outside this narrow shape returns null, so a context
 * that is returned rests on fields that agree with each other and with the file size.
 */
#include "media/MVFFmpegWaveHeaderFastPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "media/MVFFmpegContainerMagic.h"
#include "media/MVFFmpegSampleRateBounds.h"
#include "platform/MVReadAt.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatFloat = 3;
// With this tag the real format stands in the first two bytes of the sub-format GUID.
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The sub-format GUID after its first two bytes, for PCM and float alike.
constexpr unsigned char kSubformatTail[14]
    = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr int64_t kMaximumChannels = 8;
// FFmpeg's search of 16-bit data for compressed audio covers 32 packets of 4096 bytes at most.
constexpr size_t kSearchedBytes = 32 * 4096;

// Joins single bytes, so neither the host's byte order nor the alignment of the buffer matters.
uint32_t le32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint16_t le16(const unsigned char* bytes)
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

struct WaveFormat {
    AVCodecID codec = AV_CODEC_ID_NONE;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    int channels = 0;
    int sampleRate = 0;
    uint32_t byteRate = 0;
    int blockAlign = 0;
    int bits = 0;
    uint64_t mask = 0; // extensible only; 0 for none
};

// `fmt` must hold `size` bytes. The three accepted sizes are the basic fields, the same with an
// extension length, and the extensible form. The result has a codec and a consistent layout, or
// there is none.
std::optional<WaveFormat> parseFormat(const unsigned char* fmt, uint32_t size)
{
    if (size != 16 && size != 18 && size != 40) {
        return std::nullopt;
    }
    WaveFormat format;
    uint16_t tag = le16(fmt);
    format.channels = le16(fmt + 2);
    // A rate above the int range turns negative here and is refused by the check at the end.
    format.sampleRate = int(le32(fmt + 4));
    format.byteRate = le32(fmt + 8);
    format.blockAlign = le16(fmt + 12);
    format.bits = le16(fmt + 14);
    const uint16_t extra = size >= 18 ? le16(fmt + 16) : 0;
    if (tag == kFormatExtensible) {
        // The extension is 22 bytes, 40 less the 18 before it. The valid bits must equal the
        // container bits, so 24-bit samples stored in 32 bits are refused.
        if (size != 40 || extra != 22 || le16(fmt + 18) != format.bits
            || std::memcmp(fmt + 26, kSubformatTail, sizeof kSubformatTail) != 0) {
            return std::nullopt;
        }
        format.mask = le32(fmt + 20);
        tag = le16(fmt + 24);
        // Each mask bit names one speaker, so stereo with mask 0x3 needs exactly 2 channels. A
        // mask of 0 names none and is accepted.
        if (format.mask != 0 && std::popcount(format.mask) != format.channels) {
            return std::nullopt;
        }
    } else if (extra != 0 || size == 40) {
        return std::nullopt;
    }
    if (tag == kFormatPCM) {
        switch (format.bits) {
        case 8:
            format.codec = AV_CODEC_ID_PCM_U8, format.sampleFormat = AV_SAMPLE_FMT_U8;
            break;
        case 16:
            format.codec = AV_CODEC_ID_PCM_S16LE, format.sampleFormat = AV_SAMPLE_FMT_S16;
            break;
        case 24:
            // FFmpeg has no 24-bit sample format, so these samples decode to 32 bits.
            format.codec = AV_CODEC_ID_PCM_S24LE, format.sampleFormat = AV_SAMPLE_FMT_S32;
            break;
        case 32:
            format.codec = AV_CODEC_ID_PCM_S32LE, format.sampleFormat = AV_SAMPLE_FMT_S32;
            break;
        default:
            return std::nullopt;
        }
    } else if (tag == kFormatFloat) {
        switch (format.bits) {
        case 32:
            format.codec = AV_CODEC_ID_PCM_F32LE, format.sampleFormat = AV_SAMPLE_FMT_FLT;
            break;
        case 64:
            format.codec = AV_CODEC_ID_PCM_F64LE, format.sampleFormat = AV_SAMPLE_FMT_DBL;
            break;
        default:
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    // The derived fields must match the basic ones: 16-bit stereo at 44100 Hz needs a block of 4
    // bytes and 176400 bytes per second. The product is taken in 64 bits so that it cannot wrap
    // and match by chance.
    if (format.channels < 1 || format.channels > kMaximumChannels || format.sampleRate < 1
        || !MVFFmpegSourceSampleRateIsSupported(format.sampleRate)
        || format.blockAlign != format.channels * format.bits / 8
        || uint64_t(format.byteRate) != uint64_t(format.sampleRate) * uint64_t(format.blockAlign)) {
        return std::nullopt;
    }
    return format;
}

} // namespace

MVFFmpegFastWaveContext MVFFmpegFastWaveContextForFile(int descriptor, std::string_view head)
{
    if (head.size() < 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") {
        return nullptr;
    }
    struct stat info { };
    // Only a regular file has a fixed size to hold the chunk sizes against.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        return nullptr;
    }
    const uint64_t fileSize = uint64_t(info.st_size);
    std::optional<WaveFormat> format;
    uint64_t dataStart = 0;
    uint64_t dataSize = 0;
    bool sawFact = false;
    uint64_t offset = 12;
    // Every chunk is looked at: FFmpeg reads tags from chunks after the data too.
    while (offset < fileSize) {
        unsigned char chunk[8];
        if (fileSize - offset < 8 || !MVReadExactlyAt(descriptor, offset, chunk, 8)) {
            return nullptr;
        }
        const std::string_view id(reinterpret_cast<const char*>(chunk), 4);
        const uint32_t size = le32(chunk + 4);
        const uint64_t body = offset + 8;
        // An odd size would bring a padding byte, so refusing it lets the next chunk start right
        // at body + size. `body` is at most fileSize after the check above, so the subtraction
        // cannot wrap.
        if (size % 2 != 0 || uint64_t(size) > fileSize - body) {
            return nullptr;
        }
        if (id == "fmt ") {
            unsigned char bytes[40];
            // One format chunk only, ahead of the data, and no larger than the buffer it is read
            // into.
            if (format || dataSize != 0 || size > sizeof bytes || !MVReadExactlyAt(descriptor, body, bytes, size)) {
                return nullptr;
            }
            format = parseFormat(bytes, size);
            if (!format) {
                return nullptr;
            }
        } else if (id == "fact") {
            if (sawFact || size != 4) {
                return nullptr;
            }
            sawFact = true;
        } else if (id == "data") {
            // dataSize 0 doubles as "no data chunk yet", so an empty one must be refused for a
            // second to be noticed.
            if (!format || dataSize != 0 || size == 0) {
                return nullptr;
            }
            dataStart = body;
            dataSize = size;
        } else {
            // Other chunks, such as LIST, may hold tags that the context built here would lack.
            return nullptr;
        }
        offset = body + size;
    }
    // The data must be whole blocks, so that the duration below is exact.
    if (!format || dataSize == 0 || dataSize % uint64_t(format->blockAlign) != 0) {
        return nullptr;
    }
    if (format->codec == AV_CODEC_ID_PCM_S16LE) {
        std::string data(size_t(std::min<uint64_t>(dataSize, kSearchedBytes)), '\0');
        if (!MVReadExactlyAt(descriptor, dataStart, data.data(), data.size())
            || MVFFmpegPCMDataMayCarryCompressedAudio(data)) {
            return nullptr;
        }
    }

    MVFFmpegFastWaveContext context(avformat_alloc_context());
    const AVInputFormat* wav = av_find_input_format("wav");
    if (!context || wav == nullptr) {
        return nullptr;
    }
    context->iformat = wav;
    // The stream belongs to the context and is released with it.
    AVStream* stream = avformat_new_stream(context.get(), nullptr);
    if (stream == nullptr) {
        return nullptr;
    }
    AVCodecParameters* parameters = stream->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = format->codec;
    parameters->format = format->sampleFormat;
    parameters->sample_rate = format->sampleRate;
    av_channel_layout_uninit(&parameters->ch_layout);
    if (format->mask != 0) {
        if (av_channel_layout_from_mask(&parameters->ch_layout, format->mask) < 0) {
            return nullptr;
        }
    } else {
        // Only the number of channels is known, so no speaker positions are claimed.
        parameters->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
        parameters->ch_layout.nb_channels = format->channels;
    }
    parameters->bit_rate = int64_t(format->byteRate) * 8;
    parameters->block_align = format->blockAlign;
    parameters->bits_per_coded_sample = format->bits;
    // The decoder states its raw depth where its samples are wider than the file's.
    parameters->bits_per_raw_sample = format->sampleFormat == AV_SAMPLE_FMT_S32 ? format->bits : 0;
    stream->time_base = AVRational{1, format->sampleRate};
    // Counted in units of 1 / sampleRate: 176400 bytes in blocks of 4 are 44100 units, one second
    // at 44100 Hz.
    stream->duration = int64_t(dataSize / uint64_t(format->blockAlign));
    return context;
}

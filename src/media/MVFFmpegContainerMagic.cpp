#include "media/MVFFmpegContainerMagic.h"

#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/ac3_parser.h>
}

namespace {

uint32_t mv_bigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

uint32_t mv_littleEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[3]) << 24) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[1]) << 8) | bytes[0];
}

bool mv_startsWith(std::string_view bytes, size_t offset, std::string_view magic)
{
    return bytes.size() >= offset + magic.size() && bytes.compare(offset, magic.size(), magic) == 0;
}

// FFmpeg's ACT reader claims a RIFF WAVE file whose fmt chunk is 16 bytes long and whose bytes
// 44 to 255 are zero (then it looks further). Such a file is left to FFmpeg's detection.
bool mv_mayBeACT(std::string_view head)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(head.data());
    if (head.size() < 20 || mv_littleEndian32(bytes + 16) != 16) {
        return false;
    }
    for (size_t index = 44; index < 256 && index < head.size(); ++index) {
        if (bytes[index] != 0) {
            return false;
        }
    }
    return true;
}

// The STREAMINFO checks with which FFmpeg's FLAC detection gives its highest score.
bool mv_hasSoundFLACStreamInfo(std::string_view head)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(head.data());
    if (head.size() < 4 + 4 + 13) {
        return false;
    }
    const int type = bytes[4] & 0x7F;
    const uint32_t size = (uint32_t(bytes[5]) << 16) | (uint32_t(bytes[6]) << 8) | bytes[7];
    const uint32_t minimumBlock = (uint32_t(bytes[8]) << 8) | bytes[9];
    const uint32_t maximumBlock = (uint32_t(bytes[10]) << 8) | bytes[11];
    const uint32_t sampleRate = ((uint32_t(bytes[18]) << 16) | (uint32_t(bytes[19]) << 8) | bytes[20]) >> 4;
    return type == 0 && size == 34 && minimumBlock >= 16 && maximumBlock >= minimumBlock && sampleRate > 0
        && sampleRate <= 655350;
}

// --- Compressed audio stored as 16-bit PCM ---

// The length of the MPEG audio frame whose header this is, or 0 when FFmpeg's header check
// refuses it (no sync, reserved version, layer, bit rate or sample rate) or it is free format,
// which ends FFmpeg's chain of frames.
uint32_t mv_mpegAudioFrameLength(uint32_t header)
{
    if ((header & 0xFFE00000u) != 0xFFE00000u || (header & (3u << 19)) == (1u << 19) || (header & (3u << 17)) == 0
        || (header & (0xFu << 12)) == (0xFu << 12) || (header & (3u << 10)) == (3u << 10)) {
        return 0;
    }
    static constexpr uint16_t kBitRates[2][3][15]
        = {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
               {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
               {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
            {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static constexpr uint32_t kSampleRates[3] = {44100, 48000, 32000};
    const bool mpeg25 = (header & (1u << 20)) == 0;
    const int lsf = (header & (1u << 19)) != 0 ? 0 : 1;
    const int layer = 4 - int((header >> 17) & 3);
    const uint32_t bitRateIndex = (header >> 12) & 0xF;
    const uint32_t sampleRate = kSampleRates[(header >> 10) & 3] >> (lsf + (mpeg25 ? 1 : 0));
    const uint32_t padding = (header >> 9) & 1;
    if (bitRateIndex == 0) {
        return 0;
    }
    const uint32_t kilobits = kBitRates[lsf][layer - 1][bitRateIndex];
    switch (layer) {
    case 1:
        return (kilobits * 12000 / sampleRate + padding) * 4;
    case 2:
        return kilobits * 144000 / sampleRate + padding;
    default:
        return kilobits * 144000 / (sampleRate << lsf) + padding;
    }
}

// The length of the AC-3 or E-AC-3 frame starting here (either byte order), or 0.
uint32_t mv_ac3FrameLength(const uint8_t* bytes, size_t available)
{
    if (available < 8) {
        return 0;
    }
    uint8_t header[8];
    if (bytes[0] == 0x0B && bytes[1] == 0x77) {
        std::memcpy(header, bytes, sizeof header);
    } else if (bytes[0] == 0x77 && bytes[1] == 0x0B) {
        for (size_t index = 0; index < sizeof header; index += 2) {
            header[index] = bytes[index + 1];
            header[index + 1] = bytes[index];
        }
    } else {
        return 0;
    }
    uint8_t bitstreamID = 0;
    uint16_t frameLength = 0;
    if (av_ac3_parse_header(header, sizeof header, &bitstreamID, &frameLength) < 0) {
        return 0;
    }
    return frameLength;
}

// ADTS (AAC): 12-bit sync, layer 0, a 13-bit frame length that counts the header.
uint32_t mv_adtsFrameLength(const uint8_t* bytes, size_t available)
{
    if (available < 7 || bytes[0] != 0xFF || (bytes[1] & 0xF6) != 0xF0) {
        return 0;
    }
    const uint32_t length = (uint32_t(bytes[3] & 3) << 11) | (uint32_t(bytes[4]) << 3) | (bytes[5] >> 5);
    return length >= 7 ? length : 0;
}

// LATM in LOAS: 11-bit sync 0x2B7 and a 13-bit length after the 3-byte header.
uint32_t mv_loasFrameLength(const uint8_t* bytes, size_t available)
{
    if (available < 3) {
        return 0;
    }
    const uint32_t header = (uint32_t(bytes[0]) << 16) | (uint32_t(bytes[1]) << 8) | bytes[2];
    if ((header >> 13) != 0x2B7) {
        return 0;
    }
    const uint32_t length = (header & 0x1FFF) + 3;
    return length >= 7 ? length : 0;
}

} // namespace

const char* MVFFmpegContainerFormatNameFromMagic(std::string_view head)
{
    if (head.size() > 32 && mv_startsWith(head, 8, "WAVE")) {
        if (mv_startsWith(head, 0, "RIFF")) {
            return mv_mayBeACT(head) ? nullptr : "wav";
        }
        if ((mv_startsWith(head, 0, "RF64") || mv_startsWith(head, 0, "BW64")) && mv_startsWith(head, 12, "ds64")) {
            return "wav";
        }
        return nullptr;
    }
    if (mv_startsWith(head, 0, "fLaC")) {
        return mv_hasSoundFLACStreamInfo(head) ? "flac" : nullptr;
    }
    if (head.size() > 5 && mv_startsWith(head, 0, std::string_view("OggS\0", 5))
        && static_cast<uint8_t>(head[5]) <= 0x07) {
        return "ogg";
    }
    if (mv_startsWith(head, 4, "ftyp") && head.size() >= 12 && !mv_startsWith(head, 8, "jp2 ")
        && !mv_startsWith(head, 8, "jpx ")) {
        return "mov";
    }
    return nullptr;
}

namespace {

// Whether a sync word or frame header this search looks for could start with these two bytes.
bool mv_isCandidatePair(uint8_t first, uint8_t second)
{
    switch (first) {
    case 0xFF: // MPEG audio and ADTS (11 or 12 set bits), DTS 14-bit little-endian
        return second >= 0xE0 || second == 0x1F;
    case 0x56: // LOAS (0x2B7 in 11 bits)
        return second >= 0xE0;
    case 0xFE:
        return second == 0x7F;
    case 0x7F:
        return second == 0xFE;
    case 0x1F:
        return second == 0xFF;
    case 0x64:
        return second == 0x58;
    case 0xF8:
        return second == 0x72;
    case 0x72:
        return second == 0xF8;
    case 0x0B:
        return second == 0x77;
    case 0x77:
        return second == 0x0B;
    default:
        return false;
    }
}

using MVByteVector = uint8_t __attribute__((vector_size(16)));

// For 16 positions at once: the top bit of each byte is set where a sync word or frame header
// this search looks for could start, judged by its first three bytes (MPEG audio headers by
// FFmpeg's checks of sync, version, layer, bit rate and sample rate).
MVByteVector mv_candidateStarts(const uint8_t* at)
{
    MVByteVector first;
    MVByteVector second;
    MVByteVector third;
    std::memcpy(&first, at, sizeof first);
    std::memcpy(&second, at + 1, sizeof second);
    std::memcpy(&third, at + 2, sizeof third);
    const auto high = (second & 0xE0) == 0xE0;
    const auto bitRate = third & 0xF0;
    const auto mpegAudio = high & ((second & 0x18) != 0x08) & ((second & 0x06) != 0) & (bitRate != 0)
        & (bitRate != 0xF0) & ((third & 0x0C) != 0x0C);
    const auto adts = (second & 0xF6) == 0xF0;
    const auto starts = ((first == 0xFF) & (mpegAudio | adts | (second == 0x1F))) | ((first == 0x56) & high)
        | ((first == 0xFE) & (second == 0x7F)) | ((first == 0x7F) & (second == 0xFE))
        | ((first == 0x1F) & (second == 0xFF)) | ((first == 0x64) & (second == 0x58))
        | ((first == 0xF8) & (second == 0x72)) | ((first == 0x72) & (second == 0xF8))
        | ((first == 0x0B) & (second == 0x77)) | ((first == 0x77) & (second == 0x0B));
    return MVByteVector(starts);
}

} // namespace

bool MVFFmpegPCMDataMayCarryCompressedAudio(std::string_view data)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    const size_t size = data.size();
    // Two frame headers of the same kind, the second where the first frame ends (FFmpeg's
    // detections count chains of such frames).
    auto chained = [&](size_t offset, auto frameLength) {
        const uint32_t first = frameLength(bytes + offset, size - offset);
        if (first == 0 || offset + first >= size) {
            return false;
        }
        const size_t next = offset + first;
        if (frameLength(bytes + next, size - next) != 0) {
            return true;
        }
        // The AC-3 detection passes over a 16-byte block that begins 01 10 between frames.
        return next + 16 < size && bytes[next] == 0x01 && bytes[next + 1] == 0x10
            && frameLength(bytes + next + 16, size - next - 16) != 0;
    };
    auto mpegAudio = [](const uint8_t* at, size_t available) -> uint32_t {
        return available >= 4 ? mv_mpegAudioFrameLength(mv_bigEndian32(at)) : 0;
    };
    auto examine = [&](size_t offset) {
        if (!mv_isCandidatePair(bytes[offset], bytes[offset + 1])) {
            return false;
        }
        switch (mv_bigEndian32(bytes + offset)) {
        case 0x7FFE8001u: // DTS core, big-endian
        case 0xFE7F0180u: // DTS core, little-endian
        case 0x1FFFE800u: // DTS core, 14-bit big-endian
        case 0xFF1F00E8u: // DTS core, 14-bit little-endian
        case 0x64582025u: // DTS-HD substream
        case 0xF8726FBAu: // TrueHD major sync
        case 0xF8726FBBu: // MLP major sync
        case 0x72F81F4Eu: // IEC 61937 burst preamble, as stored in a WAV
        case 0xF8724E1Fu: // the same, big-endian
            return true;
        default:
            break;
        }
        switch (bytes[offset]) {
        case 0x0B:
        case 0x77:
            return chained(offset, mv_ac3FrameLength);
        case 0xFF:
            return chained(offset, mpegAudio) || chained(offset, mv_adtsFrameLength);
        case 0x56:
            return chained(offset, mv_loasFrameLength);
        default:
            return false;
        }
    };

    size_t offset = 0;
    // Sixteen positions at a time: most hold no possible start at all.
    for (; offset + 16 + 2 + 4 <= size; offset += 16) {
        const MVByteVector leads = mv_candidateStarts(bytes + offset);
        uint64_t halves[2];
        std::memcpy(halves, &leads, sizeof halves);
        for (int half = 0; half < 2; ++half) {
            uint64_t mask = halves[half] & 0x8080808080808080ull;
            while (mask != 0) {
                const size_t lane = static_cast<size_t>(__builtin_ctzll(mask)) / 8;
                if (examine(offset + static_cast<size_t>(half) * 8 + lane)) {
                    return true;
                }
                mask &= mask - 1;
            }
        }
    }
    for (; offset + 4 <= size; ++offset) {
        if (examine(offset)) {
            return true;
        }
    }
    return false;
}

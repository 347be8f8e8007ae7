/*
 * Extracts cover art, either from the attached pictures of an open FFmpeg context or by walking a
 * FLAC file's metadata blocks directly. In the walk, picture blocks go straight to the payload
 * parser, while comment blocks are split into tags whose base64 text is decoded, and parsed as a
 * payload where it holds one. Every find passes through one preference rule that favours a front
 * cover. The remaining functions count, release and give back the memory that attached pictures
 * hold in a context.
 */
#include "media/MVFFmpegEmbeddedArtwork.h"

#include <fstream>
#include <malloc.h>

#include "media/MVFFmpegMetadataLookup.h"
#include "media/MVFFmpegWaveMetadataProbe.h"
#include "platform/MVText.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr uint8_t kBlockTypeVorbisComment = 4;
constexpr uint8_t kBlockTypePicture = 6;
// The fixed fields alone take 32 bytes: type 4, two text lengths 8, four image numbers 16 and the
// data length 4.
constexpr size_t kPictureMinimumSize = 32;
// 8 MiB; below this, returning memory to the system is not attempted.
constexpr size_t kLargeTransientBytes = size_t(8) << 20;

const uint8_t* bytesOf(std::string_view text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

// Reads a 32-bit length at `offset` and the bytes it announces; false when either runs past the end.
bool readLengthPrefixed(std::string_view body, uint64_t& offset, bool bigEndian, std::string_view* field)
{
    // The first test keeps the unsigned subtraction from wrapping. On success offset ends at or
    // before body.size(), which lets callers subtract it again without a check.
    if (offset > body.size() || body.size() - offset < 4) {
        return false;
    }
    const uint8_t* at = bytesOf(body) + offset;
    const uint64_t length = bigEndian ? MVFFmpegBigEndianUInt32(at) : MVFFmpegLittleEndianUInt32(at);
    offset += 4;
    // Comparing with what remains avoids adding a length taken from the file to the offset. On
    // this failure offset has already moved past the length, so callers give up on the body.
    if (body.size() - offset < length) {
        return false;
    }
    if (field != nullptr) {
        *field = body.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
    }
    offset += length;
    return true;
}

} // namespace

uint32_t MVFFmpegBigEndianUInt32(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
}

// The first suitable stream wins, whatever kind of picture it holds. The bytes are copied, so the
// result stays valid after the context is closed.
std::optional<MVArtworkBytes> MVFFmpegEmbeddedArtworkDataFromFormatContext(const AVFormatContext* context)
{
    if (context == nullptr) {
        return std::nullopt;
    }
    for (unsigned index = 0; index < context->nb_streams; ++index) {
        const AVStream* stream = context->streams[index];
        // Empty and oversized pictures are passed over, not treated as the end, so a later stream
        // can still supply one.
        if (stream == nullptr || stream->attached_pic.data == nullptr || stream->attached_pic.size <= 0
            || static_cast<size_t>(stream->attached_pic.size) > MVFFmpegArtworkMaximumBytes) {
            continue;
        }
        const AVMediaType type = stream->codecpar != nullptr ? stream->codecpar->codec_type : AVMEDIA_TYPE_UNKNOWN;
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 || type == AVMEDIA_TYPE_VIDEO
            || type == AVMEDIA_TYPE_ATTACHMENT) {
            const uint8_t* data = stream->attached_pic.data;
            return MVArtworkBytes(data, data + stream->attached_pic.size);
        }
    }
    return std::nullopt;
}

// Call this while the context still holds its pictures; once they are released their sizes are
// gone.
size_t MVFFmpegAttachedPictureByteCount(const AVFormatContext* context)
{
    size_t total = 0;
    for (unsigned index = 0; context != nullptr && index < context->nb_streams; ++index) {
        const AVStream* stream = context->streams[index];
        if (stream != nullptr && stream->attached_pic.size > 0) {
            total += static_cast<size_t>(stream->attached_pic.size);
        }
    }
    return total;
}

size_t MVFFmpegReleaseAttachedPictures(AVFormatContext* context)
{
    // Counted before the loop, because av_packet_unref resets each packet's size to 0.
    const size_t released = MVFFmpegAttachedPictureByteCount(context);
    for (unsigned index = 0; context != nullptr && index < context->nb_streams; ++index) {
        AVStream* stream = context->streams[index];
        if (stream != nullptr && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
            // The stream itself stays in the context; FFmpeg is told to discard its packets, and
            // only the picture buffer is dropped.
            stream->discard = AVDISCARD_ALL;
            av_packet_unref(&stream->attached_pic);
        }
    }
    return released;
}

// Call this after the pictures are freed, since malloc_trim can give back only memory that is
// already free. The size test spares ordinary files the cost of a trim over the heap.
void MVFFmpegReturnFreedPictureMemory(size_t pictureBytes)
{
    if (pictureBytes >= kLargeTransientBytes) {
        malloc_trim(0);
    }
}

bool MVFFmpegFileBeginsWithFLACMagic(const std::filesystem::path& file)
{
    std::error_code error;
    // Checking for a regular file first keeps the open below from blocking on a FIFO.
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
        return false;
    }
    std::ifstream input(file, std::ios::binary);
    char magic[4] = {};
    // A file shorter than four bytes fails the read, and so does not count as FLAC.
    return input.read(magic, 4) && std::string_view(magic, 4) == "fLaC";
}

// An empty candidate changes nothing. Otherwise it is taken when nothing is held yet, or when it
// is a front cover and the held picture is not. Among equals the earlier one stays: a second front
// cover does not replace the first. Callers may pass the same variable as currentType and
// resultType, because currentType is taken by value.
std::optional<MVArtworkBytes> MVFFmpegFLACPreferredArtworkData(std::optional<MVArtworkBytes> current,
    int64_t currentType, std::optional<MVArtworkBytes> candidate, int64_t candidateType, int64_t* resultType)
{
    int64_t type = currentType;
    std::optional<MVArtworkBytes> result = std::move(current);
    if (candidate && !candidate->empty()) {
        if (!result || result->empty()) {
            result = std::move(candidate);
            type = candidateType;
        } else if (candidateType == MVFFmpegFLACFrontCoverPictureType
            && currentType != MVFFmpegFLACFrontCoverPictureType) {
            result = std::move(candidate);
            type = candidateType;
        }
    }
    if (resultType != nullptr) {
        *resultType = type;
    }
    return result;
}

std::optional<MVArtworkBytes> MVFFmpegFLACImageDataFromPicturePayload(std::string_view payload, int64_t* pictureType)
{
    if (payload.size() < kPictureMinimumSize) {
        return std::nullopt;
    }
    // The type is held locally and written out only on success, so a caller's value survives a
    // malformed payload.
    const int64_t type = MVFFmpegBigEndianUInt32(bytesOf(payload));
    uint64_t offset = 4;
    // MIME type, description, then width, height, colour depth and colour count.
    if (!readLengthPrefixed(payload, offset, true, nullptr) || !readLengthPrefixed(payload, offset, true, nullptr)) {
        return std::nullopt;
    }
    if (payload.size() - offset < 16) {
        return std::nullopt;
    }
    offset += 16;
    std::string_view data;
    if (!readLengthPrefixed(payload, offset, true, &data) || data.empty()) {
        return std::nullopt;
    }
    if (pictureType != nullptr) {
        *pictureType = type;
    }
    return MVArtworkBytes(bytesOf(data), bytesOf(data) + data.size());
}

// Line breaks and other foreign characters are skipped without disturbing the bit count. For
// example, "TQ==" gives T = 19 and Q = 16, so the accumulator is 19 * 64 + 16 = 1232 with 12 bits;
// shifting right by 4 yields the byte 77, and the 4 bits left over are dropped at the padding.
MVArtworkBytes MVFFmpegBase64DecodedIgnoringUnknownCharacters(std::string_view text)
{
    MVArtworkBytes decoded;
    decoded.reserve(text.size() / 4 * 3 + 3);
    uint32_t accumulator = 0;
    int bits = 0;
    for (const char character : text) {
        int value = -1;
        if (character >= 'A' && character <= 'Z') {
            value = character - 'A';
        } else if (character >= 'a' && character <= 'z') {
            value = character - 'a' + 26;
        } else if (character >= '0' && character <= '9') {
            value = character - '0' + 52;
        } else if (character == '+') {
            value = 62;
        } else if (character == '/') {
            value = 63;
        } else if (character == '=') {
            break; // padding ends the data
        }
        if (value < 0) {
            continue;
        }
        // Old bits shift out of the top of the unsigned accumulator harmlessly, as fewer than 8
        // pending bits are carried over between characters.
        accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            decoded.push_back(static_cast<uint8_t>((accumulator >> bits) & 0xFF));
        }
    }
    return decoded;
}

std::optional<MVArtworkBytes> MVFFmpegFLACImageDataFromBase64PictureString(
    const std::optional<std::string>& text, int64_t* pictureType)
{
    const std::optional<std::string> trimmed = MVFFmpegTrimmedMetadataString(text);
    if (!trimmed || trimmed->empty()) {
        return std::nullopt;
    }
    const MVArtworkBytes decoded = MVFFmpegBase64DecodedIgnoringUnknownCharacters(*trimmed);
    if (decoded.empty()) {
        return std::nullopt;
    }
    return MVFFmpegFLACImageDataFromPicturePayload(
        std::string_view(reinterpret_cast<const char*>(decoded.data()), decoded.size()), pictureType);
}

std::optional<MVArtworkBytes> MVFFmpegFLACArtworkDataFromVorbisCommentBlock(std::string_view payload)
{
    // The smallest block has a 4-byte vendor length and a 4-byte comment count.
    if (payload.size() < 8) {
        return std::nullopt;
    }
    uint64_t offset = 0;
    // Lengths in a Vorbis comment are little-endian, unlike those in the picture payload, hence
    // the false here.
    if (!readLengthPrefixed(payload, offset, false, nullptr) || payload.size() - offset < 4) {
        return std::nullopt;
    }
    const uint32_t commentCount = MVFFmpegLittleEndianUInt32(bytesOf(payload) + offset);
    offset += 4;
    std::optional<MVArtworkBytes> best;
    int64_t bestType = -1;
    for (uint32_t index = 0; index < commentCount; ++index) {
        std::string_view comment;
        if (!readLengthPrefixed(payload, offset, false, &comment)) {
            // A comment that runs past the end stops the loop but keeps what was found. This also
            // bounds an inflated count, since each comment uses at least 4 bytes.
            break;
        }
        if (!MVTextIsValidUTF8(comment)) {
            continue;
        }
        const size_t equals = comment.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            continue;
        }
        // Tag names are compared in upper case, so "coverart" matches as well.
        const std::string key = MVTextUppercase(comment.substr(0, equals));
        const std::string value(comment.substr(equals + 1));
        if (value.empty()) {
            continue;
        }
        std::optional<MVArtworkBytes> candidate;
        int64_t candidateType = -1;
        if (key == "METADATA_BLOCK_PICTURE") {
            candidate = MVFFmpegFLACImageDataFromBase64PictureString(value, &candidateType);
        } else if (key == "COVERART") {
            // This tag holds the bare image without a picture header, so no type can be read and
            // it is ranked as a front cover.
            candidate = MVFFmpegBase64DecodedIgnoringUnknownCharacters(value);
            candidateType = MVFFmpegFLACFrontCoverPictureType;
        } else {
            continue;
        }
        best = MVFFmpegFLACPreferredArtworkData(
            std::move(best), bestType, std::move(candidate), candidateType, &bestType);
    }
    return best;
}

// Walks the metadata blocks from the start of the file and stops at the last block, at the first
// front cover, or where the file is cut short, returning the best picture so far.
std::optional<MVArtworkBytes> MVFFmpegFLACFallbackArtworkDataForURL(const std::filesystem::path& file)
{
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    const uint64_t fileSize = std::filesystem::file_size(file, error);
    // Eight bytes cover the magic and one block header; this also keeps fileSize - position from
    // wrapping on the first pass.
    if (error || fileSize < 8) {
        return std::nullopt;
    }
    std::ifstream input(file, std::ios::binary);
    char magic[4] = {};
    if (!input.read(magic, 4) || std::string_view(magic, 4) != "fLaC") {
        return std::nullopt;
    }

    uint64_t position = 4;
    std::optional<MVArtworkBytes> best;
    int64_t bestType = -1;
    std::string body;
    while (true) {
        if (fileSize - position < 4) {
            break;
        }
        uint8_t header[4] = {};
        if (!input.read(reinterpret_cast<char*>(header), 4)) {
            break;
        }
        position += 4;
        // The top bit marks the last block and the other seven give the type: 0x84 is a final
        // block of type 4. The length is big-endian, so 00 01 2C means 300 bytes.
        const bool last = (header[0] & 0x80) != 0;
        const uint8_t type = header[0] & 0x7F;
        const uint64_t length = (uint64_t{header[1]} << 16) | (uint64_t{header[2]} << 8) | uint64_t{header[3]};
        if (fileSize - position < length) {
            break; // a truncated block ends the walk
        }
        if ((type == kBlockTypePicture || type == kBlockTypeVorbisComment) && length <= MVFFmpegArtworkMaximumBytes) {
            // At most 16 MiB: the length field has 24 bits, and the file holds that much.
            body.resize(static_cast<size_t>(length));
            if (!input.read(body.data(), static_cast<std::streamsize>(length))) {
                break;
            }
            std::optional<MVArtworkBytes> candidate;
            int64_t candidateType = -1;
            if (type == kBlockTypePicture) {
                candidate = MVFFmpegFLACImageDataFromPicturePayload(body, &candidateType);
            } else {
                candidate = MVFFmpegFLACArtworkDataFromVorbisCommentBlock(body);
                // Any picture from a comment block is ranked as a front cover here, whatever type
                // its payload stated, so it can replace an earlier picture of another type and end
                // the walk.
                candidateType = MVFFmpegFLACFrontCoverPictureType;
            }
            best = MVFFmpegFLACPreferredArtworkData(
                std::move(best), bestType, std::move(candidate), candidateType, &bestType);
        } else if (!input.seekg(static_cast<std::streamoff>(length), std::ios::cur)) {
            break;
        }
        // Either branch above has moved the stream by length, so position follows it; the
        // truncation check keeps it within fileSize.
        position += length;
        // Later blocks could not displace a front cover, so reading them would be wasted.
        if (bestType == MVFFmpegFLACFrontCoverPictureType && best && !best->empty()) {
            break;
        }
        if (last) {
            break;
        }
    }
    return best;
}

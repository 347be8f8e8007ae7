#include "media/MVFFmpegOggPictureHiding.h"
#include "platform/MVReadAt.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Named apart: the media files are compiled in unity batches.
namespace ogg_hiding {

// More pages and packets than the header packets of any file span: past them the walk gives up.
constexpr size_t kMaximumPages = size_t{1} << 20;
constexpr size_t kMaximumPackets = 65536;
constexpr uint32_t kMaximumComments = 65536;
// A comment other than a picture this long ends what is shown of the comments too: no tag is
// read past its first 16 KB anyway.
constexpr uint32_t kMaximumShownCommentBytes = 1u << 20;
// Pictures shown to every reader, whatever its budget: the rest of the packet after a hidden
// picture is lost with it (tags such as the replay gain may follow), so a file with ordinary
// covers reads as it is for every reader, and one with more costs at most this beyond the budget.
constexpr size_t kPictureBytesAlwaysShown = size_t{4} << 20;
constexpr std::string_view kPictureCommentName = "METADATA_BLOCK_PICTURE=";
constexpr uint8_t kFLACPictureBlock = 6;
constexpr int kPageHeaderBytes = 27;
constexpr uint8_t kFullSegment = 255;

uint32_t littleEndian32(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
}

struct Page {
    int64_t offset = 0;
    int64_t dataOffset = 0;
    int64_t dataBytes = 0;
    uint8_t lastSegment = 0;
    bool granuleUnset = false;
};

// A run of a packet's bytes inside one page.
struct Piece {
    int64_t packetOffset = 0;
    int64_t fileOffset = 0;
    int64_t length = 0;
    size_t page = 0;
};

struct Packet {
    int64_t bytes = 0;
    std::vector<Piece> pieces;
    size_t endPage = 0;
};

// `size` bytes of `packet` from `offset`, read where its pages put them.
bool readPacket(int descriptor, const Packet& packet, int64_t offset, uint8_t* bytes, size_t size)
{
    if (offset < 0 || offset + static_cast<int64_t>(size) > packet.bytes) {
        return false;
    }
    auto piece = std::upper_bound(packet.pieces.begin(), packet.pieces.end(), offset,
        [](int64_t value, const Piece& candidate) { return value < candidate.packetOffset; });
    if (piece == packet.pieces.begin()) {
        return false;
    }
    --piece;
    while (size > 0 && piece != packet.pieces.end()) {
        const int64_t within = offset - piece->packetOffset;
        const size_t count = static_cast<size_t>(std::min<int64_t>(piece->length - within, static_cast<int64_t>(size)));
        if (count > 0 && !MVReadExactlyAt(descriptor, piece->fileOffset + within, bytes, count)) {
            return false;
        }
        bytes += count;
        size -= count;
        offset += static_cast<int64_t>(count);
        ++piece;
    }
    return size == 0;
}

// The page of `packet` that holds its byte at `offset`.
size_t pageHolding(const Packet& packet, int64_t offset)
{
    for (const Piece& piece : packet.pieces) {
        if (offset < piece.packetOffset + piece.length) {
            return piece.page;
        }
    }
    return packet.endPage;
}

enum class Codec { vorbis, opus, flac };

// Where the hidden bytes begin (a packet and the offset in it) and the packet they end with.
struct HiddenRun {
    size_t firstPacket = 0;
    int64_t offset = 0;
    size_t lastPacket = 0;
};

// The first comment of a Vorbis or Opus comment packet past what is shown: a picture over what
// is left of `budget` (its size as decoded from base64), or any other comment too long to keep.
// A comment running past the end of a packet cut short by the end of the file is hidden too.
std::optional<HiddenRun> hiddenComments(
    int descriptor, const Packet& comments, Codec codec, size_t budget, bool cutShort)
{
    int64_t cursor = codec == Codec::vorbis ? 7 : 8;
    std::array<uint8_t, 4> number{};
    if (!readPacket(descriptor, comments, cursor, number.data(), number.size())) {
        return std::nullopt;
    }
    cursor += 4 + int64_t{littleEndian32(number.data())};
    if (!readPacket(descriptor, comments, cursor, number.data(), number.size())) {
        return std::nullopt;
    }
    const uint32_t count = std::min(littleEndian32(number.data()), kMaximumComments);
    cursor += 4;
    for (uint32_t index = 0; index < count; ++index) {
        if (!readPacket(descriptor, comments, cursor, number.data(), number.size())) {
            return std::nullopt;
        }
        const uint32_t length = littleEndian32(number.data());
        if (cursor + 4 + int64_t{length} > comments.bytes) {
            // FFmpeg stops at a comment that runs past the packet too
            return cutShort ? std::optional<HiddenRun>(HiddenRun{1, cursor, 1}) : std::nullopt;
        }
        std::array<char, kPictureCommentName.size()> name{};
        bool picture = length >= name.size()
            && readPacket(descriptor, comments, cursor + 4, reinterpret_cast<uint8_t*>(name.data()), name.size())
            && std::equal(name.begin(), name.end(), kPictureCommentName.begin(),
                [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
        if (picture) {
            const size_t decoded = (length - name.size()) / 4 * 3;
            if (decoded > budget) {
                return HiddenRun{1, cursor, 1};
            }
            budget -= decoded;
        } else if (length > kMaximumShownCommentBytes) {
            return HiddenRun{1, cursor, 1};
        }
        cursor += 4 + int64_t{length};
    }
    return std::nullopt;
}

// The PICTURE packets of FLAC in Ogg from the first over what is left of `budget` to the
// next packet of another kind.
std::optional<HiddenRun> hiddenFLACPictures(
    int descriptor, const std::vector<Packet>& packets, size_t headerPackets, size_t budget)
{
    std::optional<HiddenRun> run;
    for (size_t index = 1; index < headerPackets; ++index) {
        uint8_t type = 0;
        if (!readPacket(descriptor, packets[index], 0, &type, 1)) {
            return std::nullopt;
        }
        const bool picture = (type & 0x7F) == kFLACPictureBlock;
        if (run) {
            if (!picture) {
                break;
            }
            run->lastPacket = index;
            continue;
        }
        if (picture) {
            const size_t bytes = static_cast<size_t>(std::max<int64_t>(packets[index].bytes - 4, 0));
            if (bytes > budget) {
                run = HiddenRun{index, 0, index};
            } else {
                budget -= bytes;
            }
        }
    }
    return run;
}

std::optional<MVFFmpegOggPictureHiding> hide(int descriptor, size_t budget)
{
    struct stat attributes { };
    if (descriptor < 0 || ::fstat(descriptor, &attributes) != 0 || !S_ISREG(attributes.st_mode)) {
        return std::nullopt;
    }
    const int64_t fileSize = attributes.st_size;
    std::vector<Page> pages;
    std::vector<Packet> packets(1);
    uint32_t serial = 0;
    std::optional<Codec> codec;
    size_t headerPackets = 0;
    int64_t position = 0;
    // A file that ends inside its header packets (a download cut short): FFmpeg would gather
    // the packet up to the end of the file before failing.
    bool truncated = false;
    while (headerPackets == 0) {
        std::array<uint8_t, kPageHeaderBytes + 255> header{};
        if (!pages.empty() && position + kPageHeaderBytes > fileSize) {
            truncated = true;
            break;
        }
        if (pages.size() >= kMaximumPages || packets.size() > kMaximumPackets
            || !MVReadExactlyAt(descriptor, position, header.data(), kPageHeaderBytes)
            || std::memcmp(header.data(), "OggS", 4) != 0 || header[4] != 0) {
            return std::nullopt;
        }
        if (pages.empty()) {
            if ((header[5] & 0x02) == 0) {
                return std::nullopt;
            }
            serial = littleEndian32(header.data() + 14);
        } else if (littleEndian32(header.data() + 14) != serial) {
            return std::nullopt; // several streams: left as they are
        }
        const int segments = header[26];
        if (position + kPageHeaderBytes + segments > fileSize) {
            truncated = !pages.empty();
            break;
        }
        if (!MVReadExactlyAt(descriptor, position + kPageHeaderBytes, header.data() + kPageHeaderBytes,
                static_cast<size_t>(segments))) {
            return std::nullopt;
        }
        Page page;
        page.offset = position;
        page.dataOffset = position + kPageHeaderBytes + segments;
        page.dataBytes = std::accumulate(
            header.begin() + kPageHeaderBytes, header.begin() + kPageHeaderBytes + segments, int64_t{0});
        if (page.dataOffset + page.dataBytes > fileSize) {
            truncated = !pages.empty();
            break;
        }
        page.lastSegment = segments > 0 ? header[kPageHeaderBytes + segments - 1] : 0;
        page.granuleUnset = std::all_of(header.begin() + 6, header.begin() + 14, [](uint8_t b) { return b == 0xFF; });
        const size_t pageIndex = pages.size();
        int64_t within = 0;
        for (int segment = 0; segment < segments && headerPackets == 0; ++segment) {
            const uint8_t length = header[kPageHeaderBytes + segment];
            Packet& packet = packets.back();
            if (length > 0) {
                if (!packet.pieces.empty() && packet.pieces.back().page == pageIndex) {
                    packet.pieces.back().length += length;
                } else {
                    packet.pieces.push_back({packet.bytes, page.dataOffset + within, length, pageIndex});
                }
            }
            packet.bytes += length;
            within += length;
            if (length == kFullSegment) {
                continue;
            }
            packet.endPage = pageIndex;
            if (packets.size() == 1) {
                std::array<char, 8> signature{};
                if (!readPacket(descriptor, packet, 0, reinterpret_cast<uint8_t*>(signature.data()),
                        std::min<size_t>(signature.size(), static_cast<size_t>(packet.bytes)))) {
                    return std::nullopt;
                }
                const std::string_view start(signature.data(), signature.size());
                if (start.starts_with("\x01vorbis")) {
                    codec = Codec::vorbis;
                } else if (start.starts_with("OpusHead")) {
                    codec = Codec::opus;
                } else if (start.starts_with("\x7f"
                                             "FLAC")) {
                    codec = Codec::flac;
                } else {
                    return std::nullopt;
                }
            } else if (*codec != Codec::flac) {
                headerPackets = 2; // the identification and the comments: what may hold pictures
            } else {
                uint8_t type = 0;
                if (!readPacket(descriptor, packet, 0, &type, 1)) {
                    return std::nullopt;
                }
                if ((type & 0x80) != 0) {
                    headerPackets = packets.size();
                }
            }
            packets.emplace_back();
        }
        pages.push_back(page);
        position = page.dataOffset + page.dataBytes;
    }

    if (truncated) {
        if (!codec || packets.size() < 2 || packets.back().bytes == 0) {
            return std::nullopt;
        }
        packets.back().endPage = pages.size() - 1;
        headerPackets = packets.size();
    } else if (!codec) {
        return std::nullopt;
    }
    budget = std::max(budget, kPictureBytesAlwaysShown);
    const std::optional<HiddenRun> run = *codec == Codec::flac
        ? hiddenFLACPictures(descriptor, packets, headerPackets, budget)
        : hiddenComments(descriptor, packets[1], *codec, budget, truncated && packets.size() == 2);
    if (!run) {
        return std::nullopt;
    }
    const size_t cutPage = pageHolding(packets[run->firstPacket], run->offset);
    const size_t endPage = packets[run->lastPacket].endPage;
    // Hidden to the end of a file cut short in what is hidden.
    const bool toEnd = truncated && run->lastPacket == packets.size() - 1;
    if (!toEnd && cutPage >= endPage) {
        return std::nullopt; // what would be hidden lies in one page: FFmpeg reads no more than that
    }
    const Page& cut = pages[cutPage];
    MVFFmpegOggPictureHiding hiding;
    int64_t shownEnd = cut.dataOffset + cut.dataBytes;
    if (cut.lastSegment == kFullSegment) {
        // The packet going on past this page ends with it: its last segment emptied, the page
        // now ends a packet (its granule the headers' 0) and its checksum is written anew.
        shownEnd -= kFullSegment;
        std::vector<uint8_t> bytes(static_cast<size_t>(shownEnd - cut.offset));
        if (!MVReadExactlyAt(descriptor, cut.offset, bytes.data(), bytes.size())) {
            return std::nullopt;
        }
        const size_t lastSegment = static_cast<size_t>(cut.dataOffset - cut.offset - 1);
        bytes[lastSegment] = 0;
        if (cut.granuleUnset) {
            std::fill(bytes.begin() + 6, bytes.begin() + 14, uint8_t{0});
            hiding.patches.push_back({cut.offset + 6, std::string(8, '\0')});
        }
        std::fill(bytes.begin() + 22, bytes.begin() + 26, uint8_t{0});
        const uint32_t checksum = MVFFmpegOggChecksum(bytes.data(), bytes.size());
        hiding.patches.push_back({cut.offset + 22,
            {static_cast<char>(checksum), static_cast<char>(checksum >> 8), static_cast<char>(checksum >> 16),
                static_cast<char>(checksum >> 24)}});
        hiding.patches.push_back({cut.dataOffset - 1, std::string(1, '\0')});
    }
    hiding.hidden = {shownEnd, (toEnd ? fileSize : pages[endPage].offset) - shownEnd};
    return hiding;
}

} // namespace ogg_hiding
} // namespace

std::optional<MVFFmpegOggPictureHiding> MVFFmpegOggHidingPictures(int descriptor, size_t pictureByteBudget)
{
    return ogg_hiding::hide(descriptor, pictureByteBudget);
}

uint32_t MVFFmpegOggChecksum(const uint8_t* bytes, size_t size)
{
    // CRC-32 of polynomial 0x04C11DB7, most significant bit first, no reflection or final xor.
    static const std::array<uint32_t, 256> kTable = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t index = 0; index < 256; ++index) {
            uint32_t value = index << 24;
            for (int bit = 0; bit < 8; ++bit) {
                value = (value & 0x80000000u) != 0 ? (value << 1) ^ 0x04C11DB7u : value << 1;
            }
            table[index] = value;
        }
        return table;
    }();
    uint32_t checksum = 0;
    for (size_t index = 0; index < size; ++index) {
        checksum = (checksum << 8) ^ kTable[((checksum >> 24) ^ bytes[index]) & 0xFF];
    }
    return checksum;
}

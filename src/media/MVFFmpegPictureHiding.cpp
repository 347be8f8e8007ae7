#include "media/MVFFmpegPictureHiding.h"

#include "media/MVFFmpegMetadataLookup.h"
#include "platform/MVReadAt.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Named apart: the media files are compiled in unity batches.
namespace picture_hiding {

constexpr uint8_t kFLACPictureBlock = 6;
constexpr uint8_t kFLACPaddingBlock = 1;
constexpr uint8_t kFLACInvalidBlock = 127;
constexpr uint8_t kFLACLastBlockFlag = 0x80;
// More metadata blocks than any encoder writes: past them the walk gives up.
constexpr int kMaximumFLACBlocks = 65536;
// More frames, atoms in all and deeper nesting than a real file has on the way to its pictures.
constexpr int kMaximumAtoms = 65536;
constexpr int kMaximumAtomDepth = 8;
// What FFmpeg is shown of a long ID3v2 text frame: its encoding byte and four times the bytes
// of tag text any reader keeps (MVFFmpegMetadataTextMaximumBytes). Whatever the encoding (one
// or two bytes a character, or UTF-8), that decodes to more than the bound keeps, so every
// reader's bounded text is the one it would cut out of the whole frame.
constexpr int64_t kShownTextFrameBytes = 1 + 4 * static_cast<int64_t>(MVFFmpegMetadataTextMaximumBytes);
// An iTunes "data" item: size, type, data type, locale, then the picture.
constexpr int64_t kDataItemHeaderBytes = 16;

uint32_t bigEndian32(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
}

std::string bigEndianBytes32(uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
        static_cast<char>(value)};
}

bool isFrameIdentifier(const uint8_t* bytes, size_t length)
{
    return std::all_of(
        bytes, bytes + length, [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

int64_t synchsafe(const uint8_t* bytes, int count)
{
    int64_t value = 0;
    for (int index = 0; index < count; ++index) {
        value = (value << 7) | (bytes[index] & 0x7F);
    }
    return value;
}

// The frames FFmpeg decodes as text, in full, whatever their length.
bool isTextFrame(std::string_view identifier, int version)
{
    if (identifier.front() == 'T') {
        return true; // TXXX (TXX) included
    }
    return version == 2 ? identifier == "COM" || identifier == "ULT" : identifier == "COMM" || identifier == "USLT";
}

// A frame size as the header of a tag of `version` writes it.
std::string id3FrameSize(int64_t size, int version)
{
    if (version == 2) {
        return {static_cast<char>(size >> 16), static_cast<char>(size >> 8), static_cast<char>(size)};
    }
    if (version == 3) {
        return bigEndianBytes32(static_cast<uint32_t>(size));
    }
    return {static_cast<char>((size >> 21) & 0x7F), static_cast<char>((size >> 14) & 0x7F),
        static_cast<char>((size >> 7) & 0x7F), static_cast<char>(size & 0x7F)};
}

bool frameIdentifierAt(int descriptor, int64_t offset)
{
    std::array<uint8_t, 4> identifier{};
    return MVReadExactlyAt(descriptor, offset, identifier.data(), identifier.size())
        && isFrameIdentifier(identifier.data(), identifier.size());
}

// Frames besides pictures that FFmpeg copies whole into memory at the open: general objects
// and private data.
bool isHeldWholeFrame(std::string_view identifier, int version)
{
    return version == 2 ? identifier == "GEO" : identifier == "GEOB" || identifier == "PRIV";
}

// The frames whose text begins with a description ended like any string of its encoding.
bool isDescribedTextFrame(std::string_view identifier, int version)
{
    return version == 2 ? identifier == "TXX" || identifier == "COM" || identifier == "ULT"
                        : identifier == "TXXX" || identifier == "COMM" || identifier == "USLT";
}

// A frame header of `version`: its name, size and no flags.
std::string id3FrameHeader(std::string_view identifier, int64_t size, int version)
{
    std::string header(identifier);
    header += id3FrameSize(size, version);
    header.resize(version == 2 ? 6 : 10, '\0');
    return header;
}

// The header that hides `size` bytes of frame content from FFmpeg: a name it does not know.
std::string skippedFrameHeader(int64_t size, int version)
{
    return id3FrameHeader(std::string(version == 2 ? 3 : 4, 'X'), size, version);
}

// Where a string of `encoding` that starts at `start` ends (just past its terminator), found
// before `end`; -1 when it runs to `end`. UTF-16 with a byte-order mark has the mark first.
int64_t endOfID3String(int descriptor, uint8_t encoding, int64_t start, int64_t end)
{
    const bool wide = encoding == 1 || encoding == 2;
    int64_t position = start + (encoding == 1 ? 2 : 0);
    std::array<uint8_t, 65536> chunk{};
    while (position < end) {
        const size_t count = static_cast<size_t>(std::min<int64_t>(end - position, chunk.size()));
        if (!MVReadExactlyAt(descriptor, position, chunk.data(), count)) {
            return -1;
        }
        if (!wide) {
            const void* zero = std::memchr(chunk.data(), 0, count);
            if (zero != nullptr) {
                return position + (static_cast<const uint8_t*>(zero) - chunk.data()) + 1;
            }
        } else {
            for (size_t index = 0; index + 1 < count; index += 2) {
                if (chunk[index] == 0 && chunk[index + 1] == 0) {
                    return position + static_cast<int64_t>(index) + 2;
                }
            }
        }
        position += static_cast<int64_t>(count & ~size_t{1}); // chunks stay even for UTF-16
    }
    return -1;
}

// Of the `count` bytes of a string of `encoding` read into `bytes` (one more readable after
// them), as many as end on a whole character.
size_t wholeCharacterBytes(const uint8_t* bytes, size_t count, uint8_t encoding, bool bigEndian)
{
    if (encoding == 3) {
        while (count > 0 && (bytes[count] & 0xC0) == 0x80) {
            --count;
        }
        return count;
    }
    if (encoding == 1 || encoding == 2) {
        count &= ~size_t{1};
        if (count >= 2) {
            // A surrogate pair is not split: drop a lone first half.
            const uint8_t high = bigEndian ? bytes[count - 2] : bytes[count - 1];
            if (high >= 0xD8 && high <= 0xDB) {
                count -= 2;
            }
        }
    }
    return count;
}

// A description (TXXX, COMM, USLT) too long for the shown part of its frame would leave the
// value after it unread: the frame is then shown as a skipped frame up to a new frame of its
// name just before the value, holding the description's start. Its value is cut like a long
// text frame's. Nothing is shown when the description runs to the frame's end (FFmpeg then
// reads no value either) or the frame does not add up.
bool keepValueAfterLongDescription(int descriptor, std::string_view identifier, int version, int64_t position,
    int64_t length, std::vector<MVFFmpegBytePatch>& patches)
{
    const int64_t headerBytes = version == 2 ? 6 : 10;
    const int64_t content = position + headerBytes;
    const int64_t end = content + length;
    const bool hasLanguage = identifier.front() != 'T';
    const int64_t description = content + 1 + (hasLanguage ? 3 : 0);
    std::array<uint8_t, 4> lead{};
    if (!MVReadExactlyAt(descriptor, content, lead.data(), lead.size()) || lead[0] > 3) {
        return false;
    }
    const uint8_t encoding = lead[0];
    const int64_t value = endOfID3String(descriptor, encoding, description, end);
    if (value < 0 || value <= content + kShownTextFrameBytes) {
        return false;
    }
    const int64_t markBytes = encoding == 1 ? 2 : 0;
    const int64_t terminatorBytes = encoding == 1 || encoding == 2 ? 2 : 1;
    std::string kept(static_cast<size_t>(MVFFmpegMetadataTextMaximumBytes) + 1, '\0');
    if (!MVReadExactlyAt(descriptor, description, kept.data(), kept.size())) {
        return false;
    }
    const auto* keptBytes = reinterpret_cast<const uint8_t*>(kept.data());
    const bool littleEndian = encoding == 1 && keptBytes[0] == 0xFF && keptBytes[1] == 0xFE;
    if (encoding == 1 && !littleEndian && !(keptBytes[0] == 0xFE && keptBytes[1] == 0xFF)) {
        return false; // FFmpeg reads no value after a description without its mark
    }
    // The mark, then whole characters of the text after it.
    const size_t textBytes = wholeCharacterBytes(keptBytes + markBytes,
        MVFFmpegMetadataTextMaximumBytes - static_cast<size_t>(markBytes), encoding, !littleEndian);
    kept.resize(static_cast<size_t>(markBytes) + textBytes);
    kept.append(static_cast<size_t>(terminatorBytes), '\0');

    std::string frameLead(1, static_cast<char>(encoding));
    if (hasLanguage) {
        frameLead.append(reinterpret_cast<const char*>(lead.data()) + 1, 3);
    }
    const int64_t valueBytes = end - value;
    int64_t shownValue = std::min(valueBytes, kShownTextFrameBytes);
    if (valueBytes - shownValue < headerBytes) {
        shownValue = valueBytes;
    }
    const int64_t newFrameContent = static_cast<int64_t>(frameLead.size() + kept.size()) + shownValue;
    const int64_t newFrame = value - headerBytes - static_cast<int64_t>(frameLead.size() + kept.size());
    patches.push_back({position, skippedFrameHeader(newFrame - content, version)});
    patches.push_back({newFrame, id3FrameHeader(identifier, newFrameContent, version) + frameLead + kept});
    if (shownValue < valueBytes) {
        patches.push_back({value + shownValue, skippedFrameHeader(valueBytes - shownValue - headerBytes, version)});
    }
    return true;
}

// A chapter (CHAP, versions 3 and 4) over what is shown of a text frame: FFmpeg reads its
// element identifier and the text frames inside it whole, the others it skips. Its long text
// frames are cut as long text frames are (their sizes are plain in either version); a chapter
// whose identifier alone is that long, whose frames do not add up, or whose flags make FFmpeg
// read it through a copy is hidden whole.
void hideLongChapterParts(
    int descriptor, int64_t position, int64_t length, uint8_t formatFlags, std::vector<MVFFmpegBytePatch>& patches)
{
    const int64_t content = position + 10;
    const int64_t end = content + length;
    const int64_t identifierEnd
        = formatFlags == 0 ? endOfID3String(descriptor, 0, content, content + kShownTextFrameBytes) : -1;
    std::vector<MVFFmpegBytePatch> cuts;
    bool whole = identifierEnd >= 0 && end - identifierEnd >= 16;
    int64_t frame = identifierEnd + 16;
    for (int count = 0; whole && count < kMaximumAtoms && end - frame > 10; ++count) {
        std::array<uint8_t, 10> header{};
        if (!MVReadExactlyAt(descriptor, frame, header.data(), header.size())) {
            whole = false;
            break;
        }
        const int64_t size = bigEndian32(header.data() + 4);
        if (size > INT32_MAX || size > end - frame - 10) {
            whole = false;
            break;
        }
        if (header[0] == 'T' && size > kShownTextFrameBytes + 10) {
            cuts.push_back({frame + 4, bigEndianBytes32(static_cast<uint32_t>(kShownTextFrameBytes))});
            cuts.push_back({frame + 10 + kShownTextFrameBytes,
                std::string(4, 'X') + bigEndianBytes32(static_cast<uint32_t>(size - kShownTextFrameBytes - 10))
                    + std::string(2, '\0')});
        }
        frame += 10 + size;
    }
    if (!whole) {
        patches.push_back({position, std::string(4, 'X')});
        return;
    }
    patches.insert(patches.end(), cuts.begin(), cuts.end());
}

// The frames of one ID3v2 tag (version 2, 3 or 4) from `position` to `end`: an attached
// picture (APIC, PIC in version 2) that does not fit in `budget` gets a name FFmpeg passes over.
// A text frame longer than what is shown of one (kShownTextFrameBytes) is cut in two: the frame
// shrunk to that, the rest a frame of that name, so that FFmpeg decodes a 20 MB title's first
// 64 KB rather than all of it, byte by byte, in every reader of the file (two patches of a few
// bytes; frames whose flags FFmpeg acts on, compression or encryption, are left whole).
// General objects and private data that long are hidden as pictures are (no reader uses them),
// a chapter's long parts as kept above.
// Frame sizes are read as FFmpeg reads them, its check of version 4 sizes written the version 3
// way included; a tag whose frames FFmpeg reads through unsynchronisation is left alone.
void hideID3Frames(
    int descriptor, int version, int64_t position, int64_t end, size_t& budget, std::vector<MVFFmpegBytePatch>& patches)
{
    const int identifierBytes = version == 2 ? 3 : 4;
    const int headerBytes = version == 2 ? 6 : 10;
    for (int count = 0; count < kMaximumAtoms && position + headerBytes <= end; ++count) {
        std::array<uint8_t, 10> header{};
        if (!MVReadExactlyAt(descriptor, position, header.data(), static_cast<size_t>(headerBytes))
            || !isFrameIdentifier(header.data(), static_cast<size_t>(identifierBytes))) {
            return; // padding, or what FFmpeg does not read as a frame either
        }
        int64_t length = 0;
        if (version == 2) {
            length = (int64_t{header[3]} << 16) | (int64_t{header[4]} << 8) | header[5];
        } else {
            const int64_t raw = bigEndian32(header.data() + 4);
            length = raw;
            if (version == 4 && raw > 0x7F) {
                const int64_t safe = synchsafe(header.data() + 4, 4);
                if (raw >= end - position - headerBytes) {
                    length = safe;
                } else if (frameIdentifierAt(descriptor, position + headerBytes + safe)) {
                    length = safe;
                } else if (!frameIdentifierAt(descriptor, position + headerBytes + raw)) {
                    return;
                }
            }
        }
        if (length < 0 || length > end - position - headerBytes) {
            return;
        }
        const std::string_view identifier(reinterpret_cast<const char*>(header.data()), identifierBytes);
        const bool plain = version == 2 || header[9] == 0;
        if (identifier == (version == 2 ? "PIC" : "APIC")) {
            if (static_cast<uint64_t>(length) <= budget) {
                budget -= static_cast<size_t>(length);
            } else {
                patches.push_back({position, std::string(static_cast<size_t>(identifierBytes), 'X')});
            }
        } else if (length <= kShownTextFrameBytes + headerBytes) {
            // short enough for FFmpeg to read as it is
        } else if (isHeldWholeFrame(identifier, version)) {
            patches.push_back({position, std::string(static_cast<size_t>(identifierBytes), 'X')});
        } else if (version != 2 && identifier == "CHAP") {
            hideLongChapterParts(descriptor, position, length, header[9], patches);
        } else if (isTextFrame(identifier, version) && plain
            && !(isDescribedTextFrame(identifier, version)
                && keepValueAfterLongDescription(descriptor, identifier, version, position, length, patches))) {
            const int64_t sizeOffset = position + identifierBytes;
            patches.push_back({sizeOffset, id3FrameSize(kShownTextFrameBytes, version)});
            const int64_t rest = length - kShownTextFrameBytes - headerBytes;
            patches.push_back({position + headerBytes + kShownTextFrameBytes, skippedFrameHeader(rest, version)});
        }
        position += headerBytes + length;
    }
}

// The ID3v2 tags at the head of the file, as FFmpeg reads them at every open (one after
// another while another follows); where what follows them begins.
int64_t hideID3Pictures(int descriptor, int64_t fileSize, size_t& budget, std::vector<MVFFmpegBytePatch>& patches)
{
    int64_t position = 0;
    for (int count = 0; count < 16; ++count) {
        std::array<uint8_t, 10> head{};
        if (position + 10 > fileSize || !MVReadExactlyAt(descriptor, position, head.data(), head.size())
            || std::memcmp(head.data(), "ID3", 3) != 0 || head[3] < 2 || head[3] > 4 || head[4] == 0xFF
            || ((head[6] | head[7] | head[8] | head[9]) & 0x80) != 0) {
            break;
        }
        const int version = head[3];
        const int64_t end = std::min(fileSize, position + 10 + synchsafe(head.data() + 6, 4));
        const bool unsynchronised = (head[5] & 0x80) != 0 && version <= 3;
        const bool extended = (head[5] & 0x40) != 0 && version >= 3;
        if (!unsynchronised && !extended) {
            hideID3Frames(descriptor, version, position + 10, end, budget, patches);
        }
        position = end + (version == 4 && (head[5] & 0x10) != 0 ? 10 : 0);
    }
    return position;
}

// Whether a FLAC stream's "fLaC" begins at `start`.
bool flacBeginsAt(int descriptor, int64_t start, int64_t fileSize)
{
    std::array<char, 4> magic{};
    return start + 4 <= fileSize && MVReadExactlyAt(descriptor, start, magic.data(), magic.size())
        && std::string_view(magic.data(), magic.size()) == "fLaC";
}

void hideFLACPictures(
    int descriptor, int64_t start, int64_t fileSize, size_t& budget, std::vector<MVFFmpegBytePatch>& patches)
{
    int64_t position = start + 4;
    for (int count = 0; count < kMaximumFLACBlocks && position + 4 <= fileSize; ++count) {
        std::array<uint8_t, 4> header{};
        if (!MVReadExactlyAt(descriptor, position, header.data(), header.size())) {
            break;
        }
        const uint8_t type = header[0] & 0x7F;
        const size_t length = (size_t{header[1]} << 16) | (size_t{header[2]} << 8) | size_t{header[3]};
        if (type == kFLACInvalidBlock) {
            break;
        }
        if (type == kFLACPictureBlock) {
            if (length <= budget) {
                budget -= length;
            } else {
                const char padding = static_cast<char>((header[0] & kFLACLastBlockFlag) | kFLACPaddingBlock);
                patches.push_back({position, std::string(1, padding)});
            }
        }
        if ((header[0] & kFLACLastBlockFlag) != 0) {
            break;
        }
        position += 4 + static_cast<int64_t>(length);
    }
}

struct Atom {
    int64_t offset = 0;
    int64_t size = 0;
    int64_t headerSize = 8;
    std::string type;
};

// The atom at `offset` inside a parent that ends at `end`; none when it does not fit.
std::optional<Atom> readAtom(int descriptor, int64_t offset, int64_t end)
{
    std::array<uint8_t, 16> header{};
    if (offset + 8 > end || !MVReadExactlyAt(descriptor, offset, header.data(), 8)) {
        return std::nullopt;
    }
    Atom atom;
    atom.offset = offset;
    atom.type.assign(reinterpret_cast<const char*>(header.data() + 4), 4);
    const uint32_t size32 = bigEndian32(header.data());
    if (size32 == 1) {
        if (offset + 16 > end || !MVReadExactlyAt(descriptor, offset + 8, header.data() + 8, 8)) {
            return std::nullopt;
        }
        const uint64_t size64 = (uint64_t{bigEndian32(header.data() + 8)} << 32) | bigEndian32(header.data() + 12);
        if (size64 > static_cast<uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        atom.size = static_cast<int64_t>(size64);
        atom.headerSize = 16;
    } else if (size32 == 0) {
        atom.size = end - offset; // to the end of what holds it
    } else {
        atom.size = size32;
    }
    if (atom.size < atom.headerSize || atom.size > end - offset) {
        return std::nullopt;
    }
    return atom;
}

// Hides the pictures of a "covr" item that do not fit in `budget`. The item is cut into
// atoms that follow each other: "covr" atoms around the pictures kept and "free" atoms over
// those hidden, each header laid over bytes FFmpeg no longer reads (the item's own header, or
// the last eight bytes of a hidden picture). An item that cannot be cut so (64-bit sizes, or
// entries that do not add up to it) is hidden whole when it holds a picture too many.
void hideCovers(
    int descriptor, const Atom& covers, int& atomsLeft, size_t& budget, std::vector<MVFFmpegBytePatch>& patches)
{
    struct Run {
        int64_t start = 0;
        int64_t end = 0;
        bool shown = true;
    };
    const int64_t end = covers.offset + covers.size;
    std::vector<Run> runs;
    bool anyHidden = false;
    bool cuttable = covers.headerSize == 8;
    int64_t position = covers.offset + covers.headerSize;
    for (; atomsLeft > 0 && position < end; --atomsLeft) {
        const std::optional<Atom> item = readAtom(descriptor, position, end);
        if (!item) {
            cuttable = false;
            break;
        }
        bool shown = true;
        if (item->type == "data") {
            const int64_t pictureBytes = item->size - kDataItemHeaderBytes;
            shown = pictureBytes >= 0 && static_cast<uint64_t>(pictureBytes) <= budget;
            if (shown) {
                budget -= static_cast<size_t>(pictureBytes);
            }
        }
        if (!shown) {
            anyHidden = true;
            // Its last eight bytes may carry the header of what follows.
            cuttable = cuttable && item->headerSize == 8 && item->size >= 16;
        }
        if (!runs.empty() && runs.back().shown == shown) {
            runs.back().end = position + item->size;
        } else {
            runs.push_back({position, position + item->size, shown});
        }
        position += item->size;
    }
    if (!anyHidden) {
        return;
    }
    if (!cuttable || position != end) {
        patches.push_back({covers.offset + 4, "free"});
        return;
    }
    // Where each run's atom begins: the first at the item's own header; a shown run after a
    // hidden one eight bytes before its first picture; a hidden one at its first picture.
    std::vector<int64_t> starts;
    for (size_t index = 0; index < runs.size(); ++index) {
        starts.push_back(index == 0 ? covers.offset : runs[index].shown ? runs[index].start - 8 : runs[index].start);
    }
    for (size_t index = 0; index < runs.size(); ++index) {
        const int64_t atomEnd = index + 1 < runs.size() ? starts[index + 1] : end;
        patches.push_back({starts[index],
            bigEndianBytes32(static_cast<uint32_t>(atomEnd - starts[index])) + (runs[index].shown ? "covr" : "free")});
    }
}

void walkAtoms(int descriptor, int64_t start, int64_t end, int depth, int& atomsLeft, size_t& budget,
    std::vector<MVFFmpegBytePatch>& patches)
{
    if (depth > kMaximumAtomDepth) {
        return;
    }
    int64_t position = start;
    for (; atomsLeft > 0 && position < end; --atomsLeft) {
        const std::optional<Atom> atom = readAtom(descriptor, position, end);
        if (!atom) {
            return;
        }
        const int64_t contentStart = atom->offset + atom->headerSize;
        const int64_t contentEnd = atom->offset + atom->size;
        if (atom->type == "moov" || atom->type == "trak" || atom->type == "udta" || atom->type == "ilst") {
            walkAtoms(descriptor, contentStart, contentEnd, depth + 1, atomsLeft, budget, patches);
        } else if (atom->type == "meta") {
            // An MP4 "meta" is a full box (version and flags first); a QuickTime one is not.
            std::array<uint8_t, 4> first{};
            const bool fullBox = MVReadExactlyAt(descriptor, contentStart, first.data(), first.size())
                && bigEndian32(first.data()) == 0;
            walkAtoms(descriptor, contentStart + (fullBox ? 4 : 0), contentEnd, depth + 1, atomsLeft, budget, patches);
        } else if (atom->type == "covr") {
            hideCovers(descriptor, *atom, atomsLeft, budget, patches);
        }
        position = contentEnd;
    }
}

// Matroska (EBML) element IDs on the way to the attachments.
constexpr uint32_t kEBMLHeaderID = 0x1A45DFA3;
constexpr uint32_t kSegmentID = 0x18538067;
constexpr uint32_t kSeekHeadID = 0x114D9B74;
constexpr uint32_t kSeekID = 0x4DBB;
constexpr uint32_t kSeekIDID = 0x53AB;
constexpr uint32_t kSeekPositionID = 0x53AC;
constexpr uint32_t kClusterID = 0x1F43B675;
constexpr uint32_t kAttachmentsID = 0x1941A469;
constexpr uint32_t kAttachedFileID = 0x61A7;
constexpr uint8_t kVoidID = 0xEC;

struct Element {
    int64_t offset = 0;
    uint32_t id = 0;
    int idBytes = 0;
    int64_t size = -1; // -1: unknown
    int sizeBytes = 0;
    int64_t dataStart = 0;
};

// Bytes of an EBML number whose first byte is `first`, 0 when it is not one.
int vintLength(uint8_t first, int maximum)
{
    for (int length = 1; length <= maximum; ++length) {
        if ((first & (0x80 >> (length - 1))) != 0) {
            return length;
        }
    }
    return 0;
}

// The element at `offset` inside a parent that ends at `end`; none when it does not fit.
std::optional<Element> readElement(int descriptor, int64_t offset, int64_t end)
{
    std::array<uint8_t, 12> bytes{};
    const size_t available = static_cast<size_t>(std::min<int64_t>(end - offset, 12));
    if (available < 2 || !MVReadExactlyAt(descriptor, offset, bytes.data(), available)) {
        return std::nullopt;
    }
    Element element;
    element.offset = offset;
    element.idBytes = vintLength(bytes[0], 4);
    if (element.idBytes == 0 || static_cast<size_t>(element.idBytes) >= available) {
        return std::nullopt;
    }
    for (int index = 0; index < element.idBytes; ++index) {
        element.id = (element.id << 8) | bytes[static_cast<size_t>(index)];
    }
    const uint8_t first = bytes[static_cast<size_t>(element.idBytes)];
    element.sizeBytes = vintLength(first, 8);
    if (element.sizeBytes == 0 || static_cast<size_t>(element.idBytes + element.sizeBytes) > available) {
        return std::nullopt;
    }
    uint64_t size = first & (0xFF >> element.sizeBytes);
    bool allOnes = size == (0xFFu >> element.sizeBytes);
    for (int index = 1; index < element.sizeBytes; ++index) {
        const uint8_t next = bytes[static_cast<size_t>(element.idBytes + index)];
        size = (size << 8) | next;
        allOnes = allOnes && next == 0xFF;
    }
    element.dataStart = offset + element.idBytes + element.sizeBytes;
    if (!allOnes) {
        if (size > static_cast<uint64_t>(end - element.dataStart)) {
            return std::nullopt;
        }
        element.size = static_cast<int64_t>(size);
    }
    return element;
}

// An EBML size of `value` written in `length` bytes.
std::string ebmlSize(uint64_t value, int length)
{
    std::string bytes(static_cast<size_t>(length), '\0');
    for (int index = length - 1; index >= 0; --index) {
        bytes[static_cast<size_t>(index)] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    bytes[0] = static_cast<char>(static_cast<uint8_t>(bytes[0]) | (0x80 >> (length - 1)));
    return bytes;
}

// The attached files of an Attachments element that do not fit in `budget` become Void
// elements of the same length (the size written one byte longer for the shorter name).
void hideAttachments(
    int descriptor, const Element& attachments, size_t& budget, std::vector<MVFFmpegBytePatch>& patches)
{
    const int64_t end = attachments.dataStart + attachments.size;
    int64_t position = attachments.dataStart;
    for (int count = 0; count < kMaximumAtoms && position < end; ++count) {
        const std::optional<Element> file = readElement(descriptor, position, end);
        if (!file || file->size < 0) {
            return;
        }
        if (file->id == kAttachedFileID) {
            if (static_cast<uint64_t>(file->size) <= budget) {
                budget -= static_cast<size_t>(file->size);
            } else if (file->idBytes == 2 && file->sizeBytes < 8) {
                patches.push_back({file->offset,
                    std::string(1, static_cast<char>(kVoidID))
                        + ebmlSize(static_cast<uint64_t>(file->size), file->sizeBytes + 1)});
            }
        }
        position = file->dataStart + file->size;
    }
}

// Where the seek head places the Attachments element (from the segment's data), or -1.
int64_t seekHeadAttachmentsPosition(int descriptor, const Element& seekHead)
{
    const int64_t end = seekHead.dataStart + seekHead.size;
    int64_t position = seekHead.dataStart;
    for (int count = 0; count < kMaximumAtoms && position < end; ++count) {
        const std::optional<Element> seek = readElement(descriptor, position, end);
        if (!seek || seek->size < 0) {
            return -1;
        }
        if (seek->id == kSeekID) {
            uint32_t target = 0;
            int64_t where = -1;
            int64_t inner = seek->dataStart;
            while (inner < seek->dataStart + seek->size) {
                const std::optional<Element> field = readElement(descriptor, inner, seek->dataStart + seek->size);
                if (!field || field->size < 0 || field->size > 8) {
                    break;
                }
                std::array<uint8_t, 8> value{};
                if (!MVReadExactlyAt(descriptor, field->dataStart, value.data(), static_cast<size_t>(field->size))) {
                    break;
                }
                uint64_t number = 0;
                for (int64_t index = 0; index < field->size; ++index) {
                    number = (number << 8) | value[static_cast<size_t>(index)];
                }
                if (field->id == kSeekIDID) {
                    target = static_cast<uint32_t>(number);
                } else if (field->id == kSeekPositionID && number < static_cast<uint64_t>(INT64_MAX / 2)) {
                    where = static_cast<int64_t>(number);
                }
                inner = field->dataStart + field->size;
            }
            if (target == kAttachmentsID && where >= 0) {
                return where;
            }
        }
        position = seek->dataStart + seek->size;
    }
    return -1;
}

void hideMatroskaAttachments(int descriptor, int64_t fileSize, size_t& budget, std::vector<MVFFmpegBytePatch>& patches)
{
    const std::optional<Element> header = readElement(descriptor, 0, fileSize);
    if (!header || header->id != kEBMLHeaderID || header->size < 0) {
        return;
    }
    const std::optional<Element> segment = readElement(descriptor, header->dataStart + header->size, fileSize);
    if (!segment || segment->id != kSegmentID) {
        return;
    }
    const int64_t end = segment->size < 0 ? fileSize : segment->dataStart + segment->size;
    int64_t seekedAttachments = -1;
    int64_t position = segment->dataStart;
    for (int count = 0; count < kMaximumAtoms && position < end; ++count) {
        const std::optional<Element> element = readElement(descriptor, position, end);
        if (!element || element->size < 0) {
            break;
        }
        if (element->id == kSeekHeadID && seekedAttachments < 0) {
            seekedAttachments = seekHeadAttachmentsPosition(descriptor, *element);
        } else if (element->id == kAttachmentsID) {
            // FFmpeg reads the first Attachments element only.
            hideAttachments(descriptor, *element, budget, patches);
            return;
        } else if (element->id == kClusterID) {
            break; // past the head: the seek head says where the attachments are
        }
        position = element->dataStart + element->size;
    }
    if (seekedAttachments >= 0 && seekedAttachments < end - segment->dataStart) {
        const std::optional<Element> attachments = readElement(descriptor, segment->dataStart + seekedAttachments, end);
        if (attachments && attachments->id == kAttachmentsID && attachments->size >= 0) {
            hideAttachments(descriptor, *attachments, budget, patches);
        }
    }
}

bool looksLikeMP4(int descriptor)
{
    std::array<char, 8> head{};
    if (!MVReadExactlyAt(descriptor, 0, head.data(), head.size())) {
        return false;
    }
    const std::string_view type(head.data() + 4, 4);
    return type == "ftyp" || type == "moov" || type == "mdat" || type == "free" || type == "skip" || type == "wide";
}

} // namespace picture_hiding
} // namespace

std::vector<MVFFmpegBytePatch> MVFFmpegPatchesHidingAttachedPictures(int descriptor, size_t pictureByteBudget)
{
    struct stat attributes { };
    if (descriptor < 0 || ::fstat(descriptor, &attributes) != 0 || !S_ISREG(attributes.st_mode)) {
        return {};
    }
    const int64_t fileSize = attributes.st_size;
    std::vector<MVFFmpegBytePatch> patches;
    const int64_t start = picture_hiding::hideID3Pictures(descriptor, fileSize, pictureByteBudget, patches);
    if (picture_hiding::flacBeginsAt(descriptor, start, fileSize)) {
        picture_hiding::hideFLACPictures(descriptor, start, fileSize, pictureByteBudget, patches);
    } else if (start == 0 && picture_hiding::looksLikeMP4(descriptor)) {
        int atomsLeft = picture_hiding::kMaximumAtoms;
        picture_hiding::walkAtoms(descriptor, 0, fileSize, 0, atomsLeft, pictureByteBudget, patches);
    } else if (start == 0) {
        picture_hiding::hideMatroskaAttachments(descriptor, fileSize, pictureByteBudget, patches);
    }
    return patches;
}

void MVFFmpegApplyBytePatches(
    const std::vector<MVFFmpegBytePatch>& patches, int64_t offset, uint8_t* buffer, size_t size)
{
    const int64_t end = offset + static_cast<int64_t>(size);
    for (const MVFFmpegBytePatch& patch : patches) {
        const int64_t patchEnd = patch.offset + static_cast<int64_t>(patch.bytes.size());
        const int64_t from = std::max(offset, patch.offset);
        const int64_t to = std::min(end, patchEnd);
        if (from < to) {
            std::memcpy(
                buffer + (from - offset), patch.bytes.data() + (from - patch.offset), static_cast<size_t>(to - from));
        }
    }
}

/*
 * Steps through the chunk list of a RIFF, RF64 or BW64 file, merges what the fmt, acid, chna, bext
 * and XML chunks say into one result, and judges from it whether the channels look like separate
 * tracks. The walk reads eight bytes per chunk, settles the size, and loads a payload when
 * mv_minimumPayload gives a bound for its identifier; MVFFmpegApplyWaveMetadataChunk then merges
 * it. Order matters: ds64 sizes must be known before the chunks that need them, and the first full
 * fmt chunk sets the rate. MVFFmpegWaveMetadataProbeSuggestsRuvuVAR works on the finished result
 * and reads no file.
 */
#include "media/MVFFmpegWaveMetadataProbe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/MVMetadataTextDecoding.h"
#include "media/MVFFmpegMetadataLookup.h"
#include "media/MVXMLElementScanner.h"
#include "platform/MVFileDescriptor.h"
#include "platform/MVRegex.h"
#include "platform/MVText.h"

namespace {

constexpr uint32_t kUnknownSize32 = 0xFFFFFFFFu;
// The three bext fields that are read: description, originator and originator reference, 256 + 32
// + 32 = 320 bytes.
constexpr size_t kBextMinimumPayload = 320;
// Three 64-bit sizes and the 32-bit table length, 8 + 8 + 8 + 4 = 28; the table starts right after
// them.
constexpr size_t kDs64MinimumPayload = 28;
// The ds64 table rarely holds more than a few entries; more than this is not worth reading.
constexpr uint64_t kDs64MaximumPayload = 64 * 1024;

// Reads exactly `size` bytes at `offset`; false on an error or a short read.
bool mv_readAt(int fd, uint64_t offset, void* buffer, size_t size)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        // pread may return fewer bytes than asked for, so each turn asks for the rest, with the
        // buffer and the file offset moved on together by `done`.
        ssize_t got = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means end of file, so a file that shrank after its size was taken ends here instead
        // of looping.
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

bool mv_identifierIs(const uint8_t identifier[4], const char* text)
{
    return std::memcmp(identifier, text, 4) == 0;
}

bool mv_isXMLChunk(const uint8_t identifier[4])
{
    return mv_identifierIs(identifier, "iXML") || mv_identifierIs(identifier, "axml")
        || mv_identifierIs(identifier, "aXML") || mv_identifierIs(identifier, "XML ");
}

// Takes any letter case, so "FMT " counts too. The text comes from MVFFmpegFourCCString, which
// stops at a zero byte, hence the length test before four characters are indexed.
bool mv_isFmtChunk(std::string_view identifierText)
{
    if (identifierText.size() != 4) {
        return false;
    }
    static constexpr char kFmt[] = "fmt ";
    for (size_t index = 0; index < 4; ++index) {
        char c = identifierText[index];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kFmt[index]) {
            return false;
        }
    }
    return true;
}

// The smallest payload of each chunk that is read; 0 for chunks that are not read.
size_t mv_minimumPayload(const uint8_t identifier[4], std::string_view identifierText)
{
    // Four bytes reach through the format tag and the channel count.
    if (mv_isFmtChunk(identifierText)) {
        return 4;
    }
    // The tempo is a 32-bit float at offset 20, so 20 + 4 = 24 bytes are needed.
    if (mv_identifierIs(identifier, "acid")) {
        return 24;
    }
    if (mv_identifierIs(identifier, "chna")) {
        return 4;
    }
    if (mv_identifierIs(identifier, "bext") || mv_identifierIs(identifier, "BEXT")) {
        return kBextMinimumPayload;
    }
    if (mv_isXMLChunk(identifier)) {
        return 1;
    }
    return 0;
}

bool mv_isTrailingPadByte(uint8_t byte)
{
    return byte == 0x00 || byte == 0x20 || byte == 0x09 || byte == 0x0D || byte == 0x0A;
}

// Padding inside the text stays; bytes that are all padding give an empty view. The view points
// into the caller's bytes.
std::string_view mv_cutTrailingPadding(std::string_view bytes)
{
    size_t end = bytes.size();
    while (end > 0 && mv_isTrailingPadByte(static_cast<uint8_t>(bytes[end - 1]))) {
        --end;
    }
    return bytes.substr(0, end);
}

bool mv_isASCII(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

// A Latin-1 byte value is its own code point: 0xE9 becomes U+00E9, then the UTF-8 bytes C3 A9. The
// cast through uint8_t stops bytes from 0x80 up being sign-extended where char is signed.
std::string mv_latin1ToUTF8(std::string_view bytes)
{
    std::u16string units;
    units.reserve(bytes.size());
    for (char c : bytes) {
        units.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
    }
    return MVTextUTF8FromUTF16(units);
}

// The sizes a ds64 chunk gives: the data chunk's and those of its table, by identifier.
struct Ds64Sizes {
    uint64_t dataSize = 0;
    // Keyed by the raw four identifier bytes; a missing key means the size is unknown.
    std::map<std::string, uint64_t> tableSizes;
};

Ds64Sizes mv_parseDs64(std::string_view payload)
{
    Ds64Sizes sizes;
    // Too short a payload leaves the data size 0 and the table empty, which the walk reads as
    // unknown.
    if (payload.size() < kDs64MinimumPayload) {
        return sizes;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
    sizes.dataSize = MVFFmpegLittleEndianUInt64(bytes + 8);
    const uint32_t tableLength = MVFFmpegLittleEndianUInt32(bytes + 24);
    size_t offset = kDs64MinimumPayload;
    // Both the declared length and the bytes held bound the loop: a 52-byte payload holds (52 -
    // 28) / 12 = 2 entries even if the field says 1000.
    for (uint32_t entry = 0; entry < tableLength && offset + 12 <= payload.size(); ++entry, offset += 12) {
        // emplace leaves an existing key alone, so the first entry wins when an identifier
        // repeats.
        sizes.tableSizes.emplace(
            std::string(payload.substr(offset, 4)), MVFFmpegLittleEndianUInt64(bytes + offset + 4));
    }
    return sizes;
}

// Changes A to Z and nothing else, so multi-byte UTF-8 sequences, whose bytes are all 0x80 or
// higher, pass through intact.
std::string mv_lowercaseASCII(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

// A case-sensitive substring search: callers lowercase the text first and pass lowercase needles.
bool mv_containsAny(const std::string& text, std::initializer_list<const char*> needles)
{
    return std::any_of(
        needles.begin(), needles.end(), [&](const char* needle) { return text.find(needle) != std::string::npos; });
}

std::vector<std::string> mv_trackBlocks(const std::string& text)
{
    std::vector<std::string> blocks;
    for (const MVXMLElementMatch& match : MVXMLElementMatches(text, "track")) {
        blocks.emplace_back(match.contents);
    }
    return blocks;
}

} // namespace

uint16_t MVFFmpegLittleEndianUInt16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Built from shifts, so neither the host's byte order nor the alignment of `bytes` matters. The
// casts come first because a promoted int shifted left by 24 could reach its sign bit.
uint32_t MVFFmpegLittleEndianUInt32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
        | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

uint64_t MVFFmpegLittleEndianUInt64(const uint8_t* bytes)
{
    return static_cast<uint64_t>(MVFFmpegLittleEndianUInt32(bytes))
        | (static_cast<uint64_t>(MVFFmpegLittleEndianUInt32(bytes + 4)) << 32);
}

float MVFFmpegLittleEndianFloat32(const uint8_t* bytes)
{
    // The bits are copied rather than the pointer cast, which would break alignment and aliasing
    // rules. The bytes 00 00 F0 42 give 0x42F00000, which is 120.0.
    const uint32_t bits = MVFFmpegLittleEndianUInt32(bytes);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string MVFFmpegFourCCString(const uint8_t bytes[4])
{
    std::string text;
    // Bytes after a zero are not looked at: 'a', 'b', 0, 0xFF gives "ab", while 0xFF in front
    // gives an empty text.
    for (size_t index = 0; index < 4 && bytes[index] != 0; ++index) {
        if (bytes[index] >= 0x80) {
            return {};
        }
        text.push_back(static_cast<char>(bytes[index]));
    }
    return text;
}

bool MVFFmpegContainerLooksLikeWAVFamily(const char* formatName, const char* formatLongName)
{
    // A null name counts as empty; when both are null, the joined text is one space and trims away
    // to nothing.
    std::string joined = formatName ? formatName : "";
    joined += " ";
    joined += formatLongName ? formatLongName : "";
    const std::string text = MVTextTrimmingWhitespaceAndNewlines(MVTextLowercase(joined));
    if (text.empty()) {
        return false;
    }
    return mv_containsAny(text, {"wav", "wave", "rf64", "bw64", "bwf", "broadcast wave", "w64"});
}

std::optional<std::string> MVFFmpegDecodedXMLStringFromChunkData(std::string_view payload)
{
    if (payload.empty()) {
        return std::nullopt;
    }
    const std::string_view cut = mv_cutTrailingPadding(payload);
    if (cut.empty()) {
        return std::nullopt;
    }
    auto looksLikeXML = [](const std::string& text) {
        return mv_containsAny(MVTextLowercase(text), {"<?xml", "<bwfxml", "<ixml_version", "<speed>"});
    };
    std::vector<std::string> decodings;
    if (MVTextIsValidUTF8(cut)) {
        decodings.emplace_back(cut);
    }
    if (mv_isASCII(cut)) {
        decodings.emplace_back(cut);
    }
    // Latin-1 accepts any byte, so it goes last: tried earlier, it would garble valid UTF-8 yet
    // still show the ASCII marks and be taken.
    decodings.push_back(mv_latin1ToUTF8(cut));
    for (const std::string& decoded : decodings) {
        std::optional<std::string> sanitized = MVFFmpegSanitizedMetadataCandidate(decoded);
        if (sanitized && looksLikeXML(*sanitized)) {
            return sanitized;
        }
    }
    // No candidate showed an XML mark after sanitizing, so the general text decoder gets the
    // trimmed bytes.
    return MVMetadataDecodedStringFromData(cut);
}

std::optional<std::string> MVFFmpegDecodedFixedWidthChunkString(std::string_view payload, size_t offset, size_t width)
{
    // Written as a subtraction because offset + width could wrap around; the first test keeps the
    // difference from going below zero.
    if (offset > payload.size() || width > payload.size() - offset) {
        return std::nullopt;
    }
    std::string_view field = mv_cutTrailingPadding(payload.substr(offset, width));
    if (field.empty()) {
        return std::nullopt;
    }
    // The text ends at the first zero: "Name", 0, "old" gives "Name". A field that starts with a
    // zero but has bytes after it becomes empty here, hence the second test.
    field = field.substr(0, field.find('\0'));
    if (field.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> decoded;
    if (MVTextIsValidUTF8(field)) {
        decoded = std::string(field);
    } else if (mv_isASCII(field)) {
        decoded = std::string(field);
    } else {
        decoded = mv_latin1ToUTF8(field);
    }
    if (!decoded || decoded->empty()) {
        decoded = MVMetadataDecodedStringFromData(field);
    }
    return MVFFmpegSanitizedMetadataCandidate(decoded);
}

// Sources are tried in order: a declared track_count of at least 1, opening track tags,
// channel_index tags, then interleave_index tags. A text that declares 4 but lists two tracks
// gives 4; one that declares 0 falls through to the tags. Null or empty text gives 0.
int64_t MVFFmpegTrackCountFromIXMLString(const std::optional<std::string>& text)
{
    const std::string lower = mv_lowercaseASCII(text.value_or(""));
    if (lower.empty()) {
        return 0;
    }
    // Without one of these marks the text is not taken as a track list, so track elements in some
    // other document are not counted.
    if (!mv_containsAny(
            lower, {"<track_list", "<tracklist", "<channel_index>", "<interleave_index>", "<track_count>"})) {
        return 0;
    }
    auto countRegex = MVRegex::cached("<track_count>\\s*(\\d+)\\s*</track_count>", MVRegex::CaseInsensitive);
    if (countRegex) {
        if (auto match = countRegex->firstMatch(lower)) {
            const int64_t count = MVFFmpegMetadataIntegerValue(match->group(1));
            if (count >= 1) {
                return count;
            }
        }
    }
    // Opening <track> tags, counted in one pass (a pattern for them is quadratic on unclosed tags).
    if (const size_t count = MVXMLOpeningTagCount(lower, "track"); count > 0) {
        return static_cast<int64_t>(count);
    }
    // The first tag found decides; adding the two counts would count a track that carries both
    // twice.
    for (const char* pattern : {"<channel_index>", "<interleave_index>"}) {
        const size_t count = MVFFmpegMatchCountInString(lower, pattern);
        if (count > 0) {
            return static_cast<int64_t>(count);
        }
    }
    return 0;
}

bool MVFFmpegXMLStringContainsExplicitRuvuVARAssignmentMarkers(const std::optional<std::string>& text)
{
    const std::string lower = mv_lowercaseASCII(text.value_or(""));
    // The last two needles match the start of a tag, so more may follow them; uid must be the
    // first attribute, after a single space.
    return mv_containsAny(lower, {"<source_index>", "<audioid", "<track uid="});
}

// True when the track blocks carry the INTERLEAVE_INDEX values 1 to n, each once, in any order.
// For n = 2, indexes 2 and 1 pass, 1 and 1 fail on the repeat, and 0 and 1 fail on the range.
bool MVFFmpegXMLStringContainsIndexedTrackAssignments(const std::optional<std::string>& text, int64_t expectedCount)
{
    if (!text || text->empty()) {
        return false;
    }
    int64_t n = std::max<int64_t>(expectedCount, 0);
    // An expected count below 2 is replaced by the count taken from the text itself.
    if (n < 2) {
        n = std::max<int64_t>(MVFFmpegTrackCountFromIXMLString(text), 0);
    }
    if (n <= 1) {
        return false;
    }
    const std::vector<std::string> blocks = mv_trackBlocks(*text);
    if (static_cast<int64_t>(blocks.size()) != n) {
        return false;
    }
    std::unordered_set<int64_t> seen;
    for (const std::string& block : blocks) {
        const int64_t index = MVFFmpegMetadataIntegerValue(MVFFmpegFirstIXMLTagValueInBlock(block, "INTERLEAVE_INDEX"));
        // With exactly n blocks, n distinct values inside 1 ... n leave no gap, so range and
        // repeat are the two things to test.
        if (index < 1 || index > n || !seen.insert(index).second) {
            return false;
        }
    }
    return static_cast<int64_t>(seen.size()) == n;
}

// Trims, uppercases and drops whatever is not a letter or digit, so " Left-Surround " becomes
// "LEFTSURROUND".
std::string MVFFmpegNormalizedIXMLTrackFunctionToken(std::string_view value)
{
    std::string result;
    MVTextForEachCodePoint(MVTextUppercase(MVTextTrimmingWhitespaceAndNewlines(value)), [&](char32_t c) {
        if (MVTextIsAlphanumeric(c)) {
            MVTextAppendUTF8(result, c);
        }
        return true;
    });
    return result;
}

// The whole token must match: "Left Surround" is found as LEFTSURROUND, while "Left Boom" becomes
// LEFTBOOM and is not.
bool MVFFmpegIXMLTrackFunctionIsCanonicalMixRole(std::string_view value)
{
    static const std::unordered_set<std::string> canonicalTokens = {
        "L",
        "R",
        "C",
        "LFE",
        "LF",
        "LS",
        "RS",
        "LB",
        "RB",
        "LC",
        "RC",
        "CS",
        "LT",
        "RT",
        "LMIX",
        "RMIX",
        "LEFT",
        "RIGHT",
        "CENTER",
        "CENTRE",
        "MONO",
        "MID",
        "SIDE",
        "STEREOLEFT",
        "STEREORIGHT",
        "SURROUNDLEFT",
        "SURROUNDRIGHT",
        "LEFTSURROUND",
        "RIGHTSURROUND",
        "BACKLEFT",
        "BACKRIGHT",
        "LEFTBACK",
        "RIGHTBACK",
        "REARLEFT",
        "REARRIGHT",
    };
    return canonicalTokens.count(MVFFmpegNormalizedIXMLTrackFunctionToken(value)) > 0;
}

// One FUNCTION value outside the canonical set is enough for false, as is a text with no FUNCTION
// values.
bool MVFFmpegXMLStringTrackFunctionsDescribeCanonicalMixLayout(const std::optional<std::string>& text)
{
    const std::vector<std::string> functions = MVFFmpegCapturedIXMLTagValues(text, "FUNCTION");
    if (functions.empty()) {
        return false;
    }
    const int64_t trackCount = MVFFmpegTrackCountFromIXMLString(text);
    // A count of 0 means unknown and is not compared. Six tracks with five functions fail, since
    // one track has no stated role.
    if (trackCount > 0 && static_cast<int64_t>(functions.size()) != trackCount) {
        return false;
    }
    return std::all_of(functions.begin(), functions.end(),
        [](const std::string& value) { return MVFFmpegIXMLTrackFunctionIsCanonicalMixRole(value); });
}

// Merges one payload into `result`, in file order. Counts and tempo keep their maximum, flags stay
// set once raised, XML texts are appended, the sample rate keeps its first value, and a later bext
// chunk replaces the texts of an earlier one. Other identifiers change nothing.
void MVFFmpegApplyWaveMetadataChunk(MVFFmpegWaveMetadataProbeResult& result, const uint8_t identifier[4],
    std::string_view identifierText, std::string_view payload)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
    if (mv_isXMLChunk(identifier)) {
        if (payload.empty()) {
            return;
        }
        size_t heldBytes = 0;
        for (const std::string& segment : result.xmlSegments) {
            heldBytes += segment.size();
        }
        // Past either limit the chunk still raises its flag, which the final verdict uses, but its
        // text is neither decoded nor kept.
        if (result.xmlSegments.size() >= MVFFmpegWaveMetadataMaximumXMLSegments
            || heldBytes + payload.size() > MVFFmpegWaveMetadataMaximumXMLBytes) {
            if (mv_identifierIs(identifier, "iXML")) {
                result.hasIXMLChunk = true;
            } else {
                result.hasAXMLChunk = true;
            }
            return;
        }
        std::optional<std::string> text = MVFFmpegDecodedXMLStringFromChunkData(payload);
        if (text && !text->empty()) {
            result.xmlSegments.push_back(*text);
            const int64_t trackCount = MVFFmpegTrackCountFromIXMLString(text);
            result.ixmlTrackCount = std::max(result.ixmlTrackCount, trackCount);
            if (!result.hasTrackAssignmentMetadata) {
                result.hasTrackAssignmentMetadata = MVFFmpegXMLStringContainsExplicitRuvuVARAssignmentMarkers(text);
            }
            if (!result.hasIndexedTrackAssignmentMetadata) {
                result.hasIndexedTrackAssignmentMetadata
                    = MVFFmpegXMLStringContainsIndexedTrackAssignments(text, trackCount);
            }
        }
        // Raised even when decoding gave nothing: the flag says that a chunk was there, not that
        // its text could be read.
        if (mv_identifierIs(identifier, "iXML")) {
            result.hasIXMLChunk = true;
        } else {
            result.hasAXMLChunk = true;
        }
        return;
    }
    if (mv_identifierIs(identifier, "bext") || mv_identifierIs(identifier, "BEXT")) {
        // The walk checks this too, but this function can also be called directly.
        if (payload.size() < kBextMinimumPayload) {
            return;
        }
        // All three are assigned each time, so a second bext chunk also clears a text that it
        // leaves blank.
        result.bextDescription = MVFFmpegDecodedFixedWidthChunkString(payload, 0, 256);
        result.bextOriginator = MVFFmpegDecodedFixedWidthChunkString(payload, 256, 32);
        result.bextOriginatorReference = MVFFmpegDecodedFixedWidthChunkString(payload, 288, 32);
        return;
    }
    if (mv_isFmtChunk(identifierText)) {
        // A payload of 4 to 7 bytes gives the channel count alone and does not raise
        // hasFormatChunk, so a longer fmt chunk after it can still set the rate.
        if (payload.size() >= 4) {
            result.fmtChannelCount = std::max<int64_t>(result.fmtChannelCount, MVFFmpegLittleEndianUInt16(bytes + 2));
        }
        if (payload.size() >= 8 && !result.hasFormatChunk) {
            result.fmtSampleRate = MVFFmpegLittleEndianUInt32(bytes + 4);
        }
        // Must come after the rate test, which needs the old value to tell the first full chunk
        // from later ones.
        result.hasFormatChunk = result.hasFormatChunk || payload.size() >= 8;
        return;
    }
    if (mv_identifierIs(identifier, "acid")) {
        if (payload.size() >= 24) {
            const double tempo = MVFFmpegLittleEndianFloat32(bytes + 20);
            // A NaN, an infinity, zero, a negative value or one above 1000 is ignored, and
            // acidTempo keeps what it had.
            if (std::isfinite(tempo) && tempo > 0 && tempo <= 1000) {
                result.acidTempo = std::max(result.acidTempo, tempo);
            }
        }
        return;
    }
    if (mv_identifierIs(identifier, "chna")) {
        if (payload.size() >= 4) {
            const int64_t count = MVFFmpegLittleEndianUInt16(bytes);
            result.chnaAudioIDCount = std::max(result.chnaAudioIDCount, count);
            if (count >= 2) {
                result.hasTrackAssignmentMetadata = true;
            }
        }
    }
}

MVFFmpegWaveMetadataProbeResult MVFFmpegProbeWaveMetadataChunks(const std::filesystem::path& file)
{
    if (file.empty()) {
        return MVFFmpegWaveMetadataProbeResult();
    }
    // O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO; the descriptor
    // overload then turns it away as not regular.
    MVFileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        return MVFFmpegWaveMetadataProbeResult();
    }
    return MVFFmpegProbeWaveMetadataChunks(fd.get());
}

MVFFmpegWaveMetadataProbeResult MVFFmpegProbeWaveMetadataChunks(int descriptor)
{
    MVFFmpegWaveMetadataProbeResult result;
    struct stat attributes { };
    // Only regular files: a FIFO or a device would block or never end.
    if (descriptor < 0 || ::fstat(descriptor, &attributes) != 0 || !S_ISREG(attributes.st_mode)
        || attributes.st_size <= 0) {
        return result;
    }
    const uint64_t fileSize = static_cast<uint64_t>(attributes.st_size);

    uint8_t header[12];
    if (!mv_readAt(descriptor, 0, header, sizeof header)) {
        return result;
    }
    if (std::memcmp(header + 8, "WAVE", 4) != 0) {
        return result;
    }
    // The RIFF size field at offset 4 is not used; the file's real size bounds the walk.
    const bool isRIFF = std::memcmp(header, "RIFF", 4) == 0;
    const bool isSixtyFourBit = std::memcmp(header, "RF64", 4) == 0 || std::memcmp(header, "BW64", 4) == 0;
    if (!isRIFF && !isSixtyFourBit) {
        return result;
    }

    Ds64Sizes ds64;
    uint64_t position = 12;
    int headerCount = 0;
    // The header limit ends the walk over a file made up of a huge number of tiny chunks.
    while (position + 8 <= fileSize && headerCount < MVFFmpegWaveMetadataMaximumChunkHeaders) {
        uint8_t chunkHeader[8];
        if (!mv_readAt(descriptor, position, chunkHeader, sizeof chunkHeader)) {
            break;
        }
        const uint8_t* identifier = chunkHeader;
        const std::string identifierText = MVFFmpegFourCCString(identifier);
        const uint32_t size32 = MVFFmpegLittleEndianUInt32(chunkHeader + 4);
        position += 8;
        ++headerCount;

        uint64_t payloadSize = size32;
        if (isSixtyFourBit && size32 == kUnknownSize32) {
            // The real size is in ds64: the data chunk's of its own, the others' in its table.
            uint64_t size64 = 0;
            // The table is searched by the raw four bytes, because identifierText can be cut short
            // or empty.
            if (mv_identifierIs(identifier, "data")) {
                size64 = ds64.dataSize;
            } else if (auto found = ds64.tableSizes.find(std::string(reinterpret_cast<const char*>(identifier), 4));
                       found != ds64.tableSizes.end()) {
                size64 = found->second;
            }
            // Zero means ds64 gave no size. The 0xFFFFFFFF then stands, and unless that many bytes
            // are left, the test below ends the walk.
            if (size64 > 0) {
                payloadSize = size64;
            }
        }
        // Cannot wrap: the loop condition made sure the eight header bytes lie inside the file.
        const uint64_t bytesLeft = fileSize - position;
        // A chunk that claims more than the file holds ends the walk, and what was gathered so far
        // is returned. It also keeps the advance at the bottom from overflowing.
        if (payloadSize > bytesLeft) {
            break;
        }

        // ds64 is taken as the first chunk or not at all, so its sizes are in place before any
        // other chunk is measured.
        if (isSixtyFourBit && mv_identifierIs(identifier, "ds64") && headerCount == 1) {
            // The read stops at the cap, but `position` still moves on by the full payload size.
            std::string payload(static_cast<size_t>(std::min(payloadSize, kDs64MaximumPayload)), '\0');
            if (!mv_readAt(descriptor, position, payload.data(), payload.size())) {
                break;
            }
            ds64 = mv_parseDs64(payload);
        } else if (payloadSize != 0 && payloadSize <= MVFFmpegWaveMetadataMaximumPayloadSize
            && mv_minimumPayload(identifier, identifierText) > 0) {
            // Identifiers with a minimum of 0, such as "data", do not get here, so audio is
            // stepped over without being read.
            std::string payload(static_cast<size_t>(payloadSize), '\0');
            if (!mv_readAt(descriptor, position, payload.data(), payload.size())) {
                break;
            }
            if (payload.size() >= mv_minimumPayload(identifier, identifierText)) {
                MVFFmpegApplyWaveMetadataChunk(result, identifier, identifierText, payload);
            }
        }
        // Chunks start on even offsets: a 5-byte payload is followed by one pad byte that its size
        // leaves out, so the walk moves on by 6.
        position += payloadSize + (payloadSize % 2);
    }
    return result;
}

// Mono or unknown channel counts and a null result give false. After that, mix roles in the XML
// outweigh evidence of separate tracks, so the order of the tests is part of the rule.
bool MVFFmpegWaveMetadataProbeSuggestsRuvuVAR(const MVFFmpegWaveMetadataProbeResult* result)
{
    if (result == nullptr) {
        return false;
    }
    if (std::max<int64_t>(result->fmtChannelCount, 0) <= 1) {
        return false;
    }
    // One segment whose functions are all mix roles settles it: two tracks named "Left" and
    // "Right" are a stereo mix even when they also carry indexes 1 and 2.
    for (const std::string& segment : result->xmlSegments) {
        if (MVFFmpegXMLStringTrackFunctionsDescribeCanonicalMixLayout(segment)) {
            return false;
        }
    }
    if (result->chnaAudioIDCount > 1 || result->hasTrackAssignmentMetadata
        || result->hasIndexedTrackAssignmentMetadata) {
        return true;
    }
    // With no assignment marks, the track count alone must exceed 2: an iXML text that counts four
    // tracks gives true, one that counts two could be plain stereo and gives false.
    return (result->hasIXMLChunk || result->hasAXMLChunk) && result->ixmlTrackCount > 2;
}

/*
 * Converts between `MVValue` trees and property lists, in memory and on disk. Reading checks the
 * size, hands data with a recognised binary header to the binary reader, and passes the rest
 * through NUL and nesting checks before libplist parses it and `fromNode` copies the nodes.
 * Writing goes through the binary writer, or through `toNode` and libplist for XML.
 * `checkWritableValue` applies the rules of `toNode` without building nodes. Files are replaced by
 * way of a temporary in the same folder that is synced and then renamed over the target.
 */
#include "platform/MVPlist.h"

#include "platform/MVBinaryPlistReader.h"
#include "platform/MVBinaryPlistWriter.h"
#include "platform/MVNestingDepth.h"
#include "platform/MVRegularFile.h"

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <memory>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

const std::string MVPlistErrorDomain = "com.morvane.plist";

namespace {

// Nesting deeper than this is refused: no file of ours comes close, a hostile one might.
constexpr int kMaximumDepth = 512;
// libplist takes 32-bit lengths.
constexpr uint64_t kMaximumPlistBytes = std::numeric_limits<uint32_t>::max();

constexpr int64_t kErrorMalformed = MVPlistErrorMalformed;
constexpr int64_t kErrorUnsupportedValue = MVPlistErrorUnsupportedValue;
constexpr int64_t kErrorTooDeep = MVPlistErrorTooDeep;
constexpr int64_t kErrorSerialization = MVPlistErrorSerialization;
constexpr int64_t kErrorTooLarge = MVPlistErrorTooLarge;

// `plist_free` frees a node with all its children. A `PlistPtr` must therefore hold a root or a
// node not yet attached; once a container has taken a child, the pointer has to be released.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// For the iterators and dictionary keys libplist allocates with malloc and leaves to the caller to
// free.
struct MallocDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using MallocPtr = std::unique_ptr<T, MallocDeleter>;

MVError plistError(int64_t code, std::string text)
{
    return MVError(MVPlistErrorDomain, code, std::move(text));
}

// Decodes every sequence rather than only matching bit patterns, because overlong forms,
// surrogates and values above U+10FFFF have well-formed bytes too. For example C3 A9 gives 3, then
// (3 << 6) | 0x29 = 0xE9, which is accepted. Empty text is valid, and so is NUL, which `checkText`
// looks for separately.
bool isValidUTF8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        size_t length = 0;
        uint32_t codePoint = 0;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            codePoint = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            codePoint = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, before the loop below could
        // read past it.
        if (static_cast<size_t>(end - p) < length) {
            return false;
        }
        for (size_t i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            codePoint = (codePoint << 6) | (p[i] & 0x3F);
        }
        // The smallest code point that needs this length. C1 81 decodes to 0x41, which fits in one
        // byte, so it is refused as overlong; ED A0 80 decodes to 0xD800 and fails as a surrogate.
        const uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        p += length;
    }
    return true;
}

// True for text of ASCII characters other than NUL, checked eight bytes at a time: most texts
// a large file holds (paths, titles) are, and need no further look.
bool isPlainASCII(std::string_view text)
{
    size_t i = 0;
    uint64_t high = 0;
    uint64_t zero = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word = 0;
        // Copied rather than read through a cast pointer, as the text may start at any alignment.
        std::memcpy(&word, text.data() + i, 8);
        high |= word;
        // Subtracting 1 turns a zero byte into 0xFF, which sets its top bit, while 0x61 becomes
        // 0x60 and does not. The `~word` drops bytes whose top bit was set already. A borrow can
        // also flag a 0x01 next to a zero byte, which changes nothing as the word does hold a
        // zero.
        zero |= (word - 0x0101010101010101ULL) & ~word;
    }
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        high |= c;
        zero |= c == 0 ? 0x80 : 0;
    }
    // Only the top bit of each byte counts: in `high` it marks a non-ASCII byte, in `zero` a NUL.
    // The tail loop sets the same bit in the lowest byte.
    return ((high | zero) & 0x8080808080808080ULL) == 0;
}

// Returns nothing when the text may be stored; `what` names its role in the message. NUL needs its
// own test because it is valid UTF-8, and `toNode` passes text on as a C string, which would end
// at the first one.
std::optional<MVError> checkText(std::string_view text, const char* what)
{
    if (isPlainASCII(text)) {
        return std::nullopt;
    }
    if (text.find('\0') != std::string_view::npos) {
        return plistError(
            kErrorUnsupportedValue, std::string("A property list ") + what + " cannot contain a NUL character.");
    }
    if (!isValidUTF8(text)) {
        return plistError(kErrorUnsupportedValue, std::string("A property list ") + what + " must be valid UTF-8.");
    }
    return std::nullopt;
}

// The bytes 01 2C give 300. `size` must be at most 8, or the leading bytes are shifted out; the
// callers here check that or pass a constant.
uint64_t readBigEndian(const uint8_t* p, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

// libplist 2.2 aborts (an assertion) on a binary string with a NUL inside when it is read as a
// dictionary key. Such text never comes from a writer of ours, so a binary plist holding one is
// refused before libplist sees it. Walks the trailer and offset table with every bound checked;
// a structure it cannot follow is left to libplist to refuse.
bool binaryPlistHasTextWithNul(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    constexpr size_t kHeader = 8;
    constexpr size_t kTrailer = 32;
    if (bytes.size() < kHeader + kTrailer || std::memcmp(bytes.data(), "bplist", 6) != 0) {
        return false;
    }
    // The fields used from the 32-byte trailer are the width of an offset entry at byte 6, the
    // object count at byte 8 and the position of the offset table at byte 24.
    const uint8_t* trailer = bytes.data() + bytes.size() - kTrailer;
    const size_t offsetSize = trailer[6];
    const uint64_t objectCount = readBigEndian(trailer + 8, 8);
    const uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    const size_t end = bytes.size() - kTrailer;
    // Dividing the room left avoids a product that could overflow with a huge count. With the
    // table at 80, the trailer at 100 and 2-byte entries, at most 10 objects are possible.
    if (offsetSize < 1 || offsetSize > 8 || tableOffset > end || objectCount > (end - tableOffset) / offsetSize) {
        return false;
    }
    for (uint64_t i = 0; i < objectCount; ++i) {
        const uint64_t offset = readBigEndian(bytes.data() + tableOffset + i * offsetSize, offsetSize);
        // An entry pointing outside the object area is passed over, so the remaining strings are
        // still examined.
        if (offset < kHeader || offset >= end) {
            continue;
        }
        const uint8_t marker = bytes[offset];
        const uint8_t type = marker >> 4;
        // The high half of the marker is the object type: 5 is ASCII text and 6 is UTF-16 text.
        if (type != 0x5 && type != 0x6) {
            continue;
        }
        uint64_t count = marker & 0x0F;
        uint64_t start = offset + 1;
        // A low half of 15 means that the length follows as an integer object. The bytes 5F 10 14
        // describe 20 characters: the integer is 1 << 0 = 1 byte wide, its value is 0x14, and the
        // text starts three bytes after the marker.
        if (count == 0x0F) {
            if (start >= end || (bytes[start] >> 4) != 0x1) {
                continue;
            }
            const size_t intSize = size_t(1) << (bytes[start] & 0x0F);
            if (intSize > 8 || start + 1 + intSize > end) {
                continue;
            }
            count = readBigEndian(bytes.data() + start + 1, intSize);
            start += 1 + intSize;
        }
        const uint64_t unit = type == 0x5 ? 1 : 2;
        // `count` is in characters and the room in bytes, hence the division by the unit. It also
        // keeps `c * unit` below within the data.
        if (count > (end - start) / unit) {
            continue;
        }
        for (uint64_t c = 0; c < count; ++c) {
            const uint8_t* p = bytes.data() + start + c * unit;
            // In UTF-16 one zero byte is ordinary, as in 00 41 for the letter A; only a pair of
            // zeros is a NUL.
            if (p[0] == 0 && (unit == 1 || p[1] == 0)) {
                return true;
            }
        }
    }
    return false;
}

// Both ends are exclusive, which leaves space for the rounding in `toNode`: 2147483646.9999999 is
// carried up to 2147483647, still a 32-bit number. NaN and infinities are refused.
bool dateInRange(double seconds)
{
    return std::isfinite(seconds) && seconds > -2147483648.0 && seconds < 2147483647.0;
}

// Copies a node and everything below it into an `MVValue`, calling itself for children with `depth
// + 1`; the root is depth 0. The nodes stay owned by the caller's tree. The first error ends the
// whole walk, so no partial value is returned.
MVResult<MVValue> fromNode(plist_t node, int depth)
{
    if (depth > kMaximumDepth) {
        return plistError(kErrorTooDeep, "The property list is nested too deeply.");
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return MVValue(value != 0);
    }
    case PLIST_UINT: {
        // Binary and XML integers are signed 64-bit on disk; libplist hands them over unsigned.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The cast gives back the sign: 18446744073709551615 becomes -1.
        return MVValue(static_cast<int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return MVValue(value);
    }
    case PLIST_STRING: {
        // The pointer form: the copying getter asserts on text with a NUL inside.
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return MVValue(text != nullptr ? std::string(text, length) : std::string());
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(plist_get_data_ptr(node, &length));
        return MVValue(bytes != nullptr ? MVValue::Data(bytes, bytes + length) : MVValue::Data());
    }
    case PLIST_DATE: {
        // libplist splits the date into whole seconds (truncated toward zero) and the magnitude
        // of the fraction in microseconds.
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        const double fraction = static_cast<double>(microseconds) / 1e6;
        return MVValue(MVValue::Date{seconds < 0 ? seconds - fraction : seconds + fraction});
    }
    case PLIST_ARRAY: {
        MVValue::Array array;
        array.reserve(plist_array_get_size(node));
        // Walked with an iterator: libplist reaches an element by index by walking the list
        // from its start, which makes an indexed loop quadratic on long arrays.
        plist_array_iter rawIter = nullptr;
        plist_array_new_iter(node, &rawIter);
        // The iterator is ours to free, on the early error return as well. `child` below still
        // belongs to the array and must not be freed.
        MallocPtr<void> iter(rawIter);
        for (;;) {
            plist_t child = nullptr;
            plist_array_next_item(node, rawIter, &child);
            // A null child is how libplist reports the end of the walk.
            if (child == nullptr) {
                break;
            }
            MVResult<MVValue> item = fromNode(child, depth + 1);
            if (!item) {
                return item.error();
            }
            array.push_back(std::move(item.value()));
        }
        return MVValue(std::move(array));
    }
    case PLIST_DICT: {
        MVValue::Dictionary dictionary;
        plist_dict_iter rawIter = nullptr;
        plist_dict_new_iter(node, &rawIter);
        MallocPtr<void> iter(rawIter);
        for (;;) {
            char* rawKey = nullptr;
            plist_t child = nullptr;
            plist_dict_next_item(node, rawIter, &rawKey, &child);
            // Each round yields a newly allocated key, so it is taken over before the end test and
            // before any error return.
            MallocPtr<char> key(rawKey);
            if (child == nullptr) {
                break;
            }
            MVResult<MVValue> item = fromNode(child, depth + 1);
            if (!item) {
                return item.error();
            }
            // The key is copied into the dictionary. Should a key come up twice, the later value
            // replaces the earlier one.
            dictionary[rawKey != nullptr ? rawKey : ""] = std::move(item.value());
        }
        return MVValue(std::move(dictionary));
    }
    // Kinds without a counterpart above, such as a UID node, fail the whole parse instead of being
    // dropped silently.
    default:
        return plistError(
            kErrorUnsupportedValue, "The property list holds a kind of value this program does not read.");
    }
}

// The counterpart of `fromNode`: builds a libplist tree which the returned pointer owns. A failure
// at any level frees what has been built so far, as each unfinished container is still held by its
// own `PlistPtr`. `checkWritableValue` repeats the conditions tested here, so a change to one must
// be made in the other.
MVResult<PlistPtr> toNode(const MVValue& value, int depth)
{
    if (depth > kMaximumDepth) {
        return plistError(kErrorTooDeep, "The value is nested too deeply for a property list.");
    }
    switch (value.kind()) {
    case MVValue::Kind::Null:
        return plistError(kErrorUnsupportedValue, "A property list cannot hold a null value.");
    case MVValue::Kind::Boolean:
        return PlistPtr(plist_new_bool(*value.booleanIf() ? 1 : 0));
    case MVValue::Kind::Integer:
        return PlistPtr(plist_new_uint(static_cast<uint64_t>(*value.integerIf())));
    case MVValue::Kind::Real:
        return PlistPtr(plist_new_real(*value.realIf()));
    case MVValue::Kind::String: {
        if (auto error = checkText(*value.stringIf(), "string")) {
            return *error;
        }
        return PlistPtr(plist_new_string(value.stringIf()->c_str()));
    }
    case MVValue::Kind::Data: {
        const MVValue::Data& data = *value.dataIf();
        return PlistPtr(plist_new_data(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    case MVValue::Kind::Date: {
        // libplist keeps dates to the microsecond, within the range of 32-bit seconds.
        const double seconds = value.dateIf()->secondsSinceReferenceDate;
        if (!dateInRange(seconds)) {
            return plistError(kErrorUnsupportedValue, "The date is outside the range a property list can hold.");
        }
        // Split by magnitude, so that `floor` does not move negative dates to the next lower
        // second. Rounding may yield a full million: 5.9999999 gives whole 5 and micro 1000000,
        // which is carried to 6 and 0.
        const double magnitude = std::fabs(seconds);
        double whole = std::floor(magnitude);
        int64_t micro = std::llround((magnitude - whole) * 1e6);
        if (micro >= 1000000) {
            whole += 1;
            micro -= 1000000;
        }
        // Both parts carry the sign, since libplist adds them: -1.25 is passed as -1 and -250000.
        const auto sec = static_cast<int32_t>(seconds < 0 ? -whole : whole);
        const auto usec = static_cast<int32_t>(seconds < 0 ? -micro : micro);
        return PlistPtr(plist_new_date(sec, usec));
    }
    case MVValue::Kind::Array: {
        PlistPtr array(plist_new_array());
        for (const MVValue& item : *value.arrayIf()) {
            MVResult<PlistPtr> child = toNode(item, depth + 1);
            if (!child) {
                return child.error();
            }
            // The array takes ownership of the child. Without `release` the node would be freed
            // twice, here and with the array.
            plist_array_append_item(array.get(), child.value().release());
        }
        return array;
    }
    case MVValue::Kind::Dictionary: {
        PlistPtr dictionary(plist_new_dict());
        for (const auto& [key, item] : *value.dictionaryIf()) {
            // Keys follow the same text rules as string values, and are checked before the child
            // is built.
            if (auto error = checkText(key, "key")) {
                return *error;
            }
            MVResult<PlistPtr> child = toNode(item, depth + 1);
            if (!child) {
                return child.error();
            }
            plist_dict_set_item(dictionary.get(), key.c_str(), child.value().release());
        }
        return dictionary;
    }
    }
    // Reached only if `kind()` returns a value that none of the cases names.
    return plistError(kErrorUnsupportedValue, "Unknown value kind.");
}

// Finds the first thing in the tree that `toNode` would refuse, without allocating nodes.
// Booleans, integers, reals and data fall to the default case because their contents are not
// restricted. The depth limit also bounds this function's own recursion.
std::optional<MVError> checkWritableValue(const MVValue& value, int depth)
{
    if (depth > kMaximumDepth) {
        return plistError(kErrorTooDeep, "The value is nested too deeply for a property list.");
    }
    switch (value.kind()) {
    case MVValue::Kind::Null:
        return plistError(kErrorUnsupportedValue, "A property list cannot hold a null value.");
    case MVValue::Kind::String:
        return checkText(*value.stringIf(), "string");
    case MVValue::Kind::Date:
        if (!dateInRange(value.dateIf()->secondsSinceReferenceDate)) {
            return plistError(kErrorUnsupportedValue, "The date is outside the range a property list can hold.");
        }
        return std::nullopt;
    case MVValue::Kind::Array:
        for (const MVValue& item : *value.arrayIf()) {
            if (auto error = checkWritableValue(item, depth + 1)) {
                return error;
            }
        }
        return std::nullopt;
    case MVValue::Kind::Dictionary:
        for (const auto& [key, item] : *value.dictionaryIf()) {
            if (auto error = checkText(key, "key")) {
                return error;
            }
            if (auto error = checkWritableValue(item, depth + 1)) {
                return error;
            }
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The process's file-creation mask, read without changing it (umask() would race other threads).
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            // The line reads like "Umask:", a tab and 0022: the number starts after the six
            // characters of the label and is octal. `strtoul` skips the tab.
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
        }
    }
    // The customary mask, used when the status file cannot be opened or lacks the line.
    return 022;
}

// Takes the error number as an argument rather than reading `errno`, which building the message or
// cleaning up beforehand could change.
MVError posixError(int code, const std::string& what, const std::filesystem::path& path)
{
    return MVError::posix(code, what + " \"" + path.string() + "\": " + std::strerror(code));
}

} // namespace

namespace MVPlist {

MVResult<MVValue> parse(const std::vector<uint8_t>& bytes)
{
    return parse(bytes.data(), bytes.size());
}

// The order of the checks matters. Emptiness and size come first, because libplist is given a
// 32-bit length; the NUL and nesting checks must both pass before `plist_from_memory` sees the
// data.
MVResult<MVValue> parse(const uint8_t* bytes, size_t size)
{
    if (size == 0) {
        return plistError(kErrorMalformed, "The property list is empty.");
    }
    if (size > kMaximumPlistBytes) {
        return plistError(kErrorTooLarge, "The property list is too large.");
    }
    // Data accepted here never reaches libplist, so the two checks that follow concern only what
    // this test turns down.
    if (MVBinaryPlistHasHeader(bytes, size)) {
        return MVBinaryPlistParse(bytes, size);
    }
    if (binaryPlistHasTextWithNul(bytes, size)) {
        return plistError(kErrorMalformed, "The property list holds text with a NUL character.");
    }
    // libplist builds, and frees, its tree recursively: a file nested a few hundred thousand
    // levels deep would overflow the stack before the depth check below could refuse it.
    switch (MVXMLPropertyListNesting(std::string_view(reinterpret_cast<const char*>(bytes), size), kMaximumDepth + 1)) {
    // `fromNode` counts the root as depth 0, so its permitted depths of 0 to 512 make 513 levels,
    // which is the limit passed above.
    case MVXMLNesting::Within:
        break;
    case MVXMLNesting::TooDeep:
        return plistError(kErrorTooDeep, "The property list is nested too deeply.");
    // When the nesting cannot be determined the data is refused, as handing it on would risk the
    // deep recursion the check is there to prevent.
    case MVXMLNesting::Unclear:
        return plistError(kErrorMalformed, "The data is not a valid property list.");
    }
    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(size), &raw);
    PlistPtr root(raw);
    // The return value of the call is not consulted: `raw` starts out null, and a null root is
    // what signals failure.
    if (!root) {
        return plistError(kErrorMalformed, "The data is not a valid property list.");
    }
    return fromNode(root.get(), 0);
}

// Reads at most the smaller of `maximumBytes` and the 4294967295 bytes `parse` accepts, so a
// larger limit from the caller has no effect.
MVResult<MVValue> readFile(const std::filesystem::path& path, uint64_t maximumBytes)
{
    MVResult<std::vector<uint8_t>> bytes = MVReadRegularFile(path, std::min(maximumBytes, kMaximumPlistBytes));
    if (!bytes) {
        // Too large a file is reported with the same domain and code as `parse` uses for too large
        // a buffer, so callers have one case to test. Other read errors pass through unchanged.
        if (bytes.error().domain == MVPOSIXErrorDomain && bytes.error().code == EFBIG) {
            return plistError(kErrorTooLarge, "The property list is too large.");
        }
        return bytes.error();
    }
    return parse(*bytes);
}

std::optional<MVError> checkWritable(const MVValue& value)
{
    return checkWritableValue(value, 0);
}

std::optional<MVError> checkWritableText(std::string_view text, const char* what)
{
    return checkText(text, what);
}

bool isWritableDate(double secondsSinceReferenceDate)
{
    return dateInRange(secondsSinceReferenceDate);
}

MVResult<std::vector<uint8_t>> serializeBinary(const MVValue& value)
{
    return MVBinaryPlistSerialize(value);
}

// Unlike the binary form, this goes through a libplist tree, so a value that `toNode` refuses
// fails before any text is produced.
MVResult<std::vector<uint8_t>> serializeXML(const MVValue& value)
{
    MVResult<PlistPtr> root = toNode(value, 0);
    if (!root) {
        return root.error();
    }
    char* raw = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.value().get(), &raw, &length);
    if (raw == nullptr) {
        return plistError(kErrorSerialization, "The value could not be written as an XML property list.");
    }
    // The text is copied because libplist's buffer has to go back through its own
    // `plist_to_xml_free`.
    std::vector<uint8_t> bytes(raw, raw + length);
    plist_to_xml_free(raw);
    return bytes;
}

std::optional<MVError> writeFileAtomically(const std::filesystem::path& path, const MVValue& value)
{
    // Serialized completely before the disk is touched, so a value that cannot be written leaves
    // the existing file as it was.
    MVResult<std::vector<uint8_t>> bytes = serializeBinary(value);
    if (!bytes) {
        return bytes.error();
    }
    return MVWriteFileAtomically(path, bytes.value());
}

} // namespace MVPlist

mode_t MVProcessUmask()
{
    return currentUmask();
}

std::optional<MVError> MVWriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    return MVWriteFileAtomically(path, bytes.data(), bytes.size());
}

// Puts the bytes in a temporary file and renames it over `path`, so a reader opens either the
// whole old file or the whole new one. Until the rename succeeds the old file is untouched, and
// each failure on the way removes the temporary. Without `requestedMode` the mode comes from the
// file being replaced or from the umask.
std::optional<MVError> MVWriteFileAtomically(
    const std::filesystem::path& path, const void* data, size_t length, std::optional<mode_t> requestedMode)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The temporary must lie in the target's own folder, because a rename cannot cross file
    // systems. A bare file name has no parent path, hence ".".
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // `mkostemp` replaces the six X characters in `pattern` itself, so the string must be
    // writable, and it holds the real name only after this call.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        return posixError(errno, "Cannot create a temporary file for", path);
    }
    const std::filesystem::path temporary(pattern);
    // For failures while `fd` is open. `errno` is passed by value, so closing and unlinking cannot
    // overwrite the code that gets reported.
    auto fail = [&](int code, const std::string& what) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return posixError(code, what, path);
    };

    // Keep the mode of the file being replaced; a new file gets the usual mode under the umask.
    struct stat existing { };
    // The mask 07777 keeps the permission bits and drops the file type that `st_mode` also
    // contains. A new file under umask 022 gets 0666 & ~022 = 0644. An explicit mode is needed,
    // since `mkostemp` creates the file with 0600.
    const mode_t mode = requestedMode          ? (*requestedMode & 07777)
        : ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                               : (0666 & ~currentUmask());
    if (::fchmod(fd, mode) != 0) {
        return fail(errno, "Cannot set the mode of");
    }
    size_t written = 0;
    // `write` may take fewer bytes than offered, so the loop continues from what was accepted. An
    // interruption by a signal is retried, not treated as an error.
    while (written < length) {
        const ssize_t n = ::write(fd, bytes + written, length - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno, "Cannot write");
        }
        written += static_cast<size_t>(n);
    }
    // Must come before the rename: otherwise a crash could leave the new name pointing at contents
    // that never reached the disk.
    if (::fsync(fd) != 0) {
        return fail(errno, "Cannot flush");
    }
    // `fail` is not used from here on, as it would close the descriptor a second time, and by then
    // the number might belong to another thread's file.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return posixError(code, "Cannot close", path);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return posixError(code, "Cannot replace", path);
    }
    // Make the rename itself durable.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so trouble opening or syncing the folder is not reported
    // as a failed write.
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return std::nullopt;
}

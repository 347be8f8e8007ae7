/*
 * Decodes binary property lists into values, either whole or piece by piece through a document
 * that hands out object references. The trailer is checked first and becomes a Layout, on which
 * later bounds checks rest. A Decoder then follows references through the offset table, recursing
 * into containers while it tracks the enclosing ones to catch cycles. An element budget, shared by
 * the decoders of one parse or document, limits files that expand by reusing the same containers.
 * Failures are stored in the decoder and signalled by false.
 */
#include "platform/MVBinaryPlistReader.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>

#include "platform/MVDispatchApply.h"
#include "platform/MVPlist.h"
#include "platform/MVText.h"

// File layout: the 8-byte header, the objects, the offset table (one big-endian offset per
// object) and a 32-byte trailer: 6 unused bytes, the offset size, the reference size, the object
// count, the top object and where the offset table starts (three 8-byte big-endian numbers).
// An object begins with a marker byte: the kind in the high nibble, a size or count in the low
// one (0xF: the count follows as an integer object).

namespace {

// Also the smallest offset an object can have.
constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;
// Bounds the recursion of decode and so its stack use. The root is at depth 0; depth 512 is still
// accepted and 513 is refused.
constexpr int kMaximumDepth = 512;
// Below this the file is decoded on the calling thread alone.
constexpr size_t kParallelDecodeBytes = size_t(1) << 20;

MVError malformed(const std::string& text)
{
    return MVError(MVPlistErrorDomain, MVPlistErrorMalformed, text);
}

// Takes at most 8 bytes and does no bounds check; the caller has done it. The bytes 01 02 give
// 258.
uint64_t readBigEndian(const uint8_t* p, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

// What the trailer says, checked against the file.
struct Layout {
    // Borrowed, not owned: the buffer must outlive the layout and each decoder or document using
    // it.
    const uint8_t* bytes = nullptr;
    size_t objectsEnd = 0; // where the offset table starts: no object reaches past it
    size_t offsetSize = 0;
    size_t referenceSize = 0;
    uint64_t objectCount = 0;
    uint64_t topObject = 0;
};

// The containers being decoded, innermost last. Nesting is shallow in real files: a short list
// is scanned, a deep one (at most 512 levels) is also indexed.
class AncestorSet {
public:
    bool contains(uint64_t reference) const
    {
        // An empty index means the path is still in scanning mode. Once filled, the index mirrors
        // the path until both are empty.
        if (m_index.empty()) {
            return std::find(m_path.begin(), m_path.end(), reference) != m_path.end();
        }
        return m_index.contains(reference);
    }
    // False when the reference is already on the path.
    bool insert(uint64_t reference)
    {
        if (contains(reference)) {
            return false;
        }
        m_path.push_back(reference);
        if (!m_index.empty()) {
            m_index.insert(reference);
        } else if (m_path.size() > kScannedDepth) {
            // Entry 17 triggers this and copies the whole path, since a partial index would miss
            // the outer containers.
            m_index.insert(m_path.begin(), m_path.end());
        }
        return true;
    }
    // Only the innermost is ever left.
    void eraseInnermost()
    {
        if (!m_index.empty()) {
            m_index.erase(m_path.back());
        }
        m_path.pop_back();
    }

private:
    // Up to this many levels, a linear scan replaces hashing.
    static constexpr size_t kScannedDepth = 16;
    std::vector<uint64_t> m_path;
    std::unordered_set<uint64_t> m_index;
};

// Decodes objects on one thread. Several decoders may share a layout and a budget.
class Decoder {
public:
    // Keeps references to both arguments, so they must outlive the decoder. The ancestors and the
    // error belong to this decoder alone, which is why each thread needs its own.
    Decoder(const Layout& layout, std::atomic<int64_t>& budget)
        : m_layout(layout)
        , m_budget(budget)
    {
    }

    // Marks a container as being decoded by an enclosing call on another decoder.
    void enterAncestor(uint64_t reference) { m_ancestors.insert(reference); }

    bool decode(uint64_t reference, MVValue& out, int depth);
    // A dictionary's values into the caller's slots, as `decode` reads them.
    bool decodeInto(uint64_t reference, int depth, const std::function<MVValue*(std::string_view key)>& slotFor);
    // The marker and content start of an array object, for the parallel root.
    bool arrayReferences(uint64_t reference, size_t& start, uint64_t& count);
    // A container's references, read as decoding it would (its elements count against the budget).
    bool openArray(uint64_t reference, int depth, std::vector<uint64_t>& elements);
    bool openDictionary(uint64_t reference, int depth, std::vector<std::pair<std::string, uint64_t>>& entries);
    bool kindAt(uint64_t reference, uint8_t& kind) const;

    const std::optional<MVError>& error() const { return m_error; }

private:
    // Keeps the first error, the one closest to the cause, and returns false so that a check can
    // fail and return in one statement.
    bool fail(MVError error)
    {
        if (!m_error.has_value()) {
            m_error = std::move(error);
        }
        return false;
    }
    bool objectOffset(uint64_t reference, size_t& offset);
    // Reads the count of the object whose marker is at `offset`; `start` becomes where its
    // content begins.
    bool count(size_t offset, uint64_t& count, size_t& start);
    bool span(size_t start, uint64_t count, uint64_t unit);
    bool text(size_t offset, std::string& out);
    bool reserve(uint64_t elements);
    // The caller must have checked the reference list with span; nothing is checked here. The
    // number read may still be invalid, which objectOffset finds out.
    uint64_t elementReference(size_t start, uint64_t index) const
    {
        return readBigEndian(m_layout.bytes + start + index * m_layout.referenceSize, m_layout.referenceSize);
    }

    const Layout& m_layout;
    std::atomic<int64_t>& m_budget;
    AncestorSet m_ancestors; // containers being decoded: meeting one again is a cycle
    std::optional<MVError> m_error;
};

// Turns a reference into a file offset. The table itself was bounds-checked by readLayout, so only
// the index and the offset found need checks. With 2-byte offsets, reference 3 reads bytes 6 and 7
// of the table.
bool Decoder::objectOffset(uint64_t reference, size_t& offset)
{
    if (reference >= m_layout.objectCount) {
        return fail(malformed("The property list refers to an object it does not have."));
    }
    const uint64_t value
        = readBigEndian(m_layout.bytes + m_layout.objectsEnd + reference * m_layout.offsetSize, m_layout.offsetSize);
    if (value < kHeaderSize || value >= m_layout.objectsEnd) {
        return fail(malformed("The property list places an object outside its object area."));
    }
    offset = static_cast<size_t>(value);
    return true;
}

// Checks that count items of unit bytes fit between start and the offset table. Dividing the room
// avoids an overflow that count * unit could have: with 100 bytes left and a unit of 8, 12 items
// pass and 13 fail. The unit must not be 0.
bool Decoder::span(size_t start, uint64_t count, uint64_t unit)
{
    if (start > m_layout.objectsEnd || count > (m_layout.objectsEnd - start) / unit) {
        return fail(malformed("An object of the property list runs past its object area."));
    }
    return true;
}

// Small counts sit in the marker itself. For the bytes 5F 10 20 the low nibble is F, the integer
// object 10 has one byte, the count is 32 and the content starts 3 bytes after the marker.
bool Decoder::count(size_t offset, uint64_t& count, size_t& start)
{
    const uint8_t marker = m_layout.bytes[offset];
    count = marker & 0x0F;
    start = offset + 1;
    if (count != 0x0F) {
        return true;
    }
    // The marker may be the last byte of the object area, so the position is tested before the
    // byte is read.
    if (start >= m_layout.objectsEnd || (m_layout.bytes[start] >> 4) != 0x1) {
        return fail(malformed("An object of the property list has an unreadable length."));
    }
    // The nibble is a power of two: 0 to 3 mean 1, 2, 4 or 8 bytes. Larger sizes would not fit the
    // 64-bit count.
    const size_t size = size_t(1) << (m_layout.bytes[start] & 0x0F);
    if (size > 8 || !span(start + 1, size, 1)) {
        return fail(malformed("An object of the property list has an unreadable length."));
    }
    count = readBigEndian(m_layout.bytes + start + 1, size);
    start += 1 + size;
    return true;
}

// Charges a container's elements before they are decoded. fetch_sub returns the balance before the
// charge: with 400 left, a request for 500 fails. The charge is not returned, so the balance turns
// negative and further requests fail too, on other threads as well. The first test keeps the cast
// to a signed number valid.
bool Decoder::reserve(uint64_t elements)
{
    // Every element of every container costs at least one reference byte in a file that shares
    // no container; a file whose values would outnumber its bytes shares them to blow up.
    if (elements > static_cast<uint64_t>(INT64_MAX)
        || m_budget.fetch_sub(static_cast<int64_t>(elements), std::memory_order_relaxed)
            < static_cast<int64_t>(elements)) {
        return fail(malformed("The property list refers to its values more often than it can hold them."));
    }
    return true;
}

// Handles kinds 5 and 6 only, and treats whatever is not 5 as 16-bit units, so the caller must
// check the kind first. The output is UTF-8.
bool Decoder::text(size_t offset, std::string& out)
{
    const uint8_t kind = m_layout.bytes[offset] >> 4;
    uint64_t length = 0;
    size_t start = 0;
    if (!count(offset, length, start)) {
        return false;
    }
    const uint8_t* p = m_layout.bytes + start;
    if (kind == 0x5) {
        if (!span(start, length, 1)) {
            return false;
        }
        // NUL is refused in both encodings.
        if (std::memchr(p, 0, length) != nullptr) {
            return fail(malformed("The property list holds text with a NUL character."));
        }
        out.assign(reinterpret_cast<const char*>(p), length);
        return true;
    }
    // The count of 16-bit text is in units, so it takes twice as many bytes.
    if (!span(start, length, 2)) {
        return false;
    }
    out.clear();
    // A lower bound, as one unit can need up to three bytes in UTF-8.
    out.reserve(length);
    for (uint64_t i = 0; i < length; ++i) {
        char32_t unit = static_cast<char32_t>(p[2 * i] << 8 | p[2 * i + 1]);
        if (unit == 0) {
            return fail(malformed("The property list holds text with a NUL character."));
        }
        // A high surrogate in last place has no partner, and reading on would leave the checked
        // span. The pair D83D DE00 gives 10000 + F400 + 200 = 1F600 in hexadecimal.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length) {
            const char32_t low = static_cast<char32_t>(p[2 * i + 2] << 8 | p[2 * i + 3]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                // The low half has been consumed; without this step it would be emitted again as a
                // replacement character.
                ++i;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            unit = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        MVTextAppendUTF8(out, unit);
    }
    return true;
}

// Returns false in two ways: with an error stored when the object is damaged or the budget is used
// up, and with none when it simply is not an array. Callers must look at error() to tell these
// apart. Success has already charged the budget.
bool Decoder::arrayReferences(uint64_t reference, size_t& start, uint64_t& elementCount)
{
    size_t offset = 0;
    if (!objectOffset(reference, offset) || (m_layout.bytes[offset] >> 4) != 0xA) {
        return false;
    }
    return count(offset, elementCount, start) && span(start, elementCount, m_layout.referenceSize)
        && reserve(elementCount);
}

// Makes the same range checks as objectOffset but stores no error and charges nothing, so a bad
// reference is just an unknown kind.
bool Decoder::kindAt(uint64_t reference, uint8_t& kind) const
{
    if (reference >= m_layout.objectCount) {
        return false;
    }
    const uint64_t offset
        = readBigEndian(m_layout.bytes + m_layout.objectsEnd + reference * m_layout.offsetSize, m_layout.offsetSize);
    if (offset < kHeaderSize || offset >= m_layout.objectsEnd) {
        return false;
    }
    kind = m_layout.bytes[offset] >> 4;
    return true;
}

// Lists the references without following them, so an invalid element goes unnoticed until it is
// opened. The array does not join the ancestors here; the caller passes it along when it goes
// deeper.
bool Decoder::openArray(uint64_t reference, int depth, std::vector<uint64_t>& elements)
{
    if (depth > kMaximumDepth) {
        return fail(MVError(MVPlistErrorDomain, MVPlistErrorTooDeep, "The property list is nested too deeply."));
    }
    if (m_ancestors.contains(reference)) {
        return fail(malformed("The property list contains a container inside itself."));
    }
    size_t start = 0;
    uint64_t elementCount = 0;
    if (!arrayReferences(reference, start, elementCount)) {
        // A stored error is kept; a missing one means the object was of another kind.
        return m_error.has_value() ? false : fail(malformed("The property list holds no array where one was opened."));
    }
    // Sized only after the count has passed the span and budget checks, so a forged count cannot
    // request memory beyond what the file's size allows.
    elements.resize(static_cast<size_t>(elementCount));
    for (uint64_t i = 0; i < elementCount; ++i) {
        elements[i] = elementReference(start, i);
    }
    return true;
}

// Reads the keys as text but leaves the values as references. Entries keep the file's order, and
// repeated keys are all listed, unlike in decode.
bool Decoder::openDictionary(uint64_t reference, int depth, std::vector<std::pair<std::string, uint64_t>>& entries)
{
    if (depth > kMaximumDepth) {
        return fail(MVError(MVPlistErrorDomain, MVPlistErrorTooDeep, "The property list is nested too deeply."));
    }
    if (m_ancestors.contains(reference)) {
        return fail(malformed("The property list contains a container inside itself."));
    }
    size_t offset = 0;
    if (!objectOffset(reference, offset)) {
        return false;
    }
    if ((m_layout.bytes[offset] >> 4) != 0xD) {
        return fail(malformed("The property list holds no dictionary where one was opened."));
    }
    uint64_t entryCount = 0;
    size_t start = 0;
    // Each entry has two references, a key and a value, yet costs one unit of budget.
    if (!count(offset, entryCount, start) || !span(start, entryCount, 2 * m_layout.referenceSize)
        || !reserve(entryCount)) {
        return false;
    }
    entries.resize(static_cast<size_t>(entryCount));
    for (uint64_t i = 0; i < entryCount; ++i) {
        size_t keyOffset = 0;
        if (!objectOffset(elementReference(start, i), keyOffset)) {
            return false;
        }
        if ((m_layout.bytes[keyOffset] >> 4) != 0x5 && (m_layout.bytes[keyOffset] >> 4) != 0x6) {
            return fail(malformed("A dictionary key of the property list is not text."));
        }
        if (!text(keyOffset, entries[i].first)) {
            return false;
        }
        // All key references come first, then all values: with 3 entries, key 1 is at index 1 and
        // its value at index 4.
        entries[i].second = elementReference(start, entryCount + i);
    }
    return true;
}

// Recursive worker for all kinds of object. After a failure, out may hold a partly filled
// container, so it is usable only when true is returned.
bool Decoder::decode(uint64_t reference, MVValue& out, int depth)
{
    if (depth > kMaximumDepth) {
        return fail(MVError(MVPlistErrorDomain, MVPlistErrorTooDeep, "The property list is nested too deeply."));
    }
    size_t offset = 0;
    if (!objectOffset(reference, offset)) {
        return false;
    }
    const uint8_t marker = m_layout.bytes[offset];
    const uint8_t low = marker & 0x0F;
    switch (marker >> 4) {
    case 0x0:
        if (marker == 0x08 || marker == 0x09) {
            out = MVValue(marker == 0x09);
            return true;
        }
        // The format's null object is valid but has no counterpart here, so it is reported as
        // unsupported and not as malformed.
        if (marker == 0x00) {
            return fail(MVError(MVPlistErrorDomain, MVPlistErrorUnsupportedValue,
                "The property list holds a kind of value this program does not read."));
        }
        return fail(malformed("The property list holds an object of an unknown kind."));
    case 0x1: {
        // 1, 2 and 4 bytes are unsigned, 8 bytes signed; of 16 bytes the low 8 are kept.
        if (low > 4 || !span(offset + 1, size_t(1) << low, 1)) {
            return fail(malformed("The property list holds an unreadable integer."));
        }
        const size_t size = size_t(1) << low;
        // For 16 bytes this steps over the high 8. A single byte FF gives 255, while eight bytes
        // FF give -1 through the cast.
        const size_t skip = size > 8 ? size - 8 : 0;
        out = MVValue(static_cast<int64_t>(readBigEndian(m_layout.bytes + offset + 1 + skip, size - skip)));
        return true;
    }
    case 0x2: {
        // Only 4-byte and 8-byte reals are accepted.
        if ((low != 2 && low != 3) || !span(offset + 1, size_t(1) << low, 1)) {
            return fail(malformed("The property list holds an unreadable real number."));
        }
        const uint64_t bits = readBigEndian(m_layout.bytes + offset + 1, size_t(1) << low);
        out = MVValue(low == 2 ? static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(bits)))
                               : std::bit_cast<double>(bits));
        return true;
    }
    case 0x3:
        if (low != 3 || !span(offset + 1, 8, 1)) {
            return fail(malformed("The property list holds an unreadable date."));
        }
        // The eight bytes are the bit pattern of a double, passed on without converting the time.
        out = MVValue(MVValue::Date{std::bit_cast<double>(readBigEndian(m_layout.bytes + offset + 1, 8))});
        return true;
    case 0x4: {
        uint64_t length = 0;
        size_t start = 0;
        if (!count(offset, length, start) || !span(start, length, 1)) {
            return false;
        }
        out = MVValue(MVValue::Data(m_layout.bytes + start, m_layout.bytes + start + length));
        return true;
    }
    case 0x5:
    case 0x6: {
        std::string value;
        if (!text(offset, value)) {
            return false;
        }
        out = MVValue(std::move(value));
        return true;
    }
    case 0xA:
    case 0xD: {
        const bool isArray = (marker >> 4) == 0xA;
        uint64_t elements = 0;
        size_t start = 0;
        // Order matters: the span check bounds the count by the file and the budget is charged
        // before the array below is allocated.
        if (!count(offset, elements, start) || !span(start, elements, (isArray ? 1 : 2) * m_layout.referenceSize)
            || !reserve(elements)) {
            return false;
        }
        // From here on each path must reach eraseInnermost, so the loops record failure in ok and
        // do not return. A container left on the path would make its next legitimate use look like
        // a cycle.
        if (!m_ancestors.insert(reference)) {
            return fail(malformed("The property list contains a container inside itself."));
        }
        bool ok = true;
        if (isArray) {
            // Created at full size so that each element decodes straight into its slot.
            MVValue::Array array(static_cast<size_t>(elements));
            for (uint64_t i = 0; ok && i < elements; ++i) {
                ok = decode(elementReference(start, i), array[i], depth + 1);
            }
            out = MVValue(std::move(array));
        } else {
            MVValue::Dictionary dictionary;
            std::string key;
            // For n entries, the key is at index i and its value at n + i. A failed key lookup
            // skips the remaining steps of the round and ends the loop.
            for (uint64_t i = 0; ok && i < elements; ++i) {
                size_t keyOffset = 0;
                ok = objectOffset(elementReference(start, i), keyOffset);
                if (ok && (m_layout.bytes[keyOffset] >> 4) != 0x5 && (m_layout.bytes[keyOffset] >> 4) != 0x6) {
                    ok = fail(malformed("A dictionary key of the property list is not text."));
                }
                ok = ok && text(keyOffset, key);
                if (ok) {
                    // Keys come sorted from every writer we know: the hint makes each insertion O(1).
                    // A repeated key keeps its last value.
                    const auto slot = dictionary.try_emplace(dictionary.end(), key);
                    ok = decode(elementReference(start, elements + i), slot->second, depth + 1);
                }
            }
            out = MVValue(std::move(dictionary));
        }
        // Only this object's own entry is removed. The same container may therefore appear again
        // as a sibling, which is sharing and not a cycle.
        m_ancestors.eraseInnermost();
        return ok;
    }
    // UIDs and sets exist in the format, so they count as unsupported and not as damage.
    case 0x8:
    case 0xC:
        return fail(MVError(MVPlistErrorDomain, MVPlistErrorUnsupportedValue,
            "The property list holds a kind of value this program does not read."));
    default:
        return fail(malformed("The property list holds an object of an unknown kind."));
    }
}

// Works like the dictionary branch of decode, but asks slotFor where each value goes, so no
// intermediate dictionary is built. Slots filled before a failure keep their values.
bool Decoder::decodeInto(uint64_t reference, int depth, const std::function<MVValue*(std::string_view key)>& slotFor)
{
    if (depth > kMaximumDepth) {
        return fail(MVError(MVPlistErrorDomain, MVPlistErrorTooDeep, "The property list is nested too deeply."));
    }
    size_t offset = 0;
    if (!objectOffset(reference, offset)) {
        return false;
    }
    if ((m_layout.bytes[offset] >> 4) != 0xD) {
        return fail(malformed("The property list holds no dictionary where one was opened."));
    }
    uint64_t elements = 0;
    size_t start = 0;
    if (!count(offset, elements, start) || !span(start, elements, 2 * m_layout.referenceSize) || !reserve(elements)) {
        return false;
    }
    if (!m_ancestors.insert(reference)) {
        return fail(malformed("The property list contains a container inside itself."));
    }
    bool ok = true;
    std::string key;
    // Takes the values that slotFor declines with null. They are still decoded, so damage in them
    // fails the call and their elements count against the budget.
    MVValue dropped;
    for (uint64_t i = 0; ok && i < elements; ++i) {
        size_t keyOffset = 0;
        ok = objectOffset(elementReference(start, i), keyOffset);
        if (ok && (m_layout.bytes[keyOffset] >> 4) != 0x5 && (m_layout.bytes[keyOffset] >> 4) != 0x6) {
            ok = fail(malformed("A dictionary key of the property list is not text."));
        }
        ok = ok && text(keyOffset, key);
        if (ok) {
            // The view points into a string reused for the next key, so slotFor must copy it to
            // keep it. The returned slot must stay valid until its value is decoded; a repeated
            // key asks again.
            MVValue* slot = slotFor(key);
            ok = decode(elementReference(start, elements + i), slot != nullptr ? *slot : dropped, depth + 1);
        }
    }
    m_ancestors.eraseInnermost();
    return ok;
}

// Fills the layout as it goes, so the layout is usable only when no error is returned. The
// smallest file has 8 + 1 + 32 = 41 bytes.
std::optional<MVError> readLayout(const uint8_t* bytes, size_t size, Layout& layout)
{
    if (size < kHeaderSize + 1 + kTrailerSize) {
        return malformed("The binary property list is too short.");
    }
    const uint8_t* trailer = bytes + size - kTrailerSize;
    layout.bytes = bytes;
    layout.offsetSize = trailer[6];
    layout.referenceSize = trailer[7];
    layout.objectCount = readBigEndian(trailer + 8, 8);
    layout.topObject = readBigEndian(trailer + 16, 8);
    const uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    const size_t tableEnd = size - kTrailerSize;
    // Must precede the next check, which divides by the offset size. The upper limit of 8 suits
    // readBigEndian.
    if (layout.offsetSize < 1 || layout.offsetSize > 8 || layout.referenceSize < 1 || layout.referenceSize > 8) {
        return malformed("The binary property list has an unreadable trailer.");
    }
    // The table must lie after at least one object byte and hold all offsets. In a 1000-byte file
    // with the table at 900, 68 bytes remain before the trailer, so 2-byte offsets allow at most
    // 34 objects.
    if (tableOffset <= kHeaderSize || tableOffset > tableEnd || layout.objectCount == 0
        || layout.objectCount > (tableEnd - tableOffset) / layout.offsetSize
        || layout.topObject >= layout.objectCount) {
        return malformed("The binary property list has an unreadable trailer.");
    }
    layout.objectsEnd = static_cast<size_t>(tableOffset);
    return std::nullopt;
}

} // namespace

bool MVBinaryPlistHasHeader(const uint8_t* bytes, size_t size)
{
    // The size is tested first, so memcmp never reads past a short buffer.
    return size >= kHeaderSize && std::memcmp(bytes, "bplist00", kHeaderSize) == 0;
}

// Decodes the whole file. Large files whose root is an array of at least two elements are split
// among workers; the others take the serial path at the end.
MVResult<MVValue> MVBinaryPlistParse(const uint8_t* bytes, size_t size)
{
    if (!MVBinaryPlistHasHeader(bytes, size)) {
        return malformed("The data is not a binary property list.");
    }
    Layout layout;
    if (std::optional<MVError> error = readLayout(bytes, size, layout)) {
        return *error;
    }
    // One unit per byte of the file.
    std::atomic<int64_t> budget{static_cast<int64_t>(size)};
    Decoder root(layout, budget);

    size_t start = 0;
    uint64_t elements = 0;
    // The call both tests for an array and charges its elements, so the workers share what is
    // left. When the root is of another kind, it stores no error and the serial path takes over.
    if (size >= kParallelDecodeBytes && root.arrayReferences(layout.topObject, start, elements) && elements > 1) {
        // The elements of a large root array are independent subtrees: decode them side by side.
        MVValue::Array array(static_cast<size_t>(elements));
        std::vector<std::optional<MVError>> errors(array.size());
        std::atomic<bool> failed{false};
        // Each task writes only its own slots in array and errors, so these need no lock. The
        // budget and the failed flag are shared and atomic.
        MVDispatchApply(array.size(), [&](size_t i) {
            // After a failure the remaining elements are skipped, since the result will be thrown
            // away.
            if (failed.load(std::memory_order_relaxed)) {
                return;
            }
            Decoder decoder(layout, budget);
            // Each decoder starts with an empty path, so the root is added by hand; otherwise a
            // reference back to it would not be seen as a cycle at once. The elements start at
            // depth 1 for the same reason.
            decoder.enterAncestor(layout.topObject);
            const uint64_t element = readBigEndian(bytes + start + i * layout.referenceSize, layout.referenceSize);
            if (!decoder.decode(element, array[i], 1)) {
                errors[i] = decoder.error();
                failed.store(true, std::memory_order_relaxed);
            }
        });
        // Reports the recorded error with the lowest index. With several damaged elements, timing
        // decides which ones were recorded.
        for (const std::optional<MVError>& error : errors) {
            if (error.has_value()) {
                return *error;
            }
        }
        return MVValue(std::move(array));
    }
    // A root array that is damaged or too large for the budget ends here and is not decoded a
    // second time.
    if (root.error().has_value()) {
        return *root.error();
    }
    // The attempt above may have charged a root array of 0 or 1 elements, which decode charges
    // again.
    budget.store(static_cast<int64_t>(size));
    MVValue value;
    if (!root.decode(layout.topObject, value, 0)) {
        return *root.error();
    }
    return value;
}

// Shared by the calls on a document. The budget is never refilled: with a 1000-byte file, opening
// a 300-element array three times leaves 100.
struct MVBinaryPlistDocument::State {
    Layout layout;
    mutable std::atomic<int64_t> budget{0};
};

MVBinaryPlistDocument::MVBinaryPlistDocument(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

// Checks only the header and trailer, so damage inside an object appears when that object is
// reached. The bytes are not copied and must stay valid as long as the document is used.
MVResult<MVBinaryPlistDocument> MVBinaryPlistDocument::open(const uint8_t* bytes, size_t size)
{
    if (!MVBinaryPlistHasHeader(bytes, size)) {
        return malformed("The data is not a binary property list.");
    }
    auto state = std::make_shared<State>();
    if (std::optional<MVError> error = readLayout(bytes, size, state->layout)) {
        return *error;
    }
    state->budget.store(static_cast<int64_t>(size));
    return MVBinaryPlistDocument(std::move(state));
}

MVBinaryPlistDocument::Reference MVBinaryPlistDocument::topObject() const
{
    return m_state->layout.topObject;
}

// An invalid reference gives Other and no error; opening or decoding it then reports the problem.
MVBinaryPlistDocument::Kind MVBinaryPlistDocument::kind(Reference reference) const
{
    Decoder decoder(m_state->layout, m_state->budget);
    uint8_t kind = 0;
    if (!decoder.kindAt(reference, kind)) {
        return Kind::Other;
    }
    return kind == 0xA ? Kind::Array : kind == 0xD ? Kind::Dictionary : Kind::Other;
}

// The ancestors are the containers opened on the way to this one. Their number serves as the depth
// and their references reveal cycles, so leaving some out weakens both checks.
MVResult<std::vector<MVBinaryPlistDocument::Reference>> MVBinaryPlistDocument::arrayElements(
    Reference array, const std::vector<Reference>& ancestors) const
{
    Decoder decoder(m_state->layout, m_state->budget);
    for (const Reference ancestor : ancestors) {
        decoder.enterAncestor(ancestor);
    }
    std::vector<Reference> elements;
    if (!decoder.openArray(array, static_cast<int>(ancestors.size()), elements)) {
        // The error is present, because openArray stores one on each failing path.
        return *decoder.error();
    }
    return elements;
}

// Values stay undecoded, so a caller can pick the ones it needs and open or decode those alone,
// adding this dictionary to the ancestors.
MVResult<std::vector<std::pair<std::string, MVBinaryPlistDocument::Reference>>>
MVBinaryPlistDocument::dictionaryEntries(Reference dictionary, const std::vector<Reference>& ancestors) const
{
    Decoder decoder(m_state->layout, m_state->budget);
    for (const Reference ancestor : ancestors) {
        decoder.enterAncestor(ancestor);
    }
    std::vector<std::pair<std::string, Reference>> entries;
    if (!decoder.openDictionary(dictionary, static_cast<int>(ancestors.size()), entries)) {
        return *decoder.error();
    }
    return entries;
}

// The object itself does not belong in the ancestors: decode adds it, and a container already
// listed would be reported as lying inside itself.
MVResult<MVValue> MVBinaryPlistDocument::decode(Reference reference, const std::vector<Reference>& ancestors) const
{
    Decoder decoder(m_state->layout, m_state->budget);
    for (const Reference ancestor : ancestors) {
        decoder.enterAncestor(ancestor);
    }
    MVValue value;
    if (!decoder.decode(reference, value, static_cast<int>(ancestors.size()))) {
        return *decoder.error();
    }
    return value;
}

std::optional<MVError> MVBinaryPlistDocument::decodeDictionary(Reference dictionary,
    const std::vector<Reference>& ancestors, const std::function<MVValue*(std::string_view key)>& slotFor) const
{
    Decoder decoder(m_state->layout, m_state->budget);
    for (const Reference ancestor : ancestors) {
        decoder.enterAncestor(ancestor);
    }
    // Values go straight to the caller's slots, so only the error, if there is one, is left to
    // return.
    if (!decoder.decodeInto(dictionary, static_cast<int>(ancestors.size()), slotFor)) {
        return decoder.error();
    }
    return std::nullopt;
}

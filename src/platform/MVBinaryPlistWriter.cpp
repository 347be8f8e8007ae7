#include "platform/MVBinaryPlistWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/MVDispatchApply.h"
#include "platform/MVPlist.h"
#include "platform/MVText.h"

namespace {

constexpr uint8_t kFalseMarker = 0x08;
constexpr uint8_t kTrueMarker = 0x09;
constexpr uint8_t kIntegerMarker = 0x10;
constexpr uint8_t kRealMarker = 0x23;
constexpr uint8_t kDateMarker = 0x33;
constexpr uint8_t kDataMarker = 0x40;
constexpr uint8_t kASCIIStringMarker = 0x50;
constexpr uint8_t kUTF16StringMarker = 0x60;
constexpr uint8_t kArrayMarker = 0xA0;
constexpr uint8_t kDictionaryMarker = 0xD0;
constexpr uint64_t kInlineLengthLimit = 15;

constexpr int kMaximumWriteDepth = 512;
// A root array with at least this many elements has them flattened on several threads.
constexpr size_t kParallelElements = 2;

enum class ObjectKind : uint8_t { Value, Text, RootArray };

// Which table an object is shared through: containers and data are never shared.
enum class Table : uint8_t { None, Boolean, Integer, Real, Date, Text };
constexpr size_t kNumberTables = 4;

// One object of the object table: a value, a text (a string value or a dictionary key), or
// the root array handed over without an MVValue around it. The references of arrays and
// dictionaries (dictionary keys, then values) lie in one shared pool.
struct Object {
    ObjectKind kind = ObjectKind::Value;
    Table table = Table::None;
    const MVValue* value = nullptr;
    std::string_view text;
    uint64_t key = 0; // numbers: their bits; texts: their hash
    size_t firstReference = 0;
    size_t referenceCount = 0;
};

// A text with its hash worked out once (the parallel writer looks it up twice).
struct TextKey {
    std::string_view text;
    size_t hash = 0;
    bool operator==(const TextKey& other) const { return text == other.text; }
};
struct TextKeyHash {
    size_t operator()(const TextKey& key) const { return key.hash; }
};
using TextTable = std::unordered_map<TextKey, uint64_t, TextKeyHash>;
using NumberTable = std::unordered_map<uint64_t, uint64_t>;

// Numbers the objects in the order the file lists them and checks, on the way, that every
// value can be stored (each distinct text is checked once).
class Flattener {
public:
    std::vector<Object> objects;
    std::vector<uint64_t> references;
    std::optional<MVError> error;

    uint64_t add(const MVValue& value, int depth)
    {
        if (depth > kMaximumWriteDepth) {
            fail(MVError(
                MVPlistErrorDomain, MVPlistErrorTooDeep, "The value is nested too deeply for a property list."));
            return 0;
        }
        switch (value.kind()) {
        case MVValue::Kind::Null:
            fail(
                MVError(MVPlistErrorDomain, MVPlistErrorUnsupportedValue, "A property list cannot hold a null value."));
            return 0;
        case MVValue::Kind::Boolean:
            return unique(Table::Boolean, *value.booleanIf() ? 1 : 0, value);
        case MVValue::Kind::Integer:
            return unique(Table::Integer, static_cast<uint64_t>(*value.integerIf()), value);
        case MVValue::Kind::Real:
            return unique(Table::Real, std::bit_cast<uint64_t>(*value.realIf()), value);
        case MVValue::Kind::Date:
            if (!MVPlist::isWritableDate(value.dateIf()->secondsSinceReferenceDate)) {
                fail(MVError(MVPlistErrorDomain, MVPlistErrorUnsupportedValue,
                    "The date is outside the range a property list can hold."));
                return 0;
            }
            return unique(Table::Date, std::bit_cast<uint64_t>(value.dateIf()->secondsSinceReferenceDate), value);
        case MVValue::Kind::String:
            return addText(*value.stringIf(), "string");
        case MVValue::Kind::Array:
            return addArray(*value.arrayIf(), &value, depth);
        case MVValue::Kind::Dictionary: {
            const uint64_t index = append(Object{ObjectKind::Value, Table::None, &value, {}, 0, 0, 0});
            const MVValue::Dictionary& dictionary = *value.dictionaryIf();
            const size_t first = reserveReferences(index, dictionary.size() * 2);
            size_t slot = first;
            for (const auto& entry : dictionary) {
                references[slot++] = addText(entry.first, "key");
            }
            for (const auto& entry : dictionary) {
                const uint64_t reference = add(entry.second, depth + 1);
                references[slot++] = reference;
            }
            return index;
        }
        case MVValue::Kind::Data:
            return append(Object{ObjectKind::Value, Table::None, &value, {}, 0, 0, 0});
        }
        return 0;
    }

    // `value` is none for the root array handed over as it is; its elements are then not added
    // when `withElements` is false (the parallel writer adds them on flatteners of their own).
    uint64_t addArray(const MVValue::Array& array, const MVValue* value, int depth, bool withElements = true)
    {
        const uint64_t index = append(
            Object{value != nullptr ? ObjectKind::Value : ObjectKind::RootArray, Table::None, value, {}, 0, 0, 0});
        size_t slot = reserveReferences(index, array.size());
        if (!withElements) {
            return index;
        }
        for (const MVValue& element : array) {
            const uint64_t reference = add(element, depth + 1);
            references[slot++] = reference;
        }
        return index;
    }

private:
    void fail(MVError failure)
    {
        if (!error.has_value()) {
            error = std::move(failure);
        }
    }

    uint64_t append(const Object& object)
    {
        objects.push_back(object);
        return objects.size() - 1;
    }

    // Slots for a container's references, filled by index: the pool grows while its elements are added.
    size_t reserveReferences(uint64_t index, size_t count)
    {
        const size_t first = references.size();
        references.resize(first + count);
        objects[index].firstReference = first;
        objects[index].referenceCount = count;
        return first;
    }

    uint64_t unique(Table table, uint64_t key, const MVValue& value)
    {
        const auto [found, inserted] = m_numbers[static_cast<size_t>(table) - 1].try_emplace(key, objects.size());
        if (inserted) {
            append(Object{ObjectKind::Value, table, &value, {}, key, 0, 0});
        }
        return found->second;
    }

    uint64_t addText(std::string_view text, const char* what)
    {
        const TextKey key{text, std::hash<std::string_view>{}(text)};
        const auto [found, inserted] = m_texts.try_emplace(key, objects.size());
        if (inserted) {
            if (std::optional<MVError> problem = MVPlist::checkWritableText(text, what)) {
                fail(std::move(*problem));
            }
            append(Object{ObjectKind::Text, Table::Text, nullptr, text, key.hash, 0, 0});
        }
        return found->second;
    }

    NumberTable m_numbers[kNumberTables];
    // Views into the value being written, which outlives the flattener.
    TextTable m_texts;
};

uint8_t bytesNeeded(uint64_t value)
{
    if (value <= 0xFF) {
        return 1;
    }
    if (value <= 0xFFFF) {
        return 2;
    }
    if (value <= 0xFFFFFFFFULL) {
        return 4;
    }
    return 8;
}

void appendBigEndian(std::vector<uint8_t>& out, uint64_t value, uint8_t size)
{
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void appendInteger(std::vector<uint8_t>& out, int64_t value)
{
    // Negative integers are always written in 8 bytes.
    const uint8_t size = value < 0 ? 8 : bytesNeeded(static_cast<uint64_t>(value));
    const uint8_t power = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
    out.push_back(static_cast<uint8_t>(kIntegerMarker | power));
    appendBigEndian(out, static_cast<uint64_t>(value), size);
}

void appendMarkerWithLength(std::vector<uint8_t>& out, uint8_t marker, uint64_t length)
{
    if (length < kInlineLengthLimit) {
        out.push_back(static_cast<uint8_t>(marker | length));
        return;
    }
    out.push_back(static_cast<uint8_t>(marker | 0x0F));
    appendInteger(out, static_cast<int64_t>(length));
}

bool isASCII(std::string_view text)
{
    // Eight bytes at a time: a file's worth of paths passes through here.
    size_t i = 0;
    uint64_t high = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        high |= word;
    }
    for (; i < text.size(); ++i) {
        high |= static_cast<unsigned char>(text[i]);
    }
    return (high & 0x8080808080808080ULL) == 0;
}

void appendText(std::vector<uint8_t>& out, std::string_view text)
{
    if (isASCII(text)) {
        appendMarkerWithLength(out, kASCIIStringMarker, text.size());
        out.insert(out.end(), text.begin(), text.end());
        return;
    }
    const std::u16string units = MVTextUTF16FromUTF8(text);
    appendMarkerWithLength(out, kUTF16StringMarker, units.size());
    for (const char16_t unit : units) {
        appendBigEndian(out, unit, 2);
    }
}

void appendReferences(std::vector<uint8_t>& out, const uint64_t* references, size_t count, uint8_t referenceSize)
{
    // Written in place: a byte at a time through push_back is the bulk of writing a large file.
    size_t at = out.size();
    out.resize(at + count * referenceSize);
    uint8_t* p = out.data() + at;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t reference = references[i];
        for (int shift = (referenceSize - 1) * 8; shift >= 0; shift -= 8) {
            *p++ = static_cast<uint8_t>(reference >> shift);
        }
    }
}

// `references`: the object's references as numbers of the file's object table.
void appendObject(std::vector<uint8_t>& out, const Object& object, const uint64_t* references, uint8_t referenceSize)
{
    if (object.kind == ObjectKind::Text) {
        appendText(out, object.text);
        return;
    }
    if (object.kind == ObjectKind::RootArray) {
        appendMarkerWithLength(out, kArrayMarker, object.referenceCount);
        appendReferences(out, references, object.referenceCount, referenceSize);
        return;
    }
    const MVValue& value = *object.value;
    switch (value.kind()) {
    case MVValue::Kind::Boolean:
        out.push_back(*value.booleanIf() ? kTrueMarker : kFalseMarker);
        break;
    case MVValue::Kind::Integer:
        appendInteger(out, *value.integerIf());
        break;
    case MVValue::Kind::Real:
        out.push_back(kRealMarker);
        appendBigEndian(out, std::bit_cast<uint64_t>(*value.realIf()), 8);
        break;
    case MVValue::Kind::Date:
        out.push_back(kDateMarker);
        appendBigEndian(out, std::bit_cast<uint64_t>(value.dateIf()->secondsSinceReferenceDate), 8);
        break;
    case MVValue::Kind::Data:
        appendMarkerWithLength(out, kDataMarker, value.dataIf()->size());
        out.insert(out.end(), value.dataIf()->begin(), value.dataIf()->end());
        break;
    case MVValue::Kind::String:
        appendText(out, *value.stringIf());
        break;
    case MVValue::Kind::Array:
        appendMarkerWithLength(out, kArrayMarker, object.referenceCount);
        appendReferences(out, references, object.referenceCount, referenceSize);
        break;
    case MVValue::Kind::Dictionary:
        appendMarkerWithLength(out, kDictionaryMarker, object.referenceCount / 2);
        appendReferences(out, references, object.referenceCount, referenceSize);
        break;
    case MVValue::Kind::Null:
        break; // refused while flattening
    }
}

// Trailer: five unused bytes, the sort version, the two sizes, the object count, the top
// object (always the first) and where the offset table starts.
void appendTrailer(std::vector<uint8_t>& out, uint8_t offsetSize, uint8_t referenceSize, uint64_t objectCount,
    uint64_t offsetTableOffset)
{
    out.insert(out.end(), 6, 0);
    out.push_back(offsetSize);
    out.push_back(referenceSize);
    appendBigEndian(out, objectCount, 8);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, offsetTableOffset, 8);
}

// The file: header, the objects that `forEachObject` hands over in table order (each with its
// references as table numbers), the offset table and the trailer.
template <typename ForEachObject>
std::vector<uint8_t> writeFile(size_t objectCount, size_t referenceCount, ForEachObject forEachObject)
{
    const uint8_t referenceSize = bytesNeeded(objectCount);
    std::vector<uint8_t> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    out.reserve(objectCount * 16 + referenceCount * referenceSize);
    std::vector<uint64_t> offsets;
    offsets.reserve(objectCount);
    forEachObject([&](const Object& object, const uint64_t* references) {
        offsets.push_back(out.size());
        appendObject(out, object, references, referenceSize);
    });
    const uint64_t offsetTableOffset = out.size();
    const uint8_t offsetSize = bytesNeeded(offsetTableOffset);
    for (const uint64_t offset : offsets) {
        appendBigEndian(out, offset, offsetSize);
    }
    appendTrailer(out, offsetSize, referenceSize, objectCount, offsetTableOffset);
    return out;
}

MVResult<std::vector<uint8_t>> serialize(const Flattener& flattener)
{
    if (flattener.error.has_value()) {
        return *flattener.error;
    }
    return writeFile(flattener.objects.size(), flattener.references.size(), [&](const auto& write) {
        for (const Object& object : flattener.objects) {
            write(object, flattener.references.data() + object.firstReference);
        }
    });
}

// The root array's elements flattened side by side, each with tables of its own, then merged
// into one table in the order a single flattener would have made (so the bytes are the same):
// element by element, an object the earlier elements already hold takes that object's number,
// any other the next one.
MVResult<std::vector<uint8_t>> serializeInParallel(const MVValue::Array& array)
{
    std::vector<Flattener> parts(array.size());
    MVDispatchApply(array.size(), [&](size_t i) { parts[i].add(array[i], 1); });
    for (const Flattener& part : parts) {
        if (part.error.has_value()) {
            return *part.error;
        }
    }

    struct Origin {
        uint32_t part;
        uint32_t object;
    };
    std::vector<Origin> order; // the table: where each object comes from (the root is number 0)
    std::vector<std::vector<uint64_t>> numbers(parts.size()); // per part: its objects' table numbers
    size_t referenceCount = array.size();
    NumberTable sharedNumbers[kNumberTables];
    TextTable sharedTexts;
    order.push_back({0, 0});
    for (size_t p = 0; p < parts.size(); ++p) {
        const std::vector<Object>& objects = parts[p].objects;
        numbers[p].resize(objects.size());
        referenceCount += parts[p].references.size();
        for (size_t o = 0; o < objects.size(); ++o) {
            const Object& object = objects[o];
            const uint64_t next = order.size();
            uint64_t number = next;
            if (object.table == Table::Text) {
                number = sharedTexts.try_emplace(TextKey{object.text, object.key}, next).first->second;
            } else if (object.table != Table::None) {
                number
                    = sharedNumbers[static_cast<size_t>(object.table) - 1].try_emplace(object.key, next).first->second;
            }
            numbers[p][o] = number;
            if (number == next) {
                order.push_back({static_cast<uint32_t>(p), static_cast<uint32_t>(o)});
            }
        }
    }

    Flattener root;
    root.addArray(array, nullptr, 0, false);
    std::vector<uint64_t> rootReferences(array.size());
    for (size_t p = 0; p < parts.size(); ++p) {
        rootReferences[p] = numbers[p][0]; // an element is the first object of its part
    }
    std::vector<uint64_t> mapped;
    std::vector<uint8_t> bytes = writeFile(order.size(), referenceCount, [&](const auto& write) {
        write(root.objects[0], rootReferences.data());
        for (size_t n = 1; n < order.size(); ++n) {
            const Flattener& part = parts[order[n].part];
            const Object& object = part.objects[order[n].object];
            mapped.resize(object.referenceCount);
            for (size_t r = 0; r < object.referenceCount; ++r) {
                mapped[r] = numbers[order[n].part][part.references[object.firstReference + r]];
            }
            write(object, mapped.data());
        }
    });
    // The parts were made on several threads: freeing them there too keeps this thread free.
    MVDispatchApply(parts.size(), [&](size_t p) { Flattener released = std::move(parts[p]); });
    return bytes;
}

} // namespace

MVResult<std::vector<uint8_t>> MVBinaryPlistSerialize(const MVValue& value)
{
    Flattener flattener;
    flattener.add(value, 0);
    return serialize(flattener);
}

MVResult<std::vector<uint8_t>> MVBinaryPlistSerializeArray(const MVValue::Array& array)
{
    if (array.size() >= kParallelElements) {
        return serializeInParallel(array);
    }
    Flattener flattener;
    flattener.addArray(array, nullptr, 0);
    return serialize(flattener);
}

// Writing object by object

// An open-addressing table from a key (a number's bits, a text's hash) to an object number. Texts
// with the same hash are told apart by the caller's comparison.
struct MVBinaryPlistStreamWriter::SharingTable {
    struct Entry {
        uint64_t key = 0;
        uint64_t number = kEmpty;
    };
    static constexpr uint64_t kEmpty = UINT64_MAX;

    static constexpr size_t kRecentMask = 1023;

    std::vector<Entry> entries;
    size_t count = 0;
    std::vector<Entry> recentEntries = std::vector<Entry>(kRecentMask + 1);

    static size_t slotFor(uint64_t key, size_t mask)
    {
        // Spreads keys that differ only in high bits (reals) or low bits (small integers).
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        return static_cast<size_t>(key) & mask;
    }

    // Asks the memory for the slot a key will be looked up in, so that look-ups made one after
    // another overlap their cache misses.
    void prefetch(uint64_t key) const
    {
        if (!entries.empty()) {
            __builtin_prefetch(&entries[slotFor(key, entries.size() - 1)]);
        }
    }

    // The number stored for a key that `same` accepts; otherwise `number` is stored and returned.
    template <typename Same> uint64_t findOrInsert(uint64_t key, uint64_t number, Same same, bool& inserted)
    {
        // Most look-ups are of the few values every item repeats (the keys, common numbers): a
        // small table of recent answers keeps them off the large one, whose every probe is a
        // cache miss.
        Entry& recent = recentEntries[slotFor(key, kRecentMask)];
        if (recent.number != kEmpty && recent.key == key && same(recent.number)) {
            inserted = false;
            return recent.number;
        }
        const uint64_t found = findOrInsertInTable(key, number, same, inserted);
        recent = Entry{key, found};
        return found;
    }

    template <typename Same> uint64_t findOrInsertInTable(uint64_t key, uint64_t number, Same same, bool& inserted)
    {
        if ((count + 1) * 2 > entries.size()) {
            grow();
        }
        const size_t mask = entries.size() - 1;
        for (size_t slot = slotFor(key, mask);; slot = (slot + 1) & mask) {
            Entry& entry = entries[slot];
            if (entry.number == kEmpty) {
                entry = Entry{key, number};
                ++count;
                inserted = true;
                return number;
            }
            if (entry.key == key && same(entry.number)) {
                inserted = false;
                return entry.number;
            }
        }
    }

    void grow()
    {
        std::vector<Entry> old = std::move(entries);
        entries.assign(std::max<size_t>(64, old.size() * 2), Entry{});
        const size_t mask = entries.size() - 1;
        for (const Entry& entry : old) {
            if (entry.number != kEmpty) {
                size_t slot = slotFor(entry.key, mask);
                while (entries[slot].number != kEmpty) {
                    slot = (slot + 1) & mask;
                }
                entries[slot] = entry;
            }
        }
    }
};

namespace {

constexpr size_t kTextTable = 4;

} // namespace

MVBinaryPlistStreamWriter::MVBinaryPlistStreamWriter(
    uint8_t referenceSize, size_t expectedBytes, size_t expectedObjects)
    : m_referenceSize(referenceSize)
    , m_tables(kNumberTables + 1)
{
    m_bytes.reserve(expectedBytes);
    m_bytes.assign({'b', 'p', 'l', 'i', 's', 't', '0', '0'});
    m_offsets.reserve(expectedObjects);
}

MVBinaryPlistStreamWriter::~MVBinaryPlistStreamWriter() = default;

uint8_t MVBinaryPlistStreamWriter::referenceSizeFor(uint64_t objectCount)
{
    return bytesNeeded(objectCount);
}

void MVBinaryPlistStreamWriter::fail(MVError error)
{
    if (!m_error.has_value()) {
        m_error = std::move(error);
    }
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::begin()
{
    m_offsets.push_back(m_bytes.size());
    return m_offsets.size() - 1;
}

void MVBinaryPlistStreamWriter::makeRoom(size_t more)
{
    if (m_moveLock == nullptr || m_bytes.size() + more <= m_bytes.capacity()) {
        return;
    }
    std::lock_guard<std::mutex> lock(*m_moveLock);
    m_bytes.reserve(std::max(m_bytes.capacity() * 2, m_bytes.size() + more));
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::beginArray(size_t count, Container& container)
{
    // A marker with its length (at most ten bytes), then the references.
    makeRoom(10 + count * m_referenceSize);
    const Number number = begin();
    appendMarkerWithLength(m_bytes, kArrayMarker, count);
    container.referencesAt = m_bytes.size();
    m_bytes.resize(m_bytes.size() + count * m_referenceSize);
    return number;
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::beginDictionary(size_t count, Container& container)
{
    makeRoom(10 + 2 * count * m_referenceSize);
    const Number number = begin();
    appendMarkerWithLength(m_bytes, kDictionaryMarker, count);
    container.referencesAt = m_bytes.size();
    m_bytes.resize(m_bytes.size() + 2 * count * m_referenceSize);
    return number;
}

void MVBinaryPlistStreamWriter::setReference(const Container& container, size_t slot, Number number)
{
    uint8_t* p = m_bytes.data() + container.referencesAt + slot * m_referenceSize;
    for (int shift = (m_referenceSize - 1) * 8; shift >= 0; shift -= 8) {
        *p++ = static_cast<uint8_t>(number >> shift);
    }
}

bool MVBinaryPlistStreamWriter::textEquals(Number number, std::string_view text, bool ascii) const
{
    const size_t offset = m_offsets[number];
    const uint8_t marker = m_bytes[offset];
    if ((marker & 0xF0) != (ascii ? kASCIIStringMarker : kUTF16StringMarker)) {
        return false;
    }
    // The length: in the marker, or an integer object after it.
    uint64_t length = marker & 0x0F;
    size_t start = offset + 1;
    if (length == 0x0F) {
        const size_t size = size_t(1) << (m_bytes[start] & 0x0F);
        length = 0;
        for (size_t i = 0; i < size; ++i) {
            length = (length << 8) | m_bytes[start + 1 + i];
        }
        start += 1 + size;
    }
    if (ascii) {
        return length == text.size() && std::memcmp(m_bytes.data() + start, text.data(), text.size()) == 0;
    }
    if (length != m_units.size()) {
        return false;
    }
    for (size_t i = 0; i < m_units.size(); ++i) {
        const uint16_t unit = static_cast<uint16_t>(m_bytes[start + 2 * i] << 8 | m_bytes[start + 2 * i + 1]);
        if (unit != m_units[i]) {
            return false;
        }
    }
    return true;
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::addText(std::string_view text, const char* what)
{
    const bool ascii = isASCII(text);
    if (!ascii) {
        m_units = MVTextUTF16FromUTF8(text);
    }
    bool inserted = false;
    const Number number = m_tables[kTextTable].findOrInsert(
        std::hash<std::string_view>{}(text), m_offsets.size(),
        [&](uint64_t candidate) { return textEquals(candidate, text, ascii); }, inserted);
    if (inserted) {
        if (std::optional<MVError> problem = MVPlist::checkWritableText(text, what)) {
            fail(std::move(*problem));
        }
        // UTF-16 takes at most two bytes for each byte of UTF-8.
        makeRoom(10 + 2 * text.size());
        begin();
        appendText(m_bytes, text);
    }
    return number;
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::addShared(size_t table, uint64_t key, const MVValue& value)
{
    bool inserted = false;
    const Number number = m_tables[table].findOrInsert(
        key, m_offsets.size(), [](uint64_t) { return true; }, inserted);
    if (inserted) {
        makeRoom(16);
        begin();
        appendObject(m_bytes, Object{ObjectKind::Value, Table::None, &value, {}, 0, 0, 0}, nullptr, m_referenceSize);
    }
    return number;
}

// The stream writer numbers a boolean, integer, real or date in its sharing table `table - 1`.
MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::addNumber(
    uint8_t table, uint64_t key, const MVValue& value)
{
    return addShared(static_cast<size_t>(table) - 1, key, value);
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::addData(const uint8_t* bytes, size_t size)
{
    makeRoom(10 + size);
    const Number number = begin();
    appendMarkerWithLength(m_bytes, kDataMarker, size);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    return number;
}

template <typename Writer>
MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::addValueTo(Writer& writer, const MVValue& value, int depth)
{
    if (depth > kMaximumWriteDepth) {
        writer.fail(
            MVError(MVPlistErrorDomain, MVPlistErrorTooDeep, "The value is nested too deeply for a property list."));
        return 0;
    }
    switch (value.kind()) {
    case MVValue::Kind::Null:
        writer.fail(
            MVError(MVPlistErrorDomain, MVPlistErrorUnsupportedValue, "A property list cannot hold a null value."));
        return 0;
    case MVValue::Kind::Boolean:
        return writer.addNumber(static_cast<uint8_t>(Table::Boolean), *value.booleanIf() ? 1 : 0, value);
    case MVValue::Kind::Integer:
        return writer.addNumber(static_cast<uint8_t>(Table::Integer), static_cast<uint64_t>(*value.integerIf()), value);
    case MVValue::Kind::Real:
        return writer.addNumber(static_cast<uint8_t>(Table::Real), std::bit_cast<uint64_t>(*value.realIf()), value);
    case MVValue::Kind::Date:
        if (!MVPlist::isWritableDate(value.dateIf()->secondsSinceReferenceDate)) {
            writer.fail(MVError(MVPlistErrorDomain, MVPlistErrorUnsupportedValue,
                "The date is outside the range a property list can hold."));
            return 0;
        }
        return writer.addNumber(static_cast<uint8_t>(Table::Date),
            std::bit_cast<uint64_t>(value.dateIf()->secondsSinceReferenceDate), value);
    case MVValue::Kind::String:
        return writer.addText(*value.stringIf(), "string");
    case MVValue::Kind::Data:
        return writer.addData(value.dataIf()->data(), value.dataIf()->size());
    case MVValue::Kind::Array: {
        const MVValue::Array& array = *value.arrayIf();
        Container container;
        const Number number = writer.beginArray(array.size(), container);
        for (size_t i = 0; i < array.size(); ++i) {
            writer.setReference(container, i, writer.addValue(array[i], depth + 1));
        }
        return number;
    }
    case MVValue::Kind::Dictionary: {
        const MVValue::Dictionary& dictionary = *value.dictionaryIf();
        Container container;
        const Number number = writer.beginDictionary(dictionary.size(), container);
        size_t slot = 0;
        for (const auto& entry : dictionary) {
            writer.setReference(container, slot++, writer.addText(entry.first, "key"));
        }
        for (const auto& entry : dictionary) {
            writer.setReference(container, slot++, writer.addValue(entry.second, depth + 1));
        }
        return number;
    }
    }
    return 0;
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::addValue(const MVValue& value, int depth)
{
    return addValueTo(*this, value, depth);
}

MVResult<std::vector<uint8_t>> MVBinaryPlistStreamWriter::finishTrailer() const
{
    if (m_error.has_value()) {
        return *m_error;
    }
    const uint64_t offsetTableOffset = m_bytes.size();
    const uint8_t offsetSize = bytesNeeded(offsetTableOffset);
    const uint64_t objectCount = m_offsets.size();
    std::vector<uint8_t> out(objectCount * offsetSize);
    // Written in place and in parallel: a large file has millions of offsets.
    const size_t pieces = std::max<size_t>(1, objectCount / 65536);
    MVDispatchApply(pieces, [&](size_t piece) {
        const size_t first = objectCount * piece / pieces;
        const size_t last = objectCount * (piece + 1) / pieces;
        uint8_t* p = out.data() + first * offsetSize;
        for (size_t i = first; i < last; ++i) {
            for (int shift = (offsetSize - 1) * 8; shift >= 0; shift -= 8) {
                *p++ = static_cast<uint8_t>(m_offsets[i] >> shift);
            }
        }
    });
    appendTrailer(out, offsetSize, m_referenceSize, objectCount, offsetTableOffset);
    return out;
}

MVResult<std::vector<uint8_t>> MVBinaryPlistStreamWriter::finish()
{
    if (m_error.has_value()) {
        return *m_error;
    }
    std::vector<uint8_t> out = std::move(m_bytes);
    const uint64_t offsetTableOffset = out.size();
    const uint8_t offsetSize = bytesNeeded(offsetTableOffset);
    const uint64_t objectCount = m_offsets.size();
    out.reserve(out.size() + objectCount * offsetSize + 32);
    for (const uint64_t offset : m_offsets) {
        appendBigEndian(out, offset, offsetSize);
    }
    appendTrailer(out, offsetSize, m_referenceSize, objectCount, offsetTableOffset);
    m_offsets = {};
    m_tables.assign(kNumberTables + 1, SharingTable{});
    m_bytes = {};
    return out;
}

// Runs

namespace {

// Values flattened together by one part of a run: enough that the keys every item dictionary
// repeats are looked up once per part, few enough that the parts spread over the threads.
constexpr size_t kRunPartValues = 32;

} // namespace

// One object of a part: how the merge shares it, and where its references lie in the part's pool.
struct MVBinaryPlistStreamWriter::PartObject {
    Table table = Table::None;
    uint64_t key = 0; // numbers: their bits; texts: the hash of their UTF-8 form
    uint32_t firstReference = 0;
    uint32_t referenceCount = 0;
};

// A part's own sharing table: texts and numbers met earlier in the part, so that each distinct
// one reaches the merge once. Texts are told apart by their encoded bytes.
struct MVBinaryPlistStreamWriter::PartWriter::Sharing {
    struct Entry {
        uint64_t key = 0;
        uint32_t local = UINT32_MAX;
        Table table = Table::None;
    };
    std::vector<Entry> entries = std::vector<Entry>(1024);
    size_t count = 0;
    // The texts the caller numbers itself (`addKnownText`), by that number: a key repeated by
    // every value of the part is found without being hashed, encoded or compared.
    std::array<uint32_t, MVBinaryPlistStreamWriter::PartWriter::kKnownTexts> known;

    Sharing() { known.fill(UINT32_MAX); }

    static size_t slotFor(uint64_t key, Table table, size_t mask)
    {
        key ^= static_cast<uint64_t>(table) * 0x9e3779b97f4a7c15ULL;
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        return static_cast<size_t>(key) & mask;
    }

    template <typename Same> uint32_t findOrInsert(Table table, uint64_t key, uint32_t local, Same same, bool& inserted)
    {
        if ((count + 1) * 2 > entries.size()) {
            std::vector<Entry> old = std::move(entries);
            entries.assign(old.size() * 2, Entry{});
            for (const Entry& entry : old) {
                if (entry.local != UINT32_MAX) {
                    size_t slot = slotFor(entry.key, entry.table, entries.size() - 1);
                    while (entries[slot].local != UINT32_MAX) {
                        slot = (slot + 1) & (entries.size() - 1);
                    }
                    entries[slot] = entry;
                }
            }
        }
        const size_t mask = entries.size() - 1;
        for (size_t slot = slotFor(key, table, mask);; slot = (slot + 1) & mask) {
            Entry& entry = entries[slot];
            if (entry.local == UINT32_MAX) {
                entry = Entry{key, local, table};
                ++count;
                inserted = true;
                return local;
            }
            if (entry.key == key && entry.table == table && same(entry.local)) {
                inserted = false;
                return entry.local;
            }
        }
    }
};

struct MVBinaryPlistStreamWriter::PartState {
    std::vector<PartObject> objects;
    std::vector<uint64_t> references; // of every container, as numbers of the part's objects
    std::vector<uint64_t> roots; // the part's values as numbers of its objects
    // Every object's bytes: whole for texts and numbers, the marker and count alone for
    // containers (their references are numbered when added).
    std::vector<uint8_t> encoded;
    std::vector<uint32_t> encodedAt; // per object, and one past the last
    std::optional<MVError> error;
};

struct MVBinaryPlistStreamWriter::Runs::Parts {
    std::vector<PartState> parts;
    std::vector<size_t> firstPart; // per run, and one past the last
};

MVBinaryPlistStreamWriter::PartWriter::PartWriter(PartState& part)
    : m_part(part)
    , m_sharing(std::make_unique<Sharing>())
{
}

MVBinaryPlistStreamWriter::PartWriter::~PartWriter() = default;

void MVBinaryPlistStreamWriter::PartWriter::fail(MVError error)
{
    if (!m_part.error.has_value()) {
        m_part.error = std::move(error);
    }
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::PartWriter::append(
    uint8_t table, uint64_t key, size_t referenceCount)
{
    PartObject object;
    object.table = static_cast<Table>(table);
    object.key = key;
    object.firstReference = static_cast<uint32_t>(m_part.references.size());
    object.referenceCount = static_cast<uint32_t>(referenceCount);
    m_part.objects.push_back(object);
    m_part.references.resize(m_part.references.size() + referenceCount);
    m_part.encodedAt.push_back(static_cast<uint32_t>(m_part.encoded.size()));
    return m_part.objects.size() - 1;
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::PartWriter::beginArray(size_t count, Container& container)
{
    const Number number = append(0, 0, count);
    container.referencesAt = m_part.objects[number].firstReference;
    appendMarkerWithLength(m_part.encoded, kArrayMarker, count);
    return number;
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::PartWriter::beginDictionary(
    size_t count, Container& container)
{
    const Number number = append(0, 0, 2 * count);
    container.referencesAt = m_part.objects[number].firstReference;
    appendMarkerWithLength(m_part.encoded, kDictionaryMarker, count);
    return number;
}

void MVBinaryPlistStreamWriter::PartWriter::setReference(const Container& container, size_t slot, Number number)
{
    m_part.references[container.referencesAt + slot] = number;
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::PartWriter::addText(
    std::string_view text, size_t hash, const char* what)
{
    // Encoded first, then looked up: a text met before gives its bytes back.
    const size_t start = m_part.encoded.size();
    appendText(m_part.encoded, text);
    const std::string_view bytes(
        reinterpret_cast<const char*>(m_part.encoded.data()) + start, m_part.encoded.size() - start);
    bool inserted = false;
    const uint32_t local = m_sharing->findOrInsert(
        Table::Text, hash, static_cast<uint32_t>(m_part.objects.size()),
        [&](uint32_t candidate) {
            const uint32_t at = m_part.encodedAt[candidate];
            const uint32_t end = candidate + 1 < m_part.objects.size() ? m_part.encodedAt[candidate + 1]
                                                                       : static_cast<uint32_t>(start);
            return std::string_view(reinterpret_cast<const char*>(m_part.encoded.data()) + at, end - at) == bytes;
        },
        inserted);
    if (!inserted) {
        m_part.encoded.resize(start);
        return local;
    }
    if (std::optional<MVError> problem = MVPlist::checkWritableText(text, what)) {
        fail(std::move(*problem));
    }
    PartObject object;
    object.table = Table::Text;
    object.key = hash;
    object.firstReference = static_cast<uint32_t>(m_part.references.size());
    m_part.objects.push_back(object);
    m_part.encodedAt.push_back(static_cast<uint32_t>(start));
    return local;
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::PartWriter::addKnownText(
    size_t index, std::string_view text, size_t hash, const char* what)
{
    if (index >= kKnownTexts) {
        return addText(text, hash, what);
    }
    uint32_t& known = m_sharing->known[index];
    if (known == UINT32_MAX) {
        known = static_cast<uint32_t>(addText(text, hash, what));
    }
    return known;
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::PartWriter::addText(
    std::string_view text, const char* what)
{
    return addText(text, std::hash<std::string_view>{}(text), what);
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::PartWriter::addNumber(
    uint8_t table, uint64_t key, const MVValue& value)
{
    bool inserted = false;
    const uint32_t local = m_sharing->findOrInsert(
        static_cast<Table>(table), key, static_cast<uint32_t>(m_part.objects.size()), [](uint32_t) { return true; },
        inserted);
    if (inserted) {
        append(table, key, 0);
        appendObject(m_part.encoded, Object{ObjectKind::Value, Table::None, &value, {}, 0, 0, 0}, nullptr, 1);
    }
    return local;
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::PartWriter::addBoolean(bool value)
{
    return addNumber(static_cast<uint8_t>(Table::Boolean), value ? 1 : 0, MVValue(value));
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::PartWriter::addInteger(int64_t value)
{
    return addNumber(static_cast<uint8_t>(Table::Integer), static_cast<uint64_t>(value), MVValue(value));
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::PartWriter::addReal(double value)
{
    return addNumber(static_cast<uint8_t>(Table::Real), std::bit_cast<uint64_t>(value), MVValue(value));
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::PartWriter::addData(const uint8_t* bytes, size_t size)
{
    const Number number = append(0, 0, 0);
    appendMarkerWithLength(m_part.encoded, kDataMarker, size);
    m_part.encoded.insert(m_part.encoded.end(), bytes, bytes + size);
    return number;
}

MVBinaryPlistStreamWriter::Number MVBinaryPlistStreamWriter::PartWriter::addValue(const MVValue& value, int depth)
{
    return addValueTo(*this, value, depth);
}

MVBinaryPlistStreamWriter::Runs::Runs()
    : m_parts(std::make_unique<Parts>())
{
}

MVBinaryPlistStreamWriter::Runs::Runs(const MVValue* values, const std::vector<size_t>& runSizes, int depth)
    : Runs(runSizes, [&](size_t i, PartWriter& writer) { return writer.addValue(values[i], depth); })
{
}

MVBinaryPlistStreamWriter::Runs::Runs(
    const std::vector<size_t>& runSizes, const std::function<Number(size_t value, PartWriter& writer)>& write)
    : m_parts(std::make_unique<Parts>())
{
    // Parts never reach across runs.
    std::vector<std::pair<size_t, size_t>> ranges; // first value, value count
    size_t first = 0;
    for (const size_t size : runSizes) {
        m_parts->firstPart.push_back(ranges.size());
        for (size_t at = 0; at < size; at += kRunPartValues) {
            ranges.emplace_back(first + at, std::min(kRunPartValues, size - at));
        }
        first += size;
    }
    m_parts->firstPart.push_back(ranges.size());
    m_parts->parts.resize(ranges.size());
    MVDispatchApply(ranges.size(), [&](size_t p) {
        PartState& part = m_parts->parts[p];
        PartWriter writer(part);
        // Room for values of a few dozen objects each, so that the part is not copied as it grows.
        const size_t values = ranges[p].second;
        part.roots.reserve(values);
        part.objects.reserve(values * 24);
        part.encodedAt.reserve(values * 24 + 1);
        part.references.reserve(values * 48);
        part.encoded.reserve(values * 256);
        for (size_t i = 0; i < ranges[p].second; ++i) {
            part.roots.push_back(write(ranges[p].first + i, writer));
        }
        part.encodedAt.push_back(static_cast<uint32_t>(part.encoded.size()));
    });
}

MVBinaryPlistStreamWriter::Runs::~Runs() = default;
MVBinaryPlistStreamWriter::Runs::Runs(Runs&&) noexcept = default;
MVBinaryPlistStreamWriter::Runs& MVBinaryPlistStreamWriter::Runs::operator=(Runs&&) noexcept = default;

void MVBinaryPlistStreamWriter::addRun(const Runs& runs, size_t run, Number* numbers)
{
    size_t root = 0;
    const Runs::Parts& parts = *runs.m_parts;
    for (size_t p = parts.firstPart[run]; p < parts.firstPart[run + 1]; ++p) {
        const PartState& part = parts.parts[p];
        if (part.error.has_value()) {
            fail(*part.error);
        }
        if (m_error.has_value()) {
            return;
        }
        // At most every object of the part, each with all its references.
        makeRoom(part.encoded.size() + part.references.size() * m_referenceSize);
        const std::vector<PartObject>& objects = part.objects;
        const auto encoding = [&](size_t o) {
            return std::string_view(reinterpret_cast<const char*>(part.encoded.data()) + part.encodedAt[o],
                part.encodedAt[o + 1] - part.encodedAt[o]);
        };
        for (const PartObject& object : objects) {
            if (object.table != Table::None) {
                m_tables[object.table == Table::Text ? kTextTable : static_cast<size_t>(object.table) - 1].prefetch(
                    object.key);
            }
        }
        // Numbers first, in the part's order (the order of first occurrence): an object that an
        // earlier one already holds takes its number, any other the next one. Texts are the same
        // exactly when their bytes are.
        const Number firstNew = m_offsets.size();
        Number next = firstNew;
        m_partNumbers.resize(objects.size());
        m_newObjects.clear();
        for (size_t o = 0; o < objects.size(); ++o) {
            const PartObject& object = objects[o];
            Number number = next;
            bool inserted = true;
            if (object.table == Table::Text) {
                const std::string_view bytes = encoding(o);
                number = m_tables[kTextTable].findOrInsert(
                    object.key, next,
                    [&](Number candidate) {
                        if (candidate >= firstNew) { // a text of this part, not written yet
                            return encoding(m_newObjects[candidate - firstNew]) == bytes;
                        }
                        return writtenObject(candidate) == bytes;
                    },
                    inserted);
            } else if (object.table != Table::None) {
                number = m_tables[static_cast<size_t>(object.table) - 1].findOrInsert(
                    object.key, next, [](Number) { return true; }, inserted);
            }
            if (inserted) {
                ++next;
                m_newObjects.push_back(static_cast<uint32_t>(o));
            }
            m_partNumbers[o] = number;
        }
        // Then the new objects' bytes, in number order, their references in file numbers.
        for (const uint32_t o : m_newObjects) {
            const PartObject& object = objects[o];
            begin();
            const std::string_view bytes = encoding(o);
            m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
            if (object.referenceCount > 0) {
                m_mapped.resize(object.referenceCount);
                for (size_t r = 0; r < object.referenceCount; ++r) {
                    m_mapped[r] = m_partNumbers[part.references[object.firstReference + r]];
                }
                appendReferences(m_bytes, m_mapped.data(), object.referenceCount, m_referenceSize);
            }
        }
        for (const uint64_t local : part.roots) {
            numbers[root++] = m_partNumbers[local];
        }
    }
}

std::string_view MVBinaryPlistStreamWriter::writtenObject(Number number) const
{
    const size_t start = m_offsets[number];
    const size_t end = number + 1 < m_offsets.size() ? m_offsets[number + 1] : m_bytes.size();
    return std::string_view(reinterpret_cast<const char*>(m_bytes.data()) + start, end - start);
}

#include "platform/MVBinaryPlistWriter.h"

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

constexpr int kMaximumDepth = 512;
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
        if (depth > kMaximumDepth) {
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
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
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
    // Trailer: five unused bytes, the sort version, the two sizes, the object count, the top
    // object (always the first) and where the offset table starts.
    out.insert(out.end(), 6, 0);
    out.push_back(offsetSize);
    out.push_back(referenceSize);
    appendBigEndian(out, objectCount, 8);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, offsetTableOffset, 8);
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

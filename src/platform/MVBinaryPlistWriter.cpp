#include "platform/MVBinaryPlistWriter.h"

#include <bit>
#include <optional>
#include <string_view>
#include <cstring>
#include <string>
#include <unordered_map>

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

enum class ObjectKind : uint8_t { Value, Text, RootArray };

// One object of the object table: a value, a text (a string value or a dictionary key), or
// the root array handed over without an MVValue around it. The references of arrays and
// dictionaries (dictionary keys, then values) lie in one shared pool.
struct Object {
    ObjectKind kind = ObjectKind::Value;
    const MVValue* value = nullptr;
    std::string_view text;
    size_t firstReference = 0;
    size_t referenceCount = 0;
};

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
            fail(MVError(MVPlistErrorDomain, MVPlistErrorTooDeep, "The value is nested too deeply for a property list."));
            return 0;
        }
        switch (value.kind()) {
        case MVValue::Kind::Null:
            fail(MVError(MVPlistErrorDomain, MVPlistErrorUnsupportedValue, "A property list cannot hold a null value."));
            return 0;
        case MVValue::Kind::Boolean:
            return unique(m_booleans, *value.booleanIf() ? 1 : 0, value);
        case MVValue::Kind::Integer:
            return unique(m_integers, static_cast<uint64_t>(*value.integerIf()), value);
        case MVValue::Kind::Real:
            return unique(m_reals, std::bit_cast<uint64_t>(*value.realIf()), value);
        case MVValue::Kind::Date:
            if (!MVPlist::isWritableDate(value.dateIf()->secondsSinceReferenceDate)) {
                fail(MVError(MVPlistErrorDomain, MVPlistErrorUnsupportedValue,
                    "The date is outside the range a property list can hold."));
                return 0;
            }
            return unique(m_dates, std::bit_cast<uint64_t>(value.dateIf()->secondsSinceReferenceDate), value);
        case MVValue::Kind::String:
            return addText(*value.stringIf(), "string");
        case MVValue::Kind::Array:
            return addArray(*value.arrayIf(), &value, depth);
        case MVValue::Kind::Dictionary: {
            const uint64_t index = append(Object{ObjectKind::Value, &value, {}, 0, 0});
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
            return append(Object{ObjectKind::Value, &value, {}, 0, 0});
        }
        return 0;
    }

    uint64_t addArray(const MVValue::Array& array, const MVValue* value, int depth)
    {
        const uint64_t index = append(Object{value != nullptr ? ObjectKind::Value : ObjectKind::RootArray, value, {}, 0, 0});
        size_t slot = reserveReferences(index, array.size());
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

    uint64_t append(Object object)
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

    uint64_t unique(std::unordered_map<uint64_t, uint64_t>& table, uint64_t key, const MVValue& value)
    {
        const auto [found, inserted] = table.try_emplace(key, objects.size());
        if (inserted) {
            append(Object{ObjectKind::Value, &value, {}, 0, 0});
        }
        return found->second;
    }

    uint64_t addText(std::string_view text, const char* what)
    {
        const auto [found, inserted] = m_texts.try_emplace(text, objects.size());
        if (inserted) {
            if (std::optional<MVError> problem = MVPlist::checkWritableText(text, what)) {
                fail(std::move(*problem));
            }
            append(Object{ObjectKind::Text, nullptr, text, 0, 0});
        }
        return found->second;
    }

    std::unordered_map<uint64_t, uint64_t> m_booleans;
    std::unordered_map<uint64_t, uint64_t> m_integers;
    std::unordered_map<uint64_t, uint64_t> m_reals;
    std::unordered_map<uint64_t, uint64_t> m_dates;
    // Views into the value being written, which outlives the flattener.
    std::unordered_map<std::string_view, uint64_t> m_texts;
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
    for (size_t i = 0; i < count; ++i) {
        appendBigEndian(out, references[i], referenceSize);
    }
}

void appendObject(std::vector<uint8_t>& out, const Object& object, const std::vector<uint64_t>& references,
    uint8_t referenceSize)
{
    const uint64_t* objectReferences = references.data() + object.firstReference;
    if (object.kind == ObjectKind::Text) {
        appendText(out, object.text);
        return;
    }
    if (object.kind == ObjectKind::RootArray) {
        appendMarkerWithLength(out, kArrayMarker, object.referenceCount);
        appendReferences(out, objectReferences, object.referenceCount, referenceSize);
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
        appendReferences(out, objectReferences, object.referenceCount, referenceSize);
        break;
    case MVValue::Kind::Dictionary:
        appendMarkerWithLength(out, kDictionaryMarker, object.referenceCount / 2);
        appendReferences(out, objectReferences, object.referenceCount, referenceSize);
        break;
    case MVValue::Kind::Null:
        break; // refused while flattening
    }
}

MVResult<std::vector<uint8_t>> serialize(const Flattener& flattener)
{
    if (flattener.error.has_value()) {
        return *flattener.error;
    }
    const std::vector<Object>& objects = flattener.objects;
    const uint8_t referenceSize = bytesNeeded(objects.size());

    std::vector<uint8_t> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    out.reserve(objects.size() * 16 + flattener.references.size() * referenceSize);
    std::vector<uint64_t> offsets;
    offsets.reserve(objects.size());
    for (const Object& object : objects) {
        offsets.push_back(out.size());
        appendObject(out, object, flattener.references, referenceSize);
    }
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
    appendBigEndian(out, objects.size(), 8);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, offsetTableOffset, 8);
    return out;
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
    Flattener flattener;
    flattener.addArray(array, nullptr, 0);
    return serialize(flattener);
}

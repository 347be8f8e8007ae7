#include "platform/MVBinaryPlistWriter.h"

#include <bit>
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

// One object of the object table: a value, or a dictionary key (a text).
struct Object {
    const MVValue* value = nullptr;
    const std::string* text = nullptr;
    std::vector<uint64_t> references; // array elements; dictionary keys, then values
};

class Flattener {
public:
    std::vector<Object> objects;

    uint64_t add(const MVValue& value)
    {
        switch (value.kind()) {
        case MVValue::Kind::Boolean:
            return unique(m_booleans, *value.booleanIf() ? 1 : 0, value);
        case MVValue::Kind::Integer:
            return unique(m_integers, static_cast<uint64_t>(*value.integerIf()), value);
        case MVValue::Kind::Real:
            return unique(m_reals, std::bit_cast<uint64_t>(*value.realIf()), value);
        case MVValue::Kind::Date:
            return unique(m_dates, std::bit_cast<uint64_t>(value.dateIf()->secondsSinceReferenceDate), value);
        case MVValue::Kind::String:
            return addText(*value.stringIf());
        case MVValue::Kind::Array: {
            const uint64_t index = append(Object{&value, nullptr, {}});
            std::vector<uint64_t> references;
            references.reserve(value.arrayIf()->size());
            for (const MVValue& element : *value.arrayIf()) {
                references.push_back(add(element));
            }
            objects[index].references = std::move(references);
            return index;
        }
        case MVValue::Kind::Dictionary: {
            const uint64_t index = append(Object{&value, nullptr, {}});
            const MVValue::Dictionary& dictionary = *value.dictionaryIf();
            std::vector<uint64_t> references;
            references.reserve(dictionary.size() * 2);
            for (const auto& entry : dictionary) {
                references.push_back(addText(entry.first));
            }
            for (const auto& entry : dictionary) {
                references.push_back(add(entry.second));
            }
            objects[index].references = std::move(references);
            return index;
        }
        default:
            return append(Object{&value, nullptr, {}});
        }
    }

private:
    uint64_t append(Object object)
    {
        objects.push_back(std::move(object));
        return objects.size() - 1;
    }

    uint64_t unique(std::unordered_map<uint64_t, uint64_t>& table, uint64_t key, const MVValue& value)
    {
        const auto [found, inserted] = table.try_emplace(key, objects.size());
        if (inserted) {
            append(Object{&value, nullptr, {}});
        }
        return found->second;
    }

    uint64_t addText(const std::string& text)
    {
        const auto [found, inserted] = m_texts.try_emplace(text, objects.size());
        if (inserted) {
            append(Object{nullptr, &text, {}});
        }
        return found->second;
    }

    std::unordered_map<uint64_t, uint64_t> m_booleans;
    std::unordered_map<uint64_t, uint64_t> m_integers;
    std::unordered_map<uint64_t, uint64_t> m_reals;
    std::unordered_map<uint64_t, uint64_t> m_dates;
    std::unordered_map<std::string, uint64_t> m_texts;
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

bool isASCII(const std::string& text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

void appendText(std::vector<uint8_t>& out, const std::string& text)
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

void appendObject(std::vector<uint8_t>& out, const Object& object, uint8_t referenceSize)
{
    if (object.text != nullptr) {
        appendText(out, *object.text);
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
        appendMarkerWithLength(out, kArrayMarker, object.references.size());
        for (const uint64_t reference : object.references) {
            appendBigEndian(out, reference, referenceSize);
        }
        break;
    case MVValue::Kind::Dictionary:
        appendMarkerWithLength(out, kDictionaryMarker, object.references.size() / 2);
        for (const uint64_t reference : object.references) {
            appendBigEndian(out, reference, referenceSize);
        }
        break;
    case MVValue::Kind::Null:
        break; // refused by checkWritable before writing
    }
}

} // namespace

MVResult<std::vector<uint8_t>> MVBinaryPlistSerialize(const MVValue& value)
{
    if (std::optional<MVError> error = MVPlist::checkWritable(value)) {
        return *error;
    }
    Flattener flattener;
    flattener.add(value);
    const std::vector<Object>& objects = flattener.objects;
    const uint8_t referenceSize = bytesNeeded(objects.size());

    std::vector<uint8_t> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    offsets.reserve(objects.size());
    for (const Object& object : objects) {
        offsets.push_back(out.size());
        appendObject(out, object, referenceSize);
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

/*
 * Tests a binary plist reader by comparing it with libplist on the same bytes, by feeding it
 * plists assembled byte by byte, and by damaging good files. The bytes come from the project's own
 * writer, from libplist, from Python or from a helper that lays out objects, offset table and
 * trailer. What libplist reads is converted to the reader's own value type, so plain equality
 * covers kind, content and nesting, with a looser comparison for files with flipped bits. Bad
 * input has to come back as an error with a domain and a code.
 */
#include <gtest/gtest.h>

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "platform/MVBinaryPlistReader.h"
#include "platform/MVBinaryPlistWriter.h"
#include "platform/MVPlist.h"
#include "support/MVTestSupport.h"

namespace {

// libplist's reading of the same bytes, as an independent reference.
struct PlistFree {
    // plist_free releases a whole tree, so only a root may be given to this deleter. Child nodes
    // belong to their parent.
    void operator()(plist_t node) const { plist_free(node); }
};

// Converts a libplist tree by recursion and only borrows the nodes. A kind without a counterpart
// gives nullopt, which passes up through the containers around it, so a partly converted value is
// not compared.
std::optional<MVValue> libplistValue(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return MVValue(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The bits are kept, so a negative number that arrives unsigned comes back: 2^64 - 7
        // becomes -7.
        return MVValue(static_cast<int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return MVValue(value);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return MVValue(std::string(text, length));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(plist_get_data_ptr(node, &length));
        return MVValue(MVValue::Data(bytes, bytes + length));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        const double fraction = microseconds / 1e6;
        // The fraction counts away from zero: -2 seconds with 500000 microseconds is -2.5.
        return MVValue(MVValue::Date{seconds < 0 ? seconds - fraction : seconds + fraction});
    }
    case PLIST_ARRAY: {
        MVValue::Array array;
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
            std::optional<MVValue> element = libplistValue(plist_array_get_item(node, i));
            if (!element) {
                return std::nullopt;
            }
            array.push_back(std::move(*element));
        }
        return MVValue(std::move(array));
    }
    case PLIST_DICT: {
        MVValue::Dictionary dictionary;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char* key = nullptr;
            plist_t child = nullptr;
            // key is a fresh allocation that must be freed here on each path, whereas child stays
            // with the dictionary. A null child marks the end.
            plist_dict_next_item(node, iter, &key, &child);
            if (child == nullptr) {
                std::free(key);
                break;
            }
            std::optional<MVValue> value = libplistValue(child);
            // Copied before key is freed, as the name is still needed for the insertion below.
            const std::string name = key;
            std::free(key);
            if (!value) {
                // The iterator is an allocation of its own, so the early return has to free it
                // too.
                std::free(iter);
                return std::nullopt;
            }
            dictionary[name] = std::move(*value);
        }
        std::free(iter);
        return MVValue(std::move(dictionary));
    }
    default:
        return std::nullopt;
    }
}

std::optional<MVValue> readWithLibplist(const std::vector<uint8_t>& bytes)
{
    // Stays null when libplist cannot read the bytes. The result is then nullopt, the same as for
    // a tree that holds a kind without a counterpart.
    plist_t raw = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &raw);
    std::unique_ptr<void, PlistFree> root(raw);
    return root ? libplistValue(root.get()) : std::nullopt;
}

// A readable form for failure messages.
std::string describe(const MVValue& value)
{
    switch (value.kind()) {
    case MVValue::Kind::Null:
        return "null";
    case MVValue::Kind::Boolean:
        return *value.booleanIf() ? "true" : "false";
    case MVValue::Kind::Integer:
        return std::to_string(*value.integerIf());
    case MVValue::Kind::Real:
        // The suffix tells a real from a date, which would otherwise print alike.
        return std::to_string(*value.realIf()) + "r";
    case MVValue::Kind::Date:
        return std::to_string(value.dateIf()->secondsSinceReferenceDate) + "d";
    case MVValue::Kind::String:
        return "\"" + *value.stringIf() + "\"";
    case MVValue::Kind::Data:
        return "<" + std::to_string(value.dataIf()->size()) + " bytes>";
    case MVValue::Kind::Array: {
        std::string text = "[";
        for (const MVValue& element : *value.arrayIf()) {
            text += describe(element) + ", ";
        }
        return text + "]";
    }
    case MVValue::Kind::Dictionary: {
        std::string text = "{";
        for (const auto& [key, element] : *value.dictionaryIf()) {
            text += key + ": " + describe(element) + ", ";
        }
        return text + "}";
    }
    }
    return "?";
}

// Equal but for where this reader is deliberately more faithful than libplist: dates keep
// their full double (libplist keeps whole seconds in 32 bits and microseconds), and a lone
// UTF-16 surrogate becomes U+FFFD (libplist drops or mangles it).
bool agreesWithLibplist(const MVValue& theirs, const MVValue& ours)
{
    // Kinds are settled first, so the cases below can read both values through the same accessor.
    if (theirs.kind() != ours.kind()) {
        return false;
    }
    switch (ours.kind()) {
    case MVValue::Kind::Date:
        return true;
    case MVValue::Kind::Real:
        // NaN is not equal to itself, so two NaNs need a test of their own.
        return theirs == ours || (std::isnan(*theirs.realIf()) && std::isnan(*ours.realIf()));
    case MVValue::Kind::String:
        // A replacement character anywhere in our text excuses the whole string, as the two
        // readings may then differ in length too.
        return theirs == ours || ours.stringIf()->find("\uFFFD") != std::string::npos;
    case MVValue::Kind::Array: {
        const MVValue::Array& a = *theirs.arrayIf();
        const MVValue::Array& b = *ours.arrayIf();
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (!agreesWithLibplist(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    case MVValue::Kind::Dictionary: {
        const MVValue::Dictionary& a = *theirs.dictionaryIf();
        const MVValue::Dictionary& b = *ours.dictionaryIf();
        if (a.size() != b.size()) {
            return false;
        }
        // Walks both dictionaries in step, which relies on both giving their keys in the same
        // order. A replacement character excuses a differing key, but the values under it are
        // still compared.
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
            if (i->first != j->first && j->first.find("\uFFFD") == std::string::npos) {
                return false;
            }
            if (!agreesWithLibplist(i->second, j->second)) {
                return false;
            }
        }
        return true;
    }
    default:
        return theirs == ours;
    }
}

MVResult<MVValue> readWithOurs(const std::vector<uint8_t>& bytes)
{
    return MVBinaryPlistParse(bytes.data(), bytes.size());
}

// A binary plist built by hand: objects in order, 1-byte offsets and references.
std::vector<uint8_t> handMade(const std::vector<std::vector<uint8_t>>& objects, uint64_t top = 0,
    uint8_t offsetSize = 1, uint8_t referenceSize = 1)
{
    // The header is 8 bytes, so the first object starts at offset 8. Tests that patch bytes count
    // from there.
    std::vector<uint8_t> bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    for (const std::vector<uint8_t>& object : objects) {
        offsets.push_back(bytes.size());
        bytes.insert(bytes.end(), object.begin(), object.end());
    }
    const uint64_t table = bytes.size();
    for (const uint64_t offset : offsets) {
        // Offsets are written highest byte first. For size 2 the shift runs 8, 0. For size 0 it
        // starts at -8 and nothing is written, which leaves an empty table. With size 1 an offset
        // above 255 would lose its upper bits, so long files must ask for more.
        for (int shift = (offsetSize - 1) * 8; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<uint8_t>(offset >> shift));
        }
    }
    // The trailer is 32 bytes: six zeros, the two sizes, then three 8-byte numbers. Counted from
    // its start, the object count is at 8, the top object at 16 and the table offset at 24.
    bytes.insert(bytes.end(), 6, 0);
    bytes.push_back(offsetSize);
    // Only declared here: the references inside the objects are the caller's bytes and must
    // already have this width.
    bytes.push_back(referenceSize);
    for (const uint64_t field : {static_cast<uint64_t>(objects.size()), top, table}) {
        for (int shift = 56; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<uint8_t>(field >> shift));
        }
    }
    return bytes;
}

// The same seed gives the same value within one build, so a failure can be traced by its seed. An
// array of 5 to 44 items sits inside the result.
MVValue variedValue(int seed)
{
    std::mt19937 random(static_cast<unsigned>(seed));
    MVValue::Array items;
    const int count = 5 + static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
        MVValue::Dictionary item;
        item["path"] = "/Music/Artist " + std::to_string(random() % 9) + "/Track " + std::to_string(i) + ".flac";
        // The last character of this title lies above U+FFFF and needs a surrogate pair in UTF-16.
        // The other titles are plain ASCII.
        item["title"] = i % 3 == 0 ? std::string("\u665a\u4e0a \u266a \U0001F3B5") : "Track " + std::to_string(i);
        item["duration"] = static_cast<double>(random() % 100000) / 7.0;
        item["playable"] = random() % 2 == 0;
        // Items with an odd index are multiplied by 100000, which takes most of them past 32 bits,
        // up to about 4.3e14.
        item["bitRate"] = static_cast<int64_t>(random()) * (i % 2 == 0 ? 1 : 100000);
        item["negative"] = -static_cast<int64_t>(random() % 1000);
        item["labels"] = MVValue::Array{1, 3, static_cast<int64_t>(random() % 7)};
        // 0 to 39 bytes: empty data, lengths up to 14 that fit in the marker, and longer ones that
        // need a separate length.
        item["bookmark"] = MVValue::Data(random() % 40, static_cast<uint8_t>(random()));
        item["added"] = MVValue::Date{static_cast<double>(random() % 800000000) + 0.5};
        // A key of 20 letters is past the 14 that a marker's low four bits can hold, so its length
        // follows as an integer. Its value is an empty dictionary.
        item[std::string(20, static_cast<char>('a' + i % 26))] = MVValue::Dictionary{};
        items.push_back(std::move(item));
    }
    return MVValue(MVValue::Array{MVValue::Dictionary{{"id", "p"}, {"items", std::move(items)}}, "tail", 1.5});
}

} // namespace

TEST(MVBinaryPlistReader, AgreesWithLibplistOnOurFiles)
{
    for (int seed = 0; seed < 40; ++seed) {
        const MVValue value = variedValue(seed);
        const std::vector<uint8_t> bytes = *MVBinaryPlistSerialize(value);
        MVResult<MVValue> ours = readWithOurs(bytes);
        ASSERT_TRUE(ours.ok()) << ours.error().debugDescription();
        EXPECT_EQ(*ours, value) << seed;
        // The round trip above would still pass if writer and reader shared one mistake. A second
        // reader would not share it.
        EXPECT_EQ(readWithLibplist(bytes), std::optional<MVValue>(*ours)) << seed;
    }
}

TEST(MVBinaryPlistReader, AgreesWithLibplistOnItsFiles)
{
    // libplist's writer lays objects out in its own order and widths.
    for (int seed = 0; seed < 20; ++seed) {
        // XML serves to get the value into libplist. Dates there hold whole seconds, so the result
        // is compared with libplist's reading of the binary file and not with the value that went
        // in.
        const std::vector<uint8_t> xml = *MVPlist::serializeXML(variedValue(seed));
        plist_t raw = nullptr;
        plist_from_xml(reinterpret_cast<const char*>(xml.data()), static_cast<uint32_t>(xml.size()), &raw);
        std::unique_ptr<void, PlistFree> root(raw);
        ASSERT_TRUE(root);
        char* binary = nullptr;
        uint32_t length = 0;
        plist_to_bin(root.get(), &binary, &length);
        ASSERT_NE(binary, nullptr);
        // Copied out because the buffer belongs to libplist and has to go back through its own
        // free function.
        const std::vector<uint8_t> bytes(binary, binary + length);
        plist_to_bin_free(binary);
        MVResult<MVValue> ours = readWithOurs(bytes);
        ASSERT_TRUE(ours.ok()) << ours.error().debugDescription();
        EXPECT_EQ(readWithLibplist(bytes), std::optional<MVValue>(*ours)) << seed;
    }
}

TEST(MVBinaryPlistReader, AgreesWithLibplistOnPythonFiles)
{
    if (!std::filesystem::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    }
    // UTF-16 texts, 2-byte references (more than 255 objects), floats of every size, big and
    // negative integers, dates, nested containers and repeated objects.
    const std::filesystem::path file = MVTest::makeTemporaryDirectory("mvbplist-python") / "p.plist";
    const std::string script = R"(
import plistlib, sys, datetime
d = {'text': 'Gr\u00fc\u00dfe \u266a \U0001F600', 'ascii': 'plain', 'big': 2**62, 'neg': -7, 'min': -2**63,
     'u8': 200, 'u16': 60000, 'u32': 4000000000, 'real': 0.1, 'whole': 3.0, 'yes': True, 'no': False,
     'blob': bytes(range(40)), 'when': datetime.datetime(2020, 5, 17, 8, 30, 15, 250000),
     'list': [[i, str(i), {'k': i * 0.5}] for i in range(150)], 'empty': {}, 'none': []}
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(d, f, fmt=plistlib.FMT_BINARY)
)";
    MVTest::ProcessResult run = MVTest::runProcess({"/usr/bin/python3", "-c", script, file.string()});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    const std::vector<uint8_t> bytes = MVTest::readFileBytes(file);
    MVResult<MVValue> ours = readWithOurs(bytes);
    ASSERT_TRUE(ours.ok()) << ours.error().debugDescription();
    EXPECT_EQ(readWithLibplist(bytes), std::optional<MVValue>(*ours));
    EXPECT_EQ(ours->find("text")->stringValue(), "Gr\u00fc\u00dfe \u266a \U0001F600");
    EXPECT_EQ(*ours->find("min")->integerIf(), std::numeric_limits<int64_t>::min());
    // Above 2^31, so a reader that took 4-byte integers as signed would give a negative number. In
    // this format only the 8-byte and longer ones carry a sign.
    EXPECT_EQ(*ours->find("u32")->integerIf(), 4000000000LL);
    EXPECT_EQ(ours->find("list")->arrayIf()->size(), 150u);
}

TEST(MVBinaryPlistReader, DecodesEveryMarkerItKnows)
{
    // 16-byte integer (low 8 bytes kept), 4-byte real, data with a long length, ASCII and UTF-16
    // texts with a lone surrogate, and a dictionary with a repeated key (the last value counts).
    std::vector<uint8_t> longData(20, 0x5A);
    // The F in 0x4F says that the length follows as an integer object: 0x10 announces one byte,
    // and that byte is 20.
    std::vector<uint8_t> dataObject{0x4F, 0x10, 20};
    dataObject.insert(dataObject.end(), longData.begin(), longData.end());
    // Object 0 is an array of objects 1 to 6, and objects 7 to 9 serve the dictionary alone. In
    // {0xD2, 7, 7, 8, 9} both keys are object 7, "k", and the values are objects 8 and 9, the
    // numbers 1 and 2, so 2 remains.
    const std::vector<uint8_t> bytes = handMade({
        {0xA6, 1, 2, 3, 4, 5, 6},
        {0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9},
        {0x22, 0x3F, 0xC0, 0, 0},
        dataObject,
        {0x62, 0x00, 0x41, 0xD8, 0x00},
        {0xD2, 7, 7, 8, 9},
        {0x33, 0x41, 0xC6, 0x92, 0x5E, 0x80, 0x20, 0x00, 0x00},
        {0x51, 'k'},
        {0x10, 1},
        {0x10, 2},
    });
    MVResult<MVValue> value = readWithOurs(bytes);
    ASSERT_TRUE(value.ok()) << value.error().debugDescription();
    // The integer's upper half holds a 1 that is dropped, leaving 9. 0x3FC00000 is 1.5 as a float.
    // The UTF-16 text has two units, 0x0041 for A and 0xD800, a high surrogate with no partner,
    // which turns into U+FFFD.
    const MVValue expected(MVValue::Array{
        MVValue(int64_t{9}),
        MVValue(1.5),
        MVValue(MVValue::Data(longData.begin(), longData.end())),
        MVValue("A\uFFFD"),
        MVValue(MVValue::Dictionary{{"k", 2}}),
        MVValue(MVValue::Date{757382400.25}),
    });
    EXPECT_EQ(*value, expected);
}

TEST(MVBinaryPlistReader, HostileFilesAreClearErrors)
{
    // A marker's high four bits give the kind and its low four the count or size. 0xA1 is an array
    // of one, so {0xA1, 0} as object 0 names itself. 0x15 claims an integer of 2^5 = 32 bytes,
    // 0x21 a real of 2 bytes, and 0x5E a text of 14 characters. The long array case claims 2^63 -
    // 1 elements, a count that has to be checked before room is made for it.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        // Two codes are told apart: malformed for broken bytes, and unsupported for null, UID and
        // set, which the format knows but this reader refuses.
        int64_t code;
    } cases[] = {
        {"array holding itself", handMade({{0xA1, 0}}), MVPlistErrorMalformed},
        {"dictionary holding its parent", handMade({{0xA1, 1}, {0xD1, 2, 0}, {0x51, 'k'}}), MVPlistErrorMalformed},
        {"reference past the objects", handMade({{0xA1, 5}}), MVPlistErrorMalformed},
        {"top object past the objects", handMade({{0x10, 1}}, 3), MVPlistErrorMalformed},
        {"count past the end", handMade({{0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}),
            MVPlistErrorMalformed},
        {"text past the end", handMade({{0x5E, 'a'}}), MVPlistErrorMalformed},
        {"UTF-16 text past the end", handMade({{0x63, 0, 'a'}}), MVPlistErrorMalformed},
        {"length that is not an integer", handMade({{0x5F, 0x22, 0, 0, 0, 0}}), MVPlistErrorMalformed},
        {"integer of 32 bytes", handMade({{0x15, 0}}), MVPlistErrorMalformed},
        {"real of 2 bytes", handMade({{0x21, 0, 0}}), MVPlistErrorMalformed},
        {"key that is a number", handMade({{0xD1, 1, 1}, {0x10, 1}}), MVPlistErrorMalformed},
        {"NUL inside a key", handMade({{0xD1, 1, 2}, {0x53, 'a', 0, 'b'}, {0x10, 1}}), MVPlistErrorMalformed},
        {"NUL inside UTF-16 text", handMade({{0x61, 0, 0}}), MVPlistErrorMalformed},
        {"unknown marker", handMade({{0x70}}), MVPlistErrorMalformed},
        {"null", handMade({{0x00}}), MVPlistErrorUnsupportedValue},
        {"UID", handMade({{0x80, 1}}), MVPlistErrorUnsupportedValue},
        {"set", handMade({{0xC0}}), MVPlistErrorUnsupportedValue},
        {"offset size 0", handMade({{0x10, 1}}, 0, 0), MVPlistErrorMalformed},
        {"reference size 9", handMade({{0x10, 1}}, 0, 1, 9), MVPlistErrorMalformed},
    };
    for (const auto& c : cases) {
        MVResult<MVValue> value = readWithOurs(c.bytes);
        ASSERT_FALSE(value.ok()) << c.what;
        EXPECT_EQ(value.error().domain, MVPlistErrorDomain) << c.what;
        EXPECT_EQ(value.error().code, c.code) << c.what << ": " << value.error().localizedDescription;
        EXPECT_FALSE(value.error().localizedDescription.empty());
        // The same through the general entry point.
        EXPECT_FALSE(MVPlist::parse(c.bytes).ok()) << c.what;
    }

    // Trailers that point the offset table or an object outside the file.
    std::vector<uint8_t> good = handMade({{0x10, 1}});
    // The starting file has to read well, or the failures below would prove nothing about the
    // changed field.
    ASSERT_TRUE(readWithOurs(good).ok());
    for (const size_t field : {size_t(8), size_t(24)}) { // object count, table offset
        // Zero, a number far past the end, and the largest one, on which a sum such as offset plus
        // size would wrap round to something small.
        for (const uint64_t value : {uint64_t{0}, uint64_t{1} << 40, ~uint64_t{0}}) {
            std::vector<uint8_t> bad = good;
            for (int i = 0; i < 8; ++i) {
                // The last 32 bytes are the trailer, and i = 0 writes the highest byte, as the
                // format wants.
                bad[bad.size() - 32 + field + i] = static_cast<uint8_t>(value >> (56 - 8 * i));
            }
            EXPECT_FALSE(readWithOurs(bad).ok()) << field << " " << value;
        }
    }
    std::vector<uint8_t> offsetOutside = good;
    // The one-byte offset table sits right before the trailer. The file has 8 + 2 + 1 + 32 = 43
    // bytes, so offset 240 lies outside it.
    offsetOutside[offsetOutside.size() - 33] = 0xF0; // the only offset
    EXPECT_FALSE(readWithOurs(offsetOutside).ok());
}

TEST(MVBinaryPlistReader, DeepNestingAndSharedContainersAreRefused)
{
    // 600 arrays, each holding the next.
    std::vector<std::vector<uint8_t>> chain;
    for (int i = 0; i < 600; ++i) {
        // An array of one whose 2-byte reference is still 0. Left so, each would name object 0.
        chain.push_back({0xA1, 0, 0});
    }
    // The chain ends in a plain integer, so its depth is the only thing wrong with it.
    chain.push_back({0x10, 1});
    // This last object starts at 8 + 600 * 3 = 1808, and there are 601 objects, so offsets and
    // references both need 2 bytes.
    std::vector<uint8_t> deep = handMade(chain, 0, 2, 2);
    for (size_t i = 0; i < 600; ++i) {
        // Patch each array's 2-byte reference to name the next object.
        const size_t at = 8 + i * 3 + 1;
        // Arrays are 3 bytes long after the 8-byte header, so the reference of array i starts at 9
        // + 3 * i, high byte first. Array 299 names object 300, written as 1 and 44.
        deep[at] = static_cast<uint8_t>((i + 1) >> 8);
        deep[at + 1] = static_cast<uint8_t>(i + 1);
    }
    MVResult<MVValue> tooDeep = readWithOurs(deep);
    ASSERT_FALSE(tooDeep.ok());
    EXPECT_EQ(tooDeep.error().code, MVPlistErrorTooDeep);

    // 40 arrays, each holding the next one twice: 2^40 values from a file of a few hundred bytes.
    std::vector<std::vector<uint8_t>> doubling;
    for (uint8_t i = 0; i < 40; ++i) {
        // Three bytes each, so the last object starts at 8 + 40 * 3 = 128 and 1-byte offsets are
        // enough.
        doubling.push_back({0xA2, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 1)});
    }
    doubling.push_back({0x09});
    MVResult<MVValue> blownUp = readWithOurs(handMade(doubling));
    ASSERT_FALSE(blownUp.ok());
    // Malformed and not TooDeep: the chain of 40 is refused for the number of values it unfolds
    // to, although each single reference is valid.
    EXPECT_EQ(blownUp.error().code, MVPlistErrorMalformed);

    // Sharing within reason is a plain value (libplist copies shared containers too).
    MVResult<MVValue> shared = readWithOurs(handMade({{0xA2, 1, 1}, {0xA1, 2}, {0x10, 3}}));
    ASSERT_TRUE(shared.ok()) << shared.error().debugDescription();
    // Object 1 is named twice and comes out as two equal arrays, each holding the 3.
    EXPECT_EQ(*shared, MVValue(MVValue::Array{MVValue::Array{3}, MVValue::Array{3}}));
}

TEST(MVBinaryPlistReader, TruncatedAndBitFlippedFilesNeverCrash)
{
    const std::vector<uint8_t> good = *MVBinaryPlistSerialize(variedValue(7));
    // The trailer is found from the end of the file, so a cut moves other bytes into its place.
    // Each shorter length must fail, the empty file included.
    for (size_t length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(readWithOurs(std::vector<uint8_t>(good.begin(), good.begin() + length)).ok()) << length;
    }
    std::mt19937 random(99);
    const char* roundsOverride = std::getenv("MVPLIST_FUZZ_ROUNDS");
    // A setting that is no number counts as 0 rounds. The check on agreed at the end then fails,
    // so such a run does not pass without having tested anything.
    const int rounds = roundsOverride != nullptr ? std::atoi(roundsOverride) : 3000;
    int agreed = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<uint8_t> bytes = good;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) {
            // Half the flips hit the trailer and offset table, where a wrong number does most harm.
            const size_t tail = std::min<size_t>(bytes.size() - 8, 200);
            // The choice goes by round: even rounds flip within the last 200 bytes, odd ones
            // anywhere behind the 8-byte header. The header is left whole, as damage there would
            // stop the read before it reached the objects.
            const size_t i = round % 2 == 0 ? bytes.size() - 1 - random() % tail : 8 + random() % (bytes.size() - 8);
            bytes[i] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        MVResult<MVValue> ours = readWithOurs(bytes);
        if (!ours.ok()) {
            // Refusing a damaged file is a good result, as long as the error is one of the
            // reader's own.
            EXPECT_EQ(ours.error().domain, MVPlistErrorDomain);
            continue;
        }
        // What both read, they read alike.
        if (std::optional<MVValue> theirs = readWithLibplist(bytes)) {
            // Reached only when both accepted the file. Where libplist refuses what this reader
            // takes, there is nothing to compare and the round does not count.
            EXPECT_TRUE(agreesWithLibplist(*theirs, *ours))
                << "round " << round << "\nlibplist: " << describe(*theirs) << "\nours:     " << describe(*ours);
            ++agreed;
        }
    }
    // Without one shared reading the comparison above would never have run.
    EXPECT_GT(agreed, 0);
}

TEST(MVBinaryPlistReaderConcurrency, LargeRootArraysDecodeOnSeveralThreadsAlike)
{
    // Over a megabyte: the root array's elements are decoded side by side.
    MVValue::Array playlists;
    for (int p = 0; p < 30; ++p) {
        MVValue::Array items;
        for (int i = 0; i < 800; ++i) {
            items.push_back(MVValue::Dictionary{{"path", "/m/" + std::to_string(p) + "/" + std::to_string(i) + ".wav"},
                {"duration", i * 0.25}, {"labels", MVValue::Array{p % 7 + 1}}, {"note", std::string(20, 'n')}});
        }
        playlists.push_back(MVValue::Dictionary{{"id", std::to_string(p)}, {"items", std::move(items)}});
    }
    const MVValue value(std::move(playlists));
    const std::vector<uint8_t> bytes = *MVBinaryPlistSerialize(value);
    // Guards the premise of the test: should the data shrink below this size, the side-by-side
    // decoding might no longer be what is tested.
    ASSERT_GT(bytes.size(), size_t(1) << 20);
    MVResult<MVValue> ours = readWithOurs(bytes);
    ASSERT_TRUE(ours.ok()) << ours.error().debugDescription();
    EXPECT_EQ(*ours, value);
    EXPECT_EQ(readWithLibplist(bytes), std::optional<MVValue>(*ours));

    // A damaged element deep in the file fails the whole read.
    std::vector<uint8_t> damaged = bytes;
    const std::string needle = "/m/17/400.wav";
    // The text has 13 characters, few enough for its length to sit in the marker, so the single
    // byte before it is that marker.
    const auto at = std::search(damaged.begin(), damaged.end(), needle.begin(), needle.end());
    ASSERT_NE(at, damaged.end());
    *(at - 1) = 0x5F; // the text's marker now claims a length that follows as an integer
    MVResult<MVValue> broken = readWithOurs(damaged);
    ASSERT_FALSE(broken.ok());
    // After the new marker the reader looks for an integer and finds the slash, 0x2F, whose high
    // four bits say real. The error has to surface from whichever thread decoded that element.
    EXPECT_EQ(broken.error().code, MVPlistErrorMalformed);
}

TEST(MVBinaryPlistReader, DictionariesDecodedIntoSlotsAgreeWithWholeDecodes)
{
    // A dictionary read key by key into slots holds what the whole decode holds under those
    // keys, and fails exactly when the whole decode fails, with the same error.
    const MVValue value(MVValue::Dictionary{{"a", "text"}, {"b", int64_t{5}}, {"c", MVValue::Array{1, "x"}},
        {"d", MVValue::Dictionary{{"e", 0.5}}}, {"\u00e9t\u00e9", "\u665a\u4e0a"}, {"z", MVValue::Data(4, 7)}});
    const std::vector<uint8_t> good = *MVBinaryPlistSerialize(value);
    std::mt19937 random(17);
    for (int round = 0; round < 1500; ++round) {
        std::vector<uint8_t> bytes = good;
        // Round 0 leaves the file whole, so an undamaged read is covered too. Later rounds flip 1,
        // 2 or 3 bits, by round % 3.
        for (int f = 0; round > 0 && f < 1 + round % 3; ++f) {
            bytes[8 + random() % (bytes.size() - 8)] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        MVResult<MVBinaryPlistDocument> document = MVBinaryPlistDocument::open(bytes.data(), bytes.size());
        // Files that do not open, or whose top object is no longer a dictionary, offer nothing to
        // decode key by key.
        if (!document.ok() || document->kind(document->topObject()) != MVBinaryPlistDocument::Kind::Dictionary) {
            continue;
        }
        // Runs on a document of its own, so neither decode can lean on state left behind by the
        // other.
        MVResult<MVValue> whole
            = MVBinaryPlistDocument::open(bytes.data(), bytes.size())->decode(document->topObject(), {});
        MVValue::Dictionary slots;
        // The callback returns the place for a key's value, or null to have it decoded and
        // dropped. Skipping "b" altogether would miss damage inside it, which the whole decode
        // reports. A repeated key is given the same slot again, matching the rule that the last
        // value counts.
        const std::optional<MVError> error
            = document->decodeDictionary(document->topObject(), {}, [&](std::string_view key) -> MVValue* {
                  return key == "b" ? nullptr : &slots[std::string(key)]; // "b" decoded, not kept
              });
        // An ASSERT, since the lines below read the error or the value from both sides.
        ASSERT_EQ(error.has_value(), !whole.ok()) << "round " << round;
        if (error.has_value()) {
            EXPECT_EQ(error->code, whole.error().code) << "round " << round;
            // Equal messages as well as codes mean that, with several faults in a file, both ways
            // must report the same one.
            EXPECT_EQ(error->localizedDescription, whole.error().localizedDescription) << "round " << round;
            continue;
        }
        MVValue::Dictionary expected = *whole->dictionaryIf();
        // "b" went into no slot. Where damage has changed that key, erase finds nothing and the
        // renamed key is expected in the slots.
        expected.erase("b");
        EXPECT_EQ(MVValue(slots), MVValue(expected)) << "round " << round;
    }
}

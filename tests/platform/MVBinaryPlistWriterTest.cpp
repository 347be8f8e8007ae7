/*
 * Checks a binary property list writer from three sides: the project's own parser reads back what
 * was written, Python's plistlib reads it independently, and the writer's other entry points must
 * give identical bytes. richValue feeds the first two checks with values at the format's size
 * limits. The array and run tests take the one-pass MVBinaryPlistSerialize as their reference, so
 * a change to object order, sharing or reference width in one path has to be matched in the
 * others. writeTyped drives the typed calls for the last test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "platform/MVBinaryPlistWriter.h"
#include "platform/MVPlist.h"
#include "support/MVTestSupport.h"

namespace {

MVValue richValue()
{
    MVValue::Array integers;
    // The values sit on both sides of the one-, two- and four-byte limits: 255 and 256, 65535 and
    // 65536, 4294967295 and 4294967296. Negative numbers need the eight-byte form, since the
    // shorter ones are read as unsigned.
    for (const int64_t n : {int64_t{0}, int64_t{1}, int64_t{255}, int64_t{256}, int64_t{65535}, int64_t{65536},
             int64_t{4294967295LL}, int64_t{4294967296LL}, int64_t{-1}, std::numeric_limits<int64_t>::min(),
             std::numeric_limits<int64_t>::max()}) {
        integers.emplace_back(n);
    }
    // Text lengths 14, 15 and 16 straddle the point where a length no longer fits the marker byte:
    // its low four bits hold counts up to 14, and 15 means that a separate count follows. The
    // repeated text gives the writer a duplicate, and the emoji needs a surrogate pair in UTF-16.
    // The Python script addresses these entries by key and index, so reordering them here means
    // changing it too.
    return MVValue(MVValue::Dictionary{
        {"integers", MVValue(std::move(integers))},
        {"reals", MVValue(MVValue::Array{0.5, -1.25e300, 1.0 / 3.0, 0.0})},
        {"booleans", MVValue(MVValue::Array{true, false, true})},
        {"texts",
            MVValue(MVValue::Array{"", "fourteen chars", "fifteen chars!!", "sixteen chars!!!", "\u665a\u4e0a \u266a",
                "\U0001F600 emoji", "fourteen chars"})},
        {"data", MVValue(MVValue::Array{MVValue::Data{}, MVValue::Data(20, 0xAB)})},
        {"date", MVValue(MVValue::Date{757382400.25})},
        {"empty", MVValue(MVValue::Dictionary{})},
        {"nested", MVValue(MVValue::Array{MVValue(MVValue::Array{}), MVValue(MVValue::Dictionary{{"k", "v"}})})},
        {"\u00e9t\u00e9", "key that is not ASCII"},
    });
}

} // namespace

TEST(MVBinaryPlistWriter, RoundTripsThroughTheReader)
{
    const MVValue value = richValue();
    MVResult<std::vector<uint8_t>> bytes = MVBinaryPlistSerialize(value);
    ASSERT_TRUE(bytes.ok()) << bytes.error().debugDescription();
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 8), "bplist00");
    MVResult<MVValue> parsed = MVPlist::parse(*bytes);
    ASSERT_TRUE(parsed.ok()) << parsed.error().debugDescription();
    EXPECT_EQ(*parsed, value);
    // The same value gives the same bytes.
    EXPECT_EQ(*MVBinaryPlistSerialize(value), *bytes);
    // A root that is not a container leaves a file with a single object and no references.
    for (const MVValue& scalar : {MVValue(7), MVValue("top"), MVValue(false)}) {
        EXPECT_EQ(*MVPlist::parse(*MVBinaryPlistSerialize(scalar)), scalar);
    }
}

TEST(MVBinaryPlistWriter, WideReferencesAndOffsets)
{
    // More than 65,535 objects: four-byte references and offsets.
    MVValue::Array many;
    // The multiples of 3 are all distinct, so sharing equal numbers cannot shrink the table: 70000
    // integers and the array itself make 70001 objects.
    for (int64_t i = 0; i < 70000; ++i) {
        many.emplace_back(i * 3);
    }
    const MVValue value(std::move(many));
    MVResult<std::vector<uint8_t>> bytes = MVBinaryPlistSerialize(value);
    ASSERT_TRUE(bytes.ok());
    // The trailer is the last 32 bytes, with the offset size at its byte 6 and the reference size
    // at byte 7, hence 32 - 6 = 26 and 32 - 7 = 25 from the end.
    EXPECT_EQ((*bytes)[bytes->size() - 26], 4); // offset size
    EXPECT_EQ((*bytes)[bytes->size() - 25], 4); // reference size
    EXPECT_EQ(*MVPlist::parse(*bytes), value);
}

TEST(MVBinaryPlistWriter, PythonReadsWhatItWrites)
{
    const std::filesystem::path file = MVTest::makeTemporaryDirectory("morvane-bplist") / "v.plist";
    MVTest::writeFileBytes(file, *MVBinaryPlistSerialize(richValue()));
    // plistlib returns the date without a time zone, so the script attaches UTC before
    // timestamp(); otherwise the machine's local zone would shift the result. The doubled
    // backslashes leave the escapes in the key for Python to decode.
    const MVTest::ProcessResult python = MVTest::runProcess({"/usr/bin/python3", "-c",
        "import plistlib,sys,datetime\n"
        "v=plistlib.load(open(sys.argv[1],'rb'))\n"
        "print(v['integers'])\n"
        "print(v['texts'][4], v['texts'][5].encode('utf-8').hex(), len(v['texts'][3]))\n"
        "print(v['booleans'], len(v['data'][1]), v['nested'], v['\\u00e9t\\u00e9'])\n"
        "print(v['date'].replace(tzinfo=datetime.timezone.utc).timestamp())\n",
        file.string()});
    ASSERT_EQ(python.exitCode, 0) << python.standardError;
    // Property list dates count seconds from the start of 2001 in UTC, which is 978307200 in Unix
    // time: 757382400.25 + 978307200 = 1735689600.25.
    EXPECT_EQ(python.standardOutput,
        "[0, 1, 255, 256, 65535, 65536, 4294967295, 4294967296, -1, -9223372036854775808, 9223372036854775807]\n"
        "\u665a\u4e0a \u266a f09f988020656d6f6a69 16\n"
        "[True, False, True] 20 [[], {'k': 'v'}] key that is not ASCII\n"
        "1735689600.25\n");
}

TEST(MVBinaryPlistWriter, RefusesWhatAPropertyListCannotHold)
{
    // The default-constructed value sits inside an array, so the failure has to travel from a
    // child up to the result.
    MVResult<std::vector<uint8_t>> bytes = MVBinaryPlistSerialize(MVValue(MVValue::Array{MVValue()}));
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().domain, MVPlistErrorDomain);
}

TEST(MVBinaryPlistWriterConcurrency, ARootArrayWrittenInPartsGivesTheSameBytes)
{
    // The elements of a root array are flattened side by side and merged: the bytes must be
    // those of the one-pass writer, with texts, numbers, dates and booleans shared across
    // elements, containers and data never shared, and leaves as elements of their own.
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round) {
        MVValue::Array array;
        // Every seventh round, starting with round 0, has 0 to 2 elements, so that empty and tiny
        // arrays turn up often; the others have 0 to 59.
        const int count = round % 7 == 0 ? static_cast<int>(random() % 3) : static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) {
            // The small ranges force duplicates between elements. Kinds overlap in value too: a
            // real 1.0 from case 2 and a date 1.0 from case 3 hold the same number but must stay
            // separate objects.
            switch (random() % 6) {
            case 0:
                array.emplace_back("s" + std::to_string(random() % 10));
                break;
            case 1:
                array.emplace_back(static_cast<int64_t>(random() % 5));
                break;
            case 2:
                array.emplace_back(MVValue::Array{
                    static_cast<int64_t>(random() % 3), "k" + std::to_string(random() % 4), 0.5 * (random() % 3)});
                break;
            case 3:
                array.emplace_back(
                    MVValue::Dictionary{{"k" + std::to_string(random() % 4), MVValue::Date{1.0 * (random() % 3)}},
                        {"b", random() % 2 == 0}, {"d", MVValue::Data(random() % 3, 1)}});
                break;
            case 4:
                array.emplace_back(random() % 2 == 0);
                break;
            default:
                // "s0" is a key here and a plain text in case 0, while "b" is a text here and a
                // key in case 3, so keys and texts meet as equal strings.
                array.emplace_back(MVValue::Dictionary{{"s0", MVValue::Array{"s1", "b", MVValue::Dictionary{}}}});
                break;
            }
        }
        MVResult<std::vector<uint8_t>> whole = MVBinaryPlistSerialize(MVValue(array));
        MVResult<std::vector<uint8_t>> parts = MVBinaryPlistSerializeArray(array);
        ASSERT_TRUE(whole.ok());
        ASSERT_TRUE(parts.ok());
        ASSERT_EQ(*whole, *parts) << "round " << round;
        // Two writers making the same mistake would still agree byte for byte, so the result is
        // parsed as well.
        ASSERT_EQ(*MVPlist::parse(*parts), MVValue(array));
    }
    // An element that cannot be written fails the whole array, as in one pass.
    MVResult<std::vector<uint8_t>> refused
        = MVBinaryPlistSerializeArray(MVValue::Array{"fine", MVValue::Array{1, MVValue()}, std::string("a\0b", 3)});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().domain, MVPlistErrorDomain);
    EXPECT_EQ(refused.error().code, MVPlistErrorUnsupportedValue);
}

namespace {

// Writes a value through a part writer's typed calls, as a caller without MVValue does.
MVBinaryPlistStreamWriter::Number writeTyped(MVBinaryPlistStreamWriter::PartWriter& writer, const MVValue& value)
{
    using Container = MVBinaryPlistStreamWriter::Container;
    switch (value.kind()) {
    case MVValue::Kind::Boolean:
        return writer.addBoolean(*value.booleanIf());
    case MVValue::Kind::Integer:
        return writer.addInteger(*value.integerIf());
    case MVValue::Kind::Real:
        return writer.addReal(*value.realIf());
    case MVValue::Kind::String:
        return writer.addText(*value.stringIf());
    case MVValue::Kind::Data:
        return writer.addData(value.dataIf()->data(), value.dataIf()->size());
    case MVValue::Kind::Array: {
        // The container is begun before its children and so gets its number first; each child's
        // number then goes into the slot of its index. Writing children first would change the
        // object order and with it the bytes.
        Container array;
        const auto number = writer.beginArray(value.arrayIf()->size(), array);
        for (size_t i = 0; i < value.arrayIf()->size(); ++i) {
            writer.setReference(array, i, writeTyped(writer, (*value.arrayIf())[i]));
        }
        return number;
    }
    case MVValue::Kind::Dictionary: {
        Container dictionary;
        const auto number = writer.beginDictionary(value.dictionaryIf()->size(), dictionary);
        // A dictionary of n entries has 2n slots, all keys first and then all values: with six
        // entries, keys take 0 to 5 and values 6 to 11. Both loops must therefore walk the entries
        // in the same order.
        size_t slot = 0;
        for (const auto& entry : *value.dictionaryIf()) {
            writer.setReference(dictionary, slot++, writer.addText(entry.first, "key"));
        }
        for (const auto& entry : *value.dictionaryIf()) {
            writer.setReference(dictionary, slot++, writeTyped(writer, entry.second));
        }
        return number;
    }
    default:
        return writer.addValue(value, 2);
    }
}

} // namespace

TEST(MVBinaryPlistWriterConcurrency, RunsWrittenThroughTypedCallsGiveTheBytesOfTheWholeArray)
{
    // Item-like dictionaries, many sharing keys, texts and numbers within and across parts of a
    // run; written as runs (every other one through typed calls) into one stream, they must give
    // exactly the bytes of the whole array written at once.
    MVValue::Array items;
    for (int i = 0; i < 150; ++i) {
        MVValue::Dictionary item{{"path", "/music/" + std::to_string(i % 40) + ".flac"}, {"rate", int64_t{44100}},
            {"gain", 0.25 * (i % 3)}, {"\u00e9t\u00e9", i % 2 == 0}, {"title", "\u665a\u4e0a " + std::to_string(i % 7)},
            {"labels", MVValue::Array{int64_t{i % 4}, "L"}}};
        if (i % 5 == 0) {
            item["where"] = MVValue(MVValue::Dictionary{{"data", MVValue::Data(3, static_cast<uint8_t>(i))}});
        }
        items.emplace_back(std::move(item));
    }
    // The sizes add up to the 150 items, and the empty run in the middle must still yield an empty
    // array.
    const std::vector<size_t> runSizes{70, 0, 80};
    using Writer = MVBinaryPlistStreamWriter;
    for (const bool typed : {false, true}) {
        // The index given to the callback counts across all runs, so the last run starts at
        // items[70].
        const Writer::Runs runs = typed
            ? Writer::Runs(runSizes, [&](size_t i, Writer::PartWriter& writer) { return writeTyped(writer, items[i]); })
            : Writer::Runs(items.data(), runSizes, 2);
        // The reference width is fixed before the objects are counted, so it needs an upper
        // estimate. An item makes at most 19 objects even with nothing shared, which keeps the
        // total below 150 * 20 = 3000.
        Writer writer(Writer::referenceSizeFor(items.size() * 20));
        Writer::Container root;
        writer.beginArray(runSizes.size(), root);
        for (size_t run = 0; run < runSizes.size(); ++run) {
            Writer::Container array;
            writer.setReference(root, run, writer.beginArray(runSizes[run], array));
            std::vector<Writer::Number> numbers(runSizes[run]);
            // addRun fills in one object number per element of the run, and these become the
            // references of the array begun just before.
            writer.addRun(runs, run, numbers.data());
            for (size_t i = 0; i < numbers.size(); ++i) {
                writer.setReference(array, i, numbers[i]);
            }
        }
        ASSERT_TRUE(writer.referenceSizeFits());
        MVResult<std::vector<uint8_t>> streamed = writer.finish();
        ASSERT_TRUE(streamed.ok());
        MVValue::Array nested{MVValue(MVValue::Array(items.begin(), items.begin() + 70)), MVValue(MVValue::Array()),
            MVValue(MVValue::Array(items.begin() + 70, items.end()))};
        EXPECT_EQ(*streamed, *MVBinaryPlistSerialize(MVValue(nested))) << (typed ? "typed" : "values");
    }
}

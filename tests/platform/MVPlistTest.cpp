/*
 * Tests property list reading and writing. Values go out as binary or XML and must come back
 * equal, also by way of Python's plistlib, while unfit values, damaged bytes and failing file
 * operations must end in an error, not in a crash or a half-written file. Several tests share one
 * value that holds the supported kinds. Parsing and serializing return a result to check before
 * use, whereas checking and writing return an error on failure and nothing on success.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <thread>

#include "platform/MVPlist.h"
#include "support/MVTestSupport.h"

namespace {

// Edge values of the kinds a property list can hold. `1.0` beside `42` shows whether a whole real
// turns into an integer, `5e-324` is the smallest positive double, and the zero bytes in the data
// catch code that treats it as text. Dates count seconds from the start of 2001, so the negative
// one lies before it; the fractions .25 and .5 are exact in binary and can be compared for
// equality.
MVValue everyKind()
{
    return MVValue(MVValue::Dictionary{
        {"boolean", true},
        {"false", false},
        {"integer", 42},
        {"negative", -5},
        {"int64 max", std::numeric_limits<int64_t>::max()},
        {"int64 min", std::numeric_limits<int64_t>::min()},
        {"real", 0.601},
        {"whole real", 1.0},
        {"tiny real", 5e-324},
        {"string", "Grüße, 音楽 🎵"},
        {"empty string", ""},
        {"data", MVValue::Data{0, 1, 2, 255, 0}},
        {"empty data", MVValue::Data{}},
        {"date", MVValue::Date{786000000.25}},
        {"early date", MVValue::Date{-86400.5}},
        {"array", MVValue::Array{1, 2.5, "three", MVValue::Array{}, MVValue::Dictionary{}}},
        {"dictionary", MVValue::Dictionary{{"nested", MVValue::Dictionary{{"deep", MVValue::Array{false}}}}}},
    });
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

TEST(MVPlist, BinaryRoundTripKeepsEveryKindExactly)
{
    const MVValue original = everyKind();
    MVResult<std::vector<uint8_t>> bytes = MVPlist::serializeBinary(original);
    ASSERT_TRUE(bytes.ok()) << bytes.error().debugDescription();
    ASSERT_GE(bytes->size(), 8u);
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 8), "bplist00");

    MVResult<MVValue> back = MVPlist::parse(*bytes);
    ASSERT_TRUE(back.ok()) << back.error().debugDescription();
    EXPECT_EQ(*back, original);
    // Integer, real and boolean stay apart through the file.
    EXPECT_TRUE(back->find("whole real")->isReal());
    EXPECT_TRUE(back->find("integer")->isInteger());
    EXPECT_TRUE(back->find("boolean")->isBoolean());
}

TEST(MVPlist, TopLevelScalarsRoundTrip)
{
    // A bare scalar is a valid root, so the parser may not assume a container there.
    const MVValue cases[] = {
        MVValue(7), MVValue(-1.5), MVValue(false), MVValue("x"), MVValue(MVValue::Data{9}), MVValue(MVValue::Array{})};
    for (const MVValue& value : cases) {
        MVResult<std::vector<uint8_t>> bytes = MVPlist::serializeBinary(value);
        ASSERT_TRUE(bytes.ok());
        MVResult<MVValue> back = MVPlist::parse(*bytes);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, value);
    }
}

TEST(MVPlist, NonFiniteRealsRoundTrip)
{
    const MVValue original(MVValue::Array{
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan("")});
    MVResult<MVValue> back = MVPlist::parse(*MVPlist::serializeBinary(original));
    ASSERT_TRUE(back.ok());
    // NaN is unequal even to itself, so the elements are checked one by one instead of comparing
    // the whole value.
    const MVValue::Array& array = *back->arrayIf();
    ASSERT_EQ(array.size(), 3u);
    EXPECT_EQ(*array[0].realIf(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(*array[1].realIf(), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(*array[2].realIf()));
}

TEST(MVPlist, AFileAboveTheLimitIsRefusedFromItsSize)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("plist-limit");
    const std::filesystem::path file = folder / "large.plist";
    // The writer returns an optional error, so false means the file was written.
    ASSERT_FALSE(MVPlist::writeFileAtomically(file, MVValue(MVValue::Dictionary{{"a", 1}})));
    const uintmax_t size = std::filesystem::file_size(file);
    // The limit is inclusive: a file of exactly `size` bytes is read, and with a limit one byte
    // smaller it is refused.
    EXPECT_TRUE(MVPlist::readFile(file, size));
    auto refused = MVPlist::readFile(file, size - 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, MVPlistErrorTooLarge);

    // The stores' limit, on a sparse file: refused without reading 256 MB first.
    std::filesystem::resize_file(file, MVPlistMaximumStoredFileBytes + 1);
    // No limit is passed, so the default applies, and the file is one byte over it.
    refused = MVPlist::readFile(file);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().domain, MVPlistErrorDomain);
    EXPECT_EQ(refused.error().code, MVPlistErrorTooLarge);
    std::filesystem::remove_all(folder);
}

TEST(MVPlist, ReadsXML)
{
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>interfaceThemeMode</key>
	<integer>2</integer>
	<key>negative</key>
	<integer>-17</integer>
	<key>windowMaterialOpacity</key>
	<real>0.25</real>
	<key>enabled</key>
	<true/>
	<key>disabled</key>
	<false/>
	<key>name</key>
	<string>Caf&#233; &amp; Bar</string>
	<key>blob</key>
	<data>AAEC/w==</data>
	<key>when</key>
	<date>2001-01-02T00:00:00Z</date>
	<key>list</key>
	<array><integer>1</integer><string>two</string></array>
</dict>
</plist>
)";
    MVResult<MVValue> value = MVPlist::parse(bytesOf(xml));
    ASSERT_TRUE(value.ok()) << value.error().debugDescription();
    // Kinds have to match as well as numbers: 2 is an integer and 0.25 a real. The date lies one
    // day after the start of 2001, 24 × 3600 = 86400 seconds.
    const MVValue expected(MVValue::Dictionary{
        {"interfaceThemeMode", 2},
        {"negative", -17},
        {"windowMaterialOpacity", 0.25},
        {"enabled", true},
        {"disabled", false},
        {"name", "Café & Bar"},
        {"blob", MVValue::Data{0, 1, 2, 255}},
        {"when", MVValue::Date{86400}},
        {"list", MVValue::Array{1, "two"}},
    });
    EXPECT_EQ(*value, expected);
}

TEST(MVPlist, XMLWrittenByUsReadsBack)
{
    MVValue original = everyKind();
    // XML dates carry whole seconds, and libplist's XML writer keeps about 17 significant digits of reals.
    original.dictionaryIf()->erase("date");
    original.dictionaryIf()->erase("early date");
    original.dictionaryIf()->erase("tiny real");
    MVResult<std::vector<uint8_t>> xml = MVPlist::serializeXML(original);
    ASSERT_TRUE(xml.ok());
    // Makes sure this is the XML form; `parse` accepts both, so a binary result would pass the
    // comparison unnoticed.
    EXPECT_NE(std::string(xml->begin(), xml->end()).find("<plist"), std::string::npos);
    MVResult<MVValue> back = MVPlist::parse(*xml);
    ASSERT_TRUE(back.ok()) << back.error().debugDescription();
    EXPECT_EQ(*back, original);
}

TEST(MVPlist, AgreesWithPythonPlistlib)
{
    if (!std::filesystem::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    }
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("mvplist-python");
    const std::filesystem::path ours = folder / "ours.plist";
    ASSERT_FALSE(MVPlist::writeFileAtomically(ours, everyKind()).has_value());

    // plistlib reads our file, checks kinds and values, and writes its own binary file for us.
    const std::string script = R"(
import plistlib, sys, datetime
with open(sys.argv[1], 'rb') as f:
    d = plistlib.load(f)
assert d['integer'] == 42 and type(d['integer']) is int
assert d['whole real'] == 1.0 and type(d['whole real']) is float
assert d['boolean'] is True and d['false'] is False
assert d['int64 min'] == -2**63 and d['int64 max'] == 2**63 - 1
assert d['negative'] == -5
assert d['real'] == 0.601
assert d['string'] == 'Grüße, 音楽 🎵'
assert d['data'] == bytes([0, 1, 2, 255, 0])
assert d['date'] == datetime.datetime(2001, 1, 1) + datetime.timedelta(seconds=786000000.25), d['date']
assert d['array'] == [1, 2.5, 'three', [], {}]
out = {'fromPython': -3, 'pi': 3.25, 'yes': True, 'text': 'ö', 'bytes': b'\x00\x7f', 'list': [1, {'k': 'v'}],
       'when': datetime.datetime(2001, 1, 1) + datetime.timedelta(seconds=3600)}
with open(sys.argv[2], 'wb') as f:
    plistlib.dump(out, f, fmt=plistlib.FMT_BINARY)
print('ok')
)";
    const std::filesystem::path theirs = folder / "theirs.plist";
    // With `-c`, `sys.argv[0]` is `-c` itself, so our file is argument 1 and the file to write is
    // argument 2.
    MVTest::ProcessResult run = MVTest::runProcess({"/usr/bin/python3", "-c", script, ours.string(), theirs.string()});
    // A failed `assert` in the script ends it with a nonzero code and the reason on standard
    // error, which is printed here.
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardOutput, "ok\n");

    MVResult<MVValue> back = MVPlist::readFile(theirs);
    ASSERT_TRUE(back.ok()) << back.error().debugDescription();
    const MVValue expected(MVValue::Dictionary{
        {"fromPython", -3},
        {"pi", 3.25},
        {"yes", true},
        {"text", "ö"},
        {"bytes", MVValue::Data{0, 0x7f}},
        {"list", MVValue::Array{1, MVValue::Dictionary{{"k", "v"}}}},
        {"when", MVValue::Date{3600}},
    });
    EXPECT_EQ(*back, expected);
}

TEST(MVPlist, ValuesAPropertyListCannotHoldAreErrors)
{
    // Strings with a NUL inside need the explicit length (3 + 1 + 6 = 10), as a plain literal
    // would end at the NUL and be valid. A null is refused at the root, in an array and in a
    // dictionary, so the check has to descend. The date of 1e12 seconds lies some 31,700 years
    // after 2001.
    const MVValue cases[] = {
        MVValue(),
        MVValue(MVValue::Array{1, MVValue()}),
        MVValue(MVValue::Dictionary{{"key", MVValue(nullptr)}}),
        MVValue(std::string("nul\0inside", 10)),
        MVValue(MVValue::Dictionary{{std::string("k\0ey", 4), 1}}),
        MVValue("\xff\xfe not UTF-8"),
        MVValue("\xed\xa0\x80"), // a lone surrogate
        MVValue(MVValue::Date{std::nan("")}),
        MVValue(MVValue::Date{1e12}),
    };
    for (const MVValue& value : cases) {
        EXPECT_TRUE(MVPlist::checkWritable(value).has_value());
        MVResult<std::vector<uint8_t>> bytes = MVPlist::serializeBinary(value);
        ASSERT_FALSE(bytes.ok());
        EXPECT_EQ(bytes.error().domain, MVPlistErrorDomain);
    }
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("mvplist-null");
    EXPECT_TRUE(MVPlist::writeFileAtomically(folder / "x.plist", MVValue()).has_value());
    // A refused value may leave behind neither the target nor a temporary file.
    EXPECT_FALSE(std::filesystem::exists(folder / "x.plist"));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(MVPlist, TruncatedAndGarbageBytesAreErrors)
{
    const std::vector<uint8_t> good = *MVPlist::serializeBinary(everyKind());
    // Every truncation of a binary plist loses its trailer.
    for (size_t length = 0; length < good.size(); ++length) {
        // The trailer is the last 32 bytes and tells where the objects are, so a file cut by even
        // one byte has to fail. Length 0 covers empty input.
        MVResult<MVValue> value = MVPlist::parse(std::vector<uint8_t>(good.begin(), good.begin() + length));
        EXPECT_FALSE(value.ok()) << "prefix of " << length << " bytes parsed";
    }
    const std::vector<uint8_t> xmlBytes = *MVPlist::serializeXML(MVValue(MVValue::Dictionary{{"a", 1}, {"b", "two"}}));
    const std::string xml(xmlBytes.begin(), xmlBytes.end());
    // Stays more than ten characters short of the end, so the closing plist tag is lost too; a cut
    // that drops just a final newline would leave a complete document.
    for (size_t length = 0; length + 10 < xml.size(); length += 7) {
        EXPECT_FALSE(MVPlist::parse(bytesOf(xml.substr(0, length))).ok()) << length;
    }
    const std::string texts[] = {"", "hello", "bplist00", "bplist00\xff\xff\xff\xff", "<plist><dict><key>a</key>"};
    for (const std::string& text : texts) {
        EXPECT_FALSE(MVPlist::parse(bytesOf(text)).ok()) << text;
    }
    // Random bytes, and random bytes behind a valid header: errors or values, never a crash.
    std::mt19937 random(1234);
    // 2000 rounds unless the environment asks for another number. `atoi` turns text that is no
    // number into 0, and the loops then do not run.
    const char* roundsOverride = std::getenv("MVPLIST_FUZZ_ROUNDS");
    const int kFuzzRounds = roundsOverride != nullptr ? std::atoi(roundsOverride) : 2000;
    for (int round = 0; round < kFuzzRounds; ++round) {
        // From 8 to 307 bytes: at least 8, so the header copied in on even rounds fits. The seed
        // is fixed, so a failing round comes back on the next run.
        std::vector<uint8_t> bytes(8 + random() % 300);
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        if (round % 2 == 0) {
            std::copy_n("bplist00", 8, bytes.begin());
        }
        (void)MVPlist::parse(bytes);
    }
    // Corrupting single bytes of a good file: same rule.
    for (int round = 0; round < kFuzzRounds; ++round) {
        std::vector<uint8_t> bytes = good;
        // Picks a byte after the 8 of the header, so the file is still taken for a binary one. The
        // XOR value is 1 to 255 and never 0, so the byte really changes.
        const size_t i = 8 + random() % (good.size() - 8);
        bytes[i] ^= static_cast<uint8_t>(1 + random() % 255);
        (void)MVPlist::parse(bytes);
    }
}

TEST(MVPlist, BinaryTextWithANulInsideIsAnError)
{
    // {"a\0b": 1} and {"a": "x\0y"}, as Python's plistlib writes them.
    const std::vector<uint8_t> nulInKey
        = {0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x53, 0x61, 0x00, 0x62, 0x10, 0x01, 0x08,
            0x0b, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11};
    std::vector<uint8_t> nulInValue = nulInKey;
    // These six bytes replace the key and the number, and the second object now starts at index 13
    // instead of 15. Its entry in the offset table, at index 19, therefore changes from 0x0f to
    // 0x0d; without that the parser could fail for another reason than the NUL.
    const uint8_t objects[] = {0x51, 0x61, 0x53, 0x78, 0x00, 0x79};
    std::copy(std::begin(objects), std::end(objects), nulInValue.begin() + 11);
    nulInValue[19] = 0x0d;
    // Refused, not shortened: read only up to the NUL, the key would silently become `a`.
    EXPECT_FALSE(MVPlist::parse(nulInKey).ok());
    EXPECT_FALSE(MVPlist::parse(nulInValue).ok());
}

TEST(MVPlist, ReadFileReportsMissingFilesAndGarbage)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("mvplist-read");
    MVResult<MVValue> missing = MVPlist::readFile(folder / "absent.plist");
    ASSERT_FALSE(missing.ok());
    // A missing file keeps the system's error, so callers can tell it from a damaged one, which is
    // reported below in the property list domain.
    EXPECT_EQ(missing.error().domain, MVPOSIXErrorDomain);
    EXPECT_EQ(missing.error().code, ENOENT);

    MVTest::writeFileText(folder / "garbage.plist", "this is not a property list");
    MVResult<MVValue> garbage = MVPlist::readFile(folder / "garbage.plist");
    ASSERT_FALSE(garbage.ok());
    EXPECT_EQ(garbage.error().domain, MVPlistErrorDomain);
}

TEST(MVPlist, AtomicWriteReplacesTheFileAndLeavesNoTemporaryFile)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("mvplist-atomic");
    const std::filesystem::path file = folder / "store.plist";
    ASSERT_FALSE(MVPlist::writeFileAtomically(file, MVValue(MVValue::Dictionary{{"a", 1}})).has_value());
    ::chmod(file.c_str(), 0600);
    // The replacement is a new file renamed over the old one, so the mode set just above has to be
    // given to the new file.
    ASSERT_FALSE(MVPlist::writeFileAtomically(file, MVValue(MVValue::Dictionary{{"a", 2}})).has_value());
    EXPECT_EQ(*MVPlist::readFile(file), MVValue(MVValue::Dictionary{{"a", 2}}));
    struct stat info { };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the replaced file keeps its mode";
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++entries;
    }
    // Just the store; a leftover temporary file would make it 2.
    EXPECT_EQ(entries, 1u);

    // A folder that does not exist: an error, and nothing written.
    EXPECT_TRUE(MVPlist::writeFileAtomically(folder / "missing" / "x.plist", MVValue(1)).has_value());
}

TEST(MVPlist, FailedWriteKeepsTheOldFile)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("mvplist-failed");
    const std::filesystem::path file = folder / "store.plist";
    ASSERT_FALSE(MVPlist::writeFileAtomically(file, MVValue(MVValue::Dictionary{{"kept", true}})).has_value());
    // The null cannot be written, so this save fails while a good file is in place; its content is
    // compared further down.
    EXPECT_TRUE(MVPlist::writeFileAtomically(file, MVValue(MVValue::Array{MVValue()})).has_value());
    // The target is a folder: rename fails, the temporary file is cleaned up.
    std::filesystem::create_directory(folder / "folder.plist");
    // The child keeps the folder from being empty, so it cannot be replaced.
    std::filesystem::create_directory(folder / "folder.plist" / "child");
    EXPECT_TRUE(MVPlist::writeFileAtomically(folder / "folder.plist", MVValue(1)).has_value());
    EXPECT_EQ(*MVPlist::readFile(file), MVValue(MVValue::Dictionary{{"kept", true}}));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++entries;
    }
    // The store and the folder, with no temporary file from either failed write.
    EXPECT_EQ(entries, 2u);
}

// A reader racing a writer sees the old file or the new one, never a partial one.
TEST(MVPlistConcurrency, ReadersNeverSeeAPartialFile)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("mvplist-race");
    const std::filesystem::path file = folder / "store.plist";
    // The length is 2000 plus round × 37 modulo 1000: 2037 items in round 1, 2999 in round 27 and
    // 2036 in round 28, so the file is replaced by longer and by shorter ones.
    auto valueFor = [](int round) {
        MVValue::Array array;
        for (int i = 0; i < 2000 + round * 37 % 1000; ++i) {
            array.emplace_back(round * 10000 + i);
        }
        return MVValue(MVValue::Dictionary{{"round", round}, {"items", std::move(array)}});
    };
    // Written before the reader starts, so a missing file counts as a failure as well.
    ASSERT_FALSE(MVPlist::writeFileAtomically(file, valueFor(0)).has_value());

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            MVResult<MVValue> value = MVPlist::readFile(file);
            // A partial file would fail to parse; `find` is reached only with a valid result.
            if (!value.ok() || !value->find("round")) {
                failures.fetch_add(1);
            }
            reads.fetch_add(1);
        }
    });
    for (int round = 1; round <= 60; ++round) {
        ASSERT_FALSE(MVPlist::writeFileAtomically(file, valueFor(round)).has_value());
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    // Without a single read, zero failures would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(MVPlist::readFile(file)->find("round")->integerValue(), 60);
}

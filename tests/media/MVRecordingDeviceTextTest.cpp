/*
 * Pins down how raw metadata text is cleaned, judged and searched before it can name a device.
 * Most tests run a table of inputs and expected results, where nullopt stands for no usable text
 * and failures print the raw input. The later tests build on the first: serial numbers and regex
 * captures lose the same placeholders that plain cleaning drops. The pattern tests also cover the
 * process-wide regex cache that the helpers share.
 */
#include <gtest/gtest.h>

#include "media/MVRecordingDeviceText.h"
#include "platform/MVRegex.h"

namespace {
using Text = std::optional<std::string>;
}

TEST(MVRecordingDeviceText, CleaningDropsPlaceholdersAndInvisibleCharacters)
{
    // Placeholders count only as the whole value, in either case: FFmpeg goes, but Lavf58.76.100
    // stays. Bars, bullets, line breaks and no-break spaces turn into a space, while zero-width
    // characters and NUL vanish without one, so Mix and Pre join up. The NUL row needs its
    // explicit length of 3, or the string would end after A. The last row expects the composed
    // form of the accented letter.
    const std::vector<std::pair<Text, Text>> cases = {
        {"Mix|Pre", "Mix Pre"},
        {"N/A", std::nullopt},
        {"FFmpeg", std::nullopt},
        {"ffmpeg", std::nullopt},
        {"NULL", std::nullopt},
        {"Unknown", std::nullopt},
        {"\u2014", std::nullopt},
        {" - ", std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
        {"Lavf58.76.100", "Lavf58.76.100"},
        {"Sound\u2022Devices", "Sound Devices"},
        {"Sound\u00a0Devices", "Sound Devices"},
        {"Mix\u200bPre\ufeff", "MixPre"},
        {"Mix\nPre", "Mix Pre"},
        {"Mix   Pre", "Mix Pre"},
        {"  Zoom F8n \r\n", "Zoom F8n"},
        {std::string("A\0B", 3), "AB"},
        {"| |", std::nullopt},
        {"Cafe\u0301", "Caf\u00e9"},
    };
    for (const auto& [raw, expected] : cases) {
        EXPECT_EQ(MVRecordingDeviceSanitizedValue(raw), expected) << raw.value_or("(none)");
    }
    EXPECT_EQ(MVRecordingDeviceTrimmedString(" \t x \n"), "x");
    EXPECT_EQ(MVRecordingDeviceTrimmedString(" \u3000 "), std::nullopt);
    // Collapsing does not trim: the runs at both ends shrink to one space each instead of
    // disappearing.
    EXPECT_EQ(MVRecordingDeviceCollapseWhitespace(u"  a \t\n b  "), u" a b ");
}

TEST(MVRecordingDeviceText, CorruptedOpaqueAndReadableTests)
{
    // Punctuation has to outweigh the rest: 4 dots in 8 characters pass, 5 in 9 do not. The share
    // alone does not decide, since 10 dots after six letters still pass. A tab is accepted where
    // other control characters, direction marks and the replacement character are not, and missing
    // text counts as corrupted.
    const std::vector<std::pair<Text, bool>> corrupted = {
        {"....", true},
        {"A.B.C.D.", false},
        {"A.B.C.D..", true},
        {"-A-", true},
        {"ABCDEF..........", false},
        {"Zoom \ufffd", true},
        {"Zoom \u0001", true},
        {"Zoom \u200e", true},
        {"Zoom\tF8", false},
        {"", true},
        {std::nullopt, true},
    };
    for (const auto& [text, expected] : corrupted) {
        EXPECT_EQ(MVRecordingDeviceStringLooksCorrupted(text), expected) << text.value_or("(none)");
    }
    // An opaque identifier mixes digits and letters without punctuation. Twelve characters are
    // enough and eleven are too few, counted after the outer spaces are dropped; digits alone or
    // letters alone do not qualify.
    const std::vector<std::pair<Text, bool>> opaque = {
        {"0123456789AB", true},
        {" 0123456789ab ", true},
        {"01234-56789AB", false},
        {"0123456789A", false},
        {"012345678901", false},
        {"ABCDEFGHIJKL", false},
        {"0123456789AB!", false},
        {std::nullopt, false},
    };
    for (const auto& [text, expected] : opaque) {
        EXPECT_EQ(MVRecordingDeviceStringLooksLikeOpaqueIdentifier(text), expected) << text.value_or("(none)");
    }
    // Corrupted and opaque values are not readable either. Length alone does not settle it: two
    // ideographs pass where X1 fails.
    const std::vector<std::pair<Text, bool>> readable = {
        {"X1", false},
        {"ZOOM F8", true},
        {"0123456789AB", false},
        {"....", false},
        {"\u97f3\u58f0", true},
        {std::nullopt, false},
    };
    for (const auto& [text, expected] : readable) {
        EXPECT_EQ(MVRecordingDeviceStringLooksHumanReadable(text), expected) << text.value_or("(none)");
    }
}

TEST(MVRecordingDeviceText, SerialNumbersNormalise)
{
    // After QD only the digits are kept, so spaces and hyphens go: qd-1 becomes QD1, while qd-x
    // would leave a bare QD. Other values keep their punctuation, with runs of spaces reduced to
    // one.
    const std::vector<std::pair<Text, Text>> cases = {
        {"QD 1234-5678", "QD12345678"},
        {"qd12 345 678 90", "QD1234567890"},
        {"serial number: ab-12", "Serial NUMBER: AB-12"},
        {"QD", "QD"},
        {"qd-1", "QD1"},
        {"qd-x", "QD-X"}, // the QD form would be too short: kept as written
        {"ab  12\u00e9", "AB 12\u00e9"}, // only ASCII letters change
        {"n/a", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [raw, expected] : cases) {
        EXPECT_EQ(MVRecordingDeviceNormalizedSerialCandidate(raw), expected) << raw.value_or("(none)");
    }
}

TEST(MVRecordingDeviceText, PatternsMatchCaseInsensitivelyThroughTheSharedCache)
{
    EXPECT_TRUE(MVRecordingDeviceValueMatchesRegex("Recorded on a ZOOM F8n", "\\bzoom\\b"));
    // The word boundary after zoom is missing in zoomed.
    EXPECT_FALSE(MVRecordingDeviceValueMatchesRegex("zoomed", "\\bzoom\\b"));
    EXPECT_FALSE(MVRecordingDeviceValueMatchesRegex("", "a"));
    EXPECT_FALSE(MVRecordingDeviceValueMatchesRegex("a", ""));
    // An empty pattern yields no regex at all; as a real regex it would match every text.
    EXPECT_EQ(MVRecordingDeviceCompiledRegex(""), nullptr);

    // One compiled object per pattern, shared by every caller.
    const auto first = MVRecordingDeviceCompiledRegex("\\bf8n\\s*pro\\b");
    ASSERT_NE(first, nullptr);
    // Compares the pointers, not the patterns: the second call has to return the very same object.
    EXPECT_EQ(first, MVRecordingDeviceCompiledRegex("\\bf8n\\s*pro\\b"));
    EXPECT_TRUE(first->options() & MVRegex::CaseInsensitive);

    // A broken pattern never matches and is not cached, so it is tried again every time.
    const size_t before = MVRegex::cacheSizeForTesting();
    EXPECT_EQ(MVRecordingDeviceCompiledRegex("(unclosed"), nullptr);
    EXPECT_FALSE(MVRecordingDeviceValueMatchesRegex("(unclosed", "(unclosed"));
    EXPECT_EQ(MVRecordingDeviceFirstRegexCapture("(unclosed", "(unclosed", "$0"), std::nullopt);
    EXPECT_EQ(MVRegex::cacheSizeForTesting(), before);
}

TEST(MVRecordingDeviceText, FirstCaptureRendersTemplatesAndCleans)
{
    // The first match wins, and the result keeps the spelling of the text although the pattern is
    // in lower case.
    EXPECT_EQ(MVRecordingDeviceFirstRegexCapture("cam PXW-FX9 and PXW-Z90", "\\bpxw-[a-z0-9]+\\b", "$0"), "PXW-FX9");
    // A template without a dollar sign is returned as it stands, so differently spelled matches
    // can share one display name.
    EXPECT_EQ(MVRecordingDeviceFirstRegexCapture("MixPre-6 II", "\\bmix\\s*pre[- ]?6\\s*(?:ii|2)\\b", "MixPre-6 II"),
        "MixPre-6 II");
    // The pattern asks for at least eight digits, here exactly 1234 5678. The capture keeps its
    // spaces; removing them is the job of the serial normaliser.
    EXPECT_EQ(
        MVRecordingDeviceFirstRegexCapture("sn QD 1234 5678", "\\b(QD(?:[\\s-]*\\d){8,})\\b", "$1"), "QD 1234 5678");
    // Without a template: group 1 when there is one, else the whole match.
    EXPECT_EQ(MVRecordingDeviceFirstRegexCapture("id=abc;", "id=(\\w+)", std::nullopt), "abc");
    // An empty template behaves like a missing one.
    EXPECT_EQ(MVRecordingDeviceFirstRegexCapture("id=abc;", "id=\\w+", ""), "id=abc");
    // A group that took no part renders as nothing, which cleans to none.
    EXPECT_EQ(MVRecordingDeviceFirstRegexCapture("model X", "model(?: (Y))?", "$1"), std::nullopt);
    // The pattern has a group, so the result stays empty when that group is unused; it does not
    // fall back to the whole match.
    EXPECT_EQ(MVRecordingDeviceFirstRegexCapture("model X", "model(?: (Y))?", std::nullopt), std::nullopt);
    // The rendered text is cleaned: placeholders vanish.
    EXPECT_EQ(MVRecordingDeviceFirstRegexCapture("value n/a", "n/a", "$0"), std::nullopt);
    EXPECT_EQ(MVRecordingDeviceFirstRegexCapture("nothing", "\\bzoom\\b", "$0"), std::nullopt);
}

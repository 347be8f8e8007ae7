/*
 * Checks the text helpers with literal inputs and expected results: conversion between encodings,
 * trimming, case mapping, normalization, grapheme walking, character classes and natural ordering.
 * The helpers take their input as arguments and hand back a result, so the tests share no state
 * and can run in any order. The expectations lean on Unicode corner cases such as surrogate pairs,
 * combining marks and format characters, where code that works byte by byte or unit by unit would
 * give a different answer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/MVText.h"

namespace {

// Counts clusters by adding one per callback of the walk; the two offsets passed to the callback
// are not needed here.
size_t graphemeCount(std::u16string_view text)
{
    size_t count = 0;
    MVTextForEachGraphemeCluster(text, [&](size_t, size_t) {
        ++count;
        // Returning true lets the walk go on to the next cluster.
        return true;
    });
    return count;
}

} // namespace

TEST(MVText, ConvertsBetweenUTF8AndUTF16)
{
    const std::string text = "Grüße 设置 🎵";
    std::u16string utf16 = MVTextUTF16FromUTF8(text);
    // Counted in UTF-16 units: 5 letters, a space, 2 ideographs, a space and 2 for the note make
    // 11.
    EXPECT_EQ(utf16.size(), 11u); // the note is a surrogate pair
    EXPECT_EQ(MVTextUTF8FromUTF16(utf16), text);
}

TEST(MVText, StrictUTF8RefusesIllFormedBytes)
{
    EXPECT_TRUE(MVTextIsValidUTF8("Hello"));
    EXPECT_TRUE(MVTextIsValidUTF8("\xE8\xAE\xBE"));
    EXPECT_TRUE(MVTextIsValidUTF8(""));
    // These are the GB18030 bytes of the text decoded further down. In UTF-8, C9 opens a two-byte
    // sequence, and E8 is not a continuation byte.
    EXPECT_FALSE(MVTextIsValidUTF8("\xC9\xE8\xD6\xC3"));
    EXPECT_FALSE(MVTextIsValidUTF8("\xC0\xAF")); // overlong "/"
    EXPECT_FALSE(MVTextIsValidUTF8("\xED\xA0\x80")); // encoded surrogate
    EXPECT_FALSE(MVTextIsValidUTF8("abc\xE8\xAE")); // truncated
}

TEST(MVText, TrimsUnicodeWhitespaceOnly)
{
    EXPECT_EQ(MVTextTrimmingWhitespaceAndNewlines(" \t\r\n\u00A0\u3000abc def\u2028\u0085 "), "abc def");
    EXPECT_EQ(MVTextTrimmingWhitespaceAndNewlines("\u200Babc"), "\u200Babc"); // a format character, not a space
    EXPECT_EQ(MVTextTrimmingWhitespaceAndNewlines("   "), "");
    // The predicate receives whole code points and applies at the two ends; a match inside the
    // text would stay.
    EXPECT_EQ(MVTextTrimming("--x--", [](char32_t c) { return c == U'-'; }), "x");
}

TEST(MVText, CaseMappingIsLocaleIndependent)
{
    // One letter becomes two, so the result can be longer than the input and cannot be written in
    // place.
    EXPECT_EQ(MVTextUppercase("straße ls"), "STRASSE LS");
    EXPECT_EQ(MVTextLowercase("ITU Ä"), "itu ä");
    EXPECT_TRUE(MVTextEqualsIgnoringCase("Tempo", "TEMPO"));
    EXPECT_FALSE(MVTextEqualsIgnoringCase("Tempo", "Temp"));
    EXPECT_TRUE(MVTextContainsIgnoringCase("My_BPM_Tag", "bpm"));
}

TEST(MVText, ComposesAndCountsGraphemes)
{
    EXPECT_EQ(MVTextNFC("e\u0301"), "\u00E9");
    EXPECT_EQ(graphemeCount(u"e\u0301a"), 2u);
    // The thumb and its skin tone are two code points and four UTF-16 units, yet they form one
    // cluster; the x is the second.
    EXPECT_EQ(graphemeCount(u"👍🏽x"), 2u);
    EXPECT_EQ(graphemeCount(u"\r\n"), 1u);
    EXPECT_EQ(graphemeCount(u""), 0u);
}

TEST(MVText, ClassifiesCharactersByGeneralCategory)
{
    EXPECT_TRUE(MVTextIsAlphanumeric(U'设'));
    EXPECT_TRUE(MVTextIsAlphanumeric(U'\u0301'));
    EXPECT_TRUE(MVTextIsPunctuation(U'!'));
    EXPECT_TRUE(MVTextIsSymbol(U'\u00A9'));
    // Zero width space is a format character (category Cf), and the control class takes in that
    // category as well as the C0 controls.
    EXPECT_TRUE(MVTextIsControl(U'\u200B'));
    EXPECT_TRUE(MVTextIsControl(U'\x01'));
    EXPECT_TRUE(MVTextIsDecimalDigit(U'\u0663')); // Arabic-Indic three
    EXPECT_TRUE(MVTextIsWhitespaceOrNewline(U'\u2029'));
    EXPECT_FALSE(MVTextIsWhitespaceOrNewline(U'\u200B'));
    // The pair of surrogates is read as one code point, not as its first half.
    EXPECT_EQ(MVTextFirstCodePoint(u"\U0001F3B5x"), U'\U0001F3B5');
    // Empty text gives U+0000, so a caller that must tell it from a real null character has to
    // check the length.
    EXPECT_EQ(MVTextFirstCodePoint(u""), U'\0');
}

TEST(MVText, DecodesLegacyEncodingsStrictly)
{
    auto gbk = MVTextDecodeBytes("\xC9\xE8\xD6\xC3", "GB18030");
    ASSERT_TRUE(gbk.has_value());
    EXPECT_EQ(MVTextUTF8FromUTF16(*gbk), "设置");
    auto latin = MVTextDecodeBytes("caf\xE9", "ISO-8859-1");
    ASSERT_TRUE(latin.has_value());
    EXPECT_EQ(MVTextUTF8FromUTF16(*latin), "café");
    // A truncated double-byte character and ill-formed UTF-8 stop the conversion.
    EXPECT_FALSE(MVTextDecodeBytes("ab\xC9", "GB18030").has_value());
    EXPECT_FALSE(MVTextDecodeBytes("\xC3(", "UTF-8").has_value());
    // UTF-16 needs two bytes for a unit, so an odd byte count leaves half a unit over and is
    // refused.
    EXPECT_FALSE(MVTextDecodeBytes("H\0e", "UTF-16LE").has_value());
    // The UTF-16 converters keep a byte-order mark as U+FEFF.
    auto marked = MVTextDecodeBytes(std::string_view("\xFF\xFEH\0i\0", 6), "UTF-16LE");
    ASSERT_TRUE(marked.has_value());
    // The input needs its explicit length of 6 because it holds zero bytes. In little-endian order
    // FF FE is U+FEFF, and 48 00 and 69 00 are H and i.
    EXPECT_EQ(*marked, u"\uFEFFHi");
    EXPECT_FALSE(MVTextDecodeBytes("abc", "no-such-encoding").has_value());
    EXPECT_TRUE(MVTextEncodingIsAvailable("macintosh"));
    EXPECT_FALSE(MVTextEncodingIsAvailable("no-such-encoding"));
}

// Runs a second walk inside the callback of the first. If both used one shared iterator, the inner
// walk would move the outer one's position and spoil its count.
TEST(MVText, GraphemeWalksNest)
{
    const std::u16string outer = u"ab";
    std::vector<size_t> innerCounts;
    MVTextForEachGraphemeCluster(outer, [&](size_t, size_t) {
        innerCounts.push_back(graphemeCount(u"e\u0301xyz"));
        return true;
    });
    // The outer text has two clusters, so two counts are stored. The inner text has four: the
    // accented e, x, y and z.
    EXPECT_EQ(innerCounts, (std::vector<size_t>{4, 4}));
}

TEST(MVText, NaturalOrderComparesDigitRunsByValueAndIgnoresCase)
{
    std::vector<std::string> names = {"track10.wav", "Track2.wav", "track1.wav", "b.wav", "A.wav", "track2.wav"};
    std::sort(
        names.begin(), names.end(), [](const std::string& a, const std::string& b) { return MVTextNaturalLess(a, b); });
    // Names equal but for case keep a total order through their bytes.
    EXPECT_EQ(
        names, (std::vector<std::string>{"A.wav", "b.wav", "track1.wav", "Track2.wav", "track2.wav", "track10.wav"}));
    // std::sort needs a strict ordering, so a name must not be less than itself.
    EXPECT_FALSE(MVTextNaturalLess("x", "x"));
    EXPECT_TRUE(MVTextNaturalLess("", "a"));
    // The digit run is found after a non-ASCII prefix too: 96 is less than 120, although the
    // character 9 sorts after 1.
    EXPECT_TRUE(MVTextNaturalLess("三96.wav", "三120.wav"));
}

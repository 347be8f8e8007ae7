/*
 * Pins the metadata text decoder to fixed answers: which encoding wins for given bytes, what the
 * scores are, how text is cleaned and when it counts as garbled. Most cases hand raw bytes to
 * MVMetadataDecodedStringFromData and compare the UTF-8 result. The scoring cases take the
 * separate steps instead: raw byte statistics, candidate lookup, decoding, then the score.
 * Expected numbers depend on the candidate table, so a changed base score or weight shows up in
 * several cases.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

#include "foundation/MVMetadataTextDecoding.h"

namespace {

// Takes int because values above 0x7F would be narrowing errors in a braced list of signed char.
// Each value becomes one byte and has to lie between 0 and 255.
std::string bytesOf(std::initializer_list<int> values)
{
    std::string result;
    for (int value : values) {
        result.push_back(static_cast<char>(value));
    }
    return result;
}

// Writes the low byte of each unit first, so "H" becomes 48 00. No mark is written; callers put FF
// FE in front when they want one.
std::string utf16LE(const std::u16string& text)
{
    std::string result;
    for (char16_t unit : text) {
        result.push_back(static_cast<char>(unit & 0xFF));
        result.push_back(static_cast<char>(unit >> 8));
    }
    return result;
}

// The high byte goes first here, so "H" becomes 00 48. The mark is again left to the caller.
std::string utf16BE(const std::u16string& text)
{
    std::string result;
    for (char16_t unit : text) {
        result.push_back(static_cast<char>(unit >> 8));
        result.push_back(static_cast<char>(unit & 0xFF));
    }
    return result;
}

} // namespace

TEST(MVMetadataTextDecoding, HelloScoresOfEveryCandidate)
{
    const std::string hello = "Hello";
    const MVMetadataRawByteStats raw = MVMetadataCollectRawByteStats(hello);
    EXPECT_TRUE(raw.validUTF8);
    EXPECT_EQ(raw.highByteCount, 0u);
    // The decoded text is the same for each row, so the scores differ only by candidate. Over the
    // base scores in the table, utf8 gains 170 (320 to 490), the East Asian encodings 20 (250 to
    // 270 for gb18030) and the single-byte ones 26 (150 to 176 for cp1252). The UTF-16 candidates
    // are absent, as these bytes hold neither a mark nor a NUL.
    const std::pair<const char*, int64_t> expected[] = {
        {"utf8", 490},
        {"gb18030", 270},
        {"big5", 260},
        {"shiftjis", 255},
        {"euckr", 250},
        {"cp1252", 176},
        {"latin1", 166},
        {"macroman", 146},
    };
    for (const auto& [label, score] : expected) {
        const MVMetadataDecodingCandidate* candidate = MVMetadataDecodingCandidateWithLabel(label);
        // These checks stop the case at once because the lines after them dereference the
        // candidate and the decoded text.
        ASSERT_NE(candidate, nullptr) << label;
        ASSERT_TRUE(MVMetadataEncodingIsValid(*candidate)) << label;
        auto text = MVMetadataDecodeUsingCandidate(hello, *candidate);
        ASSERT_TRUE(text.has_value()) << label;
        EXPECT_EQ(*text, u"Hello") << label;
        EXPECT_EQ(MVMetadataDecodingScore(*text, *candidate, raw), score) << label;
    }
    EXPECT_EQ(MVMetadataDecodedStringFromData(hello), "Hello");
}

TEST(MVMetadataTextDecoding, CandidatesAreTheTenInTableOrder)
{
    const auto& candidates = MVMetadataDecodingCandidates();
    // The count has to be right before the loop runs, since the candidate index is also used to
    // read the two arrays of ten.
    ASSERT_EQ(candidates.size(), 10u);
    const char* labels[]
        = {"utf8", "utf16le", "utf16be", "gb18030", "big5", "shiftjis", "euckr", "cp1252", "latin1", "macroman"};
    const int64_t bases[] = {320, 280, 280, 250, 240, 235, 230, 150, 140, 120};
    for (size_t index = 0; index < candidates.size(); ++index) {
        EXPECT_STREQ(candidates[index].label, labels[index]);
        EXPECT_EQ(candidates[index].baseScore, bases[index]);
        EXPECT_EQ(candidates[index].needsUTF16Evidence, index == 1 || index == 2);
    }
}

TEST(MVMetadataTextDecoding, MarksDecideTheEncoding)
{
    // UTF-8 mark: answered as UTF-8 without the mark.
    EXPECT_EQ(MVMetadataDecodedStringFromData(bytesOf({0xEF, 0xBB, 0xBF, 'a', 'b', 'c'})), "abc");
    // UTF-16 marks decode in the order they give (the wrong order reads as CJK ideographs).
    EXPECT_EQ(MVMetadataDecodedStringFromData(bytesOf({0xFF, 0xFE}) + utf16LE(u"Hello")), "Hello");
    EXPECT_EQ(MVMetadataDecodedStringFromData(bytesOf({0xFE, 0xFF}) + utf16BE(u"Hello")), "Hello");
    EXPECT_EQ(MVMetadataDecodedStringFromData(bytesOf({0xFF, 0xFE}) + utf16LE(u"设置 Ünïcode")), "设置 Ünïcode");
    // A mark and nothing else leaves no text.
    EXPECT_EQ(MVMetadataDecodedStringFromData(bytesOf({0xFF, 0xFE})), std::nullopt);
    // The mark settles the encoding, so once the lone space is trimmed away no other candidate
    // gets a try.
    EXPECT_EQ(MVMetadataDecodedStringFromData(bytesOf({0xEF, 0xBB, 0xBF, ' '})), std::nullopt);
}

TEST(MVMetadataTextDecoding, UnmarkedUTF16TakesTheOrderOfItsZeroBytes)
{
    // Eleven ASCII characters give 22 bytes with 11 zeros, a share of 0.5. Which side of the pairs
    // they stand on gives the byte order.
    EXPECT_EQ(MVMetadataDecodedStringFromData(utf16LE(u"Hello world")), "Hello world");
    EXPECT_EQ(MVMetadataDecodedStringFromData(utf16BE(u"Hello world")), "Hello world");
    EXPECT_EQ(MVMetadataDecodedStringFromData(utf16LE(u"Boom Mic")), "Boom Mic");
    const MVMetadataRawByteStats raw = MVMetadataCollectRawByteStats(utf16LE(u"Hi"));
    EXPECT_EQ(raw.nulCountAtOddOffsets, 2u);
    EXPECT_EQ(raw.nulCountAtEvenOffsets, 0u);
}

TEST(MVMetadataTextDecoding, LegacyEastAsianAndWesternBytes)
{
    // These bytes are not valid UTF-8, because 0xC9 needs a continuation byte and 0xE8 is not one,
    // so the legacy candidates compete on score.
    EXPECT_EQ(MVMetadataDecodedStringFromData(bytesOf({0xC9, 0xE8, 0xD6, 0xC3})), "设置");
    EXPECT_EQ(MVMetadataDecodedStringFromData(bytesOf({'c', 'a', 'f', 0xE9})), "café");
    EXPECT_EQ(MVMetadataDecodedStringFromData(std::string("Grüße")), "Grüße");
}

TEST(MVMetadataTextDecoding, EmptyInputsAndOddBytes)
{
    EXPECT_EQ(MVMetadataDecodedStringFromData(std::string_view()), std::nullopt);
    // A null pointer is accepted and means no text, the same answer as for an empty string.
    EXPECT_EQ(MVMetadataDecodedCString(nullptr), std::nullopt);
    EXPECT_EQ(MVMetadataDecodedCString(""), std::nullopt);
    EXPECT_EQ(MVMetadataDecodedCString("  Take 3 "), "Take 3");
    // Only spaces: every candidate sanitises to nothing.
    EXPECT_EQ(MVMetadataDecodedStringFromData(std::string(" \t \r\n")), std::nullopt);
    // An odd number of bytes that no candidate decodes gives nothing (no second pass).
    EXPECT_EQ(MVMetadataDecodedStringFromData(std::string("\0\0\0", 3)), std::nullopt);
    // Seven NUL bytes in a hundred are no UTF-16 evidence.
    std::string sparse(100, 'a');
    // The NULs go to offsets 1, 14, 27 and so on up to 79, a share of 0.07. They fall on odd and
    // even offsets by turns, so they do not look like one side of UTF-16 pairs.
    for (int index = 0; index < 7; ++index) {
        sparse[static_cast<size_t>(index * 13 + 1)] = '\0';
    }
    const MVMetadataRawByteStats raw = MVMetadataCollectRawByteStats(sparse);
    EXPECT_LT(raw.nulShare(), 0.08);
    auto decoded = MVMetadataDecodedStringFromData(sparse);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), 93u); // decoded as 8-bit text, the NULs removed
}

TEST(MVMetadataTextDecoding, SanitisingComposesAndStrips)
{
    // One string takes several rules at once: the no-break space in front is trimmed, e and its
    // accent become é, the zero-width space goes, the inner no-break space turns into a plain one,
    // and the byte-order mark and line break at the end are dropped.
    EXPECT_EQ(MVMetadataSanitizedDecodedString(std::string("\u00A0 e\u0301\u200Bt\u00A0e\uFEFF\n")), "ét e");
    EXPECT_EQ(MVMetadataSanitizedDecodedString(std::nullopt), std::nullopt);
    EXPECT_EQ(MVMetadataSanitizedDecodedString(std::string()), std::nullopt);
    // A text with nothing left after cleaning gives no value, not an empty string.
    EXPECT_EQ(MVMetadataSanitizedDecodedString(std::string("\u200D\u3000")), std::nullopt);
}

TEST(MVMetadataTextDecoding, GarbledTextTest)
{
    // Empty text, or text with nothing visible, counts as garbled. A single replacement character
    // is enough to spoil "abc", whereas the two accents in "Café Olé" do no harm.
    const std::pair<std::string, bool> cases[] = {
        {"Ã©ÃcÃ©", true},
        {"Ã©Ã©Ã©", true},
        {"!!!", true},
        {"\uFFFD", true},
        {"abc\uFFFD", true},
        {"ab\x01", true},
        {"ab\uE000", true},
        {"中!!!", true},
        {"", true},
        {" \u200B ", true},
        {"\U00020000\U0001F3B5", true},
        {"Hello", false},
        {"中文", false},
        {"Café Olé", false},
        {"Москва", false},
    };
    for (const auto& [text, corrupted] : cases) {
        EXPECT_EQ(MVMetadataStringLooksCorrupted(text), corrupted) << text;
    }
    EXPECT_TRUE(MVMetadataStringLooksCorrupted(std::nullopt));
}

TEST(MVMetadataTextDecoding, CharacterStatisticsFollowTheClasses)
{
    const MVMetadataCharacterStats s = MVMetadataCollectCharacterStats("Ã©Ã©Ã©");
    EXPECT_EQ(s.clusters, 6u);
    EXPECT_EQ(s.letters(), 6u);
    EXPECT_EQ(s.mojibakeMarkers, 6u);
    // The © signs count as symbols and as markers too, so the fields overlap and may add up to
    // more than the six clusters.
    EXPECT_EQ(s.symbol, 3u);
    // A supplementary-plane cluster is counted and falls in no class and no script.
    const MVMetadataCharacterStats emoji = MVMetadataCollectCharacterStats("\U0001F3B5");
    EXPECT_EQ(emoji.clusters, 1u);
    // The counts are unsigned, so a sum of zero proves that each of them is zero.
    EXPECT_EQ(emoji.alphanumeric + emoji.symbol + emoji.punctuation + emoji.control + emoji.whitespace, 0u);
    const MVMetadataCharacterStats mixed = MVMetadataCollectCharacterStats("设テ한Ωж e\u0301");
    EXPECT_EQ(mixed.han, 1u);
    EXPECT_EQ(mixed.kana, 1u);
    EXPECT_EQ(mixed.hangul, 1u);
    EXPECT_EQ(mixed.greek, 1u);
    EXPECT_EQ(mixed.cyrillic, 1u);
    EXPECT_EQ(mixed.whitespace, 1u);
    // Five characters of different scripts, a space, and e with its combining accent as one
    // cluster make seven.
    EXPECT_EQ(mixed.clusters, 7u);
    // A text with no cluster left scores lowest; the emoji-only text carries the final penalty.
    const MVMetadataRawByteStats raw = MVMetadataCollectRawByteStats("x");
    const auto* utf8 = MVMetadataDecodingCandidateWithLabel("utf8");
    EXPECT_EQ(MVMetadataDecodingScore(u" ", *utf8, raw), std::numeric_limits<int64_t>::min());
    // The 320 is the base score of utf8 in the candidate table; the whole sum is 350.
    EXPECT_EQ(MVMetadataDecodingScore(u"\U0001F3B5", *utf8, raw), 320 + 150 - 120);
}

TEST(MVMetadataTextDecoding, ScriptRangesAndMarkers)
{
    // The values sit on the edges of their ranges, where an off-by-one would show: 0xF900 comes
    // right after the private use area of the basic plane, and 0xFF9E right after the last code
    // point accepted as kana.
    EXPECT_TRUE(MVMetadataCodePointIsPrivateUse(0x10FFFD));
    EXPECT_FALSE(MVMetadataCodePointIsPrivateUse(0xF900));
    EXPECT_TRUE(MVMetadataCodePointIsHan(0xFAFF));
    EXPECT_TRUE(MVMetadataCodePointIsKana(0xFF9D));
    EXPECT_FALSE(MVMetadataCodePointIsKana(0xFF9E));
    EXPECT_TRUE(MVMetadataCodePointIsLatinExtended(0x1EFF));
    int markers = 0;
    for (char32_t c = 0; c < 0x3000; ++c) {
        markers += MVMetadataCodePointIsLikelyMojibakeMarker(c) ? 1 : 0;
    }
    // The total catches a marker added or lost below 0x3000 without listing them all. Swapping one
    // marker for another would keep the count.
    EXPECT_EQ(markers, 63);
}

TEST(MVMetadataTextDecoding, ConcurrencyDecodesFromManyThreads)
{
    const std::pair<std::string, std::string> cases[] = {
        {bytesOf({0xC9, 0xE8, 0xD6, 0xC3}), "设置"},
        {bytesOf({0xFF, 0xFE}) + utf16LE(u"Hello"), "Hello"},
        {bytesOf({'c', 'a', 'f', 0xE9}), "café"},
        {"Hello", "Hello"},
    };
    // Threads only count mismatches, which needs an atomic, and the single expectation is made on
    // the main thread at the end.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads run. The rest is captured by reference and stays alive until the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Adding t makes neighbouring threads start on different cases, so different
                // encodings are decoded at the same time. The 4 has to match the number of cases.
                const auto& [bytes, expected] = cases[static_cast<size_t>(t + i) % 4];
                if (MVMetadataDecodedStringFromData(bytes) != expected || MVMetadataStringLooksCorrupted(expected)) {
                    ++failures;
                }
            }
        });
    }
    // All threads have to finish before the counter is read and before the cases they refer to go
    // out of scope.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

/*
 * Pins the text forms that track search works with: folded, compact, token, initial, pinyin and
 * bigram. Most tests run small tables of UTF-8 text through helpers that convert to UTF-16 for the
 * search functions and back for readable failures. The last two tests romanise seeded random text
 * twice, once by MVTrackSearchPinyinFullString and once by compacting the spaced form of the whole
 * text, and want equal results. The memo of romanised characters is shared between calls, so the
 * final test clears it first.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/MVText.h"
#include "search/MVTrackSearchText.h"

namespace {

// Calls such as u("x") convert UTF-8 at run time, while u"x" without brackets is a plain UTF-16
// literal. Both occur below.
std::u16string u(const std::string& text)
{
    return MVTextUTF16FromUTF8(text);
}

std::string utf8(const std::u16string& text)
{
    return MVTextUTF8FromUTF16(text);
}

std::vector<std::string> utf8(const std::vector<std::u16string>& list)
{
    std::vector<std::string> out;
    for (const auto& item : list) {
        out.push_back(utf8(item));
    }
    return out;
}

TEST(MVTrackSearchText, NormalizedCompactAndTokenForms)
{
    struct Case {
        const char* text;
        const char* normalized;
        const char* compact;
        std::vector<std::string> tokens;
    };
    const std::vector<Case> cases = {
        {" Crème-Brûlée (Live)! ", "creme brulee live", "cremebruleelive", {"creme", "brulee", "live"}},
        {" Déjà-Vu (Live)! ", "deja vu live", "dejavulive", {"deja", "vu", "live"}},
        {"Rock&Roll_2", "rock roll 2", "rockroll2", {"rock", "roll", "2"}},
        {"Ｓｏｎｇ　１２", "song 12", "song12", {"song", "12"}},
        {"ｶﾞｯｺｳ", "ガッコウ", "ガッコウ", {"ガッコウ"}},
        {"がっこう", "がっこう", "がっこう", {"がっこう"}},
        {"Straße", "strasse", "strasse", {"strasse"}},
        {"\u0386\u039B\u03A6\u0391 \u041A\u043E\u0444\u0435\u0301", "\u03B1\u03BB\u03C6\u03B1 \u043A\u043E\u0444\u0435",
            "\u03B1\u03BB\u03C6\u03B1\u043A\u043E\u0444\u0435",
            {"\u03B1\u03BB\u03C6\u03B1", "\u043A\u043E\u0444\u0435"}},
        {"नमस्ते", "नमस्ते", "नमस्ते", {"नमस्ते"}},
        {"a  b\n\tc", "a b c", "abc", {"a", "b", "c"}},
        {"la la la", "la la la", "lalala", {"la", "la", "la"}},
        {"!!!", "", "", {}},
        {"—", "", "", {}},
        {"", "", "", {}},
        {" \n\t ", "", "", {}},
        {"A/B · C 🎵 D", "a b c d", "abcd", {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8(MVTrackSearchNormalizedStringInternal(u(c.text))), c.normalized) << c.text;
        EXPECT_EQ(utf8(MVTrackSearchCompactStringInternal(u(c.text))), c.compact) << c.text;
        EXPECT_EQ(utf8(MVTrackSearchTokensInternal(u(c.text))), c.tokens) << c.text;
        // The tokens are already folded and free of separators, so compacting them must change
        // nothing, repeats included: la la la stays three tokens.
        EXPECT_EQ(utf8(MVTrackSearchCompactTokensFromTokens(MVTrackSearchTokensInternal(u(c.text)))), c.tokens)
            << c.text;
    }
    // The ideographic space U+3000 counts as white space at the edge; the space inside stays.
    EXPECT_EQ(utf8(MVTrackSearchTrimmedString(u("\u3000 x y\n"))), "x y");
}

// Cluster rules still hold where the quick walk by code points does not apply.
TEST(MVTrackSearchText, ClustersJoinedByMarksJoinersAndFlagsStayWhole)
{
    // The zero-width joiner binds both letters into one cluster, so it is kept and not read as a
    // gap.
    EXPECT_EQ(utf8(MVTrackSearchNormalizedStringInternal(u("a\u200Db"))), "a\u200Db");
    // Two regional indicators form one flag, which is neither letter nor digit and so drops out
    // like punctuation.
    EXPECT_EQ(utf8(MVTrackSearchNormalizedStringInternal(u("\U0001F1EF\U0001F1F5 x"))), "x");
    // Conjoining jamo are one cluster, composed by the folding.
    EXPECT_EQ(utf8(MVTrackSearchNormalizedStringInternal(u("\u1100\u1161\u11A8"))), "\uAC01");
    // An initial is one code point after composition: the second word is a single cluster of three
    // code points, yet gives just U+0915.
    EXPECT_EQ(utf8(MVTrackSearchPinyinInitialsString(u("\u1100\u1161\u11A8 \u0915\u094D\u0937"))), "\uAC01\u0915");
}

TEST(MVTrackSearchText, InitialsOfEveryText)
{
    struct Case {
        const char* text;
        const char* initials;
    };
    // Han characters give one pinyin letter apiece, other words their first character: 夜雨 Song
    // gives y, y and s. Kana stays kana here, unlike in the full pinyin form.
    const std::vector<Case> cases = {
        {"Hello World", "hw"},
        {"AC/DC", "ad"},
        {"12 34", "13"},
        {"夜雨 Song", "yys"},
        {"周末见", "zmj"},
        {"さくら 東京", "さdj"},
        {"!!!", ""},
        {"", ""},
        {"Ｓｏｎｇ", "s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8(MVTrackSearchPinyinInitialsString(u(c.text))), c.initials) << c.text;
    }
}

TEST(MVTrackSearchText, RomanisedForms)
{
    EXPECT_EQ(utf8(MVTrackSearchPinyinFullString(u("周末见"))), "zhoumojian");
    EXPECT_EQ(utf8(MVTrackSearchPinyinFullString(u("周 末 见"))), "zhoumojian");
    // One Han character is enough to romanise the kana around it as well, and 東京 takes its
    // Mandarin reading.
    EXPECT_EQ(utf8(MVTrackSearchPinyinFullString(u("さくら 東京"))), "sakuradongjing");
    EXPECT_EQ(utf8(MVTrackSearchPinyinNormalizedString(u("周末见"))), "zhou mo jian");
    // Without a Han character nothing is romanised, not even other scripts.
    EXPECT_EQ(MVTrackSearchPinyinFullString(u("さくら")), u"");
    EXPECT_EQ(MVTrackSearchPinyinNormalizedString(u("さくら")), u"");
    EXPECT_EQ(MVTrackSearchPinyinFullString(u("Hello")), u"");
    EXPECT_EQ(MVTrackSearchPinyinFullString(u("")), u"");
}

TEST(MVTrackSearchText, HanTestAndCodePoints)
{
    EXPECT_TRUE(MVTrackSearchCodePointIsHan(0x20000));
    EXPECT_TRUE(MVTrackSearchCodePointIsHan(0x4E00));
    // Values at the edges of ranges: 0x2CEAF is the last of its range, while 0x2A6E0 lies just
    // past the end of another. 0x3007, the character 〇, does not count as Han.
    EXPECT_TRUE(MVTrackSearchCodePointIsHan(0x2CEAF));
    EXPECT_FALSE(MVTrackSearchCodePointIsHan(0x3007));
    EXPECT_FALSE(MVTrackSearchCodePointIsHan(0x2A6E0));
    EXPECT_TRUE(MVTrackSearchStringContainsHanCharacters(u("abc \U00020000")));
    EXPECT_EQ(MVTrackSearchFirstCodePoint(u("\U00020000x")), char32_t(0x20000));
    EXPECT_EQ(MVTrackSearchFirstCodePoint(u""), char32_t(0));
    EXPECT_FALSE(MVTrackSearchStringContainsHanCharacters(u("さくら")));
}

TEST(MVTrackSearchText, Bigrams)
{
    EXPECT_TRUE(MVTrackSearchBigramsForString(u"a").empty());
    EXPECT_TRUE(MVTrackSearchBigramsForString(u"").empty());
    // aaa holds the pair aa twice but lists it once; abab likewise gives ab and ba.
    EXPECT_EQ(MVTrackSearchBigramsForString(u"aaa"), (std::vector<uint32_t>{MVTrackSearchBigramKey(u'a', u'a')}));
    EXPECT_EQ(MVTrackSearchBigramsForString(u"abab"),
        (std::vector<uint32_t>{MVTrackSearchBigramKey(u'a', u'b'), MVTrackSearchBigramKey(u'b', u'a')}));
    // The first unit fills the upper 16 bits, so ab and ba have different keys.
    EXPECT_EQ(MVTrackSearchBigramKey(u'\u4E2D', u'x'), 0x4E2D0078u);
    // A supplementary character is two units, so bigrams may split it.
    std::u16string han = u("\U00020000");
    EXPECT_EQ(MVTrackSearchBigramsForString(u"x" + han),
        (std::vector<uint32_t>{MVTrackSearchBigramKey(u'x', han[0]), MVTrackSearchBigramKey(han[0], han[1])}));
}

// The memo path to the full romanised form must equal transliterating the whole text at once.
TEST(MVTrackSearchText, MemoizedRomanisationEqualsWholeTextTransform)
{
    // Entries such as 重 庆 hold a whole pair, so readings that depend on a neighbour turn up more
    // often than single characters would bring them.
    const std::vector<std::string> pieces = {"周", "末", "见", "夜", "雨", "東", "京", "さ", "く", "ら", "カ", "ー",
        "ﾞ", "ｶ", "a", "B", " ", "-", "1", "é", "ж", "〇", "。", "\U00020000", "行", "한", "국", "ß", "Ｘ", "《", "》",
        "，", "、", "「", "」", "！", "・", "①", "№", "\u0301", "\u3099", "ッ", "ゃ", "ヴ", "♪", "～", "’", "重", "庆",
        "长", "安", "乐", "银", "行", "快", "音", "了", "得", "和", "的", "（", "）", "！", "Ｓｏｎｇ", "１２", "Кофе",
        "Ελπίδα", "Crème", "e\u0301", "½", "Ⅻ", "ﾟ", "ｧ", "ء", "ก", "藏", "文", "沈", "阳", "秘", "鲁", "重 庆",
        "藏 文", "\U0002A700", "\U0002B820", "\u3400", "\uF900", "\uFA2D", "\u9FA5"};
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 9);
    EXPECT_EQ(MVTextUTF8FromUTF16(MVTrackSearchPinyinFullString(u("重庆稻香"))), "chongqingdaoxiang");
    // The transform reads 重 before 庆 as "chong" across a space too, and 重 alone as "zhong".
    EXPECT_EQ(MVTextUTF8FromUTF16(MVTrackSearchPinyinFullString(u("重 庆"))), "chongqing");
    // A full-width comma breaks the pair, so 重 goes back to zhong. One reading stored for 重 alone
    // cannot serve both cases, so the memo path has to notice the neighbour.
    EXPECT_EQ(MVTextUTF8FromUTF16(MVTrackSearchPinyinFullString(u("重，庆"))), "zhongqing");
    EXPECT_EQ(MVTextUTF8FromUTF16(MVTrackSearchPinyinFullString(u("沈阳 藏文 秘鲁"))), "shenyangzangwenbilu");
    for (int n = 0; n < 4000; ++n) {
        std::string text;
        for (int i = length(random); i > 0; --i) {
            text += pieces[pick(random)];
        }
        // The reference result is the spaced form of the full text with its gaps removed. Text
        // without Han characters gives an empty string on both paths.
        const std::u16string whole = MVTrackSearchCompactStringInternal(MVTrackSearchPinyinNormalizedString(u(text)));
        EXPECT_EQ(utf8(MVTrackSearchPinyinFullString(u(text))), utf8(whole)) << text;
    }
}

// Runs of Han characters from every range the search counts as Han, romanised one memoised
// character at a time, must equal the transform of the whole text.
TEST(MVTrackSearchText, HanCharactersRomanisedAloneEqualWholeRuns)
{
    const std::vector<std::pair<char32_t, char32_t>> ranges = {{0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF},
        {0x20000, 0x2A6DF}, {0x2A700, 0x2B73F}, {0x2B740, 0x2B81F}, {0x2B820, 0x2CEAF}};
    std::mt19937 random(11);
    std::uniform_int_distribution<size_t> range(0, ranges.size() - 1);
    std::uniform_int_distribution<int> length(1, 6);
    // Used for two separate draws, each with a chance of one in four: taking a range at random
    // instead of entry 1 of the list, and putting a space after the character.
    std::uniform_int_distribution<int> separator(0, 3);
    // Starting with an empty memo keeps the outcome independent of the tests that ran before.
    MVTrackSearchForgetRomanisationMemo();
    for (int n = 0; n < 3000; ++n) {
        std::u16string units;
        for (int i = length(random); i > 0; --i) {
            // Mostly the common block, where titles live.
            const auto& [first, last] = ranges[separator(random) == 0 ? range(random) : 1];
            const char32_t c = std::uniform_int_distribution<char32_t>(first, last)(random);
            if (c < 0x10000) {
                units.push_back(static_cast<char16_t>(c));
            } else {
                // Builds the surrogate pair by hand; 0xD7C0 is 0xD800 less (0x10000 >> 10). For
                // 0x2B820 the units are 0xD7C0 + 0xAE = 0xD86E and 0xDC00 | 0x20 = 0xDC20.
                units.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
                units.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
            }
            if (separator(random) == 0) {
                units.push_back(u' ');
            }
        }
        const std::u16string whole = MVTrackSearchCompactStringInternal(MVTrackSearchPinyinNormalizedString(units));
        EXPECT_EQ(utf8(MVTrackSearchPinyinFullString(units)), utf8(whole)) << utf8(units);
    }
}

} // namespace

// Whole files are decoded with a single pass per candidate and a one-pass answer for ASCII.
// These tests hold those paths to the plain definitions: the character statistics against a
// walk over ICU's grapheme clusters, and the chosen text against trying and scoring every
// candidate through the public steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "foundation/MVMetadataTextDecoding.h"
#include "platform/MVText.h"

namespace {

// The statistics by their definition: ICU's clusters, each classified by its first unit and
// first code point.
MVMetadataCharacterStats referenceStats(std::string_view utf8)
{
    // The walk runs over UTF-16, so the offsets and lengths it hands out count 16-bit units. The
    // string has to stay alive while the callback takes views of it.
    const std::u16string text = MVTextUTF16FromUTF8(utf8);
    MVMetadataCharacterStats stats;
    MVTextForEachGraphemeCluster(text, [&](size_t offset, size_t length) {
        if (length == 0) {
            return true;
        }
        const std::u16string_view cluster = std::u16string_view(text).substr(offset, length);
        ++stats.clusters;
        // The first unit and the first code point differ outside the basic plane. For U+20000 the
        // unit is the surrogate 0xD840 while the code point is 0x20000. The general classes look
        // at the unit and so never match such a character; the private use, script and marker
        // tests look at the code point.
        const char32_t u = cluster[0];
        const char32_t c = MVTextFirstCodePoint(cluster);
        // Replacement, whitespace and control clusters return early: they are counted in their own
        // class and reach none of the tests below. CR LF is a single cluster, classified by its
        // CR, so it adds one to clusters and one to whitespace.
        if (u == 0xFFFD) {
            ++stats.replacement;
            return true;
        }
        if (MVTextIsWhitespaceOrNewline(u)) {
            ++stats.whitespace;
            return true;
        }
        if (MVTextIsControl(u)) {
            ++stats.control;
            return true;
        }
        // From here on the counts can overlap. A cluster may add to alphanumeric, to a script and
        // to the markers at once, so the fields do not sum to the number of clusters.
        stats.alphanumeric += MVTextIsAlphanumeric(u) ? 1 : 0;
        if (MVTextIsPunctuation(u)) {
            ++stats.punctuation;
        } else if (MVTextIsSymbol(u)) {
            ++stats.symbol;
        }
        stats.privateUse += MVMetadataCodePointIsPrivateUse(c) ? 1 : 0;
        // The scripts exclude one another: the first range that matches takes the cluster, so the
        // order of this chain would matter if two ranges overlapped.
        if (MVMetadataCodePointIsHan(c)) {
            ++stats.han;
        } else if (MVMetadataCodePointIsKana(c)) {
            ++stats.kana;
        } else if (MVMetadataCodePointIsHangul(c)) {
            ++stats.hangul;
        } else if (MVMetadataCodePointIsLatinExtended(c)) {
            ++stats.latinExtended;
        } else if (MVMetadataCodePointIsGreek(c)) {
            ++stats.greek;
        } else if (MVMetadataCodePointIsCyrillic(c)) {
            ++stats.cyrillic;
        }
        stats.mojibakeMarkers += MVMetadataCodePointIsLikelyMojibakeMarker(c) ? 1 : 0;
        return true;
    });
    return stats;
}

std::string describe(const MVMetadataCharacterStats& s)
{
    std::string out;
    // Joining the values into one string lets a single comparison check all of them and shows both
    // sides in full on failure. A field missing from this list could differ without any test
    // noticing.
    for (uint64_t value : {s.clusters, s.alphanumeric, s.whitespace, s.punctuation, s.symbol, s.control, s.replacement,
             s.privateUse, s.latinExtended, s.han, s.kana, s.hangul, s.greek, s.cyrillic, s.mojibakeMarkers}) {
        out += std::to_string(value) + " ";
    }
    return out;
}

void expectSameStats(const std::string& text, const std::string& context)
{
    // The context names the sample in the failure message, since the row of numbers alone does not
    // tell which text was at fault.
    EXPECT_EQ(describe(MVMetadataCollectCharacterStats(text)), describe(referenceStats(text))) << context;
}

std::string utf8(char32_t c)
{
    // The size of the code point picks one to four bytes. U+00E9 takes two: 0xC0 | 3 gives 0xC3,
    // and 0x80 | 0x29 gives 0xA9. Surrogates are not rejected here, so callers have to leave them
    // out.
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The choice by its definition: marks first, then valid UTF-8 with eight or more multi-byte
// characters as UTF-8, then every candidate tried and scored in table order through the
// public steps, the earlier one keeping a tie, then the UTF-16 second pass.
std::optional<std::string> utf8OrNone(const std::optional<std::u16string>& text)
{
    // Text that decodes to nothing is treated like a failed decode, so callers get no value rather
    // than an empty string.
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return MVTextUTF8FromUTF16(*text);
}

std::optional<std::string> referenceDecode(std::string_view bytes)
{
    if (bytes.empty()) {
        return std::nullopt;
    }
    const MVMetadataRawByteStats raw = MVMetadataCollectRawByteStats(bytes);
    const auto* utf8Candidate = MVMetadataDecodingCandidateWithLabel("utf8");
    // A UTF-8 mark counts only when all the bytes are valid UTF-8. The answer is then final, even
    // when no text is left after the mark.
    if (raw.validUTF8 && raw.hasUTF8Mark) {
        std::optional<std::u16string> decoded = MVMetadataDecodeUsingCandidate(bytes, *utf8Candidate);
        return utf8OrNone(decoded);
    }
    if (raw.hasUTF16LEMark || raw.hasUTF16BEMark) {
        const auto* marked = MVMetadataDecodingCandidateWithLabel(raw.hasUTF16LEMark ? "utf16le" : "utf16be");
        // Only a failed decode falls through to the scoring below. A decode that succeeds but
        // leaves no text ends here with no value.
        if (auto decoded = MVMetadataDecodeUsingCandidate(bytes, *marked)) {
            return utf8OrNone(decoded);
        }
    }
    // One NUL in 15 bytes is a share of about 0.067 and is no evidence; five in 10 bytes are 0.5
    // and are.
    const bool evidence = raw.hasUTF16LEMark || raw.hasUTF16BEMark || raw.nulShare() >= 0.08;
    // In valid UTF-8 a byte of 0xC0 or above starts a multi-byte character and the bytes after it
    // lie below 0xC0, so this counts characters, not bytes. The cast is needed because char may be
    // signed, which would make such bytes negative.
    const auto multiByte = std::count_if(bytes.begin(), bytes.end(), [](char b) { return uint8_t(b) >= 0xC0; });
    if (!evidence && raw.validUTF8 && multiByte >= 8) {
        std::optional<std::u16string> decoded = MVMetadataDecodeUsingCandidate(bytes, *utf8Candidate);
        if (decoded && !decoded->empty()) {
            return utf8OrNone(decoded);
        }
    }
    // Latin text in UTF-16 has its zero bytes on one side of each pair. "Hi" in little-endian
    // order is 48 00 69 00, with two zeros at odd offsets and none at even ones, so only utf16le
    // is plausible. Equal counts rule out neither order.
    auto plausible = [&](const MVMetadataDecodingCandidate& candidate) {
        const bool littleEndian = std::string_view(candidate.label) == "utf16le";
        if (raw.nulCountAtOddOffsets != raw.nulCountAtEvenOffsets) {
            return (raw.nulCountAtOddOffsets > raw.nulCountAtEvenOffsets) == littleEndian;
        }
        return true;
    };
    std::optional<std::u16string> best;
    int64_t bestScore = std::numeric_limits<int64_t>::min();
    auto tryCandidate = [&](const MVMetadataDecodingCandidate& candidate) {
        std::optional<std::u16string> decoded = MVMetadataDecodeUsingCandidate(bytes, candidate);
        if (!decoded || decoded->empty()) {
            return;
        }
        const int64_t score = MVMetadataDecodingScore(*decoded, candidate, raw);
        // The comparison is strict, which gives two rules: a tie stays with the earlier candidate,
        // and a text that scores the lowest possible value is never chosen.
        if (score > bestScore) {
            bestScore = score;
            best = std::move(decoded);
        }
    };
    for (const MVMetadataDecodingCandidate& candidate : MVMetadataDecodingCandidates()) {
        // Without evidence the UTF-16 candidates sit out, since nearly any even run of bytes can
        // be read as some UTF-16 text.
        if (candidate.needsUTF16Evidence && (!evidence || !plausible(candidate))) {
            continue;
        }
        tryCandidate(candidate);
    }
    // The second pass runs only if no candidate left any text. It drops the demand for evidence
    // but keeps the byte order test, and it needs an even byte count because UTF-16 units are two
    // bytes wide.
    if ((!best || best->empty()) && raw.byteCount % 2 == 0) {
        for (const MVMetadataDecodingCandidate& candidate : MVMetadataDecodingCandidates()) {
            if (candidate.needsUTF16Evidence && plausible(candidate)) {
                tryCandidate(candidate);
            }
        }
    }
    return utf8OrNone(best);
}

std::string gb18030(const std::string& text)
{
    // The GB 18030 bytes of the few characters these tests use.
    const std::pair<const char*, std::string> table[] = {{"设", "\xC9\xE8"}, {"置", "\xD6\xC3"}, {"中", "\xD6\xD0"},
        {"文", "\xCE\xC4"}, {"字", "\xD7\xD6"}, {"幕", "\xC4\xBB"}, {"，", "\xA3\xAC"}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool found = false;
        for (const auto& [character, bytes] : table) {
            // Each character in the table takes three bytes in UTF-8, hence the fixed length of
            // the comparison and of the step.
            if (text.compare(i, 3, character) == 0) {
                out += bytes;
                i += 3;
                found = true;
                break;
            }
        }
        if (!found) {
            // Anything outside the table is copied byte by byte. That is right for ASCII, but a
            // new Chinese character in a test would stay UTF-8 unless it is added to the table.
            out += text[i++];
        }
    }
    return out;
}

std::string asciiSubtitle(size_t cues)
{
    std::string text;
    for (size_t i = 0; i < cues; ++i) {
        // Cue numbers start at 1 and the text lines at 0. The result is pure ASCII, so a test that
        // appends bytes to it knows that those are the first ones able to tell the encodings
        // apart.
        text += std::to_string(i + 1) + "\r\n00:00:01,000 --> 00:00:02,000\r\nLine " + std::to_string(i) + "\r\n\r\n";
    }
    return text;
}

} // namespace

TEST(MVMetadataTextDecodingEquivalence, StatisticsOfTrickyTextsMatchTheClusterWalk)
{
    // Most rows aim at a rule for where clusters begin and end. Five regional indicators in a row
    // make two flags and one left over, so three clusters; a leading, a vowel and a trailing jamo
    // make one; two whole LV syllables stay two.
    const std::string cases[] = {
        "plain ASCII, with punctuation; and 123 digits!",
        "CR LF\r\nlone CR\rlone LF\n\r\r\n\n",
        "e\u0301 a\u0308\u0301 \u0301 leading mark, n\u0303\u0303",
        "\U0001F468\u200D\U0001F469\u200D\U0001F467 family, \U0001F44D\U0001F3FD thumbs, \u2764\uFE0F heart",
        "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EE odd flags",
        "\u1100\u1161\u11A8 jamo, \uAC00\u11A8 LV+T, \uAC01\u11A8 LVT+T, \uAC00\uAC00 two LV, \u1100\uAC00",
        "\u0600\u0661\u0662 prepended, \u0E01\u0E33\u0E34 Thai, \u0915\u094D\u0937 Devanagari",
        "\u00A0\u3000 \u2028\u2029\u0085 spaces and separators",
        "\uFFFD\uE000\U000F0000\U0010FFFD replacement and private use",
        "\u200B\u200C\u200D\uFEFF zero widths \u00AD soft hyphen \u061C mark",
        "中文字幕テスト한국어 Ελληνικά Кириллица Ã©Ã©",
        "\x01\x02\x1F\x7F controls \u0080\u009F C1",
        "\U00020000\U0001F3B5\U0001D400 supplementary",
        "a\u200D\u0301 joiner then mark, \U0001F3F3\uFE0F\u200D\U0001F308 flag",
    };
    for (const std::string& text : cases) {
        expectSameStats(text, text);
    }
}

TEST(MVMetadataTextDecodingEquivalence, StatisticsMatchForEveryBasicPlaneCodePointInContext)
{
    // Surrogates are skipped because they are not characters and have no valid UTF-8 form. The
    // loop starts at 1, so NUL is not covered here.
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        const std::string x = utf8(c);
        // The code point after a letter, beside itself, before and after CR LF, before a mark,
        // after an ideograph and after a Hangul syllable.
        expectSameStats("a" + x + x + "\r\n" + x + "\u0301中" + x + "\uAC00" + x + "\u1100" + x,
            "U+" + std::to_string(static_cast<uint32_t>(c)));
        // Stops at the first mismatch, as one broken rule could otherwise fail for thousands of
        // code points and bury the useful message.
        if (HasFailure()) {
            return;
        }
    }
}

TEST(MVMetadataTextDecodingEquivalence, StatisticsMatchForSupplementaryCodePointsInContext)
{
    // A step of 37 samples about 28,000 of the million code points above the basic plane. Being
    // odd, it also varies the low bits from one sample to the next.
    for (char32_t c = 0x10000; c <= 0x10FFFF; c += 37) {
        const std::string x = utf8(c);
        expectSameStats("a" + x + x + "\u200D" + x + "\u0301" + x + "\U0001F1E6" + x,
            "U+" + std::to_string(static_cast<uint32_t>(c)));
        if (HasFailure()) {
            return;
        }
    }
}

TEST(MVMetadataTextDecodingEquivalence, StatisticsOfRandomMixturesMatchTheClusterWalk)
{
    // Code points of every break class: letters, marks, joiners, selectors, flags, jamo,
    // syllables, prepended and spacing marks, controls, emoji, CJK.
    const char32_t pool[] = {'a', 'Z', '1', ' ', '\r', '\n', '\t', 0x01, 0x7F, 0x85, 0xA0, 0xAD, 0xE9, 0x301, 0x308,
        0x345, 0x600, 0x903, 0x93F, 0xE33, 0x1100, 0x1161, 0x11A8, 0xAC00, 0xAC01, 0x200B, 0x200C, 0x200D, 0x2028,
        0x2764, 0x3000, 0x4E2D, 0x30C6, 0xFE0F, 0xFEFF, 0xFFFD, 0xE000, 0x1F1E6, 0x1F1E7, 0x1F3FB, 0x1F468, 0x1F469,
        0xE0020, 0xE007F, 0x20000};
    // The fixed seed repeats the same texts on each run, so a failing round can be reproduced with
    // the same standard library. The distributions may give other values under a different one.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<size_t> pick(0, std::size(pool) - 1);
    std::uniform_int_distribution<int> length(1, 40);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = length(random);
        for (int i = 0; i < count; ++i) {
            text += utf8(pool[pick(random)]);
        }
        expectSameStats(text, "round " + std::to_string(round));
        if (HasFailure()) {
            return;
        }
    }
}

TEST(MVMetadataTextDecodingEquivalence, AsciiAnswersTheSameTextAsScoringEveryCandidate)
{
    // Rows with NUL bytes pass their length explicitly, because building a string from a plain
    // literal would stop at the first NUL.
    const std::string cases[] = {
        "Hello",
        "  padded \t\r\n",
        std::string("nul\0inside\0", 11),
        // Control codes that Shift_JIS maps to other controls.
        "sub\x1A fs\x1C del\x7F",
        "\x0B\x0C vertical tab and form feed \x1D\x1E\x1F",
        asciiSubtitle(200),
        // Sparse NULs: below the UTF-16 evidence share, and at it.
        std::string("a\0bcdefghijklmn", 15),
        std::string("a\0b\0c\0d\0e\0", 10),
        std::string("H\0i\0", 4),
        // Nothing left after sanitising: the UTF-16 second pass decides.
        std::string("\0 \0 ", 4),
        " ",
    };
    for (const std::string& bytes : cases) {
        EXPECT_EQ(MVMetadataDecodedStringFromData(bytes), referenceDecode(bytes)) << bytes;
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 0x7F);
    for (int round = 0; round < 500; ++round) {
        // The lengths run from 1 to 60 and start again, so odd and even byte counts both occur;
        // the UTF-16 second pass depends on that.
        std::string bytes(static_cast<size_t>(1 + round % 60), ' ');
        for (char& b : bytes) {
            // Mostly printable, with controls and NULs now and then.
            const int value = byte(random);
            // Values 0 to 7 become the codes 0, 4, 8 and so on up to 28, roughly one byte in
            // sixteen. The rest land on 32 to 126; 127, for example, gives 127 % 95 + 32 = 64.
            b = static_cast<char>(value < 8 ? value * 4 : (value % 95) + 32);
        }
        EXPECT_EQ(MVMetadataDecodedStringFromData(bytes), referenceDecode(bytes)) << "round " << round;
    }
}

TEST(MVMetadataTextDecodingEquivalence, LateNonASCIIBytesDecideAsBefore)
{
    // The long prefix puts the deciding bytes far from the start, so a decoder that settled on
    // ASCII from the beginning of the data would give a wrong answer here.
    const std::string prefix = asciiSubtitle(3000); // about 120 KB of ASCII
    struct Case {
        std::string bytes;
        std::string expectedTail;
    };
    // The rows in UTF-8 stay below eight multi-byte characters, with four in one and three in the
    // other, so they are decided by scoring and not by the shortcut for valid UTF-8.
    const Case cases[] = {
        // GB 18030 bytes that Shift_JIS reads as half-width kana score higher as kana (13 points
        // a byte against 14 an ideograph): the verdict of the scoring, kept as it was.
        {prefix + "9999\r\n00:09:00,000 --> 00:09:01,000\r\n" + gb18030("中文字幕"), "ﾗﾖﾄｻ"},
        {prefix + "9999\r\n00:09:00,000 --> 00:09:01,000\r\n" + gb18030("设置中文字幕，中文字幕设置"),
            "｣ｬﾖﾐﾎﾄﾗﾖﾄｻﾉ靹ﾃ"},
        // Bytes Shift_JIS refuses (a lead byte before a line break) leave GB 18030 the winner.
        {prefix + "9999\r\n00:09:00,000 --> 00:09:01,000\r\n" + gb18030("中文") + "\xFD\xFE\r\n", ""},
        {prefix + "9999\r\n00:09:00,000 --> 00:09:01,000\r\n中文字幕", "中文字幕"},
        {prefix + "9999\r\n00:09:00,000 --> 00:09:01,000\r\ncaf\xE9 cr\xE8me", "café crème"},
        {prefix + "9999\r\n00:09:00,000 --> 00:09:01,000\r\nGrüße aus Köln", "Grüße aus Köln"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> decoded = MVMetadataDecodedStringFromData(c.bytes);
        ASSERT_TRUE(decoded.has_value());
        // An empty tail means that the row pins no particular ending and relies on the comparison
        // with referenceDecode alone.
        if (!c.expectedTail.empty()) {
            // The subtraction is unsigned and needs a decoded text at least as long as the tail.
            // The long ASCII prefix provides that.
            EXPECT_EQ(decoded->substr(decoded->size() - c.expectedTail.size()), c.expectedTail);
        }
        EXPECT_EQ(decoded, referenceDecode(c.bytes));
    }
}

TEST(MVMetadataTextDecodingEquivalence, RandomBytesChooseAsScoringEveryCandidate)
{
    std::mt19937 random(99);
    std::uniform_int_distribution<int> byte(0, 0xFF);
    std::uniform_int_distribution<int> kind(0, 3);
    for (int round = 0; round < 400; ++round) {
        std::string bytes;
        const size_t count = static_cast<size_t>(1 + round % 48);
        const int mode = kind(random);
        for (size_t i = 0; i < count; ++i) {
            int value = byte(random);
            // Mode 0 keeps the bytes as drawn. In mode 1 the values below 0xC0, three quarters of
            // them, become letters, so high bytes stand mostly alone between ASCII ones.
            if (mode == 1 && value < 0xC0) {
                value = 'a' + value % 26; // mostly ASCII letters with some high bytes
            } else if (mode == 2 && i % 2 == 1) {
                // Zeros at the odd offsets are the pattern of little-endian UTF-16 with Latin
                // text, which brings in the evidence and byte order rules.
                value = 0; // UTF-16-looking
            }
            bytes.push_back(static_cast<char>(value));
        }
        if (mode == 3) {
            // A readable title is followed by up to four random bytes, which may break or complete
            // a multi-byte sequence at the end of otherwise good GB 18030 text.
            bytes = "Title " + gb18030("设置中文") + " " + bytes.substr(0, 4);
        }
        EXPECT_EQ(MVMetadataDecodedStringFromData(bytes), referenceDecode(bytes)) << "round " << round;
    }
}

TEST(MVMetadataTextDecodingEquivalence, SanitisingCornersChooseAsScoringEveryCandidate)
{
    // Zero-width characters between a letter and its mark (sanitising twice composes them),
    // no-break spaces at the ends and inside, byte-order marks inside, Latin-1 no-break spaces.
    const std::string cases[] = {
        "e\u200D\u0301 caf\u200Be\u0301 \u00A0padded\u00A0",
        "\uFEFFa\u0308\u200C\u0301 \u00A0\u00A0",
        "\u00A0\u0301 a mark after a no-break space",
        "x\u200B\u0327\u0301 two marks",
        "caf\xE9\xA0"
        "cr\xE8me\xA0",
        std::string("\0e\0\x01\x03", 5),
    };
    // The caf\xE9 row is written as two literals because a hex escape takes in all hex digits
    // after it; unsplit, \xA0 would swallow the c that follows.
    for (const std::string& bytes : cases) {
        EXPECT_EQ(MVMetadataDecodedStringFromData(bytes), referenceDecode(bytes)) << bytes;
    }
}

TEST(MVMetadataTextDecodingEquivalence, LongValidUTF8IsUTF8)
{
    // Scored candidate by candidate, these came out as GB 18030 ideographs or Mac Roman letters.
    const std::string russian = "Привет, мир! Это строка субтитров на русском языке.";
    std::string japanese;
    std::string chinese = "1\r\n00:00:01,000 --> 00:00:02,000\r\n";
    // Sixteen lines put both texts far beyond the eight multi-byte characters from which valid
    // UTF-8 is accepted without scoring.
    for (int line = 0; line < 16; ++line) {
        japanese += "こんにちは、世界。これは日本語の字幕です。\n";
        chinese += "这是一行中文字幕，没有字节顺序标记。\r\n";
    }
    for (const std::string& text : {russian, japanese, chinese}) {
        // Decoding strips line breaks at the end of the text, so the expected value has to lose
        // them too. The result is compared with the text itself rather than with referenceDecode,
        // which would share a mistake in the rule.
        std::string trimmed = text;
        while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) {
            trimmed.pop_back();
        }
        EXPECT_EQ(MVMetadataDecodedStringFromData(text), trimmed);
    }
    // Short texts are still scored: seven multi-byte characters do not decide.
    EXPECT_EQ(MVMetadataDecodedStringFromData(std::string("Grüße aus Köln")), "Grüße aus Köln");
    // Six Cyrillic letters are fewer than eight, so this word has to win as UTF-8 by its score.
    EXPECT_EQ(MVMetadataDecodedStringFromData(std::string("Москва")), "Москва");
}

TEST(MVMetadataTextDecodingEquivalence, LongLegacyTextsChooseAsScoringEveryCandidate)
{
    // Long enough that the single-byte candidates are weighed by their bound before decoding.
    std::string chinese;
    std::string western;
    std::string symbols;
    for (int line = 0; line < 300; ++line) {
        chinese += std::to_string(line) + "\r\n" + gb18030("设置中文字幕，中文字幕设置") + "\r\n\r\n";
        // Bytes 0x93 and 0x94 are curly quotes in Windows-1252 but control codes in Latin-1, so
        // these lines tell apart two candidates that agree on the accented letters.
        western += "caf\xE9 cr\xE8me " + std::to_string(line) + " \x93quoted\x94 \xA9\r\n";
        symbols += "\xA7\xB1\xD7\xF7\xAE\xA9 " + std::to_string(line) + "\n";
    }
    for (const std::string& bytes : {chinese, western, symbols}) {
        EXPECT_EQ(MVMetadataDecodedStringFromData(bytes), referenceDecode(bytes));
    }
    std::mt19937 random(3);
    // Starting at 0x20 leaves out NUL, so the NUL share is 0 and UTF-16 could enter only through a
    // mark in the first two bytes.
    std::uniform_int_distribution<int> byte(0x20, 0xFF);
    for (int round = 0; round < 40; ++round) {
        std::string bytes(2000, ' ');
        for (char& b : bytes) {
            b = static_cast<char>(byte(random));
        }
        EXPECT_EQ(MVMetadataDecodedStringFromData(bytes), referenceDecode(bytes)) << "round " << round;
    }
}

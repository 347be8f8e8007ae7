#pragma once

// The derived forms that the track search compares: normalized and compact strings, tokens,
// romanised (pinyin) forms, initials and bigrams. Pure functions of their argument, safe on any
// thread. Everything works on UTF-16, so lengths, positions and bigrams count UTF-16 units.

#include <string>
#include <string_view>
#include <vector>

// Text without leading and trailing white space and line breaks.
std::u16string MVTrackSearchTrimmedString(std::u16string_view text);
// Case-, diacritic- and width-insensitive folding, independent of the process locale: full case
// folding, marks dropped after Latin, Greek and Cyrillic letters only, half- and full-width forms
// made ordinary.
std::u16string MVTrackSearchFoldedString(std::u16string_view text);

std::u16string MVTrackSearchNormalizedStringInternal(std::u16string_view text);
std::u16string MVTrackSearchCompactStringInternal(std::u16string_view text);
std::vector<std::u16string> MVTrackSearchTokensInternal(std::u16string_view text);
std::vector<std::u16string> MVTrackSearchCompactTokensFromTokens(const std::vector<std::u16string>& tokens);

// The romanised forms are empty for text without Han characters. The normalized form
// transliterates the whole text at once; the full form reaches the same compact result through
// process-wide memos of transliterated Han characters and other runs (whole texts where a
// character reads differently in context), which is what makes indexing a library fast.
std::u16string MVTrackSearchPinyinNormalizedString(std::u16string_view text);
std::u16string MVTrackSearchPinyinFullString(std::u16string_view text);
std::u16string MVTrackSearchPinyinInitialsString(std::u16string_view text);
// Forgets every memoised character and run, so that a measurement can start cold.
void MVTrackSearchForgetRomanisationMemo();

bool MVTrackSearchStringContainsHanCharacters(std::u16string_view text);
char32_t MVTrackSearchFirstCodePoint(std::u16string_view text);
bool MVTrackSearchCodePointIsHan(char32_t codePoint);

// A bigram packed into one number (first unit in the high half), as the index keys them.
inline uint32_t MVTrackSearchBigramKey(char16_t first, char16_t second)
{
    return (static_cast<uint32_t>(first) << 16) | static_cast<uint32_t>(second);
}
// Every pair of adjacent UTF-16 units, once each, in order of first occurrence, each packed
// into its key (so a supplementary character may be split, as the index splits it).
std::vector<uint32_t> MVTrackSearchBigramsForString(std::u16string_view text);

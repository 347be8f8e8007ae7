#pragma once

// Unicode text helpers on ICU: UTF-8 <-> UTF-16, whitespace trimming, case mapping, NFC,
// grapheme clusters, character classes and strict conversion from named legacy encodings.
// Text is UTF-8 in std::string, UTF-16 in std::u16string. Case mapping is locale-independent
// (the root locale), so no result depends on the user's language settings.
// Every function is pure and may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Conversions. Ill-formed input is replaced by U+FFFD in the lenient forms; the strict forms
// refuse it (an unpaired surrogate, an overlong or truncated sequence).
std::u16string MVTextUTF16FromUTF8(std::string_view text);
std::string MVTextUTF8FromUTF16(std::u16string_view text);
std::optional<std::u16string> MVTextStrictUTF16FromUTF8(std::string_view bytes);
bool MVTextIsValidUTF8(std::string_view bytes);

// Character classes by Unicode general category.
// Whitespace and line breaks: Z*, U+0009 to U+000D and U+0085.
bool MVTextIsWhitespaceOrNewline(char32_t c);
// Line breaks: U+000A to U+000D, U+0085, U+2028, U+2029.
bool MVTextIsNewline(char32_t c);
bool MVTextIsControl(char32_t c); // Cc, Cf
bool MVTextIsAlphanumeric(char32_t c); // L*, M*, N*
bool MVTextIsPunctuation(char32_t c); // P*
bool MVTextIsSymbol(char32_t c); // S*
bool MVTextIsDecimalDigit(char32_t c); // Nd, any script
// The value 0-9 of a decimal digit of any script, or -1.
int MVTextDecimalDigitValue(char32_t c);

// Trimming at both ends. The predicate form trims the code points for which it answers true.
std::string MVTextTrimmingWhitespaceAndNewlines(std::string_view text);
std::string MVTextTrimming(std::string_view text, const std::function<bool(char32_t)>& shouldTrim);

// Case mapping and folding (full Unicode mappings, root locale).
std::string MVTextUppercase(std::string_view text);
std::string MVTextLowercase(std::string_view text);
bool MVTextEqualsIgnoringCase(std::string_view a, std::string_view b);
// Whether `needle` occurs in `haystack` after both are case folded.
bool MVTextContainsIgnoringCase(std::string_view haystack, std::string_view needle);

// Unicode canonical composition.
std::string MVTextNFC(std::string_view text);
std::u16string MVTextNFC(std::u16string_view text);
// Whether the text is already composed, so that MVTextNFC would return it unchanged (an exact
// answer, not a quick check).
bool MVTextIsNFC(std::u16string_view text);

// The grapheme cluster break property of a code point (UAX #29).
enum class MVTextGraphemeBreak {
    Other,
    CR,
    LF,
    Control,
    Extend,
    ZWJ,
    RegionalIndicator,
    Prepend,
    SpacingMark,
    L,
    V,
    T,
    LV,
    LVT,
    Obsolete, // the emoji values of Unicode 9 and 10, which no code point has any more
};
MVTextGraphemeBreak MVTextGraphemeBreakProperty(char32_t c);

// Grapheme clusters (extended, UAX #29). The callback receives each cluster's UTF-16 offset
// and length; it returns false to stop the walk.
void MVTextForEachGraphemeCluster(
    std::u16string_view text, const std::function<bool(size_t offset, size_t length)>& body);

// The first code point of UTF-16 text: a surrogate pair combined, otherwise the first unit
// (a lone surrogate as itself); 0 for empty text.
char32_t MVTextFirstCodePoint(std::u16string_view text);

// Strict conversion from a named encoding ("GB18030", "Big5", "windows-1252", "UTF-16LE", …,
// any name ICU knows): a byte sequence that is ill-formed or unmapped stops the conversion
// and gives nothing. The result may contain U+FEFF where the bytes hold one.
std::optional<std::u16string> MVTextDecodeBytes(std::string_view bytes, const char* encodingName);
// Whether a converter for the named encoding is available.
bool MVTextEncodingIsAvailable(const char* encodingName);

// Calls `body` with each code point of UTF-8 text (ill-formed bytes as U+FFFD); stop with false.
// Appends one code point, UTF-8 encoded (an invalid one as U+FFFD).
void MVTextAppendUTF8(std::string& text, char32_t c);

void MVTextForEachCodePoint(std::string_view text, const std::function<bool(char32_t)>& body);

// The file browser's order of names: letter case ignored, runs of digits compared by value
// ("track2" before "track10"); names that collate equal fall back to their bytes, so the order
// is strict and total.
bool MVTextNaturalLess(std::string_view a, std::string_view b);

#pragma once

// The interface language and the lookup of interface texts.
//
// Every interface text is written as a pair: a Simplified Chinese text and an English text.
// `MVLocalizedPair` gives the text of the current interface language: Chinese or English from
// the pair itself, Traditional Chinese by transforming the Chinese text, and the eight other
// languages from the built-in catalogs (MVTranslationCatalog.h), keyed by the English text;
// a text without a translation shows in English. The language is read from the store on
// every call, so a change applies to the very next lookup.
//
// Threads: the lookups, the getters and the catalogs may be used from any thread. The setter
// is meant for the main thread; its notification reaches observers synchronously there.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/MVStringFormat.h"

// Interface language codes.
using MVAppLanguage = int64_t;
inline constexpr MVAppLanguage MVAppLanguageSimplifiedChinese = 0;
inline constexpr MVAppLanguage MVAppLanguageEnglish = 1;
inline constexpr MVAppLanguage MVAppLanguageTraditionalChinese = 2;
inline constexpr MVAppLanguage MVAppLanguageJapanese = 3;
inline constexpr MVAppLanguage MVAppLanguageKorean = 4;
inline constexpr MVAppLanguage MVAppLanguageGerman = 5;
inline constexpr MVAppLanguage MVAppLanguageFrench = 6;
inline constexpr MVAppLanguage MVAppLanguageRussian = 7;
inline constexpr MVAppLanguage MVAppLanguageSpanish = 8;
inline constexpr MVAppLanguage MVAppLanguageArabic = 9;
inline constexpr MVAppLanguage MVAppLanguageHindi = 10;

// Posted by `MVSetStoredAppLanguage` with no sender and userInfo "language" (the new code).
extern const std::string MVAppLanguageDidChangeNotification;

// 1 to 10 are kept; every other value, negative ones included, becomes 0.
MVAppLanguage MVNormalizedAppLanguage(int64_t code);
// The stored code, normalised; 0 when nothing is stored.
MVAppLanguage MVStoredAppLanguage();
// Stores the normalised code and posts the notification; false when it equals the stored code.
bool MVSetStoredAppLanguage(int64_t code);

// The codes in language-menu order: 0, 2, 1, 3, 4, …, 10.
const std::vector<MVAppLanguage>& MVSupportedAppLanguages();
// The language's own name ("简体中文", "English", "日本語", …); an unknown code gives "简体中文".
std::string MVDisplayNameForAppLanguage(int64_t code);

// A pair's text in the given language (no store access). Either text may be absent.
std::string MVLocalizedPairForLanguage(
    int64_t code, std::optional<std::string_view> chinese, std::optional<std::string_view> english);
// A pair's text in the current interface language; never fails, the empty text is the last resort.
std::string MVLocalizedPair(std::optional<std::string_view> chinese, std::optional<std::string_view> english);

// `MVLocalizedPair` used as a format (see MVStringFormat.h) with the arguments. The arguments
// are always given in the order of the English text's directives.
template <typename... Arguments>
std::string MVLocalizedFormat(
    std::optional<std::string_view> chinese, std::optional<std::string_view> english, const Arguments&... arguments)
{
    return MVFormatStringWith(MVLocalizedPair(chinese, english), arguments...);
}

// The Traditional Chinese form of a Simplified Chinese text, through ICU's
// "Simplified-Traditional" transliterator; the input itself when the transform is unavailable.
std::string MVTraditionalChineseStringFromSimplifiedString(std::optional<std::string_view> text);

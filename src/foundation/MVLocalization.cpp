/*
 * Picks the text of a Chinese and English pair for a language code, and makes Traditional Chinese
 * from Simplified. MVLocalizedPairForLanguage normalises the code, answers Chinese and English
 * from the pair, sends Traditional Chinese through an ICU transliterator and looks up the other
 * languages in the catalog. When the preferred text is missing or empty, the other one of the pair
 * stands in. The transliterator is built on first use.
 */
#include "foundation/MVLocalization.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include "foundation/MVTranslationCatalog.h"

namespace {

// Indexed by language code, so the order must follow the codes: 0 is "简体中文", 3 is "日本語". A further
// code needs an entry here and a wider range in MVNormalizedAppLanguage.
constexpr std::string_view kDisplayNames[] = {
    "简体中文",
    "English",
    "繁體中文",
    "日本語",
    "한국어",
    "Deutsch",
    "Français",
    "Русский",
    "Español",
    "العربية",
    "हिन्दी",
};

// The non-empty one of the two texts, preferring `first`; else the empty text.
std::string firstNonEmpty(std::optional<std::string_view> first, std::optional<std::string_view> second)
{
    if (first && !first->empty()) {
        return std::string(*first);
    }
    if (second) {
        return std::string(*second);
    }
    return {};
}

// ICU transliterators are not safe for concurrent use, so each thread transforms with its own
// clone of one prototype; the prototype is made once per process.
const icu::Transliterator* traditionalPrototype()
{
    // The static is initialised once even when threads race for it. A failure is kept too: the
    // prototype then stays null for the whole process, and Simplified text is passed through
    // unchanged.
    static const std::unique_ptr<icu::Transliterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance("Simplified-Traditional", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) {
            made.reset();
        }
        return made;
    }();
    return prototype.get();
}

icu::Transliterator* traditionalTransliterator()
{
    thread_local std::unique_ptr<icu::Transliterator> transliterator;
    if (!transliterator) {
        if (const icu::Transliterator* prototype = traditionalPrototype()) {
            transliterator.reset(prototype->clone());
        }
    }
    return transliterator.get();
}

} // namespace

MVAppLanguage MVNormalizedAppLanguage(int64_t code)
{
    // The result is used as an index into kDisplayNames, so it must stay within 0 to 10.
    return code >= 1 && code <= 10 ? code : MVAppLanguageSimplifiedChinese;
}

const std::vector<MVAppLanguage>& MVSupportedAppLanguages()
{
    static const std::vector<MVAppLanguage> languages = {0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10};
    return languages;
}

std::string MVDisplayNameForAppLanguage(int64_t code)
{
    return std::string(kDisplayNames[MVNormalizedAppLanguage(code)]);
}

std::string MVLocalizedPairForLanguage(
    int64_t code, std::optional<std::string_view> chinese, std::optional<std::string_view> english)
{
    switch (MVNormalizedAppLanguage(code)) {
    case MVAppLanguageSimplifiedChinese:
        return firstNonEmpty(chinese, english);
    case MVAppLanguageEnglish:
        return firstNonEmpty(english, chinese);
    case MVAppLanguageTraditionalChinese:
        return MVTraditionalChineseStringFromSimplifiedString(firstNonEmpty(chinese, english));
    default:
        break;
    }
    // The English text is the lookup key, so rewording it in a pair also needs the catalog entries
    // to be changed; until then the English text shows.
    const std::optional<std::string_view> translation
        = MVCatalogTranslationForLanguage(MVNormalizedAppLanguage(code), english.value_or(std::string_view{}));
    if (translation && !translation->empty()) {
        return std::string(*translation);
    }
    return firstNonEmpty(english, chinese);
}

std::string MVTraditionalChineseStringFromSimplifiedString(std::optional<std::string_view> text)
{
    if (!text || text->empty()) {
        return {};
    }
    // ICU takes the length as int32_t; a longer text would get a wrong length from the cast below.
    if (text->size() > static_cast<size_t>(INT32_MAX)) {
        return std::string(*text);
    }
    icu::Transliterator* transliterator = traditionalTransliterator();
    if (transliterator == nullptr) {
        return std::string(*text);
    }
    icu::UnicodeString unicode
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text->data(), static_cast<int32_t>(text->size())));
    if (unicode.isBogus()) {
        return std::string(*text);
    }
    transliterator->transliterate(unicode);
    // Checked again because the transform can grow the text, and a failed allocation leaves a
    // bogus string, which would come out empty.
    if (unicode.isBogus()) {
        return std::string(*text);
    }
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

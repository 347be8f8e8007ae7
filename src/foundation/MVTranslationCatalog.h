#pragma once

// The two built-in translation catalogs: English interface text → (language code → text).
// The main catalog holds Japanese, Korean, German, French and Russian; the extended catalog
// Spanish, Arabic and Hindi. Each is built once, on first use (safe under concurrent first
// calls), and never changes afterwards, so any thread may read it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class MVTranslationCatalog {
public:
    using Translations = std::map<int64_t, std::string>;

    // Adds `translation` for `code` under `english`; later rows for the same pair are ignored, and
    // so is a translation of a format that reads other arguments than the English text (the
    // English text shows in its place).
    void addTranslation(std::string_view english, int64_t code, std::string_view translation);

    // The translations of an English text, or nullptr when the catalog has no such entry.
    const Translations* translationsForEnglish(std::string_view english) const;
    // The English texts in the order they were first added.
    const std::vector<std::string>& englishTexts() const { return m_order; }
    size_t size() const { return m_order.size(); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, Translations, Hash, std::equal_to<>> m_entries;
    std::vector<std::string> m_order;
};

// The main catalog (codes 3 to 7) and the extended catalog (codes 8 to 10).
const MVTranslationCatalog& MVLocalizationCatalog();
const MVTranslationCatalog& MVExtendedLocalizationCatalog();

// The catalog's text for the English text and the code: nothing for an empty English text,
// an English text without an entry, or an entry without that code.
std::optional<std::string_view> MVTranslationFromCatalog(
    const MVTranslationCatalog& catalog, int64_t code, std::string_view english);

// The extended catalog's non-empty text, else the main catalog's.
std::optional<std::string_view> MVCatalogTranslationForLanguage(int64_t code, std::string_view english);

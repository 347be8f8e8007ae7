/*
 * Builds lookup tables from the per-language entry lists and answers translation queries from
 * them. Each row is checked against its English key before it is stored, so a format that would
 * misread its arguments never reaches a lookup. Queries return views into the catalog's own
 * strings, and a missing result leaves the choice of fallback to the caller.
 */
#include "foundation/MVTranslationCatalog.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "foundation/MVStringFormat.h"
#include "foundation/catalogs/MVCatalogTables.h"

namespace {

// The directives interface texts pass arguments with ("%@", "%ld", "%lu", and their "%n$"
// forms), in argument order. Other '%'s are prose ("100% gives", "0% turns").
std::vector<MVFormatDirective> argumentDirectives(std::string_view text)
{
    std::vector<MVFormatDirective> directives = MVFormatDirectives(text);
    std::erase_if(directives, [](const MVFormatDirective& directive) {
        return directive.argumentIndex < 0
            || (directive.conversion != "@" && directive.conversion != "ld" && directive.conversion != "lu");
    });
    // Sorting makes placement irrelevant to the comparison: a translation that puts "%2$@" before
    // "%1$lu" still matches an English text with "%lu" before "%@".
    std::sort(directives.begin(), directives.end());
    return directives;
}

// A translation of a format must read the same arguments the same way: one that does not would
// show another argument, or one of the wrong kind, in place of the English text's.
bool translationKeepsArguments(std::string_view english, std::string_view translation)
{
    if (english.find('%') == std::string_view::npos) {
        return true;
    }
    const std::vector<MVFormatDirective> expected = argumentDirectives(english);
    // When the English text has only prose percent signs, the translation is accepted without
    // looking at its directives.
    return expected.empty() || argumentDirectives(translation) == expected;
}

using Table = std::pair<int64_t, std::span<const MVCatalogEntry>>;

// The language code comes from the table, not from the entry, so each span must be paired with its
// right code.
MVTranslationCatalog buildCatalog(std::initializer_list<Table> tables)
{
    MVTranslationCatalog catalog;
    for (const Table& table : tables) {
        for (const MVCatalogEntry& entry : table.second) {
            catalog.addTranslation(entry.english, table.first, entry.translation);
        }
    }
    return catalog;
}

} // namespace

void MVTranslationCatalog::addTranslation(std::string_view english, int64_t code, std::string_view translation)
{
    // Checked before the key is created, so an English text whose translations are all refused
    // gets no entry and is not counted by size().
    if (!translationKeepsArguments(english, translation)) {
        return;
    }
    auto found = m_entries.find(english);
    if (found == m_entries.end()) {
        found = m_entries.emplace(std::string(english), Translations{}).first;
        // Appended only together with a new map key, which keeps m_order free of duplicates and in
        // step with m_entries.
        m_order.emplace_back(english);
    }
    // emplace leaves an existing code untouched, so the first accepted row wins.
    found->second.emplace(code, std::string(translation));
}

const MVTranslationCatalog::Translations* MVTranslationCatalog::translationsForEnglish(std::string_view english) const
{
    const auto found = m_entries.find(english);
    return found != m_entries.end() ? &found->second : nullptr;
}

const MVTranslationCatalog& MVLocalizationCatalog()
{
    static const MVTranslationCatalog catalog = buildCatalog({
        {3, MVJapaneseCatalogEntries()},
        {4, MVKoreanCatalogEntries()},
        {5, MVGermanCatalogEntries()},
        {6, MVFrenchCatalogEntries()},
        {7, MVRussianCatalogEntries()},
    });
    return catalog;
}

const MVTranslationCatalog& MVExtendedLocalizationCatalog()
{
    static const MVTranslationCatalog catalog = buildCatalog({
        {8, MVSpanishCatalogEntries()},
        {9, MVArabicCatalogEntries()},
        {10, MVHindiCatalogEntries()},
    });
    return catalog;
}

std::optional<std::string_view> MVTranslationFromCatalog(
    const MVTranslationCatalog& catalog, int64_t code, std::string_view english)
{
    if (english.empty()) {
        return std::nullopt;
    }
    const MVTranslationCatalog::Translations* translations = catalog.translationsForEnglish(english);
    if (translations == nullptr) {
        return std::nullopt;
    }
    const auto found = translations->find(code);
    if (found == translations->end()) {
        return std::nullopt;
    }
    // The view points into the catalog's string, so it must not outlive the catalog. The two
    // built-in catalogs are static and last until program exit.
    return std::string_view(found->second);
}

std::optional<std::string_view> MVCatalogTranslationForLanguage(int64_t code, std::string_view english)
{
    const std::optional<std::string_view> extended
        = MVTranslationFromCatalog(MVExtendedLocalizationCatalog(), code, english);
    // The built-in codes do not overlap: code 5 finds nothing in the extended catalog and is
    // answered by the main one.
    if (extended && !extended->empty()) {
        return extended;
    }
    return MVTranslationFromCatalog(MVLocalizationCatalog(), code, english);
}

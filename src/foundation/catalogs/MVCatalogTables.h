#pragma once

// The built-in translation tables, one per language, as (English key, translation) rows.
// Static data: readable from any thread. The catalogs of MVTranslationCatalog.h are built
// from these; nothing else should read them.

#include <span>
#include <string_view>

struct MVCatalogEntry {
    std::string_view english;
    std::string_view translation;
};

// The main catalog's languages.
std::span<const MVCatalogEntry> MVJapaneseCatalogEntries();
std::span<const MVCatalogEntry> MVKoreanCatalogEntries();
std::span<const MVCatalogEntry> MVGermanCatalogEntries();
std::span<const MVCatalogEntry> MVFrenchCatalogEntries();
std::span<const MVCatalogEntry> MVRussianCatalogEntries();

// The extended catalog's languages.
std::span<const MVCatalogEntry> MVSpanishCatalogEntries();
std::span<const MVCatalogEntry> MVArabicCatalogEntries();
std::span<const MVCatalogEntry> MVHindiCatalogEntries();

/*
 * Checks the translation catalogs as data and as a lookup. Two helpers reduce a text to its sorted
 * format directives, and each translation must yield the same list as its English key, because
 * both are filled with the same arguments. The main catalog holds language codes 3 to 7 and the
 * extended one 8 to 10, while a lookup by code alone picks the catalog itself. Other cases cover
 * doubled rows, known translations, misses, rejected directives and first use from several
 * threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/MVStringFormat.h"
#include "foundation/MVTranslationCatalog.h"
#include "foundation/catalogs/MVCatalogTables.h"

namespace {

// The directives interface texts use ("%@", "%ld", "%lu", "%%", and their "%n$" forms), each as
// (argument index, conversion), sorted: two texts agree when they consume the same arguments
// the same way. A '%' that starts none of them ("100% keeps") is plain text.
std::vector<MVFormatDirective> namedDirectives(const std::string& text)
{
    std::vector<MVFormatDirective> directives;
    // Counts the arguments taken by directives without a number; "%%" and numbered forms do not
    // advance it.
    int64_t next = 0;
    for (size_t i = 0; (i = text.find('%', i)) != std::string::npos;) {
        if (text.compare(i, 2, "%%") == 0) {
            // "%%" takes no argument, so it is recorded under index -1. It still counts in the
            // comparison: a translation that drops it no longer matches.
            directives.push_back({-1, "%"});
            i += 2;
            continue;
        }
        size_t j = i + 1;
        int64_t position = -1;
        size_t digits = j;
        // The cast is needed because the texts are UTF-8: a byte above 127 may be negative as a
        // char, and std::isdigit is undefined for such values.
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
            ++digits;
        }
        // Digits are a position only when a '$' follows. "%2$ld" gives position 1, counted from
        // zero, and j moves on to the "ld"; without the '$', j stays on the first digit and no
        // conversion matches.
        if (digits > j && digits < text.size() && text[digits] == '$') {
            position = std::stoll(text.substr(j, digits - j)) - 1;
            j = digits + 1;
        }
        std::string conversion;
        for (const char* candidate : {"@", "ld", "lu"}) {
            if (text.compare(j, std::char_traits<char>::length(candidate), candidate) == 0) {
                conversion = candidate;
                break;
            }
        }
        if (conversion.empty()) {
            // Steps over the '%' alone, so that a directive starting right after it is still
            // found.
            ++i;
            continue;
        }
        directives.push_back({position >= 0 ? position : next++, conversion});
        i = j + conversion.size();
    }
    // Sorting makes word order irrelevant: "%2$ld Kanäle in %1$@" and "%@ contains %ld channels"
    // both become (0, "@"), (1, "ld").
    std::sort(directives.begin(), directives.end());
    return directives;
}

// Uses the program's own parser in place of the narrow one above, so it also reports directives
// that interface texts are not meant to use.
std::vector<MVFormatDirective> sortedDirectives(const std::string& text)
{
    std::vector<MVFormatDirective> directives = MVFormatDirectives(text);
    std::sort(directives.begin(), directives.end());
    return directives;
}

// Requires each key to have exactly the given language codes, no fewer and no more, with a text
// that is not empty and consumes the same arguments as the key.
void expectWellFormed(const MVTranslationCatalog& catalog, const std::set<int64_t>& codes)
{
    for (const std::string& english : catalog.englishTexts()) {
        const MVTranslationCatalog::Translations* translations = catalog.translationsForEnglish(english);
        // A fatal failure returns from this helper only; the calling test goes on with its next
        // check.
        ASSERT_NE(translations, nullptr) << english;
        std::set<int64_t> present;
        for (const auto& [code, text] : *translations) {
            present.insert(code);
            EXPECT_FALSE(text.empty()) << english << " [" << code << "]";
            EXPECT_EQ(namedDirectives(text), namedDirectives(english)) << english << " [" << code << "] " << text;
            // Keys without named directives are left out because they may hold a plain percent
            // sign. In "100 % am" a full printf parser could take "% a" for a conversion.
            if (!namedDirectives(english).empty()) {
                // A text that is used as a format carries no other directive either ("% d").
                EXPECT_EQ(sortedDirectives(text), sortedDirectives(english)) << english << " [" << code << "] " << text;
            }
        }
        EXPECT_EQ(present, codes) << english;
    }
}

} // namespace

TEST(MVTranslationCatalog, KeyCountsAndShapes)
{
    const MVTranslationCatalog& main = MVLocalizationCatalog();
    const MVTranslationCatalog& extended = MVExtendedLocalizationCatalog();
    // Every key is a text the sources look up (MVLocalizedTextCoverage checks both ways), so a
    // catalog shrinks only when a live key is lost. Raise the floors when texts are added.
    EXPECT_GE(main.size(), 651u);
    EXPECT_GE(extended.size(), 633u);

    // The catalog keeps the first row of a doubled key and drops the rest unseen, so look at the
    // tables themselves.
    const std::pair<const char*, std::span<const MVCatalogEntry>> tables[] = {
        {"Japanese", MVJapaneseCatalogEntries()},
        {"Korean", MVKoreanCatalogEntries()},
        {"German", MVGermanCatalogEntries()},
        {"French", MVFrenchCatalogEntries()},
        {"Russian", MVRussianCatalogEntries()},
        {"Spanish", MVSpanishCatalogEntries()},
        {"Arabic", MVArabicCatalogEntries()},
        {"Hindi", MVHindiCatalogEntries()},
    };
    for (const auto& [language, table] : tables) {
        std::set<std::string_view> seen;
        for (const MVCatalogEntry& entry : table) {
            // insert() reports false in .second when the key was already there, which here means a
            // doubled row.
            EXPECT_TRUE(seen.insert(entry.english).second) << language << " has a second row for " << entry.english;
        }
    }

    // The two code sets do not overlap, so a language has its texts in just one of the catalogs.
    expectWellFormed(main, {3, 4, 5, 6, 7});
    expectWellFormed(extended, {8, 9, 10});

    const std::set<std::string> mainKeys(main.englishTexts().begin(), main.englishTexts().end());
    const std::set<std::string> extendedKeys(extended.englishTexts().begin(), extended.englishTexts().end());
    // The first key, and keys from across the tables.
    EXPECT_EQ(main.englishTexts().front(), "Settings");
    EXPECT_TRUE(mainKeys.count("If your desktop still needs manual follow-up, click “%@”."));
    EXPECT_TRUE(mainKeys.count("Playlist \"%@\" has %lu tracks."));
    EXPECT_TRUE(mainKeys.count("The audio output was lost.") && extendedKeys.count("The audio output was lost."));
    EXPECT_TRUE(extendedKeys.count("Mono shows one merged waveform; stereo splits top and bottom; Auto follows the "
                                   "file’s channel count."));
}

TEST(MVTranslationCatalog, TranslationsNameThisSystemsThingsNotAnotherPlatforms)
{
    // The keys may keep their words; what is shown says "the file manager" and "the system".
    const std::regex foreign("Finder|\\bDock\\b|\\bMac\\b|Apple|macOS");
    // The pattern is case-sensitive, and its word boundaries keep "Mac" from matching inside a
    // longer word such as "Machine". The check reads the translations and not the English keys.
    for (const MVTranslationCatalog* catalog : {&MVLocalizationCatalog(), &MVExtendedLocalizationCatalog()}) {
        for (const std::string& english : catalog->englishTexts()) {
            for (const auto& [code, text] : *catalog->translationsForEnglish(english)) {
                EXPECT_FALSE(std::regex_search(text, foreign)) << english << " [" << code << "] " << text;
            }
        }
    }
}

TEST(MVTranslationCatalog, TellingRows)
{
    struct Row {
        const char* english;
        std::vector<const char*> texts; // codes 3 to 10; nullptr: no entry
    };
    const Row rows[] = {
        {"Settings", {"設定", "설정", "Einstellungen", "Réglages", "Настройки", "Configuración", "الإعدادات", "सेटिंग्स"}},
        {"Back %ld Seconds",
            {"%ld 秒戻る", "%ld초 뒤로", "%ld Sekunden zurück", "Reculer de %ld secondes", "Назад на %ld секунд",
                "Retroceder %ld segundos", "الرجوع %ld ثانية", "%ld सेकंड पीछे"}},
        {"Channel %ld/%ld",
            {"チャンネル %ld/%ld", "채널 %ld/%ld", "Kanal %ld/%ld", "Canal %ld/%ld", "Канал %ld/%ld", "Canal %ld/%ld",
                "القناة %ld/%ld", "चैनल %ld/%ld"}},
        // Once English in the five languages of the main catalog.
        {"Set as Default Player",
            {"デフォルトのプレーヤーに設定", "기본 플레이어로 설정", "Als Standardplayer festlegen",
                "Définir comme lecteur par défaut", "Сделать проигрывателем по умолчанию",
                "Establecer como reproductor predeterminado", "تعيين كمشغل افتراضي", "डिफ़ॉल्ट प्लेयर के रूप में सेट करें"}},
    };
    for (const Row& row : rows) {
        for (int64_t code = 3; code <= 10; ++code) {
            // Code 3 is at index 0 and code 10 at index 7, so a row needs eight entries, with
            // nullptr for a gap. A shorter row would be read past its end.
            const char* expected = row.texts[static_cast<size_t>(code - 3)];
            const std::optional<std::string_view> found = MVCatalogTranslationForLanguage(code, row.english);
            if (expected == nullptr) {
                EXPECT_FALSE(found.has_value()) << row.english << " [" << code << "]";
            } else {
                // The placeholder turns a missing translation into a readable mismatch, with no
                // access to an empty optional.
                EXPECT_EQ(found.value_or("<none>"), expected) << row.english << " [" << code << "]";
            }
        }
    }
}

TEST(MVTranslationCatalog, LookupMisses)
{
    EXPECT_FALSE(MVTranslationFromCatalog(MVLocalizationCatalog(), 3, "").has_value());
    EXPECT_FALSE(MVTranslationFromCatalog(MVLocalizationCatalog(), 3, "Unknown text").has_value());
    // "Settings" is in both catalogs, so these two misses come from the language code and not from
    // the key.
    EXPECT_FALSE(MVTranslationFromCatalog(MVLocalizationCatalog(), 8, "Settings").has_value());
    EXPECT_FALSE(MVTranslationFromCatalog(MVExtendedLocalizationCatalog(), 3, "Settings").has_value());
    // Codes 0 and 1 have no catalog texts, so the lookup finds nothing even for a known key.
    EXPECT_FALSE(MVCatalogTranslationForLanguage(0, "Settings").has_value());
    EXPECT_FALSE(MVCatalogTranslationForLanguage(1, "Settings").has_value());
    EXPECT_FALSE(MVCatalogTranslationForLanguage(8, "settings").has_value()); // keys are exact
    EXPECT_EQ(MVCatalogTranslationForLanguage(5, "Channel %ld").value_or(""), "Kanal %ld");
}

// A translation that would read other arguments, or read them as another kind, is left out so
// the English text shows; reordered arguments and plain percent signs are fine.
TEST(MVTranslationCatalog, ATranslationReadingOtherArgumentsIsLeftOut)
{
    // In the last row English reads argument 1 as "ld", but the translation reads it as "@". The
    // same argument would be taken as another kind, so the row is dropped although the number of
    // directives agrees.
    const struct {
        const char* english;
        const char* translation;
        bool kept;
    } cases[] = {
        {"Channel %ld", "Kanal %ld", true},
        {"%@ contains %ld channels", "%2$ld Kanäle in %1$@", true},
        {"Volume 100%", "Lautstärke 100 %", true},
        {"100% gives the strongest look; 0% turns them solid.", "100 % am stärksten, 0 % deckend.", true},
        {"%ld%% done", "%ld %% fertig", true},
        {"Channel %ld", "Kanal %@", false},
        {"%@ contains %ld channels", "%@ enthält Kanäle", false},
        {"Playlist \"%@\"", "Wiedergabeliste \"%@\" %@", false},
        {"%2$ld of %1$ld", "%1$ld von %2$@", false},
    };
    for (const auto& testCase : cases) {
        MVTranslationCatalog catalog;
        catalog.addTranslation(testCase.english, 5, testCase.translation);
        // A control entry: the English text as its own translation always agrees. It must still be
        // found under code 6 when the entry for code 5 of the same key has been left out.
        catalog.addTranslation(testCase.english, 6, testCase.english);
        EXPECT_EQ(MVTranslationFromCatalog(catalog, 5, testCase.english).has_value(), testCase.kept)
            << testCase.english << " → " << testCase.translation;
        EXPECT_TRUE(MVTranslationFromCatalog(catalog, 6, testCase.english).has_value()) << testCase.english;
    }
}

TEST(MVTranslationCatalog, ConcurrencyFirstUseBuildsOneCatalog)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes its own element and no lock is needed.
    std::vector<const MVTranslationCatalog*> seen(8);
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] {
            // Even threads ask for the main catalog and odd ones for the extended one, while the
            // lookup below covers codes 3 to 10 across the eight threads. The first use is really
            // contested only if no earlier test in the process has touched the catalogs.
            seen[i] = (i % 2 == 0) ? &MVLocalizationCatalog() : &MVExtendedLocalizationCatalog();
            EXPECT_TRUE(MVCatalogTranslationForLanguage(static_cast<int64_t>(3 + i), "Settings").has_value());
        });
    }
    // The joins must come before the comparison, which reads what the threads wrote.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (size_t i = 2; i < seen.size(); ++i) {
        // Elements two apart asked for the same catalog, so equal addresses along each chain mean
        // that all four threads got one object.
        EXPECT_EQ(seen[i], seen[i - 2]);
    }
}

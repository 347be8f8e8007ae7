// Every interface text written as a Chinese/English pair in the sources has a catalog entry, so
// no language silently falls back to English for a text someone forgot to translate; and every
// catalog key is a text the sources write, so no translation outlives its text.
//
// The sources are read at test time: the files that call MVLocalizedPair or MVLocalizedFormat
// are lexed, and every string literal that holds Chinese text and is followed by a comma and a
// literal without Chinese text is taken as a pair. That covers direct calls and the tables of
// pairs those files look up (shortcut titles, error texts, toolbar names).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/MVLocalization.h"
#include "foundation/MVTranslationCatalog.h"

namespace fs = std::filesystem;

namespace {

struct Token {
    bool isString = false;
    std::string text; // adjacent literals joined; for other tokens the single character
    size_t line = 0;
};

// Han ideographs, CJK punctuation and full-width forms, read from UTF-8.
bool containsChinese(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        uint32_t code = lead & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
        for (size_t k = 1; k < length && i + k < text.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if ((code >= 0x3400 && code <= 0x9FFF) || (code >= 0x3000 && code <= 0x303F)
            || (code >= 0xFF00 && code <= 0xFFEF)) {
            return true;
        }
        i += length;
    }
    return false;
}

void appendUTF8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A C++ lexer just good enough for string literals: comments, character literals, digit
// separators, raw strings, prefixes and the escapes the sources use. `literalsOnly` leaves the
// other tokens out (faster when only the texts are wanted).
std::vector<Token> lex(const std::string& source, bool literalsOnly = false)
{
    std::vector<Token> tokens;
    size_t line = 1;
    bool joinNext = false; // the previous token was a literal, with only blanks/comments since
    auto advanceOver = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < source.size(); ++k) {
            line += source[k] == '\n' ? 1 : 0;
        }
    };
    for (size_t i = 0; i < source.size();) {
        const char c = source[i];
        if (source.compare(i, 2, "//") == 0) {
            const size_t end = source.find('\n', i);
            i = end == std::string::npos ? source.size() : end;
            continue;
        }
        if (source.compare(i, 2, "/*") == 0) {
            const size_t end = source.find("*/", i + 2);
            const size_t next = end == std::string::npos ? source.size() : end + 2;
            advanceOver(i, next);
            i = next;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            line += c == '\n' ? 1 : 0;
            ++i;
            continue;
        }
        if (c == '\'') {
            // A digit separator ("86'400") follows a digit; anything else opens a character literal.
            if (i > 0 && std::isalnum(static_cast<unsigned char>(source[i - 1]))) {
                ++i;
                continue;
            }
            size_t j = i + 1;
            while (j < source.size() && source[j] != '\'') {
                j += source[j] == '\\' ? 2 : 1;
            }
            if (!literalsOnly) {
                tokens.push_back({false, "'", line});
            }
            joinNext = false;
            i = j + 1;
            continue;
        }
        // A literal, possibly prefixed (u8"…", L"…", R"(…)").
        size_t quote = i;
        while (quote < source.size() && quote - i < 3 && std::isalnum(static_cast<unsigned char>(source[quote]))) {
            ++quote;
        }
        const std::string_view prefix = std::string_view(source).substr(i, quote - i);
        const bool isLiteral = quote < source.size() && source[quote] == '"'
            && (prefix.empty() || prefix == "u8" || prefix == "u" || prefix == "U" || prefix == "L" || prefix == "R"
                || prefix == "u8R" || prefix == "LR");
        if (!isLiteral) {
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
                size_t j = i;
                while (j < source.size() && (std::isalnum(static_cast<unsigned char>(source[j])) || source[j] == '_')) {
                    ++j;
                }
                if (!literalsOnly) {
                    tokens.push_back({false, source.substr(i, j - i), line});
                }
                i = j;
            } else {
                if (!literalsOnly) {
                    tokens.push_back({false, std::string(1, c), line});
                }
                ++i;
            }
            joinNext = false;
            continue;
        }
        std::string value;
        const size_t startLine = line;
        size_t j = quote + 1;
        if (!prefix.empty() && prefix.back() == 'R') {
            const size_t open = source.find('(', j);
            const std::string closing = ")" + source.substr(j, open - j) + "\"";
            const size_t end = source.find(closing, open);
            value = source.substr(open + 1, end - open - 1);
            j = end + closing.size();
        } else {
            while (j < source.size() && source[j] != '"') {
                if (source[j] != '\\') {
                    value += source[j++];
                    continue;
                }
                const char escaped = source[j + 1];
                switch (escaped) {
                case 'n':
                    value += '\n';
                    j += 2;
                    break;
                case 't':
                    value += '\t';
                    j += 2;
                    break;
                case 'u':
                case 'U': {
                    const size_t digits = escaped == 'u' ? 4 : 8;
                    appendUTF8(value, static_cast<uint32_t>(std::stoul(source.substr(j + 2, digits), nullptr, 16)));
                    j += 2 + digits;
                    break;
                }
                default:
                    value += escaped;
                    j += 2;
                    break;
                }
            }
            ++j;
        }
        advanceOver(i, j);
        if (joinNext && !tokens.empty() && tokens.back().isString) {
            tokens.back().text += value;
        } else {
            tokens.push_back({true, value, startLine});
        }
        joinNext = true;
        i = j;
    }
    return tokens;
}

struct PairInSource {
    std::string chinese;
    std::string english;
    size_t line;
};

std::vector<PairInSource> pairsIn(const std::string& source)
{
    const std::vector<Token> tokens = lex(source);
    std::vector<PairInSource> pairs;
    for (size_t i = 0; i + 2 < tokens.size(); ++i) {
        const Token& first = tokens[i];
        const Token& second = tokens[i + 2];
        if (first.isString && tokens[i + 1].text == "," && second.isString && containsChinese(first.text)
            && !second.text.empty() && !containsChinese(second.text)) {
            pairs.push_back({first.text, second.text, first.line});
        }
    }
    return pairs;
}

std::string fileText(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The catalog languages (Japanese to Hindi) that have no text for the English text: a row in
// one catalog is not enough, each language must have its own ("Set as Default Player" once
// stayed English in German).
std::string languagesWithoutEntry(const std::string& english)
{
    static const std::pair<int64_t, const char*> languages[]
        = {{MVAppLanguageJapanese, "ja"}, {MVAppLanguageKorean, "ko"}, {MVAppLanguageGerman, "de"},
            {MVAppLanguageFrench, "fr"}, {MVAppLanguageRussian, "ru"}, {MVAppLanguageSpanish, "es"},
            {MVAppLanguageArabic, "ar"}, {MVAppLanguageHindi, "hi"}};
    std::string missing;
    for (const auto& [code, tag] : languages) {
        if (!MVCatalogTranslationForLanguage(code, english)) {
            missing += missing.empty() ? tag : std::string(" ") + tag;
        }
    }
    return missing;
}

} // namespace

TEST(MVLocalizedTextCoverage, LexerFindsPairsInCallsAndTables)
{
    const std::string source = "// MVLocalizedPair(\"注释\", \"Not a pair\")\n"
                               "const char c = '\"'; int n = 86'400;\n"
                               "MVLocalizedPair(\"第一\", \"First \\\"one\\\"\");\n"
                               "MVLocalizedFormat(\"很长的\"\n  \"文本 %@\", \"A long \" /* split */ \"text %@\", x);\n"
                               "{\"none\", \"无\", \"None\", \"\"},\n"
                               "MVLocalizedPair(chinese, \"Not literal\");\n"
                               "{\"空\", \"\"}, {\"中\", \"文\"}, MVLocalizedPair(\"\\u4E2D\", u8\"Escaped\");\n";
    const std::vector<PairInSource> pairs = pairsIn(source);
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0].english, "First \"one\"");
    EXPECT_EQ(pairs[0].line, 3u);
    EXPECT_EQ(pairs[1].chinese, "很长的文本 %@");
    EXPECT_EQ(pairs[1].english, "A long text %@");
    EXPECT_EQ(pairs[1].line, 4u);
    EXPECT_EQ(pairs[2].chinese, "无");
    EXPECT_EQ(pairs[2].english, "None");
    EXPECT_EQ(pairs[2].line, 6u);
    EXPECT_EQ(pairs[3].chinese, "中");
    EXPECT_EQ(pairs[3].english, "Escaped");
}

TEST(MVLocalizedTextCoverage, EveryPairInTheSourcesHasACatalogEntry)
{
    const fs::path sources = fs::path(MORVANE_SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(sources)) << sources;
    std::map<std::string, std::string> missing; // English text → where it is used
    size_t filesScanned = 0;
    size_t pairsSeen = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sources)) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")
            || path.parent_path().filename() == "catalogs") {
            continue;
        }
        const std::string text = fileText(path);
        if (text.find("MVLocalizedPair(") == std::string::npos
            && text.find("MVLocalizedFormat(") == std::string::npos) {
            continue;
        }
        ++filesScanned;
        for (const PairInSource& pair : pairsIn(text)) {
            ++pairsSeen;
            if (const std::string languages = languagesWithoutEntry(pair.english); !languages.empty()) {
                missing.emplace(pair.english,
                    fs::relative(path, sources).string() + ":" + std::to_string(pair.line) + " (" + pair.chinese
                        + "), none in " + languages);
            }
        }
    }
    // The scan itself must see the sources: a broken lexer would otherwise pass quietly.
    EXPECT_GT(filesScanned, 10u);
    EXPECT_GT(pairsSeen, 150u);
    for (const auto& [english, where] : missing) {
        ADD_FAILURE() << "no catalog entry for \"" << english << "\" used at " << where;
    }
}

TEST(MVLocalizedTextCoverage, EveryCatalogKeyIsATextOfTheSources)
{
    // A key that no source file writes is never looked up: a dead row in every language.
    const fs::path sources = fs::path(MORVANE_SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(sources)) << sources;
    std::set<std::string> literals;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sources)) {
        const fs::path& path = entry.path();
        if (entry.is_regular_file() && (path.extension() == ".cpp" || path.extension() == ".h")
            && path.parent_path().filename() != "catalogs") {
            for (Token& token : lex(fileText(path), true)) {
                if (token.isString) {
                    literals.insert(std::move(token.text));
                }
            }
        }
    }
    EXPECT_GT(literals.size(), 1000u);
    for (const MVTranslationCatalog* catalog : {&MVLocalizationCatalog(), &MVExtendedLocalizationCatalog()}) {
        for (const std::string& english : catalog->englishTexts()) {
            EXPECT_TRUE(literals.count(english))
                << "\"" << english << "\" is in the catalog but no source text is it (remove it from every table)";
        }
    }
}

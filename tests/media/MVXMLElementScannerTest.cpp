/*
 * Holds a hand-written XML element scanner to the exact output of regular expressions that define
 * what counts as a match. Each text goes through two parallel sets of helpers, one running the
 * expressions and one the scanner, and both reduce their matches to pairs of strings, so one
 * equality covers number, order and content. Fixed texts probe chosen edge cases and seeded random
 * texts probe combinations of them. Two more tests cover what this comparison leaves out: the
 * limit on matches, and megabyte inputs on which only the scanner is run.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "media/MVXMLElementScanner.h"
#include "platform/MVRegex.h"

namespace {

// The expressions the scanners stand in for: on every text they must agree exactly.
std::vector<std::pair<std::string, std::string>> regexElements(const std::string& text, const std::string& name)
{
    const std::string escaped = MVRegex::escapedPattern(name);
    // The \b after the name keeps <tracklist> from counting as track. The lazy (.*?) stops at the
    // first closing tag, nested or not: <track><track>nested</track></track> gives one match whose
    // contents are <track>nested.
    auto regex = MVRegex::cached("<\\s*" + escaped + "\\b[^>]*>(.*?)<\\s*/\\s*" + escaped + "\\s*>",
        MVRegex::CaseInsensitive | MVRegex::DotMatchesLineSeparators);
    std::vector<std::pair<std::string, std::string>> result;
    for (const MVRegex::Match& match : regex->allMatches(text)) {
        result.emplace_back(match.text(), match.group(1));
    }
    return result;
}

std::vector<std::pair<std::string, std::string>> regexLeaves(const std::string& text)
{
    // The \1 makes the closing name repeat the opening one, and [^<>]+? asks for at least one
    // character and no bracket. So <k></k> gives nothing, and in <n>no<b>leaf</b></n> b is the one
    // leaf.
    auto regex = MVRegex::cached(R"(<\s*([A-Za-z0-9_:\-]+)\b[^>]*>([^<>]+?)<\s*/\s*\1\s*>)",
        MVRegex::CaseInsensitive | MVRegex::DotMatchesLineSeparators);
    std::vector<std::pair<std::string, std::string>> result;
    for (const MVRegex::Match& match : regex->allMatches(text)) {
        result.emplace_back(match.group(1), match.group(2));
    }
    return result;
}

size_t regexOpeningCount(const std::string& text)
{
    // Stricter than the \b of the element expression: the name must be followed by > or white
    // space, so <track /> counts and <track/> does not.
    return MVRegex::cached("<track(?:\\s[^>]*)?>", MVRegex::CaseInsensitive)->matchCount(text);
}

std::vector<std::pair<std::string, std::string>> scannedElements(const std::string& text, const std::string& name)
{
    std::vector<std::pair<std::string, std::string>> result;
    for (const MVXMLElementMatch& match : MVXMLElementMatches(text, name)) {
        // The first string is the whole element cut out by its offsets, so a wrong start or end
        // fails even where the contents agree.
        result.emplace_back(std::string(text.substr(match.start, match.end - match.start)), match.contents);
    }
    return result;
}

std::vector<std::pair<std::string, std::string>> scannedLeaves(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> result;
    for (const MVXMLElementMatch& match : MVXMLLeafElementMatches(text)) {
        result.emplace_back(match.name, match.contents);
    }
    return result;
}

void expectAgreement(const std::string& text)
{
    // One name is looked up in lower case and one in upper case, so case folding is tried on the
    // side of the name as well as of the text.
    EXPECT_EQ(scannedElements(text, "track"), regexElements(text, "track")) << text;
    EXPECT_EQ(scannedElements(text, "NAME"), regexElements(text, "NAME")) << text;
    EXPECT_EQ(scannedLeaves(text), regexLeaves(text)) << text;
    EXPECT_EQ(MVXMLOpeningTagCount(text, "track"), regexOpeningCount(text)) << text;
}

} // namespace

TEST(MVXMLElementScanner, AgreesWithTheExpressionsOnHandMadeTexts)
{
    // No expected results are written down, since the expressions supply them. The accented
    // letter, no-break space and line separator probe where \b and \s draw their lines beyond
    // ASCII.
    const std::vector<std::string> texts = {
        "",
        "<TRACK><NAME>Boom</NAME><FUNCTION>L</FUNCTION></TRACK><TRACK><NAME>Lav</NAME></TRACK>",
        "< track id=\"1\" >one</ track ><track>two</TRACK\t>",
        "<tracklist><track_count>2</track_count></tracklist>", // longer names are other elements
        "<track><track>nested</track></track>",
        "<track>open only",
        "<track attr>x</track> <track>y",
        "<track <track>a</track>",
        "<a:b x>v</a> <a-b>w</a-b> <A>case</a>",
        "<n>no<b>leaf</b></n>",
        "<n>></n><m> </m><k></k>",
        "<name\u00e9>accent</name\u00e9><name\u00a0>nbsp</name>",
        "<track\u2028>line separator</track>",
        "<x>a</x ><y>b</ y><z>c</z\n>",
        "<track>\n<NAME>multi\nline</NAME>\n</track>",
        "<track/><track />",
        "<track x=\"a>b\">q</track>",
        "<<track>>x<</track>>",
        "<NAME>a</NAME><name>b</Name><NaMe>c</nAmE>",
    };
    for (const std::string& text : texts) {
        expectAgreement(text);
    }
}

TEST(MVXMLElementScanner, AgreesWithTheExpressionsOnGeneratedTexts)
{
    // Texts glued from the pieces that matter to the expressions: tag openings and closings,
    // names, brackets, white space, word and non-word characters.
    const std::vector<std::string> pieces = {"<", ">", "/", " ", "\t", "track", "TRACK", "name", "Name", "a", "b", ":",
        "-", "_", "x=\"1\"", "\u00e9", "\u00a0", "</track>", "<track>", "<name>", "</name>", "<a>", "</a>", "k"};
    // The fixed seed repeats the same texts on each run with the same standard library, so a
    // failing round can be reproduced.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = length(random);
        for (int index = 0; index < count; ++index) {
            text += pieces[pick(random)];
        }
        expectAgreement(text);
        // EXPECT_EQ does not end a test, so without this stop one fault could bury the first bad
        // text under thousands of reports.
        if (HasFailure()) {
            return;
        }
    }
}

TEST(MVXMLElementScanner, HonoursTheLimit)
{
    const std::string text = "<track>1</track><track>2</track><track>3</track>";
    EXPECT_EQ(MVXMLElementMatches(text, "track", 2).size(), 2u);
    // A limit of 0 means no limit, so all three elements come back.
    EXPECT_EQ(MVXMLElementMatches(text, "track", 0).size(), 3u);
    EXPECT_EQ(MVXMLLeafElementMatches(text, 1).size(), 1u);
}

TEST(MVXMLElementScanner, HostileTextsOfAMegabyteEndInOnePass)
{
    // Each of these took the expressions minutes or longer: every opening tag rescanned the
    // rest of the text. Here each is one pass (a quadratic scanner would time the test out).
    struct Case {
        const char* label;
        std::string text;
        size_t elements;
        size_t openings;
    };
    // The first > here belongs to the final </track>, so the first <track swallows everything up
    // to it. That makes one opening, and no closing tag is left to complete an element.
    std::string closedAtTheEnd;
    for (int index = 0; index < 100000; ++index) {
        closedAtTheEnd += "<track ";
    }
    closedAtTheEnd += "</track>";
    const std::vector<Case> cases = {
        {"unclosed tracks",
            [] {
                std::string text;
                for (int index = 0; index < 140000; ++index) {
                    text += "<TRACK>";
                }
                return text;
            }(),
            0, 140000},
        {"unclosed functions",
            [] {
                // Two names take turns, 120000 open tags in all, of which the 60000 named TRACK
                // are counted.
                std::string text;
                for (int index = 0; index < 60000; ++index) {
                    text += "<TRACK><FUNCTION>";
                }
                return text;
            }(),
            0, 60000},
        {"tags without a bracket", closedAtTheEnd, 0, 1},
        {"leaf names without end", std::string(1 << 20, 'a').insert(0, "<"), 0, 0},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(MVXMLElementMatches(item.text, "track").size(), item.elements) << item.label;
        EXPECT_EQ(MVXMLElementMatches(item.text, "FUNCTION").size(), 0u) << item.label;
        EXPECT_EQ(MVXMLLeafElementMatches(item.text).size(), 0u) << item.label;
        EXPECT_EQ(MVXMLOpeningTagCount(item.text, "track"), item.openings) << item.label;
    }
}

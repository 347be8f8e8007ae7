/*
 * Checks the regular-expression wrapper mostly through its cache, where a pattern and its options
 * together select one shared compiled object. Text goes in as UTF-8 and match positions come back
 * as byte offsets, while digits, word characters and boundaries follow Unicode. The cases cover
 * finding, captures, options, templates, escaping, bad patterns and use from many threads.
 * compile() reports a bad pattern as an error, whereas cached() returns null, so callers must test
 * the pointer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/MVRegex.h"

TEST(MVRegex, FindsFirstAndAllMatchesWithGroups)
{
    auto regex = MVRegex::cached("(\\w+)=(\\d+)?");
    ASSERT_TRUE(regex);
    EXPECT_EQ(regex->captureGroupCount(), 2u);
    auto first = regex->firstMatch("x a=1 b= c=33");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->text(), "a=1");
    EXPECT_EQ(first->group(1), "a");
    EXPECT_EQ(first->groups[0].start, 2u);
    auto all = regex->allMatches("x a=1 b= c=33");
    // The matches are "a=1", "b=" and "c=33"; "b=" counts because the digit group is optional, and
    // hasGroup(2) then tells that the group took no part.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_FALSE(all[1].hasGroup(2));
    EXPECT_EQ(all[2].group(2), "33");
    EXPECT_EQ(regex->matchCount("a=1 b=2"), 2u);
    // The second argument caps the number of matches, here 2 of the 3 available.
    EXPECT_EQ(regex->allMatches("a=1 b=2 c=3", 2).size(), 2u);
}

TEST(MVRegex, OffsetsAreUTF8ByteOffsets)
{
    auto regex = MVRegex::cached("置(\\d)");
    auto match = regex->firstMatch("设置9");
    ASSERT_TRUE(match.has_value());
    // 设 takes three bytes in UTF-8, so 置 starts at 3 and the digit at 6.
    EXPECT_EQ(match->groups[0].start, 3u);
    EXPECT_EQ(match->group(1), "9");
    EXPECT_EQ(match->groups[1].start, 6u);

    // Ill-formed bytes read as U+FFFD and keep the offsets of the bytes around them.
    auto afterBadByte = MVRegex::cached("b+")->firstMatch("a\xFF\xC3"
                                                          "bb");
    ASSERT_TRUE(afterBadByte.has_value());
    EXPECT_EQ(afterBadByte->groups[0].start, 3u);
    EXPECT_EQ(afterBadByte->text(), "bb");
}

TEST(MVRegex, CaseInsensitiveAndDotAllOptions)
{
    const std::string xml = "<TRACK>\n<Name>Boom</name>\n</track>";
    auto plain = MVRegex::cached("<track>(.*?)</track>");
    EXPECT_FALSE(plain->isFoundIn(xml));
    auto insensitive = MVRegex::cached("<track>(.*?)</track>", MVRegex::CaseInsensitive);
    EXPECT_FALSE(insensitive->isFoundIn(xml)); // "." stops at the line break
    auto both = MVRegex::cached("<track>(.*?)</track>", MVRegex::CaseInsensitive | MVRegex::DotMatchesLineSeparators);
    ASSERT_TRUE(both->isFoundIn(xml));
    EXPECT_EQ(both->firstMatch(xml)->group(1), "\n<Name>Boom</name>\n");
}

TEST(MVRegex, DigitsAndWordBoundariesAreUnicode)
{
    auto digits = MVRegex::cached("^\\d+$");
    EXPECT_TRUE(digits->isFoundIn("\u0661\u0662\u0663"));
    auto word = MVRegex::cached("\\bname\\b", MVRegex::CaseInsensitive);
    EXPECT_TRUE(word->isFoundIn("<NAME>"));
    // é is a word character, so no boundary follows the E.
    EXPECT_FALSE(word->isFoundIn("<NAMEé>"));
    EXPECT_TRUE(MVRegex::cached("\\w+")->matchesEntirely("设置é"));
}

TEST(MVRegex, ReplacesWithTemplates)
{
    auto regex = MVRegex::cached("(\\d+)-(\\d+)");
    EXPECT_EQ(regex->replacingMatches("1-2 and 30-40", "$2:$1"), "2:1 and 40:30");
    // Unescaped, $1 would insert the captured 5; escaping makes the dollar sign and the backslash
    // plain text.
    EXPECT_EQ(regex->replacingMatches("5-6", MVRegex::escapedTemplate("$1\\")), "$1\\");
}

TEST(MVRegex, RendersTheFirstMatchThroughATemplate)
{
    auto regex = MVRegex::cached("(\\d+)-(x)?(\\d+)", MVRegex::CaseInsensitive);
    ASSERT_NE(regex, nullptr);
    EXPECT_EQ(regex->firstMatchRenderedWithTemplate("ab 1-2 and 30-40", "$3/$1"), "2/1");
    EXPECT_EQ(regex->firstMatchRenderedWithTemplate("ab 1-2", "$0"), "1-2");
    // The two é take two bytes each, so this match starts at byte 5, not at character 3.
    EXPECT_EQ(regex->firstMatchRenderedWithTemplate("\u00e9\u00e9 7-X8", "[$2]"), "[X]");
    EXPECT_EQ(regex->firstMatchRenderedWithTemplate("7-8", "[$2]"), "[]"); // group 2 took no part
    EXPECT_EQ(regex->firstMatchRenderedWithTemplate("7-8", "fixed \\$1"), "fixed $1");
    // No match gives nullopt, which stays distinct from a match rendered as empty text.
    EXPECT_EQ(regex->firstMatchRenderedWithTemplate("none here", "$0"), std::nullopt);
}

TEST(MVRegex, EscapesLiteralText)
{
    const std::string literal = "a.b*c (d) [e] $f ^g \\h|i? +{j} #k";
    auto regex = MVRegex::cached(MVRegex::escapedPattern(literal));
    ASSERT_TRUE(regex);
    EXPECT_TRUE(regex->matchesEntirely(literal));
    EXPECT_FALSE(regex->isFoundIn("aXb*c"));
}

TEST(MVRegex, BadPatternsGiveAnErrorAndAreNotCached)
{
    auto result = MVRegex::compile("(unclosed");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain, MVRegexErrorDomain);
    EXPECT_FALSE(result.error().localizedDescription.empty());
    EXPECT_EQ(MVRegex::cached("[z-a]"), nullptr);
}

TEST(MVRegex, SharesOneCompiledPatternPerPatternAndOptions)
{
    auto a = MVRegex::cached("shared-pattern");
    auto b = MVRegex::cached("shared-pattern");
    auto c = MVRegex::cached("shared-pattern", MVRegex::CaseInsensitive);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    EXPECT_GE(MVRegex::cacheSizeForTesting(), 2u);
}

TEST(MVRegex, ConcurrencyOnePatternManyThreads)
{
    // Atomic because all eight threads may add to it; it is read after the joins.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 300; ++i) {
                auto regex = MVRegex::cached("<\\s*track\\b[^>]*>(.*?)<\\s*/\\s*track\\s*>",
                    MVRegex::CaseInsensitive | MVRegex::DotMatchesLineSeparators);
                // Each thread also compiles patterns of its own, so the cache is written concurrently.
                auto own = MVRegex::cached("thread" + std::to_string(t) + "-" + std::to_string(i % 7));
                std::string text = "<track>" + std::to_string(i) + "</track><TRACK a='1'>x</Track>";
                // The lazy (.*?) stops at the first closing tag, so the text yields two matches
                // and the first captures just the number i.
                auto matches = regex->allMatches(text);
                if (!own || matches.size() != 2 || matches[0].group(1) != std::to_string(i)) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

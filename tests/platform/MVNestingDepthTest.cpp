/*
 * Checks that nesting depth is judged from the raw text, before a parser builds its tree. Tables
 * of short texts, each with its expected verdict, pin down what the JSON and the XML counter take
 * for an open container. The last test goes through the property list parser itself, which has to
 * report excess depth under its own error code.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/MVNestingDepth.h"
#include "platform/MVPlist.h"
#include "support/MVHostileFiles.h"

namespace {

std::string repeated(const std::string& piece, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// `limit` is the deepest nesting still accepted: three nested arrays pass with 3, and a text
// without containers passes with 0.
struct JSONCase {
    const char* name;
    std::string text;
    size_t limit;
    bool within;
};

TEST(MVNestingDepth, JSONDepthCountsContainersOutsideStrings)
{
    // Depth is what is open at once, not the number of openers: the siblings case has six openers
    // but never more than three open. In the escape cases the backslashes decide where the string
    // ends: after the escaped quote the four brackets are still text, while the escaped backslash
    // lets the next quote close it, and `[[1]]` then reaches depth 3, over the limit of 2.
    const JSONCase cases[] = {
        {"empty text", "", 1, true},
        {"a number", "42", 0, true},
        {"one object", R"({"a": 1})", 1, true},
        {"an array in an object", R"({"a": [1]})", 1, false},
        {"exactly at the limit", "[[[]]]", 3, true},
        {"one past the limit", "[[[[]]]]", 3, false},
        {"siblings do not add up", "[[], [], {}, [[]]]", 3, true},
        {"brackets inside a string", R"(["[[[[{{{{"])", 1, true},
        {"an escaped quote keeps the string open", R"(["\"[[[[", 1])", 1, true},
        {"an escaped backslash closes it", R"(["\\", [[1]]])", 2, false},
        {"150000 levels", MVTest::deeplyNestedJSON(150000, "shortcuts"), 64, false},
        {"stray closers do not hide depth", "]]]]" + repeated("[", 10), 5, false},
    };
    for (const JSONCase& c : cases) {
        EXPECT_EQ(MVJSONTextNestsWithin(c.text, c.limit), c.within) << c.name;
    }
}

// The verdict has a third value besides within and too deep, for markup whose depth the counter
// will not vouch for.
struct XMLCase {
    const char* name;
    std::string text;
    MVXMLNesting expected;
};

TEST(MVNestingDepth, XMLPropertyListDepthFollowsWhatAParserSees)
{
    const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    const std::string tail = "</plist>";
    // The surrounding plist element costs no level, as four arrays inside it still fit the limit
    // of 4. The quoted `/>` must not pass for the end of an empty tag, or five open arrays would
    // count as none. The commented closers, if counted, would hold the depth at 1.
    const XMLCase cases[] = {
        {"flat", head + "<array><string>a</string><dict/></array>" + tail, MVXMLNesting::Within},
        {"at the limit", head + repeated("<array>", 4) + repeated("</array>", 4) + tail, MVXMLNesting::Within},
        {"past the limit", head + repeated("<dict>", 5) + tail, MVXMLNesting::TooDeep},
        {"empty containers do not nest", head + "<array>" + repeated("<array/><dict />", 50) + "</array>" + tail,
            MVXMLNesting::Within},
        {"blanks inside the tag", head + repeated("<array\t\n>", 5) + tail, MVXMLNesting::TooDeep},
        {"attributes still open", head + repeated("<array x=\"/>\">", 5) + tail, MVXMLNesting::TooDeep},
        {"inside a comment", head + "<!-- " + repeated("<array>", 50) + " -->" + tail, MVXMLNesting::Within},
        {"inside CDATA", head + "<string><![CDATA[" + repeated("<dict>", 50) + "]]></string>" + tail,
            MVXMLNesting::Within},
        {"inside an instruction", head + "<?x " + repeated("<array>", 50) + " ?>" + tail, MVXMLNesting::Within},
        {"closers hidden in comments", head + repeated("<array><!-- </array> -->", 5) + tail, MVXMLNesting::TooDeep},
        {"the public document type", MVTest::deeplyNestedXMLPropertyList(3), MVXMLNesting::Within},
        {"an internal subset", "<!DOCTYPE plist [ <!ENTITY a \"b\"> ]>" + head + tail, MVXMLNesting::Unclear},
        {"a less-than inside a tag", head + "<plist a=\"</array>\">" + tail, MVXMLNesting::Unclear},
        {"more closers than openers", head + "<array></array></array>" + tail, MVXMLNesting::Unclear},
        {"other names are no containers", head + repeated("<arrays>", 50) + tail, MVXMLNesting::Within},
        {"200000 levels", MVTest::deeplyNestedXMLPropertyList(200000), MVXMLNesting::TooDeep},
    };
    for (const XMLCase& c : cases) {
        EXPECT_EQ(MVXMLPropertyListNesting(c.text, 4), c.expected) << c.name;
    }
}

TEST(MVNestingDepth, DeepXMLPropertyListIsRefusedWithoutBuildingItsTree)
{
    const std::string text = MVTest::deeplyNestedXMLPropertyList(200000);
    const MVResult<MVValue> parsed = MVPlist::parse(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().domain, MVPlistErrorDomain);
    EXPECT_EQ(parsed.error().code, MVPlistErrorTooDeep);

    // Unclosed, as a truncated file would be: the parser's own clean-up must not see it either.
    const std::string unclosed = text.substr(0, text.size() / 2);
    // This has to be the depth error too, not one about missing end tags, so depth is judged
    // before the missing end is noticed.
    const MVResult<MVValue> truncated
        = MVPlist::parse(reinterpret_cast<const uint8_t*>(unclosed.data()), unclosed.size());
    ASSERT_FALSE(truncated);
    EXPECT_EQ(truncated.error().code, MVPlistErrorTooDeep);

    // What a real file nests still reads.
    const std::string shallow = MVTest::deeplyNestedXMLPropertyList(100);
    EXPECT_TRUE(MVPlist::parse(reinterpret_cast<const uint8_t*>(shallow.data()), shallow.size()));
}

} // namespace

/*
 * Checks the routing functions one by one, mostly with tables of inputs and expected results. A
 * matrix maps a role key to a list of output channels numbered from 1, and an empty list, meaning
 * routed nowhere, differs from a missing entry. In use, a context turns the source's labels and
 * the chosen layout into effective roles, matrix rows and an identifier to store under. A stored
 * matrix is normalised against those rows or replaced by a default, and source roles still without
 * an entry are added last.
 */
#include <gtest/gtest.h>

#include "media/MVMultichannelRoutingMatrix.h"

namespace {

using Keys = std::vector<std::string>;
using Matrix = MVMultichannelRoutingMatrix;

const Keys kFiveOne{"L", "R", "C", "LFE", "LS", "RS"};

} // namespace

TEST(MVMultichannelRoutingMatrix, NamespaceIdentifiersAndComponents)
{
    // Identifiers are trimmed and lowercased, and runs of separators in a roles name shrink to one
    // hyphen. A roles prefix with nothing after it, or a name that is neither a known layout nor a
    // roles name, gives an empty string.
    const std::pair<const char*, const char*> identifiers[] = {
        {" ROLES-L-R ", "roles-l-r"},
        {"roles-l_r", "roles-l-r"},
        {" 5.1 ", "5.1"},
        {"STEREO", "stereo"},
        {"roles-", ""},
        {"roles---", ""},
        {"custom", ""},
        {"", ""},
        {"\n roles-L--R- ", "roles-l-r"},
    };
    for (const auto& [value, expected] : identifiers) {
        EXPECT_EQ(MVNormalizedMultichannelRoutingMatrixNamespaceIdentifier(value), expected) << value;
    }
    // The space, slash and space form one run of separators and so become a single hyphen.
    EXPECT_EQ(MVNormalizedRoutingMatrixNamespaceComponent("L / R"), "l-r");
    EXPECT_EQ(MVNormalizedRoutingMatrixNamespaceComponent("--LS--"), "ls");
    EXPECT_EQ(MVNormalizedRoutingMatrixNamespaceComponent("  "), "");
    EXPECT_EQ(MVNormalizedRoutingMatrixNamespaceComponent("Ä b"), "b") << "a non-ASCII letter is a separator";
    EXPECT_EQ(MVRoutingMatrixGenericNamespaceIdentifierForRoleKeys({"L", "R", "C", "LFE", "LRS", "RRS", "LTF", "RTF"}),
        "roles-l-r-c-lfe-lrs-rrs-ltf-rtf");
    // Keys that reduce to nothing are left out, and with none remaining the result is empty rather
    // than a bare prefix.
    EXPECT_EQ(MVRoutingMatrixGenericNamespaceIdentifierForRoleKeys({" ", "--"}), "");
    EXPECT_EQ(MVRoutingMatrixGenericNamespaceIdentifierForRoleKeys({"L", "L"}), "roles-l-l") << "duplicates are kept";
}

TEST(MVMultichannelRoutingMatrix, PreferredRoutingLayoutOfASource)
{
    // A recognised layout choice wins over the source's own shape, whether it has fewer channels
    // than the source or more. The mono source below is the exception and stays mono.
    EXPECT_EQ(MVPreferredRoutingLayoutIdentifierForSourceRoleKeys(kFiveOne, "stereo"), "stereo");
    EXPECT_EQ(MVPreferredRoutingLayoutIdentifierForSourceRoleKeys({"L", "R"}, "5.1"), "5.1");
    EXPECT_EQ(MVPreferredRoutingLayoutIdentifierForSourceRoleKeys({"M"}, "5.1"), "mono");
    // An unknown choice falls back to the layout read from the source's labels, where back
    // channels count as the surrounds of 5.1.
    EXPECT_EQ(
        MVPreferredRoutingLayoutIdentifierForSourceRoleKeys({"FL", "FR", "FC", "LFE", "BL", "BR"}, "nonsense"), "5.1");
    // A source with height channels that do not match the chosen layout gets no preset. Its
    // context then takes an identifier built from its own roles, as the 5.1.4 case in the next
    // test shows.
    EXPECT_EQ(MVPreferredRoutingLayoutIdentifierForSourceRoleKeys(
                  {"L", "R", "C", "LFE", "LRS", "RRS", "LTF", "RTF"}, "5.1.4"),
        "");
    EXPECT_EQ(MVPreferredRoutingLayoutIdentifierForSourceRoleKeys({}, "stereo"), "");
}

TEST(MVMultichannelRoutingMatrix, MatrixContexts)
{
    // The first four fields are the arguments, and the rest are what the context should report.
    // When no context is expected, the last three are left empty and not compared.
    struct Case {
        Keys source;
        size_t count;
        const char* layout;
        const char* standard;
        bool exists;
        Keys effective;
        Keys rows;
        const char* identifier;
    };
    // Effective roles describe the source, while rows come from the layout in the order the
    // standard sets: for 5.1, "itu" gives L, R, C, LFE, LS, RS and "smpte" gives L, C, R, LS, RS,
    // LFE. An unknown standard gives the same rows as "itu". Six unlabelled channels take their
    // roles from a layout of the same size, but under "stereo" there is nothing to name them by,
    // so no context exists. Eight numbered channels keep their own names as rows.
    const Case cases[] = {
        {kFiveOne, 6, "stereo", "itu", true, kFiveOne, {"L", "R"}, "stereo"},
        {{"L", "R"}, 2, "5.1", "itu", true, {"L", "R"}, {"L", "R", "C", "LFE", "LS", "RS"}, "5.1"},
        {{"L", "R"}, 2, "5.1", "smpte", true, {"L", "R"}, {"L", "C", "R", "LS", "RS", "LFE"}, "5.1"},
        {{"L", "R"}, 0, " 5.1 ", "unknown", true, {"L", "R"}, {"L", "R", "C", "LFE", "LS", "RS"}, "5.1"},
        {{"M"}, 1, "5.1", "itu", true, {"M"}, {"M"}, "mono"},
        {{"L", "R", "C", "LFE", "LRS", "RRS", "LTF", "RTF"}, 8, "5.1.4", "itu", true,
            {"L", "R", "C", "LFE", "LRS", "RRS", "LTF", "RTF"}, {"L", "R", "C", "LFE", "LRS", "RRS", "LTF", "RTF"},
            "roles-l-r-c-lfe-lrs-rrs-ltf-rtf"},
        {{"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8"}, 8, "7.1", "itu", true,
            {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8"},
            {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8"}, "roles-ch1-ch2-ch3-ch4-ch5-ch6-ch7-ch8"},
        {{"CH1", "CH2"}, 2, "stereo", "itu", true, {"L", "R"}, {"L", "R"}, "stereo"},
        {{"", "", "", "", "", ""}, 6, "5.1", "itu", true, {"L", "C", "R", "LFE", "LS", "RS"},
            {"L", "R", "C", "LFE", "LS", "RS"}, "5.1"},
        {{"", "", "", "", "", ""}, 6, "stereo", "itu", false, {}, {}, ""},
        {{}, 0, "stereo", "itu", false, {}, {}, ""},
        // A 5.1 file labelled with back channels is treated as 5.1.
        {{"FL", "FR", "FC", "LFE", "BL", "BR"}, 6, "5.1", "itu", true, kFiveOne, {"L", "R", "C", "LFE", "LS", "RS"},
            "5.1"},
    };
    for (const Case& c : cases) {
        const MVMultichannelMatrixContextPtr context
            = MVMultichannelMatrixContextForSourceRoleKeys(c.source, c.count, c.layout, c.standard);
        // Stopping on a mismatch keeps the accessors below from being called on a null context.
        ASSERT_EQ(context != nullptr, c.exists) << c.layout << " " << c.source.size();
        if (!context) {
            continue;
        }
        EXPECT_EQ(context->effectiveSourceRoleKeys(), c.effective) << c.layout;
        EXPECT_EQ(context->matrixRowRoleKeys(), c.rows) << c.layout;
        EXPECT_EQ(context->layoutIdentifier(), c.identifier) << c.layout;
    }
}

TEST(MVMultichannelRoutingMatrix, LookupKeys)
{
    EXPECT_EQ(MVRoutingMatrixLookupRoleKeysForSourceRoleKeys(kFiveOne, 6, "stereo", "itu"), kFiveOne);
    // The side labels SL and SR are rewritten to LS and RS, the names the matrix rows use.
    EXPECT_EQ(MVRoutingMatrixLookupRoleKeysForSourceRoleKeys({"SL", "SR"}, 2, "stereo", "itu"), (Keys{"LS", "RS"}));
    // Lookup keys come from the source's own labels; the player passes the context's effective
    // roles to read a generic stereo pair as L, R.
    EXPECT_EQ(MVRoutingMatrixLookupRoleKeysForSourceRoleKeys({"CH1", "CH2"}, 2, "stereo", "itu"), (Keys{"CH1", "CH2"}));
    EXPECT_EQ(MVRoutingMatrixLookupRoleKeysForSourceRoleKeys({"L", "R"}, 2, "stereo", "itu"), (Keys{"L", "R"}));
    EXPECT_EQ(MVRoutingMatrixLookupRoleKeysForSourceRoleKeys({"L", ""}, 2, "stereo", "itu"), Keys{})
        << "an unlabelled channel leaves too few keys";
    EXPECT_EQ(MVRoutingMatrixLookupRoleKeysForSourceRoleKeys({"CH1", "CH2", "CH3"}, 3, "stereo", "itu"),
        (Keys{"CH1", "CH2", "CH3"}));
    // The keys must match the channel count exactly in number: one label for two channels gives
    // none, and so does a count of zero.
    EXPECT_TRUE(MVRoutingMatrixLookupRoleKeysForSourceRoleKeys({"L"}, 2, "stereo", "itu").empty());
    EXPECT_TRUE(MVRoutingMatrixLookupRoleKeysForSourceRoleKeys(kFiveOne, 0, "stereo", "itu").empty());
}

TEST(MVMultichannelRoutingMatrix, NormalisationAgainstSourceAndDevice)
{
    // FL is read as L. Of its channels, 1 stays, the text "2" is read as a number, 0 and 9 fall
    // outside 1 to 8, and the second 1 is a duplicate, which leaves 1 and 2.
    const MVValue stored(MVValue::Dictionary{{"FL", MVValue(MVValue::Array{1, "2", 0, 9, 1})}});
    std::optional<Matrix> matrix = MVNormalizedMultichannelRoutingMatrix(stored, {"L", "R"}, 8);
    ASSERT_TRUE(matrix.has_value());
    EXPECT_EQ(*matrix, (Matrix{{"L", {1, 2}}}));

    matrix = MVNormalizedMultichannelRoutingMatrix(
        MVValue(MVValue::Dictionary{{"LRS", MVValue(MVValue::Array{5})}}), kFiveOne, 6);
    ASSERT_TRUE(matrix.has_value());
    EXPECT_EQ(*matrix, (Matrix{{"LS", {5}}})) << "a back pair entry lands on a side-pair source";

    // When no stored key matches a row, the result is no matrix at all rather than an empty one,
    // so the caller can turn to the default. The same goes for a value that is not a dictionary,
    // for a device without channels and for an empty list of rows.
    EXPECT_FALSE(MVNormalizedMultichannelRoutingMatrix(
        MVValue(MVValue::Dictionary{{"LTF", MVValue(MVValue::Array{1})}}), {"L", "R"}, 2));
    EXPECT_FALSE(MVNormalizedMultichannelRoutingMatrix(MVValue(MVValue::Array{}), {"L", "R"}, 2));
    EXPECT_FALSE(MVNormalizedMultichannelRoutingMatrix(stored, {"L", "R"}, 0));
    EXPECT_FALSE(MVNormalizedMultichannelRoutingMatrix(stored, {}, 2));

    // On four channels, "  3x" is read as 3, 7 is out of range, 2.9 is cut to 2 and true counts as
    // 1, while the nested array and "abc" yield nothing. The stored order is kept, giving 3, 2, 1.
    // A value that is not a list is treated as routed nowhere.
    matrix = MVNormalizedMultichannelRoutingMatrix(
        MVValue(MVValue::Dictionary{
            {"l", MVValue(MVValue::Array{"  3x", 7, 2.9, true, MVValue::Array{}, "abc"})},
            {"R", MVValue("not a list")},
            {"C", MVValue(MVValue::Array{})},
            {"LS", MVValue(MVValue::Array{5, 6})},
        }),
        {"L", "R", "C", "LFE", "LS", "RS"}, 4);
    ASSERT_TRUE(matrix.has_value());
    EXPECT_EQ(*matrix, (Matrix{{"L", {3, 2, 1}}, {"R", {}}, {"C", {}}}))
        << "rows stored as routed nowhere stay; a row routed only past the device's channels is left to the default";
    // Channel 9 does not exist on a pair, and dropping that one row leaves nothing to use.
    EXPECT_FALSE(MVNormalizedMultichannelRoutingMatrix(
        MVValue(MVValue::Dictionary{{"L", MVValue(MVValue::Array{9})}}), {"L", "R"}, 2));
}

TEST(MVMultichannelRoutingMatrix, DefaultMatrices)
{
    struct Case {
        Keys rows;
        Keys device;
        size_t count;
        Matrix expected;
    };
    // A row goes to the device channel with the same role where there is one, so L and R on a
    // device ordered R, L become 2 and 1. With as many channels as rows, the others are placed one
    // by one: C and LFE on a pair take 1 and 2. M spreads over both sides even when the pair has
    // no labels, and on a single channel everything shares channel 1. No rows or no channels give
    // an empty matrix.
    const Case cases[] = {
        {{"L", "R"}, kFiveOne, 6, {{"L", {1}}, {"R", {2}}}},
        {{"L", "R"}, {"R", "L"}, 2, {{"L", {2}}, {"R", {1}}}},
        {{"M"}, {"L", "R"}, 2, {{"M", {1, 2}}}},
        {{"C", "LFE"}, {"L", "R"}, 2, {{"C", {1}}, {"LFE", {2}}}},
        {{"L", "C"}, {"L", "R"}, 2, {{"L", {1}}, {"C", {2}}}},
        {{"M"}, {"", ""}, 2, {{"M", {1, 2}}}},
        {{"L", "R"}, {}, 0, {}},
        {{}, {"L", "R"}, 2, {}},
        {kFiveOne, {"L"}, 1, {{"L", {1}}, {"R", {1}}, {"C", {1}}, {"LFE", {1}}, {"LS", {1}}, {"RS", {1}}}},
        {{"L", "R"}, {"L"}, 1, {{"L", {1}}, {"R", {1}}}},
        {kFiveOne, kFiveOne, 6, {{"L", {1}}, {"R", {2}}, {"C", {3}}, {"LFE", {4}}, {"LS", {5}}, {"RS", {6}}}},
        // More rows than device channels: the first rows one by one, the rest folded by role
        // (the centre and LFE to both sides, each surround to its own side).
        {kFiveOne, {"L", "R"}, 2, {{"L", {1}}, {"R", {2}}, {"C", {1, 2}}, {"LFE", {1, 2}}, {"LS", {1}}, {"RS", {2}}}},
        {{"CH1", "CH2", "CH3"}, {"", ""}, 2, {{"CH1", {1}}, {"CH2", {2}}, {"CH3", {1, 2}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVDefaultMultichannelRoutingMatrix(c.rows, c.device, c.count), c.expected)
            << c.rows.size() << " rows on " << c.count;
    }
}

TEST(MVMultichannelRoutingMatrix, UnmatchedSourceRolesAreRoutedByRoleAndSide)
{
    // The stereo rows of a 5.1 source routed as "stereo" (the user swapped the pair).
    const Matrix rows{{"L", {2}}, {"R", {1}}};
    // Added roles follow the routes L and R already have, not the device's own order. With the
    // pair swapped, LS goes to 2 with L, RS goes to 1 with R, and C and LFE take both as 2, 1.
    const Matrix completed = MVRoutingMatrixRoutingUnmatchedSourceRoles(rows, kFiveOne, {"L", "R"}, 2);
    EXPECT_EQ(completed, (Matrix{{"L", {2}}, {"R", {1}}, {"C", {2, 1}}, {"LFE", {2, 1}}, {"LS", {2}}, {"RS", {1}}}));

    // A row the user routed nowhere stays silent; a role the device carries goes there.
    const Matrix muted{{"L", {1}}, {"R", {2}}, {"C", {}}};
    // The empty entry for C counts as a choice and is not filled in, although the device has a C
    // channel. LFE has no entry and goes to its own channel, 4, while LS and RS join L and R.
    EXPECT_EQ(MVRoutingMatrixRoutingUnmatchedSourceRoles(muted, kFiveOne, {"L", "R", "C", "LFE"}, 4),
        (Matrix{{"L", {1}}, {"R", {2}}, {"C", {}}, {"LFE", {4}}, {"LS", {1}}, {"RS", {2}}}));
    // With no entries to follow, the role is still placed on the device channel that carries it.
    EXPECT_EQ(MVRoutingMatrixRoutingUnmatchedSourceRoles({}, {"M"}, {"M"}, 1), (Matrix{{"M", {1}}}));
    // A device without channels has nowhere to send the missing roles, so the rows come back
    // unchanged.
    EXPECT_EQ(MVRoutingMatrixRoutingUnmatchedSourceRoles(rows, kFiveOne, {}, 0), rows);
}

/*
 * Checks how tag texts become label numbers, from a single string up to a file on disk. The first
 * test feeds plain strings to the parsers, the second feeds property list bytes to the decoder,
 * and the third stores both kinds of tag attribute on a temporary file and reads the labels back
 * through its URL. One helper has Python build the property list bytes, the other writes bytes as
 * an attribute. The steps of the last test build on the attributes left by earlier steps, so their
 * order matters.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/xattr.h>

#include "foundation/MVFinderTags.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A property list of the given tag texts, written by Python's plistlib (the reference writer).
MVValue::Data plistOfTags(const fs::path& folder, const std::string& pythonList, const std::string& format)
{
    // A second list of the same format overwrites the first file in the folder; earlier results
    // are unaffected because their bytes were already read into memory.
    const fs::path out = folder / ("tags-" + format + ".plist");
    // The list is pasted in as Python source and must be a valid Python literal. The path travels
    // as sys.argv[1], so it needs no quoting.
    const MVTest::ProcessResult result = MVTest::runProcess({"/usr/bin/python3", "-c",
        "import plistlib,sys; open(sys.argv[1],'wb').write(plistlib.dumps(" + pythonList + ", fmt=plistlib.FMT_"
            + format + "))",
        out.string()});
    // A fatal ASSERT cannot be used here, because it needs a function that returns void.
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    return MVTest::readFileBytes(out);
}

bool setAttribute(const fs::path& file, const char* name, const MVValue::Data& bytes)
{
    // Flags of 0 create the attribute or replace an existing one; the last test relies on
    // replacing. On failure errno still holds the reason for the caller's skip message.
    return ::setxattr(file.c_str(), name, bytes.data(), bytes.size(), 0) == 0;
}

} // namespace

TEST(MVFinderTags, TagTextsGiveLabelNumbers)
{
    // The number comes from the last line of the tag: "a\nb\n2" gives 2, and "3" is its own last
    // line. Leading blanks and trailing text are tolerated, while 0, 9 and -4 give no label.
    const struct {
        const char* tag;
        std::optional<int> label;
    } cases[] = {
        {"Red\n6", 6},
        {"Work", std::nullopt},
        {"Custom\n9", std::nullopt},
        {"3", 3},
        {"  7", 7},
        {"a\nb\n2", 2},
        {"Red\n6x", 6},
        {"", std::nullopt},
        {"-4", std::nullopt},
        {"Zero\n0", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MVFinderParsedLabelNumberFromTagString(c.tag), c.label) << c.tag;
    }
    // Names and numbers mix, and repeats keep their first place: Red gives 6, blue 4, "Red\n6" and
    // 4 add nothing new, grey gives 1.
    EXPECT_EQ(MVFinderLabelNumbersFromXDGTags("Red, Work,blue,Red\n6,4,grey"), (std::vector<int>{6, 4, 1}));
    EXPECT_TRUE(MVFinderLabelNumbersFromXDGTags("").empty());
}

TEST(MVFinderTags, PropertyListsOfTagsDecodeInOrderWithoutDuplicates)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("tags");
    // The doubled backslash reaches Python as \n, which Python then turns into the newline inside
    // the tag.
    const std::string tags = "['Red\\n6', 'Work', 'Blue\\n4', 'Red\\n6']";
    EXPECT_EQ(MVFinderDecodedLabelNumbersFromExtendedAttributeData(plistOfTags(folder, tags, "BINARY")),
        (std::vector<int>{6, 4}));
    EXPECT_EQ(MVFinderDecodedLabelNumbersFromExtendedAttributeData(plistOfTags(folder, tags, "XML")),
        (std::vector<int>{6, 4}));
    // A readable array without labels gives an empty list, not nullopt. The integer 3 is passed
    // over, although the text "3" would be label 3.
    EXPECT_EQ(MVFinderDecodedLabelNumbersFromExtendedAttributeData(plistOfTags(folder, "['Work', 3, '']", "BINARY")),
        std::vector<int>{});
    // Not an array, not a property list, truncated, empty: none.
    EXPECT_FALSE(MVFinderDecodedLabelNumbersFromExtendedAttributeData(plistOfTags(folder, "{'a': 'Red\\n6'}", "BINARY"))
                     .has_value());
    const std::string garbage = "not a property list";
    EXPECT_FALSE(MVFinderDecodedLabelNumbersFromExtendedAttributeData(MVValue::Data(garbage.begin(), garbage.end()))
                     .has_value());
    MVValue::Data truncated = plistOfTags(folder, tags, "BINARY");
    // A binary property list keeps its trailer at the end, so half of the bytes lack what is
    // needed to find the objects.
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(MVFinderDecodedLabelNumbersFromExtendedAttributeData(truncated).has_value());
    EXPECT_FALSE(MVFinderDecodedLabelNumbersFromExtendedAttributeData(MVValue::Data{}).has_value());
    EXPECT_FALSE(MVFinderDecodedLabelNumbersFromExtendedAttributeData(std::nullopt).has_value());
}

TEST(MVFinderTags, FilesReportTheirLabelsFromExtendedAttributes)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("tags");
    const fs::path file = folder / "song.flac";
    MVTest::writeFileText(file, "x");
    // Probing with an unrelated attribute turns a file system without support into a skip instead
    // of a row of failures.
    if (!setAttribute(file, "user.morvane.probe", {1})) {
        GTEST_SKIP() << "this file system keeps no user extended attributes (errno " << errno << ")";
    }
    const MVURL url = MVURL::fileURLWithPath(file.string());
    EXPECT_TRUE(MVFinderLabelNumbersForFileURL(url).empty());

    // The freedesktop tags alone.
    const std::string xdg = "Work,Green,Red";
    ASSERT_TRUE(setAttribute(file, MVXDGTagsAttributeName, MVValue::Data(xdg.begin(), xdg.end())));
    EXPECT_EQ(MVFinderLabelNumbersForFileURL(url), (std::vector<int>{2, 6}));

    // The macOS tags, as a copy from macOS carries them, win when they name a label.
    ASSERT_TRUE(setAttribute(file, MVFinderUserTagsAttributeNames[0],
        plistOfTags(folder, "['Red\\n6', 'Work', 'Blue\\n4', 'Red\\n6']", "BINARY")));
    // Green's 2 from the freedesktop tags is absent: the two sources are not merged.
    EXPECT_EQ(MVFinderLabelNumbersForFileURL(url), (std::vector<int>{6, 4}));
    // Garbage there: the freedesktop tags are read instead.
    ASSERT_TRUE(setAttribute(file, MVFinderUserTagsAttributeNames[0], {0xde, 0xad, 0xbe, 0xef}));
    EXPECT_EQ(MVFinderLabelNumbersForFileURL(url), (std::vector<int>{2, 6}));
    ::removexattr(file.c_str(), MVXDGTagsAttributeName);
    // The garbage is still in place, so with the freedesktop tags gone no source is left.
    EXPECT_TRUE(MVFinderLabelNumbersForFileURL(url).empty());

    // Symbolic links are followed.
    ASSERT_TRUE(setAttribute(file, MVXDGTagsAttributeName, {'3'}));
    fs::create_symlink(file, folder / "link.flac");
    EXPECT_EQ(
        MVFinderLabelNumbersForFileURL(MVURL::fileURLWithPath((folder / "link.flac").string())), std::vector<int>{3});

    EXPECT_TRUE(MVFinderLabelNumbersForFileURL(std::nullopt).empty());
    EXPECT_TRUE(MVFinderLabelNumbersForFileURL(MVURL::fileURLWithPath((folder / "missing.flac").string())).empty());
    EXPECT_TRUE(MVFinderLabelNumbersForFileURL(MVURL::URLWithString("https://example.com/song.flac")).empty());
}

/*
 * Checks how URLs are built from paths and from strings, and how paths are standardized and split.
 * A URL made from a path carries a folder mark beside the path, which shows in its string form and
 * counts in comparisons. A parsed string may give no URL at all, so results are optional and must
 * be tested before use.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/MVURL.h"

TEST(MVURL, FileURLsKeepTheirPathAndFolderMark)
{
    const MVURL file = MVURL::fileURLWithPath("/Music/a b#1.flac");
    EXPECT_TRUE(file.isFileURL());
    EXPECT_EQ(file.path(), "/Music/a b#1.flac");
    EXPECT_FALSE(file.hasDirectoryPath());
    // The space and the # are percent-encoded; a bare # would start a fragment and cut the path
    // short when the string is parsed again.
    EXPECT_EQ(file.absoluteString(), "file:///Music/a%20b%231.flac");
    EXPECT_EQ(file.lastPathComponent(), "a b#1.flac");
    EXPECT_EQ(file.pathExtension(), "flac");
    EXPECT_EQ(MVURL::URLWithString(file.absoluteString())->path(), file.path());

    // The trailing slash marks a folder even though the argument says false. The mark then shows
    // in the string form, while path() drops the slash.
    const MVURL folder = MVURL::fileURLWithPath("/Music/", false);
    EXPECT_TRUE(folder.hasDirectoryPath());
    EXPECT_EQ(folder.path(), "/Music");
    EXPECT_EQ(folder.absoluteString(), "file:///Music/");
    // Both have the path /Music and differ in the folder mark, which is enough to make them
    // unequal.
    EXPECT_FALSE(folder == MVURL::fileURLWithPath("/Music"));
    EXPECT_EQ(folder.URLByAppendingPathComponent("x.wav", false).path(), "/Music/x.wav");
    EXPECT_EQ(folder.URLByDeletingLastPathComponent().path(), "/");
    EXPECT_EQ(MVURL::fileURLWithPath("/").lastPathComponent(), "/");
    // A dot at the start of a name makes a hidden file and does not begin an extension.
    EXPECT_EQ(MVURL::fileURLWithPath("/a/.hidden").pathExtension(), "");

    // A relative path is made absolute against the current directory.
    EXPECT_EQ(MVURL::fileURLWithPath("rel/x").path(), (std::filesystem::current_path() / "rel/x").string());
}

TEST(MVURL, StandardizingRemovesDotsAndDoubledSeparators)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a//b/./c/", "/a/b/c"},
        {"/a/b/../c", "/a/c"},
        {"/../a", "/a"},
        {"/", "/"},
        {"a/../../b", "../b"},
        {"/a/b/..", "/a"},
        {"//x", "/x"},
    };
    // An absolute path cannot climb above the root, so /../a gives /a. A relative one keeps what
    // it cannot cancel: in a/../../b the first .. removes a, and the second stays as ../b.
    for (const auto& testCase : cases) {
        EXPECT_EQ(MVStandardizedPath(testCase.in), testCase.out) << testCase.in;
    }
    EXPECT_EQ(MVURL::fileURLWithPath("/Containers/x/../y/file").URLByStandardizingPath().path(), "/Containers/y/file");
    // The root counts as a component of its own, while doubled and trailing separators add none.
    EXPECT_EQ(MVPathComponents("/a//b/"), (std::vector<std::string>{"/", "a", "b"}));
}

TEST(MVURL, OtherURLsAreParsedButNotFiles)
{
    const std::optional<MVURL> web = MVURL::URLWithString("https://example.com/a%20b/c.mp3?x=1#f");
    ASSERT_TRUE(web.has_value());
    EXPECT_FALSE(web->isFileURL());
    EXPECT_EQ(web->scheme(), "https");
    // path() is decoded and leaves out the query and fragment; absoluteString() keeps the text as
    // it was given.
    EXPECT_EQ(web->path(), "/a b/c.mp3");
    EXPECT_EQ(web->absoluteString(), "https://example.com/a%20b/c.mp3?x=1#f");
    EXPECT_EQ(MVURL::URLWithString("https://example.com")->path(), "");
    // A URL with a host and nothing after it has a path that is empty, which differs from mailto,
    // where there is no path at all.
    EXPECT_TRUE(MVURL::URLWithString("https://example.com")->hasPath());
    EXPECT_FALSE(MVURL::URLWithString("mailto:someone@example.com")->hasPath());
    EXPECT_FALSE(MVURL::URLWithString("no scheme").has_value());
    EXPECT_FALSE(MVURL::URLWithString("/just/a/path").has_value());
    // An encoded null byte would end the path early in C file calls, so the whole URL is refused.
    EXPECT_FALSE(MVURL::URLWithString("file:///a%00b").has_value());
    EXPECT_TRUE(MVURL::URLWithString("FILE:///x")->isFileURL());
}

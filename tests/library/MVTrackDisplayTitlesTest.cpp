/*
 * Checks how a track's display title is worked out from its raw title and file URL. A leading
 * artist part is cut off where the title matches or begins with the file name, or where there is
 * no URL to compare with; other titles stay whole. The tests start with pairs of title and file
 * name, go down to the collapsing, letter and placeholder helpers, and end with whole playlist
 * items. Only the item test writes to disk; the others build their URLs from plain strings.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "library/MVPlaylistItem.h"
#include "library/MVTrackDisplayTitles.h"
#include "support/MVTestSupport.h"

namespace {

// Puts the name under a fixed folder that need not exist, since nothing is written there. A null
// name gives no URL, which the cases use for a title without a file.
std::optional<MVURL> urlFor(const char* fileName)
{
    if (fileName == nullptr) {
        return std::nullopt;
    }
    return MVURL::fileURLWithPath(std::string("/Music/") + fileName);
}

} // namespace

TEST(MVTrackDisplayTitles, WorkedExamples)
{
    EXPECT_EQ(MVTrackDisplayTitleForFileURL(urlFor("Artist - Title.wav")), "Title");

    struct Case {
        const char* rawTitle;
        const char* fileName;
        const char* expected;
    };
    const Case cases[] = {
        {"Artist - Title.wav", "Artist - Title.wav", "Title"},
        {"Artist - Title", "Artist - Title.wav", "Title"},
        {"Artist - Title.wav (take 2)", "Artist - Title.wav", "Title (take 2)"},
        {"Some Other Title - Live", "Artist - Title.wav", "Some Other Title - Live"},
        {"A - B - C", "A - B - C.flac", "C"},
        {"A - B \u2013 C", "A - B \u2013 C.mp3", "C"},
        {"Band \u2013 Song", "Band \u2013 Song.m4a", "Song"},
        {"01 - Intro", "01 - Intro.wav", "01 - Intro"},
        {"Artist - 1999", "Artist - 1999.wav", "1999"},
        {"Artist - ???", "Artist - ???.wav", "Artist - ???"},
        {"Artist - Song - !!", "Artist - Song - !!.wav", "Artist - Song - !!"},
        {"Artist-Title", "Artist-Title.wav", "Artist-Title"},
        {"Artist - Song.mp3", nullptr, "Song"},
        {nullptr, "x.wav", ""},
        // Further cases: the em dash, dashes that never split, a mark counts as a letter.
        {"Band \u2014 Song", "Band \u2014 Song.aif", "Song"},
        {"Band \u2012 Song", "Band \u2012 Song.aif", "Band \u2012 Song"},
        {"Band \u2212 Song", "Band \u2212 Song.aif", "Band \u2212 Song"},
        {"\u0301 - Song", "\u0301 - Song.wav", "Song"},
        {"Mr. Smith - Song", nullptr, "Song"},
        {".wav", ".wav", ".wav"},
    };
    for (const Case& c : cases) {
        // A null raw title must become nullopt here, because building a std::string from a null
        // pointer is undefined behaviour.
        const std::optional<std::string> raw = c.rawTitle ? std::optional<std::string>(c.rawTitle) : std::nullopt;
        EXPECT_EQ(MVTrackDisplayTitleForRawTitle(raw, urlFor(c.fileName)), c.expected)
            << (c.rawTitle ? c.rawTitle : "(none)") << " / " << (c.fileName ? c.fileName : "(no URL)");
    }
}

TEST(MVTrackDisplayTitles, CollapsingAndLetters)
{
    // A missing string and an empty one both collapse to an empty string.
    EXPECT_EQ(MVTrackDisplayFormatterCollapsedFilenameArtistPrefix(std::nullopt), "");
    EXPECT_EQ(MVTrackDisplayFormatterCollapsedFilenameArtistPrefix(std::string()), "");
    // Extra spaces around the title part are trimmed, so the two before and after "B" do not
    // survive.
    EXPECT_EQ(MVTrackDisplayFormatterCollapsedFilenameArtistPrefix(std::string("A -  B  ")), "B");
    // The last hyphen separator is not acceptable; the en dash further left still is.
    EXPECT_EQ(MVTrackDisplayFormatterCollapsedFilenameArtistPrefix(std::string("A \u2013 B - !!")), "B - !!");
    // The digits do not count, so the accented letter alone decides this one; the next line shows
    // that letters outside the Latin script count too.
    EXPECT_TRUE(MVTrackDisplayFormatterStringContainsLetter(std::string("12\u00e9")));
    EXPECT_TRUE(MVTrackDisplayFormatterStringContainsLetter(std::string("\u4e2d")));
    EXPECT_FALSE(MVTrackDisplayFormatterStringContainsLetter(std::string("12 ?!")));
    EXPECT_FALSE(MVTrackDisplayFormatterStringContainsLetter(std::nullopt));
}

TEST(MVTrackDisplayTitles, PlaceholderAndColdLaunchTitles)
{
    const std::optional<MVURL> url = urlFor("Artist - Title.wav");
    EXPECT_TRUE(MVTrackTitleLooksLikeFilenamePlaceholder(std::string("Artist - Title"), url));
    EXPECT_TRUE(MVTrackTitleLooksLikeFilenamePlaceholder(std::string("Artist - Title.wav"), url));
    // The comparison with the file name is case-sensitive, so a title that differs only in case is
    // not a placeholder.
    EXPECT_FALSE(MVTrackTitleLooksLikeFilenamePlaceholder(std::string("artist - title"), url));
    // Without a URL there is no file name to compare with, so the answer is false even for a title
    // shaped like one.
    EXPECT_FALSE(MVTrackTitleLooksLikeFilenamePlaceholder(std::string("Artist - Title"), std::nullopt));
    EXPECT_FALSE(MVTrackTitleLooksLikeFilenamePlaceholder(std::string(), url));

    EXPECT_EQ(MVTrackColdLaunchDisplayTitleForFileURL(urlFor("A - B - C.wav")), "C");
    EXPECT_EQ(MVTrackColdLaunchDisplayTitleForFileURL(std::nullopt), "");
    EXPECT_EQ(MVTrackDisplayTitleForFileURL(std::nullopt), "");
}

TEST(MVTrackDisplayTitles, ItemTitles)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-titles");
    const std::filesystem::path file = folder / "Artist - Title.wav";
    // Two bytes hold no usable tags, so the titles below can come only from the string passed to
    // each item and from the file name.
    MVTest::writeFileBytes(file, {1, 2});
    const MVURL url = MVURL::fileURLWithPath(file.string());

    EXPECT_EQ(MVTrackDisplayTitleForPlaylistItem(MVPlaylistItemPtr()), "");
    EXPECT_EQ(MVTrackDisplayTitleForPlaylistItem(
                  MVPlaylistItem::createWithFileURL(url, "Artist - Title", 1, true, std::nullopt)),
        "Title");
    // A real metadata title that only looks like "Artist - Title" keeps its artist part.
    EXPECT_EQ(MVTrackDisplayTitleForPlaylistItem(
                  MVPlaylistItem::createWithFileURL(url, "Someone - Something", 1, true, std::nullopt)),
        "Someone - Something");
    // An empty item title falls back to the file name, which is then collapsed like the others.
    EXPECT_EQ(MVTrackDisplayTitleForPlaylistItem(
                  MVPlaylistItem::createWithFileURL(url, std::string(), 1, true, std::nullopt)),
        "Title");
    // A garbled title gives way to the collapsed file name.
    EXPECT_EQ(MVTrackDisplayTitleForPlaylistItem(MVPlaylistItem::createWithFileURL(
                  url, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 1, true, std::nullopt)),
        "Title");
}

/*
 * Checks the lookups that turn a column identifier into a font, content insets and an alignment
 * number. They take nothing but the identifier, so no table is built, and even "other" gets a
 * 12-pixel font.
 */
#include <gtest/gtest.h>

#include "../MVUITestApplication.h"
#include "tracklist/MVTrackDisplayTexts.h"
#include "ui/tracktable/MVTrackCellStyle.h"

TEST(MVTrackCellStyle, FontsAlignmentAndInsets)
{
    // Comes before the first QFont, because Qt's font code needs an application object.
    MVTest::uiTestApplication();
    const QFont sidebar = MVFontForTableColumnIdentifier(MVPlaylistSidebarColumnIdentifier);
    EXPECT_EQ(sidebar.pixelSize(), 13);
    EXPECT_EQ(sidebar.weight(), QFont::DemiBold);
    const QFont recorder = MVFontForTableColumnIdentifier("track-recording-device");
    EXPECT_EQ(recorder.pixelSize(), 11);
    EXPECT_EQ(recorder.weight(), QFont::Medium);
    for (const char* column : {"track-format", "track-quality", "track-duration", "track-timecode"}) {
        const QFont font = MVFontForTableColumnIdentifier(column);
        EXPECT_EQ(font.pixelSize(), 11) << column;
        EXPECT_EQ(font.weight(), QFont::Medium) << column;
        // With equal digit advances, 1:11 and 8:88 take the same width, so figures line up from
        // row to row.
        EXPECT_TRUE(MVFontHasEqualDigitAdvances(font)) << column;
    }
    for (const char* column : {"track-name", "track-artist", "track-notes", "other"}) {
        EXPECT_EQ(MVFontForTableColumnIdentifier(column).pixelSize(), 12) << column;
    }
    // The sidebar's insets differ from those of both track columns below.
    EXPECT_EQ(MVContentInsetsForTableColumnIdentifier(MVPlaylistSidebarColumnIdentifier),
        (MVTrackTextLayoutMetrics{0, 0, 11, 0, 24}));
    EXPECT_EQ(MVContentInsetsForTableColumnIdentifier("track-notes"), (MVTrackTextLayoutMetrics{0, 0, 16, 0, 7}));
    EXPECT_EQ(MVContentInsetsForTableColumnIdentifier("track-artist"), (MVTrackTextLayoutMetrics{2, 0, 6, 0, 6}));
    EXPECT_EQ(MVAlignmentForTableColumnIdentifier("track-notes"), 0);
    EXPECT_EQ(MVAlignmentForTableColumnIdentifier("track-artist"), 2);
}

/*
 * Drives the header widget without showing it: descriptors go in, and the rectangles, indicator
 * opacities and repaint count are read back. Mouse presses and moves are sent straight to the
 * widget, and what it reports is collected as strings, so one comparison checks both the kind and
 * the order of events. Fades run on a stepped clock, which makes every opacity a matter of how far
 * the test has moved the time.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <limits>

#include "../MVSteppedInterfaceClock.h"
#include "../MVUITestApplication.h"
#include "tracklist/MVTrackDisplayTexts.h"
#include "ui/tracktable/MVTrackCellStyle.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"
#include "ui/tracktable/MVTrackColumnLayout.h"

namespace {

const std::vector<std::string> kDefaultColumns = {"track-name", "track-artist", "track-format", "track-sample-rate",
    "track-quality", "track-channels", "track-duration"};
const std::vector<double> kDefaultWidths = {329, 139, 104, 116, 127, 81, 104};

// Lays the columns edge to edge from x 0. Without arguments no column is sorted; otherwise every
// descriptor is given the same sort column and direction and works out whether it is the one
// meant.
std::vector<MVTrackColumnHeaderDescriptor> defaultDescriptors(
    const std::optional<std::string>& sortColumn = std::nullopt, MVTrackSortDirection direction = 0)
{
    std::vector<MVTrackColumnHeaderDescriptor> descriptors;
    double x = 0;
    for (size_t index = 0; index < kDefaultColumns.size(); ++index) {
        descriptors.push_back(MVTrackColumnHeaderDescriptorForColumn(
            kDefaultColumns[index], x, kDefaultWidths[index], sortColumn, direction));
        x += kDefaultWidths[index];
    }
    return descriptors;
}

// Base classes are constructed before members, so the application base comes before the header.
// The order matters because Qt allows no QWidget without an application object.
struct MVTrackColumnHeaderViewTest : ::testing::Test, MVTest::UITestApplicationFirst {
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    MVTrackColumnHeaderView header;
    std::vector<std::string> events;

    MVTrackColumnHeaderViewTest()
    {
        header.setInterfaceClock(clock);
        header.resize(1000, MVTrackColumnHeaderHeight);
        QObject::connect(&header, &MVTrackColumnHeaderView::resizeBegan,
            [this](int64_t divider) { events.push_back("began " + std::to_string(divider)); });
        // Logs the delta asked for but returns half of it, as a resize that was only partly
        // granted would: 20 is logged and 10 returned.
        header.resizeUpdateHandler = [this](int64_t divider, double delta) {
            events.push_back("update " + std::to_string(divider) + " " + std::to_string(int(delta)));
            return std::round(delta / 2);
        };
        QObject::connect(&header, &MVTrackColumnHeaderView::resizeEnded,
            [this](bool didResize) { events.push_back(didResize ? "ended YES" : "ended NO"); });
        QObject::connect(&header, &MVTrackColumnHeaderView::sortRequested,
            [this](const std::string& column) { events.push_back("sort " + column); });
        header.setColumnDescriptors(defaultDescriptors());
    }
};

} // namespace

TEST_F(MVTrackColumnHeaderViewTest, DividersIndicatorsAndRectangles)
{
    EXPECT_EQ(header.height(), 31);
    // Seven columns have six dividers, as none follows the last column, but each has its own sort
    // indicator.
    ASSERT_EQ(header.dividerRects().size(), 6u);
    EXPECT_EQ(header.sortIndicatorOpacities().size(), 7u);
    // Each divider stands at the right edge of its column: 329, then 329 + 139 = 468, and so on.
    const double dividerX[] = {329, 468, 572, 688, 815, 896};
    for (size_t index = 0; index < 6; ++index) {
        EXPECT_EQ(header.dividerRects()[index], QRectF(dividerX[index], 7, 1, 17)) << index;
    }
    // An empty list must also clear the rectangles, or presses could still hit columns that are
    // gone.
    header.setColumnDescriptors({});
    EXPECT_TRUE(header.dividerRects().empty());
    EXPECT_TRUE(header.columnRects().empty());
}

TEST_F(MVTrackColumnHeaderViewTest, NearlyEqualListsCauseNoRepaint)
{
    auto shifted = defaultDescriptors();
    for (auto& descriptor : shifted) {
        // A shift of 0.005 pixels cannot be seen, so the header treats the frames as equal and
        // asks for no repaint.
        descriptor.frame.translate(0.005, 0);
    }
    const uint64_t before = header.repaintRequestCount();
    header.setColumnDescriptors(shifted);
    header.syncColumnLayout();
    EXPECT_EQ(header.repaintRequestCount(), before);
}

TEST_F(MVTrackColumnHeaderViewTest, NewTitlesInTheSameFramesRepaint)
{
    // A language change gives every column a new title and keeps every frame.
    auto renamed = defaultDescriptors();
    for (auto& descriptor : renamed) {
        descriptor.title += " (en)";
    }
    const uint64_t before = header.repaintRequestCount();
    header.setColumnDescriptors(renamed);
    EXPECT_GT(header.repaintRequestCount(), before);
}

TEST_F(MVTrackColumnHeaderViewTest, ColumnGeometryIsSanitised)
{
    // On a header 1000 wide, a frame with a NaN position becomes an empty rectangle at 0. One from
    // 950 to 1150 is cut to a width of 50, one that starts at 1200 is held at the right edge with
    // no width, and a negative width becomes 0. The height comes from the argument, not from the
    // frame.
    std::vector<MVTrackColumnHeaderDescriptor> descriptors(4);
    descriptors[0].frame = QRectF(std::numeric_limits<double>::quiet_NaN(), 0, 50, 0);
    descriptors[1].frame = QRectF(950, 0, 200, 0);
    descriptors[2].frame = QRectF(1200, 0, 30, 0);
    descriptors[3].frame = QRectF(10, 0, -5, 0);
    const auto rects = MVTrackColumnHeaderColumnRects(descriptors, 1000, 31);
    EXPECT_EQ(rects[0], QRectF(0, 0, 0, 31));
    EXPECT_EQ(rects[1], QRectF(950, 0, 50, 31));
    EXPECT_EQ(rects[2], QRectF(1000, 0, 0, 31));
    EXPECT_EQ(rects[3], QRectF(10, 0, 0, 31));
    // A header without width gives no rectangles at all, rather than four empty ones.
    EXPECT_TRUE(MVTrackColumnHeaderColumnRects(descriptors, 0, 31).empty());
}

TEST_F(MVTrackColumnHeaderViewTest, IndicatorsFadeOnTheInterfaceClockAndNarrowColumnsShowNone)
{
    header.setColumnDescriptors(defaultDescriptors(std::string("track-duration"), MVTrackSortDirectionDescending));
    // The last column starts at 896 and is 104 wide. With 8 pixels off each side the bar starts at
    // 904 and is 88 wide, and its two rows end at the bottom edge, 29 + 2 = 31.
    EXPECT_EQ(header.sortIndicatorRects()[6], QRectF(904, 29, 88, 2));
    clock->advance(0.09);
    const double midway = header.sortIndicatorOpacities()[6];
    EXPECT_GT(midway, 0.1);
    EXPECT_LT(midway, 0.9);
    // Reversing mid-way starts from the opacity on screen.
    header.setColumnDescriptors(defaultDescriptors(std::string("track-artist"), MVTrackSortDirectionAscending));
    // One frame later the old indicator may only be as strong as before or weaker. A fade that
    // started again from full opacity would fail here.
    clock->advance(1.0 / 60);
    EXPECT_LE(header.sortIndicatorOpacities()[6], midway + 1e-9);
    // Long enough for both fades to end, so the values can be compared exactly.
    clock->advance(0.3);
    EXPECT_EQ(header.sortIndicatorOpacities()[6], 0);
    EXPECT_EQ(header.sortIndicatorOpacities()[1], 1);
    EXPECT_EQ(header.sortIndicatorRects()[1].y(), 0);

    auto narrow = defaultDescriptors(std::string("track-channels"), MVTrackSortDirectionDescending);
    // A width of 16 is used up by the 8 pixels at each side. No bar fits, and the opacity stays 0
    // although this column is the sorted one.
    narrow[5].frame.setWidth(16);
    header.setColumnDescriptors(narrow);
    clock->advance(0.3);
    EXPECT_EQ(header.sortIndicatorOpacities()[5], 0);
}

TEST_F(MVTrackColumnHeaderViewTest, PressesOnDividersDragAndPressesOnTitlesSort)
{
    // 6 pixels right of divider 0 lies over the artist title: a drag, not a sort.
    QTest::mousePress(&header, Qt::LeftButton, {}, QPoint(335, 15));
    QTest::mouseMove(&header, QPoint(355, 15));
    QTest::mouseRelease(&header, Qt::LeftButton, {}, QPoint(355, 15));
    EXPECT_EQ(events, (std::vector<std::string>{"began 0", "update 0 20", "ended YES"}));

    events.clear();
    // Two pixels right of divider 1. A press and release without a move reports no update and ends
    // with NO, which tells the receiver that nothing was resized.
    QTest::mousePress(&header, Qt::LeftButton, {}, QPoint(470, 15));
    QTest::mouseRelease(&header, Qt::LeftButton, {}, QPoint(470, 15));
    EXPECT_EQ(events, (std::vector<std::string>{"began 1", "ended NO"}));
    EXPECT_FALSE(header.dividerDragActive());

    events.clear();
    // The nearest divider is 44 pixels away, so this is a title. The sort is reported on the
    // press, before any release.
    QTest::mousePress(&header, Qt::LeftButton, {}, QPoint(940, 15));
    EXPECT_EQ(events, std::vector<std::string>{"sort track-duration"});

    events.clear();
    auto shorter = defaultDescriptors();
    // Six columns end at 896, so the press at 960 hits neither a title nor a divider.
    shorter.pop_back();
    header.setColumnDescriptors(shorter);
    QTest::mousePress(&header, Qt::LeftButton, {}, QPoint(960, 15));
    EXPECT_TRUE(events.empty());
}

// Right to left, as the table then places its columns: the title column stands at the right
// edge, each divider at the mirror image of its left-to-right place, and dragging a divider
// leftwards widens the column to its right (the one before it), as dragging rightwards does
// left to right.
TEST_F(MVTrackColumnHeaderViewTest, ARightToLeftHeaderIsMirroredAndHitMirrored)
{
    header.setLayoutDirection(Qt::RightToLeft);
    const double width = header.width();
    // The stored rectangles stay left to right and visualRect() mirrors them: the new x is the
    // width minus the old x minus the rectangle's own width. Column 0 lands at 1000 - 0 - 329 =
    // 671 and its divider at 1000 - 329 - 1 = 670.
    EXPECT_EQ(header.visualRect(header.columnRects()[0]), QRectF(width - 329, 0, 329, 31));
    EXPECT_EQ(header.visualRect(header.dividerRects()[0]), QRectF(width - 330, 7, 1, 17));

    // 6 pixels left of divider 0 lies over the artist title: a drag, 20 pixels to the left.
    const int divider = int(width) - 329;
    QTest::mousePress(&header, Qt::LeftButton, {}, QPoint(divider - 6, 15));
    QTest::mouseMove(&header, QPoint(divider - 26, 15));
    QTest::mouseRelease(&header, Qt::LeftButton, {}, QPoint(divider - 26, 15));
    // The pointer goes from 665 to 645, yet the delta is plus 20. The sign is turned in the
    // header, so the resize handler needs no knowledge of the direction.
    EXPECT_EQ(events, (std::vector<std::string>{"began 0", "update 0 20", "ended YES"}));

    events.clear();
    // Mirrored, x 900 is about 100, inside the title column, and x 60 is about 940, inside the
    // last one.
    QTest::mousePress(&header, Qt::LeftButton, {}, QPoint(int(width) - 100, 15));
    QTest::mousePress(&header, Qt::LeftButton, {}, QPoint(60, 15));
    EXPECT_EQ(events, (std::vector<std::string>{"sort track-name", "sort track-duration"}));
}

TEST_F(MVTrackColumnHeaderViewTest, DescriptorsOfTheCatalogColumns)
{
    const auto name = MVTrackColumnHeaderDescriptorForColumn("track-name", 0, 300, std::nullopt, 0);
    // Five past the rows' title, which keeps clear of the panel's rim.
    EXPECT_EQ(name.insets.left, 16 + MVTrackNameRimClearance + 5);
    EXPECT_EQ(name.alignment, 0);
    const auto notes = MVTrackColumnHeaderDescriptorForColumn("track-notes", 0, 300, std::nullopt, 0);
    // The header's alignment is separate from that of the cells: for the same column,
    // MVAlignmentForTableColumnIdentifier gives 0.
    EXPECT_EQ(notes.alignment, 2);
    EXPECT_EQ(notes.insets.left, 6);
    EXPECT_EQ(notes.insets.right, 6);
    // The direction passed in becomes the indicator state only if the identifier is the sort
    // column; the artist column below gets 0 from the same direction.
    EXPECT_EQ(MVTrackColumnHeaderDescriptorForColumn("track-duration", 0, 80, std::string("track-duration"), 1)
                  .sortIndicatorState,
        1);
    EXPECT_EQ(MVTrackColumnHeaderDescriptorForColumn("track-artist", 0, 80, std::string("track-duration"), 1)
                  .sortIndicatorState,
        0);
}

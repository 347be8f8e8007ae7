/*
 * Tests how track columns are chosen, ordered and sized, first through functions that only
 * calculate and then through a layout object attached to a real table. Stored ratios are turned
 * into effective ratios and fitted to a viewport; a drag works on the widths, and its end stores
 * new ratios, from which a later fit must reach nearly the same widths. Preference changes reach
 * the layout through notifications. The preferences outlive a single test, so the tests that store
 * them clear them before and after.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include "../MVUITestApplication.h"
#include "foundation/MVAppUserDefaults.h"
#include "platform/MVNotificationCenter.h"
#include "platform/MVUserDefaults.h"
#include "ui/tracktable/MVTrackColumnLayout.h"

namespace {

// Gives each column its default, minimum and maximum width. The title width is not set here; the
// test about titles fills it in.
std::vector<MVTrackLayoutColumn> columnsFor(const std::vector<std::string>& identifiers)
{
    std::vector<MVTrackLayoutColumn> columns;
    for (const std::string& identifier : identifiers) {
        columns.push_back({identifier, MVDefaultTrackTableColumnWidth(identifier),
            MVMinimumTrackTableColumnWidth(identifier), MVMaximumTrackTableColumnWidth(identifier)});
    }
    return columns;
}

const std::vector<std::string> kDefaultColumns = {"track-name", "track-artist", "track-format", "track-sample-rate",
    "track-quality", "track-channels", "track-duration"};

// Removes the visible columns, the width ratios and the order together, since any one of them left
// behind would change what the next layout shows.
void clearPreferences()
{
    for (const std::string& key : {MVVisibleTrackColumnIdentifiersDefaultsKey, MVTrackColumnWidthRatiosDefaultsKey,
             MVOrderedTrackColumnIdentifiersDefaultsKey}) {
        MVAppUserDefaults().removeObject(key);
    }
}

} // namespace

TEST(MVTrackColumnLayout, DefaultColumnsAreShownInCatalogOrder)
{
    // No stored value means the default columns, while an empty stored set is a real choice and
    // leaves just the title column.
    EXPECT_EQ(MVVisibleTrackColumnIdentifiersInDisplayOrder(std::nullopt, std::nullopt), kDefaultColumns);
    EXPECT_EQ(MVVisibleTrackColumnIdentifiersInDisplayOrder(std::nullopt, std::set<std::string>{}),
        std::vector<std::string>{"track-name"});
    // The title column comes first although neither list names it. Then come the columns in the
    // stored order, and a visible column missing from that order, here the artist, goes to the
    // end.
    EXPECT_EQ(MVVisibleTrackColumnIdentifiersInDisplayOrder(
                  std::vector<std::string>{"track-duration"}, std::set<std::string>{"track-artist", "track-duration"}),
        (std::vector<std::string>{"track-name", "track-duration", "track-artist"}));
}

TEST(MVTrackColumnLayout, FittingToTheViewport)
{
    struct Case {
        std::vector<std::string> columns;
        std::optional<MVTrackColumnWidthRatios> stored;
        double viewport;
        std::vector<double> widths;
    };
    // The widths are whole pixels and fill the viewport as long as the minimums allow it. At 250
    // they do not: the result adds up to 296, wider than the viewport. In the case with stored
    // ratios, 0.01 of 400 is 4, which is raised to the minimum of 24; the 20 pixels come from the
    // notes column, 196 - 20 = 176.
    const Case cases[] = {
        {kDefaultColumns, std::nullopt, 1000, {329, 139, 104, 116, 127, 81, 104}},
        {kDefaultColumns, std::nullopt, 400, {112, 72, 41, 46, 51, 34, 44}},
        {kDefaultColumns, std::nullopt, 250, {24, 72, 30, 42, 50, 34, 44}},
        {MVAllTrackColumnIdentifiersInDisplayOrder(), std::nullopt, 1400,
            {244, 103, 138, 69, 77, 77, 86, 95, 60, 77, 120, 95, 69, 90}},
        {{"track-name", "track-artist", "track-notes"},
            MVTrackColumnWidthRatios{{"track-name", 0.01}, {"track-artist", 0.5}, {"track-notes", 0.49}}, 400,
            {24, 200, 176}},
        {{"track-name"}, std::nullopt, 1000, {1000}},
    };
    for (const Case& test : cases) {
        const auto widths = MVFittedTrackColumnWidths(
            columnsFor(test.columns), MVEffectiveTrackColumnWidthRatios(test.stored), test.viewport);
        ASSERT_TRUE(widths) << test.viewport;
        EXPECT_EQ(*widths, test.widths) << test.viewport << " " << test.columns.size();
    }
    // Without the title column, or with no viewport width, there is no fit and the result is
    // empty.
    EXPECT_FALSE(MVFittedTrackColumnWidths(columnsFor({"track-artist"}), MVDefaultTrackColumnWidthRatios(), 500));
    EXPECT_FALSE(MVFittedTrackColumnWidths(columnsFor(kDefaultColumns), MVDefaultTrackColumnWidthRatios(), 0));
}

TEST(MVTrackColumnLayout, ColumnsNarrowerThanTheirTitlesTakeRoomFromTheTitleColumn)
{
    // Title (ratio 0.28), Sample Rate (0.10), Channels (0.07): ratio sum 0.45.
    struct Case {
        double viewport;
        double sampleRateTitle;
        double channelsTitle;
        std::vector<double> widths;
    };
    // The shares are viewport times ratio divided by the ratio sum, so the title column gets 450 *
    // 0.28 / 0.45 = 280. In the second case the others need 12 and 13 pixels more than their
    // shares, and 280 - 25 = 255 is left. Titles are served from left to right, so a shortage
    // falls on the last one.
    const Case cases[] = {
        {450, 0, 0, {280, 100, 70}}, // no titles asked for: the shares
        {450, 112, 83, {255, 112, 83}}, // both widened, the title column gives the room
        {450, 300, 0, {200, 180, 70}}, // held at the column's maximum
        {450, 170, 140, {140, 170, 140}}, // the title column keeps half its share (140)...
        {450, 175, 200, {140, 175, 135}}, // ...so the last title gets what is left
        {250, 112, 83, {77, 112, 61}}, // short of room: the title column keeps 77 (half of 155)
    };
    for (const Case& test : cases) {
        std::vector<MVTrackLayoutColumn> columns = columnsFor({"track-name", "track-sample-rate", "track-channels"});
        // The indices follow the list above: 1 is the sample rate, 2 the channels. The title
        // column asks for nothing, as it is the one that gives room.
        columns[1].titleWidth = test.sampleRateTitle;
        columns[2].titleWidth = test.channelsTitle;
        const auto widths = MVFittedTrackColumnWidths(columns, MVDefaultTrackColumnWidthRatios(), test.viewport);
        ASSERT_TRUE(widths);
        EXPECT_EQ(*widths, test.widths) << test.viewport << " " << test.sampleRateTitle << " " << test.channelsTitle;
    }
}

TEST(MVTrackColumnLayout, DividerDragsMoveWidthBetweenNeighboursOnly)
{
    const std::vector<MVTrackLayoutColumn> columns = columnsFor(kDefaultColumns);
    const std::vector<double> base = {329, 139, 104, 116, 127, 81, 104};
    struct Case {
        int64_t divider;
        double delta;
        double left;
        double right;
        double applied;
    };
    // Dragging divider 1 by -100 stops when the artist column reaches its minimum of 72, so 72 -
    // 139 = -67 is applied. By 200 it stops when the format column is down to 30, after 74.
    // Divider 0 stops at -181, well before the title column's minimum, because the artist column
    // has grown to 320.
    const Case cases[]
        = {{1, 50, 189, 54, 50}, {1, -100, 72, 171, -67}, {1, 200, 213, 30, 74}, {0, -400, 148, 320, -181}};
    for (const Case& test : cases) {
        const auto result = MVTrackColumnWidthsForDividerDrag(columns, base, test.divider, test.delta);
        ASSERT_TRUE(result) << test.delta;
        EXPECT_EQ(result->widths[size_t(test.divider)], test.left) << test.delta;
        EXPECT_EQ(result->widths[size_t(test.divider) + 1], test.right) << test.delta;
        EXPECT_EQ(result->appliedDelta, test.applied) << test.delta;
        // What one neighbour gains the other loses, so the sum stays at the viewport's 1000.
        double total = 0;
        for (const double width : result->widths) {
            total += width;
        }
        EXPECT_EQ(total, 1000);
    }
    // Seven columns have dividers 0 to 5. Divider 6 would have no column to its right, and a delta
    // of 0 changes nothing; both give an empty result.
    EXPECT_FALSE(MVTrackColumnWidthsForDividerDrag(columns, base, 6, 10));
    EXPECT_FALSE(MVTrackColumnWidthsForDividerDrag(columns, base, -1, 10));
    EXPECT_FALSE(MVTrackColumnWidthsForDividerDrag(columns, base, 1, 0));
}

TEST(MVTrackColumnLayout, TableColumnsFollowPreferencesAndADragStoresRatiosThatRefitTheSame)
{
    MVTest::uiTestApplication();
    // Cleared at the start too, because a failed ASSERT leaves the test before the clean-up at its
    // end.
    clearPreferences();
    // One model column for each of the 14 catalog columns; those not shown are hidden, not
    // removed.
    QStandardItemModel model(3, 14);
    QTableView table;
    table.setModel(&model);
    MVTrackColumnLayout layout(&table);
    // The table is never shown and has no useful viewport width, so the test sets one.
    layout.setViewportWidthOverride(1000);
    layout.applyStoredTrackColumnVisibility();
    EXPECT_EQ(layout.currentColumnIdentifiers(), kDefaultColumns);
    EXPECT_EQ(layout.currentWidths(), (std::vector<double>{329, 139, 104, 116, 127, 81, 104}));

    // A drag back to its start still reports a resize; one without change stores nothing.
    layout.beginResizeForDivider(1);
    EXPECT_EQ(layout.updateResizeForDivider(1, 0), 0);
    // A refit asked for during a drag stays pending, so it cannot pull the widths away from the
    // pointer. After the end of the drag none is pending.
    layout.requestCoalescedRefit();
    EXPECT_TRUE(layout.refitPending());
    layout.endResizeDidResize(false);
    EXPECT_FALSE(layout.refitPending());
    EXPECT_FALSE(MVStoredTrackColumnWidthRatios());

    layout.beginResizeForDivider(1);
    EXPECT_EQ(layout.updateResizeForDivider(1, 50), 50);
    layout.endResizeDidResize(true);
    // Ending with true stores a ratio for every visible column, not just for the two beside the
    // divider.
    const auto ratios = MVStoredTrackColumnWidthRatios();
    ASSERT_TRUE(ratios);
    EXPECT_EQ(ratios->size(), kDefaultColumns.size());
    const std::vector<double> dragged = layout.currentWidths();
    EXPECT_EQ(dragged[1], 189);
    // Fits again from the stored ratios alone. Widths are rounded to whole pixels on the way, so
    // each may be off by one.
    layout.updateTrackTableColumnWidths();
    const std::vector<double> refitted = layout.currentWidths();
    for (size_t index = 0; index < dragged.size(); ++index) {
        EXPECT_NEAR(refitted[index], dragged[index], 1.0) << index;
    }

    // Preferences re-apply through the notification.
    MVSetStoredVisibleTrackColumnIdentifiers(std::vector<std::string>{"track-duration"});
    // Read straight after the setter with no event loop in between, so the layout must have
    // reacted before the setter returned.
    EXPECT_EQ(layout.currentColumnIdentifiers(), (std::vector<std::string>{"track-name", "track-duration"}));
    EXPECT_TRUE(table.horizontalHeader()->isSectionHidden(1));
    MVSetStoredOrderedTrackColumnIdentifiers(std::vector<std::string>{"track-duration", "track-notes"});
    // The list names the notes first, but the stored order decides, and the duration comes before
    // them.
    MVSetStoredVisibleTrackColumnIdentifiers(std::vector<std::string>{"track-notes", "track-duration"});
    EXPECT_EQ(
        layout.currentColumnIdentifiers(), (std::vector<std::string>{"track-name", "track-duration", "track-notes"}));
    clearPreferences();
}

TEST(MVTrackColumnLayout, NotificationKindsChooseWhatIsReapplied)
{
    MVTest::uiTestApplication();
    clearPreferences();
    QStandardItemModel model(1, 14);
    QTableView table;
    table.setModel(&model);
    MVTrackColumnLayout layout(&table);
    layout.setViewportWidthOverride(1000);
    layout.applyStoredTrackColumnVisibility();
    // The counters are connected after the first layout, so they start at 0 and count only what
    // the preferences and drags cause.
    int headerUpdates = 0;
    int columnChanges = 0;
    QObject::connect(&layout, &MVTrackColumnLayout::headerLayoutNeedsUpdate, [&] { ++headerUpdates; });
    QObject::connect(&layout, &MVTrackColumnLayout::columnsDidChange, [&] { ++columnChanges; });

    // Ratios stored while a drag runs only rebuild the header: the widths stay as dragged.
    layout.beginResizeForDivider(0);
    layout.updateResizeForDivider(0, 30);
    const std::vector<double> dragged = layout.currentWidths();
    // Set back to 0 because the drag itself may already have asked for header updates.
    headerUpdates = 0;
    // Equal ratios for title and artist would visibly change the widths if they were applied, so
    // unchanged widths show that the drag has priority.
    MVSetStoredTrackColumnWidthRatios(MVTrackColumnWidthRatios{{"track-name", 1}, {"track-artist", 1}});
    EXPECT_EQ(headerUpdates, 1);
    EXPECT_EQ(layout.currentWidths(), dragged);
    layout.endResizeDidResize(false);

    // Outside a drag the same kind refits.
    MVSetStoredTrackColumnWidthRatios(MVTrackColumnWidthRatios{{"track-name", 1}, {"track-artist", 3}});
    EXPECT_NE(layout.currentWidths(), dragged);
    // New ratios change widths but not which columns are shown, so columnsDidChange stays silent.
    EXPECT_EQ(columnChanges, 0);

    // Visibility, order or a post without a kind re-apply the columns.
    MVSetStoredVisibleTrackColumnIdentifiers(std::vector<std::string>{"track-notes"});
    EXPECT_EQ(columnChanges, 1);
    // A post without a kind does not say what changed, so the columns are applied again and
    // reported even though they are the same.
    MVNotificationCenter::defaultCenter().post(MVTrackColumnPreferencesDidChangeNotification);
    EXPECT_EQ(columnChanges, 2);
    EXPECT_EQ(layout.currentColumnIdentifiers(), (std::vector<std::string>{"track-name", "track-notes"}));
    clearPreferences();
}

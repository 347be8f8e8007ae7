// The selection choreography's row operations on a table painted by the list delegate.

#include <gtest/gtest.h>

#include <QTableWidget>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/tracklist/MVListCellSelectionRowOperations.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/tracktable/MVListCellDelegate.h"

// Drives the row operations on a 4 × 2 table whose delegate takes its time from a stepped clock,
// then reads the effect back from the delegate's row views, so a fade can be followed to its end
// without waiting in real time.
TEST(MVListCellSelectionRowOperations, FadesAndRevealsGoThroughTheRowPresentations)
{
    MVTest::appTestApplication();
    auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    QTableWidget table(4, 2);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* cells = new MVListCellDelegate(&table, 0, 0, clock);
    table.setItemDelegate(cells);
    table.resize(400, 200);
    MVListCellSelectionRowOperations operations;
    EXPECT_EQ(MVListCellSelectionRowOperations::cellDelegate(&table), cells);

    table.selectRow(1);
    // Preparing the fade must leave a row view behind, because existingRowView is asked for it
    // right after and a null ends the test.
    operations.prepareSelectionFade(&table, 1);
    MVRoundedTableRowView* row = cells->existingRowView(1);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->suppressSelectedContentAppearance());
    operations.animateSelectionFadeIn(&table, 1);
    EXPECT_TRUE(row->fadeAnimationAttached());
    clock->advance(1.2);
    EXPECT_EQ(row->modelFillOpacity(), 1);

    table.selectRow(2);
    operations.animateSelectionReveal(&table, 2, QPointF(10, 10));
    EXPECT_TRUE(cells->existingRowView(2)->revealMaskInstalled());
    // Rows outside the table and tables without the delegate are left alone.
    operations.animateSelectionFadeIn(&table, 40);
    operations.animateSelectionFadeIn(&table, MVNotFound);
    EXPECT_EQ(cells->existingRowView(40), nullptr);
    QTableWidget plain(2, 1);
    // These calls have no expectation of their own: they pass by returning, the first two on a
    // table with no list delegate.
    operations.prepareSelectionFade(&plain, 0);
    operations.refreshVisibleSelectionAppearance(&plain);
    operations.refreshVisibleSelectionAppearance(&table);
}

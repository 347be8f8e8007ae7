// The lists' table: every selection the table proposes passes its resolver with the pointer
// event being handled, and each press records the clicked row and column.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTest>

#include "../MVUITestApplication.h"
#include "support/MVTrackTableTestSupport.h"
#include "ui/tracktable/MVListTableView.h"

namespace {

struct Fixture : MVTest::UITestApplicationFirst {
    QStandardItemModel model{6, 2};
    MVListTableView table;
    std::vector<std::pair<MVIndexSet, std::optional<MVListTableEvent>>> proposals;

    Fixture()
    {
        table.setModel(&model);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        table.setSelectionMode(QAbstractItemView::ExtendedSelection);
        table.verticalHeader()->setDefaultSectionSize(20);
        table.resize(300, 200);
        table.listSelectionModel()->setResolver([this](const MVIndexSet& proposed) {
            proposals.emplace_back(proposed, table.currentEvent());
            MVIndexSet kept;
            for (const int64_t row : proposed) {
                if (row < 4) { // rows 4 and 5 never select
                    kept.insert(row);
                }
            }
            return kept;
        });
        table.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&table));
    }
    QPoint rowCenter(int row, int column = 0) const { return table.visualRect(model.index(row, column)).center(); }
};

} // namespace

TEST(MVListTableView, ProposalsPassTheResolverWithTheEventBeingHandled)
{
    Fixture f;
    ASSERT_NE(f.table.listSelectionModel(), nullptr);
    QTest::mouseClick(f.table.viewport(), Qt::LeftButton, {}, f.rowCenter(2, 1));
    EXPECT_EQ(f.table.listSelectionModel()->selectedRowSet(), MVIndexSet{2});
    EXPECT_EQ(f.table.clickedRow(), 2);
    EXPECT_EQ(f.table.clickedColumn(), 1);
    EXPECT_EQ(f.table.selectedRow(), 2);
    ASSERT_FALSE(f.proposals.empty());
    EXPECT_EQ(f.proposals.front().first, MVIndexSet{2});
    ASSERT_TRUE(f.proposals.front().second.has_value());
    EXPECT_EQ(f.proposals.front().second->type, QEvent::MouseButtonPress);
    EXPECT_EQ(f.proposals.front().second->clickCount, 1);
    EXPECT_FALSE(f.table.currentEvent().has_value()) << "only while an event is handled";

    // Ctrl adds, and the resolver's answer is what shows.
    f.proposals.clear();
    QTest::mouseClick(f.table.viewport(), Qt::LeftButton, Qt::ControlModifier, f.rowCenter(5));
    EXPECT_EQ(f.table.listSelectionModel()->selectedRowSet(), MVIndexSet{2});
    ASSERT_FALSE(f.proposals.empty());
    EXPECT_EQ(f.proposals.front().first, (MVIndexSet{2, 5}));
    EXPECT_EQ(f.proposals.front().second->modifiers, Qt::KeyboardModifiers(Qt::ControlModifier));
    EXPECT_EQ(f.table.clickedRow(), 5);

    // A press below the rows records none.
    QTest::mouseClick(f.table.viewport(), Qt::LeftButton, {}, QPoint(10, 190));
    EXPECT_EQ(f.table.clickedRow(), -1);
    EXPECT_EQ(f.table.clickedColumn(), -1);

    // Code selects through the same resolver, without an event.
    f.proposals.clear();
    f.table.selectRowIndexes({1, 3, 4});
    EXPECT_EQ(f.table.listSelectionModel()->selectedRowSet(), (MVIndexSet{1, 3}));
    ASSERT_EQ(f.proposals.size(), 1u);
    EXPECT_FALSE(f.proposals.front().second.has_value());
}

TEST(MVListTableView, ADoubleClickCarriesItsClickCount)
{
    Fixture f;
    std::vector<int64_t> clickCounts;
    std::vector<int64_t> doubleClickCounts;
    QObject::connect(&f.table, &QAbstractItemView::clicked, [&] {
        ASSERT_TRUE(f.table.currentEvent().has_value());
        EXPECT_EQ(f.table.currentEvent()->type, QEvent::MouseButtonRelease);
        clickCounts.push_back(f.table.currentEvent()->clickCount);
    });
    QObject::connect(&f.table, &QAbstractItemView::doubleClicked, [&] {
        ASSERT_TRUE(f.table.currentEvent().has_value());
        EXPECT_EQ(f.table.currentEvent()->type, QEvent::MouseButtonPress);
        doubleClickCounts.push_back(f.table.currentEvent()->clickCount);
    });
    MVSendDoubleClick(f.table.viewport(), f.rowCenter(1));
    // Every click whose release counts more than one is the second of a double click.
    ASSERT_FALSE(clickCounts.empty());
    EXPECT_EQ(clickCounts.front(), 1);
    for (size_t index = 1; index < clickCounts.size(); ++index) {
        EXPECT_EQ(clickCounts[index], 2);
    }
    EXPECT_EQ(doubleClickCounts, std::vector<int64_t>{2});
    EXPECT_EQ(f.table.clickedRow(), 1);
}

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

// Six rows of 20 pixels take 120 pixels of a table 200 high, which leaves an area without rows to
// click in. Each proposal is stored next to the event current at that moment, so a test can tell
// what was proposed from what was kept.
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
        // The resolver gets the whole set that would result, not the change: with row 2 selected,
        // a Ctrl+click on row 5 arrives as {2, 5} and leaves as {2}.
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
        // An ASSERT cannot stand in a constructor, since it returns from the function; a failed
        // wait is recorded here and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&table));
    }
    // visualRect answers in viewport coordinates, which is why the tests send their clicks to
    // viewport() and not to the table. It needs the laid-out table, so the constructor shows it
    // first.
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
    // One click may propose more than once, so the test pins the first proposal, the one made by
    // the press, and leaves the number open.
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
    // The proposal held row 5 although the selection stayed {2}. The clicked row is therefore
    // recorded from the press itself and does not depend on what the resolver keeps.
    EXPECT_EQ(f.proposals.front().first, (MVIndexSet{2, 5}));
    EXPECT_EQ(f.proposals.front().second->modifiers, Qt::KeyboardModifiers(Qt::ControlModifier));
    EXPECT_EQ(f.table.clickedRow(), 5);

    // A press below the rows records none.
    QTest::mouseClick(f.table.viewport(), Qt::LeftButton, {}, QPoint(10, 190));
    // The six rows end at 6 × 20 = 120, above y = 190. The -1 has to replace the 5 and 0 of the
    // previous click, or a stale row would pass for the clicked one.
    EXPECT_EQ(f.table.clickedRow(), -1);
    EXPECT_EQ(f.table.clickedColumn(), -1);

    // Code selects through the same resolver, without an event.
    f.proposals.clear();
    f.table.selectRowIndexes({1, 3, 4});
    EXPECT_EQ(f.table.listSelectionModel()->selectedRowSet(), (MVIndexSet{1, 3}));
    // One call makes one proposal, {1, 3, 4}, from which the resolver drops row 4.
    ASSERT_EQ(f.proposals.size(), 1u);
    EXPECT_FALSE(f.proposals.front().second.has_value());
}

TEST(MVListTableView, ADoubleClickCarriesItsClickCount)
{
    Fixture f;
    std::vector<int64_t> clickCounts;
    std::vector<int64_t> doubleClickCounts;
    // Both handlers read currentEvent() while the signal is being emitted, so the table has to
    // keep the event until its signals have gone out.
    QObject::connect(&f.table, &QAbstractItemView::clicked, [&] {
        ASSERT_TRUE(f.table.currentEvent().has_value());
        EXPECT_EQ(f.table.currentEvent()->type, QEvent::MouseButtonRelease);
        clickCounts.push_back(f.table.currentEvent()->clickCount);
    });
    QObject::connect(&f.table, &QAbstractItemView::doubleClicked, [&] {
        ASSERT_TRUE(f.table.currentEvent().has_value());
        // The second press is reported as a plain press too; what sets it apart from the first is
        // the click count of 2, not the type.
        EXPECT_EQ(f.table.currentEvent()->type, QEvent::MouseButtonPress);
        doubleClickCounts.push_back(f.table.currentEvent()->clickCount);
    });
    MVSendDoubleClick(f.table.viewport(), f.rowCenter(1));
    // Every click whose release counts more than one is the second of a double click.
    ASSERT_FALSE(clickCounts.empty());
    EXPECT_EQ(clickCounts.front(), 1);
    // How often clicked fires is left open: counts of {1} and {1, 2} pass, while {2} or {1, 1}
    // fail.
    for (size_t index = 1; index < clickCounts.size(); ++index) {
        EXPECT_EQ(clickCounts[index], 2);
    }
    EXPECT_EQ(doubleClickCounts, std::vector<int64_t>{2});
    EXPECT_EQ(f.table.clickedRow(), 1);
}

namespace {

// A list longer than its viewport, every proposal kept.
struct LongListFixture : MVTest::UITestApplicationFirst {
    // Fifty rows of 20 pixels make 1000 pixels against a window of 200, so at most ten rows show
    // at once and reaching row 49 needs scrolling.
    QStandardItemModel model{50, 3};
    MVListTableView table;
    // Tests compare this count before and after a key to see that the selection went through the
    // resolver and was not set around it.
    int proposals = 0;

    LongListFixture()
    {
        table.setModel(&model);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        table.setSelectionMode(QAbstractItemView::ExtendedSelection);
        table.setAutoScroll(false); // as the main window's lists: only the keys themselves scroll
        table.verticalHeader()->setDefaultSectionSize(20);
        table.resize(300, 200);
        table.listSelectionModel()->setResolver([this](const MVIndexSet& proposed) {
            ++proposals;
            return proposed;
        });
        table.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&table));
        table.setFocus();
    }
    MVIndexSet selected() const { return table.listSelectionModel()->selectedRowSet(); }
    // No current row reads as -1, so tests can compare a single number.
    int current() const { return table.currentIndex().isValid() ? table.currentIndex().row() : -1; }
    // The cell in column 0 has to lie wholly inside the viewport: a row cut off at the edge counts
    // as not shown. An invalid rectangle, as a hidden row gives, is refused first.
    bool rowShown(int row) const
    {
        const QRect shown = table.visualRect(model.index(row, 0));
        return shown.isValid() && table.viewport()->rect().contains(shown);
    }
};

// Both ends are included: rowsFromTo(4, 49) holds 46 rows. A first row past the last gives an
// empty set.
MVIndexSet rowsFromTo(int64_t first, int64_t last)
{
    MVIndexSet rows;
    for (int64_t row = first; row <= last; ++row) {
        rows.insert(row);
    }
    return rows;
}

} // namespace

TEST(MVListTableView, HomeAndEndGoToTheFirstAndLastRowAndShowIt)
{
    LongListFixture f;
    // The click lands in column 1, not 0, so the later check on the column would notice a key that
    // resets it.
    QTest::mouseClick(f.table.viewport(), Qt::LeftButton, {}, f.table.visualRect(f.model.index(3, 1)).center());
    ASSERT_EQ(f.selected(), MVIndexSet{3});
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
    };
    // With Ctrl or without: a list has no columns to move along.
    const Case cases[] = {{Qt::Key_End, {}, 49}, {Qt::Key_Home, {}, 0}, {Qt::Key_End, Qt::ControlModifier, 49},
        {Qt::Key_Home, Qt::ControlModifier, 0}, {Qt::Key_End, Qt::KeypadModifier, 49}};
    // The cases run on one table and their order matters: each starts at the end opposite its
    // target, so a key that did nothing would leave the wrong row current.
    for (const Case& test : cases) {
        const int before = f.proposals;
        QTest::keyClick(&f.table, test.key, test.modifiers);
        SCOPED_TRACE(QKeySequence(test.key | test.modifiers).toString().toStdString());
        EXPECT_EQ(f.current(), test.row);
        EXPECT_EQ(f.selected(), MVIndexSet{test.row});
        EXPECT_TRUE(f.rowShown(test.row)) << "scrolled into view";
        EXPECT_GT(f.proposals, before) << "through the list's resolver";
    }
    EXPECT_EQ(f.table.currentIndex().column(), 1) << "the column stays";

    // A hidden row is skipped.
    f.table.setRowHidden(49, true);
    QTest::keyClick(&f.table, Qt::Key_End);
    EXPECT_EQ(f.current(), 48);
    EXPECT_EQ(f.selected(), MVIndexSet{48});
}

TEST(MVListTableView, ShiftWithHomeOrEndExtendsTheSelectionFromItsAnchor)
{
    LongListFixture f;
    QTest::mouseClick(f.table.viewport(), Qt::LeftButton, {}, f.table.visualRect(f.model.index(4, 0)).center());
    ASSERT_EQ(f.selected(), MVIndexSet{4});
    QTest::keyClick(&f.table, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(f.selected(), rowsFromTo(4, 49));
    EXPECT_EQ(f.current(), 49);
    EXPECT_TRUE(f.rowShown(49));
    // The anchor stays where the run began.
    QTest::keyClick(&f.table, Qt::Key_Home, Qt::ShiftModifier);
    // Shift+Home turns the run around row 4 and drops rows 5 to 49. Had the anchor followed the
    // current row to 49, the result would be 0 to 49.
    EXPECT_EQ(f.selected(), rowsFromTo(0, 4));
    EXPECT_EQ(f.current(), 0);
    EXPECT_TRUE(f.rowShown(0));
    // Ctrl changes nothing about the extension, and after two turns the anchor is still row 4.
    // This also brings the end of the list into view, where the click on row 45 needs it.
    QTest::keyClick(&f.table, Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(f.selected(), rowsFromTo(4, 49));

    // A selection made otherwise since then anchors at its current row.
    QTest::mouseClick(f.table.viewport(), Qt::LeftButton, {}, f.table.visualRect(f.model.index(45, 0)).center());
    ASSERT_EQ(f.selected(), MVIndexSet{45});
    // The click has to replace the old anchor: with row 4 still in force this would select 0 to 4
    // instead of 0 to 45.
    QTest::keyClick(&f.table, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(f.selected(), rowsFromTo(0, 45));
    // A plain key ends the run.
    QTest::keyClick(&f.table, Qt::Key_End);
    EXPECT_EQ(f.selected(), MVIndexSet{49});

    // Nothing selected and no current row: Shift+End selects the last row only.
    f.table.selectionModel()->clear();
    // Clearing the selection model drops the current index along with the selection, so there is
    // no row to extend from and the result is {49}, not 0 to 49.
    QTest::keyClick(&f.table, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(f.selected(), MVIndexSet{49});

    // A list allowing one row never extends.
    f.table.setSelectionMode(QAbstractItemView::SingleSelection);
    // Row 49 is selected before this key. Shift is ignored, so Home moves the selection to row 0
    // and does not span the two.
    QTest::keyClick(&f.table, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(f.selected(), MVIndexSet{0});
}

TEST(MVListTableView, HomeAndEndInAnEmptyListDoNothing)
{
    LongListFixture f;
    // The rows go after the table is shown, so both the plain and the Shift path meet a live table
    // in which no row can be found.
    f.model.setRowCount(0);
    QTest::keyClick(&f.table, Qt::Key_End);
    QTest::keyClick(&f.table, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_TRUE(f.selected().empty());
    EXPECT_EQ(f.current(), -1);
}

TEST(MVListTableView, ARowTheArrowsOrPageKeysReachIsScrolledIntoView)
{
    LongListFixture f;
    // Nothing has been clicked yet; Home gives the key presses a known start at row 0.
    QTest::keyClick(&f.table, Qt::Key_Home);
    ASSERT_EQ(f.current(), 0);
    struct Case {
        Qt::Key key;
        int presses;
    };
    // Down past the viewport's last row, page by page to the end, and back up.
    const Case cases[] = {{Qt::Key_Down, 15}, {Qt::Key_PageDown, 4}, {Qt::Key_Up, 20}, {Qt::Key_PageUp, 4}};
    for (const Case& test : cases) {
        for (int press = 0; press < test.presses; ++press) {
            QTest::keyClick(&f.table, test.key);
            // Checked after each press, since a view that lags behind and catches up on the last
            // one would otherwise pass.
            ASSERT_TRUE(f.rowShown(f.current())) << "row " << f.current() << " after " << press + 1 << " presses";
        }
    }
    // Twenty presses of Up leave the current row at 29 or above, and the pages from there have to
    // stop at row 0 without running past it.
    EXPECT_EQ(f.current(), 0);
    EXPECT_EQ(f.selected(), MVIndexSet{0});
}

// The results table's rows: a row per result with its title, subtitle and "Show Playlist"
// button; a row the results no longer reach (they shrank before the table was reloaded) shows
// empty texts and a disabled button, and its jump reports nothing stale.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableView>

#include "foundation/MVLocalization.h"
#include "ui/MVUITestApplication.h"
#include "ui/searchview/MVTrackSearchResultCellView.h"
#include "ui/searchview/MVTrackSearchResultsTableModel.h"

TEST(MVTrackSearchResultsTableModel, RowsPastTheResultsShowNothingAndCannotJump)
{
    MVTest::uiTestApplication();
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    std::vector<MVTrackSearchResult> results{
        MVTrackSearchResult("Night Train", "Evening", "Evening · 03:25", "list", std::nullopt, 1, 0, true),
        MVTrackSearchResult("Low Tide", "Evening", "Evening · 04:10", "list", std::nullopt, 1, 1, true)};
    MVTrackSearchResultsTableModel model([&]() -> const std::vector<MVTrackSearchResult>& { return results; });
    QTableView table;
    table.setModel(&model);
    table.verticalHeader()->setDefaultSectionSize(44);
    table.setColumnWidth(0, 420);
    ASSERT_EQ(model.rowCount(), 2);

    // The answer shrank; the table still has its two rows.
    results.pop_back();
    std::vector<int> jumps;
    QObject::connect(&model, &MVTrackSearchResultsTableModel::jumpRequested, [&](int row) { jumps.push_back(row); });
    model.installCells(&table);
    const auto cell
        = [&](int row) { return qobject_cast<MVTrackSearchResultCellView*>(table.indexWidget(model.index(row, 0))); };
    ASSERT_NE(cell(0), nullptr);
    ASSERT_NE(cell(1), nullptr);
    EXPECT_EQ(cell(0)->titleLabel()->text(), "Night Train");
    EXPECT_EQ(cell(0)->subtitleLabel()->text(), "Evening · 03:25");
    EXPECT_EQ(cell(0)->jumpButton()->text(), "Show Playlist");
    EXPECT_TRUE(cell(0)->jumpButton()->isEnabled());
    EXPECT_EQ(table.rowHeight(0), 44);

    EXPECT_TRUE(cell(1)->titleLabel()->text().isEmpty());
    EXPECT_TRUE(cell(1)->subtitleLabel()->text().isEmpty());
    EXPECT_FALSE(cell(1)->jumpButton()->isEnabled());
    cell(1)->jumpButton()->click();
    EXPECT_TRUE(jumps.empty());
    cell(0)->jumpButton()->click();
    EXPECT_EQ(jumps, std::vector<int>{0});
    EXPECT_FALSE(model.index(1, 0).data(Qt::AccessibleTextRole).isValid());

    model.reload();
    EXPECT_EQ(model.rowCount(), 1);
}

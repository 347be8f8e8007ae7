// A search result's cell: the jump button's size from its title, the colours of selected and
// unselected rows in both appearances, and truncation that never moves the button.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include "ui/MVUITestApplication.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/searchview/MVTrackSearchResultCellView.h"

TEST(MVTrackSearchResultCell, JumpButtonWidth)
{
    // 42 is the least width, used for empty and short texts and for NaN. Above it the width
    // follows the text and comes out whole: 50.2 gives 61.
    EXPECT_EQ(MVTrackSearchJumpButtonWidthForTextWidth(0), 42);
    EXPECT_EQ(MVTrackSearchJumpButtonWidthForTextWidth(50.2), 61);
    EXPECT_EQ(MVTrackSearchJumpButtonWidthForTextWidth(20), 42);
    EXPECT_EQ(MVTrackSearchJumpButtonWidthForTextWidth(std::nan("")), 42);
}

TEST(MVTrackSearchResultCell, FreshCellAndTitles)
{
    MVTest::uiTestApplication();
    MVTrackSearchResultCellView cell;
    cell.resize(520, 44);
    cell.show();
    EXPECT_TRUE(cell.titleLabel()->text().isEmpty());
    EXPECT_TRUE(cell.subtitleLabel()->text().isEmpty());
    EXPECT_TRUE(cell.jumpButton()->text().isEmpty());
    // Before any title is configured the button is 82 wide and ends 12 from the right edge, so x =
    // 520 - 12 - 82 = 426. With y = 10 it is centred in the row: (44 - 24) / 2.
    EXPECT_EQ(cell.jumpButton()->geometry(), QRect(520 - 12 - 82, 10, 82, 24));

    // Configuring with no title is not the same as never configuring: the width drops from 82 to
    // the minimum of 42.
    cell.configureJumpButtonTitle(std::nullopt);
    EXPECT_EQ(cell.jumpButton()->width(), 42);
    cell.configureJumpButtonTitle("跳转到歌单");
    // The count is read after the first configuration, so the repeated call below must leave it
    // exactly here.
    const int updates = cell.jumpButtonUpdateCount();
    const int width = cell.jumpButton()->width();
    EXPECT_EQ(width, MVTrackSearchJumpButtonWidth(cell.jumpButton()->font(), "跳转到歌单"));
    cell.configureJumpButtonTitle("跳转到歌单");
    EXPECT_EQ(cell.jumpButtonUpdateCount(), updates) << "the same title twice changes nothing";
    // Another font with the same title resizes the button.
    QFont larger = cell.jumpButton()->font();
    larger.setPointSizeF(16);
    cell.jumpButton()->setFont(larger);
    // The title is unchanged, so a shortcut that compared titles alone would skip this call and
    // leave the old width. The font has to be part of that comparison.
    cell.configureJumpButtonTitle("跳转到歌单");
    EXPECT_GT(cell.jumpButton()->width(), width);

    // A long title truncates; the button keeps its width and its place.
    const QRect button = cell.jumpButton()->geometry();
    cell.titleLabel()->setText(QString(200, QChar(u'长')));
    EXPECT_EQ(cell.jumpButton()->geometry(), button);
    // QRect::right() is the last pixel inside the rectangle, so this bound keeps at least three
    // free pixels between title and button.
    EXPECT_LE(cell.titleLabel()->geometry().right(), button.left() - 4);
    // U+2026 is the ellipsis. Truncation touches only what is displayed; text() still returns all
    // 200 characters.
    EXPECT_TRUE(cell.titleLabel()->displayedText().endsWith(QChar(0x2026)));
    EXPECT_EQ(cell.titleLabel()->text().size(), 200);
}

// Right to left the row mirrors: the button at the left edge, the two lines right of it.
TEST(MVTrackSearchResultCell, ARightToLeftRowIsMirrored)
{
    MVTest::uiTestApplication();
    MVTrackSearchResultCellView cell;
    cell.resize(520, 44);
    cell.show();
    const QRect button = cell.jumpButton()->geometry();
    const QRect title = cell.titleLabel()->geometry();
    cell.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(cell.jumpButton()->geometry(), QRect(12, 10, 82, 24));
    // The extra -1 comes from right() being inclusive. A title covering pixels 0 to 99 of the 520
    // would mirror to start at 520 - 99 - 1 = 420.
    EXPECT_EQ(cell.titleLabel()->geometry(), QRect(520 - title.right() - 1, title.y(), title.width(), title.height()));
    EXPECT_GE(cell.titleLabel()->geometry().left(), cell.jumpButton()->geometry().right() + 4);
    cell.setLayoutDirection(Qt::LeftToRight);
    // Turning the direction back must restore the first geometry exactly, so mirroring may not
    // build on the already mirrored positions.
    EXPECT_EQ(cell.jumpButton()->geometry(), button);
}

TEST(MVTrackSearchResultCell, ColoursFollowSelectionAndAppearance)
{
    MVTest::uiTestApplication();
    QTableView table;
    QStandardItemModel model(3, 1);
    table.setModel(&model);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.resize(520, 200);
    table.verticalHeader()->setDefaultSectionSize(44);
    auto* cell = new MVTrackSearchResultCellView();
    // The cell has to sit in a real table row, because selection is read from the enclosing view.
    // The table takes ownership of the widget.
    table.setIndexWidget(model.index(1, 0), cell);
    table.setColumnWidth(0, 520);

    MVSetWidgetAppearance(&table, MVAppearanceName::DarkAqua);
    // The test asks for the refresh itself after each change of appearance or selection, so the
    // colours checked do not depend on when change events arrive.
    cell->updateAppearanceFromCurrentState();
    EXPECT_FALSE(cell->rowIsSelected());
    EXPECT_EQ(cell->jumpButton()->titleColor().rgba(), qRgb(240, 240, 242));
    EXPECT_EQ(cell->titleLabel()->palette().color(QPalette::WindowText),
        MVQColor(MVSystemDynamicColor(MVSystemColor::Label).dark));

    MVSetWidgetAppearance(&table, MVAppearanceName::Aqua);
    cell->updateAppearanceFromCurrentState();
    EXPECT_EQ(cell->jumpButton()->titleColor().rgba(), qRgb(22, 22, 22));
    EXPECT_EQ(cell->subtitleLabel()->palette().color(QPalette::WindowText),
        MVQColor(MVSystemDynamicColor(MVSystemColor::SecondaryLabel).light));

    table.selectRow(1);
    cell->updateAppearanceFromCurrentState();
    EXPECT_TRUE(cell->rowIsSelected());
    EXPECT_EQ(cell->titleLabel()->palette().color(QPalette::WindowText).rgba(), qRgb(255, 255, 255));
    EXPECT_EQ(cell->jumpButton()->titleColor().rgba(), qRgb(255, 255, 255));
    const QColor subtitle = cell->subtitleLabel()->palette().color(QPalette::WindowText);
    // rgb() leaves the alpha out, so the white is compared here and the translucency on its own
    // below. The tolerance allows for the rounding of stored colour components.
    EXPECT_EQ(subtitle.rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(subtitle.alphaF(), 0.82, 0.01);

    // Outside any row: the system colours.
    MVTrackSearchResultCellView loose;
    // With no enclosing table there is no row to be selected, and the cell must cope with a null
    // view.
    EXPECT_FALSE(loose.rowIsSelected());
    EXPECT_EQ(loose.enclosingListView(), nullptr);
}

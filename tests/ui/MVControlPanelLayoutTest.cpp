// The control panel's block placement, solved without a window for hosts of several sizes.

#include <gtest/gtest.h>

#include "ui/panels/MVControlPanelLayout.h"

namespace {

// Sizes as the built panel reports them: a 30-pixel bold title line, the analysis row, the
// status line, the 158 × 56.4 grid, the 56-high bottom row whose transport block is 45 high,
// the 38-high timeline row.
MVControlPanelLayoutInputs inputs(double width, double height, double titleWidth = 300)
{
    MVControlPanelLayoutInputs in;
    in.host = QSizeF(width, height);
    in.preferred[size_t(MVControlPanelBlock::Title)] = QSizeF(titleWidth, 41);
    in.preferred[size_t(MVControlPanelBlock::AnalysisRow)] = QSizeF(180, 20);
    in.preferred[size_t(MVControlPanelBlock::StatusLine)] = QSizeF(60, 16);
    in.preferred[size_t(MVControlPanelBlock::UtilityGrid)] = QSizeF(158, 56.4);
    in.preferred[size_t(MVControlPanelBlock::BottomRow)] = QSizeF(526, 56);
    in.preferred[size_t(MVControlPanelBlock::ArtworkBlock)] = QSizeF(116, 116);
    in.preferred[size_t(MVControlPanelBlock::TimelineRow)] = QSizeF(400, 38);
    in.transportTopInBottomRow = 56 - 45;
    return in;
}

} // namespace

TEST(MVControlPanelLayout, BlocksKeepTheirDistancesAtSeveralHostSizes)
{
    for (const QSizeF host : {QSizeF(700, 220), QSizeF(1400, 300), QSizeF(900, 240)}) {
        SCOPED_TRACE(host.width());
        const MVControlPanelLayoutFrames out = MVSolveControlPanelLayout(inputs(host.width(), host.height()));
        const QRectF title = out.frame(MVControlPanelBlock::Title);
        const QRectF row = out.frame(MVControlPanelBlock::AnalysisRow);
        const QRectF status = out.frame(MVControlPanelBlock::StatusLine);
        const QRectF grid = out.frame(MVControlPanelBlock::UtilityGrid);
        const QRectF bottom = out.frame(MVControlPanelBlock::BottomRow);
        const QRectF artwork = out.frame(MVControlPanelBlock::ArtworkBlock);
        const QRectF timeline = out.frame(MVControlPanelBlock::TimelineRow);

        EXPECT_EQ(artwork, QRectF(host.width() - 16 - 116, 16, 116, 116));
        EXPECT_EQ(title.topLeft(), QPointF(16, 8));
        EXPECT_EQ(row.left(), 15);
        EXPECT_EQ(status.left(), 17);
        // Gaps: below the row = above it + 1; above the transport = below the row + 2.
        const double above = row.top() - title.bottom();
        const double below = status.top() - row.bottom();
        const double transportTop = bottom.top() + 11;
        const double aboveTransport = transportTop - status.bottom();
        EXPECT_NEAR(below, above + 1, 0.5);
        EXPECT_NEAR(aboveTransport, below + 2, 0.5);
        EXPECT_NEAR(out.secondGuideHeight - out.firstGuideHeight, 2, 1e-9);
        EXPECT_NEAR(out.thirdGuideHeight - out.secondGuideHeight, 2, 1e-9);
        EXPECT_GE(bottom.top(), title.bottom() + 8);
        // The lines end 12 or more before the grid; the grid sits 12 before the artwork, 8 above the row.
        for (const QRectF& line : {title, row, status}) {
            EXPECT_LE(line.right(), grid.left() - 12 + 1e-9);
        }
        EXPECT_DOUBLE_EQ(grid.right(), artwork.left() - 12);
        EXPECT_DOUBLE_EQ(grid.bottom(), bottom.top() - 8);
        EXPECT_NEAR(grid.top(), 11.6, 1e-9);
        EXPECT_TRUE(out.gridTopYielded);
        // The bottom row ends level with the artwork and stops 12 before it.
        EXPECT_DOUBLE_EQ(bottom.bottom(), artwork.bottom());
        EXPECT_DOUBLE_EQ(bottom.left(), 16);
        EXPECT_DOUBLE_EQ(bottom.right(), artwork.left() - 12);
        // The timeline spans the panel 10 above its bottom, clear of the row and the artwork.
        EXPECT_DOUBLE_EQ(timeline.left(), 16);
        EXPECT_DOUBLE_EQ(timeline.right(), host.width() - 16);
        EXPECT_DOUBLE_EQ(timeline.bottom(), host.height() - 10);
        EXPECT_GE(timeline.top(), bottom.bottom() + 8);
        EXPECT_GE(timeline.top(), artwork.bottom() + 10);
    }
}

TEST(MVControlPanelLayout, ALongTitleIsCutAtTheGridNotPushedIntoIt)
{
    const MVControlPanelLayoutFrames out = MVSolveControlPanelLayout(inputs(700, 220, 5000));
    const QRectF grid = out.frame(MVControlPanelBlock::UtilityGrid);
    EXPECT_DOUBLE_EQ(out.frame(MVControlPanelBlock::Title).right(), grid.left() - 12);
    EXPECT_DOUBLE_EQ(out.frame(MVControlPanelBlock::Title).height(), 41);
}

TEST(MVControlPanelLayout, ATinyHostGivesEmptyNotNegativeWidths)
{
    const MVControlPanelLayoutFrames out = MVSolveControlPanelLayout(inputs(100, 50));
    for (const QRectF& frame : out.frames) {
        EXPECT_GE(frame.width(), 0);
    }
}

TEST(MVControlPanelLayout, ALongStatusLineEndsBeforeTheVolumeBlockBesideIt)
{
    // A hover help as wide as the panel, with a 237 × 56 volume block at the row's right end.
    MVControlPanelLayoutInputs in = inputs(980, 200);
    in.preferred[size_t(MVControlPanelBlock::StatusLine)] = QSizeF(2000, 16);
    in.volumeBlockSize = QSizeF(237, 56);
    const MVControlPanelLayoutFrames out = MVSolveControlPanelLayout(in);
    const QRectF status = out.frame(MVControlPanelBlock::StatusLine);
    const QRectF bottom = out.frame(MVControlPanelBlock::BottomRow);
    const QRectF volume(bottom.right() - 237, bottom.bottom() - 56, 237, 56);
    ASSERT_GT(status.bottom(), volume.top()); // the line comes down beside the block
    EXPECT_DOUBLE_EQ(status.right(), volume.left() - 12);
    // The title, above the block, still reaches the grid.
    in.preferred[size_t(MVControlPanelBlock::Title)] = QSizeF(2000, 41);
    const MVControlPanelLayoutFrames wide = MVSolveControlPanelLayout(in);
    EXPECT_DOUBLE_EQ(
        wide.frame(MVControlPanelBlock::Title).right(), wide.frame(MVControlPanelBlock::UtilityGrid).left() - 12);
}

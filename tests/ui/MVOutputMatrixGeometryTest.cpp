/*
 * Checks the arithmetic behind the output matrix with fixed numbers and no widget: where cells,
 * labels and headers lie, which cells a point or redraw area meets, and how inputs, animation
 * progress, meter widths and colours are computed. The layout is a value made of rows, columns and
 * header height, and its rectangles follow from those three. With a header height of 0 the body
 * starts at (79, 21) and a cell is 21 by 21, which most expected numbers build on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/MVNotFound.h"
#include "ui/controls/MVOutputMatrixGeometry.h"

namespace {

// The default tolerance only absorbs floating-point rounding; rotated bounds pass 0.001 because
// their expected values are written to three decimals.
void expectRect(const QRectF& actual, double x, double y, double w, double h, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), x, tolerance);
    EXPECT_NEAR(actual.y(), y, tolerance);
    EXPECT_NEAR(actual.width(), w, tolerance);
    EXPECT_NEAR(actual.height(), h, tolerance);
}

// Compares with a default QRectF, so a rectangle of no size at some other position fails as well.
void expectZero(const QRectF& rect)
{
    EXPECT_EQ(rect, QRectF()) << rect.x() << "," << rect.y() << "," << rect.width() << "," << rect.height();
}

} // namespace

TEST(MVOutputMatrixGeometry, WithoutRowsOrColumnsNothingIsLaidOut)
{
    for (const MVOutputMatrixLayout& layout :
        {MVOutputMatrixLayout{0, 0, 0}, MVOutputMatrixLayout{0, 3, 48}, MVOutputMatrixLayout{2, 0, 0}}) {
        // The size that remains without a grid: 12 + 46 for the row labels plus 28 wide, and 28
        // high.
        EXPECT_EQ(layout.intrinsicContentSize(), QSizeF(86, 28));
        expectZero(layout.bodyGridRect());
        expectZero(layout.rowLabelGridRect());
        expectZero(layout.rowIndexGridRect());
        expectZero(layout.columnIndexGridRect());
        expectZero(layout.visualCellRect(1, 1));
        expectZero(layout.rowLabelRect(0));
        expectZero(layout.columnHeaderHighlightRect(0));
        expectZero(layout.columnHeaderDirtyRect(0, QRectF(-5, -25, 28, 33)));
        // Null outputs are passed on a miss.
        EXPECT_FALSE(layout.resolveCellAtPoint(QPointF(80, 22), nullptr, nullptr));
    }
}

TEST(MVOutputMatrixGeometry, OneCellWithoutHeaderLabels)
{
    // An empty label rectangle asks for no header, so the column number row starts at y = 0.
    const MVOutputMatrixLayout layout{1, 1, MVOutputMatrixHeaderHeightForLabelBounds({QRectF()})};
    EXPECT_EQ(layout.headerHeight, 0);
    expectRect(layout.bodyGridRect(), 79, 21, 21, 21);
    expectRect(layout.columnIndexGridRect(), 79, 0, 21, 21);
    // Visual cells count the number row and number column as index 0, so visual (0, 1) is the
    // first column's number and visual (1, 0) the first row's.
    expectRect(layout.visualCellRect(0, 1), 79, 0, 21, 21);
    expectRect(layout.visualCellRect(1, 0), 58, 21, 21, 21);
    expectRect(layout.rowIndexGridRect(), 58, 21, 21, 21);
    expectRect(layout.rowLabelRect(0), 12, 21, 46, 21);
    // `cellRect` counts body cells from 0, so its (0, 0) is the visual cell (1, 1).
    expectRect(layout.cellRect(0, 0), 79, 21, 21, 21);
    // The body ends at (100, 42), and 28 is added both ways.
    EXPECT_EQ(layout.intrinsicContentSize(), QSizeF(128, 70));
    // Outside the counts, and the corner, are nothing.
    expectZero(layout.visualCellRect(0, 0));
    expectZero(layout.visualCellRect(2, 1));
    expectZero(layout.visualCellRect(1, 2));
    expectZero(layout.rowLabelRect(1));
    expectZero(layout.columnHeaderHighlightRect(1));
}

TEST(MVOutputMatrixGeometry, SlantedLabelSetsTheHeaderHeight)
{
    EXPECT_EQ(MVOutputMatrixBoundsForRotatedRect(QRectF(0, 0, 10, 0), 90).toRect(), QRect(0, 0, 0, 10));
    const QRectF bounds = MVOutputMatrixRotatedColumnLabelBounds(QSizeF(30.2, 13.1));
    expectRect(bounds, -5.533, -24.823, 28.625, 33.624, 0.001);
    // The same bounds reached by hand: the label size 30.2 by 13.1 counts as 31 by 14, starts at
    // (-4, -4) and is turned by -57 degrees.
    expectRect(MVOutputMatrixBoundsForRotatedRect(QRectF(-4, -4, 31, 14), -57), -5.533, -24.823, 28.625, 33.624, 0.001);
    expectZero(MVOutputMatrixRotatedColumnLabelBounds(QSizeF(0, 0)));
    EXPECT_EQ(MVOutputMatrixHeaderHeightForLabelBounds({}), 0);
    // The empty rectangle adds nothing; the height of 33.624 alone leads to 48.
    EXPECT_EQ(MVOutputMatrixHeaderHeightForLabelBounds({QRectF(), bounds}), 48);

    const MVOutputMatrixLayout layout{2, 1, 48};
    expectRect(layout.bodyGridRect(), 79, 69, 21, 42);
    EXPECT_EQ(layout.intrinsicContentSize(), QSizeF(128, 139));
    const QRectF dirty = layout.columnHeaderDirtyRect(0, bounds);
    EXPECT_NEAR(dirty.top(), 3.376, 0.001); // the label's top 6.376, less 3
    EXPECT_NEAR(dirty.bottom(), 72, 1e-9); // the column number cell's bottom 69, plus 3
    // The anchor puts the label's lowest point 8 above the number row, on the column's centre.
    const QPointF anchor = layout.columnLabelAnchor(0, bounds);
    // The column starts at 79 and is 21 wide, so its centre is 79 + 10.5.
    EXPECT_NEAR(anchor.x(), 89.5, 1e-9);
    EXPECT_NEAR(anchor.y() + bounds.bottom(), 48 - 8, 1e-9);
}

TEST(MVOutputMatrixGeometry, VisibleRangesOfARedrawArea)
{
    const MVOutputMatrixLayout layout{4, 6, 0};
    const QRectF grid = layout.bodyGridRect(); // (79, 21, 126, 84)
    struct Case {
        QRectF rect;
        MVOutputMatrixRange rows;
        MVOutputMatrixRange columns;
    };
    // Ranges are a start and a length. The area (90, 50, 30, 30) spans columns 0.52 to 1.95 and
    // rows 1.38 to 2.81; partly covered cells count, so this gives columns {0, 2} and rows {1, 2}.
    const Case cases[] = {
        {QRectF(0, 0, 300, 10), {0, 0}, {0, 6}}, // wholly above the grid
        {QRectF(), {MVNotFound, 0}, {MVNotFound, 0}}, // empty
        {QRectF(79, 21, 21, 21), {0, 1}, {0, 1}}, {QRectF(90, 50, 30, 30), {1, 2}, {0, 2}},
        {QRectF(0, 0, 1000, 1000), {0, 4}, {0, 6}},
        {QRectF(300, 200, 10, 10), {4, 0}, {6, 0}}, // beyond the grid: clamped to its end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layout.visibleRowRange(c.rect, grid), c.rows) << c.rect.x() << "," << c.rect.y();
        EXPECT_EQ(layout.visibleColumnRange(c.rect, grid), c.columns) << c.rect.x() << "," << c.rect.y();
    }
    // An empty grid gives the same answer as an empty area, even though the area itself has a
    // size.
    EXPECT_EQ(layout.visibleRowRange(QRectF(0, 0, 10, 10), QRectF()), (MVOutputMatrixRange{MVNotFound, 0}));
}

TEST(MVOutputMatrixGeometry, HitTestTakesMinimumEdgesAndNotMaximumEdges)
{
    const MVOutputMatrixLayout layout{2, 3, 0}; // body (79, 21, 63, 42)
    struct Case {
        QPointF point;
        bool hit;
        size_t row, column;
    };
    // The body ends at x = 142 and y = 63. A point on a shared edge belongs to the later cell, so
    // (100, 42) is cell (1, 1), while x = 142 is already outside.
    const Case cases[] = {
        {{79, 21}, true, 0, 0}, {{99.99, 41.99}, true, 0, 0}, {{100, 42}, true, 1, 1}, {{141.9, 62.9}, true, 1, 2},
        {{142, 30}, false, 0, 0}, {{100, 63}, false, 0, 0}, {{78.9, 30}, false, 0, 0},
        {{30, 30}, false, 0, 0}, // a row label
    };
    for (const Case& c : cases) {
        // 99 is no valid index here, so a hit that left the outputs unwritten would fail.
        size_t row = 99;
        size_t column = 99;
        EXPECT_EQ(layout.resolveCellAtPoint(c.point, &row, &column), c.hit) << c.point.x() << "," << c.point.y();
        if (c.hit) {
            EXPECT_EQ(row, c.row);
            EXPECT_EQ(column, c.column);
        }
    }
}

TEST(MVOutputMatrixGeometry, InputsAreNormalised)
{
    EXPECT_EQ(MVOutputMatrixNormalizedRoleKey(" ls\n"), "LS");
    EXPECT_EQ(MVOutputMatrixNormalizedRoleKey(" \t\n"), "");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        MVValue value;
        double level;
    };
    // Numbers are clamped to 0 to 1, but infinity becomes 0 and not 1. Booleans and strings do not
    // count as numbers, even "0.5".
    const Case cases[] = {{MVValue(0.5), 0.5}, {MVValue(true), 0}, {MVValue(nan), 0}, {MVValue(inf), 0},
        {MVValue(-inf), 0}, {MVValue("0.5"), 0}, {MVValue(2), 1}, {MVValue(-1), 0}, {MVValue(), 0}, {MVValue(1), 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(MVOutputMatrixSanitizedLinearMeterLevel(c.value), c.level);
    }
    // Keys that are blank after trimming are dropped, while a known key with an unusable value
    // stays with level 0.
    const MVOutputMatrixMeterLevels levels = MVOutputMatrixNormalizedMeterLevelsDictionary(
        MVValue::Dictionary{{"l", 0.5}, {"  ", 0.7}, {"", 0.9}, {" rs\n", MVValue(nan)}, {"C", MVValue("0.3")}});
    EXPECT_EQ(levels, (MVOutputMatrixMeterLevels{{"L", 0.5}, {"RS", 0}, {"C", 0}}));
    // 0.25 is exact as a float, so the comparison after widening to double can be exact.
    const MVOutputMatrixMeterLevels fromPlayer
        = MVOutputMatrixNormalizedMeterLevelsDictionary(std::map<std::string, float>{{"lfe", 0.25f}, {"R", 3.0f}});
    EXPECT_EQ(fromPlayer, (MVOutputMatrixMeterLevels{{"LFE", 0.25}, {"R", 1}}));
}

TEST(MVOutputMatrixGeometry, EasingOfACellAnimation)
{
    struct Case {
        double x, value;
    };
    // The first half follows 4x³, so 0.25 gives 0.0625; the second half mirrors it, so 0.75 gives
    // 0.9375. Inputs outside 0 to 1 stay at the ends.
    for (const Case& c :
        {Case{-1, 0}, Case{0, 0}, Case{0.25, 0.0625}, Case{0.5, 0.5}, Case{0.75, 0.9375}, Case{1, 1}, Case{3, 1}}) {
        EXPECT_NEAR(MVOutputMatrixEaseInOutCubic(c.x), c.value, 1e-12) << c.x;
    }
}

TEST(MVOutputMatrixGeometry, MeterBarWidths)
{
    struct Case {
        double level, width;
    };
    // The scale is logarithmic from 0.001 (empty) to 1 (full). Level 0.1 fills two thirds, 29.33
    // of 44, drawn as 29; level 0.0011 fills about 0.61, drawn as 1. NaN draws nothing.
    const Case cases[] = {{1.0, 44}, {0.001, 0}, {0.0011, 1}, {0.1, 29}, {0, 0}, {-1, 0}, {2, 44},
        {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(MVOutputMatrixMeterBarWidth(44, c.level), c.width) << c.level;
    }
    EXPECT_NEAR(MVOutputMatrixMeterFillFractionForLinearLevel(0.1), 2.0 / 3.0, 1e-12);
    EXPECT_EQ(MVOutputMatrixMeterBarWidth(0, 1.0), 0);
}

TEST(MVOutputMatrixGeometry, ColourArithmeticIsStraightAlpha)
{
    const MVThemeColor white{1, 1, 1, 1};
    const MVThemeColor halfRed{1, 0, 0, 0.5};
    const MVThemeColor over = MVOutputMatrixCompositeColorOverColor(halfRed, white);
    EXPECT_NEAR(over.red, 1, 1e-12);
    EXPECT_NEAR(over.green, 0.5, 1e-12);
    EXPECT_NEAR(over.alpha, 1, 1e-12);
    // Two translucent colours: the result keeps straight (not premultiplied) components.
    const MVThemeColor both = MVOutputMatrixCompositeColorOverColor(halfRed, MVThemeColor{0, 0, 1, 0.5});
    // Alpha is 0.5 + 0.5 × 0.5 = 0.75. Red is 0.5 / 0.75 and blue 0.25 / 0.75, since the sum is
    // divided by the resulting alpha.
    EXPECT_NEAR(both.alpha, 0.75, 1e-12);
    EXPECT_NEAR(both.red, 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(both.blue, 1.0 / 3.0, 1e-12);
    // With a total alpha of 0 there is nothing to divide by, and the result is all zeros, not the
    // white of the inputs.
    EXPECT_EQ(MVOutputMatrixCompositeColorOverColor(MVThemeColor{1, 1, 1, 0}, MVThemeColor{1, 1, 1, 0}),
        (MVThemeColor{0, 0, 0, 0}));

    const MVThemeColor from{0.2, 0.4, 0.6, 0.8};
    const MVThemeColor to{0.6, 0.0, 1.0, 0.4};
    const MVThemeColor half = MVOutputMatrixInterpolatedColor(from, to, 0.5);
    EXPECT_NEAR(half.red, 0.4, 1e-12);
    EXPECT_NEAR(half.green, 0.2, 1e-12);
    EXPECT_NEAR(half.blue, 0.8, 1e-12);
    EXPECT_NEAR(half.alpha, 0.6, 1e-12);
    // The fraction is clamped, and the end colours come back exactly.
    EXPECT_EQ(MVOutputMatrixInterpolatedColor(from, to, -2), from);
    EXPECT_EQ(MVOutputMatrixInterpolatedColor(from, to, 7), to);
}

TEST(MVOutputMatrixGeometry, GridLinesEveryCell)
{
    QPainterPath path;
    MVOutputMatrixAppendGridLines(&path, 2, 3, QRectF(79, 21, 63, 42));
    // Each segment is a move and a line, two path elements. Horizontals come first as elements 0
    // to 5, then verticals as 6 to 13, so 12 and 13 are the right edge.
    ASSERT_EQ(path.elementCount(), 2 * (3 + 4)); // three horizontal and four vertical segments
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(79, 42));
    EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(142, 42));
    EXPECT_EQ(QPointF(path.elementAt(12)), QPointF(142, 21));
    EXPECT_EQ(QPointF(path.elementAt(13)), QPointF(142, 63));
    QPainterPath untouched;
    // No rows, an empty rectangle or a null path append nothing.
    MVOutputMatrixAppendGridLines(&untouched, 0, 3, QRectF(0, 0, 10, 10));
    MVOutputMatrixAppendGridLines(&untouched, 2, 3, QRectF());
    MVOutputMatrixAppendGridLines(nullptr, 2, 3, QRectF(0, 0, 10, 10));
    EXPECT_TRUE(untouched.isEmpty());
}

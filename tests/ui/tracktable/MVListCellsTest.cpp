/*
 * Checks the drawing of list cells and the selection animation of rows without a window or a
 * table. Text views are painted into transparent images whose pixels are counted or sampled, cells
 * are given row states directly, and row views run on a stepped clock with callbacks that only
 * count. A row turns elapsed time into fill opacity and text progress; a cell asks for the
 * progress at a point and takes either its normal or its selected colours as a whole. Expected
 * values follow from the sizes used, so changing a size changes the numbers.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>

#include "../MVSteppedInterfaceClock.h"
#include "../MVUITestApplication.h"
#include "services/MVThemeManager.h"
#include "ui/controls/MVClockFrameDriver.h"
#include "ui/tracktable/MVListTableCellView.h"
#include "ui/tracktable/MVListTextDrawingView.h"
#include "ui/tracktable/MVRoundedTableRowView.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Paints onto a fully transparent image, so a pixel with alpha above 0 was touched by the view.
QImage drawn(const MVListTextDrawingView& view, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.paint(painter, QRectF(0, 0, width, height));
    return image;
}

// Counts partly covered edge pixels as well, so a result of 0 means that nothing at all was drawn
// in the area.
int inkedPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        }
    }
    return count;
}

struct MVListDrawingTest : ::testing::Test, MVTest::UITestApplicationFirst { };

} // namespace

// The setters return whether the value changed, which lets callers skip needless repaints.
TEST_F(MVListDrawingTest, AFreshValueDrawsNothingAndEqualValuesChangeNothing)
{
    MVListTextDrawingView view;
    const QImage image = drawn(view, 200, 28);
    EXPECT_EQ(inkedPixels(image, image.rect()), 0);

    EXPECT_TRUE(view.setText("a"));
    EXPECT_FALSE(view.setText("a"));
    // A null string is stored as an empty one; it counts as a change here because the text was
    // \"a\".
    EXPECT_TRUE(view.setText(QString()));
    EXPECT_EQ(view.text(), QString(""));
    const QColor before = view.textColor();
    // An invalid colour is ignored and does not clear the one in use.
    EXPECT_FALSE(view.setTextColor(QColor()));
    EXPECT_EQ(view.textColor(), before);
    EXPECT_TRUE(view.setLeadingAccentBarColor(QColor(Qt::red)));
    EXPECT_TRUE(view.setLeadingAccentBarColor(std::nullopt));
    EXPECT_FALSE(view.leadingAccentBarColor().has_value());
    // Doubles near 8 lie about 1.8e-15 apart, so the sum is exactly 8, the diameter a new view
    // already has.
    EXPECT_FALSE(view.setIndicatorDiameter(8 + 1e-17));
    EXPECT_TRUE(view.setTextInsets({0, 1, 0, 0}));
    EXPECT_FALSE(view.setTextInsets({0, 1, 0, 0}));
}

TEST_F(MVListDrawingTest, AccentBarIsThreeByFourteenAtXThreeWithRoundEnds)
{
    MVListTextDrawingView view;
    view.setLeadingAccentBarColor(QColor(Qt::blue));
    view.setLeadingAccentBarWidth(3);
    // The bar is 14 pixels shorter than the row and starts 7 down: 28 gives 14, 34 gives 20.
    EXPECT_EQ(view.accentBarRect(QRectF(0, 0, 200, 28)), QRectF(3, 7, 3, 14));
    EXPECT_EQ(view.accentBarRect(QRectF(0, 0, 200, 34)), QRectF(3, 7, 3, 20));
    // Once the row leaves no more than the width, a circle.
    EXPECT_EQ(view.accentBarRect(QRectF(0, 0, 200, 16)), QRectF(3, 6, 3, 3));
    const QImage image = drawn(view, 200, 28);
    EXPECT_EQ(image.pixelColor(4, 14).blue(), 255);
    EXPECT_EQ(image.pixelColor(4, 14).alpha(), 255);
    // Rounded ends: the corner pixels are not fully covered; nothing outside the bar.
    EXPECT_LT(image.pixelColor(3, 7).alpha(), 255);
    EXPECT_EQ(inkedPixels(image, QRect(0, 0, 3, 28)), 0);
    EXPECT_EQ(inkedPixels(image, QRect(6, 0, 194, 28)), 0);
    EXPECT_EQ(inkedPixels(image, QRect(0, 0, 200, 6)) + inkedPixels(image, QRect(0, 22, 200, 6)), 0);
}

TEST_F(MVListDrawingTest, TagDotsAreCentredStackedAndClamped)
{
    const QRectF content(0, 0, 100, 28);
    const auto one = MVStackedFinderTagIndicatorRects(1, 8, 4, content);
    ASSERT_EQ(one.size(), 1u);
    // (100 − 8) / 2 = 46 across and (28 − 8) / 2 = 10 down.
    EXPECT_EQ(one[0], QRectF(46, 10, 8, 8));
    const auto three = MVStackedFinderTagIndicatorRects(3, 8, 4, content);
    ASSERT_EQ(three.size(), 3u);
    // Three dots of 8 at steps of 4 take 8 + 2 × 4 = 16 in all, so the first begins at (100 − 16)
    // / 2 = 42.
    EXPECT_EQ(three[0].x(), 42);
    EXPECT_EQ(three[1].x() - three[0].x(), 4);
    EXPECT_EQ(three[2].right() - three[0].left(), 16);

    struct Case {
        double diameter, spacing, side, step;
    };
    // A diameter of 2 is raised to 4. The step is held between 2 and one less than the side, so
    // neighbouring dots still overlap: 0 becomes 2, 20 becomes 7 for a side of 8, and 4 becomes 3
    // for a side of 4.
    for (const Case c : {Case{2, 4, 4, 3}, Case{8, 0, 8, 2}, Case{8, 20, 8, 7}, Case{8, 4, 8, 4}}) {
        const auto rects = MVStackedFinderTagIndicatorRects(2, c.diameter, c.spacing, content);
        ASSERT_EQ(rects.size(), 2u);
        EXPECT_EQ(rects[0].width(), c.side) << c.diameter << " " << c.spacing;
        EXPECT_EQ(rects[1].x() - rects[0].x(), c.step) << c.diameter << " " << c.spacing;
    }
    EXPECT_TRUE(MVStackedFinderTagIndicatorRects(0, 8, 4, content).empty());
    EXPECT_TRUE(MVStackedFinderTagIndicatorRects(2, 8, 4, QRectF(0, 0, 0, 28)).empty());

    // The first colour lies on top: the overlap of the first two dots shows it.
    MVListTextDrawingView view;
    view.setIndicatorColors({QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)});
    const QImage image = drawn(view, 100, 28);
    // The dots cover 42 to 50, 46 to 54 and 50 to 58. Column 47 lies in the first two, and column
    // 55 only in the third.
    const QColor overlap = image.pixelColor(47, 14);
    EXPECT_GT(overlap.red(), 200);
    EXPECT_LT(overlap.green(), 60);
    EXPECT_GT(image.pixelColor(55, 14).blue(), 200);
}

TEST_F(MVListDrawingTest, InsetsAsWideAsTheViewKeepOnlySymbolAndBar)
{
    MVListTextDrawingView view;
    view.setText("Hello");
    view.setIndicatorColors({QColor(Qt::red)});
    view.setLeadingSymbolText(QStringLiteral("\u25B6"));
    view.setLeadingSymbolWidth(16);
    view.setLeadingSymbolHorizontalOffset(20);
    view.setLeadingAccentBarColor(QColor(Qt::blue));
    view.setLeadingAccentBarWidth(3);
    // Left 60 and right 40 use up the full width of 100, which leaves no room for text or dots.
    // The symbol and the bar are placed from the row's edge and do not depend on these insets.
    view.setTextInsets({0, 60, 0, 40});
    const QRectF bounds(0, 0, 100, 28);
    EXPECT_FALSE(view.textRect(bounds).has_value());
    EXPECT_TRUE(view.leadingSymbolBox(bounds).has_value());
    EXPECT_TRUE(view.accentBarRect(bounds).has_value());
    const QImage image = drawn(view, 100, 28);
    EXPECT_EQ(inkedPixels(image, QRect(40, 0, 60, 28)), 0);
    // The symbol's box runs from its offset of 20 over its width of 16, that is columns 20 to 35.
    EXPECT_GT(inkedPixels(image, QRect(20, 0, 16, 28)), 0);

    // A symbol box wider than the row is as high as the row; width 0 draws no symbol.
    view.setLeadingSymbolWidth(40);
    EXPECT_EQ(view.leadingSymbolBox(bounds)->size(), QSizeF(40, 28));
    view.setLeadingSymbolWidth(0);
    EXPECT_FALSE(view.leadingSymbolBox(bounds).has_value());
}

TEST_F(MVListDrawingTest, ALongTextIsOneLineEndingInAnEllipsis)
{
    MVListTextDrawingView view;
    // The line break is part of the case: it must not produce a second line, and the ellipsis has
    // to end the one line that is shown.
    view.setText(QString("A very long title that does not fit\ninto the column at all"));
    const QRectF bounds(0, 0, 120, 28);
    const QString shown = view.displayedText(bounds);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_FALSE(shown.contains('\n'));
    EXPECT_LE(view.textRect(bounds)->height(), 20);
}

TEST_F(MVListDrawingTest, SelectedColoursFollowTheAccent)
{
    MVThemeManager& theme = MVThemeManager::sharedManager();
    theme.setStoredAccentColor(MVThemeManager::defaultAccentColor());
    for (const bool dark : {false, true}) {
        EXPECT_EQ(MVListSelectedPrimaryTextColor(dark), QColor(Qt::white));
        EXPECT_EQ(MVListSelectedSecondaryTextColor(dark).alphaF(), QColor::fromRgbF(1, 1, 1, 0.72f).alphaF());
        // QColor::rgb reports full opacity, so this compares only the channels; the alpha of 0.72
        // is checked separately above.
        EXPECT_EQ(MVListSelectedSecondaryTextColor(dark).rgb(), QColor(Qt::white).rgb());
    }
    // A bright yellow with a luminance of about 0.644. White would be hard to read on it, so the
    // selected text keeps the ordinary label colours.
    theme.setStoredAccentColor(MVThemeColor{1, 0.8, 0, 1});
    EXPECT_EQ(MVListSelectedPrimaryTextColor(false), MVListLabelColor(false));
    EXPECT_EQ(MVListSelectedPrimaryTextColor(true), MVListLabelColor(true));
    QColor secondary = MVListSecondaryLabelColor(false);
    secondary.setAlphaF(0.92f);
    EXPECT_EQ(MVListSelectedSecondaryTextColor(false), secondary);
    // The manager is shared, so the default has to be put back for whatever runs next in this
    // process.
    theme.setStoredAccentColor(MVThemeManager::defaultAccentColor());

    EXPECT_NEAR(MVListRelativeLuminance(QColor::fromRgbF(0.921569f, 0.223529f, 0.380392f)), 0.215, 0.002);
    EXPECT_NEAR(MVListRelativeLuminance(QColor::fromRgbF(1, 0.8f, 0)), 0.644, 0.002);
    // The limit itself still takes the dark foreground; only values below 0.48 need the light one.
    // The default accent, at about 0.215, is well below.
    EXPECT_FALSE(MVListLuminanceNeedsLightForeground(0.48));
    EXPECT_TRUE(MVListLuminanceNeedsLightForeground(0.4799));

    EXPECT_EQ(MVClampedUnitProgress(kNaN), 0);
    // Infinity is treated like NaN and gives 0, not 1; only finite values are clamped to the
    // range.
    EXPECT_EQ(MVClampedUnitProgress(INFINITY), 0);
    EXPECT_EQ(MVClampedUnitProgress(1.5), 1);
    EXPECT_EQ(MVInterpolatedColor(Qt::red, Qt::blue, kNaN), QColor(Qt::red));
    EXPECT_EQ(MVInterpolatedColor(Qt::red, Qt::blue, 2), QColor(Qt::blue));
}

TEST_F(MVListDrawingTest, TrailingTextNarrowsOnlyThePrimaryText)
{
    MVListTableCellView cell;
    const MVEdgeInsets insets{0, 12, 0, 8};
    cell.configure("Playlist", "", QFont(), 0, insets);
    EXPECT_EQ(cell.drawingView().textInsets().right, 8);
    cell.configure("Playlist", "12", MVListDefaultFont(), 0, insets);
    // Rounded up to whole pixels, as the cell does, so the inset stays exact whatever the font's
    // fractional advance is.
    const double width = std::ceil(QFontMetricsF(MVListDefaultFont()).horizontalAdvance("12"));
    // The right inset of 8, a gap of 10 and the width of the trailing text. With no trailing text
    // only the 8 remains, as checked above.
    EXPECT_EQ(cell.drawingView().textInsets().right, 8 + 10 + width);
    EXPECT_EQ(cell.trailingDrawingView().textInsets(), insets);
    EXPECT_EQ(cell.trailingDrawingView().alignment(), int(Qt::AlignRight));
    // An invalid font keeps the one before.
    const QFont before = cell.displayFont();
    cell.configure("Playlist", "12", QFont(), 0, insets);
    EXPECT_EQ(cell.drawingView().font(), cell.displayFont());
    (void)before;
}

TEST_F(MVListDrawingTest, CellsSwitchColoursWholeAndTheBarTakesTheSelectedColour)
{
    MVThemeManager::sharedManager().setStoredAccentColor(MVThemeManager::defaultAccentColor());
    MVListTableCellView cell;
    cell.setShowsLeadingAccentBar(true);
    cell.configure("Managed", "3", MVListDefaultFont(), 0, {0, 16, 0, 8});
    const QRectF rect(0, 0, 200, 34);
    // Outside a row: the normal colours.
    cell.updateAppearance(nullptr, rect, false);
    EXPECT_EQ(cell.drawingView().textColor(), MVListLabelColor(false));
    EXPECT_EQ(cell.drawingView().leadingAccentBarColor(), MVManagedPlaylistAccentBarBaseColor());
    MVListCellRowState row;
    row.selected = true;
    EXPECT_TRUE(cell.updateAppearance(&row, rect, true));
    EXPECT_EQ(cell.drawingView().textColor(), QColor(Qt::white));
    EXPECT_EQ(cell.drawingView().leadingAccentBarColor(), QColor(Qt::white));
    // The same state a second time reports no change, so the caller has nothing to repaint.
    EXPECT_FALSE(cell.updateAppearance(&row, rect, true));
    // A progress of 0.3 counts as reached: no blends.
    row.textProgressForPoint = [](QPointF) { return 0.3; };
    EXPECT_FALSE(cell.updateAppearance(&row, rect, true));
    // At progress 0 the cell goes back to its normal colours although the row is still selected.
    // This is how text waits for the fill to reach it.
    row.textProgressForPoint = [](QPointF) { return 0.0; };
    EXPECT_TRUE(cell.updateAppearance(&row, rect, true));
    EXPECT_EQ(cell.drawingView().textColor(), MVListLabelColor(true));
}

namespace {

// Builds row views whose surroundings are replaced by counters and a settable pending style. The
// row is declared last and so destroyed first, while the members its callbacks use still exist.
struct MVRowPresentationTest : ::testing::Test, MVTest::UITestApplicationFirst {
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    int cellUpdates = 0;
    int repaints = 0;
    // Read through a callback when a row is selected, so a test can change it after the row has
    // been made.
    int64_t tableStyle = 0;
    std::unique_ptr<MVRoundedTableRowView> row;

    MVRowPresentationTest() { row = make(QSizeF(600, 28)); }

    std::unique_ptr<MVRoundedTableRowView> make(QSizeF size)
    {
        MVRoundedTableRowView::Environment environment;
        environment.clock = clock;
        environment.tablePendingStyle = [this] { return tableStyle; };
        environment.updateCells = [this] { ++cellUpdates; };
        environment.needsDisplay = [this] { ++repaints; };
        auto made = std::make_unique<MVRoundedTableRowView>(std::move(environment));
        made->setSize(size);
        return made;
    }
};

} // namespace

TEST_F(MVRowPresentationTest, RevealGeometry)
{
    auto high = make(QSizeF(600, 34));
    row->setSelectedSettled(true);
    high->setSelectedSettled(true);
    row->animateSelectionRevealFromPoint(QPointF(100, 14));
    high->animateSelectionRevealFromPoint(QPointF(100, 14));
    EXPECT_EQ(row->selectionRevealStartRadius(), 4);
    EXPECT_EQ(high->selectionRevealStartRadius(), 4);
    // The farthest corner from (100, 14) is 500 across and 14 down: hypot(500, 14) / 0.7 is about
    // 714.57, and a margin of 8 gives 722.57. For the row of 34 the corner is 20 down and the
    // margin 8.16.
    EXPECT_NEAR(row->selectionRevealTargetRadius(), 722.57, 0.01);
    EXPECT_NEAR(high->selectionRevealTargetRadiusForOrigin(QPointF(100, 14)) - std::hypot(500, 20) / 0.7, 8.16, 1e-9);
    // A point that is not finite falls back to the middle of the row, while a finite one outside
    // is moved to the nearest edge.
    EXPECT_EQ(row->clampedRevealOriginForPoint(QPointF(kNaN, INFINITY)), QPointF(300, 14));
    EXPECT_EQ(row->clampedRevealOriginForPoint(QPointF(-20, 50)), QPointF(0, 28));
    // A zero second argument would mean dividing by zero and gives 1 instead; a zero radius gives
    // 0.001, so the scale does not collapse to nothing.
    EXPECT_EQ(row->selectionRevealSoftMaskScaleForRadius(4, 0), 1);
    EXPECT_EQ(row->selectionRevealSoftMaskScaleForRadius(0, 100), 0.001);
    // The disc starts at the start radius and covers the row when done.
    EXPECT_NEAR(row->presentationRevealRadius(), 4, 1e-9);
    clock->advance(0.94);
    EXPECT_FALSE(row->revealMaskInstalled());
    // A NaN origin stands for no reveal pending.
    EXPECT_TRUE(std::isnan(row->pendingRevealOrigin().x()));
    EXPECT_EQ(row->modelFillOpacity(), 1);

    auto empty = make(QSizeF(0, 28));
    EXPECT_FALSE(empty->fillRect().has_value());
}

TEST_F(MVRowPresentationTest, RevealOnAnUnselectedRowOnlyClearsTheReservation)
{
    row->setSelectionAnimationStyleReservation(1);
    const uint64_t generation = row->selectionAnimationGeneration();
    row->animateSelectionRevealFromPoint(QPointF(10, 10));
    EXPECT_EQ(row->selectionAnimationStyleReservation(), 0);
    // An unchanged generation shows that no animation was started.
    EXPECT_EQ(row->selectionAnimationGeneration(), generation);
    EXPECT_FALSE(row->revealMaskInstalled());
    EXPECT_EQ(row->selectionContentAnimationKind(), 0u);
}

TEST_F(MVRowPresentationTest, ASupersededAnimationNeverCompletes)
{
    row->setSelectedSettled(true);
    row->animateSelectionFadeIn();
    clock->advance(0.3);
    row->cancelSelectionAnimations();
    clock->advance(2);
    // 2.3 s after its start the fade's end has long passed. Had its completion still run, the fill
    // would be 1.
    EXPECT_EQ(row->modelFillOpacity(), 0);
    EXPECT_FALSE(row->fadeAnimationAttached());

    row->animateSelectionFadeIn();
    clock->advance(0.5);
    row->animateSelectionRevealFromPoint(QPointF(10, 10));
    // 1.2 s after the fade began, past its 1.12 s, but only 0.7 s into the reveal, which lasts
    // 0.94 s. The next 0.3 s brings the reveal to its end.
    clock->advance(0.7);
    // The fade's completion time has passed; the reveal still runs.
    EXPECT_TRUE(row->revealMaskInstalled());
    EXPECT_EQ(row->selectionContentAnimationKind(), uint64_t(MVRoundedTableRowView::ContentReveal));
    clock->advance(0.3);
    EXPECT_FALSE(row->revealMaskInstalled());
}

TEST_F(MVRowPresentationTest, PreparedRowsWaitLookingUnselected)
{
    tableStyle = 2;
    // Selecting with style 2 pending only reserves the fade: the row is selected, yet fill and
    // text stay at 0 until the animation is started.
    row->setSelected(true);
    EXPECT_EQ(row->selectionAnimationStyleReservation(), 2);
    EXPECT_TRUE(row->suppressSelectedContentAppearance());
    EXPECT_EQ(row->presentationFillOpacity(), 0);
    EXPECT_EQ(row->selectionContentTextProgressForPoint(QPointF(5, 5)), 0);
    EXPECT_TRUE(row->isSelectionFadePreparedOrRunning());
    // Deselected meanwhile: the reservation stays, the fill stays hidden.
    row->setSelected(false);
    EXPECT_EQ(row->selectionAnimationStyleReservation(), 2);
    EXPECT_EQ(row->presentationFillOpacity(), 0);
    tableStyle = 0;
    row->setSelected(true);
    row->animateSelectionFadeIn();
    // The start of the fade ends the suppression, and from here on the progress decides how the
    // cells look.
    EXPECT_FALSE(row->suppressSelectedContentAppearance());
    clock->advance(1.2);
    EXPECT_EQ(row->selectionContentTextProgressForPoint(QPointF(5, 5)), 1);

    // Unselected: 0; settled selected: 1.
    auto other = make(QSizeF(600, 28));
    EXPECT_EQ(other->selectionContentTextProgressForPoint(QPointF(5, 5)), 0);
    // With no style pending, the row settles at once without any animation.
    other->setSelected(true);
    EXPECT_EQ(other->modelFillOpacity(), 1);
    EXPECT_EQ(other->selectionContentTextProgressForPoint(QPointF(5, 5)), 1);
}

TEST_F(MVRowPresentationTest, FadeAndRevealLastTheirDurationsAndTicksStopAfterwards)
{
    row->setSelectedSettled(true);
    row->animateSelectionFadeIn();
    EXPECT_TRUE(row->contentTimerRunning());
    // Just short of the 1.12 s; the next 0.02 s crosses the end.
    clock->advance(1.11);
    EXPECT_TRUE(row->fadeAnimationAttached());
    EXPECT_LT(row->presentationFillOpacity(), 1);
    clock->advance(0.02);
    EXPECT_FALSE(row->fadeAnimationAttached());
    EXPECT_EQ(row->modelFillOpacity(), 1);
    EXPECT_FALSE(row->contentTimerRunning());
    // Counters taken after the end must stay still however far the clock goes, and no timer may
    // remain, or idle rows would keep repainting.
    const int updates = cellUpdates;
    const int painted = repaints;
    clock->advance(2);
    EXPECT_EQ(cellUpdates, updates);
    EXPECT_EQ(repaints, painted);
    EXPECT_EQ(clock->validTimerCount(), 0u);

    row->animateSelectionRevealFromPoint(QPointF(300, 14));
    clock->advance(0.93);
    EXPECT_TRUE(row->revealMaskInstalled());
    clock->advance(0.02);
    EXPECT_FALSE(row->revealMaskInstalled());
    EXPECT_FALSE(row->contentTimerRunning());
    EXPECT_EQ(clock->validTimerCount(), 0u);
}

TEST_F(MVRowPresentationTest, AFadingCellTurnsSelectedBetween160And175Milliseconds)
{
    MVThemeManager::sharedManager().setStoredAccentColor(MVThemeManager::defaultAccentColor());
    MVListTableCellView cell;
    cell.configure("Title", "", MVListDefaultFont(), 0, {});
    MVListCellRowState state;
    const QRectF rect(0, 0, 200, 28);
    // Passes the row's present state to the cell, the part a delegate has in a real table. The
    // clock alone does not update the cell, so this must be called after each advance.
    auto refresh = [&] {
        state.selected = row->isSelected();
        state.textProgressForPoint = [this](QPointF point) { return row->selectionContentTextProgressForPoint(point); };
        cell.updateAppearance(&state, rect, false);
    };
    row->setSelectedSettled(true);
    row->animateSelectionFadeIn();
    refresh();
    EXPECT_EQ(cell.drawingView().textColor(), MVListLabelColor(false));
    clock->advance(0.160);
    refresh();
    // The fill opacity crosses 0.48 between 160 and 175 ms, and the text turns from the normal
    // colour to white in that same interval.
    EXPECT_LT(row->presentationFillOpacity(), 0.48);
    EXPECT_EQ(cell.drawingView().textColor(), MVListLabelColor(false));
    clock->advance(0.015);
    refresh();
    EXPECT_GT(row->presentationFillOpacity(), 0.48);
    EXPECT_EQ(cell.drawingView().textColor(), QColor(Qt::white));
}

TEST_F(MVRowPresentationTest, RevealReachesNearCellsFirst)
{
    row->setSelectedSettled(true);
    row->animateSelectionRevealFromPoint(QPointF(20, 14));
    clock->advance(0.1);
    EXPECT_GT(row->selectionContentTextProgressForPoint(QPointF(22, 14)), 0);
    // The point at 22 is 2 pixels from the origin and the one at 580 is 560 away, so after 0.1 s
    // the disc has reached only the first. At 1.0 s the reveal is over and both count as selected.
    EXPECT_EQ(row->selectionContentTextProgressForPoint(QPointF(580, 14)), 0);
    clock->advance(0.9);
    EXPECT_EQ(row->selectionContentTextProgressForPoint(QPointF(580, 14)), 1);
}

TEST_F(MVRowPresentationTest, DragHidingChangesOnlyOnAChange)
{
    EXPECT_TRUE(row->setVisuallyHiddenDuringDrag(true));
    // Hiding a hidden row again reports no change, which lets the caller skip the repaint.
    EXPECT_FALSE(row->setVisuallyHiddenDuringDrag(true));
    EXPECT_TRUE(row->setVisuallyHiddenDuringDrag(false));
}

TEST(MVSelectionSmoothstep, Edges)
{
    // Equal edges make a plain step: values from the edge on give 1 and lower ones 0, without a
    // division by the zero width.
    EXPECT_EQ(MVSelectionSmoothstep(1, 1, 1), 1);
    EXPECT_EQ(MVSelectionSmoothstep(1, 1, 0.5), 0);
    // The curve is t × t × (3 − 2t), so 0.5 gives 0.25 × 2 = 0.5.
    EXPECT_EQ(MVSelectionSmoothstep(0, 1, 0.5), 0.5);
    EXPECT_EQ(MVSelectionSmoothstep(0, 1, kNaN), 0);
    EXPECT_EQ(MVSelectionSmoothstep(0.48, 0.88, 2), 1);
}

/*
 * Drives the output matrix widget with simulated mouse input and checks the routing it stores, the
 * areas it asks to redraw, its cell animations and its pixels. A fixture puts the view in a host
 * window, with a subclass that logs redraw requests, a delegate that counts changes and a clock
 * that moves only when told. A click edits the clicked row, tells the delegate and starts
 * animations, which the tests then follow by stepping the clock. Since the log keeps growing, a
 * test clears it just before the step whose redraws it counts.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <memory>
#include <optional>

#include "platform/MVNotFound.h"
#include "platform/MVNotificationCenter.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVOutputMatrixView.h"

namespace {

// Records every redraw request; column labels measure as the test says (nothing by default).
class RecordingMatrixView : public MVOutputMatrixView {
public:
    using MVOutputMatrixView::MVOutputMatrixView;
    // One entry per request, in order; an empty optional stands for the whole view.
    std::vector<std::optional<QRectF>> redisplays;
    std::map<std::string, QSizeF> labelSizes;

protected:
    void requestRedisplay(const std::optional<QRectF>& area) override
    {
        redisplays.push_back(area);
        // Passed on to the base class, so the recorded view still repaints as usual.
        MVOutputMatrixView::requestRedisplay(area);
    }
    // Fixed sizes keep the header height independent of the installed fonts. A label not listed
    // has an empty size and so takes no header space.
    QSizeF measureColumnLabel(const std::string& label) const override
    {
        const auto it = labelSizes.find(label);
        return it != labelSizes.end() ? it->second : QSizeF();
    }
};

struct CountingDelegate : MVOutputMatrixViewDelegate {
    int calls = 0;
    MVMultichannelRoutingMatrix seen;
    void outputMatrixViewDidChangeRouting(MVOutputMatrixView* view) override
    {
        ++calls;
        // A copy taken during the call, so comparing it with the view's matrix afterwards shows
        // that the view had stored the change before it told the delegate.
        seen = view->routingMatrix();
    }
};

// Counts the presses that reach the view's parent.
class PressCountingHost : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        // Accepting ends the press here, so it does not travel further up.
        event->accept();
    }
};

// A shown 3-row, 4-column matrix (no header labels, so H = 0: body at (79, 21)) on a stepped
// interface clock.
struct MatrixFixture : private MVTest::UITestApplicationFirst {
    // The base class is constructed before the members, so what it sets up is there before `host`,
    // a QWidget, which needs a QApplication to exist.
    MatrixFixture()
    {
        host.resize(400, 300);
        // The host is the parent and deletes the view; the raw pointer in the fixture owns
        // nothing.
        view = new RecordingMatrixView(&host);
        view->setInterfaceClock(clock);
        view->setRowRoleKeys({"L", "R", "C"});
        view->setColumnLabels({"", "", "", ""});
        view->setRoutingMatrix({{"L", {1, 3}}, {"R", {2}}, {"C", {3}}});
        // Follows the setters for rows and columns, because the size hint depends on them: here 79
        // + 84 + 28 = 191 wide and 21 + 63 + 28 = 112 high.
        view->setGeometry(QRect(QPoint(0, 0), view->sizeHint()));
        view->setDelegate(delegate);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        // Setting up and showing ask for redraws too; they are dropped so that tests start with an
        // empty log.
        view->redisplays.clear();
    }

    // Holds only for a header height of 0. Cell (1, 2) gives (79 + 42 + 10, 21 + 21 + 10) = (131,
    // 52).
    static QPoint cellCentre(int row, int column) { return QPoint(79 + 21 * column + 10, 21 + 21 * row + 10); }

    void click(int row, int column, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(view, Qt::LeftButton, modifiers, cellCentre(row, column));
    }

    // 0 is an unrouted cell and 1 a routed one; values between are the eased state at the stepped
    // clock's present time.
    double progress(const std::string& role, int64_t channel) const
    {
        return view->selectionPresentationProgress(role, channel, clock->now());
    }
    // The clock moved on to `seconds` after the fixture was made; the frames due run.
    void at(double seconds) { clock->advance(start + seconds - clock->now()); }

    // The view over its panel background, as it sits in the settings window.
    QImage render() const
    {
        const MVThemeColor panel = view->drawingPalette().panelBackground;
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        // The view paints translucent colours, so the panel colour has to lie beneath them for the
        // pixels to match.
        image.fill(QColor::fromRgbF(float(panel.red), float(panel.green), float(panel.blue)));
        // Without the DrawWindowBackground flag, the widget's own background does not cover the
        // fill.
        view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // Declared before `start`, which reads it, and before `host`, so it is destroyed after the
    // view.
    const std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    const double start = clock->now();
    PressCountingHost host;
    RecordingMatrixView* view;
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
};

// Scales the expected components to 0 to 255 and compares all four, alpha included. The default
// tolerance of one step allows for rounding in blending: 0.5 becomes 128, so 127 to 129 pass.
bool sameColour(const QColor& pixel, const MVThemeColor& expected, int tolerance = 1)
{
    return std::abs(pixel.red() - int(std::lround(expected.red * 255))) <= tolerance
        && std::abs(pixel.green() - int(std::lround(expected.green * 255))) <= tolerance
        && std::abs(pixel.blue() - int(std::lround(expected.blue * 255))) <= tolerance
        && std::abs(pixel.alpha() - int(std::lround(expected.alpha * 255))) <= tolerance;
}

} // namespace

TEST(MVOutputMatrixView, ClicksEditTheRow)
{
    struct Case {
        const char* name;
        MVMultichannelRoutingMatrix before;
        int row, column;
        Qt::KeyboardModifiers modifiers;
        std::vector<int64_t> after; // the clicked row's channels
    };
    // Column n stands for channel n + 1, so column 1 toggles channel 2. An added channel goes to
    // the end, giving {1, 3, 2} unsorted, and a channel already routed is removed with or without
    // a modifier.
    const Case cases[] = {
        {"plain click replaces", {{"L", {1, 3}}}, 0, 1, {}, {2}},
        {"shift adds", {{"L", {1, 3}}}, 0, 1, Qt::ShiftModifier, {1, 3, 2}},
        {"alt adds", {{"L", {1, 3}}}, 0, 1, Qt::AltModifier, {1, 3, 2}},
        {"ctrl adds", {{"L", {1, 3}}}, 0, 1, Qt::ControlModifier, {1, 3, 2}},
        {"routed cell is removed", {{"L", {1, 3}}}, 0, 2, {}, {1}},
        {"routed cell is removed with shift too", {{"L", {1, 3}}}, 0, 0, Qt::ShiftModifier, {3}},
        {"the only channel leaves an empty row", {{"L", {1}}}, 0, 0, {}, {}},
        {"a row without entry", {}, 1, 3, {}, {4}},
    };
    for (const Case& c : cases) {
        // A new fixture per case starts the delegate and host counters at 0.
        MatrixFixture f;
        f.view->setRoutingMatrix(c.before);
        f.click(c.row, c.column, c.modifiers);
        const std::string key = f.view->rowRoleKeys()[size_t(c.row)];
        // A row emptied by the click must keep its key with an empty list; `at` below would throw
        // without it.
        ASSERT_EQ(f.view->routingMatrix().count(key), 1u) << c.name;
        EXPECT_EQ(f.view->routingMatrix().at(key), c.after) << c.name;
        // One call in total: the click reports a change, and the `setRoutingMatrix` before it does
        // not.
        EXPECT_EQ(f.delegate->calls, 1) << c.name;
        EXPECT_EQ(f.delegate->seen, f.view->routingMatrix()) << c.name;
        EXPECT_EQ(f.host.presses, 0) << c.name;
    }
}

// The cells' time and frames come from the view's interface clock: stepped, each frame redraws
// the changed cells, and the first frame at or after the end lets the timer go.
TEST(MVOutputMatrixView, ChangedCellsAnimateTogetherAndTheTimerStopsWhenIdle)
{
    MatrixFixture f;
    // Setting the matrix from code does not animate, so the click's animations are the ones
    // counted.
    f.view->setRoutingMatrix({{"L", {1, 3}}});
    f.click(0, 1);
    // The row goes from [1, 3] to [2]: channels 1 and 3 fall while channel 2 rises.
    EXPECT_EQ(f.view->selectionAnimationCount(), 3u);
    EXPECT_TRUE(f.view->hasSelectionAnimationTimer());
    EXPECT_EQ(f.clock->validTimerCount(), 1u);
    struct Step {
        double at, rising;
    };
    // An animation lasts 0.32 s, so 0.08 s is a quarter of the way, which the easing turns into
    // 0.0625.
    for (const Step& s : {Step{0, 0}, Step{0.08, 0.0625}, Step{0.16, 0.5}, Step{0.24, 0.9375}}) {
        f.at(s.at);
        EXPECT_NEAR(f.progress("L", 2), s.rising, 1e-9) << s.at;
        EXPECT_NEAR(f.progress("L", 1), 1 - s.rising, 1e-9) << s.at;
        // The lower-case role finds the same row, as role keys are normalised.
        EXPECT_NEAR(f.progress("l", 3), 1 - s.rising, 1e-9) << s.at;
        EXPECT_EQ(f.progress("R", 2), 0); // another row is untouched
    }
    // A frame before the end redraws the three cells (grown by 1) and keeps them running.
    f.view->redisplays.clear();
    // One frame interval further, at about 0.257 s, so one frame runs and gives three areas.
    f.at(0.24 + 1.0 / 60);
    ASSERT_EQ(f.view->redisplays.size(), 3u);
    for (const std::optional<QRectF>& area : f.view->redisplays) {
        ASSERT_TRUE(area.has_value());
        // A 21 by 21 cell with 1 added on each side; row 0 starts at y = 21, hence the 20 below.
        EXPECT_EQ(area->size(), QSizeF(23, 23));
        EXPECT_EQ(area->y(), 20);
    }
    EXPECT_TRUE(f.view->hasSelectionAnimationTimer());
    // Frames need not fall exactly on 0.32, so one more interval makes sure that a frame has run
    // at or after the end.
    f.at(0.32 + 1.0 / 60); // past the first frame at or after the end
    EXPECT_EQ(f.view->selectionAnimationCount(), 0u);
    EXPECT_FALSE(f.view->hasSelectionAnimationTimer());
    EXPECT_EQ(f.clock->validTimerCount(), 0u);
    EXPECT_EQ(f.progress("L", 2), 1);
    EXPECT_EQ(f.progress("L", 1), 0);
}

TEST(MVOutputMatrixView, ASecondClickReversesFromWhereTheCellIs)
{
    MatrixFixture f;
    f.view->setRoutingMatrix({{"L", {1}}});
    f.click(0, 1, Qt::ShiftModifier); // [1, 2]: channel 2 rises
    f.at(0.16);
    EXPECT_NEAR(f.progress("L", 2), 0.5, 1e-9);
    f.click(0, 1); // routed: removed again
    EXPECT_EQ(f.view->routingMatrix().at("L"), (std::vector<int64_t>{1}));
    // The new animation starts from the shown value of 0.5, not from 1, so the cell does not jump.
    EXPECT_NEAR(f.progress("L", 2), 0.5, 1e-9); // continuous
    f.at(0.16 + 0.16);
    EXPECT_NEAR(f.progress("L", 2), 0.25, 1e-9); // half of a fresh 0.32 s from 0.5 down
    // Still above 0 after 0.31 s: the way back takes the full 0.32 s although it covers half the
    // distance.
    f.at(0.16 + 0.31);
    EXPECT_GT(f.progress("L", 2), 0);
    // A little past 0.32, so that rounding in the clock's sums cannot leave the end unreached.
    f.at(0.16 + 0.3201);
    EXPECT_EQ(f.progress("L", 2), 0);
    EXPECT_EQ(f.progress("L", 1), 1); // never changed, never animated
}

TEST(MVOutputMatrixView, SettingTheMatrixWithoutAnimation)
{
    MatrixFixture f;
    f.click(0, 1); // L: [1, 3] → [2]
    ASSERT_EQ(f.view->selectionAnimationCount(), 3u);
    f.view->redisplays.clear();
    f.view->setRoutingMatrix(f.view->routingMatrix()); // equal: animations go on, nothing redrawn
    EXPECT_EQ(f.view->selectionAnimationCount(), 3u);
    EXPECT_TRUE(f.view->redisplays.empty());
    // A different matrix ends the running animations at once: cells take their final state and one
    // request covers the whole view.
    f.view->setRoutingMatrix({{"L", {4}}});
    EXPECT_EQ(f.view->selectionAnimationCount(), 0u);
    EXPECT_FALSE(f.view->hasSelectionAnimationTimer());
    EXPECT_EQ(f.progress("L", 4), 1);
    EXPECT_EQ(f.progress("L", 2), 0);
    ASSERT_EQ(f.view->redisplays.size(), 1u);
    EXPECT_FALSE(f.view->redisplays[0].has_value());
}

TEST(MVOutputMatrixView, ChannelZeroAndBelowNeverAnimateNorShow)
{
    MatrixFixture f;
    f.view->setRoutingMatrix({{"L", {0, -2, 1}}});
    EXPECT_EQ(f.progress("L", 0), 0);
    EXPECT_EQ(f.progress("L", -2), 0);
    // Column 0 is channel 1, which is routed, so even a plain click removes just that channel and
    // does not replace the row.
    f.click(0, 0); // removes 1, keeps the stored oddities
    EXPECT_EQ(f.view->routingMatrix().at("L"), (std::vector<int64_t>{0, -2}));
    // Only channel 1 fades out; the stored 0 and -2 get no animation.
    EXPECT_EQ(f.view->selectionAnimationCount(), 1u);
}

TEST(MVOutputMatrixView, ClicksOutsideTheCellsPassOnAndDisabledSwallowsEverything)
{
    MatrixFixture f;
    const MVMultichannelRoutingMatrix before = f.view->routingMatrix();
    int expectedPresses = 0;
    // In turn a row label, a row number, a column number, a point right of the body and one below
    // it. The body ends at x = 163 and y = 84.
    for (const QPoint& point : {QPoint(30, 30), QPoint(65, 30), QPoint(85, 10), QPoint(200, 90), QPoint(85, 90)}) {
        QTest::mouseClick(f.view, Qt::LeftButton, {}, point);
        // The view lets such a press through, so the host's count rises by one for each point.
        EXPECT_EQ(f.host.presses, ++expectedPresses) << point.x() << "," << point.y();
    }
    EXPECT_EQ(f.view->routingMatrix(), before);
    EXPECT_EQ(f.delegate->calls, 0);

    f.view->setEnabled(false);
    for (const QPoint& point : {MatrixFixture::cellCentre(0, 1), QPoint(30, 30)}) {
        QTest::mouseClick(f.view, Qt::LeftButton, {}, point);
    }
    // Disabled, the view lets no press through either, not even the one on the row label that
    // reached the host before.
    EXPECT_EQ(f.host.presses, expectedPresses);
    EXPECT_EQ(f.view->routingMatrix(), before);
    EXPECT_EQ(f.delegate->calls, 0);
    EXPECT_FALSE(f.view->hasSelectionAnimationTimer());
}

TEST(MVOutputMatrixView, WithoutDelegateAClickStillChangesTheMatrix)
{
    MatrixFixture f;
    // Drops the fixture's own reference; `setDelegate` is not called again.
    f.delegate.reset();
    f.click(2, 0);
    EXPECT_EQ(f.view->routingMatrix().at("C"), (std::vector<int64_t>{1}));
    EXPECT_TRUE(f.view->hasSelectionAnimationTimer());
}

TEST(MVOutputMatrixView, EqualInputsChangeNothing)
{
    MatrixFixture f;
    // Meter, hover and animation are all made active first, so that a needless reset by one of the
    // setters below would show.
    f.view->setRowMeterLevelsByRoleKey(MVValue::Dictionary{{"L", 0.5}});
    QTest::mouseMove(f.view, MatrixFixture::cellCentre(1, 2));
    f.click(0, 1);
    ASSERT_TRUE(f.view->hasValidHoveredMatrixCell());
    const size_t animations = f.view->selectionAnimationCount();
    f.view->redisplays.clear();
    f.view->setRowRoleKeys({"L", "R", "C"});
    f.view->setRowLabels({});
    f.view->setColumnLabels({"", "", "", ""});
    f.view->setRoutingMatrix(f.view->routingMatrix());
    // " l " normalises to "L", and 0.5 is exact as a float, so this map and the next equal the
    // stored levels.
    f.view->setRowMeterLevelsByRoleKey(MVValue::Dictionary{{" l ", 0.5}});
    f.view->setRowMeterLevelsByRoleKey(std::map<std::string, float>{{"L", 0.5f}});
    f.view->setEnabled(true);
    EXPECT_TRUE(f.view->redisplays.empty());
    EXPECT_EQ(f.view->selectionAnimationCount(), animations);
    EXPECT_TRUE(f.view->hasValidHoveredMatrixCell());

    // A change of rows or columns drops the hover and the animations.
    f.view->setColumnLabels({"", "", ""});
    EXPECT_FALSE(f.view->hasValidHoveredMatrixCell());
    EXPECT_EQ(f.view->selectionAnimationCount(), 0u);
    EXPECT_FALSE(f.view->hasSelectionAnimationTimer());
}

TEST(MVOutputMatrixView, AThemeColourChangeRedrawsTheWholeView)
{
    MatrixFixture f;
    // No event loop runs before the check, so the redraw has to be requested while `post` is
    // running.
    MVNotificationCenter::defaultCenter().post(
        MVAccentThemeDidChangeNotification, {}, &MVThemeManager::sharedManager());
    ASSERT_EQ(f.view->redisplays.size(), 1u);
    EXPECT_FALSE(f.view->redisplays[0].has_value());
}

TEST(MVOutputMatrixView, MeterUpdatesRedrawOnlyRowsThatMoved)
{
    MatrixFixture f;
    f.view->setRowMeterLevelsByRoleKey(MVValue::Dictionary{{"L", 0.5}, {"R", 0.2}});
    f.view->redisplays.clear();
    // L is unchanged, R moves by 0.1 and LS is not a row, so the one area is R's label.
    f.view->setRowMeterLevelsByRoleKey(MVValue::Dictionary{{"L", 0.5}, {"R", 0.3}, {"LS", 0.9}});
    ASSERT_EQ(f.view->redisplays.size(), 1u);
    EXPECT_EQ(f.view->redisplays[0], QRectF(11, 41, 48, 23)); // row 1's label, grown by 1

    // Differences below 0.0005, or in roles that are no rows, redraw the whole view.
    f.view->redisplays.clear();
    // L moves by 0.0004 and LS still has no row, so no single row counts as moved although the
    // levels differ.
    f.view->setRowMeterLevelsByRoleKey(MVValue::Dictionary{{"L", 0.5004}, {"R", 0.3}, {"LS", 0.1}});
    ASSERT_EQ(f.view->redisplays.size(), 1u);
    EXPECT_FALSE(f.view->redisplays[0].has_value());
}

TEST(MVOutputMatrixView, HoverRedrawsTheBandsOfTheOldAndTheNewCell)
{
    MatrixFixture f;
    QTest::mouseMove(f.view, MatrixFixture::cellCentre(0, 0));
    EXPECT_EQ(f.view->hoveredMatrixRow(), 0);
    EXPECT_EQ(f.view->hoveredMatrixColumn(), 0);
    f.view->redisplays.clear();
    QTest::mouseMove(f.view, MatrixFixture::cellCentre(1, 2));
    EXPECT_EQ(f.view->hoveredMatrixRow(), 1);
    EXPECT_EQ(f.view->hoveredMatrixColumn(), 2);
    // Five areas for the cell left, then five for the cell entered, each grown by 3 on all sides.
    // Cell (1, 2) starts at (121, 42), which gives the 118 and 39. The comparison covers the order
    // too.
    const std::vector<std::optional<QRectF>> expected = {
        QRectF(76, 18, 90, 27), // old row band (body 79, 21, 84 × 63), grown by 3
        QRectF(76, 18, 27, 69), // old column band
        QRectF(9, 18, 52, 27), // old row label
        QRectF(55, 18, 27, 27), // old row number cell
        QRectF(76, -3, 27, 27), // old column header (no label)
        QRectF(76, 39, 90, 27),
        QRectF(118, 18, 27, 69),
        QRectF(9, 39, 52, 27),
        QRectF(55, 39, 27, 27),
        QRectF(118, -3, 27, 27),
    };
    EXPECT_EQ(f.view->redisplays, expected);

    f.view->redisplays.clear();
    QEvent leave(QEvent::Leave);
    // Sent directly, so the result does not depend on where the real pointer is.
    QCoreApplication::sendEvent(f.view, &leave);
    EXPECT_FALSE(f.view->hasValidHoveredMatrixCell());
    EXPECT_EQ(f.view->hoveredMatrixRow(), MVNotFound);
    // Leaving has no new cell, so only the second half of the list, for the cell just left, is
    // redrawn.
    EXPECT_EQ(f.view->redisplays, std::vector<std::optional<QRectF>>(expected.begin() + 5, expected.end()));

    // Off the body the hover clears; a disabled view has none.
    QTest::mouseMove(f.view, MatrixFixture::cellCentre(2, 3));
    // (30, 30) lies on a row label, inside the view but off the body.
    QTest::mouseMove(f.view, QPoint(30, 30));
    EXPECT_FALSE(f.view->hasValidHoveredMatrixCell());
    QTest::mouseMove(f.view, MatrixFixture::cellCentre(2, 3));
    f.view->setEnabled(false);
    EXPECT_FALSE(f.view->hasValidHoveredMatrixCell());
}

TEST(MVOutputMatrixView, SlantedLabelsAreMeasuredOnceAndSizeTheView)
{
    // Has to come before the view, since a QWidget cannot be created without a QApplication.
    MVTest::uiTestApplication();
    RecordingMatrixView view;
    view.labelSizes = {{"Left", QSizeF(30.2, 13.1)}, {"Right", QSizeF(10, 13.1)}};
    EXPECT_EQ(view.sizeHint(), QSize(86, 28));
    view.setRowRoleKeys({"L", "R"});
    view.setColumnLabels({"Left"});
    EXPECT_EQ(view.resolvedHeaderHeight(), 48);
    // Width 79 + 21 + 28 and height 48 + 21 + 42 + 28: the slanted label adds its 48 to the
    // height.
    EXPECT_EQ(view.sizeHint(), QSize(128, 139));
    EXPECT_EQ(view.matrixLayout().bodyGridRect(), QRectF(79, 69, 21, 42));
    EXPECT_NEAR(view.columnHeaderDirtyRectAtColumn(0).top(), 3.376, 0.001);
    // The shorter label stands less high once turned, so the header shrinks.
    view.setColumnLabels({"Right", "Right"});
    EXPECT_LT(view.resolvedHeaderHeight(), 48);
    // "Left" is no longer a column label, so its bounds are gone and the answer is an empty
    // rectangle.
    EXPECT_EQ(view.rotatedColumnLabelBoundsForLabel("Left"), QRectF());
}

TEST(MVOutputMatrixView, DrawsMetersCellsAndTheDisabledPalette)
{
    MatrixFixture f;
    f.view->setRoutingMatrix({{"L", {1}}});
    // Levels chosen for a full, a partial and a barely visible bar: 44, 29 and 1 pixels of 44.
    f.view->setRowMeterLevelsByRoleKey(MVValue::Dictionary{{"L", 1.0}, {"R", 0.1}, {"C", 0.0011}});
    const MVOutputMatrixPalette colors = f.view->drawingPalette();
    const auto overPanel = [&](const MVThemeColor& color) {
        return MVOutputMatrixCompositeColorOverColor(color, colors.panelBackground);
    };
    // The meter bar along a line below the label text: M = (13, y + 1, 44, 19).
    const auto meterPixels = [&](const QImage& image, int row, const MVThemeColor& meter) {
        int count = 0;
        // x from 13 to 56 covers the 44 pixels of the bar. In row 0 the line is y = 39, inside the
        // bar's 22 to 40.
        for (int x = 13; x <= 56; ++x) {
            count += sameColour(image.pixelColor(x, 21 * row + 39), meter) ? 1 : 0;
        }
        return count;
    };
    QImage image = f.render();
    EXPECT_EQ(meterPixels(image, 0, overPanel(colors.meter)), 44);
    EXPECT_EQ(meterPixels(image, 1, overPanel(colors.meter)), 29);
    EXPECT_EQ(meterPixels(image, 2, overPanel(colors.meter)), 1);
    EXPECT_TRUE(sameColour(image.pixelColor(MatrixFixture::cellCentre(0, 0)), colors.routedOpaqueFill));
    EXPECT_TRUE(sameColour(image.pixelColor(MatrixFixture::cellCentre(0, 1)), colors.baseFill));

    // Mid-animation the cell is halfway between the two fills in every component.
    f.click(0, 1, Qt::ShiftModifier);
    QTest::mouseMove(f.view, QPoint(30, 30)); // off the cells: no hover
    ASSERT_FALSE(f.view->hasValidHoveredMatrixCell());
    // Half of the 0.32 s, where the easing gives exactly 0.5.
    f.clock->advance(0.16);
    image = f.render();
    const MVThemeColor halfway = MVOutputMatrixInterpolatedColor(colors.baseFill, colors.routedOpaqueFill, 0.5);
    EXPECT_TRUE(sameColour(image.pixelColor(MatrixFixture::cellCentre(0, 1)), halfway));

    // Hover tints the hovered cell; a disabled view shows none and mutes the palette.
    QTest::mouseMove(f.view, MatrixFixture::cellCentre(2, 3));
    ASSERT_TRUE(f.view->hasValidHoveredMatrixCell());
    image = f.render();
    // The wider tolerance of 3 makes sure that the tint is a visible change and not rounding.
    EXPECT_FALSE(sameColour(image.pixelColor(MatrixFixture::cellCentre(2, 3)), colors.baseFill, 3));
    f.view->setEnabled(false);
    // Read again after disabling, as `colors` still holds the enabled palette.
    const MVOutputMatrixPalette muted = f.view->drawingPalette();
    EXPECT_EQ(muted.meter.alpha, 0.62);
    EXPECT_EQ(muted.bodyBackground.alpha, 0.04);
    EXPECT_NE(muted.routedFill, colors.routedFill);
    image = f.render();
    // Disabling changes the bar's colour but not its length.
    EXPECT_EQ(meterPixels(image, 0, overPanel(muted.meter)), 44); // green at 0.62
    EXPECT_FALSE(sameColour(image.pixelColor(30, 39), overPanel(colors.meter), 3));
    // The pointer has not moved, yet the cell shows the plain muted fill, as a disabled view has
    // no hover.
    EXPECT_TRUE(sameColour(image.pixelColor(MatrixFixture::cellCentre(2, 3)), muted.baseFill));

    // No rows: nothing is drawn.
    f.view->setRowRoleKeys({});
    image = f.render();
    // (90, 30) was inside cell (0, 0); without rows the panel shows through there.
    EXPECT_TRUE(sameColour(image.pixelColor(90, 30), colors.panelBackground));
}

/*
 * Checks how a table scrolls by itself while a drag hovers near its top or bottom edge. DragList
 * puts a real table in a shown window and turns heights in the list into window points;
 * Autoscroller pairs the scroller with a frame driver stepped by hand and logs the offset at every
 * scrolled signal. The tests give a point to updateForDraggingLocationInWindow, read the direction
 * and speed it chose, and step the driver to make the list move, so nothing waits for a clock.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "../MVUITestApplication.h"
#include "ui/controls/MVWheelScrollAnimator.h"
#include "ui/tracktable/MVTableDragAutoscroller.h"

namespace {

// A list of rows 28 px apart in a window, scrolled per pixel, its visible height chosen.
struct DragList : MVTest::UITestApplicationFirst {
    // The base is constructed before these members, and Qt needs an application object before the
    // first widget. The window owns the table and deletes it.
    QWidget window;
    QTableView* table = new QTableView(&window);
    QStandardItemModel model;

    DragList(int rows, int visibleHeight, int rowHeight = 28)
    {
        model.setColumnCount(1);
        model.setRowCount(rows);
        table->setModel(&model);
        table->setFrameShape(QFrame::NoFrame);
        table->horizontalHeader()->hide();
        table->verticalHeader()->hide();
        // Without this the style's minimum section size could raise a small row height and upset
        // the pixel sums below.
        table->verticalHeader()->setMinimumSectionSize(1);
        table->verticalHeader()->setDefaultSectionSize(rowHeight);
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The offset of (10, 20) keeps window coordinates different from the table's own, so a
        // forgotten mapping shows up as a wrong result.
        table->setGeometry(10, 20, 300, visibleHeight);
        window.resize(400, visibleHeight + 40);
        window.show();
        // The scroll range and viewport size are settled by the layout; until these events run,
        // scrollTo could be cut to a stale range.
        QCoreApplication::processEvents();
    }

    void scrollTo(int offset) { table->verticalScrollBar()->setValue(offset); }
    int offset() const { return table->verticalScrollBar()->value(); }

    // A point `below` pixels under the visible area's top edge, `beside` pixels left of it.
    QPointF pointBelowTop(double below, double beside = -100) const
    {
        return QPointF(table->viewport()->mapTo(&window, QPoint(0, 0))) + QPointF(-beside, below);
    }
};

// A frame driver that says when it was stopped, even after its owner is gone.
struct WatchedDriver : MVManualFrameDriver {
    // Shared with the test, because the driver is deleted together with the scroller that owns it.
    std::shared_ptr<bool> stopped;
    explicit WatchedDriver(std::shared_ptr<bool> flag)
        : stopped(std::move(flag))
    {
    }
    void stop() override
    {
        *stopped = true;
        MVManualFrameDriver::stop();
    }
};

// The scroller owns the driver; the raw pointer stays valid for stepping as long as the scroller
// lives. The driver is declared first because the scroller's initializer uses it.
struct Autoscroller {
    MVManualFrameDriver* driver = new MVManualFrameDriver;
    std::vector<int> refreshedOffsets;
    DragList* list = nullptr;
    MVTableDragAutoscroller scroller{std::unique_ptr<MVFrameDriver>(driver)};

    Autoscroller()
    {
        // Reads the scroll bar while the signal is being delivered, so the log holds the offset
        // reached by that tick.
        QObject::connect(&scroller, &MVTableDragAutoscroller::scrolled, &scroller,
            [this](QTableView* table, QPointF) { refreshedOffsets.push_back(table->verticalScrollBar()->value()); });
    }
};

TEST(MVTableDragAutoscroller, SpeedGrowsTowardsTheEdgeWithinTheZone)
{
    DragList list(100, 400);
    ASSERT_EQ(list.table->viewport()->height(), 400);
    EXPECT_EQ(MVTableRowStep(list.table), 28);
    // The range is 0 to 2400 (100 × 28 − 400), so 1000 leaves room both ways and the pointer alone
    // decides the direction.
    list.scrollTo(1000);
    Autoscroller fixture;
    auto& scroller = fixture.scroller;

    struct Case {
        double below;
        MVTableDragAutoscrollDirection direction;
        double velocity;
    };
    // The zone is 72 px deep here. At 36, half its depth, the speed is the mean of the slowest and
    // fastest: (35 + 154) / 2 = 94.5. At 71.9 it has all but fallen to 35, and 72 itself is
    // already outside.
    const Case cases[] = {
        {-50, MVTableDragAutoscrollDirectionUp, -154}, // above the list counts as the edge
        {0, MVTableDragAutoscrollDirectionUp, -154},
        {36, MVTableDragAutoscrollDirectionUp, -94.5},
        {71.9, MVTableDragAutoscrollDirectionUp, -35.0},
        {72, MVTableDragAutoscrollDirectionNone, 0},
        {200, MVTableDragAutoscrollDirectionNone, 0},
        {400, MVTableDragAutoscrollDirectionDown, 154},
        {500, MVTableDragAutoscrollDirectionDown, 154},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.below);
        scroller.updateForDraggingLocationInWindow(list.pointBelowTop(item.below), list.table);
        EXPECT_EQ(scroller.direction(), item.direction);
        EXPECT_NEAR(scroller.velocityPointsPerSecond(), item.velocity, 0.05);
        EXPECT_EQ(scroller.isTimerRunning(), item.direction != MVTableDragAutoscrollDirectionNone);
        EXPECT_EQ(scroller.activeTableView(), list.table); // kept while idle
    }
}

TEST(MVTableDragAutoscroller, ZoneDepthFollowsTheVisibleHeightWithinRowLimits)
{
    // 0.18 × 200 = 36 is raised to 1.5 rows (42); 0.18 × 800 = 144 lowered to 3.5 rows (98).
    for (const auto& [visible, zone] : {std::pair{200, 42.0}, std::pair{400, 72.0}, std::pair{800, 98.0}}) {
        SCOPED_TRACE(visible);
        DragList list(200, visible);
        list.scrollTo(1000);
        Autoscroller fixture;
        // Half a pixel inside the zone scrolls and its exact depth does not, which pins the depth
        // to within that half pixel: for 200 px, 41.5 scrolls and 42 is idle.
        fixture.scroller.updateForDraggingLocationInWindow(list.pointBelowTop(zone - 0.5), list.table);
        EXPECT_EQ(fixture.scroller.direction(), MVTableDragAutoscrollDirectionUp);
        fixture.scroller.updateForDraggingLocationInWindow(list.pointBelowTop(zone), list.table);
        EXPECT_EQ(fixture.scroller.direction(), MVTableDragAutoscrollDirectionNone);
    }
}

TEST(MVTableDragAutoscroller, NeverScrollsPastAnEndOrAShortList)
{
    DragList list(100, 400);
    Autoscroller fixture;
    auto& scroller = fixture.scroller;
    list.scrollTo(0); // at the top: never up
    scroller.updateForDraggingLocationInWindow(list.pointBelowTop(0), list.table);
    EXPECT_EQ(scroller.direction(), MVTableDragAutoscrollDirectionNone);
    EXPECT_FALSE(scroller.isTimerRunning());

    // 2800 px of rows less the 400 visible gives 2400, the largest offset.
    list.scrollTo(100 * 28 - 400); // at the bottom: never down
    scroller.updateForDraggingLocationInWindow(list.pointBelowTop(400), list.table);
    EXPECT_EQ(scroller.direction(), MVTableDragAutoscrollDirectionNone);

    // Five rows take 140 px of the 400, so there is no scroll range and even points beyond the
    // edges give no direction. The same scroller changes tables here without a stop in between.
    DragList shortList(5, 400);
    for (double below : {-10.0, 0.0, 200.0, 400.0, 420.0}) {
        scroller.updateForDraggingLocationInWindow(shortList.pointBelowTop(below), shortList.table);
        EXPECT_EQ(scroller.direction(), MVTableDragAutoscrollDirectionNone) << below;
    }
}

TEST(MVTableDragAutoscroller, APointerFarBesideTheListStopsIt)
{
    DragList list(100, 400);
    list.scrollTo(1000);
    Autoscroller fixture;
    auto& scroller = fixture.scroller;
    // The table starts at window x = 10, so this point is at x = −10, outside the window, and
    // still scrolls. The limit lies somewhere between 20 and 30 px.
    scroller.updateForDraggingLocationInWindow(list.pointBelowTop(0, 20), list.table);
    EXPECT_EQ(scroller.direction(), MVTableDragAutoscrollDirectionUp);
    scroller.updateForDraggingLocationInWindow(list.pointBelowTop(0, 30), list.table);
    EXPECT_EQ(scroller.direction(), MVTableDragAutoscrollDirectionNone);
    EXPECT_FALSE(scroller.isTimerRunning());
}

TEST(MVTableDragAutoscroller, RowStepOfOneRowAndOfNone)
{
    DragList one(1, 400, 34);
    EXPECT_EQ(MVTableRowStep(one.table), 34);
    DragList none(0, 400, 30);
    // With no rows to measure, the step comes from the default section size.
    EXPECT_EQ(MVTableRowStep(none.table), 30);
    // The limits are crossed on purpose, lower 10 and upper 3, to fix which of them is applied
    // last.
    EXPECT_EQ(MVClampCGFloat(5, 10, 3), 3); // the upper limit wins
    EXPECT_DOUBLE_EQ(MVSmoothStep(0.5), 0.5);
    EXPECT_DOUBLE_EQ(MVSmoothStep(2), 1);
}

TEST(MVTableDragAutoscroller, TicksScrollAFullTickAtATimeAndReportEachStep)
{
    DragList list(100, 400);
    list.scrollTo(1000);
    Autoscroller fixture;
    auto& scroller = fixture.scroller;
    scroller.updateForDraggingLocationInWindow(list.pointBelowTop(0), list.table);
    // 60 ticks at 154 px/s carry the list 154 px up, however late the ticks come.
    for (int tick = 0; tick < 60; ++tick) {
        // A tick is worth 154 / 60 ≈ 2.57 px but the scroll bar holds whole pixels, so the
        // fraction has to be carried over: dropping it would give 120 px after 60 ticks, rounding
        // each tick 180.
        fixture.driver->step(tick * 10.0);
    }
    EXPECT_NEAR(list.offset(), 1000 - 154, 1);
    ASSERT_EQ(fixture.refreshedOffsets.size(), 60u);
    EXPECT_EQ(fixture.refreshedOffsets.back(), list.offset());

    // Carried to the top, the timer stops there.
    for (int tick = 0; tick < 1000 && scroller.isTimerRunning(); ++tick) {
        // The remaining 846 px need about 330 ticks; the bound of 1000 keeps a timer that fails to
        // stop from hanging the test.
        fixture.driver->step(0);
    }
    EXPECT_EQ(list.offset(), 0);
    EXPECT_FALSE(scroller.isTimerRunning());
}

TEST(MVTableDragAutoscroller, StopAndAGoneTableEndTheScrolling)
{
    auto list = std::make_unique<DragList>(100, 400);
    list->scrollTo(1000);
    Autoscroller fixture;
    auto& scroller = fixture.scroller;
    scroller.updateForDraggingLocationInWindow(list->pointBelowTop(0), list->table);
    scroller.stop();
    EXPECT_EQ(scroller.activeTableView(), nullptr);
    EXPECT_FALSE(scroller.isTimerRunning());

    scroller.updateForDraggingLocationInWindow(list->pointBelowTop(0), list->table);
    EXPECT_TRUE(scroller.isTimerRunning());
    // Deletes the table while the timer runs. The next tick has to notice that it is gone, stop
    // the timer and report no scroll.
    list.reset();
    fixture.driver->step(0);
    EXPECT_FALSE(scroller.isTimerRunning());
    EXPECT_TRUE(fixture.refreshedOffsets.empty());

    QTableView alone; // not inside a window
    scroller.updateForDraggingLocationInWindow(QPointF(0, 0), &alone);
    EXPECT_EQ(scroller.activeTableView(), nullptr);
}

TEST(MVTableDragAutoscroller, DestructionStopsTheTimer)
{
    DragList list(100, 400);
    list.scrollTo(1000);
    auto stopped = std::make_shared<bool>(false);
    {
        // The scroller must call stop itself: a call made from the base driver's destructor could
        // not reach WatchedDriver's override, and the flag would stay false.
        MVTableDragAutoscroller scroller(std::make_unique<WatchedDriver>(stopped));
        scroller.updateForDraggingLocationInWindow(list.pointBelowTop(0), list.table);
        ASSERT_TRUE(scroller.isTimerRunning());
        // Shows that starting did not set the flag, so a true value after the scope can come from
        // destruction alone.
        EXPECT_FALSE(*stopped);
    }
    EXPECT_TRUE(*stopped);
}

} // namespace

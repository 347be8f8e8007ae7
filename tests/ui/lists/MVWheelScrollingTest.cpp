// Smooth wheel scrolling on a manual frame driver: the desktop's lines a notch, which events are
// taken, the glide, the rubber band at the top, stalls, cancelling, the fallback to the
// standard scrolling without a working driver, and the horizontal lock.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "ui/MVUITestApplication.h"
#include "ui/controls/MVWheelScrollAnimator.h"
#include "ui/controls/MVWheelSmoothScrollView.h"

namespace {

MVWheelInput wheel(double deltaY, double timestamp)
{
    MVWheelInput input;
    input.deltaY = deltaY;
    input.timestamp = timestamp;
    return input;
}

// A 400 × 300 scroll view over a page 4000 high and 900 wide, on a manual driver.
struct Page : MVTest::UITestApplicationFirst {
    MVManualFrameDriver* driver;
    MVWheelSmoothScrollView view;
    QScrollArea* area;
    QWidget* page;

    explicit Page(bool working = true)
        : driver(new MVManualFrameDriver)
        , view(nullptr, std::unique_ptr<MVFrameDriver>(driver))
    {
        MVTest::uiTestApplication();
        driver->setWorking(working);
        area = new QScrollArea;
        page = new QWidget;
        page->resize(900, 4000);
        area->setWidget(page);
        area->setFrameShape(QFrame::NoFrame);
        view.setDocumentArea(area);
        view.resize(400, 300);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        animator().setVerticalLineScroll(16);
    }
    MVWheelScrollAnimator& animator() { return *view.wheelScrollAnimator(); }
    QScrollBar* bar() { return area->verticalScrollBar(); }
};

// A table of 200 rows of one pitch in a 400 × 300 scroll view, on a manual driver; wheel
// events go to its viewport as the mouse sends them.
struct Rows : MVTest::UITestApplicationFirst {
    MVManualFrameDriver* driver;
    MVWheelSmoothScrollView view;
    QTableView* table;
    QStandardItemModel model{200, 1};

    explicit Rows(int pitch)
        : driver(new MVManualFrameDriver)
        , view(nullptr, std::unique_ptr<MVFrameDriver>(driver))
        , table(new QTableView)
    {
        table->setModel(&model);
        table->verticalHeader()->setMinimumSectionSize(1);
        table->verticalHeader()->setDefaultSectionSize(pitch);
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->hide();
        table->horizontalHeader()->hide();
        table->setFrameShape(QFrame::NoFrame);
        view.setDocumentArea(table);
        view.resize(400, 300);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    MVWheelScrollAnimator& animator() { return *view.wheelScrollAnimator(); }
    QScrollBar* bar() { return table->verticalScrollBar(); }
    void wheel(double notches, double seconds)
    {
        const QPointF centre = QRectF(table->viewport()->rect()).center();
        QWheelEvent event(centre, table->viewport()->mapToGlobal(centre), QPoint(),
            QPoint(0, int(std::lround(notches * 120))), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        event.setTimestamp(ulong(std::lround(seconds * 1000)));
        QCoreApplication::sendEvent(table->viewport(), &event);
    }
};

// Runs frames 1/60 s apart until the glide has settled (or a bound on the frames is reached).
void settle(MVManualFrameDriver* driver, MVWheelScrollAnimator& animator, double& t)
{
    for (int frame = 0; frame < 2000 && animator.hasActiveAnimation(); ++frame) {
        driver->step(t += 1.0 / 60);
    }
}

} // namespace

TEST(MVWheelScrollAnimator, SharedArithmetic)
{
    EXPECT_EQ(MVClampCGFloat(5, 10, 2), 2); // min above max gives max
    EXPECT_EQ(MVInverseLerpClamped(1, 1, 5), 0);
    EXPECT_DOUBLE_EQ(MVSmoothStep(0.5), 0.5);
    EXPECT_LT(std::abs(MVSoftCappedOverscrollDistance(300)), 108);
    EXPECT_EQ(MVRubberBandDistance(10, 0), 0);
    EXPECT_EQ(MVDocumentTranslationForOverscrollDistance(-1000, 300), 20);
    EXPECT_EQ(MVDocumentTranslationForOverscrollDistance(1000, 300), -20);
}

TEST(MVWheelScrollAnimator, ALineIsARowOrTheAreasStep)
{
    Page page;
    EXPECT_EQ(page.animator().lineStep(), 16); // the line scroll set
    EXPECT_EQ(page.animator().notchDistance(), QApplication::wheelScrollLines() * 16);
    page.animator().setVerticalLineScroll(0);
    EXPECT_EQ(page.animator().lineStep(), page.bar()->singleStep());
    Rows rows(28);
    EXPECT_EQ(rows.animator().lineStep(), 28);
}

// Each notch scrolls the desktop's wheel lines (3 rows), however quickly the notches come; a
// fine wheel's partial notches add up to the same; turning back drops the rest of the way.
TEST(MVWheelScrollAnimator, EveryNotchScrollsTheDesktopsLines)
{
    MVTest::uiTestApplication();
    ASSERT_EQ(QApplication::wheelScrollLines(), 3);
    struct Case {
        const char* name;
        double delta; // of each event, in notches (negative: down)
        int events;
        double interval; // seconds between events, frames running in between
        int rows; // scrolled at the end
    };
    const Case cases[] = {
        {"one notch", -1, 1, 0, 3},
        {"ten quick notches", -1, 10, 0.01, 30},
        {"ten notches at 40 ms", -1, 10, 0.04, 30},
        {"ten slow notches", -1, 10, 0.4, 30},
        {"eighths of a notch", -0.125, 16, 0.01, 6},
        {"a big step of three notches", -3, 1, 0, 9},
    };
    for (const Case& c : cases) {
        Rows rows(24);
        MVWheelScrollAnimator& animator = rows.animator();
        double t = 10;
        for (int event = 0; event < c.events; ++event) {
            rows.wheel(c.delta, t);
            // The frames between this notch and the next.
            const double next = t + c.interval;
            while (t + 1.0 / 60 <= next) {
                rows.driver->step(t += 1.0 / 60);
            }
            t = std::max(t, next);
        }
        settle(rows.driver, animator, t);
        EXPECT_FALSE(animator.hasActiveAnimation()) << c.name;
        EXPECT_EQ(rows.bar()->value(), c.rows * 24) << c.name;
        EXPECT_EQ(rows.table->rowAt(0), c.rows) << c.name << ": the top row";
    }

    // Up again from row 30: ten notches up reach the top exactly.
    Rows rows(24);
    rows.bar()->setValue(30 * 24);
    double t = 10;
    for (int event = 0; event < 10; ++event) {
        rows.wheel(1, t += 0.02);
    }
    settle(rows.driver, rows.animator(), t);
    EXPECT_EQ(rows.bar()->value(), 0);

    // Down two notches, then one up before the first has arrived: only the up notch counts.
    rows.wheel(-1, t += 0.01);
    rows.wheel(-1, t += 0.01);
    rows.driver->step(t += 1.0 / 60);
    const int moved = rows.bar()->value();
    EXPECT_GT(moved, 0);
    rows.wheel(1, t += 0.01);
    EXPECT_EQ(rows.animator().remainingDistance(), -3 * 24);
    settle(rows.driver, rows.animator(), t);
    EXPECT_NEAR(rows.bar()->value(), std::max(moved - 3 * 24, 0), 1);
}

TEST(MVWheelScrollAnimator, OnlyLineWheelsOverScrollableDocumentsAreTaken)
{
    Page page;
    MVWheelScrollAnimator& animator = page.animator();
    EXPECT_TRUE(animator.shouldHandleWheelEvent(wheel(1, 1)));
    MVWheelInput precise = wheel(1, 1);
    precise.precise = true;
    MVWheelInput phased = wheel(1, 1);
    phased.phased = true;
    MVWheelInput sideways = wheel(1, 1);
    sideways.deltaX = 2;
    MVWheelInput slanted = wheel(1, 1);
    slanted.deltaX = 1;
    EXPECT_FALSE(animator.shouldHandleWheelEvent(precise));
    EXPECT_FALSE(animator.shouldHandleWheelEvent(phased));
    EXPECT_FALSE(animator.shouldHandleWheelEvent(sideways));
    EXPECT_TRUE(animator.shouldHandleWheelEvent(slanted));
    EXPECT_FALSE(animator.shouldHandleWheelEvent(wheel(0, 1)));
    page.page->resize(900, 200); // fits: nothing to scroll
    QCoreApplication::processEvents();
    EXPECT_FALSE(animator.shouldHandleWheelEvent(wheel(1, 1)));
    page.view.setHasVerticalScroller(false);
    page.page->resize(900, 4000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(animator.shouldHandleWheelEvent(wheel(1, 1)));
}

TEST(MVWheelScrollAnimator, AGlideSlowsTowardsItsEndAndSettles)
{
    Page page;
    MVWheelScrollAnimator& animator = page.animator();
    animator.handleWheelEvent(wheel(-1, 5.0)); // down
    ASSERT_TRUE(page.driver->isRunning());
    const double distance = animator.notchDistance();
    EXPECT_EQ(animator.remainingDistance(), distance);
    page.driver->step(100.0); // first frame: 1/60 s
    const double first = distance * (1 - std::exp(-16.0 / 60));
    EXPECT_NEAR(animator.currentOffset(), first, 1e-9);
    // A stall of a second advances 0.05 s only.
    const double before = animator.currentOffset();
    const double left = animator.remainingDistance();
    page.driver->step(101.0);
    EXPECT_NEAR(animator.currentOffset() - before, left * (1 - std::exp(-16.0 * 0.05)), 1e-9);
    // A frame not later than the last advances 1/60 s.
    const double before2 = animator.currentOffset();
    const double left2 = animator.remainingDistance();
    page.driver->step(101.0);
    EXPECT_NEAR(animator.currentOffset() - before2, left2 * (1 - std::exp(-16.0 / 60)), 1e-9);
    EXPECT_LT(animator.currentOffset() - before2, first) << "slower towards the end";
    double t = 101.0;
    settle(page.driver, animator, t);
    EXPECT_FALSE(animator.hasActiveAnimation());
    EXPECT_FALSE(page.driver->isRunning());
    EXPECT_NEAR(animator.currentOffset(), distance, 1e-9);
    EXPECT_EQ(page.bar()->value(), int(std::lround(distance)));
}

TEST(MVWheelScrollAnimator, BouncePastTheTopStaysInRangeAndSettles)
{
    Page page;
    MVWheelScrollAnimator& animator = page.animator();
    page.bar()->setValue(30);
    std::vector<double> translations;
    animator.handleWheelEvent(wheel(3, 5.0));
    animator.handleWheelEvent(wheel(3, 5.02));
    double t = 50;
    double largest = 0;
    bool overscrolled = false;
    for (int frame = 0; frame < 600 && animator.hasActiveAnimation(); ++frame) {
        page.driver->step(t += 1.0 / 60);
        EXPECT_GE(animator.currentOffset(), 0);
        EXPECT_LE(animator.currentOffset(), page.bar()->maximum());
        EXPECT_LE(std::abs(animator.latestVisibleTranslation()), 20);
        if (std::abs(animator.overscrollDistance()) > 0.5) {
            overscrolled = true;
            // Past the top the content moves down: the opposite sign of the overscroll.
            EXPECT_LT(animator.overscrollDistance() * animator.latestVisibleTranslation(), 0);
            EXPECT_NEAR(page.view.visibleTranslation(), animator.latestVisibleTranslation(), 1e-9);
        }
        largest = std::max(largest, std::abs(animator.latestVisibleTranslation()));
    }
    EXPECT_TRUE(overscrolled);
    EXPECT_GT(largest, 1);
    EXPECT_FALSE(animator.hasActiveAnimation());
    EXPECT_EQ(animator.latestVisibleTranslation(), 0);
    EXPECT_EQ(page.view.visibleTranslation(), 0);
    EXPECT_EQ(page.bar()->value(), 0);
}

TEST(MVWheelScrollAnimator, CancellingMidBounceLeavesNoTranslation)
{
    Page page;
    MVWheelScrollAnimator& animator = page.animator();
    animator.handleWheelEvent(wheel(3, 5.0));
    double t = 50;
    for (int frame = 0; frame < 60 && std::abs(animator.latestVisibleTranslation()) < 5; ++frame) {
        page.driver->step(t += 1.0 / 60);
    }
    ASSERT_GE(std::abs(animator.latestVisibleTranslation()), 5);
    const QPoint shifted = page.area->viewport()->pos();
    page.view.cancelScrollAnimationAndResetVisualState();
    EXPECT_EQ(animator.latestVisibleTranslation(), 0);
    EXPECT_FALSE(animator.hasActiveAnimation());
    EXPECT_NE(page.area->viewport()->pos(), shifted);
    EXPECT_EQ(page.area->viewport()->pos().y(), 0);
}

TEST(MVWheelScrollAnimator, WithoutAWorkingDriverTheStandardScrollingMovesTheList)
{
    Page page(false);
    EXPECT_FALSE(page.animator().shouldHandleWheelEvent(wheel(-1, 1)));
    const QPoint centre = page.area->viewport()->rect().center();
    QWheelEvent event(centre, page.area->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(page.area->viewport(), &event);
    EXPECT_GT(page.bar()->value(), 0);
}

TEST(MVWheelSmoothScrollView, AWideDocumentNeverScrollsSideways)
{
    Page page;
    QScrollBar* horizontal = page.area->horizontalScrollBar();
    ASSERT_GT(horizontal->maximum(), 0); // the page is wider than the view
    horizontal->setValue(120);
    EXPECT_EQ(horizontal->value(), 0);
    page.area->ensureVisible(880, 10);
    EXPECT_EQ(horizontal->value(), 0);
    const QPoint centre = page.area->viewport()->rect().center();
    QWheelEvent sideways(centre, page.area->viewport()->mapToGlobal(centre), QPoint(), QPoint(-240, 0), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(page.area->viewport(), &sideways);
    EXPECT_EQ(horizontal->value(), 0);
    EXPECT_EQ(page.page->x(), 0);
    // The system bars are out of sight, but keep their ranges.
    EXPECT_FALSE(page.bar()->isVisible());
    EXPECT_GT(page.bar()->maximum(), 0);
}

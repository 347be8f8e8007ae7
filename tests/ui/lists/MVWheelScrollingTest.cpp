// Smooth wheel scrolling on a manual frame driver: the impulse arithmetic, which events are
// taken, the free deceleration, the rubber band at the top, stalls, cancelling, the fallback to
// the standard scrolling without a working driver, and the horizontal lock.

#include <gtest/gtest.h>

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

TEST(MVWheelScrollAnimator, StepDistanceFollowsTheRowPitch)
{
    EXPECT_NEAR(MVWheelScrollAnimator::stepDistanceForRowPitch(40, 10), 19.2, 1e-12);
    EXPECT_EQ(MVWheelScrollAnimator::stepDistanceForRowPitch(60, 10), 22);
    EXPECT_EQ(MVWheelScrollAnimator::stepDistanceForRowPitch(0, 0), 13);
}

TEST(MVWheelScrollAnimator, ImpulsesOfABurst)
{
    Page page;
    MVWheelScrollAnimator& animator = page.animator();
    EXPECT_NEAR(animator.impulseForWheelEvent(wheel(1, 10.0), 16), -213.44, 1e-9);
    animator.setVelocity(-150);
    EXPECT_NEAR(animator.impulseForWheelEvent(wheel(1, 10.03), 16), -518.97, 0.01);
    EXPECT_NEAR(animator.inputCadence(), 0.73953, 1e-5);

    // Through the scroll view: the same two steps set the velocity.
    animator.cancelAndReset();
    animator.handleWheelEvent(wheel(1, 20.0));
    EXPECT_NEAR(animator.velocity(), -213.44, 1e-9);
    EXPECT_TRUE(animator.hasActiveAnimation());
    animator.setVelocity(-150);
    animator.handleWheelEvent(wheel(1, 20.03));
    EXPECT_NEAR(animator.velocity(), -668.97, 0.01);

    // Never faster than 1780.
    for (int step = 0; step < 40; ++step) {
        animator.handleWheelEvent(wheel(-3, 20.1 + step * 0.01));
    }
    EXPECT_EQ(animator.velocity(), 1780);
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

TEST(MVWheelScrollAnimator, FreeFramesDecelerateAndSettle)
{
    Page page;
    MVWheelScrollAnimator& animator = page.animator();
    animator.handleWheelEvent(wheel(-1, 5.0)); // down
    ASSERT_TRUE(page.driver->isRunning());
    const double velocity = animator.velocity();
    EXPECT_GT(velocity, 0);
    page.driver->step(100.0); // first frame: 1/60 s
    EXPECT_NEAR(animator.velocity(), velocity * 0.80787, 0.01);
    EXPECT_NEAR(animator.currentOffset(), velocity / 60, 1e-9);
    // A stall of a second advances 0.05 s only.
    const double before = animator.currentOffset();
    const double speed = animator.velocity();
    page.driver->step(101.0);
    EXPECT_NEAR(animator.currentOffset() - before, speed * 0.05, 1e-9);
    // A frame not later than the last advances 1/60 s.
    const double before2 = animator.currentOffset();
    const double speed2 = animator.velocity();
    page.driver->step(101.0);
    EXPECT_NEAR(animator.currentOffset() - before2, speed2 / 60, 1e-9);
    for (int frame = 1; frame < 200 && animator.hasActiveAnimation(); ++frame) {
        page.driver->step(101.0 + frame / 60.0);
    }
    EXPECT_FALSE(animator.hasActiveAnimation());
    EXPECT_FALSE(page.driver->isRunning());
    EXPECT_EQ(page.bar()->value(), int(std::lround(animator.currentOffset())));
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

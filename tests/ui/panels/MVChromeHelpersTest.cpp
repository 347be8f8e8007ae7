// The shared chrome helpers: the rounded-rectangle path, the appearance test, colour resolution
// and blending, the timing curves, the vertically centred label (inset, centring, fade on an
// injected interface clock) and the image view that lets clicks through.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "support/MVPaintEventCounter.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/MVUITestApplication.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVVerticallyCenteredLabel.h"

namespace {

// The radius the path uses at a corner, measured where the curve meets the diagonal.
bool containsPoint(const QPainterPath& path, double x, double y)
{
    return path.contains(QPointF(x, y));
}

} // namespace

TEST(MVChromeHelpers, RoundedRectPathRadiusIsLimitedToHalfTheShorterSide)
{
    // 40 × 10 with radius 8: radius 5 on every corner, so the ends are half circles.
    const std::optional<QPainterPath> path = MVCreateRoundedRectPath(QRectF(0, 0, 40, 10), 8, MVAllCorners);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->boundingRect(), QRectF(0, 0, 40, 10));
    // Just inside a radius-5 arc, but outside a radius-8 one would cut deeper.
    EXPECT_TRUE(containsPoint(*path, 1.6, 2.0));
    EXPECT_FALSE(containsPoint(*path, 0.3, 0.3));
    EXPECT_TRUE(containsPoint(*path, 5, 0.2));
}

TEST(MVChromeHelpers, RoundedRectPathCornersAndDegenerateInput)
{
    struct Case {
        double radius;
        uint64_t corners;
        bool topLeftRound, topRightRound, bottomLeftRound, bottomRightRound;
    };
    // Bits with y up: 1 bottom-left, 2 bottom-right, 4 top-left, 8 top-right.
    const Case cases[] = {
        {6, 0, false, false, false, false},
        {-2, MVAllCorners, false, false, false, false},
        {6, 12, true, true, false, false},
        {6, 3, false, false, true, true},
        {6, 1, false, false, true, false},
        {6, 8, false, true, false, false},
    };
    const QRectF rect(10, 20, 60, 30);
    for (const Case& c : cases) {
        const std::optional<QPainterPath> path = MVCreateRoundedRectPath(rect, c.radius, c.corners);
        ASSERT_TRUE(path.has_value());
        const double e = 0.4;
        EXPECT_EQ(!path->contains(QPointF(rect.left() + e, rect.top() + e)), c.topLeftRound) << c.corners;
        EXPECT_EQ(!path->contains(QPointF(rect.right() - e, rect.top() + e)), c.topRightRound) << c.corners;
        EXPECT_EQ(!path->contains(QPointF(rect.left() + e, rect.bottom() - e)), c.bottomLeftRound) << c.corners;
        EXPECT_EQ(!path->contains(QPointF(rect.right() - e, rect.bottom() - e)), c.bottomRightRound) << c.corners;
    }
    EXPECT_FALSE(MVCreateRoundedRectPath(QRectF(0, 0, 0, 10), 4, MVAllCorners).has_value());
    EXPECT_FALSE(MVCreateRoundedRectPath(QRectF(), 4, MVAllCorners).has_value());
    // Not a number: half the shorter side.
    const std::optional<QPainterPath> nan = MVCreateRoundedRectPath(QRectF(0, 0, 40, 10), std::nan(""), MVAllCorners);
    ASSERT_TRUE(nan.has_value());
    EXPECT_FALSE(nan->contains(QPointF(0.4, 0.4)));
}

TEST(MVChromeHelpers, AppearanceNamesCollapseToLightAndDark)
{
    MVTest::uiTestApplication();
    EXPECT_FALSE(MVInterfacePanelsAppearanceIsDark(MVAppearanceName::Aqua));
    EXPECT_FALSE(MVInterfacePanelsAppearanceIsDark(MVAppearanceName::VibrantLight));
    EXPECT_TRUE(MVInterfacePanelsAppearanceIsDark(MVAppearanceName::DarkAqua));
    EXPECT_TRUE(MVInterfacePanelsAppearanceIsDark(MVAppearanceName::VibrantDark));
    // None follows the application.
    EXPECT_EQ(MVInterfacePanelsAppearanceIsDark(std::optional<MVAppearanceName>()),
        MVThemeAppearanceIsDark(MVThemeAppearance::Current));

    // A widget inherits its window's appearance until it has its own, and hears of changes.
    QWidget window;
    auto* child = new QWidget(&window);
    EXPECT_EQ(MVWidgetEffectiveAppearance(child), MVApplicationEffectiveAppearance());
    int changes = 0;
    struct Counter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* event) override
        {
            *count += MVIsEffectiveAppearanceChangeEvent(event) ? 1 : 0;
            return false;
        }
    } counter;
    counter.count = &changes;
    child->installEventFilter(&counter);
    MVSetWidgetAppearance(&window, MVAppearanceName::VibrantDark);
    EXPECT_TRUE(MVInterfacePanelsAppearanceIsDark(child));
    EXPECT_GE(changes, 1);
    MVSetWidgetAppearance(child, MVAppearanceName::Aqua);
    EXPECT_FALSE(MVInterfacePanelsAppearanceIsDark(child));
    EXPECT_TRUE(MVInterfacePanelsAppearanceIsDark(&window));
    MVSetWidgetAppearance(child, std::nullopt);
    EXPECT_TRUE(MVMainWindowAppearanceIsDark(child));
}

TEST(MVChromeHelpers, ColoursResolveForTheAppearanceAndBlendLinearly)
{
    const MVDynamicColor label = MVSystemDynamicColor(MVSystemColor::Label);
    const auto light = MVInterfacePanelsResolvedColorForAppearance(label, MVAppearanceName::Aqua);
    const auto dark = MVInterfacePanelsResolvedColorForAppearance(label, MVAppearanceName::DarkAqua);
    ASSERT_TRUE(light && dark);
    EXPECT_NE(*light, *dark);
    EXPECT_FALSE(MVInterfacePanelsResolvedColorForAppearance(std::nullopt, MVAppearanceName::Aqua).has_value());

    const MVThemeColor from{0.2, 0.4, 0.6, 1};
    const MVThemeColor to{1, 1, 1, 0.5};
    EXPECT_EQ(MVInterfacePanelsBlendColor(from, to, -1), from);
    EXPECT_EQ(MVInterfacePanelsBlendColor(from, to, 2), to);
    EXPECT_EQ(MVInterfacePanelsBlendColor(from, to, std::nan("")), from);
    const MVThemeColor half = MVInterfacePanelsBlendColor(from, std::nullopt, 0.5);
    EXPECT_DOUBLE_EQ(half.red, 0.1);
    EXPECT_DOUBLE_EQ(half.alpha, 0.5);
}

TEST(MVChromeHelpers, TimingCurvesAreTheTempoChromeBeziers)
{
    const QEasingCurve& fade = MVTempoChromeTextFadeTimingFunction();
    const QEasingCurve& outline = MVTempoChromeOutlineTimingFunction();
    EXPECT_EQ(&fade, &MVTempoChromeTextFadeTimingFunction());
    EXPECT_EQ(fade.type(), QEasingCurve::BezierSpline);
    EXPECT_NEAR(fade.valueForProgress(0), 0, 1e-6);
    EXPECT_NEAR(fade.valueForProgress(1), 1, 1e-6);
    // Both ease out: well past the middle at the halfway time.
    EXPECT_GT(fade.valueForProgress(0.5), 0.8);
    EXPECT_GT(outline.valueForProgress(0.25), fade.valueForProgress(0.25));
    EXPECT_DOUBLE_EQ(MVTempoChromeTextFadeDuration, 0.18);
    EXPECT_DOUBLE_EQ(MVTempoChromeOutlineAnimationDuration, 0.22);
}

TEST(MVVerticallyCenteredLabel, TextRectCentresAndKeepsAPointOfWidth)
{
    EXPECT_EQ(MVVerticallyCenteredLabelTextRect(QSizeF(100, 21), 6, 14), QRectF(6, 3, 94, 14));
    // Narrower than the inset: still one point wide.
    EXPECT_EQ(MVVerticallyCenteredLabelTextRect(QSizeF(4, 10), 6, 14), QRectF(6, -2, 1, 14));
}

TEST(MVVerticallyCenteredLabel, InsetIsNeverNegativeAndAnUnchangedOneDoesNotRedisplay)
{
    MVTest::uiTestApplication();
    MVVerticallyCenteredLabel label;
    label.setLeadingTextInset(-4);
    EXPECT_EQ(label.leadingTextInset(), 0);
    label.setLeadingTextInset(5);
    const int redisplays = label.redisplayCount();
    label.setLeadingTextInset(5);
    EXPECT_EQ(label.redisplayCount(), redisplays);
    label.setLeadingTextInset(std::nan(""));
    EXPECT_EQ(label.leadingTextInset(), 0);
    label.setStringValue("128.00 BPM");
    const int plain = label.sizeHint().width();
    label.setLeadingTextInset(10);
    EXPECT_EQ(label.sizeHint().width(), plain + 10);
}

TEST(MVVerticallyCenteredLabel, OnlyAVisibleChangeOfShownTextFades)
{
    MVTest::uiTestApplication();
    const auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    QWidget window;
    auto* label = new MVVerticallyCenteredLabel(&window);
    label->setClock(clock);
    label->setGeometry(0, 0, 160, 20);

    // Hidden: no fade.
    label->setStringValue("Analyzing");
    label->setStringValue("Done");
    EXPECT_FALSE(label->isFading());

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    label->setStringValue(""); // "Done" fades out
    EXPECT_TRUE(label->isFading());
    clock->advance(1);
    label->setStringValue("First"); // from empty
    EXPECT_FALSE(label->isFading());
    label->setStringValue("First"); // the same text
    EXPECT_FALSE(label->isFading());
    label->setStringValue("Second");
    EXPECT_TRUE(label->isFading());
    EXPECT_EQ(label->fadingOutText(), "First");
    EXPECT_NEAR(label->fadeProgress(), 0, 1e-9);
    clock->advance(0.09);
    EXPECT_TRUE(label->isFading());
    EXPECT_NEAR(label->fadeProgress(), MVTempoChromeTextFadeTimingFunction().valueForProgress(0.5), 1e-9);
    clock->advance(0.0901);
    EXPECT_FALSE(label->isFading());
    EXPECT_EQ(label->fadeProgress(), 1);
    EXPECT_EQ(label->stringValue(), "Second");
}

// A window on a stepped clock repainted its fading label on the wall clock's 60 Hz timer for as
// long as the clock stood still (a paused window kept painting). The frames now come from the
// label's clock, and nothing is scheduled once the fade is over.
TEST(MVVerticallyCenteredLabel, AFadesFramesComeFromItsClockAndEndWithTheFade)
{
    MVTest::uiTestApplication();
    const auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    QWidget window;
    auto* label = new MVVerticallyCenteredLabel(&window);
    label->setClock(clock);
    label->setGeometry(0, 0, 160, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto wallClockTimerRuns = [&] {
        const QList<QTimer*> timers = label->findChildren<QTimer*>();
        return std::any_of(timers.begin(), timers.end(), [](const QTimer* timer) { return timer->isActive(); });
    };
    MVTest::PaintEventCounter counter;
    label->setStringValue("First");
    EXPECT_EQ(clock->validTimerCount(), 0u) << "the first text appears at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.countFor(label) > 0; }));

    label->setStringValue("Second");
    ASSERT_TRUE(label->isFading());
    EXPECT_FALSE(wallClockTimerRuns());
    EXPECT_EQ(clock->validTimerCount(), 1u);
    // Each step of the clock is a frame.
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        counter.reset();
        clock->advance(1.0 / 60);
        EXPECT_NEAR(label->fadeProgress(),
            MVTempoChromeTextFadeTimingFunction().valueForProgress(frame / 60.0 / MVTempoChromeTextFadeDuration), 1e-6);
        ASSERT_TRUE(QTest::qWaitFor([&] { return counter.countFor(label) > 0; }));
    }
    // Over: the last frame shows the new text alone, and nothing is left to fire.
    counter.reset();
    clock->advance(MVTempoChromeTextFadeDuration);
    EXPECT_FALSE(label->isFading());
    EXPECT_TRUE(label->fadingOutText().isEmpty());
    EXPECT_EQ(clock->validTimerCount(), 0u);
    EXPECT_FALSE(wallClockTimerRuns());
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.countFor(label) > 0; }));
}

TEST(MVPassthroughImageView, ClicksReachTheWidgetBeneath)
{
    MVTest::uiTestApplication();
    QWidget window;
    window.resize(120, 60);
    auto* button = new QPushButton("Beneath", &window);
    button->setGeometry(0, 0, 120, 60);
    auto* image = new MVPassthroughImageView(&window);
    image->setGeometry(0, 0, 120, 60);
    image->raise();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(button, &QPushButton::clicked);
    EXPECT_EQ(window.childAt(60, 30), button);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(60, 30));
    EXPECT_EQ(clicks.count(), 1);
}

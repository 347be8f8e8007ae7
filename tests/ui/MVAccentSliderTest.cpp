/*
 * Tests the accent slider from its geometry functions up to real mouse, wheel and key events on a
 * shown widget. Most tests use a fixture that gives the slider a stepped clock, so the knob's
 * animation advances just when a test asks for frames, and its intermediate sizes can be compared
 * with the easing formula. Fixed sizes make pixel positions translate into values: a 218 wide
 * slider has a 200 wide bar starting at x 9. Painting is checked by counting paint events and by
 * reading pixels from a grabbed image.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/MVNotificationCenter.h"
#include "services/MVThemeManager.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVAccentSlider.h"
#include "ui/controls/MVQColor.h"

namespace {

// Counts paints.
class PaintCountingSlider : public MVAccentSlider {
public:
    using MVAccentSlider::MVAccentSlider;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        MVAccentSlider::paintEvent(event);
    }
};

// The application comes from a base class because bases are constructed before members, and a
// QWidget member can't be created without a QApplication.
struct SliderFixture : private MVTest::UITestApplicationFirst {
    SliderFixture()
    {
        // Handed over before the slider is shown or pressed, so the animations in these tests run
        // on the stepped clock.
        slider.setInterfaceClock(clock);
        slider.setGeometry(0, 0, 218, 22); // the bar is 200 wide, from x 9
        slider.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&slider));
    }

    // `count` frames of the knob's 90 Hz timer.
    void frames(int count) { clock->advance(count / 90.0); }
    // An active QTimer among the slider's children would mean that something runs on real time,
    // outside the stepped clock's control.
    bool wallClockTimerRuns() const
    {
        const QList<QTimer*> timers = slider.findChildren<QTimer*>();
        return std::any_of(timers.begin(), timers.end(), [](const QTimer* timer) { return timer->isActive(); });
    }

    // Declared before the slider, so it is constructed first and destroyed last.
    const std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    PaintCountingSlider slider;
};

// The expected knob scale after a fraction of an animation, eased out by a fifth power. Halfway in
// time it is already 31/32 of the way: from 1 to 1.18 that gives 1.174375.
double grown(double from, double to, double fraction)
{
    return from + (to - from) * (1 - std::pow(1 - fraction, 5));
}

} // namespace

TEST(MVAccentSlider, Geometry)
{
    EXPECT_TRUE(MVAccentSliderRectIsFinite(QRectF(0, 0, 1, 1)));
    EXPECT_FALSE(MVAccentSliderRectIsFinite(QRectF(0, std::numeric_limits<double>::quiet_NaN(), 1, 1)));
    EXPECT_FALSE(MVAccentSliderRectIsFinite(QRectF(0, 0, std::numeric_limits<double>::infinity(), 1)));
    struct Ease {
        double t, value;
    };
    // Times outside 0 to 1 are held at the ends.
    for (const Ease& e : {Ease{-1, 0}, Ease{0, 0}, Ease{0.5, 1 - 1.0 / 32}, Ease{1, 1}, Ease{2, 1}}) {
        EXPECT_DOUBLE_EQ(MVEaseOutQuint(e.t), e.value) << e.t;
    }

    const QRectF bounds(0, 0, 218, 22);
    // The track is the bar, x 9 to 209, drawn in by 1 at each end.
    EXPECT_EQ(MVAccentSliderTrackRectForBounds(bounds), QRectF(10, 8, 198, 6));
    // The knob's vertical centre is the track's, whatever the bounds' height.
    EXPECT_EQ(MVAccentSliderKnobRectForBounds(QRectF(0, 0, 218, 31), 0.5).center().y(),
        MVAccentSliderTrackRectForBounds(QRectF(0, 0, 218, 31)).center().y());
    struct Fill {
        double fraction, width;
    };
    // Fill widths are whole numbers on the 198 wide track: 0.7525 of it is 148.995 and comes out
    // as 149, while 0.004 is less than one pixel and fills nothing.
    for (const Fill& f : {Fill{0, 0}, Fill{0.004, 0}, Fill{0.5, 99}, Fill{0.7525, 149}, Fill{1, 198}}) {
        EXPECT_EQ(MVAccentSliderFilledWidthForBounds(bounds, f.fraction), f.width) << f.fraction;
    }
    // A bar under 2 wide: a track of width 0 and nothing filled.
    const QRectF narrow(0, 0, 19.5, 22);
    // Taking 9 off either side of 19.5 leaves a bar of 1.5, and drawing that in by 1 at each end
    // would go below zero.
    EXPECT_EQ(MVAccentSliderTrackRectForBounds(narrow).width(), 0);
    EXPECT_EQ(MVAccentSliderFilledWidthForBounds(narrow, 1), 0);
    // Not finite bounds fall back to themselves and never produce a NaN fill.
    EXPECT_EQ(MVAccentSliderFilledWidthForBounds(QRectF(0, 0, std::numeric_limits<double>::infinity(), 22), 0.5), 0);
}

TEST(MVAccentSlider, DoubleValues)
{
    SliderFixture f;
    f.slider.setDoubleRange(-60, 12);
    struct Case {
        double value, stored, fraction;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The range spans 72, so 0 lies at 60/72 and -24 at 36/72. Finite values are clamped to the
    // nearer end, but NaN and both infinities go to the minimum, so positive infinity does not end
    // up at 12.
    for (const Case& c : {Case{0, 0, 60.0 / 72}, Case{nan, -60, 0}, Case{inf, -60, 0}, Case{-inf, -60, 0},
             Case{100, 12, 1}, Case{-61, -60, 0}, Case{-24, -24, 0.5}}) {
        f.slider.setDoubleValue(c.value);
        EXPECT_EQ(f.slider.doubleValue(), c.stored) << c.value;
        EXPECT_DOUBLE_EQ(f.slider.valueFraction(), c.fraction) << c.value;
        // The integer position inherited from Qt has to follow the double value: it is the
        // fraction scaled to maximum() and rounded.
        EXPECT_EQ(f.slider.value(), std::lround(c.fraction * f.slider.maximum())) << c.value;
    }
    f.slider.setDoubleRange(nan, 1); // ignored
    EXPECT_EQ(f.slider.minimumValue(), -60);
}

// Steps a user notices, the way the volume slider is used: 2 % of the range a wheel notch or
// an arrow key, 10 % a page, the ends with Home and End; partial notches of a fine wheel add up.
TEST(MVAccentSlider, WheelNotchesAndKeysMoveByNoticeableSteps)
{
    struct Input {
        enum Kind { Wheel, Key } kind;
        int amount; // wheel: angle delta of each event; key: the key
        int times;
        Qt::KeyboardModifiers modifiers;
    };
    struct Case {
        const char* name;
        double start;
        Input input;
        double expected;
    };
    // Qt reports 120 for one wheel notch, so eight events of 15 make a step while seven reach 105
    // and move nothing. Five notches down from 0.05 would pass zero and stop there.
    const Case cases[] = {
        {"one notch down", 1.0, {Input::Wheel, -120, 1, Qt::NoModifier}, 0.98},
        {"twenty notches down", 1.0, {Input::Wheel, -120, 20, Qt::NoModifier}, 0.60},
        {"one notch up", 0.5, {Input::Wheel, 120, 1, Qt::NoModifier}, 0.52},
        {"eight eighths of a notch", 0.5, {Input::Wheel, 15, 8, Qt::NoModifier}, 0.52},
        {"seven eighths: not yet a notch", 0.5, {Input::Wheel, 15, 7, Qt::NoModifier}, 0.5},
        {"a notch with Ctrl pages", 0.5, {Input::Wheel, -120, 1, Qt::ControlModifier}, 0.40},
        {"notches past the end stop there", 0.05, {Input::Wheel, -120, 5, Qt::NoModifier}, 0},
        {"Up", 0.5, {Input::Key, Qt::Key_Up, 1, Qt::NoModifier}, 0.52},
        {"Right", 0.5, {Input::Key, Qt::Key_Right, 1, Qt::NoModifier}, 0.52},
        {"Down three times", 0.5, {Input::Key, Qt::Key_Down, 3, Qt::NoModifier}, 0.44},
        {"Left", 0.5, {Input::Key, Qt::Key_Left, 1, Qt::NoModifier}, 0.48},
        {"Page Up", 0.5, {Input::Key, Qt::Key_PageUp, 1, Qt::NoModifier}, 0.60},
        {"Page Down", 0.5, {Input::Key, Qt::Key_PageDown, 1, Qt::NoModifier}, 0.40},
        {"Home", 0.5, {Input::Key, Qt::Key_Home, 1, Qt::NoModifier}, 0},
        {"End", 0.5, {Input::Key, Qt::Key_End, 1, Qt::NoModifier}, 1},
    };
    for (const Case& c : cases) {
        // A new slider for each case, so a partial notch left over from one case can't add to the
        // next.
        SliderFixture f;
        f.slider.setDoubleRange(0, 1);
        f.slider.setDoubleValue(c.start);
        f.slider.setFocus();
        int reported = 0;
        // Connected after the start value is set, so that call is not counted as a user change.
        QObject::connect(&f.slider, &MVAccentSlider::userChangedDoubleValue, [&reported](double) { ++reported; });
        const QPointF centre = QRectF(f.slider.rect()).center();
        for (int i = 0; i < c.input.times; ++i) {
            if (c.input.kind == Input::Wheel) {
                // The pixel delta is left null, which leaves the angle delta as the sole measure
                // of movement.
                QWheelEvent wheel(centre, f.slider.mapToGlobal(centre), QPoint(), QPoint(0, c.input.amount),
                    Qt::NoButton, c.input.modifiers, Qt::NoScrollPhase, false);
                QApplication::sendEvent(&f.slider, &wheel);
            } else {
                QTest::keyClick(&f.slider, static_cast<Qt::Key>(c.input.amount), c.input.modifiers);
            }
        }
        // Twenty steps of 0.02 add up rounding errors, hence the tolerance.
        EXPECT_NEAR(f.slider.doubleValue(), c.expected, 1e-9) << c.name;
        // The user signal must come exactly when the input moved the value: seven eighths of a
        // notch must report nothing.
        EXPECT_EQ(reported > 0, c.expected != c.start) << c.name;
    }
}

TEST(MVAccentSlider, AWheelAtAnEndGoesOnToWhatLiesBelow)
{
    SliderFixture f;
    f.slider.setDoubleValue(1);
    const QPointF centre = QRectF(f.slider.rect()).center();
    QWheelEvent up(centre, f.slider.mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f.slider, &up);
    // At the maximum the slider leaves the event ignored, which is how Qt lets a wheel event pass
    // on to a parent widget. The downward notch has room to move, so it is accepted.
    EXPECT_FALSE(up.isAccepted());
    QWheelEvent down(centre, f.slider.mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f.slider, &down);
    EXPECT_TRUE(down.isAccepted());
    EXPECT_NEAR(f.slider.doubleValue(), 0.98, 1e-9);
}

// The knob's time and frames both come from the slider's interface clock: a stepped clock
// steps the resize frame by frame, and nothing is left scheduled once it ends.
TEST(MVAccentSlider, PressGrowsTheKnobAndReleaseShrinksItFromWhereItGot)
{
    SliderFixture f;
    f.slider.setDoubleValue(0.5);
    const QPoint knob = f.slider.knobRect().center().toPoint();
    QTest::mousePress(&f.slider, Qt::LeftButton, {}, knob);
    EXPECT_TRUE(f.slider.isSliderDown());
    EXPECT_TRUE(f.slider.isKnobAnimating());
    EXPECT_FALSE(f.wallClockTimerRuns());
    EXPECT_EQ(f.clock->validTimerCount(), 1u);
    // The press merely schedules the growth; the scale stays at 1 until the clock delivers a
    // frame.
    EXPECT_EQ(f.slider.knobVisualScale(), 1.0);
    f.frames(6);
    // Growing takes 0.14 s. Six frames are about 0.067 s, a fraction of 0.476, which puts the
    // scale near 1.173.
    EXPECT_NEAR(f.slider.knobVisualScale(), grown(1, 1.18, 6 / 90.0 / 0.14), 1e-9);
    const double reached = f.slider.knobVisualScale();

    QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, knob);
    EXPECT_FALSE(f.slider.isSliderDown());
    EXPECT_EQ(f.slider.knobVisualScale(), reached); // continues from there
    EXPECT_EQ(f.clock->validTimerCount(), 1u) << "the release's timer replaces the press's";
    f.frames(8);
    // Shrinking takes 0.18 s and starts from the scale reached, not from 1.18. Eight frames cover
    // about 0.089 s of it.
    EXPECT_NEAR(f.slider.knobVisualScale(), grown(reached, 1.0, 8 / 90.0 / 0.18), 1e-9);
    // Makes 17 frames since the release: 16 would be 0.178 s, just short of the end, and 17 are
    // 0.189 s.
    f.frames(9); // the first frame at or after the end
    EXPECT_EQ(f.slider.knobVisualScale(), 1.0);
    EXPECT_FALSE(f.slider.isKnobAnimating());
    EXPECT_EQ(f.clock->validTimerCount(), 0u);
    EXPECT_FALSE(f.wallClockTimerRuns());
    EXPECT_NEAR(f.slider.doubleValue(), 0.5, 1e-4); // a click on the knob keeps the value

    // Held to the end, the knob rests at 1.18 without a timer.
    QTest::mousePress(&f.slider, Qt::LeftButton, {}, knob);
    f.clock->advance(10);
    EXPECT_EQ(f.slider.knobVisualScale(), 1.18);
    EXPECT_FALSE(f.slider.isKnobAnimating());
    EXPECT_EQ(f.clock->validTimerCount(), 0u);
    QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, knob);
}

TEST(MVAccentSlider, DraggingMovesTheValueInTheOrdinaryEventLoop)
{
    SliderFixture f;
    double reported = -1;
    QObject::connect(&f.slider, &MVAccentSlider::doubleValueChanged, [&reported](double value) { reported = value; });
    // x 59 is 50 into the 200 wide bar that starts at 9, giving 0.25; x 159 is 150 into it, giving
    // 0.75.
    QTest::mousePress(&f.slider, Qt::LeftButton, {}, QPoint(59, 11)); // on the bar: the knob jumps there
    EXPECT_NEAR(f.slider.doubleValue(), 0.25, 1e-4);
    QTest::mouseMove(&f.slider, QPoint(159, 11));
    EXPECT_NEAR(f.slider.doubleValue(), 0.75, 1e-4);
    EXPECT_EQ(reported, f.slider.doubleValue());
    EXPECT_TRUE(f.slider.isKnobAnimating()); // the press animation runs while the button is held
    // Released far beyond the right end, yet the value stays where the last move left it, so the
    // release position must not be read as a drag.
    QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, QPoint(400, 11));
    EXPECT_NEAR(f.slider.doubleValue(), 0.75, 1e-4);
}

// Right to left the bar runs from the right: a press a quarter of the way from the right end
// gives a quarter, the drawn fill starts at the right edge, and Left raises the value.
TEST(MVAccentSlider, ARightToLeftSliderRunsFromTheRight)
{
    SliderFixture f;
    f.slider.setLayoutDirection(Qt::RightToLeft);
    // 218 - 59 mirrors the press of the left-to-right test: x 159 is 50 short of the bar's right
    // end at 209.
    QTest::mousePress(&f.slider, Qt::LeftButton, {}, QPoint(218 - 59, 11));
    EXPECT_NEAR(f.slider.doubleValue(), 0.25, 1e-4);
    QTest::mouseMove(&f.slider, QPoint(218 - 159, 11));
    EXPECT_NEAR(f.slider.doubleValue(), 0.75, 1e-4);
    QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, QPoint(218 - 159, 11));
    const QImage drawn = f.slider.grab().toImage();
    const QColor accent = MVQColor(MVThemeManager::sharedManager().accentProgressColor());
    // Takes x in slider coordinates and scales it to the grabbed image, which may have more pixels
    // than the widget on a high-density screen. Samples the middle row and allows each colour
    // channel a small difference from the accent.
    const auto isAccent = [&](int x) {
        const QColor pixel = drawn.pixelColor(x * drawn.width() / 218, drawn.height() / 2);
        return std::abs(pixel.red() - accent.red()) < 24 && std::abs(pixel.green() - accent.green()) < 24
            && std::abs(pixel.blue() - accent.blue()) < 24;
    };
    // At 0.75 the fill runs from about x 59 to the right end, so 200 lies inside it and 20
    // outside.
    EXPECT_TRUE(isAccent(200)) << "the fill starts at the right end";
    EXPECT_FALSE(isAccent(20)) << "the left end stays unfilled at 75 %";
    const double before = f.slider.doubleValue();
    QTest::keyClick(&f.slider, Qt::Key_Left);
    EXPECT_GT(f.slider.doubleValue(), before);
}

TEST(MVAccentSlider, ZeroDurationEndsAtTheFirstTick)
{
    SliderFixture f;
    f.slider.animateKnobToScale(1.5, 0);
    // Even with no duration the scale does not jump within the call: it stays at 1 until the first
    // frame, which then sets the target and ends the timer.
    EXPECT_TRUE(f.slider.isKnobAnimating());
    EXPECT_EQ(f.slider.knobVisualScale(), 1.0);
    f.frames(1);
    EXPECT_EQ(f.slider.knobVisualScale(), 1.5);
    EXPECT_FALSE(f.slider.isKnobAnimating());
    EXPECT_EQ(f.clock->validTimerCount(), 0u);
}

TEST(MVAccentSlider, AnAccentChangeRepaintsWithoutAValueChange)
{
    SliderFixture f;
    // Handles the paints still pending from showing the window, so that a later increase of the
    // count belongs to the notification.
    QCoreApplication::processEvents();
    const int before = f.slider.paints;
    const double value = f.slider.doubleValue();
    // Posted with the theme manager as its sender but without altering the accent, so the repaint
    // has to come from the notification itself.
    MVNotificationCenter::defaultCenter().post(
        MVAccentThemeDidChangeNotification, {}, &MVThemeManager::sharedManager());
    QCoreApplication::processEvents();
    EXPECT_GT(f.slider.paints, before);
    EXPECT_EQ(f.slider.doubleValue(), value);
}

TEST(MVAccentSlider, TickMarksStandUnderTheKnobCentreAndArePainted)
{
    // A 218 × 26 slider: the bar runs from x 9, 200 wide; the knob's bottom is at 20.
    const QRectF bounds(0, 0, 218, 26);
    // A count of zero or less gives no marks.
    EXPECT_TRUE(MVAccentSliderTickMarkRectsForBounds(bounds, 0).empty());
    EXPECT_TRUE(MVAccentSliderTickMarkRectsForBounds(bounds, -2).empty());
    const std::vector<QRectF> one = MVAccentSliderTickMarkRectsForBounds(bounds, 1);
    ASSERT_EQ(one.size(), 1u);
    // A single mark stands in the middle, at 218 / 2 = 109. It starts 2 below the knob's bottom at
    // 20 and its height of 4 ends exactly at the bounds' 26.
    EXPECT_EQ(one[0], QRectF(109, 22, 1, 4));
    const std::vector<QRectF> three = MVAccentSliderTickMarkRectsForBounds(bounds, 3);
    ASSERT_EQ(three.size(), 3u);
    for (size_t index = 0; index < three.size(); ++index) {
        // Three marks stand for the fractions 0, 0.5 and 1. The left edge may touch the knob's
        // centre but the right edge may not, so the centre falls within the mark's single pixel
        // column.
        const double centre = MVAccentSliderKnobRectForBounds(bounds, index / 2.0).center().x();
        EXPECT_LE(three[index].left(), centre) << index;
        EXPECT_GT(three[index].right(), centre) << index;
        EXPECT_EQ(three[index].top(), MVAccentSliderKnobRectForBounds(bounds, 0).bottom() + 2);
        EXPECT_TRUE(bounds.contains(three[index])) << index;
    }

    // This slider is made without the fixture, so the application has to be created here first.
    MVTest::uiTestApplication();
    MVAccentSlider slider;
    EXPECT_EQ(slider.sizeHint().height(), 22);
    slider.setNumberOfTickMarks(3);
    // Tick marks add 4 to the preferred height.
    EXPECT_EQ(slider.sizeHint().height(), 26);
    slider.setGeometry(0, 0, 218, 26);
    // Puts the knob's centre near x 59, between the marks at 9 and 109, so that it covers none of
    // them.
    slider.setDoubleValue(0.25);
    // Where the knob is not, each mark is ink on the background; between marks there is none.
    const QImage image = slider.grab().toImage();
    // In the row of the marks but between those at 109 and 209, so it shows plain background.
    const QRgb background = image.pixel(150, 25);
    for (const QRectF& mark : slider.tickMarkRects()) {
        const QPoint inside(int(mark.x()), int(mark.y()) + 2);
        EXPECT_NE(image.pixel(inside), background) << inside.x();
    }
    slider.setNumberOfTickMarks(0);
    EXPECT_TRUE(slider.tickMarkRects().empty());
}

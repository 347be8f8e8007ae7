/*
 * Drives the waveform's press, drag and release handling with hand-written positions and
 * timestamps in seconds, so clicks, holds and drags are checked without waiting for real time. A
 * fake host plays the part of the control: the interaction asks it for the content rectangle,
 * duration and progress, and calls back into it to move the progress and to announce a phase. On
 * such an announcement the host copies phase, time and velocity into a list that the assertions
 * read. The later tests repeat gestures on a real widget with simulated mouse events and step its
 * animation frames through a manual clock.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <memory>
#include <vector>

#include "ui/MVSteppedInterfaceClock.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVWaveformGeometry.h"
#include "ui/controls/MVWaveformInteraction.h"
#include "ui/controls/MVWaveformView.h"

namespace {

// A copy of what a listener can read at the moment of one notification. It has to be taken then,
// because after a click the phase is idle again and the time is back at the playing position.
struct Report {
    int64_t phase;
    double time;
    double velocity;
    double progress;
};

// A 620-wide content strip from x 2 showing a 200-second track.
class FakeHost : public MVWaveformInteractionHost {
public:
    bool enabled = true;
    double duration = 200;
    double progress = 0;
    std::vector<Report> reports;
    std::vector<std::pair<double, double>> transitions;
    MVWaveformInteraction* interaction = nullptr;

    bool interactionEnabled() const override { return enabled; }
    double interactionMediaDuration() const override { return duration; }
    double interactionProgress() const override { return progress; }
    QRectF interactionContentRect() const override { return QRectF(2, 2, 620, 36); }
    void interactionSetProgress(double value) override { progress = MVWaveformClampedProgress(value); }
    // Records the request and puts the progress at its end at once, with no frames in between, so
    // a report sent after this call already carries the target.
    void interactionAnimateSeekTransition(double from, double to) override
    {
        transitions.emplace_back(from, to);
        progress = MVWaveformClampedProgress(to);
    }
    void interactionSendAction() override
    {
        reports.push_back({interaction->phase(), interaction->time(), interaction->velocity(), progress});
    }
};

struct Gesture {
    FakeHost host;
    MVWaveformInteraction interaction{host};
    // Host and interaction need each other: the host is declared first so that it exists when the
    // interaction is built from it, and the pointer back is filled in here, before a gesture can
    // send a report. A copied Gesture would still point at the old interaction.
    Gesture() { host.interaction = &interaction; }

    std::vector<int64_t> phases() const
    {
        std::vector<int64_t> result;
        for (const Report& report : host.reports) {
            result.push_back(report.phase);
        }
        return result;
    }
};

using Type = MVWaveformInteraction::EventType;
constexpr double kMiddleX = 2 + 310; // progress 0.5

TEST(MVWaveformInteraction, AQuickPressAndReleaseIsOneClickAtTheReleasePoint)
{
    Gesture g;
    g.host.progress = 0.1;
    // An accepted press starts tracking but reports nothing yet, since it can still become a click
    // or a scrub.
    ASSERT_TRUE(g.interaction.press({kMiddleX, 20}, 10.0));
    EXPECT_TRUE(g.interaction.isTracking());
    EXPECT_TRUE(g.host.reports.empty());
    g.interaction.handleEvent(Type::Dragged, {kMiddleX + 2, 20}, 10.02); // under 3 points
    g.interaction.handleEvent(Type::Up, {kMiddleX + 2, 20}, 10.05);
    ASSERT_EQ(g.phases(), (std::vector<int64_t>{MVWaveformInteractionPhaseClick}));
    // The release at x 314 counts, not the press at 312: 312 / 620 × 200 is about 100.65 s, where
    // the press point would give 100.
    EXPECT_NEAR(g.host.reports[0].time, (314.0 - 2) / 620 * 200, 1e-9);
    EXPECT_EQ(g.interaction.phase(), MVWaveformInteractionPhaseIdle);
    EXPECT_FALSE(g.interaction.isTracking());
    EXPECT_NEAR(g.interaction.time(), 0.1 * 200, 1e-9); // back to the playing position
    EXPECT_TRUE(g.host.transitions.empty());
}

TEST(MVWaveformInteraction, AHeldPressScrubsFromThePressPointAndTheReleaseSendsNoUpdate)
{
    // Once by the hold timer, once by an event stamped past the hold deadline.
    for (bool byTimer : {true, false}) {
        Gesture g;
        g.host.progress = 0.1;
        g.interaction.press({kMiddleX, 20}, 10.0);
        if (byTimer) {
            // Calling the timeout by hand replaces the wait, so in this pass the scrub has begun
            // before the release arrives.
            g.interaction.holdTimeout();
        }
        // The release comes 0.2 s after the press. In the pass without the timer this single event
        // has to begin the scrub and then end it.
        g.interaction.handleEvent(Type::Up, {kMiddleX, 20}, 10.2);
        ASSERT_EQ(g.phases(),
            (std::vector<int64_t>{MVWaveformInteractionPhaseScrubBegan, MVWaveformInteractionPhaseScrubEnded}))
            << byTimer;
        EXPECT_NEAR(g.host.reports[0].time, 100, 1e-9);
        EXPECT_NEAR(g.host.reports[1].time, 100, 1e-9);
        // Beginning the scrub moves the progress from the playing position 0.1 to the pressed 0.5
        // in one transition; the release adds no second one.
        ASSERT_EQ(g.host.transitions.size(), 1u);
        EXPECT_DOUBLE_EQ(g.host.transitions[0].first, 0.1);
        EXPECT_DOUBLE_EQ(g.host.transitions[0].second, 0.5);
        EXPECT_FALSE(g.interaction.isTracking());
        EXPECT_FALSE(g.interaction.isLiveScrubbing());
    }
}

TEST(MVWaveformInteraction, ADragPastThreePointsBeginsAndUpdatesAtAReducedRate)
{
    Gesture g;
    g.interaction.press({kMiddleX, 20}, 10.0);
    g.interaction.handleEvent(Type::Dragged, {kMiddleX + 5, 20}, 10.05);
    // One drag event yields two reports here: the begin at the press point, then an update for the
    // 5 points moved.
    ASSERT_EQ(g.phases(),
        (std::vector<int64_t>{MVWaveformInteractionPhaseScrubBegan, MVWaveformInteractionPhaseScrubUpdated}));
    EXPECT_NEAR(g.host.reports[0].progress, 0.5, 1e-12);
    // The progress moves more slowly than the pointer: 3844 is 620 × 6.2, so 5 points add about
    // 0.0013 instead of 5 / 620, about 0.0081. In time that is 100 s plus roughly 0.26 s.
    EXPECT_NEAR(g.host.reports[1].progress, 0.5 + 5.0 / 3844, 1e-12);
    EXPECT_NEAR(g.host.reports[1].time, (0.5 + 5.0 / 3844) * 200, 1e-9);
    EXPECT_EQ(g.host.reports[1].velocity, 0); // the first update has nothing to compare with

    g.interaction.handleEvent(Type::Dragged, {kMiddleX + 67, 20}, 10.15);
    // Velocity is progress per second since the previous update: from 5 to 67 is 62 points, 62 /
    // 3844 is about 0.0161, and over 0.1 s that makes about 0.161.
    EXPECT_NEAR(g.host.reports.back().velocity, (62.0 / 3844) / 0.1, 1e-9);
    g.interaction.handleEvent(Type::Dragged, {kMiddleX + 129, 20}, 10.15); // the same timestamp
    // The pointer moved another 62 points in no time, which must give 0 and not a division by
    // zero.
    EXPECT_EQ(g.host.reports.back().velocity, 0);

    g.interaction.handleEvent(Type::Dragged, {kMiddleX - 100000, 20}, 10.3);
    EXPECT_EQ(g.host.reports.back().progress, 0); // pinned
    g.interaction.handleEvent(Type::Up, {kMiddleX - 100000, 20}, 10.35);
    EXPECT_EQ(g.phases().back(), MVWaveformInteractionPhaseScrubEnded);
    EXPECT_EQ(g.host.reports.back().time, 0);
}

TEST(MVWaveformInteraction, EqualTimestampsRightAfterTheBeginGiveVelocityZero)
{
    Gesture g;
    g.interaction.press({kMiddleX, 20}, 10.0);
    g.interaction.handleEvent(Type::Dragged, {kMiddleX + 5, 20}, 10.05);
    // The first update and this move share the stamp 10.05, so the elapsed time is 0 although the
    // pointer went 35 points further.
    g.interaction.handleEvent(Type::Dragged, {kMiddleX + 40, 20}, 10.05);
    EXPECT_EQ(g.host.reports.back().phase, MVWaveformInteractionPhaseScrubUpdated);
    EXPECT_EQ(g.host.reports.back().velocity, 0);
    g.interaction.handleEvent(Type::Dragged, {kMiddleX + 60, 20}, 10.0); // earlier: not later
    EXPECT_EQ(g.host.reports.back().velocity, 0);
}

TEST(MVWaveformInteraction, WithoutADurationAHoldStaysAClickAndDisabledIgnoresThePress)
{
    Gesture g;
    // A zero duration leaves nothing to scrub through: neither the timeout nor a 50-point drag
    // begins a scrub, and a release 0.4 s after the press is still a click.
    g.host.duration = 0;
    g.interaction.press({kMiddleX, 20}, 1.0);
    g.interaction.holdTimeout();
    g.interaction.handleEvent(Type::Dragged, {kMiddleX + 50, 20}, 1.3);
    g.interaction.handleEvent(Type::Up, {kMiddleX + 50, 20}, 1.4);
    ASSERT_EQ(g.phases(), (std::vector<int64_t>{MVWaveformInteractionPhaseClick}));
    EXPECT_EQ(g.host.reports[0].time, 0);

    Gesture disabled;
    disabled.host.enabled = false;
    // A refused press leaves nothing tracked, so the timeout and release below have no gesture to
    // act on.
    EXPECT_FALSE(disabled.interaction.press({kMiddleX, 20}, 1.0));
    disabled.interaction.holdTimeout();
    disabled.interaction.handleEvent(Type::Up, {kMiddleX, 20}, 1.05);
    EXPECT_TRUE(disabled.host.reports.empty());
    EXPECT_FALSE(disabled.interaction.isTracking());
}

TEST(MVWaveformInteraction, CancellingMidScrubReportsNothingMoreAndIgnoresTheRelease)
{
    Gesture g;
    g.interaction.press({kMiddleX, 20}, 1.0);
    g.interaction.handleEvent(Type::Dragged, {kMiddleX + 10, 20}, 1.02);
    // Counted after the drag, so the scrub's reports so far are included; cancelling must not add
    // an end report.
    size_t before = g.host.reports.size();
    g.interaction.cancel();
    EXPECT_FALSE(g.interaction.isTracking());
    EXPECT_EQ(g.interaction.phase(), MVWaveformInteractionPhaseIdle);
    g.interaction.handleEvent(Type::Up, {kMiddleX + 10, 20}, 1.1);
    EXPECT_EQ(g.host.reports.size(), before);
}

TEST(MVWaveformInteraction, ProgressForLocation)
{
    QRectF content(2, 2, 620, 36);
    // The progress is (x - 2) / 620 held between 0 and 1, so 312 gives 310 / 620 = 0.5. A
    // rectangle of zero width gives 0, as there is no width to divide by.
    EXPECT_DOUBLE_EQ(MVWaveformProgressForLocation({2, 0}, content), 0);
    EXPECT_DOUBLE_EQ(MVWaveformProgressForLocation({312, 0}, content), 0.5);
    EXPECT_DOUBLE_EQ(MVWaveformProgressForLocation({-50, 0}, content), 0);
    EXPECT_DOUBLE_EQ(MVWaveformProgressForLocation({5000, 0}, content), 1);
    EXPECT_DOUBLE_EQ(MVWaveformProgressForLocation({5, 0}, QRectF(0, 0, 0, 10)), 0);
}

// The same gestures through the widget's own mouse events.
struct ViewGesture : private MVTest::UITestApplicationFirst {
    const std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    // Qt needs its application object before a widget is constructed. Bases are constructed before
    // members, so the private base has run by the time this one is built.
    MVWaveformView view;
    std::vector<Report> reports;
    ViewGesture()
    {
        view.setInterfaceClock(clock);
        // With 2 points off both sides this leaves the 620-wide content of the fake host, so x 312
        // is again progress 0.5, or 100 s.
        view.resize(624, 40);
        view.setLoadingProgress(1);
        view.setMediaDuration(200);
        view.setEnabled(true);
        QObject::connect(&view, &MVWaveformView::waveformViewChanged, [this](MVWaveformView* sender) {
            reports.push_back({sender->interactionPhase(), sender->interactionTime(), sender->interactionVelocity(),
                sender->progress()});
        });
    }
};

TEST(MVWaveformViewGestures, ClickThroughMouseEventsReportsOnceAndDisabledReportsNothing)
{
    ViewGesture g;
    QTest::mousePress(&g.view, Qt::LeftButton, {}, QPoint(312, 20));
    EXPECT_TRUE(g.view.isScrubbing());
    // The 20 ms delay keeps the release short of the hold deadline, so the press ends as a click.
    QTest::mouseRelease(&g.view, Qt::LeftButton, {}, QPoint(312, 20), 20);
    ASSERT_EQ(g.reports.size(), 1u);
    EXPECT_EQ(g.reports[0].phase, MVWaveformInteractionPhaseClick);
    EXPECT_NEAR(g.reports[0].time, 100, 1e-9);
    EXPECT_FALSE(g.view.isScrubbing());

    g.view.setEnabled(false);
    QTest::mousePress(&g.view, Qt::LeftButton, {}, QPoint(312, 20));
    QTest::mouseRelease(&g.view, Qt::LeftButton, {}, QPoint(312, 20), 20);
    EXPECT_EQ(g.reports.size(), 1u);
    EXPECT_FALSE(g.view.isScrubbing());
}

TEST(MVWaveformViewGestures, TheHoldTimerBeginsAScrubWithASeekTransition)
{
    ViewGesture g;
    QTest::mousePress(&g.view, Qt::LeftButton, {}, QPoint(312, 20));
    g.view.handleHoldTimeout();
    ASSERT_EQ(g.reports.size(), 1u);
    EXPECT_EQ(g.reports[0].phase, MVWaveformInteractionPhaseScrubBegan);
    EXPECT_TRUE(g.view.isLiveAudioScrubbing());
    EXPECT_TRUE(g.view.isSeekTransitionRunning());
    // The way from 0 to 0.5 takes the square root of the distance, about 0.707, times 0.15 plus
    // 0.11: about 0.216 s.
    EXPECT_NEAR(g.view.seekTransitionDuration(), std::sqrt(0.5) * 0.15 + 0.11, 0.001);
    g.view.cancelInteraction();
    EXPECT_FALSE(g.view.isScrubbing());
}

TEST(MVWaveformViewGestures, SeekTransitionsLastByDistanceAndTinyStepsJump)
{
    ViewGesture g;
    g.view.resize(1004, 40); // 1000 wide content
    g.view.animateSeekTransition(0, 1);
    EXPECT_TRUE(g.view.isSeekTransitionRunning());
    EXPECT_NEAR(g.view.seekTransitionDuration(), 0.26, 0.001);
    EXPECT_EQ(g.view.progress(), 1); // the model is at the end at once
    EXPECT_DOUBLE_EQ(g.view.seekTransitionEndWidth(), 1000);

    g.view.animateSeekTransition(0.2, 0.6);
    // A distance of 0.4 gives 0.632 × 0.15 + 0.11, about 0.2049 s, against 0.26 s for the full
    // width.
    EXPECT_NEAR(g.view.seekTransitionDuration(), 0.2049, 0.001);

    // 0.0004 of 1000 points: under half a point, no animation.
    g.view.animateSeekTransition(0.3, 0.3004);
    EXPECT_FALSE(g.view.isSeekTransitionRunning());
    EXPECT_DOUBLE_EQ(g.view.progress(), 0.3004);
}

// The transition's frames come from the view's interface clock: part of the way, a second one
// starts from the width on screen, and once over the played width stands where the model is,
// with nothing left scheduled.
TEST(MVWaveformViewGestures, ASecondTransitionStartsFromTheWidthOnScreen)
{
    ViewGesture g;
    g.view.resize(1004, 40);
    g.clock->advance(1); // the overlay's fade as the view was enabled
    ASSERT_EQ(g.clock->validTimerCount(), 0u);
    g.view.animateSeekTransition(0, 1);
    EXPECT_EQ(g.view.displayedPlayedWidth(), 0);
    g.clock->advance(0.06); // part of the way
    double onScreen = g.view.displayedPlayedWidth();
    ASSERT_GT(onScreen, 1);
    ASSERT_LT(onScreen, 999);
    // Frames are 1/60 s apart, so 0.06 s holds three whole frames and the last one stands at 0.05
    // s. That is about 0.192 of the 0.26 s, which the easing turns into a width.
    EXPECT_NEAR(onScreen, 1000 * MVWaveformSeekTransitionEasing().valueForProgress(3 / 60.0 / 0.26), 1e-6);
    g.view.animateSeekTransition(1, 0.2);
    // The start passed in was 1, the full width, but beginning there would make the strip jump;
    // the width on screen wins.
    EXPECT_DOUBLE_EQ(g.view.seekTransitionStartWidth(), onScreen);
    EXPECT_DOUBLE_EQ(g.view.seekTransitionEndWidth(), 200);
    EXPECT_DOUBLE_EQ(g.view.displayedPlayedWidth(), onScreen);
    // The new transition takes the place of the old one, so their timers do not add up.
    EXPECT_EQ(g.clock->validTimerCount(), 1u);

    // The end need not fall on a frame, so one extra frame's time lets the last frame land at or
    // past it.
    g.clock->advance(g.view.seekTransitionDuration() + 1.0 / 60);
    EXPECT_FALSE(g.view.isSeekTransitionRunning());
    EXPECT_DOUBLE_EQ(g.view.displayedPlayedWidth(), 200);
    EXPECT_EQ(g.clock->validTimerCount(), 0u);

    // Clearing the samples stops one.
    g.view.animateSeekTransition(0.2, 0.9);
    ASSERT_TRUE(g.view.isSeekTransitionRunning());
    g.view.setWaveformSamples(std::make_shared<const std::vector<float>>(16, 0.5f));
    g.view.setWaveformSamples(nullptr);
    EXPECT_FALSE(g.view.isSeekTransitionRunning());
    EXPECT_EQ(g.clock->validTimerCount(), 0u);
}

} // namespace

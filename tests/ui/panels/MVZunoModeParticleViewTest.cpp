// The ZUNO Mode overlay: particle rules, the phase, the mode's fade and mouse transparency.

#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <limits>

#include "services/MVThemeManager.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/MVUITestApplication.h"
#include "ui/panels/MVZunoModeParticleView.h"

namespace {

// This accent is opaque while the glow below carries alpha 0.24, so the 0.16 expected of every
// silent particle's fill is neither colour's own alpha passed straight through.
const MVThemeColor kAccent{0.2, 0.4, 0.9, 1};
const MVThemeColor kGlow{0.3, 0.5, 1.0, 0.24};
const QSizeF kBounds(800, 500);

// The ends start inverted, so the first value added sets both. A Range that got no values keeps
// high at -1e9, and the EXPECT_GT checks on high then fail instead of passing on no data.
struct Range {
    double low = 1e9;
    double high = -1e9;
    void add(double v)
    {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

} // namespace

TEST(MVZunoModeParticles, ClampAndRandom)
{
    // Non-finite input counts as 0, even positive infinity. A plain min/max clamp would turn that
    // into 1 and fail the second check.
    EXPECT_EQ(MVZunoClampUnit(std::nan("")), 0);
    EXPECT_EQ(MVZunoClampUnit(INFINITY), 0);
    EXPECT_EQ(MVZunoClampUnit(-INFINITY), 0);
    EXPECT_EQ(MVZunoClampUnit(2), 1);
    EXPECT_EQ(MVZunoClampUnit(-0.5), 0);
    EXPECT_EQ(MVZunoClampUnit(0.25), 0.25);
    for (double x : {0.0, 1.31, 17.5, -3.2, 1e6}) {
        const double r = MVZunoRandomUnit(x);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 1);
        // The fraction is taken with floor, so a negative product still lands in [0, 1): -0.25
        // becomes -0.25 - (-1) = 0.75. The comparison is exact, so reordering the arithmetic in
        // the function can break it through rounding alone.
        const double v = std::sin(12.9898 * x + 78.233) * 43758.5453;
        EXPECT_EQ(r, v - std::floor(v));
    }
    EXPECT_NEAR(MVZunoPhaseAdvance(0), 0.043, 1e-15);
    EXPECT_NEAR(MVZunoPhaseAdvance(1), 0.065, 1e-15);
    EXPECT_NEAR(MVZunoPhaseAdvance(std::nan("")), 0.043, 1e-15);
}

TEST(MVZunoModeParticles, SilenceAndFullLevels)
{
    // Over many phases the silent particles stay in their ranges.
    Range opacity, size;
    // The step 0.043 is what one silent hand-over adds, so the loop covers phases 0 to 199 * 0.043
    // = 8.557, as a view left in silence would pass through them.
    for (int step = 0; step < 200; ++step) {
        for (int i = 0; i < MVZunoParticleCount; ++i) {
            const MVZunoParticleState p = MVZunoParticleStateFor(i, step * 0.043, {}, true, kBounds, kAccent, kGlow);
            opacity.add(p.opacity);
            size.add(p.frame.width());
            EXPECT_EQ(p.scale, 1);
            EXPECT_EQ(p.shadowOffset, QPointF(-4, 4));
            EXPECT_EQ(p.cornerRadius, p.frame.width() / 2);
            EXPECT_NEAR(p.fill.alpha, 0.16, 1e-12);
        }
    }
    EXPECT_GE(opacity.low, 0.158);
    EXPECT_LE(opacity.high, 0.36 + 1e-7);
    // A limit from above alone would also accept particles that hardly change. Asking for more
    // than 0.35 here, and more than 85 for the size, proves the upper part of each range is really
    // reached.
    EXPECT_GT(opacity.high, 0.35);
    EXPECT_GE(size.low, 28);
    EXPECT_LE(size.high, 87.4 + 1e-9);
    EXPECT_GT(size.high, 85);

    const MVZunoReactiveLevels full{1, 1, 1, 1, 1};
    Range loud;
    for (int i = 0; i < MVZunoParticleCount; ++i) {
        const MVZunoParticleState p = MVZunoParticleStateFor(i, 0.7, full, true, kBounds, kAccent, kGlow);
        loud.add(p.frame.width());
        EXPECT_NEAR(p.scale, 1.32, 1e-12);
        // From silence to full levels the shadow moves from (-4, 4) to (-10, 11), so the two axes
        // grow by different amounts, 6 and 7.
        EXPECT_NEAR(p.shadowOffset.x(), -10, 1e-12);
        EXPECT_NEAR(p.shadowOffset.y(), 11, 1e-12);
        EXPECT_NEAR(p.shadowColor.alpha, 0.8, 1e-12);
        EXPECT_NEAR(p.shadowOpacity, 0.92, 1e-12);
    }
    EXPECT_LE(loud.high, 163 + 1e-9);

    // NaN and out-of-range levels clamp: NaN as 0, 2 as 1.
    const MVZunoParticleState clamped = MVZunoParticleStateFor(3, 0.4, {2, 2, 2, 2, 2}, true, kBounds, kAccent, kGlow);
    // Whole states are compared, so a single field computed from an unclamped level would show up
    // here.
    EXPECT_EQ(clamped, MVZunoParticleStateFor(3, 0.4, full, true, kBounds, kAccent, kGlow));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(MVZunoParticleStateFor(3, 0.4, {nan, nan, nan, nan, nan}, true, kBounds, kAccent, kGlow),
        MVZunoParticleStateFor(3, 0.4, {}, true, kBounds, kAccent, kGlow));

    // Mode off: every particle transparent, still placed.
    const MVZunoParticleState off = MVZunoParticleStateFor(5, 0.4, full, false, kBounds, kAccent, kGlow);
    EXPECT_EQ(off.opacity, 0);
    // The frame must match the one with the mode on, otherwise particles would jump to a new place
    // while they fade in or out.
    EXPECT_EQ(off.frame, MVZunoParticleStateFor(5, 0.4, full, true, kBounds, kAccent, kGlow).frame);
}

TEST(MVZunoModeParticleView, HandOversAdvanceThePhaseAndGlide)
{
    MVTest::uiTestApplication();
    auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    MVZunoModeParticleView view(nullptr, true);
    // The stepped clock goes in before the first hand-over, so the glide is timed by the advance()
    // calls below and not by real time.
    view.setInterfaceClock(clock);
    view.resize(800, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.phase(), 0);
    EXPECT_FALSE(view.isParticleAnimationRunning());

    // A missing snapshot is handled as silence: the phase still moves by 0.043 and the stored
    // snapshot becomes a default one.
    view.applyAudioReactiveSnapshot(std::nullopt);
    EXPECT_NEAR(view.phase(), 0.043, 1e-15);
    EXPECT_EQ(view.lastSnapshot(), MVAudioPlayerReactiveSnapshot());
    EXPECT_TRUE(view.isParticleAnimationRunning());
    const MVZunoParticleState target = view.particleStates()[0];
    const MVThemeColor accent = MVThemeManager::sharedManager().accentColor();
    const MVThemeColor glow = MVThemeManager::sharedManager().accentGlassGlowColor();
    // The target is worked out from the phase after the step, 0.043, not from the 0 the view
    // started with. Swapping those two steps in the view would fail here.
    EXPECT_EQ(target, MVZunoParticleStateFor(0, 0.043, {}, true, QSizeF(800, 500), accent, glow));
    // At 0.09 s the glide is still under way; another 0.12 s makes 0.21 s, by which time it has
    // ended on exactly the target.
    clock->advance(0.09);
    EXPECT_NE(view.presentedParticleState(0), target);
    clock->advance(0.12);
    EXPECT_FALSE(view.isParticleAnimationRunning());
    EXPECT_EQ(view.presentedParticleState(0), target);

    view.applyAudioReactiveSnapshot(MVAudioPlayerReactiveSnapshot(0.5, 1, 0.2, 0.3, 0.4, 12));
    // The step is the full-level one, MVZunoPhaseAdvance(1) = 0.065, which brings the total to
    // 0.108.
    EXPECT_NEAR(view.phase(), 0.043 + 0.065, 1e-12);

    // Appearance refreshes and resizes never glide.
    view.refreshAppearance();
    EXPECT_FALSE(view.isParticleAnimationRunning());
    // The clock stands still from here to the check, so this glide cannot end by itself; the
    // resize has to be what stops it.
    view.applyAudioReactiveSnapshot(std::nullopt);
    view.resize(600, 400);
    EXPECT_FALSE(view.isParticleAnimationRunning());
}

TEST(MVZunoModeParticleView, TheModeFadesTheOverlay)
{
    MVTest::uiTestApplication();
    auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    MVZunoModeParticleView view;
    view.setInterfaceClock(clock);
    view.resize(400, 300);
    EXPECT_FALSE(view.isZUNOModeEnabled());
    EXPECT_EQ(view.presentedOverlayOpacity(), 0);

    view.setZunoModeEnabled(true);
    // The target opacity jumps to 1 at once, and only the presented value travels there with the
    // clock.
    EXPECT_EQ(view.overlayOpacity(), 1);
    EXPECT_TRUE(view.isFading());
    // The band from 0.2 to 0.8 leaves room for any easing curve. The fade is under way at 0.14 s
    // and over by 0.30 s.
    clock->advance(0.14);
    EXPECT_GT(view.presentedOverlayOpacity(), 0.2);
    EXPECT_LT(view.presentedOverlayOpacity(), 0.8);
    clock->advance(0.16);
    EXPECT_FALSE(view.isFading());
    EXPECT_EQ(view.presentedOverlayOpacity(), 1);

    // Particles take their opacity from a hand-over, so one is needed after switching on before
    // any of them can be visible.
    view.applyAudioReactiveSnapshot(std::nullopt);
    clock->advance(0.2);
    EXPECT_GT(view.presentedParticleState(2).opacity, 0);

    // The same flag again: nothing.
    view.setZunoModeEnabled(true);
    EXPECT_FALSE(view.isFading());

    // Off: the overlay fades out; the next hand-over drives every particle to 0.
    view.setZunoModeEnabled(false);
    view.applyAudioReactiveSnapshot(std::nullopt);
    clock->advance(0.3);
    EXPECT_EQ(view.presentedOverlayOpacity(), 0);
    for (const MVZunoParticleState& p : view.particleStates()) {
        EXPECT_EQ(p.opacity, 0);
    }

    // Turned back on half-way through a fade out, it fades in from where it is.
    view.setZunoModeEnabled(true);
    clock->advance(0.3);
    view.setZunoModeEnabled(false);
    clock->advance(0.14);
    // The overlay was fully shown before 0.14 s of fading out. One 1/60 s frame after turning back
    // on, a fade restarted from 0 would lie below this value.
    const double midway = view.presentedOverlayOpacity();
    view.setZunoModeEnabled(true);
    clock->advance(1.0 / 60);
    EXPECT_GE(view.presentedOverlayOpacity(), midway);

    // Made with the mode on: visible from the start.
    MVZunoModeParticleView on(nullptr, true);
    EXPECT_EQ(on.presentedOverlayOpacity(), 1);
    EXPECT_TRUE(on.isZUNOModeEnabled());
}

TEST(MVZunoModeParticleView, ClicksPassThrough)
{
    MVTest::uiTestApplication();
    QWidget window;
    window.resize(300, 200);
    auto* below = new QWidget(&window);
    below->setGeometry(0, 0, 300, 200);
    auto* overlay = new MVZunoModeParticleView(&window, true);
    overlay->setGeometry(0, 0, 300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The overlay is the later sibling and so lies on top. QWidget::childAt skips widgets that are
    // transparent for mouse events, which is why it finds the widget underneath.
    EXPECT_EQ(window.childAt(150, 100), below);

    // An empty overlay changes nothing.
    MVZunoModeParticleView empty;
    empty.resize(0, 0);
    const auto before = empty.particleStates();
    empty.applyAudioReactiveSnapshot(std::nullopt);
    EXPECT_FALSE(empty.isParticleAnimationRunning());
    EXPECT_EQ(empty.particleStates(), before);
    // The phase moves on even with no area to draw in, while the particle states stay as they were
    // and no glide starts.
    EXPECT_NEAR(empty.phase(), 0.043, 1e-15);
}

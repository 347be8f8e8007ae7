// The settings sidebar's selection arithmetic and a row's selection state over a stepped clock.

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "ui/MVSteppedInterfaceClock.h"
#include "ui/settings/MVSettingsSelectionDrawing.h"
#include "ui/settings/MVSettingsSidebarRowView.h"

// Checks the sidebar's selection maths first as pure functions (luminance, clamping, smoothstep,
// text colours, reveal geometry) and then as state held by a row. The row tests build a fixture
// whose stepped clock moves only when told to, so each expectation is read at a chosen moment of
// an animation. In a row, selecting comes first and records which animation is pending, the
// animate call starts it, and advancing the clock carries band opacity and text progress to their
// end values.
TEST(MVSettingsSelectionDrawing, LuminanceProgressAndSmoothstep)
{
    EXPECT_DOUBLE_EQ(MVSettingsRelativeLuminance(Qt::white), 1.0);
    EXPECT_DOUBLE_EQ(MVSettingsRelativeLuminance(Qt::black), 0.0);
    // Channels are linearised before weighting: 0.2126 * 0.831 + 0.7152 * 0.041 + 0.0722 * 0.120 =
    // 0.2145, well under the 0.48 limit, so this accent takes light text.
    EXPECT_NEAR(MVSettingsRelativeLuminance(QColor(235, 57, 97)), 0.2145, 0.0005);
    EXPECT_TRUE(MVSettingsSelectionNeedsLightForeground(QColor(235, 57, 97)));
    EXPECT_TRUE(MVSettingsSelectionNeedsLightForeground(Qt::black));
    EXPECT_FALSE(MVSettingsSelectionNeedsLightForeground(Qt::white));
    // An invalid colour counts as fully light, although its stored channels are zero and would
    // otherwise read as black.
    EXPECT_EQ(MVSettingsRelativeLuminance(QColor()), 1.0);
    // Finite values clamp to the nearer end, but infinity gives 0 like NaN, not 1: a progress that
    // is not finite means not started.
    const std::pair<double, double> progress[] = {{-0.5, 0}, {0.5, 0.5}, {2, 1}, {NAN, 0}, {INFINITY, 0}};
    for (const auto& [in, out] : progress) {
        EXPECT_EQ(MVSettingsClampedUnitProgress(in), out) << in;
    }
    EXPECT_EQ(MVSettingsSmoothstep(0.48, 0.88, 0.48), 0);
    // Halfway between the edges t is 0.5, and t * t * (3 - 2t) = 0.25 * 2 = 0.5.
    EXPECT_DOUBLE_EQ(MVSettingsSmoothstep(0.48, 0.88, 0.68), 0.5);
    EXPECT_EQ(MVSettingsSmoothstep(0.48, 0.88, 0.88), 1);
    // Equal edges would divide by zero, so the function becomes a step: 0 below the edge, 1 from
    // the edge on.
    EXPECT_EQ(MVSettingsSmoothstep(1, 1, 0.99), 0);
    EXPECT_EQ(MVSettingsSmoothstep(1, 1, 1), 1);
}

TEST(MVSettingsSelectionDrawing, TextColoursOnAndOffTheBand)
{
    const QColor label(10, 10, 10);
    const QColor secondary(60, 60, 60);
    const QColor accent(235, 57, 97);
    EXPECT_EQ(MVSettingsSelectedPrimaryTextColor(accent, label), QColor(Qt::white));
    EXPECT_NEAR(MVSettingsSelectedSecondaryTextColor(accent, secondary).alphaF(), 0.72, 0.005);
    EXPECT_EQ(MVSettingsSelectedSecondaryTextColor(accent, secondary).red(), 255);
    // A light accent (luminance 0.48 or more) keeps dark text.
    const QColor light = QColor::fromRgbF(0.74f, 0.74f, 0.74f);
    ASSERT_GE(MVSettingsRelativeLuminance(light), 0.48);
    EXPECT_EQ(MVSettingsSelectedPrimaryTextColor(light, label), label);
    EXPECT_NEAR(MVSettingsSelectedSecondaryTextColor(light, secondary).alphaF(), 0.92, 0.005);
    // Compares the channels alone, since QColor's own equality also takes in alpha and the colour
    // spec.
    const auto rgb = [](const QColor& colour) { return std::tuple(colour.red(), colour.green(), colour.blue()); };
    EXPECT_EQ(rgb(MVSettingsBaseSecondaryTextColor(true)), std::tuple(173, 173, 184));
    EXPECT_EQ(rgb(MVSettingsBaseSecondaryTextColor(false)), std::tuple(138, 138, 145));
    EXPECT_EQ(MVSettingsInterpolatedColor(Qt::black, Qt::white, 0), QColor(Qt::black));
    EXPECT_EQ(MVSettingsInterpolatedColor(Qt::black, Qt::white, 1), QColor(Qt::white));
    EXPECT_NEAR(MVSettingsInterpolatedColor(Qt::black, Qt::white, 0.5).redF(), 0.5, 0.01);
    // NaN progress clamps to 0, so the first colour comes back unchanged.
    EXPECT_EQ(MVSettingsInterpolatedColor(Qt::black, Qt::white, NAN), QColor(Qt::black));
}

TEST(MVSettingsSelectionDrawing, RevealGeometry)
{
    // From the centre the farthest corner is sqrt(85² + 20²) = 87.32 away. The disc's final radius
    // goes beyond that, and scales are fractions of it: 4 / 134.34 = 0.0298 at the start, 22.25 /
    // 134.34 = 0.1656 in the middle.
    const MVSettingsRevealGeometry centre = MVSettingsRevealGeometryForRow(QSizeF(170, 40), QPointF(85, 20));
    EXPECT_NEAR(centre.reach, 87.32, 0.005);
    EXPECT_NEAR(centre.targetRadius, 134.34, 0.005);
    EXPECT_NEAR(centre.diameter, 268.69, 0.005);
    EXPECT_EQ(centre.startRadius, 4);
    EXPECT_NEAR(centre.startScale, 0.0298, 0.00005);
    EXPECT_NEAR(centre.middleRadius, 22.25, 0.005);
    EXPECT_NEAR(centre.middleScale, 0.1656, 0.00005);
    // From a corner the disc must cross the whole diagonal, sqrt(170² + 40²) = 174.64, so the
    // radius nearly doubles.
    EXPECT_NEAR(MVSettingsRevealGeometryForRow(QSizeF(170, 40), QPointF(0, 0)).targetRadius, 259.09, 0.005);
    // Outside the row: clamped to it. Not a number: the row's centre in that coordinate.
    EXPECT_EQ(MVSettingsRevealGeometryForRow(QSizeF(170, 40), QPointF(500, -9)).origin, QPointF(170, 0));
    EXPECT_EQ(MVSettingsRevealGeometryForRow(QSizeF(170, 40), QPointF(NAN, 30)).origin, QPointF(85, 30));
    // A row without height must still give a usable disc; a radius of at least 8 keeps the start
    // scale, 4 over that radius, at one half or less.
    const MVSettingsRevealGeometry flat = MVSettingsRevealGeometryForRow(QSizeF(170, 0), QPointF(10, 0));
    EXPECT_EQ(flat.startRadius, 4);
    EXPECT_GE(flat.targetRadius, 8);
    // The scale runs start → middle (at 18 %) → 1, and the fade's opacity 0 → 1.
    EXPECT_NEAR(MVSettingsRevealScaleAtTime(centre, 0), centre.startScale, 1e-9);
    EXPECT_NEAR(MVSettingsRevealScaleAtTime(centre, 0.18 * MVSettingsSelectionRevealAnimationDuration),
        centre.middleScale, 1e-3);
    EXPECT_NEAR(MVSettingsRevealScaleAtTime(centre, 5), 1, 1e-9);
    EXPECT_NEAR(MVSettingsFadeOpacityAtTime(0), 0, 1e-9);
    EXPECT_NEAR(MVSettingsFadeOpacityAtTime(2), 1, 1e-9);
}

namespace {

// Members are built in declaration order, so the clock must stand before the row that receives it.
// The repaint callback captures this fixture's address, so a fixture must stay where it was made.
struct RowFixture {
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    int repaints = 0;
    MVSettingsSidebarRowView row{clock, [this] { ++repaints; }};
    RowFixture() { row.setRowSize(QSizeF(170, 40)); }
};

} // namespace

TEST(MVSettingsSidebarRowView, RevealTurnsTextAsTheDiscPasses)
{
    RowFixture f;
    // Selected with a reveal pending: held back, band hidden, text normal.
    f.row.setSelected(true, 1);
    EXPECT_TRUE(f.row.suppressSelectedContentAppearance());
    EXPECT_EQ(f.row.bandOpacity(), 0);
    EXPECT_EQ(f.row.selectionContentTextProgressForPoint(QPointF(85, 20)), 0);
    f.row.animateSelectionRevealFromPoint(QPointF(10, 20));
    EXPECT_TRUE(f.row.isRevealMasked());
    // Before the first frame no text shows selected.
    EXPECT_TRUE(f.row.awaitingPresentationFrame());
    EXPECT_EQ(f.row.selectionContentTextProgressForPoint(QPointF(10, 20)), 0);
    f.clock->advance(0.3);
    EXPECT_FALSE(f.row.awaitingPresentationFrame());
    // Near the origin the text has turned; at the far end not yet.
    EXPECT_EQ(f.row.selectionContentTextProgressForPoint(QPointF(10, 20)), 1);
    EXPECT_LT(f.row.selectionContentTextProgressForPoint(QPointF(170, 20)), 1);
    // 1.3 seconds in total, past the reveal's end: mask and timer are both gone, and even the far
    // edge reads as selected.
    f.clock->advance(1.0);
    EXPECT_FALSE(f.row.isRevealMasked());
    EXPECT_FALSE(f.row.hasContentTimer());
    EXPECT_EQ(f.row.bandOpacity(), 1);
    EXPECT_EQ(f.row.selectionContentTextProgressForPoint(QPointF(170, 20)), 1);
}

TEST(MVSettingsSidebarRowView, FadeAndCancellation)
{
    RowFixture f;
    f.row.setSelected(true, 2);
    f.row.animateSelectionFadeIn();
    // Early in the fade the band is still fainter than 0.48, and the text stays at exactly 0
    // instead of following the opacity from the start.
    f.clock->advance(0.02);
    EXPECT_LT(f.row.bandOpacity(), 0.48);
    EXPECT_EQ(f.row.selectionContentTextProgressForPoint(QPointF(85, 20)), 0);
    f.clock->advance(2);
    EXPECT_EQ(f.row.bandOpacity(), 1);
    EXPECT_EQ(f.row.selectionContentTextProgressForPoint(QPointF(85, 20)), 1);

    // Deselected mid-reveal: the band goes at once and the timer stops.
    RowFixture g;
    g.row.setSelected(true, 1);
    g.row.animateSelectionRevealFromPoint(QPointF(85, 20));
    g.clock->advance(0.2);
    // Read before deselecting, because cancelling must raise the number even though no new
    // animation starts.
    const uint64_t generation = g.row.selectionAnimationGeneration();
    g.row.setSelected(false, 0);
    EXPECT_EQ(g.row.bandOpacity(), 0);
    EXPECT_FALSE(g.row.hasContentTimer());
    EXPECT_FALSE(g.row.isRevealMasked());
    EXPECT_GT(g.row.selectionAnimationGeneration(), generation);
    // Runs well past the point where the cancelled reveal would have finished, to show that
    // nothing left over brings the band back.
    g.clock->advance(2);
    EXPECT_EQ(g.row.bandOpacity(), 0);

    // A newer reveal replaces an older one; only the newer completes.
    RowFixture h;
    h.row.setSelected(true, 1);
    h.row.animateSelectionRevealFromPoint(QPointF(0, 0));
    h.clock->advance(0.5);
    h.row.animateSelectionRevealFromPoint(QPointF(170, 40));
    EXPECT_EQ(h.row.revealOrigin(), QPointF(170, 40));
    // The older reveal is now 1.1 seconds old and the newer 0.6. The next advance shows that 1.1
    // seconds is enough to finish a reveal, so the older one's end has already passed here while
    // the mask must still be on.
    h.clock->advance(0.6);
    EXPECT_TRUE(h.row.isRevealMasked()) << "the older reveal's end must not end the newer one";
    h.clock->advance(0.5);
    EXPECT_FALSE(h.row.isRevealMasked());

    // An animation asked of a row that is not selected only cancels.
    RowFixture k;
    k.row.animateSelectionFadeIn();
    EXPECT_FALSE(k.row.hasContentTimer());
    EXPECT_EQ(k.row.bandOpacity(), 0);
    // Selected with nothing pending: the band at once, text fully selected.
    k.row.setSelected(true, 0);
    EXPECT_EQ(k.row.bandOpacity(), 1);
    EXPECT_EQ(k.row.selectionContentTextProgressForPoint(QPointF(85, 20)), 1);
}

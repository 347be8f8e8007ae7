// The floating glass block: colours, alphas and shadows from the stored preferences, the wash
// geometry, the cut-out and hit testing.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <cmath>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVStoredPreferences.h"
#include "services/MVThemeManager.h"
#include "ui/MVUITestApplication.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVFloatingGlassContainerView.h"

namespace {

void resetPreferences()
{
    MVSetStoredFloatingBlockMaterialOpacity(0);
    MVSetStoredFloatingBlockShadowDepth(0.5);
    MVThemeManager::sharedManager().resetStoredFloatingBlockSolidColor();
}

struct FloatingGlass : ::testing::Test {
    void SetUp() override
    {
        // The application has to exist before a test constructs a QWidget, which Qt does not allow
        // without one.
        MVTest::uiTestApplication();
        resetPreferences();
    }
    // googletest runs this even after a failed ASSERT, so a test that stops early still leaves the
    // defaults behind.
    void TearDown() override { resetPreferences(); }
};

// Inputs built by hand rather than read from the store. Just the solid grey is set; the other
// fields keep the struct's own defaults, with which the effect is expected to be hidden.
MVFloatingGlassInputs lightDefaults()
{
    MVFloatingGlassInputs inputs;
    inputs.solid = {0.972, 0.972, 0.972, 1};
    return inputs;
}

void expectGrey(const MVThemeColor& color, double grey, double alpha = 1)
{
    EXPECT_NEAR(color.red, grey, 1e-6);
    EXPECT_NEAR(color.green, grey, 1e-6);
    EXPECT_NEAR(color.blue, grey, 1e-6);
    EXPECT_NEAR(color.alpha, alpha, 1e-6);
}

} // namespace

TEST_F(FloatingGlass, DefaultLightColoursAndShadows)
{
    // The stored defaults give the inputs the defaults table names.
    const MVFloatingGlassInputs stored = MVCurrentFloatingGlassInputs(false, false);
    EXPECT_FALSE(stored.custom);
    EXPECT_NEAR(stored.solid.red, 0.972, 1e-6);
    EXPECT_EQ(stored.materialOpacity, 0);
    EXPECT_NEAR(stored.maximumMaterialOpacity, 0.7, 1e-12);

    const MVFloatingGlassColors colors = MVComputeFloatingGlassColors(lightDefaults());
    // At material opacity 0 the fill keeps its full strength, so the body colours below are
    // expected with alpha 1.
    EXPECT_EQ(colors.fillFactor, 1);
    expectGrey(colors.base, 0.972);
    // The stops run from slightly lighter than the base to darker. 0.975752 is 0.972 taken 13.4%
    // of the way to white (0.972 + 0.028 * 0.134), 0.972952 is 3.4% of the way, and the last two
    // are 0.972 * 0.978 and 0.972 * 0.936.
    expectGrey(colors.bodyStops[0], 0.975752);
    expectGrey(colors.bodyStops[1], 0.972952);
    expectGrey(colors.bodyStops[2], 0.972);
    expectGrey(colors.bodyStops[3], 0.972);
    expectGrey(colors.bodyStops[4], 0.950616);
    expectGrey(colors.bodyStops[5], 0.909792);
    expectGrey(colors.ambientShadowColor, 0, 0.34);
    expectGrey(colors.contactShadowColor, 0, 0.42);
    EXPECT_TRUE(colors.effectHidden);
    EXPECT_EQ(colors.effectAlpha, 0);

    // Stored depth 0.5 gives scale 1, so these are the unscaled figures. A shadow's opacity is a
    // separate value from the alpha of its colour checked above.
    const MVFloatingGlassShadows shadows = MVComputeFloatingGlassShadows(MVFloatingGlassShadowDepthScale());
    EXPECT_NEAR(shadows.ambient.opacity, 0.22, 1e-7);
    EXPECT_EQ(shadows.ambient.radius, 24);
    EXPECT_NEAR(shadows.ambient.offset.x(), 7.6, 1e-12);
    EXPECT_NEAR(shadows.ambient.offset.y(), -8.6, 1e-12);
    EXPECT_NEAR(shadows.contact.opacity, 0.16, 1e-7);
    EXPECT_EQ(shadows.contact.radius, 14);
    EXPECT_NEAR(shadows.contact.offset.x(), 4.2, 1e-12);
    EXPECT_NEAR(shadows.contact.offset.y(), -4.8, 1e-12);
}

TEST_F(FloatingGlass, MaterialOpacityShapesTheCurves)
{
    struct Case {
        double stored;
        // Expected results per stored value: e is the effective opacity, c the opacity curve, f
        // the fill factor, a1 and a2 the strengths of the two tints. For 0.5 stored, e = 0.5 * 0.7
        // = 0.35, c = (0.35 / 0.7)^1.85 = 0.277392, a1 = 0.38 * 0.35 = 0.133 and a2 = 0.15 * 0.35
        // = 0.0525.
        double e, c, f, a1, a2;
        bool hidden;
    };
    const Case cases[] = {
        {0.5, 0.35, 0.277392, 0.789533, 0.133, 0.0525, false},
        {1, 0.7, 1, 0.44, 0.266, 0.105, false},
        {0, 0, 0, 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        // Each case goes through the store instead of setting the inputs directly, so the scaling
        // by the 0.7 maximum is tested along with the curves.
        MVSetStoredFloatingBlockMaterialOpacity(c.stored);
        const MVFloatingGlassInputs inputs = MVCurrentFloatingGlassInputs(false, false);
        EXPECT_NEAR(inputs.materialOpacity, c.e, 1e-12) << c.stored;
        const MVFloatingGlassColors colors = MVComputeFloatingGlassColors(inputs);
        EXPECT_NEAR(colors.opacityCurve, c.c, 1e-6) << c.stored;
        EXPECT_NEAR(colors.fillFactor, c.f, 1e-6) << c.stored;
        EXPECT_NEAR(colors.materialTintStrength, c.a1, 1e-12) << c.stored;
        EXPECT_NEAR(colors.secondWashStrength, c.a2, 1e-12) << c.stored;
        EXPECT_EQ(colors.effectHidden, c.hidden) << c.stored;
        // The effect's alpha is the effective opacity itself; the curve does not bend it.
        EXPECT_NEAR(colors.effectAlpha, c.e, 1e-12) << c.stored;
    }
}

TEST_F(FloatingGlass, ShadowDepthScalesAndDarkens)
{
    struct Case {
        // The scale is twice the depth. The boost stays 0 up to depth 0.5 and then climbs to 1: at
        // 0.75 it is 0.5^1.6 = 0.329877. It adds up to 0.08 to the light ambient alpha, 0.1 to the
        // dark one and 0.14 to the contact alpha, so 0.4 becomes 0.4 + 0.1 * 0.329877 = 0.4329877.
        double depth, scale, boost, ambientLight, ambientDark, contact;
    };
    const Case cases[] = {
        {0, 0, 0, 0.34, 0.4, 0.42},
        {0.5, 1, 0, 0.34, 0.4, 0.42},
        {0.75, 1.5, 0.329877, 0.36639, 0.4329877, 0.4661828},
        {1, 2, 1, 0.42, 0.5, 0.56},
    };
    for (const Case& c : cases) {
        MVSetStoredFloatingBlockShadowDepth(c.depth);
        EXPECT_DOUBLE_EQ(MVFloatingGlassShadowDepthScale(), c.scale) << c.depth;
        EXPECT_NEAR(MVFloatingGlassShadowDarknessBoost(), c.boost, 1e-6) << c.depth;
        EXPECT_NEAR(MVComputeFloatingGlassColors(MVCurrentFloatingGlassInputs(false, false)).ambientShadowColor.alpha,
            c.ambientLight, 1e-5)
            << c.depth;
        // The first argument selects the dark appearance. The ambient alpha differs between light
        // and dark, which is why the table has a column for each.
        const MVFloatingGlassColors dark = MVComputeFloatingGlassColors(MVCurrentFloatingGlassInputs(true, false));
        EXPECT_NEAR(dark.ambientShadowColor.alpha, c.ambientDark, 1e-5) << c.depth;
        EXPECT_NEAR(dark.contactShadowColor.alpha, c.contact, 1e-5) << c.depth;
    }
    // Scale 0 removes a shadow entirely: opacity, blur radius and offset all go to zero together.
    const MVFloatingGlassShadows none = MVComputeFloatingGlassShadows(0);
    EXPECT_EQ(none.ambient.opacity, 0);
    EXPECT_EQ(none.ambient.radius, 0);
    EXPECT_EQ(none.contact.offset, QPointF(0, 0));
    // Scale 2 doubles the same three quantities: 0.22 to 0.44, 24 to 48, and the offset 7.6, -8.6
    // to 15.2, -17.2.
    const MVFloatingGlassShadows deep = MVComputeFloatingGlassShadows(2);
    EXPECT_NEAR(deep.ambient.opacity, 0.44, 1e-7);
    EXPECT_EQ(deep.ambient.radius, 48);
    EXPECT_NEAR(deep.ambient.offset.x(), 15.2, 1e-12);
    EXPECT_NEAR(deep.ambient.offset.y(), -17.2, 1e-12);
}

TEST_F(FloatingGlass, StoredColourTintsBodyAndMaterialAndSkipsTheLightLift)
{
    const MVThemeColor blue{0.2, 0.3, 0.8, 1};
    MVFloatingGlassInputs inputs = lightDefaults();
    inputs.custom = true;
    inputs.solid = blue;
    // The inputs bypass the store here, so this is the effective opacity at its maximum, not a
    // stored value still to be multiplied by 0.7.
    inputs.materialOpacity = 0.7;
    const MVFloatingGlassColors colors = MVComputeFloatingGlassColors(inputs);
    // B = Blend(S, S at alpha 0.34, 0.7): the colour itself, alpha lowered, no lift towards grey.
    EXPECT_NEAR(colors.base.red, 0.2, 1e-12);
    // Worked out: 0.3 * 1 + 0.7 * 0.34 = 0.538, the same as 1 - 0.66 * 0.7.
    EXPECT_NEAR(colors.base.alpha, 1 - 0.66 * 0.7, 1e-12);
    EXPECT_NEAR(colors.materialTint.blue, 0.8, 1e-12);
    // 0.266 and 0.105 are the two tint strengths at effective opacity 0.7, as in the curve table;
    // a stored colour's tints carry further factors of 0.32 and 0.26.
    EXPECT_NEAR(colors.materialTint.alpha, 0.266 * 0.32, 1e-12);
    EXPECT_NEAR(colors.secondWash.alpha, 0.105 * 0.26, 1e-12);

    // The cut-out source turns the contact film clear.
    inputs.hasCutoutSource = true;
    EXPECT_EQ(MVComputeFloatingGlassColors(inputs).contactFilm.alpha, 0);
}

TEST_F(FloatingGlass, WashGeometryOfABlock)
{
    // Width 100, height 40, corner radius 10. The results are fractions of the block, so at this
    // width a location of 0.036 lies 3.6 points in from the left.
    const MVFloatingGlassWashGeometry g = MVComputeFloatingGlassWashGeometry(100, 40, 10);
    EXPECT_NEAR(g.highlightEnd.y(), 0.7, 1e-12);
    EXPECT_NEAR(g.depthEnd.y(), 0.2, 1e-12);
    const std::vector<double> left{0, 0.036, 0.06, 1};
    const std::vector<double> right{0, 0.01, 0.022, 0.048, 1};
    // The sizes are asserted because the loops below index both vectors; a shorter result would
    // otherwise be read past its end.
    ASSERT_EQ(g.leftEdgeLocations.size(), left.size());
    ASSERT_EQ(g.rightEdgeLocations.size(), right.size());
    for (size_t i = 0; i < left.size(); ++i) {
        EXPECT_NEAR(g.leftEdgeLocations[i], left[i], 1e-12) << i;
    }
    for (size_t i = 0; i < right.size(); ++i) {
        EXPECT_NEAR(g.rightEdgeLocations[i], right[i], 1e-12) << i;
    }
    EXPECT_NEAR(g.cornerHighlightStart.x(), 0.06, 1e-12);
    EXPECT_NEAR(g.cornerHighlightStart.y(), 0.84, 1e-12);
    // The depth corner mirrors the highlight corner through the centre: 1 - 0.06 = 0.94 and 1 -
    // 0.84 = 0.16.
    EXPECT_NEAR(g.cornerDepthStart.x(), 0.94, 1e-12);
    EXPECT_NEAR(g.cornerDepthStart.y(), 0.16, 1e-12);

    // Too narrow to measure: edge washes span everything, corner centres on the edges.
    const MVFloatingGlassWashGeometry thin = MVComputeFloatingGlassWashGeometry(0.0004, 40, 10);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(thin.leftEdgeLocations, (std::vector<double>{0, 1}));
    EXPECT_EQ(thin.rightEdgeLocations, (std::vector<double>{0, 1}));
    EXPECT_EQ(thin.cornerRadiusX, 0);

    // The ambient rectangle is inset by 3 on each side, which would take a corner radius of 2
    // below zero, so it stops at 0. The contact shadow's radius loses 1 and stays positive.
    EXPECT_EQ(MVFloatingGlassAmbientShadowRect(QRectF(0, 0, 50, 20), 2).radius, 0);
    EXPECT_EQ(MVFloatingGlassContactShadowRect(QRectF(0, 0, 50, 20), 2).radius, 1);
    EXPECT_EQ(MVFloatingGlassAmbientShadowRect(QRectF(0, 0, 50, 20), 2).rect, QRectF(3, 3, 44, 14));
}

TEST_F(FloatingGlass, BlockFollowsNotificationsAndAppearance)
{
    QWidget window;
    auto* block = new MVFloatingGlassContainerView(10, &window);
    block->setGeometry(20, 20, 200, 60);
    // The window is never shown, so isVisible() would be false regardless. isVisibleTo(block) asks
    // whether the view would appear if the block did.
    EXPECT_FALSE(block->effectView()->isVisibleTo(block));
    // No events are processed between the setter and the checks: the block has to update during
    // the call itself.
    MVSetStoredFloatingBlockMaterialOpacity(1);
    EXPECT_TRUE(block->effectView()->isVisibleTo(block));
    EXPECT_NEAR(block->colors().effectAlpha, 0.7, 1e-12);
    MVSetStoredFloatingBlockShadowDepth(1);
    EXPECT_EQ(block->shadows().ambient.radius, 48);

    // The appearance is set on the window, not on the block, so this also checks that the block
    // picks up its ancestor's appearance.
    MVSetWidgetAppearance(&window, MVAppearanceName::DarkAqua);
    EXPECT_TRUE(block->appearanceIsDark());
    EXPECT_NEAR(block->colors().ambientShadowColor.alpha, 0.5, 1e-9); // dark, with the full boost
    MVSetWidgetAppearance(&window, MVAppearanceName::Aqua);
    EXPECT_FALSE(block->appearanceIsDark());
}

TEST_F(FloatingGlass, CutoutMasksTheBlockOrSuppressesTheGlass)
{
    QWidget window;
    window.resize(400, 200);
    auto* block = new MVFloatingGlassContainerView(10, &window);
    block->setGeometry(20, 20, 200, 60);
    auto* label = new QPushButton("content", block->contentView());
    label->setGeometry(5, 5, 60, 20);
    block->layoutIfNeeded();
    // Starts as a non-empty rectangle so that the check below proves the call cleared it.
    QRectF rect(1, 1, 1, 1);
    // True means the cut-out setting is valid, not that there is a hole. Without a source the
    // rectangle is empty and no mask is made.
    EXPECT_TRUE(block->resolveCutoutRect(&rect));
    EXPECT_EQ(rect, QRectF());
    EXPECT_FALSE(block->hasCutoutMask());

    // A source overlapping the left third and beyond the top: the hole is the overlap alone.
    auto* source = new QWidget(&window);
    // In window coordinates the source covers 10 to 87 by 10 to 50 and the block starts at 20, 20.
    // In the block's own coordinates the overlap is therefore 0 to 67 by 0 to 30.
    source->setGeometry(10, 10, 77, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    block->setCutoutSourceView(source);
    block->setCutoutCornerRadius(8);
    QCoreApplication::processEvents();
    EXPECT_TRUE(block->resolveCutoutRect(&rect));
    EXPECT_EQ(rect, QRectF(0, 0, 67, 30));
    EXPECT_TRUE(block->hasCutoutMask());
    // The path describes the glass that remains, so a point in the hole is outside it and a point
    // well to the right is inside.
    EXPECT_FALSE(block->cutoutMaskPath().contains(QPointF(30, 15)));
    EXPECT_TRUE(block->cutoutMaskPath().contains(QPointF(150, 30)));
    EXPECT_FALSE(block->isGlassSuppressed());

    // The same source again changes nothing; a tiny radius change neither.
    const int passes = block->layoutPassCount();
    block->setCutoutSourceView(source);
    block->setCutoutCornerRadius(8.005);
    // Any layout that was queued has to run before the counts are compared, or a needless pass
    // would go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(block->layoutPassCount(), passes);

    // Moving the source re-lays the block out; moving it away suppresses the glass, not the content.
    source->move(300, 150);
    QCoreApplication::processEvents();
    EXPECT_FALSE(block->resolveCutoutRect(nullptr));
    EXPECT_TRUE(block->isGlassSuppressed());
    EXPECT_FALSE(block->hasCutoutMask());
    EXPECT_TRUE(block->contentView()->isVisibleTo(block));
    EXPECT_FALSE(block->effectView()->isVisibleTo(block));

    // A source in another window is invalid too; none at all is valid again.
    QWidget other;
    auto* elsewhere = new QWidget(&other);
    elsewhere->setGeometry(0, 0, 50, 50);
    block->setCutoutSourceView(elsewhere);
    EXPECT_FALSE(block->resolveCutoutRect(nullptr));
    block->setCutoutSourceView(nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(block->isGlassSuppressed());
}

TEST_F(FloatingGlass, WithoutHitTestingClicksPassThroughTheContent)
{
    QWidget window;
    window.resize(300, 120);
    // Created before the block, so it is the lower sibling: Qt stacks later children on top.
    auto* beneath = new QPushButton("beneath", &window);
    beneath->setGeometry(0, 0, 300, 120);
    auto* block = new MVFloatingGlassContainerView(10, &window);
    block->setGeometry(20, 20, 200, 60);
    auto* button = new QPushButton("inside", block->contentView());
    button->setGeometry(10, 10, 80, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Checked first with hit testing on: the button covers 30 to 110 by 30 to 60 in the window, so
    // the point really lies on it before the switch.
    EXPECT_EQ(window.childAt(50, 45), button);
    block->setAllowsHitTesting(false);
    EXPECT_EQ(window.childAt(50, 45), beneath);
    auto* later = new QPushButton("later", block->contentView());
    later->setGeometry(100, 10, 80, 30);
    EXPECT_EQ(window.childAt(140, 45), beneath);
}

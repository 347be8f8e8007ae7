// Panel container and shadow, utility tile, search well and sidebar boundary shadow: their
// numbers and their behaviour.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "foundation/MVStoredPreferences.h"
#include "ui/MVUITestApplication.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVPanelContainerView.h"
#include "ui/panels/MVSidebarChromeViews.h"
#include "ui/panels/MVUtilityButtonsGridSlotView.h"

// Pins the figures and behaviour of the panel chrome in two ways. The numeric tests pass sizes,
// opacities, depths and colours to free functions and compare the results exactly or within a
// tolerance. The widget tests call uiTestApplication before they build a widget, then change it
// through its setters and read its state back. The slot test also writes the stored window
// material opacity, which outlives the test, so it starts from a known value and leaves 0 behind.
TEST(MVPanelContainer, MaterialOpacitySplitsUnderlayAndMaterial)
{
    struct Case {
        double opacity, underlay, material;
        bool hidden;
    };
    // The underlay column fits (1 - opacity)^2.4: 0.75^2.4 is 0.501 at a quarter and 0.5^2.4 is
    // 0.19 at a half. The material rises faster than the underlay fades and is full by 0.75. NaN
    // and infinity must give the same mix as 0, with the material hidden.
    const Case cases[] = {
        {0, 1, 0, true},
        {0.25, 0.501, 0.588, false},
        {0.5, 0.190, 0.956, false},
        {0.75, 0.036, 1, false},
        {1, 0, 1, false},
        {std::nan(""), 1, 0, true},
        {INFINITY, 1, 0, true},
    };
    for (const Case& c : cases) {
        const MVPanelMaterialMix mix = MVPanelContainerMaterialMix(c.opacity);
        EXPECT_NEAR(mix.underlayAlpha, c.underlay, 0.001) << c.opacity;
        EXPECT_NEAR(mix.materialAlpha, c.material, 0.001) << c.opacity;
        EXPECT_EQ(mix.materialHidden, c.hidden) << c.opacity;
    }
}

TEST(MVPanelContainer, EdgeBandAndFractions)
{
    // 11.4 is 0.19 of 60. The same share of 170 would be 32.3 and of 10 only 1.9, yet 18 and 10
    // are expected, so the band is held back at both ends.
    EXPECT_NEAR(MVPanelContainerEdgeBand(10, 60), 11.4, 1e-12);
    EXPECT_EQ(MVPanelContainerEdgeBand(10, 170), 18);
    EXPECT_EQ(MVPanelContainerEdgeBand(0, 10), 10);
    const QPointF f = MVPanelContainerEdgeFractions(QSizeF(200, 60), 10);
    // One band, 11.4, is divided by each side in turn: 0.057 of the width and 0.19 of the height.
    EXPECT_NEAR(f.x(), 11.4 / 200, 1e-12);
    EXPECT_NEAR(f.y(), 11.4 / 60, 1e-12);
    // Narrower than the band: the side gradients span the whole width; nothing wide: 0.
    EXPECT_EQ(MVPanelContainerEdgeFractions(QSizeF(8, 60), 10).x(), 1);
    // A zero width must not end up as the divisor.
    EXPECT_EQ(MVPanelContainerEdgeFractions(QSizeF(0, 60), 10).x(), 0);
}

TEST(MVPanelContainer, PanelColoursAndAppliedAppearance)
{
    MVTest::uiTestApplication();
    EXPECT_EQ(MVPanelEffectTintColor(true), (MVThemeColor{0.214, 0.227, 0.25, 0.07}));
    EXPECT_EQ(MVPanelEffectTintColor(false), (MVThemeColor{1, 1, 1, 0.01}));
    EXPECT_EQ(MVPanelEdgeHighlightColor(false), MVWhite(1, 0.3));
    EXPECT_EQ(MVPanelEdgeDepthColor(true), MVWhite(0, 0.18));

    MVPanelContainerView container(10);
    EXPECT_FALSE(container.hasAppearance());
    // Set before the colours are applied, because the fallback underlay is expected in its dark
    // variant.
    MVSetWidgetAppearance(&container, MVAppearanceName::DarkAqua);
    // No solid colour: the window background; no tint: clear.
    container.applyAppearance(std::nullopt, std::nullopt, MVWhite(1, 0.12), MVWhite(0, 0.18), 0.5);
    EXPECT_EQ(container.underlayColor(), MVSystemDynamicColor(MVSystemColor::WindowBackground).dark);
    EXPECT_EQ(container.effectTintColor().alpha, 0);
    // Opacity 0.5 gives the same underlay share as the 0.5 row of the mix table.
    EXPECT_NEAR(container.materialMix().underlayAlpha, 0.190, 0.001);
    // A radius of 4 does not reach the surface, which stays at 10.
    container.setCornerRadius(4);
    EXPECT_EQ(container.surfaceCornerRadius(), 10);
}

TEST(MVPanelShadow, PathIsRebuiltOnlyWhenAreaOrRadiusChange)
{
    MVTest::uiTestApplication();
    QWidget parent;
    parent.resize(400, 400);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    MVPanelShadowView shadow(10, &parent);
    // Shown before it gets a geometry: Qt holds back the resize events of a hidden widget, and the
    // checks below read the path straight after setGeometry and resize.
    shadow.show();
    EXPECT_EQ(shadow.shadowColor(), MVWhite(0, 0.22));
    EXPECT_GE(shadow.shadowMargin(), 18); // the blur (σ 5.5) reaches 16.5 points, plus the offset
    shadow.setGeometry(MVPanelShadowView::geometryForPanelRect(QRect(15, 28, 250, 311)));
    EXPECT_TRUE(shadow.hasShadowPath());
    EXPECT_EQ(shadow.panelRect().size(), QSizeF(250, 311));
    // Taken as a baseline, so the test does not depend on how many builds the setup needed.
    const int builds = shadow.shadowPathBuildCount();
    shadow.resize(shadow.size());
    shadow.refreshShadowPath();
    EXPECT_EQ(shadow.shadowPathBuildCount(), builds);
    // The setter and the explicit refresh together may cost one build, not two.
    shadow.setCornerRadius(6);
    shadow.refreshShadowPath();
    EXPECT_EQ(shadow.shadowPathBuildCount(), builds + 1);
    EXPECT_EQ(shadow.cachedShadowPathCornerRadius(), 6);
    shadow.resize(10, 10); // smaller than twice the margin: no panel area
    // The earlier path has to be dropped, not kept for an area that no longer exists.
    EXPECT_FALSE(shadow.hasShadowPath());
    EXPECT_TRUE(shadow.cachedShadowPathBounds().isNull());
}

TEST(MVUtilityTile, GeometryOfTheSlot)
{
    // The body is inset by 0.72 on each side: 25.2 - 1.44 = 23.76. The edge lies 1 further in and
    // the inner face 2.85 in from the body, and each radius shrinks by the same inset: 4.28 - 1 =
    // 3.28 and 4.28 - 2.85 = 1.43.
    const std::optional<MVUtilitySlotGeometry> g = MVComputeUtilitySlotGeometry(QSizeF(25.2, 25.2));
    ASSERT_TRUE(g.has_value());
    EXPECT_NEAR(g->body.width(), 23.76, 1e-9);
    EXPECT_NEAR(g->bodyRadius, 4.28, 1e-9);
    EXPECT_NEAR(g->edge.width(), 21.76, 1e-9);
    EXPECT_NEAR(g->edgeRadius, 3.28, 1e-9);
    EXPECT_NEAR(g->inner.width(), 18.06, 1e-9);
    EXPECT_NEAR(g->innerRadius, 1.43, 1e-9);
    // The shadows are cast from the body moved 0.72 right and up.
    EXPECT_NEAR(g->shadowRect.left(), 1.44, 1e-9);
    EXPECT_NEAR(g->shadowRect.top(), 0, 1e-9);
    EXPECT_FALSE(MVComputeUtilitySlotGeometry(QSizeF(0, 25)).has_value());
}

TEST(MVUtilityTile, ColoursFollowTheWindowMaterial)
{
    const MVThemeColor panel{0.9, 0.9, 0.9, 1};
    // With no material the tile is nearly opaque and its red moves only 18% of the way from the
    // panel's 0.9 to 0.998, giving 0.91764. At full material it reaches 0.998 but is mostly
    // see-through.
    const MVUtilitySlotColors none = MVComputeUtilitySlotColors(false, panel, 0);
    EXPECT_NEAR(none.base.alpha, 0.985, 1e-12);
    EXPECT_NEAR(none.base.red, 0.9 + (0.998 - 0.9) * 0.18, 1e-12);
    const MVUtilitySlotColors full = MVComputeUtilitySlotColors(false, panel, 1);
    EXPECT_NEAR(full.base.alpha, 0.165, 1e-12);
    EXPECT_NEAR(full.base.red, 0.998, 1e-12);
    EXPECT_NEAR(MVComputeUtilitySlotColors(true, panel, 1).base.alpha, 0.22, 1e-12);
    // Matches 1 - 0.5^2.4, the complement of the container's underlay share at the same opacity.
    EXPECT_NEAR(MVComputeUtilitySlotColors(false, panel, 0.5).eased, 0.8105, 1e-4);
    // Light: a white halo up-left, a faint dark shadow down-right; dark: much less light.
    EXPECT_NEAR(none.ambientLight.color.alpha, 0.92, 1e-12);
    EXPECT_NEAR(none.ambientLight.opacity, 0.88, 1e-6);
    // Offsets count y upwards, so a positive y is up. The rectangles of the slot geometry count it
    // downwards, where moving up lowers top.
    EXPECT_EQ(none.ambientLight.offset, QPointF(-1.2, 1.2));
    EXPECT_EQ(none.contactShadow.offset, QPointF(1.35, -1.35));
    EXPECT_NEAR(MVComputeUtilitySlotColors(true, panel, 0).ambientLight.color.alpha, 0.08, 1e-12);
    // Inner face keeps the base's alpha, scaled.
    EXPECT_NEAR(none.innerFace.alpha, 0.985 * 0.94, 1e-12);
    EXPECT_NEAR(none.depthEdge.alpha, 0.085 * 0.9, 1e-12);
}

TEST(MVUtilityTile, MixHelpers)
{
    const MVThemeColor base{0.2, 0.2, 0.2, 0.5};
    const MVThemeColor other{1, 0, 0, 1};
    // The fraction is held to 0..1, so 2 gives all of the other colour and -1 all of the base. NaN
    // counts as 0.
    EXPECT_EQ(*MVControlUtilityMixColor(base, other, 2), other);
    EXPECT_EQ(*MVControlUtilityMixColor(base, other, -1), base);
    EXPECT_EQ(*MVControlUtilityMixColor(base, other, std::nan("")), base);
    EXPECT_EQ(MVControlUtilityMixColorPreservingBaseAlpha(base, other, 1)->alpha, 0.5);
    // With one colour missing the other is returned whole, whatever the fraction.
    EXPECT_EQ(*MVControlUtilityMixColorPreservingBaseAlpha(std::nullopt, other, 0.5), other);
    EXPECT_FALSE(MVControlUtilityMixColorPreservingBaseAlpha(std::nullopt, std::nullopt, 0.5).has_value());
    // The factor is capped at 1 before it multiplies: capping only the product, 0.5 * 3, would
    // give 1 instead of 0.5.
    EXPECT_EQ(MVControlUtilityColorWithScaledAlpha(base, 3)->alpha, 0.5);
    EXPECT_EQ(MVControlUtilityColorWithScaledAlpha(base, std::nan(""))->alpha, 0);
    EXPECT_FALSE(MVControlUtilityColorWithScaledAlpha(std::nullopt, 1).has_value());
}

TEST(MVUtilityTile, SlotCentresItsButtonAndRefreshesOnNotifications)
{
    MVTest::uiTestApplication();
    QWidget panel;
    auto* button = new QPushButton;
    button->setFixedSize(16, 16);
    auto* slot = new MVUtilityButtonsGridSlotView(button, &panel);
    slot->setGeometry(10, 10, 25, 25);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Measured in the slot's own coordinates, hence a rectangle at 0,0. Sixteen does not centre in
    // 25 on whole pixels, so a small offset is allowed.
    const QPoint offset = button->geometry().center() - QRect(0, 0, 25, 25).center();
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
    // From the opaque material, whatever a test before this one in the process stored.
    MVSetStoredWindowMaterialOpacity(0);
    const double before = slot->colors().base.alpha;
    MVSetStoredWindowMaterialOpacity(1);
    // No event loop runs between the write and this read, so the new colours must be there when
    // the setter returns.
    EXPECT_NE(slot->colors().base.alpha, before);
    MVSetStoredWindowMaterialOpacity(0);
    EXPECT_EQ(slot->colors().base.alpha, before);
    MVUtilityButtonsGridSlotView empty;
    EXPECT_EQ(empty.contentView(), nullptr);
}

TEST(MVSidebarChrome, SearchWellGeometryAndStyle)
{
    EXPECT_FALSE(MVComputeInsetSearchFieldGeometry(QSizeF(1, 30), 8).drawsAnything);
    EXPECT_FALSE(MVComputeInsetSearchFieldGeometry(QSizeF(100, 1), 8).drawsAnything);
    // With insets of 1.5 on both sides nothing is left of a width of 3, so the well is drawn
    // without its hairline.
    const MVInsetSearchFieldGeometry small = MVComputeInsetSearchFieldGeometry(QSizeF(3, 30), 8);
    EXPECT_TRUE(small.drawsAnything);
    EXPECT_FALSE(small.drawsHairline);
    const MVInsetSearchFieldGeometry well = MVComputeInsetSearchFieldGeometry(QSizeF(200, 28), 8);
    EXPECT_EQ(well.outline, QRectF(0.5, 0.5, 199, 27));
    EXPECT_EQ(well.inner, QRectF(1.5, 1.5, 197, 25));
    EXPECT_EQ(well.innerRadius, 7);
    // The inner radius is the outer one less 1, and 0.5 - 1 must stop at 0.
    EXPECT_EQ(MVComputeInsetSearchFieldGeometry(QSizeF(200, 28), 0.5).innerRadius, 0);
    EXPECT_EQ(MVInsetSearchFieldStyleForAppearance(true).innerShadowBlur, 5);
    EXPECT_EQ(MVInsetSearchFieldStyleForAppearance(false).rim, MVWhite(1, 0.4));
}

TEST(MVSidebarChrome, BoundaryShadowFollowsTheDepth)
{
    struct Case {
        double depth, light, dark;
    };
    // Dark is 1.3 times light in each row, for example 0.06 * 1.3 = 0.078. The growth with depth
    // is not linear: doubling 0.5 to 1 multiplies the alpha by 2.64.
    const Case cases[] = {{0, 0, 0}, {0.5, 0.06, 0.078}, {0.75, 0.0995, 0.12935}, {1, 0.1584, 0.20592}};
    for (const Case& c : cases) {
        EXPECT_NEAR(MVSidebarBoundaryShadowAlphas(false, c.depth)[0], c.light, 2e-5) << c.depth;
        EXPECT_NEAR(MVSidebarBoundaryShadowAlphas(true, c.depth)[0], c.dark, 2e-5) << c.depth;
        // The last stop stays clear at each depth, so the shadow fades out without a hard edge.
        EXPECT_EQ(MVSidebarBoundaryShadowAlphas(false, c.depth)[3], 0);
    }
    EXPECT_NEAR(MVSidebarBoundaryShadowAlphas(false, 1)[0] / MVSidebarBoundaryShadowAlphas(false, 0.5)[0], 2.64, 1e-9);
}

TEST(MVSidebarChrome, ClicksPassThroughTheBoundaryShadow)
{
    MVTest::uiTestApplication();
    QWidget window;
    window.resize(200, 100);
    auto* list = new QPushButton("list", &window);
    list->setGeometry(0, 0, 200, 100);
    auto* shadow = new MVSidebarBoundaryShadowView(&window);
    // Covers only the top 12 rows, and as the later sibling it lies above the button.
    shadow->setGeometry(0, 0, 200, 12);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(list, &QPushButton::clicked);
    // The point is inside both widgets. childAt skips widgets that are transparent for mouse
    // events, so finding the button shows that the shadow lets input through.
    EXPECT_EQ(window.childAt(50, 5), list);
}

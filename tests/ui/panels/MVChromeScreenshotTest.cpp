// The drawn chrome in a real window on an X server (Xvfb), grabbed from the screen and measured:
// a panel holding two floating glass blocks (one with a cut-out over its left third) and a
// utility tile, in light and dark, at three shadow depths. The test re-runs itself under its
// own Xvfb server with the xcb platform.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "foundation/MVStoredPreferences.h"
#include "services/MVThemeManager.h"
#include "support/MVTestSupport.h"
#include "ui/MVScreenUpToDate.h"
#include "ui/MVUITestApplication.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVPanelContainerView.h"
#include "ui/panels/MVUtilityButtonsGridSlotView.h"
#include "ui/panels/MVVerticallyCenteredLabel.h"

namespace fs = std::filesystem;

namespace {

int brightness(const QColor& c)
{
    return c.red() + c.green() + c.blue();
}

std::string describe(const QColor& c)
{
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
}

// The screen with every window painted as it is now.
QImage settledScreen()
{
    return MVTest::grabUpToDateScreen();
}

struct Scene {
    QWidget window;
    MVPanelContainerView* panel = nullptr;
    MVFloatingGlassContainerView* plain = nullptr;
    MVFloatingGlassContainerView* cut = nullptr;
    QWidget* hole = nullptr;
    MVUtilityButtonsGridSlotView* tile = nullptr;
    MVVerticallyCenteredLabel* label = nullptr;

    Scene()
    {
        window.resize(640, 320);
        panel = new MVPanelContainerView(10, &window);
        panel->setGeometry(0, 0, 640, 320);
        QWidget* content = panel->contentView();
        plain = new MVFloatingGlassContainerView(10, content);
        plain->setGeometry(60, 60, 200, 60);
        cut = new MVFloatingGlassContainerView(10, content);
        cut->setGeometry(360, 60, 200, 60);
        hole = new QWidget(content);
        hole->setGeometry(360, 60, 67, 60);
        tile = new MVUtilityButtonsGridSlotView(nullptr, content);
        tile->setGeometry(80, 220, 25, 25);
        label = new MVVerticallyCenteredLabel(content);
        label->setGeometry(300, 210, 240, 40);
        label->setLeadingTextInset(6);
        label->setStringValue(QString::fromUtf8("分析中 · Analyzing 128 BPM"));
        window.move(40, 40);
    }

    void applyAppearance(MVAppearanceName name)
    {
        MVSetWidgetAppearance(&window, name);
        const bool dark = MVInterfacePanelsAppearanceIsDark(name);
        panel->applyAppearance(MVPanelSolidBackgroundColor(dark), MVPanelEffectTintColor(dark),
            MVPanelEdgeHighlightColor(dark), MVPanelEdgeDepthColor(dark), 0);
    }

    QPoint onScreen(QWidget* widget, QPoint point) const
    {
        return widget->mapTo(const_cast<QWidget*>(&window), point) + window.geometry().topLeft();
    }
};

} // namespace

TEST(MVChromeScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVChromeScreenshot.DISABLED_OnX11"));
}

TEST(MVChromeScreenshot, DISABLED_OnX11)
{
    MVTest::uiTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    MVSetStoredFloatingBlockMaterialOpacity(0);
    MVThemeManager::sharedManager().resetStoredFloatingBlockSolidColor();

    Scene scene;
    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    scene.cut->setCutoutSourceView(scene.hole);
    scene.cut->setCutoutCornerRadius(8);
    const fs::path folder = MVTest::screenshotFolder();

    for (const MVAppearanceName name : {MVAppearanceName::Aqua, MVAppearanceName::DarkAqua}) {
        const bool dark = name == MVAppearanceName::DarkAqua;
        const std::string mode = dark ? "dark" : "light";
        scene.applyAppearance(name);

        // The panel's own colour, far from every block, edge and tile.
        const QPoint clear = scene.onScreen(scene.panel, QPoint(480, 250));
        const QPoint belowPlain = scene.onScreen(scene.plain, QPoint(200 + 10, 60 + 12));
        const QPoint belowCut = scene.onScreen(scene.cut, QPoint(200 + 10, 60 + 12));
        const QPoint inHole = scene.onScreen(scene.cut, QPoint(33, 30));
        std::map<double, QColor> shadowAt;
        for (const double depth : {0.0, 0.5, 1.0}) {
            MVSetStoredFloatingBlockShadowDepth(depth);
            const QImage screen = settledScreen();
            const std::string name = "chrome-" + mode + "-depth" + std::to_string(int(depth * 100)) + ".png";
            screen.copy(scene.window.geometry()).save(QString::fromStdString((folder / name).string()));
            const QColor panel = screen.pixelColor(clear);
            shadowAt[depth] = screen.pixelColor(belowPlain);

            // The cut block casts nothing outside itself, and its hole shows the panel.
            EXPECT_LE(std::abs(brightness(screen.pixelColor(belowCut)) - brightness(panel)), 3)
                << mode << " depth " << depth << ": " << describe(screen.pixelColor(belowCut)) << " vs "
                << describe(panel);
            EXPECT_LE(std::abs(brightness(screen.pixelColor(inHole)) - brightness(panel)), 3)
                << mode << " depth " << depth << ": hole " << describe(screen.pixelColor(inHole));

            // The body darkens towards its bottom edge.
            const QColor middle = screen.pixelColor(scene.onScreen(scene.plain, QPoint(100, 30)));
            for (int row = 56; row < 60; ++row) {
                EXPECT_LT(
                    brightness(screen.pixelColor(scene.onScreen(scene.plain, QPoint(100, row)))), brightness(middle))
                    << mode << " row " << row;
            }
            // In light, the tile's upper-left halo is lighter than the panel.
            if (!dark) {
                const QColor halo = screen.pixelColor(scene.onScreen(scene.tile, QPoint(-1, -1)));
                EXPECT_GT(brightness(halo), brightness(panel)) << describe(halo) << " vs " << describe(panel);
            }
            // The label's text, Chinese and Latin, is drawn centred in its height after the inset.
            if (depth == 0.5) {
                int top = -1;
                int bottom = -1;
                int left = -1;
                for (int y = 0; y < 40; ++y) {
                    for (int x = 0; x < 240; ++x) {
                        const QColor c = screen.pixelColor(scene.onScreen(scene.label, QPoint(x, y)));
                        if (std::abs(brightness(c) - brightness(panel)) > 150) {
                            top = top < 0 ? y : top;
                            bottom = y;
                            left = left < 0 ? x : std::min(left, x);
                        }
                    }
                }
                ASSERT_GE(top, 0) << mode << ": no text drawn";
                EXPECT_NEAR((top + bottom) / 2.0, 20, 3) << mode << ": ink rows " << top << " to " << bottom;
                EXPECT_GE(left, 6) << mode;
                EXPECT_LE(left, 9) << mode;
            }
            if (depth == 0.0) {
                EXPECT_LE(std::abs(brightness(shadowAt[depth]) - brightness(panel)), 3)
                    << mode << ": " << describe(shadowAt[depth]) << " vs " << describe(panel);
            }
        }
        // At that point the default shadow is about 1 % black: several levels on the light panel,
        // under one level on the dark one, which the deepest shadow still darkens.
        if (!dark) {
            EXPECT_LT(brightness(shadowAt[0.5]), brightness(shadowAt[0.0]) - 3) << mode;
            EXPECT_LT(brightness(shadowAt[1.0]), brightness(shadowAt[0.5]) - 3) << mode;
        } else {
            EXPECT_LE(brightness(shadowAt[0.5]), brightness(shadowAt[0.0])) << mode;
            EXPECT_LT(brightness(shadowAt[1.0]), brightness(shadowAt[0.5]) - 1) << mode;
        }
    }
    MVSetStoredFloatingBlockShadowDepth(0.5);
}

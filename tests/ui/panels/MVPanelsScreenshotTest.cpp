// The sidebar and library panels in a real window on an X server (Xvfb), grabbed and measured
// in light and dark: the search well shows the panel through the header glass, the boundary
// shadow darkens the top of the list only when there is a shadow depth, and the library's
// header band is 31 pixels high. The test re-runs itself under Xvfb with the xcb platform.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QStandardItemModel>
#include <QTest>
#include <filesystem>

#include "foundation/MVStoredPreferences.h"
#include "services/MVThemeManager.h"
#include "support/MVTestSupport.h"
#include "ui/MVScreenUpToDate.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/mainwindow/MVLibraryPanel.h"
#include "ui/mainwindow/MVMainWindowTrackSearchState.h"
#include "ui/mainwindow/MVSidebarPanel.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVPanelContainerView.h"
#include "ui/panels/MVSidebarChromeViews.h"

namespace fs = std::filesystem;

namespace {

int brightness(const QColor& c)
{
    return c.red() + c.green() + c.blue();
}

// The screen with every window painted as it is now.
QImage settledScreen()
{
    return MVTest::grabUpToDateScreen();
}

struct Scene {
    QWidget window;
    MVPanelContainerView* sidebarPanel = nullptr;
    MVPanelContainerView* libraryPanel = nullptr;
    std::shared_ptr<MVMainWindowTrackSearchState> search = std::make_shared<MVMainWindowTrackSearchState>();
    MVSidebarPanel* sidebar = nullptr;
    MVLibraryPanel* library = nullptr;

    Scene()
    {
        window.resize(720, 420);
        sidebarPanel = new MVPanelContainerView(10, &window);
        sidebarPanel->setGeometry(10, 10, 260, 400);
        libraryPanel = new MVPanelContainerView(10, &window);
        libraryPanel->setGeometry(290, 10, 420, 400);
        sidebar = new MVSidebarPanel(sidebarPanel->contentView(), search, {});
        library = new MVLibraryPanel(libraryPanel->contentView(), {});
        window.move(40, 40);
    }

    void applyAppearance(MVAppearanceName name)
    {
        MVSetWidgetAppearance(&window, name);
        const bool dark = MVInterfacePanelsAppearanceIsDark(name);
        for (MVPanelContainerView* panel : {sidebarPanel, libraryPanel}) {
            panel->applyAppearance(MVPanelSolidBackgroundColor(dark), MVPanelEffectTintColor(dark),
                MVPanelEdgeHighlightColor(dark), MVPanelEdgeDepthColor(dark), 0);
        }
    }

    QPoint onScreen(QWidget* widget, QPoint point) const
    {
        return widget->mapTo(const_cast<QWidget*>(&window), point) + window.geometry().topLeft();
    }
};

} // namespace

TEST(MVPanelsScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVPanelsScreenshot.DISABLED_OnX11"));
}

TEST(MVPanelsScreenshot, DISABLED_OnX11)
{
    MVTest::uiTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    MVSetStoredFloatingBlockMaterialOpacity(0);
    Scene scene;
    scene.sidebar->configure();
    scene.library->configure();
    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    const fs::path folder = MVTest::screenshotFolder();
    const MVSidebarPanelViews& sidebar = scene.sidebar->views();
    QWidget* list = sidebar.playlistSidebarScrollView;
    QWidget* well = scene.search->trackSearchBackgroundView;
    QWidget* libraryContent = scene.libraryPanel->contentView();

    for (const MVAppearanceName name : {MVAppearanceName::Aqua, MVAppearanceName::DarkAqua}) {
        const std::string mode = name == MVAppearanceName::DarkAqua ? "dark" : "light";
        scene.applyAppearance(name);
        std::map<double, int> topOfList;
        for (const double depth : {0.0, 1.0}) {
            MVSetStoredFloatingBlockShadowDepth(depth);
            const QImage screen = settledScreen();
            screen.copy(scene.window.geometry())
                .save(QString::fromStdString(
                    (folder / ("panels-" + mode + "-depth" + std::to_string(int(depth)) + ".png")).string()));
            // The panel itself, deep in the empty list.
            const QColor panel = screen.pixelColor(scene.onScreen(list, QPoint(130, 250)));
            topOfList[depth] = brightness(screen.pixelColor(scene.onScreen(list, QPoint(130, 2))));
            // Inside the well, right of the placeholder, the panel shows through the glass.
            const QColor inWell
                = screen.pixelColor(scene.onScreen(well, QPoint(well->width() - 24, well->height() / 2)));
            EXPECT_LE(std::abs(brightness(inWell) - brightness(panel)), 12) << mode << " depth " << depth;

            // The library's header band: the sharpest step of the glass strip's edge lies
            // between rows 30 and 31 (its soft shadow falls below it).
            int edge = -1;
            int step = 0;
            for (int y = 0; y < 60; ++y) {
                const int here = brightness(screen.pixelColor(scene.onScreen(libraryContent, QPoint(210, y))));
                const int below = brightness(screen.pixelColor(scene.onScreen(libraryContent, QPoint(210, y + 1))));
                if (std::abs(here - below) > step) {
                    step = std::abs(here - below);
                    edge = y;
                }
            }
            EXPECT_GE(edge, 29) << mode;
            EXPECT_LE(edge, 31) << mode;
            if (depth == 0.0) {
                EXPECT_LE(std::abs(topOfList[depth] - brightness(panel)), 3) << mode << ": no shadow at depth 0";
            }
        }
        EXPECT_LT(topOfList[1.0], topOfList[0.0] - 3) << mode << ": the shadow darkens the list's top rows";
    }
    MVSetStoredFloatingBlockShadowDepth(0.5);
}

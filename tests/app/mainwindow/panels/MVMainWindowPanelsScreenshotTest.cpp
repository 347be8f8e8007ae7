// The real main window's sidebar and library on an X server (Xvfb, 1280 × 800), light and dark,
// grabbed and measured: inside the search well the panel shows through the header glass, the
// boundary shadow darkens the playlist list's top rows at depth 1 and adds nothing at depth 0,
// and the library's header band is 31 pixels high. The pictures are kept for a person to look at.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <map>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/MVSettledScreen.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"
#include "app/mainwindow/tracklist/MVListCellSelectionRowOperations.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/mainwindow/MVSidebarPanel.h"
#include "ui/panels/MVSidebarChromeViews.h"
#include "ui/tracktable/MVListCellDelegate.h"
#include "ui/tracktable/MVRoundedTableRowView.h"

namespace fs = std::filesystem;

namespace {

int brightness(const QColor& c)
{
    return c.red() + c.green() + c.blue();
}

QImage settledScreen()
{
    return MVTest::grabSettledScreen();
}

QPoint onScreen(const QWidget* view, QPoint point)
{
    return view->mapToGlobal(point);
}

} // namespace

TEST(MVMainWindowPanelsScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVMainWindowPanelsScreenshot.DISABLED_OnX11", "1280x800x24"));
}

TEST(MVMainWindowPanelsScreenshot, DISABLED_OnX11)
{
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    const fs::path data = MVTest::makeTemporaryDirectory("morvane-panels-shot");
    const MVURL store = MVURL::fileURLWithPath((data / "playlists.plist").string());
    {
        std::vector<MVPlaylistItemPtr> items;
        for (int i = 0; i < 6; ++i) {
            MVPlaylistItemArguments arguments;
            arguments.title = "Generated Track " + std::to_string(i + 1);
            arguments.duration = 120 + i;
            items.push_back(MVPlaylistItem::createWithFileURL(
                MVURL::fileURLWithPath((data / ("generated-" + std::to_string(i) + ".flac")).string()), arguments));
        }
        auto playlist = std::make_shared<MVPlaylist>(
            "shot-playlist", "Evening", false, MVPlaylistPlaybackModeSequential, std::move(items));
        ASSERT_TRUE(MVPlaylistStore(store).savePlaylists(MVPlaylist::snapshots({playlist})));
    }
    MVMainWindowControllerOptions options;
    options.playlistStoreURL = store;
    options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
    auto controller = MVMakeMainWindowController(options);
    controller->showWindowAndActivate();
    QWidget* window = controller->window();
    window->move(20, 20);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            MVDrainMainQueue();
            return controller->hasCompletedFullInterfaceAssembly();
        },
        5000));
    // The launch's selection fade of the Temporary row begins after a lead-in in which nothing is
    // drawn: a screen settled before it shows the row unselected, the next one selected.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            MVDrainMainQueue();
            return !controller->presenters().sidebar.pendingInitialTemporaryPlaylistSelectionAnimation();
        },
        10000));
    // And until that fade has ended: between two of its frames a loaded machine can show the same
    // screen twice, which passes for a settled one, and the next grab is a step further.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            MVDrainMainQueue();
            const MVListCellDelegate* cells = MVListCellSelectionRowOperations::cellDelegate(
                controller->presenters().sidebar.playlistSidebarTable());
            const int64_t temporary
                = controller->core().workingSet().indexOfPlaylistWithIdentifier(MVPlaylistTemporaryPlaylistID);
            const MVRoundedTableRowView* row = cells != nullptr ? cells->existingRowView(int(temporary)) : nullptr;
            return row == nullptr || (!row->isSelectionFadePreparedOrRunning() && !row->contentTimerRunning());
        },
        10000));

    const MVSidebarPanelViews& sidebar = controller->presenters().sidebar.sidebarPanel()->views();
    QWidget* list = controller->presenters().sidebar.playlistSidebarScrollView();
    QWidget* shadow = sidebar.playlistBoundaryShadowView;
    QWidget* well = controller->trackSearchController().state()->trackSearchBackgroundView;
    QWidget* libraryContent = controller->presenters().trackList.trackScrollView()->parentWidget();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(well, nullptr);
    // The sampled column lies right of the rows' text and left of the overlay scroller.
    const int column = list->width() - 30;
    const fs::path folder = MVTest::screenshotFolder();

    for (const int64_t theme : {1, 2}) {
        const std::string mode = theme == 2 ? "dark" : "light";
        controller->chrome().applyInterfaceThemeMode(theme);
        std::map<double, int> topOfList;
        for (const double depth : {0.0, 1.0}) {
            SCOPED_TRACE(mode + " depth " + std::to_string(depth));
            MVSetStoredFloatingBlockShadowDepth(depth);
            const QImage screen = settledScreen();
            screen.copy(window->frameGeometry())
                .save(QString::fromStdString(
                    (folder / ("main-window-panels-" + mode + "-depth" + std::to_string(int(depth)) + ".png"))
                        .string()));
            // The panel itself, below the rows of the list.
            const QColor panel = screen.pixelColor(onScreen(list, QPoint(column, list->height() - 20)));
            // Inside the well, right of the placeholder, the panel shows through the glass.
            const QColor inWell = screen.pixelColor(onScreen(well, QPoint(well->width() - 24, well->height() / 2)));
            EXPECT_LE(std::abs(brightness(inWell) - brightness(panel)), 12);
            topOfList[depth] = brightness(screen.pixelColor(onScreen(list, QPoint(column, 2))));
            if (depth == 0.0) {
                // Without depth the shadow adds nothing: the same pixel with the shadow hidden.
                shadow->hide();
                const QImage bare = settledScreen();
                shadow->show();
                bare.copy(window->frameGeometry())
                    .save(QString::fromStdString((folder / ("main-window-panels-" + mode + "-bare.png")).string()));
                EXPECT_LE(
                    std::abs(topOfList[depth] - brightness(bare.pixelColor(onScreen(list, QPoint(column, 2))))), 3);
            }

            // The library's header band: the sharpest step of the glass strip's edge lies
            // between rows 30 and 31 (its soft shadow falls below it); the list is empty.
            int edge = -1;
            int step = 0;
            const int x = libraryContent->width() - 60;
            for (int y = 0; y < 60; ++y) {
                const int here = brightness(screen.pixelColor(onScreen(libraryContent, QPoint(x, y))));
                const int below = brightness(screen.pixelColor(onScreen(libraryContent, QPoint(x, y + 1))));
                if (std::abs(here - below) > step) {
                    step = std::abs(here - below);
                    edge = y;
                }
            }
            EXPECT_GE(edge, 29);
            EXPECT_LE(edge, 31);
        }
        EXPECT_LT(topOfList[1.0], topOfList[0.0] - 3) << mode << ": the shadow darkens the list's top rows";
    }
    MVSetStoredFloatingBlockShadowDepth(0.5);
    MVSetStoredInterfaceThemeMode(0);
    controller.reset();
    MVDrainMainQueue();
}

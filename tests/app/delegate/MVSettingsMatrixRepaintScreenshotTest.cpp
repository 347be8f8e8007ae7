// Ctrl+Shift+R in the main window opens the settings at the Audio page scrolled to the routing
// matrix. On a real X server with a window manager, with the settings window showing the General
// page or closed after showing it: once the page rests, what the screen shows in the matrix's box
// is what the window draws there afresh (its grab), so no text of the General page stays painted
// inside it. The pictures are kept for a person to look at.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVSettledScreen.h"
#include "app/delegate/MVAppDelegate.h"
#include "foundation/MVLocalization.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "platform/MVDispatch.h"
#include "services/MVShortcutManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/settings/MVSettingsAudioPage.h"
#include "ui/settings/MVSettingsAudioPageController.h"
#include "ui/settings/MVSettingsViews.h"
#include "ui/settings/MVSettingsWindowController.h"

namespace fs = std::filesystem;

namespace {

int channelDistance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The share of the pixels of `area` (global coordinates) where the screen and the fresh picture
// of the same area differ by more than a faint tint.
double differingShare(const QImage& screen, const QImage& fresh, const QRect& area)
{
    int differing = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            differing
                += channelDistance(screen.pixelColor(area.left() + x, area.top() + y), fresh.pixelColor(x, y)) > 40;
        }
    }
    return area.isEmpty() ? 0 : double(differing) / double(area.width() * area.height());
}

} // namespace

TEST(MVSettingsMatrixRepaintScreenshot, MeasuredUnderXvfbWithWindowManager)
{
    if (!MVTest::haveProgram("Xvfb") || !MVTest::haveProgram("openbox")) {
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfbWithWindowManager(
        "MVSettingsMatrixRepaintScreenshot.DISABLED_MatrixBoxAfterControlShiftROnX11", "1600x1000x24"));
}

TEST(MVSettingsMatrixRepaintScreenshot, DISABLED_MatrixBoxAfterControlShiftROnX11)
{
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    MVShortcutManager::sharedManager().resetAllShortcutsToDefaults();
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-matrix-repaint");
    MVAppDelegateOptions options;
    options.controllerOptions.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
    options.controllerOptions.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
    options.controllerOptions.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    options.exitProcess = [](int) {};
    auto delegate = std::make_unique<MVAppDelegate>(options);
    delegate->applicationDidFinishLaunching();
    MVDrainMainQueue();
    MVMainWindowController& controller = *delegate->mainWindowController();
    QWidget* main = controller.window();
    main->move(20, 20);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));

    // Locked (as a new installation is) and unlocked: the matrix box is dimmed, then not.
    for (const bool unlocked : {false, true}) {
        MVSetStoredMultichannelOutputUnlocked(unlocked);
        for (const bool closedBefore : {false, true}) {
            const std::string name
                = std::string(unlocked ? "unlocked" : "locked") + (closedBefore ? "-closed" : "-open");
            SCOPED_TRACE(name);
            // The settings show the General page (and are closed again).
            delegate->openPreferencesWindowSelectingSection(0);
            MVSettingsWindowController* settings = delegate->settingsWindowController();
            ASSERT_NE(settings, nullptr);
            QWidget* window = settings->window();
            window->move(720, 40);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    MVDrainMainQueue();
                    return settings->isPageOnDisplay(MVSettingsSection::General)
                        && settings->contentTransitionOverlayView()->isHidden();
                },
                3000));
            (void)MVGrabSettledScreen();
            if (closedBefore) {
                window->close();
                ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 3000));
            }

            // Ctrl+Shift+R pressed in the main window.
            main->activateWindow();
            QApplication::setActiveWindow(main);
            ASSERT_TRUE(QTest::qWaitFor([&] { return main->isActiveWindow(); }, 3000));
            QWidget* focus = main->focusWidget() != nullptr ? main->focusWidget() : main;
            QTest::keyClick(focus, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    MVDrainMainQueue();
                    return window->isVisible() && settings->isPageOnDisplay(MVSettingsSection::Audio)
                        && settings->contentTransitionOverlayView()->isHidden();
                },
                3000));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            const QImage screen = MVGrabSettledScreen();
            screen.copy(window->frameGeometry())
                .save(QString::fromStdString(
                    (MVTest::screenshotFolder() / ("settings-matrix-after-ctrl-shift-r-" + name + ".png")).string()));

            // The part of the matrix box the content viewport shows.
            QWidget* box = settings->audioPage().controls().multichannelMatrixScrollView.data();
            ASSERT_NE(box, nullptr);
            QWidget* viewport = settings->contentScrollArea()->viewport();
            const QRect inWindow = QRect(box->mapTo(window, QPoint(0, 0)), box->size())
                                       .intersected(QRect(viewport->mapTo(window, QPoint(0, 0)), viewport->size()));
            ASSERT_GT(inWindow.height(), 100) << "the matrix is scrolled into view";
            const QImage fresh = window->grab(inWindow).toImage();
            fresh.save(QString::fromStdString(
                (MVTest::screenshotFolder() / ("settings-matrix-fresh-" + name + ".png")).string()));
            const QRect onScreen(window->mapToGlobal(inWindow.topLeft()), inWindow.size());
            EXPECT_LT(differingShare(screen, fresh, onScreen), 0.01)
                << "the screen shows something else than the matrix box draws";

            window->close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 3000));
        }
    }
    MVSetStoredMultichannelOutputUnlocked(false);
    delegate.reset();
    MVDrainMainQueue();
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

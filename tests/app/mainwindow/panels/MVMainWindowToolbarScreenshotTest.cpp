// The real toolbar and status line on an X server (Xvfb), in Chinese and English: the pointer
// moved onto the settings button makes the status line read its help, moved off brings the
// status back; an active slot's glyph is drawn in the accent colour, and a disabled tuning fork
// is dimmed. Measured on grabs of the screen; the pictures are kept for a person to look at.

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/MVSettledScreen.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVToolbarSlotCatalog.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "services/MVThemeManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/controls/MVToolbarButton.h"
#include "ui/controls/MVTuningFork.h"
#include "ui/panels/MVChromeHelpers.h"

namespace fs = std::filesystem;

namespace {

QImage grabScreen()
{
    return MVTest::grabSettledScreen();
}

int difference(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

QRect screenRect(QWidget* view)
{
    return QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
}

// The strongest departure from the tile's own colour inside the button: how much ink it has.
int strongestInk(const QImage& screen, QWidget* button)
{
    const QRect area = screenRect(button);
    const QColor tile = screen.pixelColor(area.topLeft() + QPoint(1, 1));
    int strongest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            strongest = std::max(strongest, difference(screen.pixelColor(x, y), tile));
        }
    }
    return strongest;
}

int pixelsNear(const QImage& screen, const QRect& area, const QColor& colour, int tolerance)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += difference(screen.pixelColor(x, y), colour) <= tolerance ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST(MVMainWindowToolbarScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfb("MVMainWindowToolbarScreenshot.DISABLED_OnX11", "1600x1000x24"));
}

TEST(MVMainWindowToolbarScreenshot, DISABLED_OnX11)
{
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const fs::path folder = MVTest::screenshotFolder();
    const fs::path data = MVTest::makeTemporaryDirectory("morvane-toolbar-shot");
    MVSetStoredToolbarSlotIdentifiers(MVDefaultToolbarSlotIdentifiers());
    MVSetStoredInterfaceThemeMode(2);

    for (int64_t language : {MVAppLanguageSimplifiedChinese, MVAppLanguageEnglish}) {
        MVSetStoredAppLanguage(language);
        const std::string tag = language == MVAppLanguageEnglish ? "en" : "zh";
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = MVURL::fileURLWithPath((data / ("playlists-" + tag + ".plist")).string());
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        auto controller = MVMakeMainWindowController(options);
        controller->showWindowAndActivate();
        QWidget* window = controller->window();
        window->move(40, 40);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                MVDrainMainQueue();
                return controller->presenters().toolbar.toolbarButtons().size() == MVToolbarSlotCount
                    && window->isActiveWindow();
            },
            5000));
        // ZUNO Mode on (an active slot), the tone missing (a disabled slot).
        controller->toggleZUNOMode();
        MVSetTuningForkAudioURLResolverForTesting([] { return std::optional<MVURL>(); });
        controller->presenters().toolbar.refreshToolbarButtons();

        QLabel* status = controller->presenters().controlPanel.playbackStatusLabel();
        const QString restingStatus = status->text();
        ASSERT_FALSE(restingStatus.isEmpty());
        MVToolbarButton* settings = controller->presenters().toolbar.toolbarButtons().at(9);
        QCursor::setPos(screenRect(settings).center());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return status->text().toStdString() == MVLocalizedPair("打开设置", "Open Settings"); }, 3000))
            << tag << ": " << status->text().toStdString();
        const QImage hovered = grabScreen();
        hovered.copy(QRect(window->pos(), window->size()))
            .save(QString::fromStdString((folder / ("toolbar-hover-" + tag + ".png")).string()));
        // The status line's ink is drawn where the label is (the secondary text colour of the
        // control panel's status line).
        const QRect statusArea = screenRect(status);
        EXPECT_GT(strongestInk(hovered, status), 120) << tag;

        QCursor::setPos(window->mapToGlobal(QPoint(window->width() / 2, 20)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return status->text() == restingStatus; }, 3000))
            << tag << ": " << status->text().toStdString();
        const QImage rested = grabScreen();
        rested.copy(QRect(window->pos(), window->size()))
            .save(QString::fromStdString((folder / ("toolbar-" + tag + ".png")).string()));
        EXPECT_NE(hovered.copy(statusArea), rested.copy(statusArea)) << tag;

        // The active ZUNO Mode slot: its glyph in the accent colour.
        const QColor accent = MVQColor(MVThemeManager::sharedManager().accentColor());
        MVToolbarButton* zuno = controller->presenters().toolbar.toolbarButtons().at(0);
        EXPECT_GE(pixelsNear(rested, screenRect(zuno), accent, 60), 5) << tag;
        // The settings glyph is not.
        EXPECT_LT(pixelsNear(rested, screenRect(settings), accent, 60), 3) << tag;
        // The disabled tuning fork is dimmed against an enabled inactive slot.
        MVToolbarButton* fork = controller->presenters().toolbar.toolbarButtons().at(6);
        EXPECT_FALSE(fork->isEnabled());
        const int forkInk = strongestInk(rested, fork);
        const int settingsInk = strongestInk(rested, settings);
        EXPECT_LT(forkInk * 10, settingsInk * 7) << tag << ": " << forkInk << " vs " << settingsInk;
        EXPECT_GT(forkInk, 10) << tag;

        MVSetTuningForkAudioURLResolverForTesting({});
        controller.reset();
        MVDrainMainQueue();
    }
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

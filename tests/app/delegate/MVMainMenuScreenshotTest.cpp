// The menu bar and an open menu on a real X server (Xvfb), in English and in Chinese, grabbed
// from the screen and measured: the bar lies in the main window's top band after the title, the
// open menu hangs below its title, and its items are drawn (ink, glyphs). The "Action Failed"
// sheet of a refused rename lies inside the main window and leaves the screen as it was once
// answered. The test re-runs itself under Xvfb with the xcb platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVSettledScreen.h"
#include "app/delegate/MVAppDelegate.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "foundation/MVLocalization.h"
#include "services/MVShortcutManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

// The X server draws asynchronously; this runs only in the Xvfb child.
QImage grabScreen()
{
    return MVGrabSettledScreen();
}

int inkPixels(const QImage& image, const QRect& area, const QColor& paper)
{
    int ink = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green())
                    + std::abs(c.blue() - paper.blue())
                > 90) {
                ++ink;
            }
        }
    }
    return ink;
}

struct Harness {
    explicit Harness(int64_t language)
    {
        MVTest::appTestApplication();
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Morvane"));
        MVSetStoredAppLanguage(language);
        MVShortcutManager::sharedManager().resetAllShortcutsToDefaults();
        folder = MVTest::makeTemporaryDirectory("morvane-menu-shot");
        MVAppDelegateOptions options;
        options.controllerOptions.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        options.controllerOptions.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.exitProcess = [](int) {};
        delegate = std::make_unique<MVAppDelegate>(options);
        delegate->applicationDidFinishLaunching();
        MVDrainMainQueue();
        window = delegate->mainWindowController()->window();
        window->move(60, 40);
    }
    ~Harness()
    {
        delegate.reset();
        MVDrainMainQueue();
    }
    fs::path folder;
    std::unique_ptr<MVAppDelegate> delegate;
    QWidget* window = nullptr;
};

QRect globalRect(QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

TEST(MVMainMenuScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVMainMenuScreenshot.DISABLED_OpenMenuOnX11"));
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVMainMenuScreenshot.DISABLED_ActionFailedSheetOnX11"));
}

TEST(MVMainMenuScreenshot, DISABLED_OpenMenuOnX11)
{
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const fs::path shots = MVTest::screenshotFolder();
    for (int64_t language : {MVAppLanguageEnglish, MVAppLanguageSimplifiedChinese}) {
        const std::string tag = language == MVAppLanguageEnglish ? "en" : "zh";
        Harness h(language);
        h.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window));
        h.window->activateWindow();
        QMenuBar* bar = h.delegate->mainMenuBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->isVisible()) << tag;
        const QRect windowRect = globalRect(h.window);
        const QRect barRect = globalRect(bar);
        // In the window's top band, after the title.
        EXPECT_TRUE(windowRect.contains(barRect)) << tag;
        EXPECT_LT(barRect.top() - windowRect.top(), 60) << tag;
        QWidget* title = h.delegate->mainWindowController()->chrome().trafficLightTitleLabel();
        if (title != nullptr && title->isVisible()) {
            EXPECT_GT(barRect.left(), globalRect(title).right()) << tag;
        }

        // Open the Playlist menu as a click on its title would.
        QAction* playlistTitle = bar->actions().at(4);
        QMenu* menu = playlistTitle->menu();
        ASSERT_NE(menu, nullptr);
        const QRect titleRect = bar->actionGeometry(playlistTitle).translated(barRect.topLeft());
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(playlistTitle).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 3000)) << tag;
        const QImage screen = grabScreen();
        screen.save(QString::fromStdString((shots / ("main-menu-" + tag + ".png")).string()));

        const QRect menuRect = globalRect(menu);
        EXPECT_NEAR(menuRect.top(), titleRect.bottom() + 1, 4) << tag;
        EXPECT_NEAR(menuRect.left(), titleRect.left(), 4) << tag;
        EXPECT_TRUE(screen.rect().contains(menuRect)) << tag;
        // The menu's items are drawn: ink on the menu's own background.
        const QColor paper = screen.pixelColor(menuRect.right() - 3, menuRect.center().y());
        const int ink = inkPixels(screen, menuRect.adjusted(4, 4, -4, -4), paper);
        EXPECT_GT(ink, 400) << tag;
        // The first item's title in the language, and its row drawn with glyphs.
        const QString first = menu->actions().at(0)->text();
        EXPECT_EQ(first.toStdString(), language == MVAppLanguageEnglish ? "New Playlist" : "新建歌单");
        const QRect firstRow = menu->actionGeometry(menu->actions().at(0)).translated(menuRect.topLeft());
        EXPECT_GT(inkPixels(screen, firstRow.adjusted(0, 2, -firstRow.width() / 2, -2), paper), 30) << tag;
        menu->hide();
    }
}

TEST(MVMainMenuScreenshot, DISABLED_ActionFailedSheetOnX11)
{
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Harness h(MVAppLanguageEnglish);
    h.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window));
    MVMainWindowController& c = *h.delegate->mainWindowController();
    c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({0}, 0);
    h.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window));
    // Focus where the closed sheet gives it back, so that only the sheet can change the picture.
    c.presenters().sidebar.playlistSidebarTable()->setFocus();
    // The launch's selection fade of the Temporary row ends first.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !c.presenters().sidebar.pendingInitialTemporaryPlaylistSelectionAnimation(); }, 10000));
    const QImage before = grabScreen();
    const QRect windowRect = globalRect(h.window).adjusted(-1, -1, 1, 1);

    QImage during;
    QRect sheetRect;
    std::string sheetText;
    // The sheet is modal: measure it and answer it with Return from inside its own loop.
    QTimer::singleShot(0, [&] {
        QWidget* sheet = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                sheet = QApplication::activeModalWidget();
                return sheet != nullptr && sheet->isVisible();
            },
            3000);
        if (sheet == nullptr) {
            return;
        }
        during = grabScreen();
        sheetRect = sheet->frameGeometry();
        if (auto* box = qobject_cast<QMessageBox*>(sheet)) {
            sheetText = (box->text() + "\n" + box->informativeText()).toStdString();
        }
        QTest::keyClick(sheet, Qt::Key_Return);
    });
    c.presenters().commands.performMenuAction(MVMenuAction::ShowRenamePlaylistDialog);
    (void)QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 3000);
    // Xvfb runs no window manager to hand the focus back to the window as a desktop would.
    h.window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(h.window));
    const QImage after = grabScreen();

    ASSERT_FALSE(during.isNull());
    during.save(QString::fromStdString((MVTest::screenshotFolder() / "action-failed-sheet-en.png").string()));
    EXPECT_NE(sheetText.find("Temporary playlist cannot be renamed"), std::string::npos) << sheetText;
    EXPECT_TRUE(windowRect.contains(sheetRect))
        << sheetRect.x() << "," << sheetRect.y() << " " << sheetRect.width() << "x" << sheetRect.height();
    // Nothing changed outside the window while the sheet was up; afterwards all is as before.
    after.save(QString::fromStdString((MVTest::screenshotFolder() / "action-failed-after-en.png").string()));
    before.save(QString::fromStdString((MVTest::screenshotFolder() / "action-failed-before-en.png").string()));
    int outside = 0;
    int changedAfter = 0;
    QRect changedArea;
    for (int y = 0; y < before.height(); y += 2) {
        for (int x = 0; x < before.width(); x += 2) {
            const QColor a = before.pixelColor(x, y);
            const QColor b = during.pixelColor(x, y);
            const QColor d = after.pixelColor(x, y);
            const auto differs = [](const QColor& p, const QColor& q) {
                return std::abs(p.red() - q.red()) > 3 || std::abs(p.green() - q.green()) > 3
                    || std::abs(p.blue() - q.blue()) > 3;
            };
            if (!windowRect.contains(x, y) && differs(a, b)) {
                ++outside;
            }
            if (differs(a, d)) {
                ++changedAfter;
                changedArea |= QRect(x, y, 1, 1);
            }
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(changedAfter, 0) << changedArea.x() << "," << changedArea.y() << " " << changedArea.width() << "x"
                               << changedArea.height();
}

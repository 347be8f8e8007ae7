// The error sheet on a real main window under an X server (Xvfb), grabbed from the screen and
// measured in Chinese and English: the warning stands over the window, its title and the error
// text are drawn, and a second error waits until the first sheet is dismissed. The test re-runs
// itself under Xvfb with the xcb platform.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/MVSettledScreen.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "foundation/MVLocalization.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

QImage grabScreen()
{
    return MVTest::grabSettledScreen();
}

// Pixels in the rectangle that differ clearly from the colour at its top-left corner.
int inkPixels(const QImage& image, const QRect& area)
{
    const QRect clipped = area.intersected(image.rect());
    if (clipped.isEmpty()) {
        return 0;
    }
    const QColor paper = image.pixelColor(clipped.topLeft());
    int ink = 0;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green())
                    + std::abs(c.blue() - paper.blue())
                > 120) {
                ++ink;
            }
        }
    }
    return ink;
}

QRect globalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

TEST(MVErrorSheetScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb") || !MVTest::haveProgram("openbox")) {
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    }
    // With a window manager, as a user has one: the sheet must paint as soon as it is mapped.
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfbWithWindowManager("MVErrorSheetScreenshot.DISABLED_OnX11", "1600x1000x24"));
}

TEST(MVErrorSheetScreenshot, DISABLED_OnX11)
{
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
    const fs::path folder = MVTest::screenshotFolder();
    const fs::path store = MVTest::makeTemporaryDirectory("morvane-error-sheet") / "playlists.plist";

    struct Language {
        MVAppLanguage language;
        const char* tag;
        const char* title;
        const char* first;
        const char* second;
    };
    for (const Language& l :
        {Language{MVAppLanguageSimplifiedChinese, "zh", "操作失败", "无法打开“夜曲.flac”：文件已损坏。", "第二个错误"},
            Language{MVAppLanguageEnglish, "en", "Action Failed",
                "Could not open \"Nocturne.flac\": the file is damaged.", "A second error"}}) {
        MVSetStoredAppLanguage(l.language);
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = MVURL::fileURLWithPath(store.string());
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        MVMainWindowController controller(MVMakeApplicationCore(options), options);
        controller.showWindowAndActivate();
        QWidget* window = controller.window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

        controller.showError(l.first);
        controller.showError(l.second);
        auto* box = qobject_cast<QMessageBox*>(controller.presenters().errorSheets.attachedSheet());
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        // Painted as soon as the window's events have run, not a black rectangle until a later
        // turn: on the first settled screen, the sheet's middle shows more than one colour.
        {
            const QImage now = grabScreen();
            const QRect area = globalRect(box).adjusted(8, 8, -8, -8).intersected(now.rect());
            EXPECT_NE(now.pixelColor(area.topLeft()), QColor(Qt::black)) << "the sheet is not painted";
            EXPECT_GT(inkPixels(now, area), 100) << "the sheet is not painted";
        }
        EXPECT_EQ(box->text().toStdString(), l.title);
        EXPECT_EQ(box->informativeText().toStdString(), l.first);
        EXPECT_EQ(controller.presenters().errorSheets.pendingErrorMessage(), l.second);

        const QImage screen = grabScreen();
        screen.save(QString::fromStdString((folder / ("error-sheet-" + std::string(l.tag) + ".png")).string()));
        // The sheet stands over the window, not beside it.
        const QRect sheet = globalRect(box);
        EXPECT_TRUE(globalRect(window).intersects(sheet));
        // Its title and the error text are drawn: glyphs where the labels are.
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text().isEmpty() || !label->isVisible() || label->pixmap().isNull() == false) {
                continue;
            }
            EXPECT_GT(inkPixels(screen, globalRect(label)), 40) << label->text().toStdString();
        }
        EXPECT_GT(inkPixels(screen, sheet), 400);

        // Dismissed: the waiting error follows as the next sheet.
        box->button(QMessageBox::Ok)->click();
        QCoreApplication::processEvents();
        auto* next = qobject_cast<QMessageBox*>(controller.presenters().errorSheets.attachedSheet());
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->informativeText().toStdString(), l.second);
        next->button(QMessageBox::Ok)->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(controller.presenters().errorSheets.attachedSheet(), nullptr);
    }
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
}

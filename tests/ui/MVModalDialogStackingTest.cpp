// A window-modal warning on the main window (as the "Action Failed" sheet is) stays in front when
// the lyrics window or the video window is shown or raised after it. Under openbox a window
// raised later covered the sheet: the lyrics panel is nearly black, so the sheet looked black for
// as long as it waited, while the program answered at once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <functional>
#include <string>

#include "foundation/MVAppUserDefaults.h"
#include "support/MVTestSupport.h"
#include "ui/MVScreenUpToDate.h"
#include "ui/MVUITestApplication.h"
#include "ui/MVWindowManagerBarrier.h"
#include "ui/video/MVSubtitleWindowController.h"
#include "ui/video/MVVideoWindow.h"
#include "ui/video/MVVideoWindowController.h"

namespace {

// The share of nearly black pixels on the screen where the sheet's window is.
double darkShareOnScreen(const QWidget& sheet)
{
    const QRect area = sheet.geometry();
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    if (shot.isNull() || shot.width() == 0 || shot.height() == 0) {
        return 1.0;
    }
    long long dark = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            if (qRed(pixel) < 24 && qGreen(pixel) < 24 && qBlue(pixel) < 24) {
                ++dark;
            }
        }
    }
    return double(dark) / double(shot.width() * shot.height());
}

// The window (already shown once, so it is placed) laid over the middle of the main window, a
// warning opened on the main window, then `bringForward` shows the window again as the program
// does when new lyrics or a new video arrive.
void expectSheetInFrontAfter(
    QWidget& mainWindow, QWidget* window, const std::function<void()>& bringForward, const std::string& label)
{
    const QRect main = mainWindow.geometry();
    window->setGeometry(main.center().x() - 360, main.center().y() - 100, 720, 200);
    ASSERT_TRUE(MVTest::waitForWindowManager()) << label;

    QMessageBox sheet(
        QMessageBox::Warning, QStringLiteral("操作失败"), QStringLiteral("操作失败"), QMessageBox::Ok, &mainWindow);
    sheet.setInformativeText(QStringLiteral("FFmpeg 无法打开这个文件。"));
    sheet.setWindowModality(Qt::WindowModal);
    sheet.adjustSize();
    sheet.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet)) << label;
    ASSERT_TRUE(MVTest::waitForWindowManager()) << label;
    MVTest::bringScreenUpToDate();
    ASSERT_TRUE(window->geometry().intersects(sheet.geometry())) << label << ": the window lies over the sheet";
    EXPECT_LT(darkShareOnScreen(sheet), 0.3) << label << ": the sheet is drawn once it is open";

    bringForward();
    ASSERT_TRUE(MVTest::waitForWindowManager()) << label;
    MVTest::bringScreenUpToDate();
    EXPECT_TRUE(window->isVisible()) << label;
    // The window manager activates a window when it gets to the request, and the sheet is raised
    // again once the activation arrives: in front by then, whatever the order on a loaded machine.
    double dark = 1.0;
    (void)QTest::qWaitFor(
        [&] {
            (void)MVTest::waitForWindowManager();
            MVTest::bringScreenUpToDate();
            dark = darkShareOnScreen(sheet);
            return dark < 0.3;
        },
        5000);
    EXPECT_LT(dark, 0.3) << label << ": the sheet stays in front of the window shown after it";
    sheet.done(QMessageBox::Ok);
}

} // namespace

TEST(MVModalDialogStackingWithWindowManager, ASheetStaysInFrontOfTheLyricsAndTheVideoShownAfterIt)
{
    if (!MVTest::haveProgram("Xvfb") || !MVTest::haveProgram("openbox")) {
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfbWithWindowManager(
        "MVModalDialogStackingWithWindowManager.DISABLED_OnX11", "1600x1000x24"));
}

TEST(MVModalDialogStackingWithWindowManager, DISABLED_OnX11)
{
    MVTest::uiTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    MVAppUserDefaults().removeObject(MVSubtitleWindowPinnedPreferenceKey);
    MVAppUserDefaults().removeObject(MVSubtitleWindowFrameAutosaveName);
    MVAppUserDefaults().removeObject(MVVideoWindowFrameAutosaveName);
    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Main"));
    mainWindow.setGeometry(300, 200, 980, 560);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));

    {
        // Pinned (the first choice): a tool window transient for the main window, as the sheet is.
        MVSubtitleWindowController lyrics;
        lyrics.setPlacementAnchor(&mainWindow);
        lyrics.showSubtitleWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(lyrics.window()));
        expectSheetInFrontAfter(
            mainWindow, lyrics.window(),
            [&] {
                lyrics.setDisplayedSubtitleText(std::string("第一行"));
                lyrics.showSubtitleWindow();
            },
            "pinned lyrics");
        lyrics.window()->close();
    }
    {
        MVVideoWindowController video(nullptr);
        video.setPlacementAnchor(&mainWindow);
        video.showVideoWindow(false);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(video.window()));
        expectSheetInFrontAfter(
            mainWindow, video.window(), [&] { video.showVideoWindow(false); }, "video");
        expectSheetInFrontAfter(
            mainWindow, video.window(), [&] { video.showVideoWindow(true); }, "video opened");
        video.window()->close();
    }
    MVAppUserDefaults().removeObject(MVSubtitleWindowPinnedPreferenceKey);
    MVAppUserDefaults().removeObject(MVSubtitleWindowFrameAutosaveName);
    MVAppUserDefaults().removeObject(MVVideoWindowFrameAutosaveName);
}

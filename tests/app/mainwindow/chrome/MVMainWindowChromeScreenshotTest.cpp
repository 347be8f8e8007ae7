// The real main window on an X server (Xvfb), grabbed from the screen and measured: band
// colours in dark and light, the brand label's ink, panel text in Chinese and English, and a
// restored last-used layout. The test re-runs itself under Xvfb with the xcb platform.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/MVSettledScreen.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVMainWindowLayoutPreferences.h"
#include "foundation/MVStoredPreferences.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Puts a localized title into each panel, so that glyphs of the interface language are drawn.
struct TitledPanelsHooks : MVMainWindowChromeHooks {
    void configureSidebarPanelShell(QWidget* content) override { addTitle(content, "歌单", "Playlists"); }
    void configureLibraryPanelShell(QWidget* content) override { addTitle(content, "全部音频", "All Tracks"); }
    void configureControlPanelShell(QWidget* content) override { addTitle(content, "播放控制", "Transport"); }

    static void addTitle(QWidget* content, const char* chinese, const char* english)
    {
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(16, 12, 16, 12);
        auto* label = new QLabel(QString::fromStdString(MVLocalizedPair(chinese, english)));
        QFont font = label->font();
        font.setPixelSize(18);
        font.setBold(true);
        label->setFont(font);
        label->setObjectName("panelTitle");
        layout->addWidget(label, 0, Qt::AlignTop | Qt::AlignLeft);
        layout->addStretch(1);
    }
};

void clearStored()
{
    for (const char* key : {"lastUsedMainWindowContentSize", "lastUsedMainWindowSidebarWidth",
             "customDefaultMainWindowContentSize", "customDefaultMainWindowSidebarWidth",
             "restoreLastMainWindowLayoutOnLaunch", "interfaceThemeMode", "backgroundSolidColor"}) {
        MVAppUserDefaults().removeObject(key);
    }
}

QImage grabScreen()
{
    return MVTest::grabSettledScreen();
}

bool near(const QColor& color, int r, int g, int b, int tolerance)
{
    return std::abs(color.red() - r) <= tolerance && std::abs(color.green() - g) <= tolerance
        && std::abs(color.blue() - b) <= tolerance;
}

// Pixels in the rectangle that differ clearly from the reference colour.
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

} // namespace

TEST(MVMainWindowChromeScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVMainWindowChromeScreenshot.DISABLED_OnX11"));
}

TEST(MVMainWindowChromeScreenshot, DISABLED_OnX11)
{
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const fs::path folder = MVTest::screenshotFolder();

    for (int64_t language : {MVAppLanguageSimplifiedChinese, MVAppLanguageEnglish}) {
        clearStored();
        MVSetStoredAppLanguage(language);
        const char* tag = language == MVAppLanguageEnglish ? "en" : "zh";
        TitledPanelsHooks hooks;
        MVMainWindowChrome chrome(hooks);
        QWidget* window = chrome.window();
        window->move(50, 40);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_EQ(window->size(), QSize(980, 560));

        struct Theme {
            int64_t mode;
            int r, g, b;
        };
        for (const Theme& theme : {Theme{2, 35, 36, 40}, Theme{1, 235, 236, 237}}) {
            chrome.applyInterfaceThemeMode(theme.mode);
            const QImage screen = grabScreen();
            screen.copy(QRect(window->pos(), window->size()))
                .save(QString::fromStdString(
                    (folder / ("main-window-" + std::string(tag) + "-theme" + std::to_string(theme.mode) + ".png"))
                        .string()));
            const QPoint origin = window->pos();
            // The band, 4 points below its top and 40 from its right end.
            const QColor band = screen.pixelColor(origin.x() + window->width() - 40, origin.y() + 4);
            EXPECT_TRUE(near(band, theme.r, theme.g, theme.b, 3))
                << tag << " theme " << theme.mode << ": " << band.red() << "," << band.green() << "," << band.blue();
            // The brand label's text.
            QLabel* label = chrome.trafficLightTitleLabel();
            ASSERT_NE(label, nullptr);
            const QRect labelArea(origin + label->mapTo(window, QPoint(0, 0)), label->size());
            EXPECT_GT(inkPixels(screen, labelArea, QColor(theme.r, theme.g, theme.b)), 30) << tag << theme.mode;
            // The sidebar's title in the interface language.
            auto* title = chrome.sidebarPanelContentHostView()->findChild<QLabel*>("panelTitle");
            ASSERT_NE(title, nullptr);
            const QRect titleArea(origin + title->mapTo(window, QPoint(0, 0)), title->size());
            const QColor paper = screen.pixelColor(titleArea.right() + 4, titleArea.center().y());
            EXPECT_GT(inkPixels(screen, titleArea, paper), 40) << tag << " " << title->text().toStdString();
        }
    }

    // A restored last-used layout.
    clearStored();
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    MVSetStoredInterfaceThemeMode(2);
    MVSetStoredRestoresLastMainWindowLayoutOnLaunch(true);
    ASSERT_TRUE(MVStoreLastUsedMainWindowLayout(1180, 720, 400));
    TitledPanelsHooks hooks;
    MVMainWindowChrome chrome(hooks);
    QWidget* window = chrome.window();
    window->move(50, 40);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->size(), QSize(1180, 720));
    EXPECT_EQ(window->pos(), QPoint(50, 40));
    const QImage screen = grabScreen();
    screen.copy(QRect(window->pos(), window->size()))
        .save(QString::fromStdString((folder / "main-window-restored-layout.png").string()));
    // Walk right along a row inside the upper panels: the panel's right edge is where its lit
    // rim gives way to the darker gap between the panels, the sharpest fall of brightness on
    // the way (the panel darkens gradually towards its edge, the next panel's rim rises).
    const QColor panel = screen.pixelColor(50 + 200, 40 + 200);
    const auto brightness = [&](int x) {
        const QColor c = screen.pixelColor(50 + x, 40 + 200);
        return c.red() + c.green() + c.blue();
    };
    int edge = -1;
    int steepest = 0;
    for (int x = 200; x < 700; ++x) {
        const int fall = brightness(x) - brightness(x + 1);
        if (fall > steepest) {
            steepest = fall;
            edge = x + 1;
        }
    }
    EXPECT_NEAR(edge, 415, 1) << "panel colour " << panel.red() << "," << panel.green() << "," << panel.blue();
    clearStored();
}

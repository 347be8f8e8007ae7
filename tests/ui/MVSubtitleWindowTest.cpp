// The subtitle window: the text's size for the panel and the amount of text (East Asian lines
// included), the pin and its stored choice, drops, and the panel and its text measured on a
// real X server.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <set>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "platform/MVUserDefaults.h"
#include "support/MVTestSupport.h"
#include "ui/MVUITestApplication.h"
#include "ui/video/MVSubtitleDisplayView.h"
#include "ui/video/MVSubtitleWindowController.h"
#include "ui/video/MVVideoOverlayBand.h"

namespace fs = std::filesystem;

namespace {

const QString kChineseLine = QString::fromUtf8("明天早上八点在车站见");

QString repeated(int count)
{
    return QString(count, QLatin1Char('a'));
}

} // namespace

TEST(MVSubtitleDisplay, TextAreaAndFontSize)
{
    EXPECT_EQ(MVSubtitleTextContentRect(QRectF(0, 0, 720, 180)), QRectF(24, 14, 672, 152));
    EXPECT_EQ(MVSubtitleTextContentRect(QRectF(0, 0, 320, 40)), QRectF(12, 3, 296, 34));
    EXPECT_EQ(MVSubtitleTextContentRect(QRectF(0, 0, 40, 20)), QRectF(4, 3, 32, 14));

    const QSizeF area(672, 152);
    struct Case {
        QString text;
        QSizeF area;
        double size;
    };
    const Case cases[] = {
        {repeated(10), area, 73},
        {repeated(20) + "\n" + repeated(10), area, 36},
        {"ab", area, 88},
        {repeated(200), area, 6},
        {repeated(10), QSizeF(296, 34), 23},
        {"\n" + repeated(10) + "\n\n", area, 73},
        {"", area, 88},
        // Ideographs are an em wide: ten of them take 67, not 73.
        {kChineseLine, area, 67},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVSubtitleFontSizeForText(c.text, c.area), c.size) << c.text.toStdString();
    }
}

TEST(MVSubtitleDisplay, ChineseLineFitsOnOneLineInTheRealFont)
{
    MVTest::uiTestApplication();
    MVSubtitleDisplayView view;
    view.resize(720, 180);
    view.setSubtitleText(kChineseLine);
    const QFont font = view.resolvedFont();
    EXPECT_LE(font.pixelSize(), 67);
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(kChineseLine), 672);
    // Latin text keeps the estimate's size when it fits.
    view.setSubtitleText(repeated(10));
    EXPECT_EQ(view.resolvedFont().pixelSize(), 73);
}

TEST(MVSubtitleDisplay, SameTextDoesNotRepaint)
{
    MVTest::uiTestApplication();
    MVSubtitleDisplayView view;
    view.setSubtitleText("Hello");
    const int count = view.presentationRefreshCount();
    view.setSubtitleText("Hello");
    EXPECT_EQ(view.presentationRefreshCount(), count);
    view.setSubtitleText("");
    EXPECT_EQ(view.presentationRefreshCount(), count + 1);
}

TEST(MVSubtitleWindow, PinnedFirstAndTheChoiceIsKept)
{
    MVTest::uiTestApplication();
    MVAppUserDefaults().removeObject(MVSubtitleWindowPinnedPreferenceKey);
    {
        MVSubtitleWindowController controller;
        EXPECT_TRUE(controller.keepsWindowOnTop());
        EXPECT_TRUE(controller.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(controller.pinSymbolName(), "pin.fill");
        EXPECT_TRUE(controller.pinButton()->isChecked());
        EXPECT_EQ(controller.pinButton()->toolTip().toStdString(),
            MVLocalizedPair("字幕窗口已置顶，点击取消置顶", "Subtitle window is pinned on top. Click to unpin."));
        // Nothing is stored until the user toggles.
        EXPECT_FALSE(MVAppUserDefaults().hasObject(MVSubtitleWindowPinnedPreferenceKey));
        controller.showSubtitleWindow();
        QTest::mouseClick(controller.pinButton(), Qt::LeftButton);
        EXPECT_FALSE(controller.keepsWindowOnTop());
        EXPECT_TRUE(controller.window()->isVisible());
        EXPECT_TRUE(MVAppUserDefaults().hasObject(MVSubtitleWindowPinnedPreferenceKey));
    }
    MVSubtitleWindowController again;
    EXPECT_FALSE(again.keepsWindowOnTop());
    EXPECT_FALSE(again.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(again.pinSymbolName(), "pin");
    EXPECT_EQ(again.pinButton()->toolTip().toStdString(),
        MVLocalizedPair("让字幕窗口始终显示在最前面", "Keep the subtitle window always on top."));
    MVAppUserDefaults().removeObject(MVSubtitleWindowPinnedPreferenceKey);
}

TEST(MVSubtitleWindow, ShowsTextClosesToHiddenAndTakesOnlyPresets)
{
    MVTest::uiTestApplication();
    std::vector<std::pair<std::string, std::string>> alerts;
    MVSubtitleWindowController controller(
        [&](const std::string& message, const std::string& details) { alerts.emplace_back(message, details); });
    EXPECT_EQ(controller.window()->size(), QSize(720, 180));
    controller.setDisplayedSubtitleText(std::string("Line"));
    EXPECT_EQ(controller.displayView()->subtitleText(), "Line");
    controller.setDisplayedSubtitleText(std::nullopt);
    EXPECT_EQ(controller.displayView()->subtitleText(), "");
    controller.showSubtitleWindow();
    QTest::mouseClick(controller.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(controller.window()->isVisible());
    controller.showSubtitleWindow();
    EXPECT_TRUE(controller.window()->isVisible());

    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-subtitle-drop");
    const fs::path subtitle = folder / "A.srt";
    std::ofstream(subtitle) << "1\n00:00:00,000 --> 00:00:01,000\nHi\n";
    const fs::path broken = folder / "Broken.morvanetheme";
    std::ofstream(broken) << "{";
    const auto& validator = controller.displayView()->fileURLValidator();
    EXPECT_FALSE(validator(MVURL::fileURLWithPath(subtitle.string())));
    EXPECT_TRUE(validator(MVURL::fileURLWithPath(broken.string())));
    controller.displayView()->fileDropHandler()({MVURL::fileURLWithPath(broken.string())});
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, MVLocalizedPair("导入外观预设失败", "Failed to import appearance preset"));
}

TEST(MVSubtitleWindowScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVSubtitleWindowScreenshot.DISABLED_OnX11"));
}

TEST(MVSubtitleWindowScreenshot, DISABLED_OnX11)
{
    MVTest::uiTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    MVAppUserDefaults().removeObject(MVSubtitleWindowFrameAutosaveName);
    MVSubtitleWindowController controller;
    controller.setDisplayedSubtitleText(kChineseLine.toStdString());
    controller.showSubtitleWindow();
    QWidget* window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(200);
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    fs::create_directories(fs::path(MORVANE_BINARY_DIR) / "screenshots");
    screen.save(
        QString::fromStdString((fs::path(MORVANE_BINARY_DIR) / "screenshots" / "subtitle-window.png").string()));

    const QRect area = MVSubtitleTextContentRect(QRectF(window->rect())).toRect().translated(origin);
    ASSERT_EQ(area.size(), QSize(672, 152));
    // The panel is dark wherever no text is: a column left of the area and a row above it.
    for (const QPoint p : {origin + QPoint(12, 90), origin + QPoint(360, 8), origin + QPoint(700, 170)}) {
        const QColor colour = screen.pixelColor(p);
        EXPECT_LT(std::max({colour.red(), colour.green(), colour.blue()}), 40) << p.x() << "," << p.y();
    }
    // The text's ink: inside the area, on one line, at least nine ems wide, ten distinct glyphs.
    const auto ink = [&](int x, int y) { return qGray(screen.pixel(x, y)) > 128; };
    QRect inkBounds;
    const QRect whole(origin, window->size());
    for (int y = whole.top(); y <= whole.bottom(); ++y) {
        for (int x = whole.left(); x <= whole.right(); ++x) {
            if (ink(x, y) && !QRect(origin, QSize(window->width(), 28)).contains(x, y)) {
                inkBounds |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(inkBounds.isEmpty());
    EXPECT_TRUE(area.contains(inkBounds))
        << inkBounds.x() << "," << inkBounds.y() << " " << inkBounds.width() << "x" << inkBounds.height();
    const int size = controller.displayView()->resolvedFont().pixelSize();
    EXPECT_LT(inkBounds.height(), 1.3 * size);
    EXPECT_GE(inkBounds.width(), 9 * size - 2 * size / 10);
    const double advance = QFontMetricsF(controller.displayView()->resolvedFont()).horizontalAdvance(kChineseLine) / 10;
    std::set<std::vector<bool>> glyphs;
    const int left = area.left() + static_cast<int>((area.width() - advance * 10) / 2);
    for (int g = 0; g < 10; ++g) {
        std::vector<bool> cells;
        for (int x = left + static_cast<int>(g * advance) + 1; x < left + static_cast<int>((g + 1) * advance) - 1;
             ++x) {
            for (int y = inkBounds.top(); y <= inkBounds.bottom(); ++y) {
                cells.push_back(ink(x, y));
            }
        }
        glyphs.insert(cells);
    }
    EXPECT_EQ(glyphs.size(), 10u);
}

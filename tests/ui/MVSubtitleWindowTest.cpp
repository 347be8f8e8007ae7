// The subtitle window: the text's size for the panel and the amount of text (East Asian lines
// included), the pin and its stored choice, drops, and the panel and its text measured on a
// real X server.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <set>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "platform/MVUserDefaults.h"
#include "support/MVTestSupport.h"
#include "ui/MVScreenUpToDate.h"
#include "ui/MVUITestApplication.h"
#include "ui/MVWindowManagerBarrier.h"
#include "ui/controls/MVWindowFrameAutosave.h"
#include "ui/controls/MVWindowPlacement.h"
#include "ui/video/MVSubtitleDisplayView.h"
#include "ui/video/MVSubtitleWindowController.h"
#include "ui/video/MVVideoOverlayBand.h"

namespace fs = std::filesystem;

namespace {

// Ten characters, all different. The tests below count on both: they divide widths by ten and
// expect ten distinct pictures.
const QString kChineseLine = QString::fromUtf8("明天早上八点在车站见");

QString repeated(int count)
{
    return QString(count, QLatin1Char('a'));
}

} // namespace

TEST(MVSubtitleDisplay, TextAreaAndFontSize)
{
    EXPECT_EQ(MVSubtitleTextContentRect(QRectF(0, 0, 720, 180)), QRectF(24, 14, 672, 152));
    // The margins shrink with the panel: 24 on each side of a width of 720 leaves 672, 12 on each
    // side of 320 leaves 296.
    EXPECT_EQ(MVSubtitleTextContentRect(QRectF(0, 0, 320, 40)), QRectF(12, 3, 296, 34));
    EXPECT_EQ(MVSubtitleTextContentRect(QRectF(0, 0, 40, 20)), QRectF(4, 3, 32, 14));

    const QSizeF area(672, 152);
    struct Case {
        QString text;
        QSizeF area;
        double size;
    };
    // The longest line and the number of lines set the size: twenty letters over ten give 36 where
    // ten alone give 73. Blank lines around the text do not count. Two letters and no text at all
    // both stop at 88, and 200 letters come down to 6.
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
    // Ten ideographs an em wide share 672 pixels, and 672 / 10 = 67.2, so 67 is the largest whole
    // size that fits. The font actually found may need a smaller one.
    EXPECT_LE(font.pixelSize(), 67);
    // The size comes from an estimate, so the line is measured again in the font that will draw
    // it.
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(kChineseLine), 672);
    // Latin text keeps the estimate's size when it fits.
    view.setSubtitleText(repeated(10));
    EXPECT_EQ(view.resolvedFont().pixelSize(), 73);
}

TEST(MVSubtitleDisplay, AHugeCueIsLaidOutOnceBoundedAndElided)
{
    // A cue of 15 MB on one line used to be measured whole on every repaint (seconds each).
    MVTest::uiTestApplication();
    MVSubtitleDisplayView view;
    view.resize(720, 180);
    (void)view.grab(); // delivers the resize a hidden widget keeps pending
    QString huge;
    huge.reserve(15 * 1024 * 1024);
    // The size counts UTF-16 units, so a Chinese character here counts as one, like a Latin
    // letter.
    while (huge.size() < 15 * 1024 * 1024) {
        huge += QStringLiteral("lyric 歌词 ");
    }
    // The count is taken after the first grab, so layouts caused by the resize are not charged to
    // the text.
    const int before = view.layoutCount();
    view.setSubtitleText(huge);
    // The layout happens inside setSubtitleText(), before anything is painted.
    EXPECT_EQ(view.layoutCount(), before + 1);
    const QStringList lines = view.laidOutLines();
    // back() on an empty list is undefined, so the test stops here if nothing was laid out.
    ASSERT_FALSE(lines.isEmpty());
    // At the smallest size, within the panel's height and width, the last line elided.
    const QFontMetricsF metrics(view.resolvedFont());
    EXPECT_EQ(view.resolvedFont().pixelSize(), int(MVSubtitleMinimumFontSize));
    // The half pixel here and in the width check below allows for rounding in fractional font
    // metrics.
    EXPECT_LE(lines.size() * metrics.height(), view.resolvedTextContentRect().height() + 0.5);
    // The two extra characters leave room for an ellipsis where the text was cut at the maximum
    // and another where the last line was elided.
    EXPECT_LE(lines.join(QString()).size(), MVSubtitleMaximumShownLength + 2);
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
    for (const QString& line : lines) {
        EXPECT_LE(metrics.horizontalAdvance(line), view.resolvedTextContentRect().width() + 0.5);
    }
    // Repaints draw what was laid out.
    for (int paint = 0; paint < 3; ++paint) {
        (void)view.grab();
    }
    EXPECT_EQ(view.layoutCount(), before + 1);
    // A new size lays it out again, once.
    view.resize(360, 120);
    (void)view.grab();
    // The new size costs one layout in all, although both the resize and the repaint could have
    // asked for one.
    EXPECT_EQ(view.layoutCount(), before + 2);
    EXPECT_TRUE(view.laidOutLines().back().endsWith(QChar(0x2026)));
}

TEST(MVSubtitleDisplay, BoundedTextCutsBetweenCharacters)
{
    EXPECT_EQ(MVSubtitleBoundedText(QStringLiteral("short\ntext")), QStringLiteral("short\ntext"));
    // A surrogate pair across the bound is kept whole or left out, never split.
    const QString emoji = QString(MVSubtitleMaximumShownLength - 1, QLatin1Char('a')) + QString::fromUtf8("😀") + "b";
    // With a maximum of N, the letters fill units 0 to N - 2 and the emoji takes N - 1 and N. A
    // cut after N units would fall between its two halves.
    const QString cut = MVSubtitleBoundedText(emoji);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    // The last character is the ellipsis, so the one before it is where the text was cut. A high
    // surrogate there would be half an emoji.
    EXPECT_FALSE(cut.at(cut.size() - 2).isHighSurrogate());
    EXPECT_LE(cut.size(), MVSubtitleMaximumShownLength + 1);
    QString manyLines;
    for (int line = 0; line < 100; ++line) {
        manyLines += QStringLiteral("line\n");
    }
    // N lines have N - 1 breaks between them, so the last line kept is not followed by one.
    EXPECT_EQ(MVSubtitleBoundedText(manyLines).count(QLatin1Char('\n')), MVSubtitleMaximumShownLines - 1);
}

TEST(MVSubtitleDisplay, SameTextDoesNotRepaint)
{
    MVTest::uiTestApplication();
    MVSubtitleDisplayView view;
    view.setSubtitleText("Hello");
    const int count = view.presentationRefreshCount();
    view.setSubtitleText("Hello");
    // Subtitles are set again and again while one cue lasts; the same text must not cost a repaint
    // each time.
    EXPECT_EQ(view.presentationRefreshCount(), count);
    view.setSubtitleText("");
    EXPECT_EQ(view.presentationRefreshCount(), count + 1);
}

TEST(MVSubtitleWindow, PinnedFirstAndTheChoiceIsKept)
{
    MVTest::uiTestApplication();
    // The stored choice outlives a controller and is shared by the tests, so it is removed here to
    // see the default and again at the end.
    MVAppUserDefaults().removeObject(MVSubtitleWindowPinnedPreferenceKey);
    {
        // This controller is gone before the next one is made, so the second can know the choice
        // only from the stored value, as after a restart.
        MVSubtitleWindowController controller;
        EXPECT_TRUE(controller.keepsWindowOnTop());
        // Pinned is above the main window only, never above every window.
        EXPECT_FALSE(controller.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(controller.window()->windowType(), Qt::Tool);
        EXPECT_EQ(controller.pinSymbolName(), "pin.fill");
        EXPECT_TRUE(controller.pinButton()->isChecked());
        EXPECT_EQ(controller.pinButton()->toolTip().toStdString(),
            MVLocalizedPair("字幕窗口已置顶，点击取消置顶", "Subtitle window is pinned on top. Click to unpin."));
        // Nothing is stored until the user toggles.
        EXPECT_FALSE(MVAppUserDefaults().hasObject(MVSubtitleWindowPinnedPreferenceKey));
        // Shown before the toggle because Qt hides a window when its flags change. The visibility
        // check below then proves that the controller shows it again.
        controller.showSubtitleWindow();
        QTest::mouseClick(controller.pinButton(), Qt::LeftButton);
        EXPECT_FALSE(controller.keepsWindowOnTop());
        EXPECT_TRUE(controller.window()->isVisible());
        EXPECT_TRUE(MVAppUserDefaults().hasObject(MVSubtitleWindowPinnedPreferenceKey));
    }
    MVSubtitleWindowController again;
    // hasObject() above showed only that something was stored; this shows that it was the unpinned
    // choice.
    EXPECT_FALSE(again.keepsWindowOnTop());
    EXPECT_FALSE(again.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(again.window()->windowType(), Qt::Window);
    EXPECT_EQ(again.pinSymbolName(), "pin");
    EXPECT_EQ(again.pinButton()->toolTip().toStdString(),
        MVLocalizedPair("让字幕窗口始终显示在最前面", "Keep the subtitle window always on top."));
    MVAppUserDefaults().removeObject(MVSubtitleWindowPinnedPreferenceKey);
}

TEST(MVSubtitleWindow, PinnedStaysAboveTheMainWindowOnlyAndMovesWithIt)
{
    MVTest::uiTestApplication();
    MVAppUserDefaults().removeObject(MVSubtitleWindowPinnedPreferenceKey);
    // A stored frame would decide where the window opens, so it goes as well and the window is
    // placed by its anchor.
    MVAppUserDefaults().removeObject(MVSubtitleWindowFrameAutosaveName);
    QWidget mainWindow;
    mainWindow.setGeometry(20, 20, 400, 200);
    mainWindow.show();
    QCoreApplication::processEvents();
    MVSubtitleWindowController controller;
    controller.setPlacementAnchor(&mainWindow);
    controller.showSubtitleWindow();
    QWidget* window = controller.window();
    // The native window exists only once the widget has been shown, and the checks on its
    // transient parent need it.
    ASSERT_NE(window->windowHandle(), nullptr);
    // Room on the screen for the move below: the lyrics follow it exactly.
    ASSERT_TRUE(
        QGuiApplication::primaryScreen()->availableGeometry().contains(window->geometry().translated(QPoint(60, 40))));
    // Transient for the main window: the window manager keeps it above that window and no other.
    EXPECT_EQ(window->windowHandle()->transientParent(), mainWindow.windowHandle());
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The main window moves: the lyrics keep their place beside it.
    QCoreApplication::processEvents();
    const QPoint before = window->pos();
    const QPoint mainBefore = mainWindow.pos();
    mainWindow.move(80, 60);
    QCoreApplication::processEvents();
    // The distance really moved is measured, since the window system may not place a window
    // exactly where it was asked to.
    const QPoint moved = mainWindow.pos() - mainBefore;
    // Without this, a main window that had not moved at all would let the next check pass with
    // nothing proved.
    EXPECT_GE(moved.x(), 60);
    EXPECT_EQ(window->pos(), before + moved);

    // Unpinned it is an ordinary window that no longer stays above the main window.
    controller.togglePinnedState();
    // Unpinning changes the window's type, for which Qt hides it and may create it anew. It has to
    // come back visible and, as checked below, in the same place.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowType(), Qt::Window);
    EXPECT_EQ(window->pos(), before + moved);
    MVAppUserDefaults().removeObject(MVSubtitleWindowPinnedPreferenceKey);
    MVAppUserDefaults().removeObject(MVSubtitleWindowFrameAutosaveName);
}

TEST(MVSubtitleWindow, ShowsTextClosesToHiddenAndTakesOnlyPresets)
{
    MVTest::uiTestApplication();
    // The controller reports through this function, so the test can read the messages instead of
    // having a dialog block it.
    std::vector<std::pair<std::string, std::string>> alerts;
    MVSubtitleWindowController controller(
        [&](const std::string& message, const std::string& details) { alerts.emplace_back(message, details); });
    EXPECT_EQ(controller.window()->size(), QSize(720, 180));
    controller.setDisplayedSubtitleText(std::string("Line"));
    EXPECT_EQ(controller.displayView()->subtitleText(), "Line");
    // No text and an empty text look the same to the view: both end as an empty string.
    controller.setDisplayedSubtitleText(std::nullopt);
    EXPECT_EQ(controller.displayView()->subtitleText(), "");
    controller.showSubtitleWindow();
    // The close button only hides the window, so the same controller can show it again.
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
    // A well-formed subtitle file is refused all the same: the window takes appearance presets and
    // nothing else.
    EXPECT_FALSE(validator(MVURL::fileURLWithPath(subtitle.string())));
    // The validator accepts this file although its content is cut off after one brace. The content
    // is judged at the import, which then fails with the alert checked below.
    EXPECT_TRUE(validator(MVURL::fileURLWithPath(broken.string())));
    // The signal is raised directly in place of a real drag. The alert arrives before emit
    // returns, so no waiting is needed.
    emit controller.displayView()->filesDropped({MVURL::fileURLWithPath(broken.string())});
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, MVLocalizedPair("导入外观预设失败", "Failed to import appearance preset"));
}

TEST(MVSubtitleWindowScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    // The DISABLED_ prefix keeps the measuring test out of an ordinary run. It is reached by its
    // full name from here, so the two have to be renamed together.
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVSubtitleWindowScreenshot.DISABLED_OnX11"));
}

TEST(MVSubtitleWindowScreenshot, DISABLED_OnX11)
{
    MVTest::uiTestApplication();
    // The measurements read the screen itself, so they make sense only on X11 and not on a
    // platform plugin that draws into memory.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // Without a stored frame the window opens at 720 by 180, and the offsets below are worked out
    // for that size.
    MVAppUserDefaults().removeObject(MVSubtitleWindowFrameAutosaveName);
    MVSubtitleWindowController controller;
    controller.setDisplayedSubtitleText(kChineseLine.toStdString());
    controller.showSubtitleWindow();
    QWidget* window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    MVTest::bringScreenUpToDate(window);
    // The picture shows the whole screen, so every position inside the window needs this offset.
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    fs::create_directories(fs::path(MORVANE_BINARY_DIR) / "screenshots");
    screen.save(
        QString::fromStdString((fs::path(MORVANE_BINARY_DIR) / "screenshots" / "subtitle-window.png").string()));

    const QRect area = MVSubtitleTextContentRect(QRectF(window->rect())).toRect().translated(origin);
    ASSERT_EQ(area.size(), QSize(672, 152));
    // The panel is dark wherever no text is: a column left of the area and a row above it.
    for (const QPoint p : {origin + QPoint(12, 90), origin + QPoint(360, 8), origin + QPoint(700, 170)}) {
        // The area spans 24 to 696 across and 14 to 166 down. The first point lies left of it, the
        // second above it, and the third at 700, 170 past its lower right corner.
        const QColor colour = screen.pixelColor(p);
        EXPECT_LT(std::max({colour.red(), colour.green(), colour.blue()}), 40) << p.x() << "," << p.y();
    }
    // The text's ink: inside the area, on one line, at least nine ems wide, ten distinct glyphs.
    const auto ink = [&](int x, int y) { return qGray(screen.pixel(x, y)) > 128; };
    QRect inkBounds;
    const QRect whole(origin, window->size());
    for (int y = whole.top(); y <= whole.bottom(); ++y) {
        for (int x = whole.left(); x <= whole.right(); ++x) {
            // The top 28 rows of the window are left out of the search, so bright pixels there do
            // not count as text.
            if (ink(x, y) && !QRect(origin, QSize(window->width(), 28)).contains(x, y)) {
                // Uniting with an empty rectangle gives the other one, so the first bright pixel
                // starts the bounds and each later one widens them.
                inkBounds |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(inkBounds.isEmpty());
    EXPECT_TRUE(area.contains(inkBounds))
        << inkBounds.x() << "," << inkBounds.y() << " " << inkBounds.width() << "x" << inkBounds.height();
    const int size = controller.displayView()->resolvedFont().pixelSize();
    // At size 67 the limit is 87.1 pixels, too little for two lines.
    EXPECT_LT(inkBounds.height(), 1.3 * size);
    // The glyphs at both ends do not fill their em, so somewhat less than nine ems is enough. At
    // size 67 this is 603 - 13 = 590.
    EXPECT_GE(inkBounds.width(), 9 * size - 2 * size / 10);
    const double advance = QFontMetricsF(controller.displayView()->resolvedFont()).horizontalAdvance(kChineseLine) / 10;
    std::set<std::vector<bool>> glyphs;
    // The line is centred, so half of the width left over lies before it. With an advance of 67,
    // ten characters take 670 of 672 and the first starts 1 pixel in.
    const int left = area.left() + static_cast<int>((area.width() - advance * 10) / 2);
    for (int g = 0; g < 10; ++g) {
        std::vector<bool> cells;
        // One pixel is left off at both sides of a cell, so that the edge of a neighbouring
        // character does not get into its picture.
        for (int x = left + static_cast<int>(g * advance) + 1; x < left + static_cast<int>((g + 1) * advance) - 1;
             ++x) {
            for (int y = inkBounds.top(); y <= inkBounds.bottom(); ++y) {
                cells.push_back(ink(x, y));
            }
        }
        // The set drops equal pictures, so ten entries mean ten different ones. A font without
        // these characters would draw the same box over and over.
        glyphs.insert(cells);
    }
    EXPECT_EQ(glyphs.size(), 10u);
}

TEST(MVWindowPlacement, BesideTheAnchorAndInsideTheScreen)
{
    const QRect screen(0, 0, 1600, 1000);
    struct Case {
        const char* name;
        QSize size;
        QRect anchor;
        QRect expected;
    };
    // Beside the anchor means 12 pixels away and centred along it. Below an anchor of 800 by 600
    // that is y = 600 + 12 = 612 and x = (800 - 720) / 2 = 40; to the right of one 800 wide and
    // 1000 high it is x = 812 and y = (1000 - 300) / 2 = 350. With no room at all the frame sits
    // at the bottom edge, 1000 - 180 = 820.
    const Case cases[] = {
        {"room below: centred under it", QSize(720, 180), QRect(0, 0, 800, 600), QRect(40, 612, 720, 180)},
        {"room to the left only", QSize(960, 540), QRect(800, 100, 800, 800), QRect(0, 230, 960, 540)},
        {"room to the right only", QSize(700, 300), QRect(0, 0, 800, 1000), QRect(812, 350, 700, 300)},
        {"no room anywhere: the least overlap, inside the screen", QSize(720, 180), QRect(0, 0, 1600, 1000),
            QRect(440, 820, 720, 180)},
        {"no anchor: centred", QSize(720, 180), QRect(), QRect(440, 410, 720, 180)},
        {"larger than the screen: fitted", QSize(2000, 1200), QRect(), QRect(0, 0, 1600, 1000)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QRect frame = MVWindowFrameBesideAnchor(test.size, test.anchor, screen);
        EXPECT_EQ(frame, test.expected) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                        << frame.height();
        // Whatever the anchor, the frame must lie wholly on the screen, even where that makes it
        // overlap the anchor or shrink.
        EXPECT_TRUE(screen.contains(frame));
    }
}

TEST(MVWindowPlacement, AFrameIsKeptWhollyOnAScreen)
{
    // Two screens side by side with different heights; the second begins at x = 1600 and is 24
    // rows taller.
    const std::vector<QRect> screens = {QRect(0, 0, 1600, 1000), QRect(1600, 0, 1280, 1024)};
    struct Case {
        const char* name;
        QRect frame;
        QRect expected;
    };
    // A frame is moved no further than needed: from y = 950 it goes up to 1000 - 180 = 820 and
    // keeps its x. The one across both screens has 100 columns on the first and 620 on the second,
    // so it goes to the second. Its size changes only when it is larger than the screen.
    const Case cases[] = {
        {"on the first screen: unchanged", QRect(100, 700, 720, 180), QRect(100, 700, 720, 180)},
        {"on the second screen: unchanged", QRect(1700, 800, 720, 180), QRect(1700, 800, 720, 180)},
        {"past the bottom (the text out of sight): pulled up", QRect(300, 950, 720, 180), QRect(300, 820, 720, 180)},
        {"across both screens: onto the one it overlaps most", QRect(1500, 100, 720, 180), QRect(1600, 100, 720, 180)},
        {"off every screen: onto the first", QRect(-3000, -2000, 720, 180), QRect(0, 0, 720, 180)},
        {"taller than the screen: shrunk into it", QRect(10, -50, 720, 1200), QRect(10, 0, 720, 1000)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QRect kept = MVWindowFrameKeptOnScreens(test.frame, screens);
        EXPECT_EQ(kept, test.expected) << kept.x() << "," << kept.y() << " " << kept.width() << "x" << kept.height();
    }
    // With no screens there is nothing to fit the frame to, and it comes back unchanged.
    EXPECT_EQ(MVWindowFrameKeptOnScreens(QRect(5000, 5000, 10, 10), {}), QRect(5000, 5000, 10, 10));
}

// The main window restored from maximized moves far down: the lyrics beside it follow but stay
// readable on the screen, and the frame kept for the next launch is on the screen too; a frame
// stored off the screen comes back on it.
TEST(MVSubtitleWindow, KeptAndStoredOnTheScreen)
{
    MVTest::uiTestApplication();
    MVAppUserDefaults().removeObject(MVSubtitleWindowPinnedPreferenceKey);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A frame is stored as x, y, width and height with spaces between. This one starts 40 rows
    // above the screen's last row and is 60 high, so 19 of its rows are below the screen.
    MVAppUserDefaults().setObject(MVSubtitleWindowFrameAutosaveName,
        MVValue(std::to_string(screen.left() + 20) + " " + std::to_string(screen.bottom() - 40) + " 320 60"));
    {
        MVSubtitleWindowController controller;
        EXPECT_TRUE(screen.contains(controller.window()->geometry()))
            << controller.window()->y() << " of " << screen.bottom() << ": a stored frame off the screen came back";
    }
    // The last row of this frame is 11 above the screen's last row: it fits, but there is no room
    // to follow a move of 100 down.
    const QRect nearBottom(screen.left() + 20, screen.bottom() - 60 - 10, 320, 60);
    MVAppUserDefaults().setObject(MVSubtitleWindowFrameAutosaveName,
        MVValue(std::to_string(nearBottom.x()) + " " + std::to_string(nearBottom.y()) + " 320 60"));
    QWidget mainWindow;
    mainWindow.setGeometry(screen.left(), screen.top(), 200, 100);
    mainWindow.show();
    QCoreApplication::processEvents();
    MVSubtitleWindowController controller;
    controller.setPlacementAnchor(&mainWindow);
    controller.showSubtitleWindow();
    QCoreApplication::processEvents();
    // A stored frame that is already on the screen is used exactly as it is, even with an anchor
    // set. The checks after the move start from it.
    ASSERT_EQ(controller.window()->geometry(), nearBottom);
    mainWindow.move(mainWindow.pos() + QPoint(30, 100));
    QCoreApplication::processEvents();
    const QRect moved = controller.window()->geometry();
    // Across there is room, so the move of 30 is followed in full; downwards the window only has
    // to stay on the screen.
    EXPECT_EQ(moved.x(), nearBottom.x() + 30) << "the lyrics still follow the main window";
    EXPECT_TRUE(screen.contains(moved)) << moved.y() << " of " << screen.bottom();
    // The controller is still alive and its window still open, so the frame has been stored by the
    // move itself and not on closing.
    const std::optional<QRect> stored = MVStoredWindowFrame(MVSubtitleWindowFrameAutosaveName);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(screen.contains(*stored)) << stored->y() << " of " << screen.bottom();
    MVAppUserDefaults().removeObject(MVSubtitleWindowFrameAutosaveName);
}

TEST(MVSubtitleWindow, ATrackWithoutCuesSaysSoQuietly)
{
    MVTest::uiTestApplication();
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    MVSubtitleWindowController controller;
    // The size is fixed because the pixel counts below use margins and thresholds that go with it.
    controller.window()->resize(720, 180);
    // Counts the bright pixels of the view, leaving out 40 rows at the top, 10 at the bottom and
    // 30 columns at each side. A panel with no text has to give exactly 0, so its own colour must
    // stay at or below a grey of 80.
    const auto litPixels = [&] {
        const QImage image = controller.displayView()->grab().toImage();
        int lit = 0;
        for (int y = 40; y < image.height() - 10; ++y) {
            for (int x = 30; x < image.width() - 30; ++x) {
                lit += qGray(image.pixel(x, y)) > 80 ? 1 : 0;
            }
        }
        return lit;
    };
    // Blank between cues: only the panel.
    controller.setDisplayedSubtitleText(std::string());
    EXPECT_EQ(litPixels(), 0);
    // No cues at all: a small, dim line says why the panel is empty.
    controller.setShowsNoCuesPlaceholder(true);
    EXPECT_EQ(controller.displayView()->placeholderText(), "No subtitles or lyrics for this track");
    const int quiet = litPixels();
    EXPECT_GT(quiet, 50);
    // The placeholder is still switched on here, so this also shows that a cue takes its place.
    controller.setDisplayedSubtitleText(std::string("A cue"));
    const int cue = litPixels();
    EXPECT_GT(cue, quiet); // a cue is drawn large, and the placeholder is not drawn under it
    controller.setShowsNoCuesPlaceholder(false);
    controller.setDisplayedSubtitleText(std::string());
    EXPECT_EQ(litPixels(), 0);
    // The language is a stored setting that later tests would see, so it is put back.
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

TEST(MVSubtitleWindow, ItsTextsFollowALanguageSwitch)
{
    MVTest::uiTestApplication();
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    MVSubtitleWindowController controller;
    controller.setShowsNoCuesPlaceholder(true);
    EXPECT_EQ(controller.displayView()->placeholderText(), QString::fromUtf8("这首曲目没有字幕或歌词"));
    const QString chineseHelp = controller.pinButton()->toolTip();
    // German has no text of its own here; for it the test compares only with what
    // MVLocalizedPair() returns.
    const struct {
        MVAppLanguage language;
        const char* placeholder;
    } cases[] = {{MVAppLanguageEnglish, "No subtitles or lyrics for this track"}, {MVAppLanguageGerman, nullptr},
        {MVAppLanguageSimplifiedChinese, "这首曲目没有字幕或歌词"}};
    for (const auto& test : cases) {
        MVSetStoredAppLanguage(test.language);
        // Changing the stored language does not by itself reach the texts already shown; the
        // controller has to be told to read them again.
        controller.reloadLocalizedStrings();
        // MVLocalizedPair() answers in the language stored at the moment of the call, so the
        // expected text is fetched after the switch.
        const QString expected = QString::fromStdString(
            MVLocalizedPair("这首曲目没有字幕或歌词", "No subtitles or lyrics for this track"));
        EXPECT_EQ(controller.displayView()->placeholderText(), expected) << test.language;
        if (test.placeholder != nullptr) {
            EXPECT_EQ(controller.displayView()->placeholderText(), QString::fromUtf8(test.placeholder));
        }
        // The two sides are equal when the tooltip is the Chinese one in Chinese and a different
        // one in the other languages. A tooltip left behind by the switch would fail in English.
        EXPECT_EQ(controller.pinButton()->toolTip() == chineseHelp, test.language == MVAppLanguageSimplifiedChinese)
            << controller.pinButton()->toolTip().toStdString();
    }
    // Without a placeholder shown, a switch shows none.
    controller.setShowsNoCuesPlaceholder(false);
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    controller.reloadLocalizedStrings();
    EXPECT_TRUE(controller.displayView()->placeholderText().isEmpty());
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

TEST(MVSubtitleWindowWithWindowManager, NeverTakesTheKeyboardAndOpensBesideTheMainWindow)
{
    if (!MVTest::haveProgram("Xvfb") || !MVTest::haveProgram("openbox")) {
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    }
    // The ordinary run starts the measuring test from here with a screen of 1600 by 1000, on which
    // the placement below depends.
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfbWithWindowManager("MVSubtitleWindowWithWindowManager.DISABLED_OnX11", "1600x1000x24"));
}

TEST(MVSubtitleWindowWithWindowManager, DISABLED_OnX11)
{
    MVTest::uiTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const std::pair<int64_t, const char*> languages[]
        = {{MVAppLanguageEnglish, "en"}, {MVAppLanguageSimplifiedChinese, "zh"}};
    for (const auto& [language, code] : languages) {
        SCOPED_TRACE(code);
        MVSetStoredAppLanguage(language);
        // Removed in each pass: a frame stored during the first language would otherwise decide
        // the place in the second, and nothing would be placed beside the main window.
        MVAppUserDefaults().removeObject(MVSubtitleWindowFrameAutosaveName);
        // The main window, where the user types; the window manager gives it the focus.
        QWidget mainWindow;
        mainWindow.setWindowTitle(QStringLiteral("Main"));
        auto* field = new QLineEdit(&mainWindow);
        field->setGeometry(20, 20, 300, 28);
        // The main window ends at 120 + 640 = 760, which leaves 240 rows below it for the lyrics
        // window of 180, the gap and the borders.
        mainWindow.setGeometry(250, 120, 1100, 640);
        mainWindow.show();
        // The main window must have the focus before the lyrics appear; otherwise the checks that
        // it keeps it would prove nothing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
        field->setFocus();

        // Lyrics arrive: the window appears as a track with an .lrc starts.
        MVSubtitleWindowController controller;
        // The anchor is set before the window is first shown, since that is when its place is
        // chosen. The controller is declared after the main window and so is destroyed before it.
        controller.setPlacementAnchor(&mainWindow);
        controller.setDisplayedSubtitleText(kChineseLine.toStdString());
        controller.showSubtitleWindow();
        QWidget* window = controller.window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // Once the window manager has dealt with the new window, it would have handed the focus over.
        ASSERT_TRUE(MVTest::waitForWindowManager());
        EXPECT_EQ(QApplication::activeWindow(), &mainWindow);
        EXPECT_FALSE(window->isActiveWindow());
        EXPECT_EQ(QApplication::focusWidget(), field);
        // Typing still reaches the main window.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
        // The letters were sent to whatever widget had the focus, not to the field by name, so
        // they arrive here only if the focus stayed.
        EXPECT_EQ(field->text(), QStringLiteral("abc"));

        // Beside the main window, inside the screen, covering none of it.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The frame geometry includes the title bar and borders added by the window manager, which
        // could overlap or leave the screen even when the content does not.
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(screen.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_FALSE(frame.intersects(mainWindow.frameGeometry()))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();

        // A track without lyrics: the quiet line, and still no focus taken.
        controller.setDisplayedSubtitleText(std::string());
        controller.setShowsNoCuesPlaceholder(true);
        // The window is already visible; showing it once more must not activate it either.
        controller.showSubtitleWindow();
        ASSERT_TRUE(MVTest::waitForWindowManager());
        MVTest::bringScreenUpToDate(window);
        EXPECT_EQ(QApplication::activeWindow(), &mainWindow);
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        shot.save(QString::fromStdString(
            (MVTest::screenshotFolder() / (std::string("subtitle-window-beside-main-") + code + ".png")).string()));
        // The same margins as in the test of the placeholder above, here in screen coordinates
        // because the picture is of the whole screen.
        const QRect panel = QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).adjusted(30, 40, -30, -10);
        int lit = 0;
        for (int y = panel.top(); y <= panel.bottom(); ++y) {
            for (int x = panel.left(); x <= panel.right(); ++x) {
                lit += qGray(shot.pixel(x, y)) > 80 ? 1 : 0;
            }
        }
        EXPECT_GT(lit, 50) << "the placeholder line is drawn";

        // Another window of the program (the settings window, a dialog) brought over the lyrics
        // covers them: pinned means above the main window, not above everything.
        QWidget other;
        other.setWindowTitle(QStringLiteral("Settings"));
        other.setAutoFillBackground(true);
        QPalette green = other.palette();
        green.setColor(QPalette::Window, QColor(0, 200, 0));
        other.setPalette(green);
        // The other window reaches 20 pixels past the lyrics on every side, so the centre checked
        // below is well inside it.
        other.setGeometry(frame.adjusted(-20, -20, 20, 20));
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        ASSERT_TRUE(MVTest::waitForWindowManager()); // stacked as it will stay
        MVTest::bringScreenUpToDate(&other);
        const QImage covered = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        // The other window is one flat green, so a single pixel at the centre tells which of the
        // two is on top.
        const QColor middle = covered.pixelColor(frame.center());
        EXPECT_EQ(middle, QColor(0, 200, 0))
            << "the lyrics window floats above the other window: " << middle.name().toStdString();
        other.hide();

        // The main window moves: the lyrics move with it.
        const QPoint before = window->frameGeometry().topLeft();
        mainWindow.move(mainWindow.pos() + QPoint(-80, 30));
        // The move goes through the window manager and comes back as an event, so the position is
        // awaited for up to two seconds instead of being read at once.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return window->frameGeometry().topLeft() == before + QPoint(-80, 30); }, 2000))
            << window->frameGeometry().x() << "," << window->frameGeometry().y();
    }
}

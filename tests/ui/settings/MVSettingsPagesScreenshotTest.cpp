// The General and Shortcuts pages measured on a real X server, in Chinese and in English: the
// labels drawn as distinct glyphs (no missing-glyph boxes), the launch volume right-aligned in
// its 52-wide field, and every recorder of the Shortcuts page 142 × 28 at one x, ending 60
// before its 520-wide row, with its key text drawn.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <set>

#include "foundation/MVLocalization.h"
#include "services/MVShortcutManager.h"
#include "support/MVTestSupport.h"
#include "ui/MVScreenUpToDate.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVAccentSlider.h"
#include "ui/controls/MVCommitOnClickWindow.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/controls/MVShortcutRecorderControl.h"
#include "ui/settings/MVSettingsColorWell.h"
#include "ui/settings/MVSettingsShortcutsPageController.h"
#include "ui/settings/MVSettingsSidebarCoordinator.h"
#include "ui/settings/MVSettingsToolbarSlotButton.h"
#include "ui/settings/MVSettingsViewPage.h"
#include "ui/settings/MVSettingsViewPageController.h"
#include "ui/settings/MVSettingsWindowController.h"
#include <QLineEdit>
#include <QPushButton>

namespace fs = std::filesystem;

namespace {

// Measures drawn pixels, not just widget geometry. The enabled test reruns the disabled one under
// Xvfb, where a real window is shown, moved from page to page and photographed as a whole screen.
// Helpers turn widgets into screen rectangles and pixels into ink flags, and the measuring
// functions compare the two. Rectangles are read live while pictures are fixed, so the page,
// language and scroll position must be the same for both, and the window has to be settled before
// each picture.
int channelDistance(const QColor& a, const QColor& b)
{
    // The largest single channel difference, with alpha ignored: (51, 102, 204) against (51, 110,
    // 200) gives 8.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

QImage grabScreen()
{
    // Pending events are delivered first so that queued repaints reach the screen. Window 0 means
    // the whole screen, which lets global widget coordinates serve as pixel coordinates in the
    // picture.
    QApplication::processEvents();
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

void save(const QImage& image, const std::string& name)
{
    // The files are for looking at; the measurements use the image in memory.
    const fs::path folder = fs::path(MORVANE_BINARY_DIR) / "screenshots";
    fs::create_directories(folder);
    image.save(QString::fromStdString((folder / name).string()));
}

QRect globalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QLabel* labelWithText(QWidget* page, const QString& text)
{
    // The match is exact and the first hit wins, so callers must pass the text in the language
    // currently shown. Null means no label has it.
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

// The ink of `rect` against `background`, one flag per pixel.
std::vector<bool> inkOf(const QImage& image, const QRect& rect, const QColor& background)
{
    // Flags are stored row by row, so two cells of equal size compare equal only when their ink
    // patterns match. QRect's right and bottom are inclusive, hence the <= in both loops.
    std::vector<bool> ink;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // The high threshold leaves out faint antialiased edges, which would otherwise make
            // cells differ by noise.
            ink.push_back(channelDistance(image.pixelColor(x, y), background) > 90);
        }
    }
    return ink;
}

// The columns of `rect` holding ink, relative to its left edge.
std::pair<int, int> inkColumns(const QImage& image, const QRect& rect, const QColor& background)
{
    // Stays at {-1, -1} when there is no ink. For a rect starting at x = 100 with ink from 112 to
    // 130, the result is {12, 30}.
    int first = -1;
    int last = -1;
    for (int x = rect.left(); x <= rect.right(); ++x) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            if (channelDistance(image.pixelColor(x, y), background) > 90) {
                first = first < 0 ? x - rect.left() : first;
                last = x - rect.left();
                break;
            }
        }
    }
    return {first, last};
}

// Each character of a label's text drawn as its own glyph: the ink of the character cells
// (by the font's advances) differs from cell to cell, and every cell has ink.
void expectDistinctGlyphs(const QImage& image, const QLabel* label, const QColor& background)
{
    const QRect area = globalRect(label);
    const QFontMetrics metrics(label->font());
    const QString text = label->text();
    // Missing-glyph boxes look alike and would collapse into one entry here. A character that
    // occurs twice can collapse too, so the text must not repeat any.
    std::set<std::vector<bool>> cells;
    int x = area.left();
    for (const QChar character : text) {
        const int advance = metrics.horizontalAdvance(character);
        // The last column of each advance is dropped to keep a neighbour's edge out; the minimum
        // of 1 keeps the rectangle from being empty for a very narrow character.
        const std::vector<bool> cell
            = inkOf(image, QRect(x, area.top(), std::max(1, advance - 1), area.height()), background);
        EXPECT_GT(std::count(cell.begin(), cell.end(), true), 0) << text.toStdString() << ": no ink at " << x;
        cells.insert(cell);
        x += advance;
    }
    EXPECT_EQ(cells.size(), static_cast<size_t>(text.size())) << text.toStdString();
}

// The picture must show the General page in the current language and at the present scroll
// position, because labels and fields are located live.
void measureGeneralPage(MVSettingsWindowController& controller, const QImage& image, const QColor& background)
{
    QWidget* page = controller.pageViewForSection(MVSettingsSection::General);
    QLabel* volumeLabel
        = labelWithText(page, QString::fromStdString(MVLocalizedPair("启动默认音量：", "Default launch volume:")));
    ASSERT_NE(volumeLabel, nullptr);
    // The English text repeats letters, such as the "l" and "u" of "launch volume", so the
    // distinct-glyph check applies to the Chinese text.
    if (MVStoredAppLanguage() == 0) {
        expectDistinctGlyphs(image, volumeLabel, background);
    }

    // "100" sits at the right of its 52-wide field.
    QLineEdit* field = controller.generalPage().defaultLaunchVolumeField();
    ASSERT_EQ(field->text(), "100");
    ASSERT_EQ(field->width(), 52);
    // Trimming the field's edges leaves 52 - 4 = 48 columns, so the digits must start after column
    // 16 and end after column 36. A blank field yields -1 and fails.
    const QRect fieldRect = globalRect(field).adjusted(2, 4, -2, -4);
    // Sampled near the left edge, which right-aligned digits do not reach.
    const QColor fieldBackground = image.pixelColor(fieldRect.left() + 2, fieldRect.center().y());
    const auto [first, last] = inkColumns(image, fieldRect, fieldBackground);
    EXPECT_GT(first, fieldRect.width() / 3) << "the digits start right of the field's first third";
    EXPECT_GT(last, fieldRect.width() - 12) << "and end near its right edge";
    EXPECT_GT(last - first, 10);
}

void measureShortcutsPage(MVSettingsWindowController& controller, const QImage& image)
{
    // Recorders that are scrolled out or cut off by the viewport are not fully in the picture, so
    // they are skipped.
    const QRect viewport = globalRect(controller.contentScrollArea()->viewport());
    std::optional<int> recorderX;
    int measured = 0;
    for (const auto& [identifier, recorder] :
        controller.shortcutsPage().shortcutRecorderControlsByCommandIdentifier()) {
        const QRect rect = globalRect(recorder);
        if (!viewport.contains(rect)) {
            continue;
        }
        ++measured;
        EXPECT_EQ(rect.size(), QSize(142, 28)) << identifier;
        // The first recorder is compared with itself; each later one with the one measured before
        // it.
        EXPECT_EQ(rect.left(), recorderX.value_or(rect.left())) << identifier;
        recorderX = rect.left();
        const QWidget* row = recorder->parentWidget()->parentWidget();
        EXPECT_EQ(row->width(), 520);
        // Both right edges are inclusive, so their difference is the exact gap: in a row from 0 to
        // 519 the recorder covers 318 to 459.
        EXPECT_EQ(globalRect(row).right() - rect.right(), 60) << identifier;
        if (recorder->shortcut()) {
            const QRectF caption = recorder->captionRect();
            // captionRect is relative to the recorder, so it is moved by the recorder's screen
            // position before the pixels are read.
            const QRect inside = QRect(rect.topLeft() + caption.topLeft().toPoint(), caption.size().toSize());
            const std::vector<bool> ink = inkOf(image, inside, recorder->backgroundColor());
            EXPECT_GT(std::count(ink.begin(), ink.end(), true), 4) << identifier << ": key text drawn";
        }
    }
    // Keeps the test from passing when the viewport shows hardly any recorder and the loop has
    // skipped nearly everything.
    EXPECT_GE(measured, 3);
}

} // namespace

TEST(MVSettingsPagesScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVSettingsPagesScreenshot.DISABLED_OnX11"));
}

TEST(MVSettingsPagesScreenshot, DISABLED_OnX11)
{
    MVTest::uiTestApplication();
    // The pictures come from the X server, so another Qt platform would make the measurements
    // meaningless.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // Declared before the controller, which is given its address: locals are destroyed in reverse
    // order, so the manager outlives it.
    MVShortcutManager shortcuts(
        MVURL::fileURLWithPath((MVTest::makeTemporaryDirectory("settings-shots") / "Shortcut Presets").string(), true));
    MVSettingsWindowController::Options options;
    options.shortcutManager = &shortcuts;
    // The page transitions run on a clock the test steps past their end before each picture.
    auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    options.clock = clock;
    MVSettingsWindowController controller(options);
    controller.showWindowAndActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    // Needed after each change of page, language or scroll position. The clock moves first so that
    // the repaint shows the end of a transition and not its middle.
    const auto settle = [&] {
        clock->advance(2);
        MVTest::bringScreenUpToDate(controller.window());
    };
    settle();

    for (const int64_t language : {int64_t{0}, int64_t{1}}) {
        MVSetStoredAppLanguage(language);
        const std::string suffix = language == 0 ? "zh" : "en";
        controller.displaySelectedSection(MVSettingsSection::General);
        settle();
        const QImage general = grabScreen();
        save(general, "settings-general-" + suffix + ".png");
        controller.contentScrollArea()->verticalScrollBar()->setValue(400);
        settle();
        save(grabScreen(), "settings-general-lower-" + suffix + ".png");
        // The first picture was taken at the top of the page. Scrolling back makes the live
        // rectangles agree with it again before it is measured.
        controller.contentScrollArea()->verticalScrollBar()->setValue(0);
        settle();
        const QRect page = globalRect(controller.contentScrollArea()->viewport());
        // A point 30 pixels in from the viewport's top right corner stands for the plain page
        // colour.
        const QColor background = general.pixelColor(page.right() - 30, page.top() + 30);
        measureGeneralPage(controller, general, background);
        if (language == 0) {
            // The language pop-up shows "简体中文" in four distinct glyphs.
            const QRect popup = globalRect(controller.generalPage().languagePopupButton()).adjusted(4, 6, -24, -6);
            const QColor popupBackground = general.pixelColor(popup.left() + 1, popup.center().y());
            const auto [first, last] = inkColumns(general, popup, popupBackground);
            ASSERT_GT(last - first, 30);
            // The ink span is cut into four equal cells. The assertion above guarantees at least
            // 32 columns, so a cell is at least 8 wide; as all are the same size, only their
            // pixels can make them differ.
            const int cell = (last - first + 1) / 4;
            std::set<std::vector<bool>> glyphs;
            for (int i = 0; i < 4; ++i) {
                glyphs.insert(inkOf(general,
                    QRect(popup.left() + first + i * cell, popup.top(), cell - 1, popup.height()), popupBackground));
            }
            EXPECT_EQ(glyphs.size(), 4u);
        }

        controller.displaySelectedSection(MVSettingsSection::Shortcuts);
        settle();
        const QImage shortcutsImage = grabScreen();
        save(shortcutsImage, "settings-shortcuts-" + suffix + ".png");
        measureShortcutsPage(controller, shortcutsImage);
        // Further down the page too.
        controller.contentScrollArea()->verticalScrollBar()->setValue(700);
        settle();
        const QImage lower = grabScreen();
        save(lower, "settings-shortcuts-lower-" + suffix + ".png");
        measureShortcutsPage(controller, lower);
    }
    // The View page is measured in Chinese, which the three-glyph check of the toolbar title at
    // the end depends on.
    MVSetStoredAppLanguage(0);

    // The View page: the accent written as text shows in its swatch, its field and the sidebar band.
    controller.displaySelectedSection(MVSettingsSection::View);
    settle();
    const MVSettingsViewPageControls& view = controller.viewPage().controls();
    view.accentHexField->setText("#3366CC");
    controller.viewPage().accentHexFieldCommitted(view.accentHexField);
    QScrollArea* scroll = controller.contentScrollArea();
    // Scrolled into view before the swatch's rectangle is read, since scrolling moves it.
    scroll->ensureWidgetVisible(view.accentColorWell);
    settle();
    const QImage accentShot = grabScreen();
    save(accentShot, "settings-view-accent-zh.png");
    const QRect well = globalRect(view.accentColorWell);
    // #3366CC is (51, 102, 204); each channel may be off by 2.
    EXPECT_LE(channelDistance(accentShot.pixelColor(well.center()), QColor(51, 102, 204)), 2);
    EXPECT_EQ(view.accentHexField->text(), "#3366CC");
    const QRect row1 = [&] {
        MVContextMenuTableView* table = controller.sidebarTableView();
        // visualRect is given in viewport coordinates, so the mapping goes through the viewport
        // and not the table.
        const QRect local = table->visualRect(controller.sidebarCoordinator()->index(1, 0));
        return QRect(table->viewport()->mapToGlobal(local.topLeft()), local.size());
    }();
    // Sampled 4 pixels from the row's right edge, with a wider tolerance than the swatch: blue,
    // for one, may lie between 193 and 215.
    EXPECT_LE(channelDistance(accentShot.pixelColor(row1.right() - 4, row1.center().y()), QColor(51, 102, 204)), 11);

    // The shadow slider's three marks (0, 50, 100) are drawn below its track: each mark's
    // pixel is darker than the background 4 to its left.
    MVAccentSlider* shadow = view.floatingBlockShadowDepthSlider;
    scroll->ensureWidgetVisible(shadow);
    settle();
    const QImage shadowShot = grabScreen();
    save(shadowShot, "settings-view-shadow-zh.png");
    ASSERT_EQ(shadow->tickMarkRects().size(), 3u);
    for (const QRectF& mark : shadow->tickMarkRects()) {
        // Marks are relative to the slider. Going 3 pixels down puts the sample inside the mark
        // and not on its top edge.
        const QPoint at = shadow->mapToGlobal(QPoint(int(mark.x()), int(mark.y()) + 3));
        EXPECT_GE(channelDistance(shadowShot.pixelColor(at), shadowShot.pixelColor(at - QPoint(4, 0))), 20)
            << at.x() << "," << at.y();
    }

    // The toolbar grid: buttons 96 wide and of one height, two rows 8 apart, 106 from left edge to
    // left edge.
    scroll->ensureWidgetVisible(view.toolbarSlotButtons[9]);
    settle();
    const QImage toolbarShot = grabScreen();
    save(toolbarShot, "settings-view-toolbar-zh.png");
    for (size_t i = 0; i < 10; ++i) {
        const QRect r = globalRect(view.toolbarSlotButtons[i]);
        EXPECT_EQ(r.size(), globalRect(view.toolbarSlotButtons[0]).size()) << i;
        EXPECT_EQ(r.width(), 96) << i;
        // The ten buttons form two rows of five. Indexes 0 and 5 start a row and have no left
        // neighbour; for the rest, a step of 106 less the width of 96 leaves a gap of 10.
        if (i % 5 != 0) {
            EXPECT_EQ(r.left() - globalRect(view.toolbarSlotButtons[i - 1]).left(), 106) << i;
        }
        if (i >= 5) {
            // bottom() is the last row inside the button, so one more is subtracted: a button from
            // 0 to 27 with the next starting at 36 gives 36 - 27 - 1 = 8.
            EXPECT_EQ(r.top() - globalRect(view.toolbarSlotButtons[i - 5]).bottom() - 1, 8) << i;
        }
    }
    // "视频窗" in three distinct glyphs, below the button's symbol.
    auto* video = qobject_cast<MVSettingsToolbarSlotButton*>(view.toolbarSlotButtons[1].data());
    // The cast gives null for a button of another class, and the title and icon rectangles below
    // need this one.
    ASSERT_NE(video, nullptr);
    const QRect face = QRect(video->mapToGlobal(video->titleRect().topLeft()), video->titleRect().size());
    const QColor faceBackground = toolbarShot.pixelColor(face.right() - 1, face.top() + 1);
    const auto [first, last] = inkColumns(toolbarShot, face, faceBackground);
    ASSERT_GT(last - first, 20);
    // The same division as for the language pop-up, in thirds: at least 22 columns of ink give
    // cells of 7 or more.
    const int cell = (last - first + 1) / 3;
    std::set<std::vector<bool>> glyphs;
    for (int i = 0; i < 3; ++i) {
        glyphs.insert(inkOf(
            toolbarShot, QRect(face.left() + first + i * cell, face.top(), cell - 1, face.height()), faceBackground));
    }
    EXPECT_EQ(glyphs.size(), 3u);
    const QRect symbol = QRect(video->mapToGlobal(video->iconRect().topLeft()), video->iconRect().size());
    // The first column is -1 when nothing is drawn, so 0 or more means the symbol left some ink.
    EXPECT_GE(inkColumns(toolbarShot, symbol, faceBackground).first, 0) << "the symbol is drawn above the title";
    // The accent was written to the shared theme manager's stored settings, so the default is put
    // back at the end.
    MVThemeManager::sharedManager().setStoredAccentColor(MVThemeManager::defaultAccentColor());
}

// The settings window: its shell and sidebar, pages sized to the viewport, the cross transition
// on a stepped clock, the sidebar's selection (a click reveals, the window's own sync does not),
// observers, drops, and the window measured on a real X server.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <filesystem>
#include <map>
#include <set>

#include "foundation/MVLocalization.h"
#include "platform/MVNotFound.h"
#include "support/MVTestSupport.h"
#include "ui/MVScreenUpToDate.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVCommitOnClickWindow.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/controls/MVDropHostingView.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/settings/MVSettingsAudioPageController.h"
#include "ui/settings/MVSettingsSidebarCoordinator.h"
#include "ui/settings/MVSettingsViews.h"
#include "ui/settings/MVSettingsWindowController.h"

namespace fs = std::filesystem;

namespace {

// The base is built before the members, so what it sets up is there before the clock and the
// controller. Members are destroyed in reverse order: the controller goes first, while the alert
// list its presenter writes to still exists.
struct SettingsFixture : MVTest::UITestApplicationFirst {
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    std::vector<std::pair<std::string, std::string>> alerts;
    std::unique_ptr<MVSettingsWindowController> controller;

    SettingsFixture()
    {
        // The options are filled in before the controller is built from them, so the controller
        // has the stepped clock and the recording presenter from its first step on.
        MVSettingsWindowController::Options options;
        options.clock = clock;
        // The lambda keeps the fixture's address, so a fixture has to stay where it was built; the
        // tests hold it as a local.
        options.alertPresenter
            = [this](const std::string& message, const std::string& details) { alerts.emplace_back(message, details); };
        controller = std::make_unique<MVSettingsWindowController>(options);
    }

    // A page of `height` points for section 0 and its installation.
    QWidget* tallPage(int height)
    {
        // The fixed size keeps a layout from squeezing or stretching the spacer, so the finished
        // page is at least `height` high.
        auto* spacer = new QWidget;
        spacer->setFixedSize(300, height);
        return MVSettingsPageController::pageContainerWithArrangedSubviews({spacer});
    }

    int scrollY() const { return controller->contentScrollArea()->verticalScrollBar()->value(); }
};

} // namespace

TEST(MVSettingsWindow, ShellSidebarAndSections)
{
    SettingsFixture f;
    MVSettingsWindowController& c = *f.controller;
    EXPECT_EQ(c.selectedSection(), MVSettingsSection::General);
    EXPECT_TRUE(c.isPageOnDisplay(MVSettingsSection::General));
    EXPECT_EQ(c.contentTransitionGeneration(), 0u) << "the first page goes in without a transition";
    EXPECT_EQ(c.window()->size(), QSize(760, 500));
    EXPECT_EQ(c.window()->minimumSize(), QSize(760, 420));
    EXPECT_EQ(c.sidebarView()->width(), 170);
    EXPECT_EQ(c.sidebarTableView()->verticalHeader()->defaultSectionSize(), 40);
    EXPECT_EQ(c.sidebarCoordinator()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "settingsSidebar");
    ASSERT_EQ(c.sidebarCoordinator()->rowCount(), 4);
    // Each pair is title and subtitle in row order. The expected text goes through
    // MVLocalizedPair, so the loop below holds in whichever of the two languages it picks.
    const std::pair<const char*, const char*> chinese[] = {{"常规", "启动、语言与存储"}, {"视图", "主题、波形与分栏"},
        {"音频", "导入、解码与输出"}, {"快捷键", "快捷操作与系统控制"}};
    const std::pair<const char*, const char*> english[]
        = {{"General", "Launch, language, storage"}, {"View", "Theme, waveform, columns"},
            {"Audio", "Import, decode, output"}, {"Shortcuts", "Shortcuts and system control"}};
    for (int row = 0; row < 4; ++row) {
        const QModelIndex index = c.sidebarCoordinator()->index(row, 0);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString().toStdString(),
            MVLocalizedPair(chinese[row].first, english[row].first));
        EXPECT_EQ(index.data(MVSettingsSidebarCoordinator::SubtitleRole).toString().toStdString(),
            MVLocalizedPair(chinese[row].second, english[row].second));
    }
    // A value outside the enumeration still gets a title, the first section's, for 7 as for -1.
    // The row lookup has no such fallback: 9 gives MVNotFound.
    EXPECT_EQ(MVSettingsTitleForSection(static_cast<MVSettingsSection>(7)), MVLocalizedPair("常规", "General"));
    EXPECT_EQ(MVSettingsTitleForSection(static_cast<MVSettingsSection>(-1)), MVLocalizedPair("常规", "General"));
    EXPECT_EQ(c.sidebarCoordinator()->sidebarRowForSection(static_cast<MVSettingsSection>(9)), MVNotFound);

    // The factories return parentless widgets, so the unique_ptr has to free them. With title and
    // value both absent only the colon is left; it is the full-width one, so this check needs an
    // interface language that writes it.
    std::unique_ptr<QLabel> keyValue(
        MVSettingsPageController::keyValueLabelWithTitle(std::nullopt, std::nullopt, false));
    EXPECT_EQ(keyValue->text().toStdString(), "：");
    std::unique_ptr<QLabel> body(MVSettingsPageController::bodyLabelWithString(std::nullopt));
    EXPECT_EQ(body->text(), "");
    std::unique_ptr<QWidget> separator(MVSettingsPageController::separatorLine());
    EXPECT_EQ(separator->width(), 520);
    // The page's layout makes the two labels children of the page, so deleting the page frees them
    // too.
    std::unique_ptr<QWidget> page(
        MVSettingsPageController::pageContainerWithArrangedSubviews({new QLabel("a"), new QLabel("b")}));
    auto* stack = qobject_cast<QVBoxLayout*>(page->layout());
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->contentsMargins(), QMargins(22, 22, 22, 22));
    EXPECT_EQ(stack->spacing(), 14);
    EXPECT_EQ(stack->count(), 2);
    EXPECT_EQ(c.observedNotificationNames().size(), 18u);
    // Every sync operation, each once, in the fixed order.
    c.syncAllPreferenceControls();
    // The list is pinned by its length and its two ends, so adding or dropping a sync operation,
    // or putting another one first or last, means changing these numbers and names as well.
    const auto& order = c.lastSyncOrder();
    EXPECT_EQ(order.size(), 20u);
    EXPECT_EQ(order.front(), "syncAppearanceControls");
    EXPECT_EQ(order.back(), "syncShortcutControls");
}

// Installs a page shorter than the viewport and one taller than it, then resizes the window around
// the tall one and follows the scroll offset.
TEST(MVSettingsWindow, PagesFollowTheViewport)
{
    SettingsFixture f;
    MVSettingsWindowController& c = *f.controller;
    c.window()->resize(760, 500);
    c.showWindowAndActivate();
    QApplication::processEvents();
    // Measured instead of written as a number, because the viewport's height need not equal the
    // window's.
    const int viewport = c.contentScrollArea()->viewport()->height();

    // A page shorter than the viewport takes its height and cannot scroll.
    QWidget* shortPage = f.tallPage(50);
    c.installPageViewInScrollViewport(shortPage, true);
    EXPECT_EQ(shortPage->height(), viewport);
    EXPECT_EQ(c.contentScrollArea()->verticalScrollBar()->maximum(), 0);

    // A tall page scrolled to the bottom, then the window enlarged: the offset is clamped.
    QWidget* tall = f.tallPage(1200);
    c.installPageViewInScrollViewport(tall, true);
    const int tallHeight = tall->height();
    EXPECT_GE(tallHeight, 1200);
    // This is the largest offset the page allows. For illustration, a page of 1244 in a viewport
    // of 500 stands at 744; once the viewport grows to 700 only 544 is left, so the offset has to
    // come down.
    c.contentScrollArea()->verticalScrollBar()->setValue(tallHeight - viewport);
    c.window()->resize(760, 700);
    QApplication::processEvents();
    const int biggerViewport = c.contentScrollArea()->viewport()->height();
    EXPECT_EQ(f.scrollY(), tallHeight - biggerViewport);
    // Shrunk: the offset stays.
    const int kept = f.scrollY();
    // A smaller viewport raises the largest offset, so the old one is still in range and nothing
    // has to move it.
    c.window()->resize(760, 450);
    QApplication::processEvents();
    EXPECT_EQ(f.scrollY(), kept);

    // The section already shown: back at the top, no transition.
    c.displaySelectedSection(MVSettingsSection::View);
    // Runs the switch to View to its end, so a change of the generation after this could only come
    // from the second call.
    f.clock->advance(1);
    const uint64_t generation = c.contentTransitionGeneration();
    // Any offset other than 0 will do; without it the check for the top would pass even if the
    // second call did nothing.
    c.contentScrollArea()->verticalScrollBar()->setValue(5);
    c.displaySelectedSection(MVSettingsSection::View);
    EXPECT_EQ(c.contentTransitionGeneration(), generation);
    EXPECT_EQ(f.scrollY(), 0);
}

// The overlay with the old page fades out from 0 to 0.16 s and the new page fades in from 0.05 to
// 0.34 s. The clock is stopped at 0.04, 0.17 and 0.37 s, one moment in each phase.
TEST(MVSettingsWindow, CrossTransitionOnTheClock)
{
    SettingsFixture f;
    MVSettingsWindowController& c = *f.controller;
    c.showWindowAndActivate();
    QApplication::processEvents();
    c.displaySelectedSection(MVSettingsSection::View);
    EXPECT_EQ(c.contentTransitionGeneration(), 1u);
    EXPECT_TRUE(c.isPageOnDisplay(MVSettingsSection::View));
    EXPECT_TRUE(c.contentTransitionOverlayView()->isVisible());
    EXPECT_EQ(c.contentScrollViewAlpha(), 0);
    f.clock->advance(0.04);
    EXPECT_GT(c.overlayAlpha(), 0);
    EXPECT_EQ(c.contentScrollViewAlpha(), 0) << "the new page waits 0.05 s";
    // 0.04 + 0.13 = 0.17 s: just past the overlay's end, and well inside the new page's fade.
    f.clock->advance(0.13);
    EXPECT_EQ(c.overlayAlpha(), 0) << "the overlay is gone after 0.16 s";
    EXPECT_GT(c.contentScrollViewAlpha(), 0);
    EXPECT_LT(c.contentScrollViewAlpha(), 1);
    f.clock->advance(0.2);
    EXPECT_FALSE(c.contentTransitionOverlayView()->isVisible());
    EXPECT_EQ(c.contentScrollViewAlpha(), 1);
    // The overlay's alpha is back at 1 although it is hidden, so alpha alone does not tell whether
    // the overlay shows; its visibility does.
    EXPECT_EQ(c.overlayAlpha(), 1);

    // Two switches within 0.34 s: the first one's late steps do nothing.
    c.displaySelectedSection(MVSettingsSection::Audio);
    // With the switch to Audio at 0, the switch to Shortcuts comes at 0.2 s, before the first has
    // finished at 0.34 s.
    f.clock->advance(0.2);
    c.displaySelectedSection(MVSettingsSection::Shortcuts);
    EXPECT_EQ(c.contentTransitionGeneration(), 3u);
    // Now 0.35 s after the first switch but only 0.15 s after the second. A last step of the first
    // that still acted would hide the overlay and set the page's alpha to 1, which the next two
    // checks rule out.
    f.clock->advance(0.15); // the first switch's 0.34 s step falls here
    EXPECT_TRUE(c.contentTransitionOverlayView()->isVisible());
    EXPECT_LT(c.contentScrollViewAlpha(), 1);
    // 0.15 + 0.3 = 0.45 s after the second switch, past its own 0.34 s.
    f.clock->advance(0.3);
    EXPECT_FALSE(c.contentTransitionOverlayView()->isVisible());
    EXPECT_EQ(c.contentScrollViewAlpha(), 1);
    EXPECT_TRUE(c.isPageOnDisplay(MVSettingsSection::Shortcuts));
}

// The controller and its window outlive a close, so the same objects are asked before and after.
// The meter timer has to follow the window's visibility: running while it shows, stopped once it
// is closed.
TEST(MVSettingsWindow, OpeningAgainKeepsThePlaceAndTheMeters)
{
    SettingsFixture f;
    MVSettingsWindowController& c = *f.controller;
    c.showWindowAndActivate();
    EXPECT_TRUE(c.audioPage().isMeterTimerRunning());
    c.window()->move(40, 30);
    // The position is read back after the move and not taken as (40, 30), so the check only asks
    // that closing and opening change nothing.
    const QPoint place = c.window()->pos();
    c.window()->close();
    EXPECT_FALSE(c.window()->isVisible());
    EXPECT_FALSE(c.audioPage().isMeterTimerRunning());
    c.showWindowAndActivate();
    EXPECT_TRUE(c.audioPage().isMeterTimerRunning());
    EXPECT_EQ(c.window()->pos(), place);
    EXPECT_TRUE(c.isPageOnDisplay(MVSettingsSection::General));
}

// Selects rows in three ways, by mouse, by key and by command, and checks that only the click
// starts a reveal.
TEST(MVSettingsWindow, SidebarClicksRevealAndSyncDoesNot)
{
    SettingsFixture f;
    MVSettingsWindowController& c = *f.controller;
    c.showWindowAndActivate();
    QApplication::processEvents();
    MVContextMenuTableView* table = c.sidebarTableView();
    MVSettingsSidebarCoordinator* sidebar = c.sidebarCoordinator();
    // Row 0 selected by the window's own sync: band at once, no animation.
    ASSERT_NE(sidebar->rowViewForRow(0), nullptr);
    EXPECT_TRUE(sidebar->rowViewForRow(0)->isSelected());
    EXPECT_EQ(sidebar->rowViewForRow(0)->bandOpacity(), 1);
    EXPECT_FALSE(sidebar->rowViewForRow(0)->hasContentTimer());

    // A click on row 2 shows Audio and reveals row 2's band from the click.
    const QRect row2 = table->visualRect(sidebar->index(2, 0));
    // The click lies 30 right of and 12 below the row's top left corner. The reveal origin is in
    // the row's own coordinates, so it must come out as exactly (30, 12) although row 2 stands
    // lower in the table.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, row2.topLeft() + QPoint(30, 12));
    EXPECT_EQ(c.selectedSection(), MVSettingsSection::Audio);
    EXPECT_TRUE(c.isPageOnDisplay(MVSettingsSection::Audio));
    MVSettingsSidebarRowView* view = sidebar->rowViewForRow(2);
    EXPECT_TRUE(view->isRevealMasked());
    EXPECT_EQ(view->revealOrigin(), QPointF(30, 12));
    EXPECT_EQ(sidebar->rowViewForRow(0)->bandOpacity(), 0);
    // No style is left pending after the click, so the key press further down starts from a clean
    // state.
    EXPECT_EQ(table->selectionCoordinator().pendingSelectionAnimationStyle(), 0);
    f.clock->advance(1.5);
    EXPECT_FALSE(view->isRevealMasked());
    EXPECT_EQ(view->bandOpacity(), 1);

    // The keyboard: band and colours at once.
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(c.selectedSection(), MVSettingsSection::Shortcuts);
    EXPECT_EQ(sidebar->rowViewForRow(3)->bandOpacity(), 1);
    EXPECT_FALSE(sidebar->rowViewForRow(3)->hasContentTimer());

    // Audio selected from a menu command: the sidebar follows without an animation.
    c.showWindowAndActivateSelectingAudioPage();
    EXPECT_EQ(c.selectedSection(), MVSettingsSection::Audio);
    EXPECT_TRUE(sidebar->rowViewForRow(2)->isSelected());
    EXPECT_FALSE(sidebar->rowViewForRow(2)->isRevealMasked());
}

TEST(MVSettingsWindow, MatrixRoutingOpensTheAudioPageScrolledToTheMatrix)
{
    // Opened fresh, and opened again while another page shows.
    for (const bool showFirst : {false, true}) {
        SCOPED_TRACE(showFirst ? "window already open" : "window opened by the command");
        // Built inside the loop, so the second pass gets a new controller and nothing scrolled or
        // shown by the first carries over.
        SettingsFixture f;
        MVSettingsWindowController& c = *f.controller;
        if (showFirst) {
            c.showWindowAndActivate();
            QApplication::processEvents();
        }
        c.showWindowAndActivateSelectingAudioPage();
        // Lets the page transition run out on the stepped clock; the event loop then handles what
        // is still queued before positions are measured.
        f.clock->advance(1.5);
        QApplication::processEvents();
        ASSERT_TRUE(c.isPageOnDisplay(MVSettingsSection::Audio));
        QWidget* matrix = c.audioPage().controls().multichannelMatrixScrollView;
        ASSERT_NE(matrix, nullptr);
        QWidget* viewport = c.contentScrollArea()->viewport();
        // The matrix's top edge as seen in the viewport: negative would mean scrolled past it. The
        // checks below keep it at 0 or more and at least 40 above the bottom edge, so in a
        // viewport 460 high it may be at most 419.
        const int top = matrix->mapTo(viewport, QPoint(0, 0)).y();
        // The page is taller than the window, so this needs a scroll; the matrix's top shows.
        EXPECT_GT(c.displayedPage()->height(), viewport->height());
        EXPECT_GT(f.scrollY(), 0);
        EXPECT_GE(top, 0);
        EXPECT_LT(top + 40, viewport->height());
    }
}

TEST(MVSettingsWindow, SidebarSelectionConnectsOnceWithoutWarnings)
{
    // A Qt message handler is a plain function pointer, so its lambda cannot capture; a static
    // list can be reached without that. It is cleared because it survives a repeated run in the
    // same process.
    static std::vector<std::string> warnings;
    warnings.clear();
    // While this handler is installed it takes all Qt messages: warnings go into the list and the
    // rest are dropped. Keep to EXPECT until the old handler is back, since a failing ASSERT
    // returns from the test at once and would leave this one installed.
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
              if (type == QtWarningMsg) {
                  warnings.push_back(message.toStdString());
              }
          });
    {
        // The inner block destroys the fixture before the old handler returns, so warnings given
        // while the window is torn down are collected too.
        SettingsFixture f;
        MVSettingsWindowController& c = *f.controller;
        c.showWindowAndActivate();
        QApplication::processEvents();
        // A reset (as a language change makes) reconnects; a click still shows its page.
        c.sidebarCoordinator()->reloadData();
        MVContextMenuTableView* table = c.sidebarTableView();
        const QRect row2 = table->visualRect(c.sidebarCoordinator()->index(2, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, row2.center());
        EXPECT_EQ(c.selectedSection(), MVSettingsSection::Audio);
        EXPECT_TRUE(c.isPageOnDisplay(MVSettingsSection::Audio));
    }
    qInstallMessageHandler(previous);
    // Qt gives this warning when a unique connection is asked for with a slot that is not a member
    // function, such as a lambda. Other warnings do not fail the test.
    for (const std::string& warning : warnings) {
        EXPECT_EQ(warning.find("unique connections require"), std::string::npos) << warning;
    }
}

TEST(MVSettingsWindow, DropsAndHorizontalOnlyWheel)
{
    SettingsFixture f;
    MVSettingsWindowController& c = *f.controller;
    const auto& validator = c.contentView()->fileURLValidator();
    EXPECT_TRUE(validator(MVURL::fileURLWithPath("/tmp/Look.morvanetheme")));
    EXPECT_TRUE(validator(MVURL::fileURLWithPath("/tmp/Keys.morvanekeys")));
    EXPECT_FALSE(validator(MVURL::fileURLWithPath("/tmp/song.flac")));

    // A wide strip inside a tall page: a mostly vertical gesture scrolls the page, an equal
    // one the strip.
    QScrollArea page;
    page.resize(300, 200);
    // Each widget is handed to a parent: the page takes the content, the content owns the strip
    // and the strip takes the wide widget. The page on the stack therefore frees them all.
    auto* content = new QWidget;
    content->resize(280, 1000);
    auto* strip = new MVSettingsHorizontalOnlyScrollView(content);
    strip->setGeometry(0, 100, 280, 60);
    auto* wide = new QWidget;
    wide->resize(2000, 50);
    strip->setWidget(wide);
    page.setWidget(content);
    page.show();
    QApplication::processEvents();
    // sendEvent marks the event as not coming from the window system, and Qt does not pass such a
    // wheel event up to the parents by itself. The page can only move if the strip hands the
    // gesture on.
    const auto wheel = [&](QPoint pixels) {
        QWheelEvent event(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), pixels, pixels * 2, Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &event);
    };
    // 60 down against 10 across goes to the page. The deltas are negative because both bars start
    // at 0 and can only move towards larger values.
    wheel(QPoint(-10, -60));
    EXPECT_GT(page.verticalScrollBar()->value(), 0);
    EXPECT_EQ(strip->horizontalScrollBar()->value(), 0);
    // The page has already moved, so the next gesture is compared with this value and not with 0.
    const int pageValue = page.verticalScrollBar()->value();
    // 40 against 40 is the border case: a tie belongs to the strip, so only a gesture more
    // vertical than horizontal leaves it.
    wheel(QPoint(-40, -40));
    EXPECT_EQ(page.verticalScrollBar()->value(), pageValue);
    EXPECT_GT(strip->horizontalScrollBar()->value(), 0);
}

namespace {

// The largest difference in a single channel, not a sum; alpha is ignored. For example (235, 57,
// 97) and (240, 60, 90) differ by 5, 3 and 7, which gives 7.
int channelDistance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The colour most pixels of `area` have.
QColor commonestColour(const QImage& image, const QRect& area)
{
    // Counts exact colours, so `area` has to lie inside the image, and nearly equal shades are
    // counted apart.
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    // On a tie the first maximum wins, which in this ordered map is the smaller colour value.
    const auto most = std::max_element(
        counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    // An empty area leaves no counts and gives an invalid colour.
    return most == counts.end() ? QColor() : QColor(most->first);
}

// Window 0 is the whole screen. With a screen at the origin and a pixel ratio of 1, global widget
// coordinates can be used directly as pixel positions in the image, and the tests below do so.
QImage grabScreen()
{
    QApplication::processEvents();
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

} // namespace

// Runs the real measurement through a virtual X server. The DISABLED_ prefix keeps googletest from
// running that test in an ordinary pass, and the name is given as a string, so renaming the test
// means changing it here too.
TEST(MVSettingsWindowScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVSettingsWindowScreenshot.DISABLED_OnX11"));
}

TEST(MVSettingsWindowScreenshot, DISABLED_OnX11)
{
    // The application has to exist before the platform is asked and before any widget is made.
    MVTest::uiTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // The sidebar's reveal and the page transition run on a clock the test steps.
    auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    MVSettingsWindowController::Options options;
    options.clock = clock;
    MVSettingsWindowController controller(options);
    controller.showWindowAndActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    // Steps past whatever opening the window started, so the first picture shows a settled state.
    clock->advance(1);
    MVTest::bringScreenUpToDate(controller.window());
    MVContextMenuTableView* table = controller.sidebarTableView();
    // Maps a row from the viewport to the screen, to match the grabbed image. It asks the table
    // afresh on each call.
    const auto rowRect = [&](int row) {
        const QRect local = table->visualRect(controller.sidebarCoordinator()->index(row, 0));
        return QRect(table->viewport()->mapToGlobal(local.topLeft()), local.size());
    };
    const QImage first = grabScreen();
    // An existing folder is no error here, while saving a picture into a missing one would fail.
    fs::create_directories(fs::path(MORVANE_BINARY_DIR) / "screenshots");
    first.save(
        QString::fromStdString((fs::path(MORVANE_BINARY_DIR) / "screenshots" / "settings-general.png").string()));

    // Row 0 carries the band in the default accent, its title in white ink.
    const QRect row0 = rowRect(0);
    const QColor accent(235, 57, 97);
    // Probes 4 pixels in from the right edge at mid height, to the right of the area searched for
    // the title below.
    EXPECT_LE(channelDistance(first.pixelColor(row0.right() - 4, row0.center().y()), accent), 11);
    // Searches 69 by 16 pixels, 1104 in all, for nearly white ones. More than 10 is enough: it
    // proves ink without depending on the font's exact shapes.
    int whiteInk = 0;
    for (int x = row0.left() + 11; x < row0.left() + 80; ++x) {
        for (int y = row0.top() + 5; y < row0.top() + 21; ++y) {
            whiteInk += channelDistance(first.pixelColor(x, y), QColor(Qt::white)) < 40;
        }
    }
    EXPECT_GT(whiteInk, 10);
    // The four titles are different glyphs (no missing-glyph boxes).
    std::set<std::vector<bool>> titles;
    for (int row = 0; row < 4; ++row) {
        const QRect r = rowRect(row);
        std::vector<bool> cells;
        for (int x = r.left() + 11; x < r.left() + 60; ++x) {
            for (int y = r.top() + 5; y < r.top() + 21; ++y) {
                const QColor c = first.pixelColor(x, y);
                // Row 0 is the selected one with white ink on the accent, so nearness to white is
                // tested there. In the other rows very dark and very light pixels both count as
                // true and middle tones as false.
                cells.push_back(row == 0 ? channelDistance(c, QColor(Qt::white)) < 60
                                         : std::max({c.red(), c.green(), c.blue()}) < 120
                            || std::min({c.red(), c.green(), c.blue()}) > 200);
            }
        }
        titles.insert(cells);
    }
    EXPECT_EQ(titles.size(), 4u);

    // A click on row 2, then 1.5 s: row 2 banded to its corners, row 0 plain, the Audio page shown.
    const QRect row2Local = table->visualRect(controller.sidebarCoordinator()->index(2, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, row2Local.center());
    clock->advance(1.5);
    MVTest::bringScreenUpToDate(controller.window());
    const QImage after = grabScreen();
    after.save(QString::fromStdString((fs::path(MORVANE_BINARY_DIR) / "screenshots" / "settings-audio.png").string()));
    const QRect row2 = rowRect(2);
    // The corners lie farthest from the click in the row's middle, so a reveal that had not
    // finished would show there.
    for (const QPoint p : {row2.topLeft() + QPoint(3, 3), row2.topRight() + QPoint(-3, 3),
             row2.bottomLeft() + QPoint(3, -3), row2.bottomRight() + QPoint(-3, -3)}) {
        EXPECT_LE(channelDistance(after.pixelColor(p), accent), 11) << p.x() << "," << p.y();
    }
    // The same pixel that matched the accent in the first picture has to be clearly away from it
    // now.
    EXPECT_GT(channelDistance(after.pixelColor(row0.right() - 4, row0.center().y()), accent), 60);
    EXPECT_EQ(controller.selectedSection(), MVSettingsSection::Audio);
    EXPECT_TRUE(controller.isPageOnDisplay(MVSettingsSection::Audio));
    EXPECT_FALSE(controller.contentTransitionOverlayView()->isVisible());
}

// Starts the fading test below under a virtual X server in the same way; here too the name in the
// string has to match the test.
TEST(MVSettingsWindowScreenshot, APageFadingInIsDrawnOverTheWindowNotOverTheLastPage)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVSettingsWindowScreenshot.DISABLED_FadingPageOnX11"));
}

// Halfway through the fade from the General page to the View page (the clock stepped there), what
// the screen shows in the content area is what the window draws there afresh: the fading page
// over the window's background, no text of the page before left under it.
TEST(MVSettingsWindowScreenshot, DISABLED_FadingPageOnX11)
{
    MVTest::uiTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    MVSettingsWindowController::Options options;
    options.clock = clock;
    MVSettingsWindowController controller(options);
    controller.showWindowAndActivate();
    QWidget* window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    clock->advance(1);
    MVTest::bringScreenUpToDate(window);
    (void)grabScreen();
    // Each pass starts from the page the one before ended on, beginning with General, so the order
    // of the pairs matters.
    for (const auto& [from, to] : {std::pair{MVSettingsSection::General, MVSettingsSection::View},
             std::pair{MVSettingsSection::View, MVSettingsSection::Audio},
             std::pair{MVSettingsSection::Audio, MVSettingsSection::General}}) {
        SCOPED_TRACE(int(to));
        ASSERT_TRUE(controller.isPageOnDisplay(from));
        controller.displaySelectedSection(to);
        // The page before has just gone (0.16 s), the new one is on its way in.
        clock->advance(0.17);
        // Conditions for the comparison: the old page's overlay is gone and the new page is truly
        // half transparent. At full alpha it would cover anything left beneath it and the check
        // would prove nothing.
        ASSERT_LT(controller.overlayAlpha(), 0.01);
        ASSERT_GT(controller.contentScrollViewAlpha(), 0.2);
        ASSERT_LT(controller.contentScrollViewAlpha(), 0.95);
        MVTest::bringScreenUpToDate(window);
        const QImage screen = grabScreen();
        QWidget* viewport = controller.contentScrollArea()->viewport();
        const QRect inWindow(viewport->mapTo(window, QPoint(0, 0)), viewport->size());
        // grab draws the window into a new picture that never held the previous page, so it can
        // serve as the reference. Its pixel (0, 0) matches the top left of `onScreen`.
        const QImage fresh = window->grab(inWindow).toImage();
        const QRect onScreen(window->mapToGlobal(inWindow.topLeft()), inWindow.size());
        const std::string name = "settings-fading-" + std::to_string(int(to));
        screen.copy(window->frameGeometry())
            .save(QString::fromStdString((MVTest::screenshotFolder() / (name + ".png")).string()));
        fresh.save(QString::fromStdString((MVTest::screenshotFolder() / (name + "-fresh.png")).string()));
        // Where the page draws nothing (its background in the fresh picture), the screen shows
        // its own background too: no text of the page before.
        const QColor freshBackground = commonestColour(fresh, fresh.rect());
        const QColor screenBackground = commonestColour(screen, onScreen);
        int blank = 0;
        int ghost = 0;
        for (int y = 0; y < onScreen.height(); ++y) {
            for (int x = 0; x < onScreen.width(); ++x) {
                // More than 12 off the background means that the page draws something here, so the
                // pixel says nothing about what lies under it.
                if (channelDistance(fresh.pixelColor(x, y), freshBackground) > 12) {
                    continue;
                }
                ++blank;
                ghost += channelDistance(screen.pixelColor(onScreen.left() + x, onScreen.top() + y), screenBackground)
                    > 16;
            }
        }
        // More than half of the area has to be blank, or the share below would rest on too few
        // pixels.
        ASSERT_GT(blank, onScreen.width() * onScreen.height() / 2);
        // Fewer than one blank pixel in a thousand may differ: with 200000 blank ones, 199 pass
        // and 200 fail.
        EXPECT_LT(double(ghost) / double(blank), 0.001)
            << "the last page's text shows under the fading page (" << ghost << " of " << blank << " pixels; alpha "
            << controller.contentScrollViewAlpha() << ", backgrounds " << screenBackground.name().toStdString() << " / "
            << freshBackground.name().toStdString() << ")";
        // Finishes this fade, so the next pass finds its `from` page fully shown.
        clock->advance(1);
        MVTest::bringScreenUpToDate(window);
        ASSERT_TRUE(controller.isPageOnDisplay(to));
    }
}

TEST(MVSettingsWindow, KeyValueLinesUseTheInterfaceLanguagesColon)
{
    // The controller is not used by name, but the fixture's base has to be set up before a label
    // can be made.
    SettingsFixture f;
    // Three forms are expected: a plain colon and a space, the same with a no-break space before
    // the colon for French, and a full-width colon without a space for Chinese and Japanese.
    const std::pair<int64_t, std::string> cases[] = {
        {MVAppLanguageEnglish, "Decoding: FFmpeg"},
        {MVAppLanguageGerman, "Decoding: FFmpeg"},
        {MVAppLanguageFrench, "Decoding\u00A0: FFmpeg"},
        {MVAppLanguageSimplifiedChinese, "Decoding\uFF1AFFmpeg"},
        {MVAppLanguageTraditionalChinese, "Decoding\uFF1AFFmpeg"},
        {MVAppLanguageJapanese, "Decoding\uFF1AFFmpeg"},
        {MVAppLanguageKorean, "Decoding: FFmpeg"},
        {MVAppLanguageArabic, "Decoding: FFmpeg"},
    };
    for (const auto& [language, expected] : cases) {
        // The language has to be stored before the label is made, because the factory puts the
        // finished text together at that moment.
        MVSetStoredAppLanguage(language);
        QLabel* label
            = MVSettingsPageController::keyValueLabelWithTitle(std::string("Decoding"), std::string("FFmpeg"), false);
        EXPECT_EQ(label->text().toStdString(), expected) << language;
        delete label;
    }
    // The language setting outlives this test, and the first test in this file expects the
    // full-width colon. The loop uses EXPECT, so a mismatch does not skip this line.
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

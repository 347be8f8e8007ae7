// The track search in the real main window on an X server (Xvfb, 1280 × 800), in the default
// language: typing "zmj" finds "周末见" in the playlist "测试" among generated tracks, and the
// results overlay opens under the search well. Measured on a grab of the screen; the picture
// is kept for a person to look at.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/MVSettledScreen.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackSearchController.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistItem.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVTrackSearchTextField.h"
#include "ui/searchview/MVTrackSearchResultCellView.h"

namespace fs = std::filesystem;

namespace {

// Adds up the three channel differences, so the result runs from 0 to 765 and alpha is ignored.
// The checks below want more than 120: white against (215, 215, 215) gives 3 × 40 = 120 and still
// counts as background.
int difference(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The global rectangle doubles as a pixel rectangle in the screen grab. That holds as long as the
// screen starts at (0, 0) and one logical pixel is one image pixel.
QRect screenRect(const QWidget* view)
{
    return QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
}

// Rows of `area` holding pixels far from the area's corner colour.
std::pair<int, int> inkRows(const QImage& screen, const QRect& area)
{
    const QColor ground = screen.pixelColor(area.topLeft());
    // Both stay -1 when no pixel stands out, so callers must check the first row before they
    // compare anything.
    int first = -1;
    int last = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (difference(screen.pixelColor(x, y), ground) > 120) {
                // The first hit fixes the upper row, while the lower one moves on with each
                // further row that has ink. One such pixel settles a row, hence the break.
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

// Background is the image's own top-left pixel, so a crop passed in has to begin on background,
// not on a stroke.
int inkCount(const QImage& image)
{
    const QColor ground = image.pixelColor(0, 0);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += difference(image.pixelColor(x, y), ground) > 120 ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST(MVMainWindowTrackSearchScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    // The DISABLED_ prefix keeps the real test out of an ordinary run, and this one starts it by
    // its full name. The string has to follow any renaming of the test below.
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfb("MVMainWindowTrackSearchScreenshot.DISABLED_OnX11", "1280x800x24"));
}

TEST(MVMainWindowTrackSearchScreenshot, DISABLED_OnX11)
{
    MVTest::appTestApplication();
    // The measurements need pixels from a real X screen, so another Qt platform plugin stops the
    // test here.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const fs::path data = MVTest::makeTemporaryDirectory("morvane-search-shot");
    const MVURL store = MVURL::fileURLWithPath((data / "playlists.plist").string());
    {
        std::vector<MVPlaylistItemPtr> items;
        for (int i = 0; i < 24; ++i) {
            MVPlaylistItemArguments arguments;
            arguments.title = "Generated Track " + std::to_string(i + 1);
            arguments.duration = 120 + i;
            items.push_back(MVPlaylistItem::createWithFileURL(
                MVURL::fileURLWithPath((data / ("generated-" + std::to_string(i) + ".flac")).string()), arguments));
            // The searched track goes in after the twelfth generated one, at index 12 of 25, so it
            // is neither first nor last in the playlist.
            if (i == 11) {
                MVPlaylistItemArguments weekend;
                weekend.title = "周末见";
                weekend.duration = 205;
                items.push_back(MVPlaylistItem::createWithFileURL(
                    MVURL::fileURLWithPath((data / "weekend.flac").string()), weekend));
            }
        }
        auto playlist = std::make_shared<MVPlaylist>(
            "shot-playlist", "测试", false, MVPlaylistPlaybackModeSequential, std::move(items));
        // The playlist is on disk before the controller is made, because the controller is only
        // given the store's URL.
        ASSERT_TRUE(MVPlaylistStore(store).savePlaylists(MVPlaylist::snapshots({playlist})));
    }
    MVMainWindowControllerOptions options;
    options.playlistStoreURL = store;
    options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
    auto controller = MVMakeMainWindowController(options);
    controller->showWindowAndActivate();
    QWidget* window = controller->window();
    window->move(20, 20);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Each poll drains the main queue before it looks. The window must also be active, since a
    // widget gets keyboard focus only in the active window.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            MVDrainMainQueue();
            return controller->hasCompletedFullInterfaceAssembly() && window->isActiveWindow();
        },
        5000));
    MVMainWindowTrackSearchState& state = *controller->trackSearchController().state();
    MVTrackSearchTextField* field = state.trackSearchField;
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible());
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field, QStringLiteral("zmj"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            MVDrainMainQueue();
            // The results and the overlay are waited for separately, and the container pointer is
            // tested before its visibility is asked.
            return state.trackSearchResults().size() == 1 && state.trackSearchResultsContainerView
                && state.trackSearchResultsContainerView->isVisible();
        },
        5000));
    // All pixel checks below read this one picture, while the rectangles come from the live
    // widgets. Nothing may move or resize between the grab and the last check.
    const QImage screen = MVTest::grabSettledScreen();
    screen.copy(screenRect(window))
        .save(QString::fromStdString((MVTest::screenshotFolder() / "search-zh.png").string()));

    // 52 high, 420 wide, 8 below the search well and left-aligned with it.
    const QRect well = screenRect(field->parentWidget());
    const QRect overlay = screenRect(state.trackSearchResultsContainerView);
    EXPECT_EQ(overlay.height(), 52);
    EXPECT_EQ(overlay.width(), 420);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A well with top 100
    // and height 25 has bottom 124, and the overlay then starts at 133.
    EXPECT_EQ(overlay.top(), well.bottom() + 1 + 8);
    EXPECT_EQ(overlay.left(), well.left());

    QTableView* table = state.trackSearchResultsTableView;
    // The cast yields null both for a missing index widget and for one of another class, and the
    // assertion below catches either.
    auto* cell = qobject_cast<MVTrackSearchResultCellView*>(table->indexWidget(table->model()->index(0, 0)));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->titleLabel()->text(), QStringLiteral("周末见"));
    EXPECT_EQ(cell->jumpButton()->text(), QStringLiteral("跳转到歌单"));
    // Title ink above subtitle ink.
    const auto title = inkRows(screen, screenRect(cell->titleLabel()));
    const auto subtitle = inkRows(screen, screenRect(cell->subtitleLabel()));
    // Without these two checks a blank title would pass the order check, because its last row of
    // -1 is less than any subtitle row.
    ASSERT_GE(title.first, 0);
    ASSERT_GE(subtitle.first, 0);
    EXPECT_LT(title.second, subtitle.first);
    // The three title glyphs are real and differ pairwise (missing glyphs draw identical boxes).
    const QRect titleArea = screenRect(cell->titleLabel());
    const QFontMetrics metrics(cell->titleLabel()->font());
    std::vector<QImage> glyphs;
    int x = titleArea.left();
    // Each of the three characters is a single UTF-16 unit, so going through QChars visits whole
    // glyphs. Crops are cut by adding up advances: with an advance of 13 they start 0, 13 and 26
    // pixels from the label's left edge.
    for (const QChar glyph : QStringLiteral("周末见")) {
        const int advance = metrics.horizontalAdvance(glyph);
        glyphs.push_back(screen.copy(QRect(x, titleArea.top(), advance, titleArea.height())));
        x += advance;
    }
    // The ink count rules out blank crops, and the inner loop compares the pairs (0, 1), (0, 2)
    // and (1, 2).
    for (size_t a = 0; a < glyphs.size(); ++a) {
        EXPECT_GT(inkCount(glyphs[a]), 8) << "glyph " << a;
        for (size_t b = a + 1; b < glyphs.size(); ++b) {
            EXPECT_NE(glyphs[a], glyphs[b]) << a << " vs " << b;
        }
    }
    EXPECT_GT(inkCount(screen.copy(screenRect(cell->jumpButton()))), 8);
}

// The track column header in a real window on an X server (Xvfb), measured: 31 pixels high,
// one-pixel dividers between the default columns at a viewport of 1000, titles inside their
// columns, the sort bar at the bottom for descending and at the top for ascending, and drawn
// glyphs in Chinese. The test re-runs itself under Xvfb.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>

#include "../MVSteppedInterfaceClock.h"
#include "foundation/MVLocalization.h"
#include "services/MVThemeManager.h"
#include "support/MVTestSupport.h"
#include "ui/MVUITestApplication.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"
#include "ui/tracktable/MVTrackColumnLayout.h"

namespace {

const std::vector<std::string> kDefaultColumns = {"track-name", "track-artist", "track-format", "track-sample-rate",
    "track-quality", "track-channels", "track-duration"};
// The widths add up to 1000, the window's width, so the last column ends at the right edge. Their
// running sums give the divider positions 329, 468, 572, 688, 815 and 896 measured below.
const std::vector<double> kDefaultWidths = {329, 139, 104, 116, 127, 81, 104};

// All three channels must be nearly white; one darker channel is enough to count as drawn.
bool isBackground(const QColor& colour)
{
    return colour.red() > 245 && colour.green() > 245 && colour.blue() > 245;
}

// Each channel may differ by up to 39, which lets a blended or slightly rounded accent pixel still
// match.
bool isAccent(const QColor& colour, const QColor& accent)
{
    return std::abs(colour.red() - accent.red()) < 40 && std::abs(colour.green() - accent.green()) < 40
        && std::abs(colour.blue() - accent.blue()) < 40;
}

// Closes the loop between header and sort state: a sort request toggles the state, and apply()
// hands the result back as new descriptors. The window is declared before the header because it is
// the header's parent, and it deletes the header when it is destroyed.
struct Stage {
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    QWidget window;
    MVTrackColumnHeaderView* header = new MVTrackColumnHeaderView(&window);
    MVPlaylist playlist{"p", "P", false, 0, {}};
    MVTrackSortState sort;

    Stage()
    {
        // A white window gives isBackground() a known ground, whatever palette the desktop has.
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        window.resize(1000, 31);
        header->setInterfaceClock(clock);
        header->setGeometry(0, 0, 1000, MVTrackColumnHeaderHeight);
        QObject::connect(header, &MVTrackColumnHeaderView::sortRequested, [this](const std::string& column) {
            sort.toggleColumnIdentifier(column, &playlist);
            apply();
        });
        apply();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Builds the whole descriptor list again from the current sort state, placing each column
    // where the one before it ends. It must run after any change to the sort state or the
    // language, since the header only gets what is passed here.
    void apply()
    {
        std::vector<MVTrackColumnHeaderDescriptor> descriptors;
        double x = 0;
        for (size_t index = 0; index < kDefaultColumns.size(); ++index) {
            descriptors.push_back(
                MVTrackColumnHeaderDescriptorForColumn(kDefaultColumns[index], x, kDefaultWidths[index],
                    sort.columnIdentifierForPlaylist(&playlist), sort.directionForPlaylist(&playlist)));
            x += kDefaultWidths[index];
        }
        header->setColumnDescriptors(descriptors);
    }
    QImage picture()
    {
        // The clock moves only when stepped. Half a second lets the sort bar's fade finish before
        // the events are processed and the window is grabbed; without it the accent checks could
        // meet a half-faded bar.
        clock->advance(0.5);
        QCoreApplication::processEvents();
        return window.grab().toImage();
    }
};

// Looks for one dark pixel in rows 8 to 22, which leaves out the sort bar at rows 0 and 1 or 29
// and 30. A divider in the range would count as ink, so callers stay 2 pixels away from one.
bool hasInk(const QImage& image, int left, int right)
{
    for (int x = left; x < right; ++x) {
        for (int y = 8; y < 23; ++y) {
            if (image.pixelColor(x, y).lightness() < 200) {
                return true;
            }
        }
    }
    return false;
}

// Expects a bar two pixels high under the last column, which spans 896 to 1000. With 8 pixels left
// free at each side it covers x 904 to 991, so 903 and 992 must not be in the accent colour.
void expectBar(const QImage& image, int row, const QColor& accent)
{
    for (int y = 0; y < 31; ++y) {
        const bool inBar = y == row || y == row + 1;
        EXPECT_EQ(isAccent(image.pixelColor(950, y), accent), inBar) << y;
    }
    EXPECT_TRUE(isAccent(image.pixelColor(904, row), accent));
    EXPECT_TRUE(isAccent(image.pixelColor(991, row), accent));
    EXPECT_FALSE(isAccent(image.pixelColor(903, row), accent));
    EXPECT_FALSE(isAccent(image.pixelColor(992, row), accent));
    // Samples the same row under the other columns, which must show no bar.
    for (int x = 0; x < 890; x += 7) {
        EXPECT_FALSE(isAccent(image.pixelColor(x, row), accent)) << x;
    }
}

} // namespace

TEST(MVTrackColumnHeaderScreenshot, OnX11)
{
    // Googletest skips a DISABLED_ test in an ordinary run, so the measuring test runs only when
    // it is asked for by name, here in the run under Xvfb.
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVTrackColumnHeaderScreenshot.DISABLED_OnX11"));
}

TEST(MVTrackColumnHeaderScreenshot, DISABLED_OnX11)
{
    MVTest::uiTestApplication();
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    Stage stage;
    QImage image = stage.picture();
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-header-shots");
    image.save(QString::fromStdString((folder / "header-en.png").string()));
    ASSERT_EQ(stage.header->height(), 31);
    const int dividers[] = {329, 468, 572, 688, 815, 896};
    for (const int x : dividers) {
        // A divider covers rows 7 to 23, 17 of the 31 rows, and stays clear of both edges.
        for (int y = 0; y < 31; ++y) {
            const bool expected = y >= 7 && y <= 23;
            EXPECT_EQ(!isBackground(image.pixelColor(x, y)), expected) << x << "," << y;
        }
        // The next pixel to the right is background again, so the divider is one pixel wide.
        EXPECT_TRUE(isBackground(image.pixelColor(x + 1, 15))) << x;
    }
    int previous = 0;
    // The 1000 closes the last column. The artist title, for example, is looked for from 331 to
    // 465, between the dividers at 329 and 468.
    for (const int x : {329, 468, 572, 688, 815, 896, 1000}) {
        EXPECT_TRUE(hasInk(image, previous + 2, x - 2)) << "title before " << x;
        previous = x;
    }
    // "Title" starts near its inset of 21.
    EXPECT_FALSE(hasInk(image, 0, 20));
    EXPECT_TRUE(hasInk(image, 20, 26));

    const QColor accent = MVQColor(MVThemeManager::sharedManager().accentColor());
    // Three requests for the same column go through descending, ascending and unsorted. Row 29 is
    // the upper row of a two-pixel bar at the bottom of 31 rows.
    stage.header->dispatchSortInteractionForColumnIdentifier("track-duration");
    image = stage.picture();
    image.save(QString::fromStdString((folder / "header-descending.png").string()));
    expectBar(image, 29, accent);
    stage.header->dispatchSortInteractionForColumnIdentifier("track-duration");
    expectBar(stage.picture(), 0, accent);
    stage.header->dispatchSortInteractionForColumnIdentifier("track-duration");
    image = stage.picture();
    for (int y = 0; y < 31; ++y) {
        EXPECT_FALSE(isAccent(image.pixelColor(950, y), accent)) << y;
    }

    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    // The descriptors carry the titles, so they are built again after the language change.
    stage.apply();
    image = stage.picture();
    image.save(QString::fromStdString((folder / "header-zh.png").string()));
    EXPECT_TRUE(hasInk(image, 20, 60));
    // This range lies inside the artist column, 329 to 468. The check shows that glyphs are drawn
    // there, not which ones.
    EXPECT_TRUE(hasInk(image, 340, 460));
}

TEST(MVTrackColumnHeaderScreenshot, KeyboardRingMeasuredUnderXvfb)
{
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVTrackColumnHeaderScreenshot.DISABLED_KeyboardRingOnX11"));
}

// Reached from the keyboard, the header rings its current column in the accent colour; Right
// moves the ring on and Space sorts that column (its bar at the bottom, descending).
TEST(MVTrackColumnHeaderScreenshot, DISABLED_KeyboardRingOnX11)
{
    MVTest::uiTestApplication();
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    Stage stage;
    const QColor accent = MVQColor(MVThemeManager::sharedManager().accentColor());
    // Counts the accent pixels along the top of a column in row 2 or 3 and wants more than half
    // its width. For the first column that is more than 164 of the 325 pixels looked at, so a
    // stray accent pixel is no ring.
    const auto ringed = [&](const QImage& image, int left, int right) {
        int count = 0;
        for (int x = left + 2; x < right - 2; ++x) {
            count += isAccent(image.pixelColor(x, 2), accent) || isAccent(image.pixelColor(x, 3), accent);
        }
        return count > (right - left) / 2;
    };
    EXPECT_FALSE(ringed(stage.picture(), 0, 329)) << "no ring without the keyboard";
    // A widget gets the keyboard focus only in an active window, so the test waits for activation
    // before it asks for focus.
    stage.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stage.window));
    // The Tab reason marks the focus as coming from the keyboard, the case in which the ring is
    // expected.
    stage.header->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage.header->hasFocus(); }, 5000));
    QImage image = stage.picture();
    EXPECT_TRUE(ringed(image, 0, 329)) << "the first column is ringed";
    // Two steps from column 0 lead to column 2, "track-format", between 468 and 572.
    QTest::keyClick(stage.header, Qt::Key_Right);
    QTest::keyClick(stage.header, Qt::Key_Right);
    image = stage.picture();
    image.save(QString::fromStdString((MVTest::screenshotFolder() / "header-keyboard-ring.png").string()));
    EXPECT_FALSE(ringed(image, 0, 329));
    EXPECT_TRUE(ringed(image, 468, 572)) << "the ring moved to the third column";
    QTest::keyClick(stage.header, Qt::Key_Space);
    image = stage.picture();
    image.save(QString::fromStdString((MVTest::screenshotFolder() / "header-keyboard-sorted.png").string()));
    // Space takes the same route as a sort request from the mouse: the signal reaches Stage, which
    // updates the sort state and the descriptors. The pixel at x 520 is the middle of the third
    // column.
    EXPECT_EQ(stage.sort.columnIdentifierForPlaylist(&stage.playlist), "track-format");
    EXPECT_TRUE(isAccent(image.pixelColor(520, 29), accent)) << "the sort bar at the bottom";
}

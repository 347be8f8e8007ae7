// Select All in the real window (offscreen, the delegate and the main window in one process, Qt
// Test pressing and clicking where the system would): every row the list selects is painted
// selected, whatever the rows went through before, and stays so after scrolling and a larger
// window. Judged from the picture of the list's viewport, as a person would see it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "app/MVAppDelegateTestOptions.h"
#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVAppDelegate.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "foundation/MVLocalization.h"
#include "services/MVThemeManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/controls/MVQColor.h"
#include "ui/tracktable/MVListCellDelegate.h"

namespace fs = std::filesystem;

namespace {

struct ListWindow {
    ListWindow()
    {
        MVTest::appTestApplication();
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-select-all-paint");
        MVAppDelegateOptions options = MVTest::quietDelegateOptions(folder);
        delegate = std::make_unique<MVAppDelegate>(options);
        delegate->applicationDidFinishLaunching();
        c().presenters().commands.setShortcutWindowStateProviders([] { return true; }, [this] { return c().window(); });
        QWidget* window = c().window();
        window->resize(1200, 760);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        QApplication::setActiveWindow(window);
        MVDrainMainQueue();
    }
    ~ListWindow()
    {
        delegate.reset();
        MVDrainMainQueue();
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }

    MVMainWindowController& c() { return *delegate->mainWindowController(); }
    QTableView* table() { return c().presenters().trackList.trackTable(); }
    const MVListCellDelegate* cells() { return qobject_cast<const MVListCellDelegate*>(table()->itemDelegate()); }

    // Files handed over as a desktop hands them, in batches, each batch selected as it comes.
    void handOver(int first, int count)
    {
        std::vector<std::string> names;
        for (int index = first; index < first + count; ++index) {
            const fs::path path = folder / ("track-" + std::to_string(100 + index) + ".wav");
            MVTest::writeWavFile(path, std::vector<float>(4410, 0.1f), 1, 44100, false);
            names.push_back(path.string());
        }
        delegate->openFiles(names, "/");
        ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return table()->model()->rowCount() == first + count; }, 20000));
    }
    // Waits until no row of the list is in a selection animation.
    bool settled()
    {
        return MVWaitForDrainingMainQueue(
            [&] {
                for (int row = 0; row < table()->model()->rowCount(); ++row) {
                    const MVRoundedTableRowView* view = cells()->existingRowView(row);
                    if (view != nullptr && (view->fadeAnimationAttached() || view->revealMaskInstalled())) {
                        return false;
                    }
                }
                return true;
            },
            10000);
    }
    void clickRow(int row)
    {
        const QRect rect = table()->visualRect(table()->model()->index(row, 1));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    static bool waitFor(const std::function<bool()>& predicate) { return MVWaitForDrainingMainQueue(predicate, 5000); }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
    }
    // The rows in view whose picture is not painted with the selection colour over most of
    // their width, among the selected ones.
    std::vector<int> selectedRowsPaintedPlain()
    {
        const QImage picture = table()->viewport()->grab().toImage();
        const QColor accent = MVQColor(MVThemeManager::sharedManager().accentSelectionColor());
        const double scale = picture.width() / double(table()->viewport()->width());
        std::vector<int> plain;
        for (int row = 0; row < table()->model()->rowCount(); ++row) {
            if (!table()->selectionModel()->isRowSelected(row, {})) {
                continue;
            }
            const int top = table()->rowViewportPosition(row);
            const int height = table()->rowHeight(row);
            if (top < 0 || top + height > table()->viewport()->height()) {
                continue;
            }
            // One line across the row's middle third: most of it is the fill, the rest text.
            int near = 0;
            int samples = 0;
            for (int y = top + height / 3; y < top + 2 * height / 3; y += 2) {
                for (int x = 2; x < table()->viewport()->width() - 2; x += 4) {
                    const QColor pixel = picture.pixelColor(int(x * scale), int(y * scale));
                    ++samples;
                    const int distance = std::abs(pixel.red() - accent.red()) + std::abs(pixel.green() - accent.green())
                        + std::abs(pixel.blue() - accent.blue());
                    near += distance < 60 ? 1 : 0;
                }
            }
            if (samples == 0 || near * 2 < samples) {
                plain.push_back(row);
            }
        }
        return plain;
    }
    int rowsInView()
    {
        int count = 0;
        for (int row = 0; row < table()->model()->rowCount(); ++row) {
            const int top = table()->rowViewportPosition(row);
            count += top >= 0 && top + table()->rowHeight(row) <= table()->viewport()->height() ? 1 : 0;
        }
        return count;
    }

    fs::path folder;
    std::unique_ptr<MVAppDelegate> delegate;
};

} // namespace

TEST(MVSelectAllPainting, EverySelectedRowIsPaintedSelected)
{
    ListWindow w;
    // 22 rows that came in three batches, each batch selected (and faded in) as it came.
    for (const auto& [first, count] : std::vector<std::pair<int, int>>{{0, 8}, {8, 8}, {16, 6}}) {
        w.handOver(first, count);
        ASSERT_TRUE(w.settled());
        ASSERT_TRUE(MVTest::waitForQuietQueues());
        EXPECT_FALSE(w.table()->selectionModel()->selectedRows().isEmpty());
        EXPECT_EQ(w.selectedRowsPaintedPlain(), std::vector<int>{}) << "after the batch from row " << first;
    }
    w.table()->scrollToTop();
    w.clickRow(1);
    ASSERT_TRUE(w.waitFor([&] { return w.table()->hasFocus(); }));
    ASSERT_TRUE(w.settled());
    ListWindow::press(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(w.waitFor([&] { return w.table()->selectionModel()->selectedRows().size() == 22; }));
    ASSERT_TRUE(w.settled());
    ASSERT_GE(w.rowsInView(), 10);
    EXPECT_EQ(w.selectedRowsPaintedPlain(), std::vector<int>{}) << "selected rows painted plain";

    // Scrolled to the end and back, and in a larger window.
    w.table()->scrollToBottom();
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(w.selectedRowsPaintedPlain(), std::vector<int>{}) << "after scrolling";
    w.c().window()->resize(1500, 980);
    w.table()->scrollToTop();
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(w.selectedRowsPaintedPlain(), std::vector<int>{}) << "in the larger window";
}

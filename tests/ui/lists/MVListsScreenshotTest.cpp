// The lists in a real window on an X server (Xvfb), grabbed from the screen and measured, at
// scale 1 and 2: the row separators are exactly one device pixel at every visible boundary but
// between two selected rows and none below the last row; with the rubber band at 12 the lines
// and the row text are both 12 pixels lower; the overlay thumb changes pixels only in the
// rightmost 14 pixels and only while it is shown. The test re-runs itself under Xvfb.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "support/MVTestSupport.h"
#include "ui/MVScreenUpToDate.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/controls/MVOverlayScrollerView.h"
#include "ui/controls/MVWheelSmoothScrollView.h"

namespace fs = std::filesystem;

namespace {

int brightness(const QColor& c)
{
    return c.red() + c.green() + c.blue();
}

QImage grabWhen(const std::function<bool(const QImage&)>& ready)
{
    return MVTest::grabScreenWhen(ready);
}

void runUnderXvfb(const std::string& scale)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    const MVTest::ProcessResult child
        = MVTest::runTestUnderXvfb("MVListsScreenshot.DISABLED_OnX11", "2000x900x24", {"QT_SCALE_FACTOR=" + scale});
    EXPECT_EQ(child.exitCode, 0) << child.standardOutput << child.standardError;
    EXPECT_NE(child.standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << child.standardOutput;
}

struct Table {
    MVManualFrameDriver* driver = new MVManualFrameDriver;
    MVWheelSmoothScrollView* view;
    MVContextMenuTableView* table = new MVContextMenuTableView;

    Table(QWidget* parent, int rows, QRect geometry)
        : view(new MVWheelSmoothScrollView(parent, std::unique_ptr<MVFrameDriver>(driver)))
    {
        auto* model = new QStandardItemModel(rows, 3, table);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < 3; ++column) {
                model->setItem(row, column, new QStandardItem(QString("Row %1 · 行 %2").arg(row).arg(column)));
            }
        }
        table->setModel(model);
        table->verticalHeader()->setDefaultSectionSize(24);
        table->verticalHeader()->hide();
        table->horizontalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        table->setShowGrid(false);
        table->setFrameShape(QFrame::NoFrame);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setDocumentArea(table);
        view->setGeometry(geometry);
    }
};

} // namespace

TEST(MVListsScreenshot, MeasuredUnderXvfb)
{
    runUnderXvfb("1");
}

TEST(MVListsScreenshot, MeasuredUnderXvfbAtScale2)
{
    runUnderXvfb("2");
}

TEST(MVListsScreenshot, DISABLED_OnX11)
{
    MVTest::uiTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QWidget window;
    window.resize(860, 340);
    Table shortList(&window, 10, QRect(20, 20, 400, 300));
    Table longList(&window, 200, QRect(440, 20, 400, 300));
    shortList.table->selectRowIndexes({3, 4});
    longList.table->selectRowIndexes({3, 4});
    window.move(40, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const double scale = window.devicePixelRatioF();
    const fs::path folder = MVTest::screenshotFolder();
    const std::string suffix = scale > 1.5 ? "-2x" : "";

    // Device pixel of a point of a list's viewport.
    // (Measured from the scroll view, which the rubber band does not move.)
    const auto device = [&](const Table& list, double x, double y) {
        const QPoint global = list.view->mapToGlobal(QPoint(0, 0));
        return QPoint(int(std::lround((global.x() + x) * scale)), int(std::lround((global.y() + y) * scale)));
    };
    const auto pixel = [&](const QImage& screen, const Table& list, double x, double deviceRowOffset, double y) {
        return screen.pixelColor(device(list, x, y) + QPoint(0, int(deviceRowOffset)));
    };
    QImage screen = grabWhen([&](const QImage& image) {
        return brightness(pixel(image, shortList, 370, -1, 24)) != brightness(pixel(image, shortList, 370, -4, 24));
    });
    const QRect windowOnScreen(window.geometry().topLeft() * scale, window.size() * scale);
    screen.copy(windowOnScreen).save(QString::fromStdString((folder / ("lists" + suffix + ".png")).string()));

    // A boundary at row bottom b: the device row just above it is the line.
    const auto lineAt = [&](const QImage& image, const Table& list, double bottom) {
        const QColor line = pixel(image, list, 370, -1, bottom);
        const QColor above = pixel(image, list, 370, -3, bottom);
        const QColor below = pixel(image, list, 370, 2, bottom);
        const QColor justAbove = pixel(image, list, 370, -2, bottom);
        const QColor justBelow = pixel(image, list, 370, 0, bottom);
        const bool drawn = std::abs(brightness(line) - brightness(above)) >= 3;
        const bool thin = std::abs(brightness(justAbove) - brightness(above)) <= 1
            && std::abs(brightness(justBelow) - brightness(below)) <= 1;
        return std::pair<bool, bool>(drawn, thin);
    };
    for (int row = 0; row < 9; ++row) {
        const auto [drawn, thin] = lineAt(screen, shortList, (row + 1) * 24.0);
        if (row == 3) {
            EXPECT_FALSE(drawn) << "between the selected rows 3 and 4";
        } else {
            EXPECT_TRUE(drawn) << "boundary " << row << "|" << row + 1;
            EXPECT_TRUE(thin) << "boundary " << row << "|" << row + 1 << " is more than one device pixel";
        }
    }
    // Nothing below the last row (row 9 ends at 240).
    EXPECT_FALSE(lineAt(screen, shortList, 240).first);

    // The rubber band at 12: lines and text both 12 points lower.
    const auto firstInkRow = [&](const QImage& image, const Table& list) {
        const QColor background = pixel(image, list, 370, 0, 12);
        for (int y = 0; y < int(40 * scale); ++y) {
            for (int x = int(2 * scale); x < int(90 * scale); ++x) {
                const QColor c = image.pixelColor(device(list, 0, 0) + QPoint(x, y));
                if (std::abs(brightness(c) - brightness(background)) > 120) {
                    return y;
                }
            }
        }
        return -1;
    };
    const int inkBefore = firstInkRow(screen, longList);
    ASSERT_GE(inkBefore, 0);
    EXPECT_TRUE(lineAt(screen, longList, 24).first);
    longList.view->wheelScrollAnimator()->applyVisibleTranslation(12);
    QImage bounced = grabWhen([&](const QImage& image) { return firstInkRow(image, longList) != inkBefore; });
    bounced.copy(windowOnScreen).save(QString::fromStdString((folder / ("lists-bounce" + suffix + ".png")).string()));
    EXPECT_EQ(firstInkRow(bounced, longList), inkBefore + int(std::lround(12 * scale))) << "the text is 12 lower";
    EXPECT_TRUE(lineAt(bounced, longList, 24 + 12).first) << "the line is 12 lower";
    EXPECT_TRUE(lineAt(bounced, longList, 24 + 12).second);
    EXPECT_FALSE(lineAt(bounced, longList, 24).first) << "no line where it was";
    longList.view->cancelScrollAnimationAndResetVisualState();

    // The thumb: pixels change only in the rightmost 14 points, and only while it shows.
    const QImage before = grabWhen([&](const QImage& image) { return firstInkRow(image, longList) == inkBefore; });
    MVOverlayScrollerView* scroller = longList.view->overlayScrollerView();
    longList.table->verticalScrollBar()->setValue(0);
    scroller->noteScrollingActivity();
    const QRect viewOnScreen(longList.view->mapToGlobal(QPoint(0, 0)) * scale, longList.view->size() * scale);
    const auto differences = [&](const QImage& image) {
        QRect changed;
        for (int y = viewOnScreen.top(); y <= viewOnScreen.bottom(); ++y) {
            for (int x = viewOnScreen.left(); x <= viewOnScreen.right(); ++x) {
                if (image.pixel(x, y) != before.pixel(x, y)) {
                    changed |= QRect(x, y, 1, 1);
                }
            }
        }
        return changed;
    };
    // Scrolling goes on until a grab shows the thumb: a loaded machine's grabs may outlast the
    // thumb's 0.85 s after one movement.
    const QImage shown = grabWhen([&](const QImage& image) {
        if (scroller->displayedAlpha() >= 0.5 && !differences(image).isEmpty()) {
            return true;
        }
        scroller->noteScrollingActivity();
        return false;
    });
    shown.copy(windowOnScreen).save(QString::fromStdString((folder / ("lists-thumb" + suffix + ".png")).string()));
    const QRect changed = differences(shown);
    ASSERT_FALSE(changed.isEmpty()) << "alpha " << scroller->displayedAlpha() << " visible " << scroller->isVisible()
                                    << " thumb " << scroller->thumbRect().y() << "+" << scroller->thumbRect().height();
    EXPECT_GE(changed.left(), viewOnScreen.right() + 1 - int(14 * scale));
    scroller->fadeOutTimerFired();
    const QImage gone = grabWhen([&](const QImage& image) { return differences(image).isEmpty(); });
    EXPECT_TRUE(differences(gone).isEmpty());
}

// The routing matrix and the accent slider in a real window on an X server (Xvfb), grabbed from
// the screen and measured. A matrix is stored for the 6-channel null output device, read back
// into the view as the settings window does, edited by clicks, written back by the delegate and
// read again. The test re-runs itself under Xvfb with the xcb platform.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "media/MVChannelRoleKeys.h"
#include "media/MVMultichannelRoutingMatrix.h"
#include "media/MVPlaybackOutputDevice.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "services/MVThemeManager.h"
#include "support/MVTestSupport.h"
#include "ui/MVScreenUpToDate.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVAccentSlider.h"
#include "ui/controls/MVOutputMatrixView.h"

namespace fs = std::filesystem;

namespace {

QColor opaque(const MVThemeColor& color)
{
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue));
}

bool near(const QColor& pixel, const QColor& expected, int tolerance)
{
    return std::abs(pixel.red() - expected.red()) <= tolerance
        && std::abs(pixel.green() - expected.green()) <= tolerance
        && std::abs(pixel.blue() - expected.blue()) <= tolerance;
}

std::string describe(const QColor& c)
{
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
}

QImage grabScreenWhen(const std::function<bool(const QImage&)>& ready)
{
    return MVTest::grabScreenWhen(ready);
}

// Writes the view's matrix back to the store, as the settings window does.
struct StoringDelegate : MVOutputMatrixViewDelegate {
    std::string deviceUID;
    std::string namespaceIdentifier;
    int writes = 0;
    void outputMatrixViewDidChangeRouting(MVOutputMatrixView* view) override
    {
        writes += MVSetStoredMultichannelRoutingMatrixForDeviceUID(
                      deviceUID, namespaceIdentifier, MVValueFromMultichannelRoutingMatrix(view->routingMatrix()))
            ? 1
            : 0;
    }
};

} // namespace

TEST(MVControlsScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    const MVTest::ProcessResult child = MVTest::runTestUnderXvfb(
        "MVControlsScreenshot.DISABLED_OnX11", "1280x800x24", {"MORVANE_NULL_AUDIO_CHANNELS=6"});
    EXPECT_EQ(child.exitCode, 0) << child.standardOutput << child.standardError;
    EXPECT_NE(child.standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << child.standardOutput;
}

TEST(MVControlsScreenshot, DISABLED_OnX11)
{
    MVTest::uiTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");

    // The device and the matrix, stored with the multichannel preference functions.
    const MVPlaybackOutputDevicePtr device = MVCopyCurrentPlaybackOutputDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->channelCount(), 6u);
    MVSetStoredPreferredMultichannelLayoutIdentifier("5.1");
    std::string namespaceIdentifier;
    const MVRoleKeyList rows = MVRoutingMatrixNamespaceRoleKeysForSourceRoleKeys({"L", "R", "C", "LFE", "LS", "RS"},
        MVStoredPreferredMultichannelLayoutIdentifier(), MVStoredPreferredMultichannelOrderingStandardIdentifier(),
        &namespaceIdentifier);
    ASSERT_EQ(rows.size(), 6u);
    ASSERT_FALSE(namespaceIdentifier.empty());
    const MVMultichannelRoutingMatrix original
        = {{"L", {1}}, {"R", {2}}, {"C", {3}}, {"LFE", {4}}, {"LS", {5}}, {"RS", {6, 2}}};
    ASSERT_TRUE(MVSetStoredMultichannelRoutingMatrixForDeviceUID(
        device->uid(), namespaceIdentifier, MVValueFromMultichannelRoutingMatrix(original)));

    // The window: panel background, the matrix read back from the store, a slider at 0.5.
    const auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    QWidget window;
    window.setAutoFillBackground(true);
    auto* view = new MVOutputMatrixView(&window);
    const MVThemeColor panel = view->drawingPalette().panelBackground;
    QPalette colours = window.palette();
    colours.setColor(QPalette::Window, opaque(panel));
    window.setPalette(colours);
    view->setInterfaceClock(clock);
    std::vector<std::string> columnLabels;
    for (const MVPlaybackOutputChannel& channel : device->channels()) {
        columnLabels.push_back(channel.displayName());
    }
    std::vector<std::string> rowLabels;
    for (const std::string& key : rows) {
        rowLabels.push_back(MVDisplayNameForMultichannelRoleKey(key));
    }
    view->setRowRoleKeys(rows);
    view->setRowLabels(rowLabels);
    view->setColumnLabels(columnLabels);
    const std::optional<MVMultichannelRoutingMatrix> stored
        = MVStoredMultichannelRoutingMatrixForDeviceUID(device->uid(), namespaceIdentifier);
    ASSERT_TRUE(stored.has_value());
    view->setRoutingMatrix(*stored);
    // Levels as the player reports them: L at −20 dB, R at full scale.
    view->setRowMeterLevelsByRoleKey(std::map<std::string, float>{{"L", 0.1f}, {"R", 1.0f}});
    view->setGeometry(QRect(QPoint(20, 20), view->sizeHint()));
    auto delegate = std::make_shared<StoringDelegate>();
    delegate->deviceUID = device->uid();
    delegate->namespaceIdentifier = namespaceIdentifier;
    view->setDelegate(delegate);

    auto* slider = new MVAccentSlider(&window);
    slider->setGeometry(20, view->geometry().bottom() + 20, 218, 22);
    slider->setDoubleValue(0.5);

    window.resize(std::max(view->width(), 238) + 40, slider->geometry().bottom() + 20);
    window.move(60, 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const MVOutputMatrixPalette palette = view->drawingPalette();
    const QColor routed = opaque(palette.routedOpaqueFill);
    const QColor base = opaque(palette.baseFill);
    ASSERT_FALSE(near(routed, base, 10));
    const MVOutputMatrixLayout layout = view->matrixLayout();
    const auto cellCentre = [&](size_t row, size_t column) {
        return window.pos() + view->pos() + layout.cellRect(row, column).center().toPoint();
    };
    // Every cell's centre: the routed fill exactly where the matrix routes, the base elsewhere.
    const auto checkCells = [&](const QImage& screen, const MVMultichannelRoutingMatrix& matrix, const char* when) {
        int mismatches = 0;
        for (size_t row = 0; row < rows.size(); ++row) {
            const auto entry = matrix.find(rows[row]);
            for (size_t column = 0; column < 6; ++column) {
                const bool isRouted = entry != matrix.end()
                    && std::find(entry->second.begin(), entry->second.end(), int64_t(column + 1))
                        != entry->second.end();
                const QColor pixel = screen.pixelColor(cellCentre(row, column));
                if (!near(pixel, isRouted ? routed : base, 1)) {
                    ++mismatches;
                    ADD_FAILURE() << when << ": " << rows[row] << " channel " << column + 1 << " shows "
                                  << describe(pixel) << ", expected " << describe(isRouted ? routed : base);
                }
            }
        }
        return mismatches;
    };
    const size_t rsRow = size_t(std::find(rows.begin(), rows.end(), "RS") - rows.begin());
    const size_t cRow = size_t(std::find(rows.begin(), rows.end(), "C") - rows.begin());
    ASSERT_LT(rsRow, rows.size());
    ASSERT_LT(cRow, rows.size());

    QImage screen
        = grabScreenWhen([&](const QImage& image) { return near(image.pixelColor(cellCentre(rsRow, 5)), routed, 1); });
    const fs::path folder = MVTest::screenshotFolder();
    screen.copy(QRect(window.pos(), window.size()))
        .save(QString::fromStdString((folder / "output-matrix-stored.png").string()));
    EXPECT_EQ(checkCells(screen, *stored, "as stored"), 0);

    // Meter bars along a line below the label text: two thirds of the 44-point meter for L, all
    // of it for R, none for C.
    const QColor meter = opaque(MVOutputMatrixCompositeColorOverColor(palette.meter, panel));
    const auto meterPixels = [&](const std::string& role) {
        const size_t row = size_t(std::find(rows.begin(), rows.end(), role) - rows.begin());
        const QRectF label = layout.rowLabelRect(row);
        const QPoint origin = window.pos() + view->pos();
        int count = 0;
        for (int x = int(label.left()) + 1; x < int(label.right()) - 1; ++x) {
            count += near(screen.pixelColor(origin.x() + x, origin.y() + int(label.bottom()) - 3), meter, 2) ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(meterPixels("L"), 29);
    EXPECT_EQ(meterPixels("R"), 44);
    EXPECT_EQ(meterPixels("C"), 0);

    // The slider: accent fill from the track's start to the knob, the bare track after it.
    const QColor accent = opaque(MVThemeManager::sharedManager().accentProgressColor());
    const QRectF track = slider->trackRect();
    const QRectF knob = slider->knobRect();
    const QPoint sliderOrigin = window.pos() + slider->pos();
    const int lineY = sliderOrigin.y() + int(track.center().y());
    int filled = 0;
    // (The knob's shadow reaches about 3 points beyond its edge.)
    for (int x = int(track.left()) + 3; x < int(knob.left()) - 4; ++x) {
        filled += near(screen.pixelColor(sliderOrigin.x() + x, lineY), accent, 2) ? 1 : 0;
    }
    EXPECT_EQ(filled, int(knob.left()) - 4 - (int(track.left()) + 3)) << "accent " << describe(accent);
    int filledAfterKnob = 0;
    for (int x = int(knob.right()) + 3; x < int(track.right()) - 3; ++x) {
        filledAfterKnob += near(screen.pixelColor(sliderOrigin.x() + x, lineY), accent, 12) ? 1 : 0;
    }
    EXPECT_EQ(filledAfterKnob, 0);
    // The knob itself is white.
    EXPECT_TRUE(near(screen.pixelColor(sliderOrigin + knob.center().toPoint()), QColor(255, 255, 255), 8))
        << describe(screen.pixelColor(sliderOrigin + knob.center().toPoint()));

    // A plain click on the routed RS / channel 2 cell removes it; a Shift-click on C / channel 1
    // adds that channel. After 0.4 s the animation is over; the store holds what the view shows.
    QTest::mouseClick(view, Qt::LeftButton, {}, layout.cellRect(rsRow, 1).center().toPoint());
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, layout.cellRect(cRow, 0).center().toPoint());
    QTest::mouseMove(view, QPoint(2, 2)); // off the cells: no hover tint
    clock->advance(0.4);
    EXPECT_FALSE(view->hasSelectionAnimationTimer());
    EXPECT_EQ(delegate->writes, 2);
    const std::optional<MVMultichannelRoutingMatrix> reread
        = MVStoredMultichannelRoutingMatrixForDeviceUID(device->uid(), namespaceIdentifier);
    ASSERT_TRUE(reread.has_value());
    MVMultichannelRoutingMatrix expected = original;
    expected["RS"] = {6};
    expected["C"] = {3, 1};
    EXPECT_EQ(*reread, expected);

    screen = grabScreenWhen([&](const QImage& image) {
        return near(image.pixelColor(cellCentre(rsRow, 1)), base, 1)
            && near(image.pixelColor(cellCentre(cRow, 0)), routed, 1);
    });
    screen.copy(QRect(window.pos(), window.size()))
        .save(QString::fromStdString((folder / "output-matrix-edited.png").string()));
    EXPECT_EQ(checkCells(screen, *reread, "after the clicks"), 0);

    // Disabled: the muted palette, the meters still drawn (at alpha 0.62), and no hover.
    QTest::mouseMove(view, layout.cellRect(0, 3).center().toPoint());
    view->setEnabled(false);
    const MVOutputMatrixPalette muted = view->drawingPalette();
    const QColor mutedRouted = opaque(muted.routedOpaqueFill);
    ASSERT_FALSE(near(mutedRouted, routed, 10));
    screen = grabScreenWhen(
        [&](const QImage& image) { return near(image.pixelColor(cellCentre(rsRow, 5)), mutedRouted, 1); });
    screen.copy(QRect(window.pos(), window.size()))
        .save(QString::fromStdString((folder / "output-matrix-disabled.png").string()));
    EXPECT_TRUE(near(screen.pixelColor(cellCentre(rsRow, 5)), mutedRouted, 1));
    EXPECT_TRUE(near(screen.pixelColor(cellCentre(0, 3)), opaque(muted.baseFill), 1))
        << describe(screen.pixelColor(cellCentre(0, 3)));
    const size_t rRow = size_t(std::find(rows.begin(), rows.end(), "R") - rows.begin());
    const QRectF rLabel = layout.rowLabelRect(rRow);
    const QPoint meterPoint = window.pos() + view->pos() + QPoint(int(rLabel.left()) + 30, int(rLabel.bottom()) - 3);
    EXPECT_TRUE(
        near(screen.pixelColor(meterPoint), opaque(MVOutputMatrixCompositeColorOverColor(muted.meter, panel)), 2))
        << describe(screen.pixelColor(meterPoint));
}

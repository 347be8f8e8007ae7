// The waveform strip in a real window on an X server (Xvfb), grabbed from the screen and measured.
// A 60-second stereo file is generated and analysed for real: the left channel rises linearly
// from silence to full scale, the right is at full scale for 30 seconds and then silent. The
// test re-runs itself under Xvfb with the xcb platform.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "analysis/waveform/MVWaveformAnalyzer.h"
#include "services/MVThemeManager.h"
#include "support/MVTestSupport.h"
#include "ui/MVScreenUpToDate.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVWaveformView.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSampleRate = 8000;
constexpr int kSeconds = 60;

QImage grabScreenWhen(const std::function<bool(const QImage&)>& ready)
{
    return MVTest::grabScreenWhen(ready);
}

int colourDistance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

} // namespace

TEST(MVWaveformScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVWaveformScreenshot.DISABLED_OnX11", "2000x300x24"));
}

TEST(MVWaveformScreenshot, DISABLED_OnX11)
{
    MVTest::uiTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");

    // Every other sample flips sign, so each slice's peak is the envelope itself.
    fs::path folder = MVTest::makeTemporaryDirectory("morvane-waveform-shot");
    fs::path file = folder / "ramp.wav";
    const size_t frames = static_cast<size_t>(kSampleRate) * kSeconds;
    std::vector<float> interleaved(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        float sign = (i % 2 == 0) ? 1.0f : -1.0f;
        double t = static_cast<double>(i) / kSampleRate;
        interleaved[2 * i] = sign * static_cast<float>(t / kSeconds);
        interleaved[2 * i + 1] = t < 30 ? sign : 0.0f;
    }
    MVTest::writeWavFile(file, interleaved, 2, kSampleRate, true);
    MVError error;
    MVWaveformSamples samples = MVWaveformAnalyzer::waveformSamplesForURL(
        MVURL::fileURLWithPath(file.string()), 4096, MVWaveformChannelLayoutStereo, MVNotFound, {}, {}, &error);
    ASSERT_TRUE(samples) << error.localizedDescription;
    ASSERT_EQ(samples->size(), 8192u);

    QWidget window;
    window.setAutoFillBackground(true);
    QPalette colours = window.palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::black);
    window.setPalette(colours);
    auto* view = new MVWaveformView(&window);
    view->setGeometry(0, 0, 1920, 200);
    view->setWaveformChannelLayout(1);
    view->setWaveformSamples(samples);
    view->setLoadingProgress(1);
    view->setMediaDuration(kSeconds);
    view->setEnabled(true);
    view->setProgress(0.25);
    window.resize(1920, 200);
    window.move(0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const MVThemeColor accentTheme = MVThemeManager::sharedManager().accentWaveformColor();
    const QColor accent = QColor::fromRgbF(float(accentTheme.red), float(accentTheme.green), float(accentTheme.blue));
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    // The lower band (right channel) centre: y 101 + 48.5.
    const int lowerCentre = origin.y() + 149;
    const QImage screen = grabScreenWhen([&](const QImage& image) {
        return colourDistance(image.pixelColor(origin.x() + 100, lowerCentre), accent) <= 3;
    });
    fs::create_directories(fs::path(MORVANE_BINARY_DIR) / "screenshots");
    screen.save(QString::fromStdString((fs::path(MORVANE_BINARY_DIR) / "screenshots" / "waveform.png").string()));

    // Exactly floor(1916 × 0.25) = 479 columns in the played colour.
    int played = 0;
    for (int x = 0; x < 1920; ++x) {
        if (colourDistance(screen.pixelColor(origin.x() + x, lowerCentre), accent) <= 3) {
            ++played;
        }
    }
    EXPECT_EQ(played, 479);

    // Per column, the drawn half height of each band against the envelope; the background is
    // white, so any darker pixel is drawn.
    auto drawnRows = [&](int x, int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y) {
            if (colourDistance(screen.pixelColor(origin.x() + x, origin.y() + y), Qt::white) > 12) {
                ++count;
            }
        }
        return count;
    };
    int worstLeft = 0;
    int worstSilent = 0;
    for (int x = 10; x < 1910; x += 7) {
        double t = static_cast<double>(x - 2) / 1916 * kSeconds;
        double envelope = t / kSeconds;
        double halfHeight = drawnRows(x, 2, 99) / 2.0;
        double deviation = std::abs(halfHeight - 47.5 * envelope);
        worstLeft = std::max(worstLeft, static_cast<int>(std::ceil(deviation)));
        EXPECT_LE(deviation, 2.0) << "left at column " << x;
        int right = drawnRows(x, 101, 198);
        if (t > 30.5) {
            worstSilent = std::max(worstSilent, right);
            EXPECT_LE(right, 2) << "right after 30 s at column " << x;
        } else if (t < 29.5) {
            EXPECT_NEAR(right / 2.0, 47.5, 2.0) << "right before 30 s at column " << x;
        }
    }
    RecordProperty("worstLeftDeviation", worstLeft);
    RecordProperty("worstSilentRows", worstSilent);
    fs::remove_all(folder);
}

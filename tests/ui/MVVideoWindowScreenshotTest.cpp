// The video window on an X server (Xvfb), playing a generated solid blue video with sound,
// grabbed from the screen and measured: the picture's place, the bands over it while they
// show, the title's glyphs, and the bands gone after the pointer rests. The test re-runs
// itself under Xvfb with the xcb platform.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/MVDispatch.h"
#include "playback/MVAudioPlayer.h"
#include "playback/MVVideoTestMedia.h"
#include "support/MVTestSupport.h"
#include "ui/MVScreenUpToDate.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/MVUITestApplication.h"
#include "ui/video/MVVideoOverlayBand.h"
#include "ui/video/MVVideoWindow.h"
#include "ui/video/MVVideoWindowController.h"

namespace fs = std::filesystem;

namespace {

// Qt's events and the program's main queue, both, until the condition holds.
bool pumpUntil(const std::function<bool()>& condition, double seconds = 20)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        if (MVRunMainQueueUntil(condition, 0.005)) {
            return true;
        }
    }
    return condition();
}

// The screen once `ready` holds for it (the picture arrives from the player's own threads).
QImage grabWhen(const std::function<bool(const QImage&)>& ready)
{
    QImage screen;
    pumpUntil([&] {
        screen = MVTest::grabUpToDateScreen();
        return ready(screen);
    });
    return screen;
}

// Pure blue through H.264 and back: (0, 15, 255) with swscale, so within 10 of (0, 15, 255).
bool isBlue(const QColor& colour)
{
    return colour.red() <= 10 && std::abs(colour.green() - 15) <= 10 && colour.blue() >= 245;
}

int brightness(const QColor& colour)
{
    return colour.red() + colour.green() + colour.blue();
}

void save(const QImage& image, const char* name)
{
    const fs::path folder = fs::path(MORVANE_BINARY_DIR) / "screenshots";
    fs::create_directories(folder);
    image.save(QString::fromStdString((folder / name).string()));
}

} // namespace

TEST(MVVideoWindowScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVVideoWindowScreenshot.DISABLED_OnX11"));
}

TEST(MVVideoWindowScreenshot, DISABLED_OnX11)
{
    MVTest::uiTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");

    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-video-shot");
    const fs::path file = folder / "测试视频.mp4";
    MVVideoTest::runFFmpeg({"-f", "lavfi", "-i", "color=c=0x0000FF:size=1920x1080:rate=25:duration=20", "-f", "lavfi",
        "-i", "sine=frequency=440:sample_rate=44100:duration=20", "-c:v", "libx264", "-pix_fmt", "yuv444p", "-g", "25",
        "-c:a", "aac", "-shortest", file.string()});
    auto player = MVAudioPlayer::create();
    MVError error;
    ASSERT_TRUE(player->openURL(MVURL::fileURLWithPath(file.string()), &error)) << error.localizedDescription;

    // The main window shows the video window once the file's picture is known.
    ASSERT_TRUE(pumpUntil([&] { return player->currentVideoSessionSnapshot() != nullptr; }));
    // The bands' delays and fades run on a clock the test steps.
    auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    MVVideoWindowController::Options options;
    options.clock = clock;
    auto controller = std::make_unique<MVVideoWindowController>(player, options);
    controller->showVideoWindow();
    player->play();
    // As the main window does after each state report.
    controller->refreshFromAudioPlayer();
    MVVideoWindow* window = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->size(), QSize(960, 540));

    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const QPoint centre = origin + QPoint(480, 270);
    // Just after showing (or, when the first frame is slow to come, just after the pointer
    // moved): the bands lie over the picture.
    grabWhen([&](const QImage& image) { return isBlue(image.pixelColor(centre)); });
    controller->handleVideoWindowMouseActivity();
    clock->advance(0.3);
    const QImage shown = grabWhen([&](const QImage& image) { return isBlue(image.pixelColor(centre)); });
    save(shown, "video-window-bands.png");
    ASSERT_TRUE(isBlue(shown.pixelColor(centre))) << shown.pixelColor(centre).name().toStdString();
    const QColor picture = shown.pixelColor(centre);
    for (const int y : {5, 25, 540 - 45, 540 - 5}) {
        const QColor band = shown.pixelColor(origin + QPoint(700, y));
        EXPECT_LT(brightness(band), brightness(picture) - 40) << "y " << y << " " << band.name().toStdString();
    }

    // The title: four glyphs of ink, each different from the others (no missing-glyph boxes).
    QLabel* title = controller->windowTitleLabel();
    ASSERT_EQ(title->text().toStdString().rfind("测试视频", 0), 0u) << title->text().toStdString();
    const QRect titleRect(title->mapToGlobal(QPoint(0, 0)), title->size());
    std::vector<int> inkColumns;
    for (int x = titleRect.left(); x <= titleRect.right(); ++x) {
        for (int y = titleRect.top(); y <= titleRect.bottom(); ++y) {
            if (brightness(shown.pixelColor(x, y)) > 500) {
                inkColumns.push_back(x);
                break;
            }
        }
    }
    ASSERT_FALSE(inkColumns.empty());
    const int inkLeft = inkColumns.front();
    // The four characters come first; the file name may go on with its extension.
    const int glyphWidth = QFontMetrics(title->font()).horizontalAdvance(QString::fromUtf8("测试视频")) / 4;
    ASSERT_GT(glyphWidth, 8);
    std::set<std::vector<bool>> glyphs;
    for (int g = 0; g < 4; ++g) {
        std::vector<bool> cells;
        for (int x = inkLeft + g * glyphWidth; x < inkLeft + (g + 1) * glyphWidth; ++x) {
            for (int y = titleRect.top(); y <= titleRect.bottom(); ++y) {
                cells.push_back(brightness(shown.pixelColor(x, y)) > 500);
            }
        }
        glyphs.insert(cells);
    }
    EXPECT_EQ(glyphs.size(), 4u);

    // The elapsed time in white.
    QLabel* elapsed = controller->currentTimeLabel();
    const QRect elapsedRect(elapsed->mapToGlobal(QPoint(0, 0)), elapsed->size());
    int white = 0;
    for (int x = elapsedRect.left(); x <= elapsedRect.right(); ++x) {
        for (int y = elapsedRect.top(); y <= elapsedRect.bottom(); ++y) {
            white += brightness(shown.pixelColor(x, y)) > 600;
        }
    }
    EXPECT_GT(white, 30);

    // Two seconds without the pointer: the bands are gone, the picture shows there again.
    clock->advance(2.0);
    const QImage rested
        = grabWhen([&](const QImage& image) { return isBlue(image.pixelColor(origin + QPoint(700, 5))); });
    save(rested, "video-window-rested.png");
    for (const int y : {5, 25, 540 - 45, 540 - 5}) {
        EXPECT_TRUE(isBlue(rested.pixelColor(origin + QPoint(700, y)))) << "y " << y;
    }

    // A square window letterboxes the picture.
    window->resize(800, 800);
    const QPoint squareOrigin = window->mapToGlobal(QPoint(0, 0));
    const QImage square = grabWhen([&](const QImage& image) {
        return isBlue(image.pixelColor(squareOrigin + QPoint(400, 180)))
            && brightness(image.pixelColor(squareOrigin + QPoint(400, 170))) < 30;
    });
    save(square, "video-window-square.png");
    for (const int y : {170, 630}) {
        EXPECT_LT(brightness(square.pixelColor(squareOrigin + QPoint(400, y))), 30) << "y " << y;
    }
    for (const int y : {180, 620}) {
        EXPECT_TRUE(isBlue(square.pixelColor(squareOrigin + QPoint(400, y)))) << "y " << y;
    }

    controller.reset();
    bool done = false;
    player->shutdownWithCompletion([&done] { done = true; });
    EXPECT_TRUE(pumpUntil([&] { return done; }));
}

// Subtitles on screen (Xvfb): a generated blue video "测试视频.mp4" with its sidecar
// "测试视频.srt" plays from the main window; the subtitle window shows the cue on its dark panel,
// on one line inside its text area, every character drawn, and no text falls on the video
// window's picture. In the default language (Chinese) and in English; measured on grabs of the
// screen, which are kept for a person to look at.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/MVSettledScreen.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/subtitles/MVMainWindowSubtitlePresenter.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/video/MVSubtitleDisplayView.h"
#include "ui/video/MVSubtitleWindowController.h"
#include "ui/video/MVVideoOverlayBand.h"
#include "ui/video/MVVideoView.h"
#include "ui/video/MVVideoWindow.h"
#include "ui/video/MVVideoWindowController.h"

namespace fs = std::filesystem;

namespace {

// Runs the real main window in a nested X server and judges the result by pixels. The first test
// only starts the second one under Xvfb; the second makes the media, then for each language stores
// a one-track playlist, builds a controller on it, plays, pauses, moves the windows apart and
// takes one grab for all measurements. Nothing may move or change between the grab and the
// geometry read from the widgets. The ten different characters of the cue are part of the
// measuring: font size, ink width and glyph cells all count on ten.
const char* const kCue = "明天早上八点在车站见";

QImage grabScreen()
{
    return MVTest::grabSettledScreen();
}

int brightness(const QColor& colour)
{
    return colour.red() + colour.green() + colour.blue();
}

// Brightness runs from 0 to 765. The video's pure blue sums to 255 and a panel pixel stays below
// 120, so neither counts as text, while white text (765) does; a grey edge pixel of 150 per
// channel (450) does not.
bool isInk(const QColor& colour)
{
    return brightness(colour) > 450;
}

// The result indexes pixels of the screen grab directly, so it relies on one widget unit being one
// screen pixel.
QRect globalRect(QWidget* view, const QRectF& local)
{
    return QRect(view->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
}

} // namespace

TEST(MVMainWindowSubtitlePresenterScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb") || !MVTest::haveProgram("ffmpeg")) {
        GTEST_SKIP() << "Xvfb or ffmpeg is not installed";
    }
    // The DISABLED_ prefix keeps the inner test out of ordinary runs, where no X server is
    // promised. The name here has to follow any renaming of that test.
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVMainWindowSubtitlePresenterScreenshot.DISABLED_OnX11"));
}

TEST(MVMainWindowSubtitlePresenterScreenshot, DISABLED_OnX11)
{
    MVTest::appTestApplication();
    // Any other platform plugin would leave no X screen to measure, so the test stops here.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-subtitle-shot");
    const fs::path video = folder / "测试视频.mp4";
    // Eight seconds outlast the five-second cue, and the flat blue gives the picture a known
    // colour to compare with at the end.
    const MVTest::ProcessResult made = MVTest::runProcess({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi",
        "-i", "color=c=0x0000FF:size=640x360:rate=25:duration=8", "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=44100:duration=8", "-c:v", "libx264", "-pix_fmt", "yuv444p", "-c:a", "aac",
        "-shortest", video.string()});
    ASSERT_EQ(made.exitCode, 0) << made.standardError;
    // The sidecar shares the video's base name, which is how the track finds it; nothing is bound
    // by hand.
    MVTest::writeFileText(folder / "测试视频.srt", std::string("1\n00:00:00,000 --> 00:00:05,000\n") + kCue + "\n");

    for (int64_t language : {MVAppLanguageSimplifiedChinese, MVAppLanguageEnglish}) {
        // Set before the controller is built, so its windows come up in this language.
        MVSetStoredAppLanguage(language);
        const std::string tag = language == MVAppLanguageEnglish ? "en" : "zh";
        const MVURL store = MVURL::fileURLWithPath((folder / ("playlists-" + tag + ".plist")).string());
        std::vector<MVPlaylistPtr> stored{
            std::make_shared<MVPlaylist>("list", "List", false, MVPlaylistPlaybackModeSequential,
                std::vector<MVPlaylistItemPtr>{MVPlaylistItem::createWithFileURL(
                    MVURL::fileURLWithPath(video.string()), "测试视频", 8, true, std::nullopt)})};
        // The controller is given only the store's URL, so the playlist must be on disk before it
        // is made.
        ASSERT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        auto controller = MVMakeMainWindowController(options);
        controller->showWindowAndActivate();
        controller->window()->move(200, 120);
        // Main-queue work runs while the predicate is polled; a plain sleep would hold up the very
        // work being waited for.
        const auto waitFor = [](const std::function<bool()>& predicate, int milliseconds = 10000) {
            return MVWaitForDrainingMainQueue(predicate, milliseconds);
        };
        // Track 0 of playlist 1: the stored list comes after the Temporary playlist at index 0.
        controller->presenters().playback.playTrackAtIndex(0, 1, true);
        // The null checks come first because neither window controller need exist yet when polling
        // starts.
        ASSERT_TRUE(waitFor([&] {
            return controller->presenters().video.videoWindowController() != nullptr
                && controller->presenters().subtitles.subtitleWindowController() != nullptr
                && controller->presenters().video.videoWindowController()->window()->isVisible()
                && controller->presenters().subtitles.subtitleWindowController()->window()->isVisible()
                && controller->presenters().subtitles.subtitleWindowController()->displayView()->subtitleText()
                == QString::fromUtf8(kCue);
        })) << tag;
        // Paused inside the cue, so the picture holds still.
        controller->presenters().playback.togglePlayback();
        ASSERT_TRUE(waitFor([&] { return controller->player()->state() == MVAudioPlayerStatePaused; })) << tag;
        QWidget* videoWindow = controller->presenters().video.videoWindowController()->window();
        QWidget* subtitleWindow = controller->presenters().subtitles.subtitleWindowController()->window();
        // A grab shows only what lies on top, so the windows are moved apart. The subtitle window
        // then reaches to about x 760 and y 780, which the screen must have room for.
        videoWindow->move(20, 10);
        subtitleWindow->move(40, 600);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(subtitleWindow));
        EXPECT_EQ(subtitleWindow->size(), QSize(720, 180));
        // Through the bands' fade-out, so the picture shows whole.
        ASSERT_TRUE(waitFor([&] {
            // all_of is true for an empty list, so without the isEmpty check the wait would end
            // before any band was found.
            const QList<MVVideoOverlayBand*> bands = videoWindow->findChildren<MVVideoOverlayBand*>();
            return !bands.isEmpty() && std::all_of(bands.begin(), bands.end(), [](const MVVideoOverlayBand* band) {
                return band->overlayAlpha() == 0;
            });
        })) << tag;
        const QImage screen = grabScreen();
        // Saved before the measurements, so a failed one still leaves its picture.
        screen.save(QString::fromStdString((MVTest::screenshotFolder() / ("subtitles-" + tag + ".png")).string()));

        MVSubtitleDisplayView* display = controller->presenters().subtitles.subtitleWindowController()->displayView();
        const QRect panel = globalRect(display, display->rect());
        const QRect area = globalRect(display, display->resolvedTextContentRect());
        // 48 less than the window's 720 in width and 28 less than its 180 in height.
        EXPECT_EQ(area.size(), QSize(672, 152)) << tag;
        // The panel is dark where there is no text.
        for (const QPoint& probe : {QPoint(panel.left() + 12, panel.center().y()),
                 QPoint(panel.right() - 12, panel.center().y()), QPoint(panel.center().x(), area.top() + 4)}) {
            const QColor colour = screen.pixelColor(probe);
            EXPECT_TRUE(colour.red() < 40 && colour.green() < 40 && colour.blue() < 40)
                << tag << " " << colour.name().toStdString();
        }
        // The ink: inside the area, on one line, at least nine ems wide.
        QRect ink;
        // The top 30 rows and a 4-pixel rim are left out, since anything bright there would
        // stretch the ink rectangle. The scan still goes beyond the text area, so text spilling
        // out of it is noticed below.
        for (int y = panel.top() + 30; y <= panel.bottom() - 4; ++y) {
            for (int x = panel.left() + 4; x <= panel.right() - 4; ++x) {
                if (isInk(screen.pixelColor(x, y))) {
                    ink = ink.isNull() ? QRect(x, y, 1, 1) : ink.united(QRect(x, y, 1, 1));
                }
            }
        }
        ASSERT_FALSE(ink.isNull()) << tag;
        // pixelSize() is -1 for a font sized in points; the point size is used then.
        const double em = display->resolvedFont().pixelSize() > 0 ? display->resolvedFont().pixelSize()
                                                                  : display->resolvedFont().pointSizeF();
        // Ten full-width characters in 672 pixels leave 67.2 each: at 67 they take 670, at 68 they
        // would need 680.
        EXPECT_NEAR(em, 67, 1) << tag;
        EXPECT_TRUE(area.contains(ink)) << tag;
        // About 87 pixels at an em of 67; a second line would add roughly another em.
        EXPECT_LT(ink.height(), 1.3 * em) << tag;
        // Nine ems, 603 pixels, and not ten, because the blank margins of the first and last
        // characters are not ink.
        EXPECT_GE(ink.width(), 9 * em) << tag << " ink " << ink.width();
        // Ten different characters: ten cells of the ink's width with ten different patterns.
        std::set<std::vector<bool>> glyphs;
        for (int g = 0; g < 10; ++g) {
            std::vector<bool> cells;
            // Multiplying before dividing leaves no gap between cells: an ink width of 655 gives
            // columns 0 to 64, then 65 to 130, and the last cell ends exactly at 655.
            for (int x = ink.left() + g * ink.width() / 10; x < ink.left() + (g + 1) * ink.width() / 10; ++x) {
                for (int y = ink.top(); y <= ink.bottom(); ++y) {
                    cells.push_back(isInk(screen.pixelColor(x, y)));
                }
            }
            // Equal patterns are kept once, so a count below ten means two cells looked the same.
            glyphs.insert(cells);
        }
        EXPECT_EQ(glyphs.size(), 10u) << tag;

        // The video's picture holds only its blue.
        QWidget* picture = controller->presenters().video.videoWindowController()->videoView();
        // Insets of 40 at the sides and 60 at top and bottom keep the window's edges out of the
        // count.
        const QRect pictureRect = globalRect(picture, picture->rect().adjusted(40, 60, -40, -60));
        int textInk = 0;
        int blue = 0;
        for (int y = pictureRect.top(); y <= pictureRect.bottom(); y += 2) {
            for (int x = pictureRect.left(); x <= pictureRect.right(); x += 2) {
                const QColor colour = screen.pixelColor(x, y);
                textInk += isInk(colour) ? 1 : 0;
                // Some tolerance, as the blue has been through YUV encoding and back.
                blue += colour.blue() >= 230 && colour.red() <= 20 ? 1 : 0;
            }
        }
        EXPECT_EQ(textInk, 0) << tag;
        // Steps of 2 both ways sample a quarter of the pixels, and 95 percent of those must be
        // blue: 560 by 240 gives 33600 samples, of which more than 31920 must match.
        EXPECT_GT(blue, pictureRect.width() * pictureRect.height() / 4 * 95 / 100) << tag;

        // The old controller and its queued work are finished before the next language is set and
        // a new one is built.
        controller.reset();
        MVDrainMainQueue();
    }
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

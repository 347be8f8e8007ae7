// The Audio page of the settings window the application opens, measured on a real X server in
// the default language while the main window's player plays a generated 5.1 file (each channel
// at its own level) on the six-channel null device, with L [1], R [2], C [3], LFE [4], LS [5],
// RS [6, 2] stored: every cell centre shows the routed fill exactly where that matrix routes, the
// meter bars show the levels the player measures (louder channels longer, the silent LFE none),
// the decoder row names the FFmpeg that runs, its Chinese drawn as distinct glyphs; locked
// again, the matrix area is dimmed. The test re-runs itself under Xvfb with the xcb platform.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVAppDelegate.h"
#include "foundation/MVLocalization.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "platform/MVDispatch.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/controls/MVOutputMatrixGeometry.h"
#include "ui/controls/MVOutputMatrixView.h"
#include "ui/settings/MVSettingsAudioPage.h"
#include "ui/settings/MVSettingsAudioPageController.h"
#include "ui/settings/MVSettingsViews.h"
#include "ui/settings/MVSettingsWindowController.h"

namespace fs = std::filesystem;

namespace {

QColor opaque(const MVThemeColor& color)
{
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue));
}

int distance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Grabs until `ready` holds for the picture (the X server draws asynchronously); the last grab
// when it never does within ten seconds.
QImage grabScreenWhen(const std::function<bool(const QImage&)>& ready)
{
    QImage screen;
    (void)QTest::qWaitFor(
        [&] {
            QCoreApplication::processEvents();
            MVDrainMainQueue();
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return ready(screen);
        },
        10000);
    return screen;
}

// Whether the label's text has reached the screen: pixels of its area far from its background.
bool labelIsDrawn(const QImage& image, const QLabel* label)
{
    const QPoint origin = label->mapToGlobal(QPoint(0, 0));
    const QColor background = image.pixelColor(origin.x() + label->width() - 2, origin.y() + 1);
    int ink = 0;
    for (int y = origin.y(); y < origin.y() + label->height(); ++y) {
        for (int x = origin.x(); x < origin.x() + label->width(); ++x) {
            ink += distance(image.pixelColor(x, y), background) > 90 ? 1 : 0;
        }
    }
    return ink > 20;
}

void save(const QImage& image, const QWidget* window, const std::string& name)
{
    image.copy(QRect(window->pos(), window->frameGeometry().size()))
        .save(QString::fromStdString((MVTest::screenshotFolder() / name).string()));
}

// Each character drawn as its own glyph: every character cell has ink and the cells differ.
void expectDistinctGlyphs(const QImage& image, const QLabel* label, int characters)
{
    const QPoint origin = label->mapToGlobal(QPoint(0, 0));
    const QColor background = image.pixelColor(origin.x() + label->width() - 2, origin.y() + 1);
    const QFontMetrics metrics(label->font());
    std::set<std::vector<bool>> cells;
    int x = origin.x();
    for (int index = 0; index < characters; ++index) {
        const int advance = metrics.horizontalAdvance(label->text().at(index));
        std::vector<bool> cell;
        for (int y = origin.y(); y < origin.y() + label->height(); ++y) {
            for (int dx = 0; dx < advance - 1; ++dx) {
                cell.push_back(distance(image.pixelColor(x + dx, y), background) > 90);
            }
        }
        EXPECT_GT(std::count(cell.begin(), cell.end(), true), 0) << index;
        cells.insert(cell);
        x += advance;
    }
    EXPECT_EQ(cells.size(), static_cast<size_t>(characters));
}

// The version the installed ffmpeg program reports ("ffmpeg version 5.1.6-0+deb12u1 …"): the
// same FFmpeg release as the libraries the player decodes with.
std::string ffmpegProgramVersion()
{
    const MVTest::ProcessResult result = MVTest::runProcess({"ffmpeg", "-hide_banner", "-version"});
    std::istringstream words(result.standardOutput);
    std::string ffmpeg;
    std::string version;
    std::string number;
    words >> ffmpeg >> version >> number;
    return number;
}

} // namespace

TEST(MVAppDelegateSettingsAudioScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb") || !MVTest::haveProgram("ffmpeg")) {
        GTEST_SKIP() << "Xvfb or ffmpeg is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVAppDelegateSettingsAudioScreenshot.DISABLED_OnX11"));
}

TEST(MVAppDelegateSettingsAudioScreenshot, DISABLED_OnX11)
{
    // The null device's layout is read when the player starts.
    ::setenv("MORVANE_NULL_AUDIO_CHANNELS", "6", 1);
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_EQ(MVStoredAppLanguage(), MVAppLanguageSimplifiedChinese);

    // A 5.1 file whose channels play at different levels; the LFE is silent.
    const fs::path folder = MVTest::makeTemporaryDirectory("settings-audio-shot");
    const fs::path file = folder / "six.wav";
    const MVTest::ProcessResult made = MVTest::runProcess({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi",
        "-i", "sine=frequency=440:duration=30:sample_rate=48000", "-af",
        "pan=5.1|c0=0.9*c0|c1=0.1*c0|c2=0.3*c0|c3=0*c0|c4=0.5*c0|c5=0.5*c0", "-c:a", "pcm_s16le", file.string()});
    ASSERT_EQ(made.exitCode, 0) << made.standardError;

    // Unlocked, in the 5.1 routing namespace the matrix is stored under.
    MVSetStoredMultichannelOutputUnlocked(true);
    MVSetStoredPreferredMultichannelLayoutIdentifier("5.1");
    const MVMultichannelRoutingMatrix stored
        = {{"L", {1}}, {"R", {2}}, {"C", {3}}, {"LFE", {4}}, {"LS", {5}}, {"RS", {6, 2}}};

    MVAppDelegateOptions options;
    options.controllerOptions.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
    options.controllerOptions.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    options.controllerOptions.alertPresenter
        = [](const std::string& title, const std::string& details) { ADD_FAILURE() << title << ": " << details; };
    options.exitProcess = [](int) {};
    auto delegate = std::make_unique<MVAppDelegate>(options);
    delegate->ensureMainWindowController();
    MVMainWindowController& controller = *delegate->mainWindowController();
    const MVPlaybackOutputDevicePtr device = controller.core().currentPlaybackOutputDeviceSnapshot();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->channelCount(), 6u);
    MVSetStoredMultichannelRoutingMatrixForDeviceUID(
        device->uid(), "5.1", MVValueFromMultichannelRoutingMatrix(stored));

    delegate->handleIncomingAudioURLs({MVURL::fileURLWithPath(file.string())});
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] { return controller.core().currentAudioPlayerState() == MVAudioPlayerStatePlaying; }, 10000));
    ASSERT_NE(controller.core().currentMultichannelMatrixContext(), nullptr);
    EXPECT_EQ(controller.core().currentMultichannelMatrixContext()->layoutIdentifier(), "5.1");

    delegate->openPreferencesWindowSelectingAudio();
    MVSettingsWindowController* settings = delegate->settingsWindowController();
    ASSERT_NE(settings, nullptr);
    QWidget* window = settings->window();
    window->move(0, 0);
    window->resize(860, 760);
    window->raise();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    MVOutputMatrixView* matrix = nullptr;
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] {
            matrix = settings->audioPage().controls().multichannelMatrixView;
            return matrix != nullptr && matrix->rowRoleKeys().size() == 6
                && matrix->rowMeterLevelsByRoleKey().size() >= 5;
        },
        5000))
        << "rows " << (matrix ? matrix->rowRoleKeys().size() : 0) << " levels "
        << (matrix ? matrix->rowMeterLevelsByRoleKey().size() : 0) << " source levels "
        << controller.core().currentMultichannelSourceMeterLevelsByRoleKey().size();
    ASSERT_EQ(matrix->routingMatrix(), stored);
    const MVSettingsAudioPageControls& c = settings->audioPage().controls();

    // The top of the page: the decoder row names the FFmpeg that runs.
    const QImage top = grabScreenWhen([&](const QImage& image) { return labelIsDrawn(image, c.decodingVersionLabel); });
    save(top, window, "settings-audio-playing-top-zh.png");
    EXPECT_EQ(c.decodingVersionLabel->text().toStdString(), "解码：FFmpeg " + ffmpegProgramVersion());
    expectDistinctGlyphs(top, c.decodingVersionLabel, 3);

    // Down to the matrix: each cell centre is the routed fill exactly where the matrix routes.
    settings->contentScrollArea()->ensureWidgetVisible(c.multichannelMatrixScrollView, 0, 20);
    const MVOutputMatrixPalette palette = matrix->drawingPalette();
    const QColor routed = opaque(palette.routedOpaqueFill);
    const QColor base = opaque(palette.baseFill);
    ASSERT_GT(distance(routed, base), 10);
    const MVOutputMatrixLayout layout = matrix->matrixLayout();
    const auto centre = [&](size_t row, size_t column) {
        return matrix->mapToGlobal(layout.cellRect(row, column).center().toPoint());
    };
    const std::vector<std::string> rows = matrix->rowRoleKeys();
    ASSERT_EQ(matrix->columnLabels().size(), 6u);
    const QImage screen = grabScreenWhen(
        [&](const QImage& image) { return distance(image.pixelColor(centre(rows.size() - 1, 5)), routed) <= 1; });
    // The levels the view held when the screen was grabbed (the timer may tick in between).
    const MVOutputMatrixMeterLevels levels = matrix->rowMeterLevelsByRoleKey();
    save(screen, window, "settings-audio-playing-matrix-zh.png");
    for (size_t row = 0; row < rows.size(); ++row) {
        const auto entry = stored.find(rows[row]);
        ASSERT_NE(entry, stored.end()) << rows[row];
        for (size_t column = 0; column < 6; ++column) {
            const bool isRouted = std::count(entry->second.begin(), entry->second.end(), int64_t(column + 1)) > 0;
            EXPECT_LE(distance(screen.pixelColor(centre(row, column)), isRouted ? routed : base), 1)
                << rows[row] << " channel " << column + 1;
        }
    }

    // Meters, on a line near the row label's bottom (below the text): the bar is as long as the
    // player's level says, louder channels longer, the silent LFE empty.
    const QColor meterColour = opaque(MVOutputMatrixCompositeColorOverColor(palette.meter, palette.panelBackground));
    std::map<std::string, int> bars;
    for (size_t row = 0; row < rows.size(); ++row) {
        const QRectF label = layout.rowLabelRect(row);
        int count = 0;
        for (int x = int(label.left()) + 1; x < int(label.right()) - 1; ++x) {
            const QPoint point = matrix->mapToGlobal(QPoint(x, int(label.bottom()) - 3));
            count += distance(screen.pixelColor(point), meterColour) <= 2 ? 1 : 0;
        }
        bars[rows[row]] = count;
        const auto level = levels.find(MVOutputMatrixNormalizedRoleKey(rows[row]));
        const double expected
            = MVOutputMatrixMeterBarWidth(label.width() - 2, level != levels.end() ? level->second : 0.0);
        EXPECT_NEAR(count, expected, 4) << rows[row];
    }
    EXPECT_GT(bars["L"], 20);
    EXPECT_GT(bars["L"], bars["LS"]);
    EXPECT_GT(bars["LS"], bars["C"]);
    EXPECT_GT(bars["C"], bars["R"]);
    EXPECT_GT(bars["R"], 0);
    EXPECT_EQ(bars["LFE"], 0);
    EXPECT_NEAR(bars["LS"], bars["RS"], 4);

    // Locked again: the matrix area is dimmed (a routed cell is no longer the routed fill).
    MVSetStoredMultichannelOutputUnlocked(false);
    const QPoint cell = centre(0, 0);
    const QImage locked
        = grabScreenWhen([&](const QImage& image) { return distance(image.pixelColor(cell), routed) > 6; });
    save(locked, window, "settings-audio-playing-locked-zh.png");
    EXPECT_GT(distance(locked.pixelColor(cell), routed), 6);
    EXPECT_DOUBLE_EQ(settings->audioPage().controls().matrixViewportAlpha, 0.7);

    delegate.reset();
    MVDrainMainQueue();
    ::unsetenv("MORVANE_NULL_AUDIO_CHANNELS");
}

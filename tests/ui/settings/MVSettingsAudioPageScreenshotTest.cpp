// The Audio page measured on a real X server, in Chinese and in English: unlocked, the
// six-channel null device with a 5.1 source playing (levels from a fake main window) and a
// stored matrix: every cell centre shows the routed fill exactly where the matrix routes, the
// meters show their levels, the decoder row names the FFmpeg that runs and its Chinese is drawn
// as distinct glyphs; locked again, the matrix area is dimmed.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <set>

#include "foundation/MVLocalization.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "platform/MVDispatch.h"
#include "services/MVShortcutManager.h"
#include "support/MVTestSupport.h"
#include "ui/MVScreenUpToDate.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVCommitOnClickWindow.h"
#include "ui/controls/MVOutputMatrixView.h"
#include "ui/settings/MVSettingsAudioPageController.h"
#include "ui/settings/MVSettingsViews.h"
#include "ui/settings/MVSettingsWindowController.h"

namespace fs = std::filesystem;

namespace {

// Alpha is dropped because grabbed screen pixels have none to compare. A translucent colour must
// be blended with its background before it is passed in.
QColor opaque(const MVThemeColor& color)
{
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue));
}

// The result is the largest difference in a single channel, from 0 to 255: (10, 20, 30) against
// (12, 20, 25) gives 5.
int distance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

QImage grabScreenWhen(const std::function<bool(const QImage&)>& ready)
{
    return MVTest::grabScreenWhen(ready);
}

void save(const QImage& image, const std::string& name)
{
    const fs::path folder = fs::path(MORVANE_BINARY_DIR) / "screenshots";
    fs::create_directories(folder);
    image.save(QString::fromStdString((folder / name).string()));
}

// Each character drawn as its own glyph: every character cell has ink and the cells differ.
void expectDistinctGlyphs(const QImage& image, const QLabel* label, int characters)
{
    // Global coordinates are used directly as pixel positions, so the image has to be a grab of
    // the whole screen, unscaled and starting at (0, 0).
    const QPoint origin = label->mapToGlobal(QPoint(0, 0));
    // The background is sampled near the top right corner of the label, where the text must leave
    // no ink; every later comparison depends on this pixel.
    const QColor background = image.pixelColor(origin.x() + label->width() - 2, origin.y() + 1);
    const QFontMetrics metrics(label->font());
    std::set<std::vector<bool>> cells;
    int x = origin.x();
    for (int index = 0; index < characters; ++index) {
        const int advance = metrics.horizontalAdvance(label->text().at(index));
        std::vector<bool> cell;
        for (int y = origin.y(); y < origin.y() + label->height(); ++y) {
            // The last column of each character is left out, so the edge of the next glyph is not
            // counted as part of this one.
            for (int dx = 0; dx < advance - 1; ++dx) {
                // A difference above 90 counts as ink. The faint edges made by antialiasing mostly
                // stay below it, so the pattern describes the shape of the glyph.
                cell.push_back(distance(image.pixelColor(x + dx, y), background) > 90);
            }
        }
        EXPECT_GT(std::count(cell.begin(), cell.end(), true), 0) << index;
        cells.insert(cell);
        x += advance;
    }
    // A font without these characters draws the same box for each, and the set then holds one
    // pattern instead of three. For the same reason the text checked must not repeat a character.
    EXPECT_EQ(cells.size(), static_cast<size_t>(characters));
}

} // namespace

TEST(MVSettingsAudioPageScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    // The checks run in a child process on its own virtual screen, so the size is known and no
    // other window can cover the page.
    const MVTest::ProcessResult child = MVTest::runTestUnderXvfb(
        "MVSettingsAudioPageScreenshot.DISABLED_OnX11", "1280x800x24", {"MORVANE_NULL_AUDIO_CHANNELS=6"});
    EXPECT_EQ(child.exitCode, 0) << child.standardOutput << child.standardError;
    // The exit code alone is not enough: a GoogleTest run whose filter matches nothing also
    // returns 0 by default.
    EXPECT_NE(child.standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << child.standardOutput;
}

TEST(MVSettingsAudioPageScreenshot, DISABLED_OnX11)
{
    MVTest::uiTestApplication();
    // On any other platform plugin the screen grabs would not show what an X server really
    // displays.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const MVPlaybackOutputDevicePtr device = MVCopyCurrentPlaybackOutputDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->channelCount(), 6u);

    // The preferences are stored before the controller is made, so the page finds them when it
    // first builds its controls.
    MVSetStoredMultichannelOutputUnlocked(true);
    MVSetStoredPreferredMultichannelLayoutIdentifier("5.1");
    MVSetStoredPreferredMultichannelOrderingStandardIdentifier("itu");
    const MVMultichannelMatrixContextPtr context
        = MVMultichannelMatrixContextForSourceRoleKeys({"L", "R", "C", "LFE", "LS", "RS"}, 6, "5.1", "itu");
    ASSERT_NE(context, nullptr);
    // Channels count from 1. RS goes to both 6 and 2, so the matrix differs from a plain
    // one-to-one routing and one row has two filled cells.
    const MVMultichannelRoutingMatrix stored
        = {{"L", {1}}, {"R", {2}}, {"C", {3}}, {"LFE", {4}}, {"LS", {5}}, {"RS", {6, 2}}};
    MVSetStoredMultichannelRoutingMatrixForDeviceUID(
        device->uid(), context->layoutIdentifier(), MVValueFromMultichannelRoutingMatrix(stored));

    // A 5.1 file playing with three channels sounding.
    struct PlayingPlayer final : MVSettingsPlayerService {
        MVPlaybackOutputDevicePtr device;
        MVMultichannelMatrixContextPtr context;
        MVPlaybackOutputDevicePtr currentPlaybackOutputDeviceSnapshot() const override { return device; }
        MVMultichannelMatrixContextPtr currentMultichannelMatrixContext() const override { return context; }
        MVAudioPlayerState currentAudioPlayerState() const override { return MVAudioPlayerStatePlaying; }
        std::map<std::string, float> currentMultichannelSourceMeterLevelsByRoleKey() const override
        {
            // LFE, LS and RS have no entry, which must show as an empty meter; the LFE row is
            // measured for that below.
            return {{"L", 1.0F}, {"R", 0.5F}, {"C", 0.25F}};
        }
        MVAudioBackend outputBackend() const override { return MVAudioBackend::Null; }
    };
    auto mainWindow = std::make_shared<PlayingPlayer>();
    mainWindow->device = device;
    mainWindow->context = context;

    // The options keep only a raw pointer to this manager. Being declared before the controller,
    // it is destroyed after it. Its presets go to a temporary folder.
    MVShortcutManager shortcuts(
        MVURL::fileURLWithPath((MVTest::makeTemporaryDirectory("audio-shots") / "Shortcut Presets").string(), true));
    MVSettingsWindowController::Options options;
    options.shortcutManager = &shortcuts;
    // The page's fades run on a clock the test steps past their end.
    auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    options.clock = clock;
    MVSettingsWindowController controller(options);
    controller.setPlayerService(mainWindow);
    controller.window()->resize(860, 760);
    controller.showWindowAndActivateSelectingAudioPage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    // Two seconds on the stepped clock carry the opening fades past their end, so the first
    // picture is not taken in mid-fade.
    clock->advance(2);
    MVTest::bringScreenUpToDate(controller.window());

    for (const int64_t language : {int64_t{0}, int64_t{1}}) {
        MVSetStoredAppLanguage(language);
        clock->advance(2);
        MVTest::bringScreenUpToDate(controller.window());
        const std::string suffix = language == 0 ? "zh" : "en";
        // The controls are fetched again in each pass, after the language has changed, so no
        // pointer from before the switch is used.
        const MVSettingsAudioPageControls& c = controller.audioPage().controls();
        MVOutputMatrixView* matrix = c.multichannelMatrixView;
        ASSERT_NE(matrix, nullptr);
        ASSERT_EQ(matrix->rowRoleKeys().size(), 6u);
        // The pixel checks below take their expected cells from the stored matrix, so they mean
        // something only if the view shows that same matrix.
        ASSERT_EQ(matrix->routingMatrix(), stored);

        // The top of the page: the decoder row.
        QImage top = grabScreenWhen([](const QImage&) { return true; });
        save(top.copy(QRect(controller.window()->pos(), controller.window()->frameGeometry().size())),
            "settings-audio-top-" + suffix + ".png");
        const std::string decoding = c.decodingVersionLabel->text().toStdString();
        // rfind with position 0 can only match at the start, so this is a prefix test: the text
        // must begin with the localized label followed by "FFmpeg ".
        EXPECT_EQ(decoding.rfind(MVLocalizedPair("解码：", "Decoding: ") + "FFmpeg ", 0), 0u) << decoding;
        if (language == 0) {
            // The three characters are the two of the word and the full-width colon after it.
            expectDistinctGlyphs(top, c.decodingVersionLabel, 3);
        }

        // Down to the matrix.
        controller.contentScrollArea()->ensureWidgetVisible(c.multichannelMatrixScrollView, 0, 20);
        const MVOutputMatrixPalette palette = matrix->drawingPalette();
        const QColor routed = opaque(palette.routedOpaqueFill);
        const QColor base = opaque(palette.baseFill);
        // Cells are matched with a tolerance of 1, so the two fills must be clearly apart, or one
        // pixel could pass as both.
        ASSERT_GT(distance(routed, base), 10);
        const MVOutputMatrixLayout layout = matrix->matrixLayout();
        const auto centre = [&](size_t row, size_t column) {
            return matrix->mapToGlobal(layout.cellRect(row, column).center().toPoint());
        };
        const std::vector<std::string>& rows = matrix->rowRoleKeys();
        // Meters: full for L, half for R, none for LFE (on a line near the label's bottom).
        const QColor meterColour
            = opaque(MVOutputMatrixCompositeColorOverColor(palette.meter, palette.panelBackground));
        // Counts the pixels of meter colour along one line, three pixels above the bottom of the
        // row's label, which gives the length of the bar. The role must be one of the matrix's
        // rows, since the index found is used unchecked.
        const auto meterPixels = [&](const QImage& image, const std::string& role) {
            const size_t row = size_t(std::find(rows.begin(), rows.end(), role) - rows.begin());
            const QRectF label = layout.rowLabelRect(row);
            int count = 0;
            for (int x = int(label.left()) + 1; x < int(label.right()) - 1; ++x) {
                const QPoint point = matrix->mapToGlobal(QPoint(x, int(label.bottom()) - 3));
                count += distance(image.pixelColor(point), meterColour) <= 2 ? 1 : 0;
            }
            return count;
        };
        // The picture once the matrix is drawn and the meters have ticked.
        const QImage screen = grabScreenWhen([&](const QImage& image) {
            return distance(image.pixelColor(centre(5, 5)), routed) <= 1 && meterPixels(image, "L") > 20;
        });
        save(screen.copy(QRect(controller.window()->pos(), controller.window()->frameGeometry().size())),
            "settings-audio-matrix-" + suffix + ".png");
        for (size_t row = 0; row < rows.size(); ++row) {
            const auto entry = stored.find(rows[row]);
            for (size_t column = 0; column < 6; ++column) {
                // Columns count from 0 and stored channels from 1, hence the + 1: RS with {6, 2}
                // fills columns 5 and 1.
                const bool isRouted = entry != stored.end()
                    && std::count(entry->second.begin(), entry->second.end(), int64_t(column + 1)) > 0;
                // Unrouted cells are checked too. Of the 36 cells 7 must have the routed fill and
                // the other 29 the base fill, so a stray filled cell also fails.
                EXPECT_LE(distance(screen.pixelColor(centre(row, column)), isRouted ? routed : base), 1)
                    << suffix << " " << rows[row] << " channel " << column + 1;
            }
        }

        const int full = meterPixels(screen, "L");
        EXPECT_GT(full, 20) << suffix;
        EXPECT_GT(meterPixels(screen, "R"), 0);
        // No exact length is asked of R, only that level 0.5 draws a bar and that it is shorter
        // than the one for level 1.
        EXPECT_LT(meterPixels(screen, "R"), full);
        // The zero also shows that nothing else on the sampled line has the meter's colour, which
        // supports the other two counts.
        EXPECT_EQ(meterPixels(screen, "LFE"), 0);
    }

    // Locked again: the matrix area is dimmed (a routed cell is no longer the routed fill).
    MVSetStoredMultichannelOutputUnlocked(false);
    MVOutputMatrixView* matrix = controller.audioPage().controls().multichannelMatrixView;
    const QColor routed = opaque(matrix->drawingPalette().routedOpaqueFill);
    // Cell (0, 0) is L to channel 1, which is routed, so its undimmed colour is known and any
    // dimming shows as a distance from it.
    const QPoint cell = matrix->mapToGlobal(matrix->matrixLayout().cellRect(0, 0).center().toPoint());
    const QImage locked
        = grabScreenWhen([&](const QImage& image) { return distance(image.pixelColor(cell), routed) > 6; });
    save(locked.copy(QRect(controller.window()->pos(), controller.window()->frameGeometry().size())),
        "settings-audio-locked-en.png");
    // More than 6 is well outside the tolerance of 1 used for undimmed cells, so rounding cannot
    // pass for dimming.
    EXPECT_GT(distance(locked.pixelColor(cell), routed), 6);
    EXPECT_DOUBLE_EQ(controller.audioPage().controls().matrixViewportAlpha, 0.7);
    // The stored language goes back to 0, the value the loop began with.
    MVSetStoredAppLanguage(0);
}

// The real control panel on an X server (Xvfb) at the window's default size, light and dark, in
// Chinese and English: no two blocks overlap, each block stands where the panel's layout put
// it, the transport symbols are drawn in the accent hue and the waveform spans the width
// between the two time cells. The pictures are kept for a person to look at.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/MVSettledScreen.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "services/MVThemeManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVControlPanelLayout.h"

namespace fs = std::filesystem;

namespace {

QImage grabScreen()
{
    return MVTest::grabSettledScreen();
}

QRect screenRect(QWidget* view)
{
    return QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
}

// Pixels of the area whose hue is within 20 degrees of the colour's, clearly saturated.
int pixelsOfHue(const QImage& screen, const QRect& area, const QColor& colour)
{
    const int hue = colour.hsvHue();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = screen.pixelColor(x, y);
            if (pixel.hsvSaturation() < 60 || pixel.value() < 40 || pixel.hsvHue() < 0) {
                continue;
            }
            const int distance = std::abs(pixel.hsvHue() - hue);
            count += std::min(distance, 360 - distance) <= 20 ? 1 : 0;
        }
    }
    return count;
}

// Pixels of the area that stand out from the panel as the lock's secondary-label ink does:
// bright on a dark panel, dark on a light one.
int darkOrLightPixels(const QImage& screen, const QRect& area, bool dark)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int value = screen.pixelColor(x, y).value();
            count += dark ? (value > 150 ? 1 : 0) : (value < 150 ? 1 : 0);
        }
    }
    return count;
}

} // namespace

TEST(MVMainWindowControlPanelScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfb("MVMainWindowControlPanelScreenshot.DISABLED_OnX11", "1600x1000x24"));
}

TEST(MVMainWindowControlPanelScreenshot, DISABLED_OnX11)
{
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const fs::path folder = MVTest::screenshotFolder();
    const fs::path data = MVTest::makeTemporaryDirectory("morvane-control-panel-shot");

    for (int64_t language : {MVAppLanguageSimplifiedChinese, MVAppLanguageEnglish}) {
        for (int64_t theme : {int64_t(1), int64_t(2)}) {
            MVSetStoredAppLanguage(language);
            MVSetStoredInterfaceThemeMode(theme);
            const std::string tag
                = std::string(language == MVAppLanguageEnglish ? "en" : "zh") + (theme == 2 ? "-dark" : "-light");
            SCOPED_TRACE(tag);
            MVMainWindowControllerOptions options;
            // A stored playlist of two tracks, the first selected: the transport can play.
            const MVURL store = MVURL::fileURLWithPath((data / ("playlists-" + tag + ".plist")).string());
            std::vector<MVPlaylistItemPtr> items;
            for (const char* name : {"first", "second"}) {
                const fs::path path = data / (std::string(name) + ".wav");
                if (!fs::exists(path)) {
                    MVTest::writeWavFile(path, std::vector<float>(22050, 0.1f), 1, 22050, false);
                }
                items.push_back(MVPlaylistItem::createWithFileURL(
                    MVURL::fileURLWithPath(path.string()), name, 1, true, std::nullopt));
            }
            ASSERT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(
                {std::make_shared<MVPlaylist>("shots", "Shots", false, MVPlaylistPlaybackModeSequential, items)})));
            options.playlistStoreURL = store;
            options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
            options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
            auto controller = MVMakeMainWindowController(options);
            controller->showWindowAndActivate();
            QWidget* window = controller->window();
            window->move(40, 40);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    MVDrainMainQueue();
                    return controller->presenters().controlPanel.controlPanelViews().layout != nullptr;
                },
                5000));
            controller->presenters().selection.applyProgrammaticPlaylistSelectionIndexes({1}, 1);
            controller->presenters().selection.refreshSelections();
            controller->presenters().selection.applyProgrammaticTrackSelectionIndexes({0}, 0, 1);
            controller->presenters().selection.setCurrentTrackIndex(0);
            controller->refreshInterface();
            MVMainWindowControlPanelViews& v = controller->presenters().controlPanel.controlPanelViews();
            QWidget* host = v.layout->parentWidget();
            const QImage screen = grabScreen();
            screen.copy(QRect(window->pos(), window->size()))
                .save(QString::fromStdString((folder / ("control-panel-" + tag + ".png")).string()));

            // Each block where the layout put it, within a pixel; no two overlap.
            const MVControlPanelLayoutFrames& frames = v.layout->lastFrames();
            std::vector<QRect> placed;
            for (int index = 0; index < MVControlPanelBlockCount; ++index) {
                QWidget* block = v.layout->block(MVControlPanelBlock(index));
                ASSERT_NE(block, nullptr) << index;
                const QRect actual(block->mapTo(host, QPoint(0, 0)), block->size());
                const QRectF expected = frames.frames[size_t(index)];
                EXPECT_NEAR(actual.left(), expected.left(), 1.0) << index;
                EXPECT_NEAR(actual.top(), expected.top(), 1.0) << index;
                EXPECT_NEAR(actual.width(), expected.width(), 1.0) << index;
                EXPECT_NEAR(actual.height(), expected.height(), 1.0) << index;
                EXPECT_TRUE(block->isVisible()) << index;
                placed.push_back(actual);
            }
            // The bottom row is as high as the volume block; its blocks stand on its bottom, so
            // the lines above may reach into its empty top band: compare its blocks instead.
            const size_t bottomRow = size_t(MVControlPanelBlock::BottomRow);
            for (QWidget* block : {v.transportBlock.data(), v.playbackModeHost.data(), v.volumeBlock.data()}) {
                placed.push_back(QRect(block->mapTo(host, QPoint(0, 0)), block->size()));
            }
            for (size_t a = 0; a < placed.size(); ++a) {
                for (size_t b = a + 1; b < placed.size(); ++b) {
                    if (a == bottomRow || b == bottomRow) {
                        continue;
                    }
                    EXPECT_FALSE(placed[a].intersects(placed[b])) << a << " and " << b;
                }
            }

            // With a playable track selected the transport symbols and the playback-mode symbol
            // are drawn in the accent hue.
            const QColor accent = MVQColor(MVThemeManager::sharedManager().accentColor());
            for (QWidget* button : {static_cast<QWidget*>(v.playPauseButton.data()),
                     static_cast<QWidget*>(v.nextButton.data()), static_cast<QWidget*>(v.previousButton.data()),
                     static_cast<QWidget*>(v.playbackModeButton.data())}) {
                SCOPED_TRACE(button->objectName().toStdString());
                EXPECT_EQ(button->property("contentTintColor").value<QColor>().rgb(), accent.rgb());
                EXPECT_TRUE(button->isEnabled());
                EXPECT_GE(pixelsOfHue(screen, screenRect(button), accent), 8);
            }
            // The analysis row speaks for the selected track; the drawn lock and speaker show.
            EXPECT_TRUE(v.tempoAnalyzeButton->isEnabled());
            // (A glyph fallback's bullet would ink a few pixels; the lock inks dozens.)
            EXPECT_GE(darkOrLightPixels(screen, screenRect(v.gainLockButton), theme == 2), 40);
            EXPECT_GE(pixelsOfHue(screen, screenRect(v.volumeMuteButton), accent), 20);

            // The waveform spans between the two 62-point time cells.
            QWidget* wave = controller->presenters().timeline.waveformView();
            QWidget* current = controller->presenters().inlineEditors.inlineEditorViews().currentTimeValueContainer;
            QWidget* duration = v.durationLabel;
            EXPECT_EQ(current->width(), 62);
            EXPECT_EQ(duration->width(), 62);
            EXPECT_EQ(screenRect(wave).left(), screenRect(current).right() + 1 + 3);
            EXPECT_EQ(screenRect(wave).right() + 1 + 3, screenRect(duration).left());

            // Muted, the dB cell reads minus infinity whole: a minus sign as wide as a plus, not a
            // speck that reads as ".∞", the ink inside the cell.
            controller->player()->setVolumeLevel(0.0f);
            controller->refreshInterface();
            const QImage muted = grabScreen();
            muted.copy(screenRect(v.volumeBlock))
                .save(QString::fromStdString((folder / ("control-panel-muted-" + tag + ".png")).string()));
            const QRect cell = screenRect(v.volumeDecibelLabel);
            const QColor paper = muted.pixelColor(cell.topLeft());
            std::vector<int> inkedColumns;
            for (int x = cell.left(); x <= cell.right(); ++x) {
                for (int y = cell.top(); y <= cell.bottom(); ++y) {
                    const QColor c = muted.pixelColor(x, y);
                    if (std::abs(c.value() - paper.value()) > 60) {
                        inkedColumns.push_back(x);
                        break;
                    }
                }
            }
            ASSERT_FALSE(inkedColumns.empty());
            EXPECT_GT(inkedColumns.front(), cell.left()) << "cut on the left";
            EXPECT_LT(inkedColumns.back(), cell.right()) << "cut on the right";
            int firstGlyph = 1;
            while (firstGlyph < int(inkedColumns.size())
                && inkedColumns[size_t(firstGlyph)] == inkedColumns[size_t(firstGlyph) - 1] + 1) {
                ++firstGlyph;
            }
            EXPECT_GE(firstGlyph, 5) << "the minus is " << firstGlyph
                                     << " px wide: " << v.volumeDecibelLabel->text().toStdString();
            controller->player()->setVolumeLevel(1.0f);

            controller.reset();
            MVDrainMainQueue();
        }
    }
    MVSetStoredInterfaceThemeMode(0);
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

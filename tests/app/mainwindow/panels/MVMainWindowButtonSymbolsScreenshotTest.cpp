// Every symbol button of the real main window on an X server (Xvfb), light and dark, with a
// track of a stored playlist playing: the sidebar's four playlist buttons, the toolbar's slots,
// the transport, the playback mode, the gain lock, the mute button and the search field's
// magnifier each show ink inside the button's box, centred on it within a pixel, standing out
// from the button's own background; the playing row's "▶︎" keeps clear of the list panel's rim.
// Measured on grabs of the screen; the pictures are kept for a person to look at.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/MVSettledScreen.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVToolbarSlotCatalog.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "services/MVThemeManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVTrackDisplayTexts.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/controls/MVToolbarButton.h"
#include "ui/tracktable/MVTrackCellStyle.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace fs = std::filesystem;

namespace {

QImage grabScreen()
{
    return MVTest::grabSettledScreen();
}

int difference(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

double luminance(const QColor& colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// The contrast ratio of two colours, 1 (none) to 21 (black on white).
double contrast(const QColor& a, const QColor& b)
{
    const double x = luminance(a);
    const double y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QRect screenRect(const QWidget* view)
{
    return QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
}

// The commonest colour on the outermost ring of a box: the background the symbol is drawn on.
QColor groundOf(const QImage& screen, const QRect& box)
{
    std::map<QRgb, int> counts;
    for (int x = box.left(); x <= box.right(); ++x) {
        ++counts[screen.pixel(x, box.top())];
        ++counts[screen.pixel(x, box.bottom())];
    }
    for (int y = box.top() + 1; y < box.bottom(); ++y) {
        ++counts[screen.pixel(box.left(), y)];
        ++counts[screen.pixel(box.right(), y)];
    }
    return QColor(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
    })->first);
}

struct Ink {
    QRect bounds; // of the pixels that differ clearly from the ground
    int pixels = 0;
    double strongestContrast = 1;
};

Ink inkIn(const QImage& screen, const QRect& box, const QColor& ground, int threshold)
{
    Ink ink;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor colour = screen.pixelColor(x, y);
            if (difference(colour, ground) > threshold) {
                ink.bounds |= QRect(x, y, 1, 1);
                ++ink.pixels;
                ink.strongestContrast = std::max(ink.strongestContrast, contrast(colour, ground));
            }
        }
    }
    return ink;
}

struct Measured {
    std::string name;
    QPointer<QWidget> view;
    bool enabled = true;
    // Pixels at the box's edge that belong to its tile (a bevel and shadow), not to the symbol.
    int bevel = 0;
    // Whether the box is larger than its symbol, so that ink at its edge means a cut symbol.
    bool roomy = true;
};

} // namespace

TEST(MVMainWindowButtonSymbolsScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfb("MVMainWindowButtonSymbolsScreenshot.DISABLED_OnX11", "1600x1000x24"));
}

TEST(MVMainWindowButtonSymbolsScreenshot, DISABLED_OnX11)
{
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
    const fs::path shots = MVTest::screenshotFolder();
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-button-symbols-shot");
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    MVSetStoredToolbarSlotIdentifiers(MVDefaultToolbarSlotIdentifiers());
    MVThemeManager::sharedManager().setStoredAccentColor(MVThemeManager::defaultAccentColor());
    // Two generated tones in a stored playlist (not the Temporary one: its buttons are all live).
    std::vector<MVPlaylistItemPtr> items;
    for (const auto& [name, frequency] : {std::pair<const char*, double>{"Low Tone", 220}, {"High Tone", 880}}) {
        const fs::path path = folder / (std::string(name) + ".wav");
        std::vector<float> samples(16000 * 4);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = 0.2f * float(std::sin(2 * std::numbers::pi * frequency * double(i) / 16000));
        }
        MVTest::writeWavFile(path, samples, 1, 16000, false);
        MVPlaylistItemArguments arguments;
        arguments.title = name;
        arguments.duration = 4;
        arguments.playable = true;
        items.push_back(MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(path.string()), arguments));
    }
    const std::vector<MVPlaylistPtr> stored{
        std::make_shared<MVPlaylist>("tones", "Tones", false, MVPlaylistPlaybackModeSequential, items)};

    for (const bool dark : {false, true}) {
        const std::string tag = dark ? "dark" : "light";
        SCOPED_TRACE(tag);
        MVSetStoredInterfaceThemeMode(dark ? 2 : 1);
        const MVURL store = MVURL::fileURLWithPath((folder / (tag + ".plist")).string());
        ASSERT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = clock;
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        auto controller = MVMakeMainWindowController(options);
        MVMainWindowController& c = *controller;
        c.showWindowAndActivate();
        QWidget* window = c.window();
        window->move(40, 40);
        window->resize(1300, 760);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                MVDrainMainQueue();
                return c.hasCompletedFullInterfaceAssembly()
                    && c.presenters().toolbar.toolbarButtons().size() == MVToolbarSlotCount;
            },
            5000));

        // The first tone plays, its row selected, as after a double click.
        const int64_t list = c.core().workingSet().indexOfPlaylistWithIdentifier("tones");
        c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({list}, list);
        c.core().workingSet().resortShownPlaylist();
        c.presenters().trackList.reloadTrackTable();
        c.presenters().selection.refreshSelections();
        c.presenters().playback.playTrackAtIndex(0, list, true);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            MVDrainMainQueue();
            return c.presenters().playback.lastAppliedLoadGeneration() == c.presenters().playback.loadGeneration()
                && c.core().playbackSession().playingTrackIndex() == 0;
        }));
        c.presenters().selection.applyProgrammaticTrackSelectionRow(0, 0, list);
        c.refreshInterface();
        clock->advance(2); // fades and selection animations settle
        QCursor::setPos(window->mapToGlobal(QPoint(window->width() / 2, window->height() - 4)));
        c.presenters().trackList.trackTable()->viewport()->update();
        const QImage screen = grabScreen();
        screen.copy(QRect(window->pos(), window->frameGeometry().size()))
            .save(QString::fromStdString((shots / ("button-symbols-" + tag + ".png")).string()));

        std::vector<Measured> measured;
        const MVMainWindowSidebarPanelViews& sidebar = c.presenters().sidebar.sidebarPanelViews();
        for (const auto& [name, button] :
            {std::pair<const char*, QAbstractButton*>{"create playlist", sidebar.createPlaylistButton},
                {"rename playlist", sidebar.renamePlaylistButton}, {"delete playlist", sidebar.deletePlaylistButton},
                {"add tracks", sidebar.addTracksButton}}) {
            measured.push_back({name, button, button != nullptr && button->isEnabled(), 0, true});
        }
        const MVMainWindowControlPanelViews& panel = c.presenters().controlPanel.controlPanelViews();
        for (const auto& [name, button] : {std::pair<const char*, QAbstractButton*>{"previous", panel.previousButton},
                 {"rewind", panel.rewindSeekButton}, {"play or pause", panel.playPauseButton},
                 {"forward", panel.forwardSeekButton}, {"next", panel.nextButton},
                 {"playback mode", panel.playbackModeButton}, {"mute", panel.volumeMuteButton},
                 {"gain lock", panel.gainLockButton}}) {
            // The playback mode and mute buttons are as small as their symbols.
            const bool roomy = button != panel.playbackModeButton && button != panel.volumeMuteButton;
            measured.push_back({name, button, button != nullptr && button->isEnabled(), 0, roomy});
        }
        const std::vector<std::string> identifiers = MVStoredToolbarSlotIdentifiers();
        const std::vector<MVToolbarButton*> toolbar = c.presenters().toolbar.toolbarButtons();
        for (size_t index = 0; index < toolbar.size(); ++index) {
            if (!toolbar[index]->isHidden()) {
                measured.push_back(
                    {"toolbar " + identifiers.at(index), toolbar[index], toolbar[index]->isEnabled(), 2, true});
            }
        }
        EXPECT_EQ(measured.size(), 4u + 8u + 6u) << "four sidebar, eight control and six toolbar buttons";
        auto* search = window->findChild<QLabel*>(QStringLiteral("trackSearchIconView"));
        measured.push_back({"search magnifier", search, true, 0, false});

        for (const Measured& item : measured) {
            SCOPED_TRACE(item.name);
            ASSERT_NE(item.view, nullptr);
            ASSERT_TRUE(item.view->isVisible());
            const QRect box = screenRect(item.view).adjusted(item.bevel, item.bevel, -item.bevel, -item.bevel);
            const QColor ground = groundOf(screen, box);
            // What clearly differs from the ground is ink (a disabled symbol is dimmed).
            const Ink ink = inkIn(screen, box, ground, item.enabled ? 60 : 28);
            const auto where = [&] {
                return "ink " + std::to_string(ink.bounds.x()) + "," + std::to_string(ink.bounds.y()) + " "
                    + std::to_string(ink.bounds.width()) + "x" + std::to_string(ink.bounds.height()) + " in "
                    + std::to_string(box.x()) + "," + std::to_string(box.y()) + " " + std::to_string(box.width()) + "x"
                    + std::to_string(box.height()) + " on " + ground.name().toStdString();
            };
            ASSERT_FALSE(ink.bounds.isEmpty()) << where();
            EXPECT_GE(ink.pixels, 12) << where();
            // It stands out from its background (the accent on a dark panel is about 2.2 : 1); a
            // disabled one dimmer, yet still seen.
            EXPECT_GE(ink.strongestContrast, item.enabled ? 2.0 : 1.25)
                << where() << (item.enabled ? "" : " (disabled)");
            if (!item.enabled) {
                continue; // its faint ink is not told from a tile's shading well enough to place it
            }
            // Not cut by the box's edges, and as large as a symbol.
            if (item.roomy) {
                EXPECT_GT(ink.bounds.left(), box.left()) << where();
                EXPECT_GT(ink.bounds.top(), box.top()) << where();
                EXPECT_LT(ink.bounds.right(), box.right()) << where();
                EXPECT_LT(ink.bounds.bottom(), box.bottom()) << where();
            }
            EXPECT_GE(std::min(ink.bounds.width(), ink.bounds.height()), 4) << where();
            // Centred within a pixel each way.
            EXPECT_LE(std::abs(ink.bounds.left() + ink.bounds.width() / 2.0 - (box.left() + box.width() / 2.0)), 1.0)
                << where();
            EXPECT_LE(std::abs(ink.bounds.top() + ink.bounds.height() / 2.0 - (box.top() + box.height() / 2.0)), 1.0)
                << where();
        }

        // The playing row's mark: its leftmost ink at least 3 pixels right of the list panel's
        // rim, the first column left of it that is not the row's own fill.
        const int nameColumn = MVTrackTableModel::sectionForColumnIdentifier(MVTrackNameColumnIdentifier);
        QTableView* tracks = c.presenters().trackList.trackTable();
        const QRect cellRect = tracks->visualRect(tracks->model()->index(0, nameColumn));
        const QRect cell(tracks->viewport()->mapToGlobal(cellRect.topLeft()), cellRect.size());
        // The row's fill where the short title does not reach, halfway down (a shadow lies at its top).
        const QColor fill = screen.pixelColor(cell.right() - 3, cell.center().y());
        const QRect markArea(cell.left(), cell.top() + 2, int(14 + MVTrackNameRimClearance), cell.height() - 4);
        const Ink mark = inkIn(screen, markArea, fill, 60);
        ASSERT_FALSE(mark.bounds.isEmpty()) << "the playing row shows its mark";
        EXPECT_GE(mark.pixels, 12);
        const int middle = mark.bounds.center().y();
        // From past the mark's antialiased edge, leftwards over the row's fill.
        int rim = mark.bounds.left() - 2;
        while (rim > cell.left() - 24 && difference(screen.pixelColor(rim, middle), fill) <= 12) {
            --rim;
        }
        EXPECT_GE(mark.bounds.left() - rim - 1, 3)
            << "mark from x " << mark.bounds.left() << ", rim at x " << rim << ", cell from x " << cell.left();
        // The title still starts after the mark.
        const Ink title
            = inkIn(screen, QRect(mark.bounds.right() + 1, cell.top() + 2, 60, cell.height() - 4), fill, 60);
        ASSERT_FALSE(title.bounds.isEmpty());
        EXPECT_GE(title.bounds.left() - mark.bounds.right() - 1, 3) << "a gap between the mark and the title";

        controller.reset();
        MVDrainMainQueue();
    }
    MVSetStoredInterfaceThemeMode(0);
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

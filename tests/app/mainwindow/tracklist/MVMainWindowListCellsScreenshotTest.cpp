// The real main window's lists on an X server (Xvfb), light and dark, with a track playing:
// the playing row carries "▶︎" in the 12-px box at the title's left, moved off the panel's rim
// (no other row does), the managed playlist's sidebar row its 3 × 20 accent bar at x 3, the
// selected sidebar row the accent at 0.96 over the list's background with white text, and the
// tags column its dots.
// Measured on grabs of the screen; the pictures are kept for a person to look at.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <sys/xattr.h>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/MVSettledScreen.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/tracklist/MVListCellSelectionRowOperations.h"
#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "services/MVThemeManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVTrackColumnPreferences.h"
#include "tracklist/MVTrackDisplayTexts.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/tracktable/MVListCellDelegate.h"
#include "ui/tracktable/MVTrackCellStyle.h"
#include "ui/tracktable/MVTrackNoteTextField.h"
#include "ui/tracktable/MVTrackTableModel.h"
#include "ui/tracktable/MVTrackTablePresenter.h"

namespace fs = std::filesystem;

namespace {

// Runs a disabled test inside Xvfb, which builds the main window once per theme, plays a track and
// judges the lists by the pixels of a screen grab. The helpers reduce a grab to numbers: how far
// two colours lie apart, how many pixels of an area match one, what a blend should give, and where
// a cell stands on the screen. The order matters: the playlists are saved before the controller is
// made, the load is applied and the stepped clock moved on before the grab, and the note editor
// needs a second grab.
QImage grabScreen()
{
    return MVTest::grabSettledScreen();
}

// The largest gap in a single channel, not a sum, and alpha plays no part: (10, 20, 30) against
// (12, 50, 30) gives 30.
int difference(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Counts the pixels more than threshold away from the ground. QRect's right and bottom are the
// last pixels inside it, hence the <= in both loops: a 12 × 12 box gives 144 pixels. The area has
// to lie within the image.
int pixelsDifferingFrom(const QImage& image, const QRect& area, const QColor& ground, int threshold)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += difference(image.pixelColor(x, y), ground) > threshold ? 1 : 0;
        }
    }
    return count;
}

// The complement of the count above, so a pixel exactly at the tolerance still counts as near.
int pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance)
{
    return area.width() * area.height() - pixelsDifferingFrom(image, area, colour, tolerance);
}

// Blends each channel and rounds it, taking the bottom as opaque: at alpha 0.96 a channel of 200
// over 50 gives 192 + 2 = 194.
QColor over(const QColor& top, double alpha, const QColor& bottom)
{
    auto mix = [&](int a, int b) { return int(std::lround(a * alpha + b * (1 - alpha))); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

// A cell of a list on the screen.
QRect cellOnScreen(QTableView* table, int row, int column)
{
    // visualRect answers in viewport coordinates, so the corner is mapped through the viewport;
    // mapping through the table would miss the offset of its header and frame. Callers use the
    // result directly as pixel positions in the grab.
    const QRect rect = table->visualRect(table->model()->index(row, column));
    return QRect(table->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

} // namespace

TEST(MVMainWindowListCellsScreenshot, MeasuredUnderXvfb)
{
    // Without an X server program there is nothing to measure on, so the test is skipped rather
    // than failed.
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    // The screen must hold the whole window: placed at 40, 40 with 1300 × 760 it reaches to 1340 ×
    // 800, within 1600 × 1000.
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfb("MVMainWindowListCellsScreenshot.DISABLED_OnX11", "1600x1000x24"));
}

// The DISABLED_ prefix keeps GoogleTest from running this in an ordinary run; the test above
// starts it by its full name under Xvfb.
TEST(MVMainWindowListCellsScreenshot, DISABLED_OnX11)
{
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
    const fs::path shots = MVTest::screenshotFolder();
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-list-cells-shot");
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    MVThemeManager::sharedManager().setStoredAccentColor(MVThemeManager::defaultAccentColor());
    // The tags and notes columns are measured further down, so both must be among the visible ones
    // before a window is built.
    ASSERT_TRUE(MVSetStoredVisibleTrackColumnIdentifiers(
        std::vector<std::string>{"track-name", "track-artist", "track-finder-tags", "track-duration", "track-notes"}));
    const auto track = [&](const std::string& name, std::vector<int64_t> labels = {}) {
        const fs::path path = folder / (name + ".wav");
        MVTest::writeWavFile(path, std::vector<float>(8000, 0.2f), 1, 8000, false);
        // The tags are also the file's own, so reading the file again keeps them.
        if (!labels.empty()) {
            // The names are fixed while the labels are a parameter: they belong to the one call
            // that passes labels, {2, 4, 6}. Another set of labels would need its own names here.
            const std::string tags = "green,blue,red";
            ::setxattr(path.c_str(), "user.xdg.tags", tags.data(), tags.size(), 0);
        }
        MVPlaylistItemArguments arguments;
        arguments.title = name;
        arguments.duration = 1;
        arguments.playable = true;
        arguments.finderLabelNumbers = std::move(labels);
        return MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(path.string()), arguments);
    };
    fs::create_directories(folder / "managed");
    const std::vector<MVPlaylistPtr> stored{
        std::make_shared<MVPlaylist>("list", "Evening", false, MVPlaylistPlaybackModeSequential,
            std::vector<MVPlaylistItemPtr>{
                track("Harbour Lights"), track("Night Train"), track("Low Tide", {2, 4, 6})}),
        std::make_shared<MVPlaylist>("managed", "Archive", false, true,
            MVURL::fileURLWithPath((folder / "managed").string()), MVPlaylistPlaybackModeSequential,
            std::vector<MVPlaylistItemPtr>{track("Kept")}),
    };

    // Each pass has its own store file, clock and controller, so no selection or playback of the
    // light pass reaches the dark one.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        MVSetStoredInterfaceThemeMode(dark ? 2 : 1);
        const MVURL store = MVURL::fileURLWithPath((folder / (dark ? "dark.plist" : "light.plist")).string());
        // Saved before the controller exists, since the controller gets these playlists only
        // through playlistStoreURL.
        ASSERT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = clock;
        // Reports the shutdown as done at once, without touching the player, so closing does not
        // wait for it.
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        auto controller = MVMakeMainWindowController(options);
        MVMainWindowController& c = *controller;
        c.showWindowAndActivate();
        QWidget* window = c.window();
        window->move(40, 40);
        window->resize(1300, 760);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // Work posted to the main queue is run between the checks, so the assembly can go on while
        // the test waits, for at most 5 seconds.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                MVDrainMainQueue();
                return c.hasCompletedFullInterfaceAssembly();
            },
            5000));
        QTableView* sidebar = c.presenters().sidebar.playlistSidebarTable();
        QTableView* tracks = c.presenters().trackList.trackTable();
        // All measurements below assume cells painted by the list delegate, so a list without it
        // ends the test here.
        ASSERT_NE(MVListCellSelectionRowOperations::cellDelegate(sidebar), nullptr);
        ASSERT_NE(MVListCellSelectionRowOperations::cellDelegate(tracks), nullptr);

        // Rows are looked up by identifier, as a playlist's place in the sidebar need not be its
        // place in the stored list.
        const int64_t list = c.core().workingSet().indexOfPlaylistWithIdentifier("list");
        const int64_t managed = c.core().workingSet().indexOfPlaylistWithIdentifier("managed");
        c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({list}, list);
        c.core().workingSet().resortShownPlaylist();
        c.presenters().trackList.reloadTrackTable();
        c.presenters().selection.refreshSelections();
        // Playing the middle row leaves rows 0 and 2 as neighbours that must not carry the symbol.
        c.presenters().playback.playTrackAtIndex(1, list, false);
        // Equal generations mean that the latest load has been applied and not merely asked for; a
        // grab before that could miss the playing row's symbol.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            MVDrainMainQueue();
            return c.presenters().playback.lastAppliedLoadGeneration() == c.presenters().playback.loadGeneration();
        }));
        ASSERT_EQ(c.core().playbackSession().playingTrackIndex(), 1);
        // The playing row is measured unselected: a selection fill would change the ground sampled
        // below and could count as coloured ink in the tags column.
        c.presenters().selection.applyProgrammaticTrackSelectionRow(MVNotFound, MVNotFound, list);
        tracks->clearSelection();
        clock->advance(2); // any selection animation settles
        sidebar->viewport()->update();
        tracks->viewport()->update();
        const QImage screen = grabScreen();
        screen.copy(QRect(window->pos(), window->frameGeometry().size()))
            .save(QString::fromStdString((shots / (dark ? "list-cells-dark.png" : "list-cells-light.png")).string()));

        // ▶︎ in the 12-px box at the title's left of the playing row (moved off the panel's rim),
        // and nowhere else there.
        const int name = MVTrackTableModel::sectionForColumnIdentifier(MVTrackNameColumnIdentifier);
        const QRect playing = cellOnScreen(tracks, 1, name);
        // The ground is taken near the cell's top right corner, away from the symbol and the start
        // of the title.
        const QColor rowGround = screen.pixelColor(playing.right() - 2, playing.top() + 2);
        const int clearance = int(MVTrackNameRimClearance);
        // The box is centred vertically: in a row 30 px high it would start (30 - 12) / 2 = 9 px
        // below the top.
        const QRect box(playing.left() + clearance, playing.top() + (playing.height() - 12) / 2, 12, 12);
        const int symbolInk = pixelsDifferingFrom(screen, box, rowGround, 60);
        EXPECT_GE(symbolInk, 12) << "the symbol's ink in its box";
        // The strip is the full height of the row and contains the box, so its count includes the
        // symbol itself. With 40 pixels of ink in the box, 42 in the strip pass and 43 fail.
        EXPECT_LE(pixelsDifferingFrom(
                      screen, QRect(playing.left(), playing.top(), 12 + clearance, playing.height()), rowGround, 60),
            symbolInk + 2)
            << "no ink above, below or left of the box";
        // The playing row's ground serves for these rows as well, so their own grounds must lie
        // within 60 of it.
        for (const int other : {0, 2}) {
            const QRect cell = cellOnScreen(tracks, other, name);
            EXPECT_LE(pixelsDifferingFrom(
                          screen, QRect(cell.left(), cell.top(), 12 + clearance, cell.height()), rowGround, 60),
                0)
                << "row " << other;
        }

        // The managed playlist's bar: 3 × 20 at x 3 of its 34-px row, in the accent colour.
        const QColor accent = MVQColor(MVThemeManager::sharedManager().accentColor());
        const QRect archive = cellOnScreen(sidebar, int(managed), 0);
        EXPECT_EQ(archive.height(), 34);
        // The 7 centres the bar in its row: (34 - 20) / 2.
        const QRect bar(archive.left() + 3, archive.top() + 7, 3, 20);
        // Two pixels at each end are left out, and all of the remaining 3 × 16 = 48 must be close
        // to the accent.
        EXPECT_GE(pixelsNear(screen, bar.adjusted(0, 2, 0, -2), accent, 12), 3 * 16);
        // The panel's rim (and in dark its inner glow) lies over the list's first columns, so the
        // bar's edges are judged by the accent alone: none left of x 3 and none from x 6 on.
        const QColor sidebarGround = screen.pixelColor(archive.left() + 12, archive.top() + 1);
        // Here the wide tolerance is the strict choice: where no accent may appear, 60 also
        // catches faint traces of it, while the bar itself was held to 12.
        EXPECT_LE(pixelsNear(screen, QRect(archive.left(), archive.top(), 3, 34), accent, 60), 0)
            << "nothing left of the bar";
        EXPECT_LE(pixelsNear(screen, QRect(archive.left() + 6, archive.top(), 4, 34), accent, 60), 0)
            << "the bar is 3 wide";
        // Row 0 serves for comparison unless "Evening" stands there, then row 1. It must be
        // neither the selected nor the managed row, as both show the accent.
        const QRect plainRow = cellOnScreen(sidebar, int(list == 0 ? 1 : 0), 0);
        EXPECT_LT(pixelsNear(screen, QRect(plainRow.left() + 3, plainRow.top() + 7, 3, 20), accent, 40), 3);

        // The selected sidebar row: the accent at 0.96 over the list's background, white text.
        const QRect evening = cellOnScreen(sidebar, int(list), 0);
        // The background comes from the managed playlist's row, because the selected row's own is
        // covered by the fill.
        const QColor fill = over(accent, 0.96, sidebarGround);
        // Sampled 3 px below the row's top edge, to stay above the title's letters.
        const QColor sampled = screen.pixelColor(evening.center().x(), evening.top() + 3);
        EXPECT_LE(difference(sampled, fill), 3) << sampled.name().toStdString() << " vs " << fill.name().toStdString();
        int whitest = 0;
        for (int y = evening.top(); y <= evening.bottom(); ++y) {
            for (int x = evening.left(); x < evening.left() + evening.width() / 2; ++x) {
                const QColor colour = screen.pixelColor(x, y);
                // A pixel is as white as its weakest channel: (90, 140, 255) scores only 90, so a
                // bright accent cannot pass for white text.
                whitest = std::max(whitest, std::min({colour.red(), colour.green(), colour.blue()}));
            }
        }
        EXPECT_GE(whitest, 245);

        // Three tag dots centred in the tags cell of "Low Tide"; the other rows' tags cells show
        // their placeholder text, nothing coloured.
        const int tags = MVTrackTableModel::sectionForColumnIdentifier(MVTrackFinderTagsColumnIdentifier);
        // A hidden column has an empty visualRect, so the checks on its cells would measure
        // nothing.
        ASSERT_FALSE(tracks->isColumnHidden(tags));
        const auto colouredInk = [&](const QRect& area) {
            QRect bounds;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor colour = screen.pixelColor(x, y);
                    // Colour is judged by the spread between the strongest and weakest channel:
                    // (40, 200, 60) has 160 and counts, (120, 125, 130) has 10 and does not. Grey
                    // text therefore never enters the bounds.
                    if (std::max({colour.red(), colour.green(), colour.blue()})
                            - std::min({colour.red(), colour.green(), colour.blue()})
                        > 100) {
                        // Starting from a null rectangle, the union grows to enclose every
                        // coloured pixel and stays empty if there is none.
                        bounds |= QRect(x, y, 1, 1);
                    }
                }
            }
            return bounds;
        };
        const QRect tagged = cellOnScreen(tracks, 2, tags);
        const QRect dots = colouredInk(tagged);
        ASSERT_FALSE(dots.isEmpty());
        // The bounds enclose all the dots together, so it is the group that has to be centred, not
        // a single dot.
        EXPECT_NEAR(dots.center().x(), tagged.center().x(), 3);
        EXPECT_NEAR(dots.center().y(), tagged.center().y(), 2);
        EXPECT_GE(dots.width(), 12) << "three dots, 4 apart";
        EXPECT_TRUE(colouredInk(cellOnScreen(tracks, 0, tags)).isEmpty());

        // Unselected text: dark on light, light on dark.
        const QRect harbour = cellOnScreen(tracks, 0, name);
        // Both start at the opposite extreme, so the first pixel replaces them. Only one is
        // checked per theme, since the ground itself supplies the other: a light ground makes
        // lightest high with or without text.
        int darkest = 255;
        int lightest = 0;
        for (int y = harbour.top(); y <= harbour.bottom(); ++y) {
            for (int x = harbour.left(); x <= harbour.right(); ++x) {
                darkest = std::min(darkest, screen.pixelColor(x, y).lightness());
                lightest = std::max(lightest, screen.pixelColor(x, y).lightness());
            }
        }
        if (dark) {
            EXPECT_GT(lightest, 180);
        } else {
            EXPECT_LT(darkest, 90);
        }

        // An open note editor: its 1-px outline differs from the fill inside and the row outside.
        const int notes = MVTrackTableModel::sectionForColumnIdentifier(MVTrackNotesColumnIdentifier);
        ASSERT_FALSE(tracks->isColumnHidden(notes));
        tracks->selectRow(0);
        tracks->edit(tracks->model()->index(0, notes));
        MVListCellDelegate* cells = MVListCellSelectionRowOperations::cellDelegate(tracks);
        // The editor exists only if edit() really opened one, and it is used through this pointer
        // until Escape is sent.
        ASSERT_NE(cells->activeNoteEditor(), nullptr);
        MVTrackNoteTextField* editor = cells->activeNoteEditor();
        // Selecting row 0 may have started an animation, which must be over before the second
        // grab.
        clock->advance(2);
        const QImage editing = grabScreen();
        editing.copy(QRect(window->pos(), window->frameGeometry().size()))
            .save(QString::fromStdString(
                (shots / (dark ? "list-cells-note-dark.png" : "list-cells-note-light.png")).string()));
        const QRect field(editor->mapToGlobal(QPoint()), editor->size());
        // Three pixels of one column are compared: the field's top row for the outline, 2 px down
        // for the fill, 1 px up for the table's row.
        const QColor edge = editing.pixelColor(field.center().x(), field.top());
        const QColor inside = editing.pixelColor(field.center().x(), field.top() + 2);
        const QColor outside = editing.pixelColor(field.center().x(), field.top() - 1);
        // The outline is nearly transparent, so a step of 2 in one channel is enough to count as
        // visible.
        EXPECT_GE(difference(edge, inside), 2) << edge.name().toStdString() << " " << inside.name().toStdString();
        EXPECT_GE(difference(edge, outside), 2) << edge.name().toStdString() << " " << outside.name().toStdString();
        const QColor outline = editor->boxStrokeColor();
        // The margin leaves room for rounding of the stored alpha: in 8 bits 0.08 becomes 20 /
        // 255, about 0.078.
        EXPECT_NEAR(outline.alphaF(), dark ? 0.16 : 0.08, 0.01);
        QTest::keyClick(editor, Qt::Key_Escape);

        // The reference c and the window's widgets must not be used after this. The drain then
        // runs what is still queued before the next pass builds its own window.
        controller.reset();
        MVDrainMainQueue();
    }
    // Stored settings outlive the controllers, so the theme mode and the column choice are set
    // back after both passes.
    MVSetStoredInterfaceThemeMode(0);
    MVSetStoredVisibleTrackColumnIdentifiers(std::optional<std::vector<std::string>>());
}

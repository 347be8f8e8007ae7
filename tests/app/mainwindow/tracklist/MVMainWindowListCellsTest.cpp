// The main window's real lists paint their cells by hand: the now-playing symbol follows the
// playing item (not its row or its file), the managed playlist's sidebar row carries the accent
// bar, the tags column its dots; the selection choreography fades and reveals real rows; dragged
// sidebar rows hide, also those first painted during the drag; a note edit lands on the item it
// was opened for.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <set>
#include <sys/xattr.h>
#include <unistd.h>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/tracklist/MVListCellSelectionRowOperations.h"
#include "foundation/MVAppDirectories.h"
#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "support/MVTrackTableTestSupport.h"
#include "tracklist/MVPlaylistMetadataRules.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "tracklist/MVTrackColumnPreferences.h"
#include "tracklist/MVTrackDisplayTexts.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/mainwindow/MVMainWindowTrackSearchState.h"
#include "ui/panels/MVTrackSearchTextField.h"
#include "ui/searchview/MVTrackSearchResultCellView.h"
#include "ui/tracktable/MVListCellDelegate.h"
#include "ui/tracktable/MVTableListDragCoordinator.h"
#include "ui/tracktable/MVTrackCellStyle.h"
#include "ui/tracktable/MVTrackNoteTextField.h"
#include "ui/tracktable/MVTrackTableModel.h"
#include "ui/tracktable/MVTrackTablePresenter.h"

namespace fs = std::filesystem;

namespace {

// Builds a complete main window over a temporary playlist store and checks what the cell delegates
// of the sidebar and the track table painted. Each test makes its own Fixture, which sets the
// stored preferences, saves the playlists, creates the window and waits until it is assembled. A
// test then changes the selection, the playing track, a drag or an edit, has the lists painted by
// grabbing their viewports, and reads the cells and row views the delegates kept. Queued work runs
// when the main queue is drained, and animations follow a clock that the tests step by hand, so
// states in between can be observed. The column preferences outlive a window, so they are cleared
// both before and after it.
void clearColumnPreferences()
{
    for (const std::string& key : {MVVisibleTrackColumnIdentifiersDefaultsKey, MVTrackColumnWidthRatiosDefaultsKey,
             MVOrderedTrackColumnIdentifiersDefaultsKey}) {
        MVAppUserDefaults().removeObject(key);
    }
}

// The tests count on this order in the sidebar: Temporary on row 0, List on 1, Managed on 2, then
// the extra playlists. Fixture f(30) therefore has 33 playlists, the last at index 32.
struct Fixture {
    // Playlists: Temporary (t0, t1, t2, put in after loading); "List" (b, a, a again as another item of the same file,
    // c with two tags); "Managed" (m); then `extraPlaylists` empty ones.
    explicit Fixture(int extraPlaylists = 0)
    {
        // Qt needs its application object before the first widget, so this comes ahead of
        // everything else.
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        // The tests compare interface texts such as "Temporary" and "Show Playlist" literally, so
        // the language must not depend on the machine.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        MVSetStoredTrackPlaybackActivationPreference(MVTrackPlaybackActivationDoubleClick);
        clearColumnPreferences();
        // Has to follow the clearing above, which would remove this choice again. The tests read
        // the tags and the notes columns, so both must be visible.
        EXPECT_TRUE(MVSetStoredVisibleTrackColumnIdentifiers(
            std::vector<std::string>{"track-name", "track-artist", "track-finder-tags", "track-notes"}));
        folder = MVTest::makeTemporaryDirectory("morvane-list-cells");
        // Each call makes a new item, even for a file name used before: "a" and "a again" are two
        // items over the same a.wav. That pair lets a test tell an item apart from its file.
        const auto track = [&](const std::string& file, const std::string& title, std::vector<int64_t> labels = {}) {
            const fs::path path = folder / (file + ".wav");
            // The second request for "a" must not rewrite the file that the first item already
            // describes.
            if (!fs::exists(path)) {
                // 8000 samples in one channel at 8000 Hz last one second, which is the duration
                // given to the item below.
                MVTest::writeWavFile(path, std::vector<float>(8000, 0.2f), 1, 8000, false);
            } // The tags are also the file's own, so reading the file again keeps them.
            if (!labels.empty()) {
                // Names the same two tags as the labels {2, 6}, the only ones passed in here.
                // Other labels would need another string, or a read of the file would disagree
                // with the item.
                const std::string tags = "green,red";
                ::setxattr(path.c_str(), "user.xdg.tags", tags.data(), tags.size(), 0);
            }

            // Everything a read of the file would give, so the window's refresh of stored metadata,
            // landing whenever the machine's load lets it, leaves these items and their titles alone.
            const MVURL url = MVURL::fileURLWithPath(path.string());
            MVPlaylistItemArguments arguments;
            arguments.title = title;
            arguments.duration = 1;
            arguments.playable = true;
            // Taken after the file has been written and tagged, so that it describes the file as
            // the window will find it.
            arguments.metadataSignature = MVPlaylistItem::metadataSignatureForFileURL(url);
            arguments.sampleRate = 8000;
            arguments.channelCount = 1;
            arguments.bitDepth = 16;
            arguments.bitDepthKind = MVPlaylistItemBitDepthKindInteger;
            arguments.formatDisplayName = "WAV";
            arguments.codecName = "pcm_s16le";
            arguments.finderLabelNumbers = std::move(labels);
            const MVPlaylistItemPtr item = MVPlaylistItem::createWithFileURL(url, arguments);
            // Checks the promise made above. If the refresh rules come to want another field, the
            // test fails here with the file's name, not now and then when a refresh happens to
            // land in the middle of a test.
            EXPECT_FALSE(MVPlaylistItemNeedsMetadataRefresh(item)) << file;
            return item;
        };
        // The Temporary playlist is never stored: the window makes its own.
        std::vector<MVPlaylistPtr> stored{
            std::make_shared<MVPlaylist>("list", "List", false, MVPlaylistPlaybackModeSequential,
                std::vector<MVPlaylistItemPtr>{
                    track("b", "b"), track("a", "a"), track("a", "a again"), track("c", "c", {2, 6})}),
        };
        // A managed playlist's folder lies in the managed root, as the window's sync expects once
        // that root exists (an earlier case of the same process may have made it): a folder
        // elsewhere is taken for one moved away and the playlist stops being managed.
        managedFolder
            = fs::path(MVManagedPlaylistsDirectoryURL().path()) / ("List Cells " + std::to_string(::getpid()));
        // The process id in the name keeps test processes that run side by side out of each
        // other's folder.
        fs::create_directories(managedFolder);
        // The playlist's folder lies under the managed root, while its one track, m.wav, stays in
        // the temporary directory with the others.
        stored.push_back(std::make_shared<MVPlaylist>("managed", "Managed", false, true,
            MVURL::fileURLWithPath(managedFolder.string()), MVPlaylistPlaybackModeSequential,
            std::vector<MVPlaylistItemPtr>{track("m", "m")}));
        // Empty playlists are enough: they serve to make the sidebar longer than its view, so that
        // a row can start out of sight.
        for (int i = 0; i < extraPlaylists; ++i) {
            stored.push_back(std::make_shared<MVPlaylist>("extra" + std::to_string(i), "Extra " + std::to_string(i),
                false, MVPlaylistPlaybackModeSequential, std::vector<MVPlaylistItemPtr>{}));
        }
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        // The window gets these playlists by loading the store, so they must be on disk before the
        // controller is made.
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = clock;
        // Does no work on the player but still calls done, so whatever waits for the shutdown can
        // go on.
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        // Neither presenter puts anything on screen, so no dialog can wait for a click. The
        // sheet's one still reports its end, because its caller is told of it through didEnd.
        options.alertPresenter = [](const std::string&, const std::string&) {};
        options.errorSheetPresenter
            = [](QWidget*, const std::string&, const std::string&, std::function<void()> didEnd) { didEnd(); };
        controller = MVMakeMainWindowController(options);
        // The Temporary playlist starts empty whatever was stored: its tracks are put in now.
        c().playlists()[size_t(playlistIndex(MVPlaylistTemporaryPlaylistID))]->setItems(
            {track("t0", "t0"), track("t1", "t1"), track("t2", "t2")});
        c().showWindowAndActivate();
        // Assembly goes on through the main queue after the window is shown, so the queue is run
        // until it has finished; 60 is just the limit. The drain that follows runs what the
        // assembly itself left queued.
        EXPECT_TRUE(MVRunMainQueueUntil([&] { return c().hasCompletedFullInterfaceAssembly(); }, 60));
        MVDrainMainQueue();
    }
    ~Fixture()
    {
        // The window goes first, then the work it left in the queue runs, while the clock, the
        // preferences and the managed folder are still there.
        controller.reset();
        MVDrainMainQueue();
        clearColumnPreferences();
        // With an error code remove_all reports a failed removal instead of throwing, and an
        // exception leaving a destructor would end the whole test process.
        std::error_code ignored;
        fs::remove_all(managedFolder, ignored);
    }
    MVMainWindowController& c() { return *controller; }
    MVListCellDelegate* sidebarCells()
    {
        return MVListCellSelectionRowOperations::cellDelegate(c().presenters().sidebar.playlistSidebarTable());
    }
    MVListCellDelegate* trackCells()
    {
        return MVListCellSelectionRowOperations::cellDelegate(c().presenters().trackList.trackTable());
    }
    // Looked up anew for each use, since a drop in the sidebar changes the indexes: the drag test
    // moves "list" from 1 to 4 and then selects it through this.
    int64_t playlistIndex(const std::string& identifier)
    {
        return c().core().workingSet().indexOfPlaylistWithIdentifier(identifier);
    }

    // The order matters: the playlist must be the shown one before it is sorted, and the table
    // must hold the sorted rows before the selection is put back on them.
    void selectPlaylist(int64_t index)
    {
        c().presenters().selection.applyProgrammaticPlaylistSelectionIndexes({index}, index);
        c().core().workingSet().resortShownPlaylist();
        c().presenters().trackList.reloadTrackTable();
        c().presenters().selection.refreshSelections();
    }
    // The track is an index into the playlist's items, and the playlist need not be the one shown.
    // A failed ASSERT here leaves this helper but not the test that called it.
    void play(int64_t track, int64_t playlist)
    {
        c().presenters().playback.playTrackAtIndex(track, playlist, false);
        // Loading finishes through the main queue. The load has been applied once the last applied
        // generation equals the current one; before that the session may still name the previous
        // track.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            MVDrainMainQueue();
            return c().presenters().playback.lastAppliedLoadGeneration() == c().presenters().playback.loadGeneration();
        }));
        ASSERT_EQ(c().core().playbackSession().playingPlaylistIndex(), playlist);
        ASSERT_EQ(c().core().playbackSession().playingTrackIndex(), track);
    }
    // Paints the lists as they are now.
    void paint()
    {
        MVDrainMainQueue();
        // Grabbing renders the viewport at once, without waiting for a paint event. The pictures
        // are dropped; what counts is that the delegates have now painted the rows in view.
        c().presenters().sidebar.playlistSidebarTable()->viewport()->grab();
        c().presenters().trackList.trackTable()->viewport()->grab();
    }
    // The rows of the track table whose painted title cell carries the symbol.
    std::set<int> rowsWithSymbol()
    {
        // Painting first makes the cells show the current state, so callers need not paint after
        // playing or sorting.
        paint();
        std::set<int> rows;
        for (int row = 0; row < c().presenters().trackList.trackTable()->model()->rowCount(); ++row) {
            for (int column = 0; column < c().presenters().trackList.trackTable()->model()->columnCount(); ++column) {
                // Null where nothing was painted, for example in a hidden column; such places are
                // skipped.
                const MVListTableCellView* cell = trackCells()->paintedCell(row, column);
                if (cell && !cell->drawingView().leadingSymbolText().isEmpty()) {
                    // These checks run for each symbol found, so every caller also verifies that
                    // it sits in the title column with the right text, width and offset.
                    EXPECT_EQ(column, MVTrackTableModel::sectionForColumnIdentifier(MVTrackNameColumnIdentifier));
                    EXPECT_EQ(cell->drawingView().leadingSymbolText(), QString::fromUtf8(MVNowPlayingSymbol));
                    EXPECT_EQ(cell->drawingView().leadingSymbolWidth(), 12);
                    EXPECT_EQ(cell->drawingView().leadingSymbolHorizontalOffset(), MVTrackNameRimClearance);
                    rows.insert(row);
                }
            }
        }
        return rows;
    }
    // Compares the text the table shows, so the result follows the current sort. The whole title
    // must match, which keeps "a" apart from "a again". Gives -1 when no row has the title.
    int rowOfTitle(const std::string& title)
    {
        for (int row = 0; row < c().presenters().trackList.trackTable()->model()->rowCount(); ++row) {
            if (MVTrackTableCellText(c().presenters().trackList.trackTable(), row, MVTrackNameColumnIdentifier)
                    .toStdString()
                == title) {
                return row;
            }
        }
        return -1;
    }

    // Shared with the window through the options. Animations advance when a test calls advance(),
    // so a test can look at one halfway without racing real time.
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    fs::path folder;
    fs::path managedFolder;
    std::unique_ptr<MVMainWindowController> controller;
};

} // namespace

TEST(MVMainWindowListCells, BothListsArePaintedByTheCellDelegate)
{
    Fixture f;
    // ASSERT stops the test here, as the lines below go through both pointers.
    ASSERT_NE(f.sidebarCells(), nullptr);
    ASSERT_NE(f.trackCells(), nullptr);
    EXPECT_EQ(
        f.trackCells()->notesColumn(), MVTrackTableModel::sectionForColumnIdentifier(MVTrackNotesColumnIdentifier));
    f.paint();
    EXPECT_NE(f.sidebarCells()->paintedCell(0, 0), nullptr);
    EXPECT_EQ(f.sidebarCells()->paintedCell(0, 0)->displayText(), "Temporary");
}

TEST(MVMainWindowListCells, NowPlayingSymbolAccentBarAndTagDots)
{
    Fixture f;
    const int64_t temporary = f.playlistIndex(MVPlaylistTemporaryPlaylistID);
    const int64_t list = f.playlistIndex("list");
    const int64_t managed = f.playlistIndex("managed");
    f.paint();
    // Only the managed playlist's sidebar row carries the bar.
    for (const int64_t row : {temporary, list, managed}) {
        const MVListTableCellView* cell = f.sidebarCells()->paintedCell(int(row), 0);
        ASSERT_NE(cell, nullptr) << row;
        EXPECT_EQ(cell->showsLeadingAccentBar(), row == managed) << row;
        EXPECT_EQ(cell->drawingView().leadingAccentBarWidth(), row == managed ? 3 : 0) << row;
    }

    f.selectPlaylist(list);
    // Still in stored order: b, a, a again, c on rows 0 to 3.
    ASSERT_EQ(f.c().presenters().trackList.trackTable()->model()->rowCount(), 4);
    EXPECT_TRUE(f.rowsWithSymbol().empty()) << "nothing plays";

    // The third row of Temporary plays while List is shown.
    f.play(2, temporary);
    // List has a row 2 as well, so a symbol chosen by row number alone would wrongly show on "a
    // again".
    EXPECT_TRUE(f.rowsWithSymbol().empty());

    // "a again" plays: not the row of the other item of the same file.
    f.play(2, list);
    // Row 1 is "a", which has the same file; a comparison by file would have given {1, 2}.
    EXPECT_EQ(f.rowsWithSymbol(), std::set<int>{2});

    // Sorted, the playing item moves; the symbol goes with it.
    const MVPlaylistItemPtr playing = MVPlaylistWorkingSet::trackAtIndex(
        f.c().core().playbackSession().playingTrackIndex(), f.c().playlists()[size_t(list)].get());
    ASSERT_NE(playing, nullptr);
    // One sort direction may leave the item where it was. In ascending order of titles "a again"
    // comes to row 1 (a, a again, b, c), in descending order it is on row 2 again (c, b, a again,
    // a). So a move is asked of the two sorts together, not of each.
    bool moved = false;
    for (int sort = 0; sort < 2; ++sort) {
        f.c().presenters().trackList.toggleTrackSortForColumnIdentifier(MVTrackNameColumnIdentifier);
        // Found by the item's identity, taken before the sorting, because its row changes with
        // each toggle.
        const int row = f.c().presenters().trackList.trackTableModel()->rowForItem(playing.get());
        ASSERT_NE(row, -1);
        moved = moved || row != 2;
        EXPECT_EQ(f.rowsWithSymbol(), std::set<int>{row});
    }
    EXPECT_TRUE(moved);

    // Tag dots only in the tags column of the tagged track.
    const int tagged = f.rowOfTitle("c");
    const int tags = MVTrackTableModel::sectionForColumnIdentifier(MVTrackFinderTagsColumnIdentifier);
    // Reads the cells left by the last rowsWithSymbol call, which painted after the second sort;
    // nothing has changed since.
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < f.c().presenters().trackList.trackTable()->model()->columnCount(); ++column) {
            const MVListTableCellView* cell = f.trackCells()->paintedCell(row, column);
            if (cell) {
                // Two dots for the two labels of "c", none in any other painted cell.
                EXPECT_EQ(cell->drawingView().indicatorColors().size(), row == tagged && column == tags ? 2u : 0u)
                    << row << " " << column;
            }
        }
    }
    // The loop skips cells that were not painted, so without this check it would also pass if the
    // tags cell of "c" were missing.
    ASSERT_NE(f.trackCells()->paintedCell(tagged, tags), nullptr);
}

TEST(MVMainWindowListCells, SelectionChoreographyActsOnRealRows)
{
    Fixture f;
    f.selectPlaylist(f.playlistIndex("list"));
    f.paint();
    // A track activated by a click: prepared, then faded in on the next turn.
    f.c().presenters().trackList.handleTrackRowPrimaryActivationRequestForRow(1);
    MVRoundedTableRowView* row = f.trackCells()->existingRowView(1);
    ASSERT_NE(row, nullptr);
    // The queue has not run since the activation, so this sees the prepared state: the row is
    // selected but does not show it yet. The drain below starts the fade.
    EXPECT_TRUE(row->suppressSelectedContentAppearance());
    MVDrainMainQueue();
    EXPECT_TRUE(row->fadeAnimationAttached());
    // Steps past the end of the fade, which must leave the row fully opaque and take its animation
    // off.
    f.clock->advance(1.2);
    EXPECT_EQ(row->modelFillOpacity(), 1);
    EXPECT_FALSE(row->fadeAnimationAttached());

    // A reveal asked of the sidebar runs on its row presentation.
    QTableView* sidebar = f.c().presenters().sidebar.playlistSidebarTable();
    // Set just before the reveal, with no turn of the queue in between: the click test below shows
    // a pending style back at 0 after the next turn.
    f.c().presenters().selection.playlistSelectionCoordinator().setPendingSelectionAnimationStyle(1);
    f.c().presenters().selection.applyProgrammaticPlaylistSelectionIndexes({2}, 2);
    f.c().presenters().trackList.animateSelectionRevealForTableView(sidebar, 2);
    ASSERT_NE(f.sidebarCells()->existingRowView(2), nullptr);
    // The clock has not moved, so the reveal is still running and its mask must be in place.
    EXPECT_TRUE(f.sidebarCells()->existingRowView(2)->revealMaskInstalled());
}

TEST(MVMainWindowListCells, DraggedSidebarRowsAreHiddenUntilTheDragEnds)
{
    Fixture f(30);
    QTableView* sidebar = f.c().presenters().sidebar.playlistSidebarTable();
    // A fixed height keeps the 33 playlists from fitting into the sidebar at once.
    f.c().window()->resize(1200, 700);
    MVDrainMainQueue();
    f.paint();
    const int far = sidebar->model()->rowCount() - 1;
    // No row view means the row has not been painted yet. The test needs this to cover a row that
    // is first painted while it is being dragged.
    ASSERT_EQ(f.sidebarCells()->existingRowView(far), nullptr) << "the last row must start out of view";
    // The row must be in view, because its rectangle is cut out of the viewport. Each call renders
    // the row afresh, so it shows the present state without a separate paint().
    const auto ink = [&](int row) {
        // Distinct colours in the row's picture: one when nothing is drawn in it.
        const QImage picture
            = sidebar->viewport()->grab(sidebar->visualRect(sidebar->model()->index(row, 0))).toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                colours.insert(picture.pixel(x, y));
            }
        }
        return colours.size();
    };
    // Shows that a normal row has more than one colour; otherwise the checks for exactly one below
    // would prove nothing.
    ASSERT_GT(ink(1), 1u);

    // The rows must come back whether the drag ended in a move or was given up. In the second pass
    // the last row already has a view from the first, so the first pass alone covers a row without
    // one.
    for (const Qt::DropAction ending : {Qt::MoveAction, Qt::IgnoreAction}) {
        SCOPED_TRACE(int(ending));
        sidebar->verticalScrollBar()->setValue(0);
        MVTableListDragCoordinator drags(f.c().presenters().trackList);
        // One dragged row is in view and the other is not, so the hiding cannot rest on row views
        // that exist already.
        drags.draggingSessionWillBegin(sidebar, {1, int64_t(far)});
        EXPECT_EQ(f.sidebarCells()->rowOpacity(1), 0);
        EXPECT_EQ(f.sidebarCells()->rowOpacity(0), 1);
        ASSERT_NE(f.sidebarCells()->existingRowView(1), nullptr);
        EXPECT_TRUE(f.sidebarCells()->existingRowView(1)->isVisuallyHiddenDuringDrag());
        EXPECT_EQ(ink(1), 1u) << "the dragged row shows nothing";
        EXPECT_GT(ink(0), 1u);
        // Scrolled into view during the drag: hidden too.
        sidebar->scrollToBottom();
        f.paint();
        ASSERT_NE(f.sidebarCells()->existingRowView(far), nullptr);
        EXPECT_TRUE(f.sidebarCells()->existingRowView(far)->isVisuallyHiddenDuringDrag());
        EXPECT_EQ(ink(far), 1u);

        // Ends while the list is scrolled to the bottom, so the last row is checked straight away
        // and row 1 after scrolling back.
        drags.draggingSessionDidEnd(sidebar, ending);
        EXPECT_EQ(f.sidebarCells()->rowOpacity(far), 1);
        EXPECT_FALSE(f.sidebarCells()->existingRowView(far)->isVisuallyHiddenDuringDrag());
        EXPECT_GT(ink(far), 1u);
        sidebar->verticalScrollBar()->setValue(0);
        f.paint();
        EXPECT_EQ(f.sidebarCells()->rowOpacity(1), 1);
        EXPECT_GT(ink(1), 1u);
    }

    // A drop that moves the two rows below the fifth: they show again where they landed.
    {
        sidebar->verticalScrollBar()->setValue(0);
        f.paint();
        MVTableListDragCoordinator drops(f.c().presenters().trackList);
        const std::unique_ptr<QMimeData> data = drops.mimeDataForRows(sidebar, {1, 2});
        ASSERT_NE(data, nullptr);
        drops.draggingSessionWillBegin(sidebar, {1, 2});
        EXPECT_EQ(f.sidebarCells()->rowsHiddenDuringDrag(), (MVIndexSet{1, 2}));
        EXPECT_EQ(ink(2), 1u);
        // A point 4 pixels below the top edge of row 6, in window coordinates: the viewport's
        // origin is mapped to the window and the row's position within the viewport is added.
        const QPointF location = QPointF(sidebar->viewport()->mapTo(sidebar->window(), QPoint(20, 0)))
            + QPointF(0, sidebar->rowViewportPosition(6) + 4);
        ASSERT_EQ(drops.validateDrop(sidebar, data.get(), sidebar, location), Qt::MoveAction);
        EXPECT_TRUE(drops.acceptDrop(sidebar, data.get(), sidebar, location));
        // Comes after acceptDrop, as in a real drag, so the playlists have already moved when the
        // hidden rows are released.
        drops.draggingSessionDidEnd(sidebar, Qt::MoveAction);
        // The drop goes in ahead of row 6. Taking out rows 1 and 2 from above it shifts that place
        // to 6 - 2 = 4, so List lands on 4 and Managed on 5, and three extra playlists move up to
        // rows 1 to 3.
        EXPECT_EQ(f.c().playlists()[4]->playlistID(), "list");
        EXPECT_EQ(f.c().playlists()[5]->playlistID(), "managed");
        EXPECT_TRUE(f.sidebarCells()->rowsHiddenDuringDrag().empty());
        f.paint();
        // Covers both the rows the drag started from, which now show other playlists, and the rows
        // where the dragged ones landed. Hiding goes by row number, so either pair could be left
        // hidden.
        for (const int row : {1, 2, 4, 5}) {
            EXPECT_EQ(f.sidebarCells()->rowOpacity(row), 1) << row;
            EXPECT_GT(ink(row), 1u) << row;
        }
    }

    // Dragged tracks stay visible.
    f.selectPlaylist(f.playlistIndex("list"));
    f.paint();
    MVTableListDragCoordinator drags(f.c().presenters().trackList);
    drags.draggingSessionWillBegin(f.c().presenters().trackList.trackTable(), {0, 1});
    EXPECT_EQ(f.trackCells()->rowOpacity(0), 1);
    EXPECT_TRUE(f.trackCells()->rowsHiddenDuringDrag().empty());
    drags.draggingSessionDidEnd(f.c().presenters().trackList.trackTable(), Qt::IgnoreAction);
}

TEST(MVMainWindowListCells, NoteEditsLandOnTheItemTheyWereOpenedFor)
{
    Fixture f;
    const int64_t list = f.playlistIndex("list");
    f.selectPlaylist(list);
    f.paint();
    QTableView* tracks = f.c().presenters().trackList.trackTable();
    const int notes = MVTrackTableModel::sectionForColumnIdentifier(MVTrackNotesColumnIdentifier);
    ASSERT_FALSE(tracks->isColumnHidden(notes));
    int beeps = 0;
    // Counts the beeps in place of making them, so that a refused edit can be told from an
    // accepted one.
    f.trackCells()->setBeeper([&] { ++beeps; });
    const auto noteOf = [&](const std::string& title) -> std::string {
        for (const MVPlaylistItemPtr& item : f.c().playlists()[size_t(list)]->items()) {
            if (item->title() == title) {
                return item->trackNote().value_or("<none>");
            }
        }
        return "<gone>";
    };
    // Selects the row, asks for the edit and lets pending events run so that the editor can
    // appear. Gives null when no editor was opened.
    const auto open = [&](int row) -> MVTrackNoteTextField* {
        f.c().presenters().selection.applyProgrammaticTrackSelectionRow(row, MVNotFound, list);
        tracks->edit(tracks->model()->index(row, notes));
        QCoreApplication::processEvents();
        return f.trackCells()->activeNoteEditor();
    };

    // Escape: nothing stored.
    MVTrackNoteTextField* editor = open(0);
    ASSERT_NE(editor, nullptr);
    editor->setText("dropped");
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(noteOf("b"), "<none>");

    // A sort moves the edited row meanwhile: the note still lands on "b".
    editor = open(0);
    ASSERT_NE(editor, nullptr);
    // The blanks around the text are there on purpose: the stored note is expected as "first
    // note", without them.
    editor->setText("  first note ");
    // Row 0 held "b" when the editor opened. Sorted by title it holds "a" or "c", so a note stored
    // by row would end up on the wrong item.
    f.c().presenters().trackList.toggleTrackSortForColumnIdentifier(MVTrackNameColumnIdentifier);
    QCoreApplication::processEvents();
    // The sort may have closed the editor already. The pointer is just compared here, and the key
    // is sent only if this editor is still the active one.
    if (f.trackCells()->activeNoteEditor() == editor) {
        QTest::keyClick(editor, Qt::Key_Return);
    }
    MVDrainMainQueue();
    QCoreApplication::processEvents();
    EXPECT_EQ(noteOf("b"), "first note");
    EXPECT_EQ(noteOf("a"), "<none>");
    EXPECT_EQ(beeps, 0);
    const int bRow = f.rowOfTitle("b");
    ASSERT_GE(bRow, 0);
    f.paint();
    EXPECT_EQ(MVTrackTableCellText(tracks, bRow, MVTrackNotesColumnIdentifier), "first note");

    // The edited track is removed meanwhile: refused with a beep, nothing changes.
    const int cRow = f.rowOfTitle("c");
    // The sort is still on, so the row of "c" had to be looked up instead of taken as 3.
    editor = open(cRow);
    ASSERT_NE(editor, nullptr);
    editor->setText("lost");
    const MVPlaylistPtr playlist = f.c().playlists()[size_t(list)];
    std::vector<MVPlaylistItemPtr> kept;
    for (const MVPlaylistItemPtr& item : playlist->items()) {
        if (item->title() != "c") {
            kept.push_back(item);
        }
    }
    // Happens while the editor is open. The sort and reload that follow bring the table in line
    // with the shorter list, so the edited item has no row any more.
    playlist->setItems(kept);
    f.c().core().workingSet().resortShownPlaylist();
    f.c().presenters().trackList.reloadTrackTable();
    QCoreApplication::processEvents();
    if (f.trackCells()->activeNoteEditor() == editor) {
        QTest::keyClick(editor, Qt::Key_Return);
    }
    MVDrainMainQueue();
    QCoreApplication::processEvents();
    // Exactly one, whether the reload or the Return key ended the edit; the earlier edits left the
    // count at 0.
    EXPECT_EQ(beeps, 1);
    // The text must not have gone to an item that took over the removed row either.
    for (const MVPlaylistItemPtr& item : playlist->items()) {
        EXPECT_NE(item->trackNote().value_or(""), "lost");
    }
}

TEST(MVMainWindowListCells, ClicksRevealFromThePointAndCtrlClicksFadeTheAddedRows)
{
    Fixture f;
    f.paint();
    QTableView* sidebar = f.c().presenters().sidebar.playlistSidebarTable();
    const int list = int(f.playlistIndex("list"));
    const QRect rect = sidebar->visualRect(sidebar->model()->index(list, 0));
    // 40 pixels right of and 10 below the row's corner. The reveal origin is in the row's own
    // coordinates, so the checks below expect about (40, 10).
    const QPoint point(rect.left() + 40, rect.top() + 10);
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, point);
    MVRoundedTableRowView* row = f.sidebarCells()->existingRowView(list);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->revealMaskInstalled()) << "a click reveals the row";
    EXPECT_NEAR(row->pendingRevealOrigin().x(), point.x() - rect.left(), 1.0);
    EXPECT_NEAR(row->pendingRevealOrigin().y(), point.y() - rect.top(), 1.0);
    MVDrainMainQueue();
    EXPECT_EQ(f.c().presenters().selection.playlistSelectionCoordinator().pendingSelectionAnimationStyle(), 0)
        << "cleared on the next turn";
    // Moves past the end of the reveal, which must then take its mask away.
    f.clock->advance(2);
    EXPECT_FALSE(row->revealMaskInstalled());

    // In the track table, a Ctrl-click fades in the added row only.
    QTableView* tracks = f.c().presenters().trackList.trackTable();
    // The click itself has switched the track table to List; selectPlaylist is not used in this
    // test.
    ASSERT_EQ(tracks->model()->rowCount(), 4);
    f.paint();
    const int name = MVTrackTableModel::sectionForColumnIdentifier(MVTrackNameColumnIdentifier);
    QTest::mouseClick(
        tracks->viewport(), Qt::LeftButton, {}, tracks->visualRect(tracks->model()->index(0, name)).center());
    MVDrainMainQueue();
    // Lets the first click's animation run out, so that anything seen on row 0 later could come
    // only from the Ctrl-click.
    f.clock->advance(2);
    f.paint();
    QTest::mouseClick(tracks->viewport(), Qt::LeftButton, Qt::ControlModifier,
        tracks->visualRect(tracks->model()->index(2, name)).center());
    MVDrainMainQueue();
    ASSERT_NE(f.trackCells()->existingRowView(2), nullptr);
    EXPECT_TRUE(f.trackCells()->existingRowView(2)->fadeAnimationAttached());
    // Row 0 was selected before and stays so; it must not animate again when another row joins the
    // selection.
    EXPECT_FALSE(f.trackCells()->existingRowView(0)->fadeAnimationAttached());
    EXPECT_FALSE(f.trackCells()->existingRowView(0)->revealMaskInstalled());
    f.clock->advance(2);
    EXPECT_FALSE(f.trackCells()->existingRowView(2)->fadeAnimationAttached());
    EXPECT_TRUE(f.trackCells()->existingRowView(0)->isSelected());
    EXPECT_TRUE(f.trackCells()->existingRowView(2)->isSelected());

    // Only the notes column edits.
    tracks->edit(tracks->model()->index(0, name));
    EXPECT_EQ(f.trackCells()->activeNoteEditor(), nullptr);
}

TEST(MVMainWindowListCells, SearchResultsAreTheSearchInterfacesRows)
{
    Fixture f;
    MVMainWindowTrackSearchState& state = *f.c().trackSearchController().state();
    MVTrackSearchTextField* field = state.trackSearchField;
    ASSERT_NE(field, nullptr);
    // Qt gives a widget the keyboard focus only when its window is the active one, which a test
    // window may not be by itself.
    QApplication::setActiveWindow(f.c().window());
    field->setFocus(Qt::MouseFocusReason);
    // Only the title "a again" contains this word, so exactly one result is expected.
    QTest::keyClicks(field, QStringLiteral("again"));
    // The results and the table that shows them are waited for together, since a filled result
    // list does not yet mean that the table exists or has its row. The limit is 5000 milliseconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            MVDrainMainQueue();
            return state.trackSearchResults().size() == 1 && state.trackSearchResultsTableView != nullptr
                && state.trackSearchResultsTableView->model()->rowCount() == 1;
        },
        5000));
    QTableView* results = state.trackSearchResultsTableView;
    EXPECT_EQ(results->rowHeight(0), 44);
    // The result row is a real widget placed in the table, not a cell painted by a delegate, so it
    // is fetched as an index widget. The cast gives null for any other kind of widget.
    auto* cell = qobject_cast<MVTrackSearchResultCellView*>(results->indexWidget(results->model()->index(0, 0)));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->titleLabel()->text(), "a again");
    EXPECT_FALSE(cell->subtitleLabel()->text().isEmpty());
    EXPECT_EQ(cell->jumpButton()->text(), "Show Playlist");
    EXPECT_TRUE(cell->jumpButton()->isEnabled());
}

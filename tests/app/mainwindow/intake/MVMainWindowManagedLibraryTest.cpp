// Managed playlists in the real main window: the menu items and the commands behind them,
// converting and disabling with the status line's texts, files and dragged tracks copied into the folder, the
// folder revealed, playback brought in line after a sync, and a start-up sync failure shown
// once the window is up.

#include "app/MVMainWindowIntakeTestSupport.h"
#include <QMenu>

#include <QLabel>
#include <QTableView>
#include <unistd.h>

#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/commands/MVMainWindowCommands.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistItemEditor.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "ui/tracktable/MVTableListDragCoordinator.h"

using namespace MVIntakeTest;

namespace {

// The exact text shown when a command is refused because another operation is still running.
const std::string kRunning = "A managed-library task is already running. Please wait.";

// This is the app's own managed folder and not the window's temporary one, so what a test leaves
// here is still there for the next.
fs::path managedRoot()
{
    return MVManagedPlaylistsDirectoryURL().path();
}

// A playlist name no other test of the process uses (the managed root is shared).
std::string uniqueName(const std::string& prefix)
{
    // The process ID keeps parallel runs apart and the counter keeps names within one run apart:
    // the first call with "Convert" in process 4711 gives "Convert-4711-1".
    static int counter = 0;
    return prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// Returns true at once when nothing is running, so it has to follow the command that starts the
// operation. False means that the time ran out.
bool idle(Window& w)
{
    return w.waitFor([&] { return !w.intake().managedCommands().operationInProgress(); }, 15000);
}

// Accepts direct children only: a file in a subfolder fails, and so does a missing URL on either
// side. The paths are compared as written, without resolving links.
bool isInside(const std::optional<MVURL>& url, const std::optional<MVURL>& folder)
{
    return url && folder && fs::path(url->path()).parent_path() == fs::path(folder->path());
}

// Validation always gets a valid place for the title; a caller that does not want it gets a local
// that is thrown away.
bool enabled(MVMainWindowController& c, MVMenuAction action, std::optional<std::string>* title = nullptr)
{
    std::optional<std::string> ignored;
    return c.validateUserInterfaceItem(action, "", title ? title : &ignored);
}

} // namespace

// Takes one playlist through refusal, cancelling, copying and the finished state, and checks at
// each stage that the menu items and the status line agree with it.
TEST(MVMainWindowManagedLibrary, ConvertingFollowsTheMenuAndOneOperationRunsAtATime)
{
    Window w(Lists{{uniqueName("Convert"), {"a.wav", "b.wav"}}});
    w.wav("a.wav");
    w.wav("b.wav");
    w.show();
    MVMainWindowController& c = w.c();
    // The library intake provides the managed-library commands to the menus.
    const MVMainWindowItemValidationState provided = c.presenters().commands.itemValidationState();
    ASSERT_TRUE(provided.canToggleManagedState && provided.canOpenManagedFolder
        && c.presenters().audioIntake.libraryIntake() != nullptr);
    // The pointer is dereferenced only because the assertion above has ruled out null.
    MVMainWindowManagedLibraryCommands& managed = *c.presenters().audioIntake.libraryIntake();

    // The Temporary playlist: the command is off and does nothing.
    w.select(0);
    EXPECT_FALSE(enabled(c, MVMenuAction::ToggleSelectedPlaylistManagedState));
    managed.toggleSelectedPlaylistManagedState();
    EXPECT_TRUE(w.alerts.empty());

    w.select(1);
    std::optional<std::string> title;
    EXPECT_TRUE(enabled(c, MVMenuAction::ToggleSelectedPlaylistManagedState, &title));
    EXPECT_EQ(title, "Convert to Managed Library");
    // The folder command needs a managed playlist, so it stays off until the conversion has
    // finished.
    EXPECT_FALSE(enabled(c, MVMenuAction::OpenSelectedManagedPlaylistFolder));

    // Cancel changes nothing.
    w.confirm = false;
    managed.toggleSelectedPlaylistManagedState();
    ASSERT_EQ(w.alerts.size(), 1u);
    EXPECT_EQ(w.alerts[0].confirmButton, "Start Managing");
    // A cancelled confirmation must not leave the operation marked as running, or the next attempt
    // would be refused.
    EXPECT_FALSE(managed.managedLibraryOperationInProgress());
    EXPECT_FALSE(w.playlist(1)->isManaged());

    w.confirm = true;
    managed.toggleSelectedPlaylistManagedState();
    // Read without running the queue: the operation must be marked as running before the command
    // returns, which is what blocks a second one.
    ASSERT_TRUE(managed.managedLibraryOperationInProgress());
    EXPECT_EQ(
        c.presenters().controlPanel.playbackStatusLabel()->text().toStdString(), "Copying into the managed library...");
    EXPECT_FALSE(enabled(c, MVMenuAction::ToggleSelectedPlaylistManagedState));
    // A second command while the first copies is refused.
    EXPECT_TRUE(c.managedLibraryOperationState().managedLibraryOperationInProgress);
    // Called directly, past the disabled menu item, so the refusal has to come from the command
    // itself.
    w.intake().managedCommands().convertSelectedPlaylistToManaged();
    EXPECT_EQ(w.sheets.back(), kRunning);

    ASSERT_TRUE(idle(w));
    const MVPlaylistPtr playlist = w.playlist(1);
    ASSERT_TRUE(playlist->isManaged());
    const std::optional<MVURL> folder = playlist->managedFolderURL();
    ASSERT_TRUE(folder && fs::is_directory(folder->path()));
    EXPECT_EQ(fs::path(folder->path()).parent_path(), managedRoot());
    for (const MVPlaylistItemPtr& item : playlist->items()) {
        EXPECT_TRUE(isInside(item->managedURL(), folder));
        EXPECT_TRUE(fs::exists(item->managedURL()->path()));
        // The original URL keeps pointing at the user's file, although the row now has a managed
        // copy.
        EXPECT_EQ(fs::path(item->originalURL()->path()).parent_path(), w.folder);
    }
    // The status text is removed and not merely emptied, so the label can go back to its ordinary
    // text.
    EXPECT_FALSE(c.managedLibraryOperationState().managedLibraryStatusText.has_value());
    EXPECT_NE(
        c.presenters().controlPanel.playbackStatusLabel()->text().toStdString(), "Copying into the managed library...");
    EXPECT_TRUE(enabled(c, MVMenuAction::ToggleSelectedPlaylistManagedState, &title));
    EXPECT_EQ(title, "Disable Managed Library");
    EXPECT_TRUE(enabled(c, MVMenuAction::OpenSelectedManagedPlaylistFolder));

    // The folder is shown by the file manager.
    managed.openSelectedManagedPlaylistFolder();
    ASSERT_EQ(w.revealed.size(), 1u);
    EXPECT_EQ(fs::path(w.revealed[0].path()), fs::path(folder->path()));
}

// Starts from an empty managed playlist, so every row and copy checked below comes from this one
// import.
TEST(MVMainWindowManagedLibrary, FilesAddedToAManagedPlaylistAreCopiedAndAPolyphonicFileIsAskedAboutByItsSource)
{
    Window w(Lists{{uniqueName("Import"), {}}});
    w.show();
    w.select(1);
    w.c().presenters().audioIntake.libraryIntake()->toggleSelectedPlaylistManagedState();
    ASSERT_TRUE(idle(w));
    ASSERT_TRUE(w.playlist(1)->isManaged()) << "an empty playlist converts";
    EXPECT_TRUE(w.playlist(1)->items().empty());

    // Three files give four rows, since the last one has two channels and is split.
    const std::vector<MVURL> files = {w.wav("a.wav"), w.wav("b.wav"), w.polyphonicWav("poly.wav", 2)};
    w.c().presenters().audioIntake.addAudioURLs(files, 1, false);
    // The text has to be up as soon as the call returns, before any copying is reported back.
    EXPECT_EQ(w.c().presenters().controlPanel.playbackStatusLabel()->text().toStdString(),
        "Copying into the managed library...");
    ASSERT_TRUE(idle(w));
    // The row count is awaited separately from the operation, so the test does not depend on which
    // of the two finishes first.
    ASSERT_TRUE(w.waitFor([&] { return w.playlist(1)->items().size() == 4; }));
    EXPECT_EQ(w.questions, (std::vector<std::string>{"poly.wav"}));
    const std::optional<MVURL> folder = w.playlist(1)->managedFolderURL();
    const auto& items = w.playlist(1)->items();
    // poly.wav stands here twice because both of its channel rows name the same source file.
    const std::vector<std::string> sources = {"a.wav", "b.wav", "poly.wav", "poly.wav"};
    for (size_t index = 0; index < items.size(); ++index) {
        EXPECT_TRUE(items[index]->isManaged());
        EXPECT_TRUE(isInside(items[index]->managedURL(), folder));
        EXPECT_EQ(items[index]->originalURL()->path(), (w.folder / sources[index]).string());
        EXPECT_TRUE(items[index]->isPlayable());
    }
    EXPECT_EQ(items[2]->playbackChannelIndex(), 0);
    EXPECT_EQ(items[3]->playbackChannelIndex(), 1);
    // Both channel rows share one copy: the file is copied once, not once for each channel.
    EXPECT_EQ(items[2]->managedURL(), items[3]->managedURL());
    EXPECT_FALSE(w.c().player()->currentURL().has_value());
    EXPECT_EQ(w.c().presenters().trackList.trackTable()->model()->rowCount(), 4);
}

// Uses real drag data and drop coordinates, so the path from table rows to the sidebar is covered
// as well as the copying.
TEST(MVMainWindowManagedLibrary, TracksDraggedOntoAManagedPlaylistAreCopiedOnceEachAndKeepTheirFacts)
{
    // a.wav is listed twice on purpose, to tell the number of dragged rows from the number of
    // files.
    Window w(Lists{{uniqueName("Source"), {"a.wav", "a.wav", "b.wav"}}, {uniqueName("Target"), {}}});
    w.wav("a.wav");
    w.wav("b.wav");
    w.show();
    MVMainWindowController& c = w.c();
    w.select(2);
    c.presenters().audioIntake.libraryIntake()->toggleSelectedPlaylistManagedState();
    ASSERT_TRUE(idle(w));
    ASSERT_TRUE(w.playlist(2)->isManaged());

    w.select(1);
    std::vector<MVPlaylistItemPtr> source = w.playlist(1)->items();
    // The editor yields a changed item and leaves the one in the playlist as it is, so the result
    // is put into the local list and handed back with setItems.
    source[2] = source[2]->itemByApplyingEditor([](MVPlaylistItemEditor& editor) {
        editor.trackNote = "bridge";
        editor.bpm = 98;
    });
    w.playlist(1)->setItems(source);
    // The items were replaced directly on the playlist, so the window is refreshed before rows are
    // dragged out of it.
    c.presenters().selection.refreshSelections();

    MVTableListDragCoordinator drag(c.presenters().trackList);
    QTableView* tracks = c.presenters().trackList.trackTable();
    QTableView* sidebar = c.presenters().sidebar.playlistSidebarTable();
    const std::unique_ptr<QMimeData> data = drag.mimeDataForRows(tracks, {0, 1, 2});
    ASSERT_NE(data, nullptr);
    // Two rows show one file: the drag lists it once.
    ASSERT_EQ(data->urls().size(), 2);
    EXPECT_EQ(data->urls()[0].toLocalFile().toStdString(), (w.folder / "a.wav").string());
    EXPECT_EQ(data->urls()[1].toLocalFile().toStdString(), (w.folder / "b.wav").string());

    // The calls follow the course of a drag: begin with the dragged rows, validate, accept, end.
    drag.draggingSessionWillBegin(tracks, {0, 1, 2});
    // Row 2 of the sidebar is the playlist with index 2, the managed target.
    const QRect rowRect = sidebar->visualRect(sidebar->model()->index(2, 0));
    // visualRect answers in viewport coordinates, so the centre of the row is mapped to the window
    // for the drop calls.
    const QPointF point = sidebar->viewport()->mapTo(sidebar->window(), rowRect.center());
    EXPECT_EQ(drag.validateDrop(sidebar, data.get(), tracks, point), Qt::CopyAction);
    ASSERT_TRUE(drag.acceptDrop(sidebar, data.get(), tracks, point));
    drag.draggingSessionDidEnd(tracks, Qt::CopyAction);
    ASSERT_TRUE(idle(w));
    // Three rows arrive although the drag data lists only two files, so the rows follow the
    // dragged tracks and not the list of URLs.
    ASSERT_TRUE(w.waitFor([&] { return w.playlist(2)->items().size() == 3; }));
    const std::optional<MVURL> folder = w.playlist(2)->managedFolderURL();
    const auto& copies = w.playlist(2)->items();
    for (const MVPlaylistItemPtr& copy : copies) {
        EXPECT_TRUE(copy->isManaged());
        EXPECT_TRUE(isInside(copy->managedURL(), folder));
        EXPECT_TRUE(fs::exists(copy->managedURL()->path()));
    }
    // The note and tempo were set only on the source item, not in the file, so finding them here
    // shows that they travelled with the track.
    EXPECT_EQ(copies[2]->trackNote(), "bridge");
    EXPECT_EQ(copies[2]->bpm(), 98);
    EXPECT_EQ(copies[2]->title(), "b");
    EXPECT_EQ(copies[2]->originalURL()->path(), (w.folder / "b.wav").string());
    EXPECT_FALSE(c.player()->currentURL().has_value()) << "a copy does not play";
    EXPECT_EQ(w.playlist(1)->items().size(), 3u) << "the source keeps its tracks";
}

// One file keeps its original and the other loses it, so a single disabling shows both outcomes: a
// copy that is deleted and a copy that is kept.
TEST(MVMainWindowManagedLibrary, DisablingKeepsFilesThatExistOnlyInTheFolderAndRevealNamesWhatIsMissing)
{
    Window w(Lists{{uniqueName("Disable"), {"a.wav", "b.wav"}}});
    w.wav("a.wav");
    w.wav("b.wav");
    w.show();
    w.select(1);
    MVMainWindowController& c = w.c();
    ASSERT_NE(c.presenters().audioIntake.libraryIntake(), nullptr);
    MVMainWindowManagedLibraryCommands& managed = *c.presenters().audioIntake.libraryIntake();

    // Not managed: nothing to reveal.
    managed.openSelectedManagedPlaylistFolder();
    EXPECT_EQ(w.sheets.back(), "The selected playlist does not have a managed folder to open.");

    managed.toggleSelectedPlaylistManagedState();
    ASSERT_TRUE(idle(w));
    const std::optional<MVURL> folder = w.playlist(1)->managedFolderURL();
    ASSERT_TRUE(folder);
    // Both paths are noted while the rows are still managed, because the checks after disabling
    // need them and the rows may no longer carry them.
    const std::string copyOfB = w.playlist(1)->items()[1]->managedURL()->path();
    const std::string copyOfA = w.playlist(1)->items()[0]->managedURL()->path();
    fs::remove(w.folder / "b.wav"); // only the copy is left

    // Emptied so that the count below covers only the alert for disabling, not the one for
    // converting.
    w.alerts.clear();
    managed.toggleSelectedPlaylistManagedState();
    ASSERT_EQ(w.alerts.size(), 1u);
    EXPECT_NE(w.alerts[0].informativeText.find("These files exist only in the managed folder and will be kept:"),
        std::string::npos);
    // The name shown is that of the copy in the folder, which is the file the user would find
    // there.
    EXPECT_NE(w.alerts[0].informativeText.find(fs::path(copyOfB).filename().string()), std::string::npos);
    ASSERT_TRUE(idle(w));
    ASSERT_FALSE(w.playlist(1)->isManaged());
    const auto& items = w.playlist(1)->items();
    ASSERT_EQ(items.size(), 2u);
    // This row goes back to the user's own file, since that still exists.
    EXPECT_EQ(items[0]->resolvedFileURL()->path(), (w.folder / "a.wav").string());
    EXPECT_FALSE(fs::exists(copyOfA)) << "a copy of an existing original goes";
    EXPECT_TRUE(fs::exists(copyOfB));
    EXPECT_EQ(items[1]->resolvedFileURL()->path(), copyOfB) << "the row plays the kept copy";
    EXPECT_TRUE(items[1]->isPlayable());
    ASSERT_FALSE(w.sheets.empty());
    // The closing notice must give the folder's path, as the kept copy of b.wav can be found only
    // there.
    EXPECT_NE(w.sheets.back().find(folder->path()), std::string::npos) << w.sheets.back();

    // A managed playlist whose folder is missing.
    w.playlist(1)->setManaged(true);
    // The name is freshly made and no folder is created for it, so the path cannot exist.
    w.playlist(1)->setManagedFolderURL(MVURL::fileURLWithPath((managedRoot() / uniqueName("Gone")).string()));
    managed.openSelectedManagedPlaylistFolder();
    EXPECT_EQ(w.sheets.back(), "The managed folder for this playlist does not currently exist.");
    // The folder command ran twice, once without a managed playlist and once without a folder, and
    // neither may reach the file manager.
    EXPECT_TRUE(w.revealed.empty());
}

// Only playing state is at stake: after the sync, the player and the session both have to let go
// of the lost track.
TEST(MVMainWindowManagedLibrary, APlayingTrackWhoseFileIsGoneAfterASyncIsUnloaded)
{
    Window w(Lists{{uniqueName("Reconcile"), {"a.wav", "b.wav"}}});
    w.wav("a.wav");
    w.wav("b.wav");
    w.show();
    w.select(1);
    MVMainWindowController& c = w.c();
    c.presenters().audioIntake.libraryIntake()->toggleSelectedPlaylistManagedState();
    ASSERT_TRUE(idle(w));
    // Loads track 0 of playlist 1, the one whose files are removed below.
    ASSERT_TRUE(c.presenters().playback.loadTrackAtIndex(0, 1, true, false, nullptr));
    MVTest::queueAt(c, 1, 1);
    const std::optional<MVURL> copyOfA = w.playlist(1)->items()[0]->managedURL();
    ASSERT_TRUE(copyOfA);
    fs::remove(copyOfA->path());
    // The original goes as well as the copy, so no file is left for the track to fall back on.
    fs::remove(w.folder / "a.wav");
    c.presenters().audioIntake.synchronizeManagedLibraryFromDisk(true);
    EXPECT_TRUE(w.waitFor([&] { return !c.player()->currentURL().has_value(); }));
    // Unloading the player is not enough; the session must also forget the track and its playlist.
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), MVNotFound);
    EXPECT_EQ(c.core().playbackSession().playingPlaylistIndex(), MVNotFound);
}

TEST(MVMainWindowManagedLibrary, AStartUpSyncFailureIsShownOnceTheWindowIsUp)
{
    // A managed playlist claims a folder while the managed root is empty (an unmounted disk).
    const fs::path root = managedRoot();
    fs::create_directories(root);
    // Earlier tests leave folders in the shared root. They all go, so that the root is really
    // empty when the window starts its sync.
    for (const auto& entry : fs::directory_iterator(root)) {
        fs::remove_all(entry.path());
    }
    // The callback marks the playlist as managed before the window takes the lists over. There it
    // is lists[0]; in the window it becomes playlist 1, behind the Temporary one.
    Window w(Lists{{"Claimed", {}}}, [&](std::vector<MVPlaylistPtr>& lists) {
        lists[0]->setManaged(true);
        lists[0]->setManagedFolderURL(MVURL::fileURLWithPath((root / "Claimed").string()));
    });
    // The sync runs in the background; its error waits for the window.
    ASSERT_TRUE(w.waitFor([&] { return w.c().presenters().errorSheets.pendingErrorMessage().has_value(); }));
    // The error is already known but must be held back while no window is there to show it on.
    EXPECT_TRUE(w.sheets.empty());
    w.show();
    ASSERT_TRUE(w.waitFor([&] { return !w.sheets.empty(); }));
    EXPECT_EQ(w.sheets.back(), "The managed playlists folder is unavailable, so synchronization was skipped.");
    // An empty root is taken as unavailable and not as a sign that the playlist's folder was
    // deleted, so the playlist keeps its managed state.
    EXPECT_TRUE(w.playlist(1)->isManaged()) << "nothing was demoted";
}

// Covers the context menu as the way in, then a rename, which has to change the folder on disk and
// the managed URLs of the rows together.
TEST(MVMainWindowManagedLibrary, ThePlaylistMenuConvertsAndARenameMovesTheCopiesWithTheFolder)
{
    Window w(Lists{{uniqueName("Rename"), {"a.wav"}}});
    w.wav("a.wav");
    w.show();
    w.select(1);
    MVMainWindowController& c = w.c();
    // Sets the row the menu is opened on and only then updates the menu, since its entries depend
    // on that row. It has to be called again after each change of state.
    auto openPlaylistMenu = [&] {
        c.presenters().selection.playlistSelectionCoordinator().setLastContextMenuRow(1);
        c.presenters().contextMenus.menuNeedsUpdate(c.presenters().contextMenus.playlistContextMenu());
        return c.presenters().contextMenus.playlistContextMenu();
    };
    QAction* convert = w.entry(openPlaylistMenu(), "Convert Playlist to Managed Library");
    ASSERT_NE(convert, nullptr);
    EXPECT_TRUE(convert->isEnabled());
    convert->trigger();
    ASSERT_TRUE(idle(w));
    ASSERT_TRUE(w.playlist(1)->isManaged());
    // Updated again, because the conversion has changed the wording of one entry and enabled
    // another.
    QMenu* menu = openPlaylistMenu();
    ASSERT_NE(w.entry(menu, "Disable Managed Library"), nullptr);
    QAction* open = w.entry(menu, "Open Managed Playlist Folder");
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isEnabled());

    const std::optional<MVURL> oldFolder = w.playlist(1)->managedFolderURL();
    const std::string newName = uniqueName("Renamed");
    // Stands in for the dialog and answers at once with the first button and the new name. The
    // completion runs inside the presenter call, so no dialog stays open.
    c.presenters().commands.setCommandSheetPresenter(
        [&](QWidget*, const MVCommandSheet&, MVCommandSheetCompletion done) {
            done(MVAlertFirstButtonReturn, newName);
        });
    c.presenters().commands.showRenamePlaylistDialog();
    // Nothing is awaited here: the name, the folder and the URLs must all have changed when the
    // rename command returns.
    EXPECT_EQ(w.playlist(1)->name(), newName);
    const std::optional<MVURL> newFolder = w.playlist(1)->managedFolderURL();
    ASSERT_TRUE(newFolder && oldFolder);
    EXPECT_NE(newFolder->path(), oldFolder->path());
    EXPECT_FALSE(fs::exists(oldFolder->path()));
    const MVPlaylistItemPtr item = w.playlist(1)->items().at(0);
    // The managed URL has to follow the folder; one still naming the old folder would point at
    // nothing.
    EXPECT_TRUE(isInside(item->managedURL(), newFolder));
    EXPECT_TRUE(fs::exists(item->managedURL()->path()));
    // Renaming concerns only the copies, so the record of the user's own file stays as it was.
    EXPECT_EQ(item->originalURL()->path(), (w.folder / "a.wav").string());
}

// Watching is checked in two ways, by the number of watched folders and by copying in files and
// seeing which playlist takes them. No sync is requested by hand in this test, so what arrives
// comes through the watching.
TEST(MVMainWindowManagedLibrary, ARenamedFolderIsWatchedUnderItsNewNameAndADeletedOneNoLonger)
{
    Window w(Lists{{uniqueName("Watched"), {"a.wav"}}, {uniqueName("Kept"), {}}});
    w.wav("a.wav");
    w.show();
    w.select(1);
    MVMainWindowController& c = w.c();
    c.presenters().audioIntake.libraryIntake()->toggleSelectedPlaylistManagedState();
    ASSERT_TRUE(idle(w));
    ASSERT_TRUE(w.playlist(1)->isManaged());
    // The window, the folder watching and the rename share the one managed library.
    EXPECT_EQ(w.intake().folderSyncService()->managedLibraryController(), w.intake().managedLibraryController());

    const std::string newName = uniqueName("Renamed");
    c.presenters().commands.setCommandSheetPresenter(
        [&](QWidget*, const MVCommandSheet&, MVCommandSheetCompletion done) {
            done(MVAlertFirstButtonReturn, newName);
        });
    c.presenters().commands.showRenamePlaylistDialog();
    ASSERT_EQ(w.playlist(1)->name(), newName);
    const std::optional<MVURL> folder = w.playlist(1)->managedFolderURL();
    ASSERT_TRUE(folder);
    // One and not two: the old folder name must no longer count, and the second playlist is not
    // managed yet.
    EXPECT_EQ(w.intake().folderSyncService()->watchedPlaylistFolderCount(), 1u);

    // A file copied into the renamed folder joins the renamed playlist.
    const MVURL arriving = w.wav("arriving.wav");
    // The file is made in the window's own folder first and then copied, so it appears in the
    // managed folder from outside the app.
    fs::copy_file(arriving.path(), fs::path(folder->path()) / "arriving.wav");
    ASSERT_TRUE(w.waitFor([&] { return w.playlist(1)->items().size() == 2; }, 10000)) << w.playlist(1)->items().size();
    EXPECT_TRUE(isInside(w.playlist(1)->items()[1]->managedURL(), folder));

    // Deleted: its folder stays on disk, unwatched; a file copied there appears nowhere.
    const std::string deletedID = w.playlist(1)->playlistID();
    w.select(1);
    c.presenters().commands.setCommandSheetPresenter(
        [&](QWidget*, const MVCommandSheet&, MVCommandSheetCompletion done) { done(MVAlertFirstButtonReturn, ""); });
    c.presenters().commands.confirmDeleteSelectedPlaylist();
    // Looked up by identifier, because after a deletion another playlist stands at the same index.
    ASSERT_EQ(c.core().workingSet().indexOfPlaylistWithIdentifier(deletedID), MVNotFound);
    EXPECT_TRUE(fs::exists(folder->path()));
    EXPECT_EQ(w.intake().folderSyncService()->watchedPlaylistFolderCount(), 0u);
    // The playlist left made managed, so that one folder is watched beside the one that is not.
    const std::string keptID = w.playlist(1)->playlistID();
    // The deletion moved the other playlist from index 2 to index 1, so this selects the one that
    // is left.
    w.select(1);
    c.presenters().audioIntake.libraryIntake()->toggleSelectedPlaylistManagedState();
    ASSERT_TRUE(idle(w));
    // Finds the playlist by identifier at each call, so the check does not rely on its index
    // staying the same.
    const auto kept = [&] { return w.playlist(c.core().workingSet().indexOfPlaylistWithIdentifier(keptID)); };
    ASSERT_TRUE(kept() && kept()->isManaged() && kept()->managedFolderURL());
    EXPECT_EQ(w.intake().folderSyncService()->watchedPlaylistFolderCount(), 1u);
    // Counted before the files are copied, so a playlist newly made from the unwatched folder
    // would show as a difference.
    const size_t playlists = c.playlists().size();
    const MVURL late = w.wav("late.wav");
    // Copied before the watched folder's file, so it has had at least as long to be noticed.
    fs::copy_file(late.path(), fs::path(folder->path()) / "late.wav");
    // The same sound under another name, so that a search for late.wav can find only the file in
    // the unwatched folder.
    fs::copy_file(late.path(), fs::path(kept()->managedFolderURL()->path()) / "kept.wav");
    // Once the watched folder's file has joined its playlist, the other's would have too, were
    // that folder watched.
    ASSERT_TRUE(w.waitFor([&] { return kept()->items().size() == 1; }, 10000)) << kept()->items().size();
    // Work still under way could add the file after the check, so the queues have to come to rest
    // first.
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(c.playlists().size(), playlists);
    // The count alone would miss a file that joined an existing playlist, so the items of all
    // playlists are searched.
    for (const MVPlaylistPtr& playlist : c.playlists()) {
        for (const MVPlaylistItemPtr& item : playlist->items()) {
            const std::optional<MVURL> url = item->fileURL();
            EXPECT_FALSE(url && url->lastPathComponent() == "late.wav") << playlist->name();
        }
    }
    EXPECT_TRUE(w.sheets.empty());
}

// A user converted a playlist holding a video, an MP3 and a MIDI file: the video was copied but
// its row went at the next look at the folder, and the tracks came back sorted by file name. A
// converted playlist keeps every track in the user's order; a file that turns up in the folder
// later joins at the end, and further syncs change nothing.
TEST(MVMainWindowManagedLibrary, AConvertedPlaylistKeepsEveryTrackAndItsOrderAcrossSyncs)
{
    // The order is deliberately not alphabetical and the scripts and file types are mixed, so any
    // sorting or dropping of a row changes the list of titles.
    const std::vector<std::string> names
        = {"さくらの歌.wav", "clip.mp4", "周末见.wav", "song.mp3", "夜空の星.wav", "tune.mid", "별빛 노래.wav"};
    Window w(Lists{{uniqueName("Order"), names}});
    for (const std::string& name : names) {
        // Only the WAV files hold real sound. The others contain plain text, so their rows must
        // survive even though nothing can be read from them as media.
        if (name.ends_with(".wav")) {
            w.wav(name);
        } else {
            MVTest::writeFileText(w.folder / name, "bytes of " + name);
        }
    }
    w.show();
    w.select(1);
    // Taken before the conversion; it is the order that all later checks are measured against.
    const std::vector<std::string> titles = w.titles(1);
    w.c().presenters().audioIntake.libraryIntake()->toggleSelectedPlaylistManagedState();
    ASSERT_TRUE(idle(w));
    ASSERT_TRUE(w.playlist(1)->isManaged());
    const std::optional<MVURL> folder = w.playlist(1)->managedFolderURL();
    ASSERT_TRUE(folder);
    ASSERT_TRUE(fs::exists(fs::path(folder->path()) / "clip.mp4"));
    EXPECT_EQ(w.titles(1), titles);

    // A file dropped into the folder: the sync that takes it in has run once it is listed.
    w.wav("zz late.wav");
    // In plain byte order this name would come before the Japanese, Chinese and Korean ones, so
    // finding it last shows that it was appended and not sorted in.
    fs::copy_file(w.folder / "zz late.wav", fs::path(folder->path()) / "zz late.wav");
    w.c().presenters().audioIntake.synchronizeManagedLibraryFromDisk(true);
    // Seven tracks and the new one make eight.
    ASSERT_TRUE(w.waitFor([&] { return w.playlist(1)->items().size() == names.size() + 1; }))
        << w.playlist(1)->items().size();
    std::vector<std::string> expected = titles;
    expected.push_back("zz late");
    EXPECT_EQ(w.titles(1), expected);
    const MVPlaylistItemPtr clip = w.playlist(1)->items()[1];
    EXPECT_TRUE(isInside(clip->managedURL(), folder));
    EXPECT_EQ(clip->originalURL()->path(), (w.folder / "clip.mp4").string());
    // The record of originals is keyed by path relative to the managed folder, so a file directly
    // inside it is found under its bare name.
    const auto origins
        = w.intake().managedLibraryController()->trackOriginalURLsByRelativeManagedPathAtManagedFolderURL(folder);
    // The file that turned up in the folder has an entry too, hence one more than the names at the
    // start.
    EXPECT_EQ(origins.size(), names.size() + 1);
    EXPECT_TRUE(origins.count("clip.mp4"));

    // Another look at the folder keeps the order.
    w.c().presenters().audioIntake.synchronizeManagedLibraryFromDisk(true);
    // This sync should change nothing, so there is no result to poll for; the main queue is
    // drained instead before the order is compared.
    MVDrainMainQueue();
    EXPECT_EQ(w.titles(1), expected);
    // front() is evaluated only when the check fails, and then the list has at least one entry.
    EXPECT_TRUE(w.sheets.empty()) << w.sheets.front();
}

// Managed mode switched off while the folder holds a file that exists only there: the folder
// stays where the notice says. At the next launch it came back as a second playlist of the same
// name; it stays the playlist's folder on disk and is not taken in again.
TEST(MVMainWindowManagedLibrary, AFolderKeptWhenManagedModeWentOffIsNotAdoptedAtTheNextLaunch)
{
    // Both windows use this same name, which is what makes a second playlist for the kept folder a
    // real possibility.
    const std::string name = uniqueName("Kept");
    // Lives outside the inner block, because the folder is checked again after the first window is
    // gone.
    std::optional<MVURL> folder;
    {
        // The inner block ends this window's life before the next one is built, as quitting does
        // between two launches.
        Window w(Lists{{name, {"a.wav", "b.wav"}}});
        w.wav("a.wav");
        w.wav("b.wav");
        w.show();
        w.select(1);
        MVMainWindowManagedLibraryCommands& managed = *w.c().presenters().audioIntake.libraryIntake();
        managed.toggleSelectedPlaylistManagedState();
        ASSERT_TRUE(idle(w));
        folder = w.playlist(1)->managedFolderURL();
        ASSERT_TRUE(folder);
        // With its original gone, b.wav exists only as the copy, and that keeps the folder alive
        // when managing is switched off.
        fs::remove(w.folder / "b.wav");
        managed.toggleSelectedPlaylistManagedState();
        ASSERT_TRUE(idle(w));
        ASSERT_FALSE(w.playlist(1)->isManaged());
        ASSERT_TRUE(fs::exists(fs::path(folder->path()) / "b.wav"));
        w.c().presenters().audioIntake.synchronizeManagedLibraryFromDisk(true);
        MVDrainMainQueue();
        // The Temporary playlist and this one; a third would mean that the sync had taken the kept
        // folder in.
        EXPECT_EQ(w.c().playlists().size(), 2u);
        // Converted again, the playlist finds the kept folder as its own.
        managed.toggleSelectedPlaylistManagedState();
        ASSERT_TRUE(idle(w));
        ASSERT_TRUE(w.playlist(1)->isManaged()) << (w.sheets.empty() ? "" : w.sheets.back());
        // The same URL as before: a leftover folder of its own must not push the playlist to a
        // different one.
        EXPECT_EQ(w.playlist(1)->managedFolderURL(), folder);
        EXPECT_EQ(w.playlist(1)->items().size(), 2u);
        // Switched off once more, so the launch below meets a folder that is on disk but belongs
        // to no managed playlist.
        managed.toggleSelectedPlaylistManagedState();
        ASSERT_TRUE(idle(w));
        ASSERT_FALSE(w.playlist(1)->isManaged());
    }
    // The next launch, with the same playlists.
    Window again(Lists{{name, {"a.wav"}}});
    // The new window has its own temporary folder, so the file has to be written there again.
    again.wav("a.wav");
    again.show();
    MVDrainMainQueue();
    // On failure the last playlist's name is printed, which shows whether the kept folder came
    // back as a playlist.
    ASSERT_EQ(again.c().playlists().size(), 2u) << again.c().playlists().back()->name();
    EXPECT_FALSE(again.playlist(1)->isManaged());
    EXPECT_TRUE(fs::exists(fs::path(folder->path()) / "b.wav")) << "the kept file stays";
    EXPECT_TRUE(again.sheets.empty());
}

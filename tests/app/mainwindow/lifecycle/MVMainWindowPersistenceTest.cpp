// The main window's playlist saves and metadata refresh: a failed flush reaches the termination
// sequence, a failed save shows one sheet, and a refresh resolves a placeholder item from its file.

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "support/MVTrackTableTestSupport.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "ui/tracktable/MVWorkingSetMetadataResolverHost.h"

namespace fs = std::filesystem;

namespace {

struct Fixture {
    fs::path folder;
    std::vector<std::string> sheets;
    std::unique_ptr<MVMainWindowController> controller;

    // `prepare` may write the playlist file and change the options before the window is made.
    explicit Fixture(
        bool blocked, const std::function<void(MVMainWindowControllerOptions&, const fs::path& file)>& prepare = {})
    {
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-persistence");
        fs::path file = folder / "playlists.plist";
        if (blocked) {
            // A file where the playlist file's folder should be: every save fails.
            MVTest::writeFileText(folder / "blocked", "x");
            file = folder / "blocked" / "playlists.plist";
        }
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = MVURL::fileURLWithPath(file.string());
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        options.errorSheetPresenter
            = [this](QWidget*, const std::string&, const std::string& text, std::function<void()> didEnd) {
                  sheets.push_back(text);
                  didEnd();
              };
        if (prepare) {
            prepare(options, file);
        }
        controller = MVMakeMainWindowController(options);
    }
    ~Fixture()
    {
        controller.reset();
        MVDrainMainQueue();
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
        fs::remove_all(folder);
    }
    MVMainWindowController& c() { return *controller; }
    void addStoredPlaylist()
    {
        auto playlist = std::make_shared<MVPlaylist>("stored", "Stored", false, 0, std::vector<MVPlaylistItemPtr>{});
        c().core().workingSet().insertPlaylist(playlist, MVNotFound);
    }
    std::vector<std::string> identifiers() const
    {
        std::vector<std::string> result;
        for (const auto& playlist : controller->playlists()) {
            result.push_back(playlist->playlistID());
        }
        return result;
    }
};

// A playlist file of an earlier run holding "a" (two tracks) and "b", loaded in the background
// however small it is.
void storeTwoPlaylistsForABackgroundLoad(MVMainWindowControllerOptions& options, const fs::path& file)
{
    std::vector<MVPlaylistPtr> stored{
        std::make_shared<MVPlaylist>("a", "A", false, 0,
            std::vector{MVPlaylistItem::createWithFileURL(
                            MVURL::fileURLWithPath("/music/one.wav"), "One", 1, true, std::nullopt),
                MVPlaylistItem::createWithFileURL(
                    MVURL::fileURLWithPath("/music/two.wav"), "Two", 2, true, std::nullopt)}),
        std::make_shared<MVPlaylist>("b", "B", false, 0, std::vector<MVPlaylistItemPtr>{})};
    ASSERT_TRUE(MVPlaylistStore(MVURL::fileURLWithPath(file.string())).savePlaylists(MVPlaylist::snapshots(stored)));
    options.inlinePlaylistLoadByteLimit = 0;
}

std::vector<std::string> storedIdentifiers(const fs::path& file)
{
    std::vector<std::string> result;
    for (const auto& playlist : MVPlaylistStore(MVURL::fileURLWithPath(file.string())).loadPlaylists()) {
        result.push_back(playlist->playlistID());
    }
    return result;
}

} // namespace

TEST(MVMainWindowPersistence, AFailedSaveShowsOneSheetAndAFailedFlushReachesTheTerminationSequence)
{
    Fixture f(true);
    f.c().window()->show(); // a sheet needs a window on screen
    f.addStoredPlaylist();
    f.c().core().playlistPersistence()->requestPersistPlaylistsSave();
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return !f.sheets.empty(); }, 5000));
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(f.sheets.size(), 1u);
    EXPECT_FALSE(f.sheets[0].empty());

    bool finished = false;
    f.c().prepareForTerminationWithCompletion([&] { finished = true; });
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return finished; }, 5000));
    ASSERT_EQ(f.c().terminationFlushErrors().size(), 1u);
    EXPECT_EQ(f.c().terminationFlushErrors()[0].localizedDescription, f.sheets[0]);
    EXPECT_EQ(f.sheets.size(), 1u); // the flush's error is the termination sequence's to report
}

TEST(MVMainWindowPersistence, ARefreshResolvesAPlaceholderFromItsFile)
{
    Fixture f(false);
    const fs::path wav = f.folder / "Artist - Tone.wav";
    MVTest::writeWavFile(wav, std::vector<float>(8000 * 2, 0.1f), 2, 8000, false);
    f.c().presenters().audioIntake.appendURLsToTemporaryPlaylist({MVURL::fileURLWithPath(wav.string())});
    const MVPlaylistPtr temporary = f.c().playlists()[size_t(f.c().core().workingSet().temporaryPlaylistIndex())];
    ASSERT_EQ(temporary->items().size(), 1u);
    const MVPlaylistItemPtr placeholder = temporary->items()[0];
    EXPECT_EQ(placeholder->sampleRate(), 0);

    f.c().presenters().storedMetadata.refreshNow();
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return temporary->items()[0]->sampleRate() == 8000; }, 10000));
    const MVPlaylistItemPtr resolved = temporary->items()[0];
    EXPECT_EQ(resolved->channelCount(), 2);
    EXPECT_NEAR(resolved->duration(), 1.0, 0.01);
    EXPECT_EQ(resolved->title(), "Tone");
    EXPECT_EQ(resolved->formatDisplayName(), "WAV");
    EXPECT_TRUE(f.c().core().playlistPersistence()->hasPendingPersistRequest());

    // Nothing is stale any more: a second refresh probes nothing and changes nothing.
    const uint64_t probes = f.c().presenters().storedMetadata.metadataResolver()->probeCount();
    f.c().presenters().storedMetadata.refreshNow();
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(f.c().presenters().storedMetadata.metadataResolver()->probeCount(), probes);
    EXPECT_EQ(temporary->items()[0], resolved);
}

namespace {

// A playlist of `count` placeholder items over `files` real files (each file many times, each
// item an object of its own), selected and shown in the track table. File f lasts
// (files - f) / 100 seconds, so a sort by duration turns the merged playlist around.
struct ShownPlaylist {
    MVPlaylistPtr playlist;
    int64_t index = MVNotFound;
    std::vector<MVPlaylistItemPtr> items;
};

ShownPlaylist showPlaylist(Fixture& f, size_t count, size_t files)
{
    std::vector<MVURL> urls;
    for (size_t file = 0; file < files; ++file) {
        const fs::path path = f.folder / ("tone " + std::to_string(file) + ".wav");
        MVTest::writeWavFile(path, std::vector<float>((files - file) * 80, 0.1f), 1, 8000, false);
        urls.push_back(MVURL::fileURLWithPath(path.string()));
    }
    ShownPlaylist shown;
    for (size_t index = 0; index < count; ++index) {
        shown.items.push_back(
            MVPlaylistItem::createWithFileURL(urls[index % files], "Placeholder", 0, true, std::nullopt));
    }
    shown.playlist = std::make_shared<MVPlaylist>("shown", "Shown", false, 0, shown.items);
    auto& playlists = const_cast<std::vector<MVPlaylistPtr>&>(f.c().playlists());
    playlists.push_back(shown.playlist);
    shown.index = int64_t(playlists.size()) - 1;
    f.c().presenters().sidebar.reloadPlaylistSidebar();
    f.c().presenters().selection.applyProgrammaticPlaylistSelectionIndexes({shown.index}, shown.index);
    f.c().presenters().selection.refreshSelections();
    f.c().presenters().trackList.reloadTrackTable();
    // The table lays its rows out (and gets a scroll range) once events are processed.
    QTableView* table = f.c().presenters().trackList.trackTable();
    MVWaitForDrainingMainQueue([&] { return table->verticalScrollBar()->maximum() > 0; }, 2000);
    return shown;
}

void resolveAll(Fixture& f, const ShownPlaylist& shown)
{
    for (size_t index = 0; index < shown.items.size(); ++index) {
        const MVPlaylistItemPtr& item = shown.items[index];
        f.c().presenters().storedMetadata.metadataResolver()->enqueueMetadataResolutionForFileURL(
            item->originalURL(), item, shown.playlist->playlistID(), int64_t(index), true);
    }
}

bool allResolved(const MVPlaylistPtr& playlist)
{
    const auto& items = playlist->items();
    return std::all_of(items.begin(), items.end(), [](const auto& item) { return item->sampleRate() == 8000; });
}

std::vector<int> selectedTableRows(QTableView* table)
{
    std::vector<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

TEST(MVMainWindowPersistence, MergedTracksTakeTheirRowsInPlaceKeepingSelectionAndScrollPosition)
{
    // The debounced save is held, so that the save the merges asked for is still there to see
    // however long they take.
    auto heldSaves = std::make_shared<std::vector<std::function<void()>>>();
    Fixture f(false, [heldSaves](MVMainWindowControllerOptions& options, const fs::path&) {
        options.playlistPersistenceScheduler
            = [heldSaves](double, std::function<void()> block) { heldSaves->push_back(std::move(block)); };
    });
    f.c().showWindowAndActivate();
    f.c().window()->resize(900, 600);
    const ShownPlaylist shown = showPlaylist(f, 400, 20);
    QTableView* table = f.c().presenters().trackList.trackTable();
    ASSERT_EQ(table->model()->rowCount(), 400);
    f.c().presenters().selection.applyProgrammaticTrackSelectionRow(250, MVNotFound, shown.index);
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2);
    const int scroll = table->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    QSignalSpy resets(table->model(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(table->model(), &QAbstractItemModel::layoutChanged);
    f.c().core().playlistPersistence()->flushPendingPlaylistPersistence();
    ASSERT_FALSE(f.c().core().playlistPersistence()->hasPendingPersistRequest());

    resolveAll(f, shown);
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return allResolved(shown.playlist); }, 30000));
    ASSERT_TRUE(MVTest::waitForQuietQueues());

    // Every row shows its merged track where it stood; nothing was reloaded whole or moved.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(f.c().core().workingSet().visibleTrackItems(), shown.playlist->items());
    EXPECT_EQ(table->verticalScrollBar()->value(), scroll);
    EXPECT_EQ(selectedTableRows(table), std::vector<int>{250});
    EXPECT_EQ(f.c().presenters().selection.trackSelectionCoordinator().selectionIndexes(), MVIndexSet{250});
    EXPECT_EQ(f.c().core().workingSet().visibleTrackItems()[250],
        f.c().core().workingSet().currentSuccessorOfTrackItem(shown.items[250]));
    EXPECT_EQ(MVTrackTableCellText(table, 250, MVTrackNameColumnIdentifier), QString("tone 10"));
    EXPECT_TRUE(f.c().core().playlistPersistence()->hasPendingPersistRequest());
}

TEST(MVMainWindowPersistence, ASortedTableIsReSortedAroundTheSelectionWithoutReloadingIt)
{
    // Large enough for the re-sort to be worked out in the background.
    const size_t count = MVWorkingSetMetadataResolverHost::kBackgroundResortThreshold + 600;
    // The window's own metadata refreshes (after its start-up and its activation) wait on a clock
    // that stands still until the selection is made and the test's own pass is asked for. In real
    // time a slow machine ran them first, and the rows were sorted before the selection.
    std::optional<MVManualMainQueueClock> clock;
    clock.emplace();
    Fixture f(false);
    f.c().showWindowAndActivate();
    f.c().window()->resize(900, 600);
    const ShownPlaylist shown = showPlaylist(f, count, 40);
    f.c().presenters().trackList.setTrackSortForPlaylist(shown.playlist, MVTrackSortColumnDuration, 1);
    f.c().presenters().selection.refreshSelections();
    f.c().presenters().trackList.reloadTrackTable();
    QTableView* table = f.c().presenters().trackList.trackTable();
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    ASSERT_EQ(size_t(table->model()->rowCount()), count);
    // Every placeholder lasts 0 s: the rows keep the playlist's order until the merges.
    const int64_t selectedRow = 3;
    const MVPlaylistItemPtr selected = f.c().core().workingSet().visibleTrackItems()[size_t(selectedRow)];
    ASSERT_EQ(selected, shown.items[size_t(selectedRow)]) << "no track was resolved before the test's own pass";
    f.c().presenters().selection.applyProgrammaticTrackSelectionRow(selectedRow, MVNotFound, shown.index);
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 3);
    const int scroll = table->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    QSignalSpy resets(table->model(), &QAbstractItemModel::modelReset);

    resolveAll(f, shown);
    clock.reset(); // what waits on it goes on in real time
    const auto sorted = [&] {
        const auto& rows = f.c().core().workingSet().visibleTrackItems();
        for (size_t row = 1; row < rows.size(); ++row) {
            if (rows[row - 1]->duration() > rows[row]->duration()) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return allResolved(shown.playlist) && sorted(); }, 60000));
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    ASSERT_TRUE(sorted());

    EXPECT_EQ(resets.count(), 0);
    EXPECT_GT(f.c().presenters().storedMetadata.metadataResolverHost().backgroundResortCount(), 0u);
    // The selected track (file 3, among the longest) moved with its row, in the table and in
    // the window's own record of the selection.
    const MVPlaylistItemPtr merged = f.c().core().workingSet().currentSuccessorOfTrackItem(selected);
    EXPECT_EQ(merged, shown.playlist->items()[size_t(selectedRow)]) << "the same item of the playlist, merged";
    const int64_t row = f.c().core().workingSet().visibleRowForTrackItem(merged.get(), shown.playlist.get());
    ASSERT_NE(row, MVNotFound);
    EXPECT_GT(row, selectedRow);
    EXPECT_EQ(selectedTableRows(table), std::vector<int>{int(row)});
    EXPECT_EQ(f.c().presenters().selection.trackSelectionCoordinator().selectionIndexes(), MVIndexSet{row});
    EXPECT_EQ(f.c().core().workingSet().storedSelectedTrackIndexForPlaylistAtIndex(shown.index), selectedRow);
    EXPECT_EQ(table->verticalScrollBar()->value(), scroll);
}

TEST(MVMainWindowPersistence, ALargePlaylistFileLandsBehindTheTemporaryPlaylistAndWhatWaitedForItFollows)
{
    Fixture f(false, storeTwoPlaylistsForABackgroundLoad);
    const fs::path file = f.folder / "playlists.plist";
    // The window starts with the Temporary playlist alone, selected.
    EXPECT_TRUE(f.c().isLoadingPlaylists());
    EXPECT_EQ(f.identifiers(), std::vector<std::string>{"temporary"});
    EXPECT_EQ(f.c().presenters().selection.selectedPlaylistIndex(), 0);
    const MVPlaylistPtr temporary = f.c().playlists()[0];

    // Meanwhile: a file opened at launch, a playlist made and saved, a stored metadata refresh.
    const fs::path wav = f.folder / "Opened.wav";
    MVTest::writeWavFile(wav, std::vector<float>(800, 0.1f), 1, 8000, false);
    ASSERT_TRUE(f.c().presenters().audioIntake.preloadColdLaunchExternalAudioURLsForFirstPresentation(
        {MVURL::fileURLWithPath(wav.string())}));
    const MVPlaylistItemPtr opened = temporary->items().at(0);
    f.addStoredPlaylist();
    f.c().core().playlistPersistence()->requestPersistPlaylistsSave();
    f.c().presenters().storedMetadata.refreshNow();
    EXPECT_EQ(f.c().presenters().storedMetadata.refreshCount(), 0u);

    // The window is shown as at launch, before the stored playlists are in.
    f.c().showWindowAndActivate();
    uint64_t refreshesAtLanding = 0;
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] {
            refreshesAtLanding = f.c().presenters().storedMetadata.refreshCount();
            return !f.c().isLoadingPlaylists();
        },
        10000));
    EXPECT_EQ(f.identifiers(), (std::vector<std::string>{"temporary", "stored", "a", "b"}));
    EXPECT_EQ(f.c().playlists()[0], temporary);
    EXPECT_EQ(temporary->items().at(0), f.c().core().workingSet().currentSuccessorOfTrackItem(opened));
    EXPECT_EQ(f.c().playlists()[2]->items().size(), 2u);
    EXPECT_EQ(f.c().presenters().selection.selectedPlaylistIndex(), 0);
    EXPECT_EQ(f.c().presenters().sidebar.playlistSidebarTable()->model()->rowCount(), 4);
    EXPECT_EQ(refreshesAtLanding, 1u); // the refresh asked for meanwhile ran once they were in
    EXPECT_TRUE(f.sheets.empty());

    // The save asked for meanwhile writes the whole state now, the Temporary playlist left out.
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] {
            return storedIdentifiers(file) == std::vector<std::string>{"stored", "a", "b"};
        },
        5000));
}

TEST(MVMainWindowPersistence, TerminationBeforeTheBackgroundLoadLandsNeverSavesAStateWithoutTheStoredPlaylists)
{
    struct Case {
        const char* name;
        bool makePlaylist;
        bool throughTerminationSequence; // else the controller is simply destroyed
        std::vector<std::string> stored;
    };
    for (const Case& c : {Case{"nothing changed, termination sequence", false, true, {"a", "b"}},
             Case{"a playlist made, termination sequence", true, true, {"stored", "a", "b"}},
             Case{"a playlist made, window destroyed", true, false, {"stored", "a", "b"}}}) {
        SCOPED_TRACE(c.name);
        Fixture f(false, storeTwoPlaylistsForABackgroundLoad);
        const fs::path file = f.folder / "playlists.plist";
        // No turn of the main queue has run: the load has not landed.
        ASSERT_TRUE(f.c().isLoadingPlaylists());
        if (c.makePlaylist) {
            f.addStoredPlaylist();
            f.c().core().playlistPersistence()->requestPersistPlaylistsSave();
        }
        if (c.throughTerminationSequence) {
            bool finished = false;
            f.c().prepareForTerminationWithCompletion([&] { finished = true; });
            EXPECT_TRUE(f.c().terminationFlushErrors().empty());
            ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return finished; }, 5000));
        } else {
            f.controller.reset();
        }
        EXPECT_EQ(storedIdentifiers(file), c.stored);
        const auto reloaded = MVPlaylistStore(MVURL::fileURLWithPath(file.string())).loadPlaylists();
        ASSERT_GE(reloaded.size(), 2u);
        EXPECT_EQ(reloaded[reloaded.size() - 2]->items().size(), 2u);
    }
}

TEST(MVMainWindowPersistence, ADamagedLargePlaylistFileShowsTheStoreErrorOnceLoadedAndIsSetAside)
{
    Fixture f(false, [](MVMainWindowControllerOptions& options, const fs::path& file) {
        MVTest::writeFileText(file, "bplist00 and then nothing that a playlist file holds");
        options.inlinePlaylistLoadByteLimit = 0;
    });
    f.c().window()->show(); // a sheet needs a window on screen
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return !f.sheets.empty(); }, 10000));
    EXPECT_FALSE(f.c().isLoadingPlaylists());
    EXPECT_EQ(f.identifiers(), std::vector<std::string>{"temporary"});
    EXPECT_EQ(f.sheets.size(), 1u);
    size_t backups = 0;
    for (const auto& entry : fs::directory_iterator(f.folder)) {
        backups += entry.path().filename().string().rfind(MVPlaylistStoreCorruptedBackupPrefix, 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(backups, 1u);
    EXPECT_FALSE(fs::exists(f.folder / "playlists.plist"));
}

// The context menus on their own, with a stand-in window: the clicked playlist or row is
// selected first when it is not already and the entries follow what the clicked item allows;
// the track menu's analysis entries name the track's stored and running analyses, and an entry
// chosen after the playlist changed still acts on the track that was clicked. Made with a bare
// working set, playback session, player, analysis and subtitle presenters, offscreen.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QWidget>
#include <filesystem>

#include "analysis/key/MVKeyAnalyzer.h"
#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/MVMainWindowAnalysisFakes.h"
#include "app/core/MVMainWindowControllerQueues.h"
#include "app/mainwindow/MVRememberedPlaybackPosition.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/commands/MVMainWindowContextMenuPresenter.h"
#include "app/mainwindow/commands/MVMainWindowErrorSheetPresenter.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/panels/MVMainWindowHoverHelpPresenter.h"
#include "app/mainwindow/subtitles/MVMainWindowSubtitlePresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowListCoordinator.h"
#include "app/mainwindow/tracklist/MVTrackListSelection.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "library/MVSubtitleAssociationStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/controls/MVListSelectionCoordinator.h"
#include "ui/tracktable/MVTrackResolvedFileCache.h"

namespace fs = std::filesystem;

namespace {

struct NothingPlaysHere final : MVMainWindowSubtitleHost {
    MVPlaylistItemPtr subtitlePlayingItem() const override { return nullptr; }
    MVPlaylistItemPtr subtitleSelectedItem() const override { return nullptr; }
    QWidget* subtitleAnchorWindow() const override { return nullptr; }
    bool subtitleOpenedAudioIsIn(std::function<void()>) override { return true; }
    MVPlaylistItemPtr subtitleOpenedAudioItem(const std::vector<MVURL>&) const override { return nullptr; }
};

// The window's selections as the menus change them: a track row selected by the menu is
// recorded as (row, index in the playlist's own order, playlist).
struct RecordedSelection final : MVTrackListSelection {
    RecordedSelection(MVListSelectionCoordinator& playlists, MVListSelectionCoordinator& tracks)
        : playlists(playlists)
        , tracks(tracks)
    {
    }
    int64_t selectedPlaylistIndex() const override { return playlists.activeOrResolvedRow(); }
    int64_t currentTrackIndex() const override { return current; }
    void setCurrentTrackIndex(int64_t index) override { current = index; }
    void setSelectedPlaylistIndex(int64_t) override { }
    int64_t applyProgrammaticPlaylistSelectionIndexes(const MVIndexSet&, int64_t) override { return MVNotFound; }
    void applyActivatedPlaylistSelectionUpdate(const std::optional<MVTableListSelectionUpdate>&) override { }
    MVTableListSelectionUpdate applyProgrammaticTrackSelectionIndexes(
        const MVIndexSet& indexes, int64_t activeRow, int64_t) override
    {
        tracks.setSelectionIndexes(indexes);
        MVTableListSelectionUpdate update;
        update.selectionIndexes = indexes;
        update.activeRow = activeRow;
        return update;
    }
    void applyResolvedTrackSelectionUpdate(const std::optional<MVTableListSelectionUpdate>& update,
        int64_t manualTrackIndex, int64_t playlistIndex) override
    {
        selected.push_back({update ? update->activeRow : MVNotFound, manualTrackIndex, playlistIndex});
    }
    void clearProgrammaticTrackSelectionForPlaylistAtIndex(int64_t) override { }
    void refreshSelections() override { }

    MVListSelectionCoordinator& playlists;
    MVListSelectionCoordinator& tracks;
    int64_t current = MVNotFound;
    std::vector<std::tuple<int64_t, int64_t, int64_t>> selected;
};

struct ApplicationFirst {
    ApplicationFirst()
    {
        MVTest::appTestApplication();
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
    }
};

// The window around the menus: the two lists' selections and the track table, recording what
// the menus ask of it.
struct StandInWindow final : ApplicationFirst, MVMainWindowContextMenuPresenterHost, MVPlaylistWorkingSetHost {
    StandInWindow()
    {
        for (const char* name : {"A", "B", "C"}) {
            MVTest::writeWavFile(
                folder / (std::string(name) + ".wav"), std::vector<float>(2205, 0.1f), 1, 22050, false);
        }
        MVTest::writeFileText(folder / "B.srt", "1\n00:00:00,000 --> 00:00:01,000\nbee\n");
        const MVURL managedFolder = MVURL::fileURLWithPath((folder / "managed").string(), true);
        workingSet.loadPlaylists(
            {
                std::make_shared<MVPlaylist>("list", "List", false, MVPlaylistPlaybackModeSequential,
                    std::vector<MVPlaylistItemPtr>{track("A"), track("B"), track("C"), missing("gone")}),
                std::make_shared<MVPlaylist>("managed", "Managed", false, true, managedFolder,
                    MVPlaylistPlaybackModeSequential, std::vector<MVPlaylistItemPtr>{}),
            },
            std::nullopt);
        selectPlaylist(1);
        analysis.setTaskFactory(held.factory());
        analysis.setStores({tempos.get(), keys.get(), loudnesses.get()});
    }
    ~StandInWindow()
    {
        held.endAllAndWaitFor(analysis);
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }

    MVPlaylistItemPtr track(const std::string& name)
    {
        return MVPlaylistItem::createWithFileURL(
            MVURL::fileURLWithPath((folder / (name + ".wav")).string()), name, 0.1, true, std::nullopt);
    }
    MVPlaylistItemPtr missing(const std::string& name)
    {
        return MVPlaylistItem::createWithFileURL(
            MVURL::fileURLWithPath((folder / (name + ".wav")).string()), name, 0, false, "The file does not exist.");
    }
    void selectPlaylist(int64_t index)
    {
        showPlaylists({index}, index);
        workingSet.resortShownPlaylist();
    }
    // The sidebar's selection, with the playlist shown as its active row.
    void showPlaylists(const MVIndexSet& selection, int64_t shown)
    {
        playlistSelection.setSelectionIndexes(selection);
        playlistSelection.setActiveRow(shown);
    }
    // The track table shows the selected playlist in another order: `order[row]` is the index in
    // the playlist's own order of the track at that row.
    void showInOrder(const std::vector<int64_t>& order)
    {
        if (order.empty()) {
            workingSet.resortShownPlaylist();
            return;
        }
        std::vector<MVPlaylistItemPtr> items;
        for (int64_t index : order) {
            items.push_back(list()->items()[size_t(index)]);
        }
        workingSet.showTrackItemsInOrder(std::move(items));
    }
    MVPlaylistPtr list() const { return workingSet.playlistAtIndex(1); }

    // As the tables open the menus: the row under the pointer, then the rebuild.
    QMenu* openPlaylistMenu(int64_t row)
    {
        playlistSelection.setLastContextMenuRow(row);
        menus.menuNeedsUpdate(menus.playlistContextMenu());
        return menus.playlistContextMenu();
    }
    QMenu* openTrackMenu(int64_t row)
    {
        trackSelection.setLastContextMenuRow(row);
        menus.menuNeedsUpdate(menus.trackContextMenu());
        return menus.trackContextMenu();
    }
    // The entries as "title" or "title (off)", separators as "-".
    static std::vector<std::string> entries(QMenu* menu)
    {
        std::vector<std::string> answer;
        for (QAction* action : menu->actions()) {
            answer.push_back(action->isSeparator()
                    ? std::string("-")
                    : action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
        }
        return answer;
    }
    static QAction* entry(QMenu* menu, const std::string& title)
    {
        for (QAction* action : menu->actions()) {
            if (action->text().toStdString() == title) {
                return action;
            }
        }
        return nullptr;
    }

    // The menus' host.
    void contextMenuPresentPlaylist(int64_t row, const MVIndexSet& selection) override
    {
        presentedPlaylists.emplace_back(row, selection);
        showPlaylists(selection, row);
    }
    int64_t workingSetSelectedPlaylistIndex() const override { return playlistSelection.activeOrResolvedRow(); }
    bool contextMenuManagedLibraryOperationInProgress() const override { return managedOperation; }
    std::string contextMenuChannelSplitTitle(int64_t, int64_t) const override { return splitTitle; }

    fs::path folder = MVTest::makeTemporaryDirectory("morvane-context-menus");
    QWidget window;
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    MVMainWindowControllerQueues queues = MVMainWindowControllerQueues::create();
    MVURL caches = MVURL::fileURLWithPath((folder / "caches").string(), true);
    std::unique_ptr<MVBPMCacheStore> tempos = MVBPMCacheStore::createInDirectory(caches);
    std::unique_ptr<MVKeyCacheStore> keys = MVKeyCacheStore::createInDirectory(caches);
    std::unique_ptr<MVLoudnessCacheStore> loudnesses = MVLoudnessCacheStore::createInDirectory(caches);
    std::unique_ptr<MVSubtitleAssociationStore> subtitleStore = MVSubtitleAssociationStore::createWithStorageURL(
        MVURL::fileURLWithPath((folder / "subtitles.plist").string()));
    std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create();
    std::shared_ptr<MVTrackResolvedFileCache> trackFiles = MVTrackResolvedFileCache::create();
    MVPlaylistWorkingSet workingSet{*this};
    MVPlaybackSession session{workingSet};
    MVTest::StandInAnalysisHost analysisHost;
    MVTest::HeldAnalyses held;
    MVWindowTermination termination;
    MVMainWindowErrorSheetPresenter errors{termination, &window, nullptr, nullptr};
    MVMainWindowHoverHelpPresenter hoverHelp{&window};
    NothingPlaysHere subtitleHost;
    MVTest::RememberedPlaybackPosition position;
    MVMainWindowSubtitlePresenter subtitles{
        subtitleHost, termination, player, position, queues.subtitleQueue, *subtitleStore, {}};
    MVMainWindowListCoordinator lists{workingSet};
    MVListSelectionCoordinator& playlistSelection = lists.playlistSelectionCoordinator();
    MVListSelectionCoordinator& trackSelection = lists.trackSelectionCoordinator();
    RecordedSelection selection{playlistSelection, trackSelection};
    MVMainWindowAnalysisPresenter analysis{analysisHost, termination, workingSet, selection, session, *trackFiles,
        queues, errors, hoverHelp, clock, &window};
    MVMainWindowContextMenuPresenter menus{
        *this, termination, workingSet, lists, selection, session, player, analysis, subtitles};

    std::vector<std::pair<int64_t, MVIndexSet>> presentedPlaylists;
    bool managedOperation = false;
    std::string splitTitle;
};

} // namespace

// The clicked playlist shows first unless it is selected already (a multiple selection it is
// part of stays); the Temporary playlist has no menu, a managed one offers its folder, and a
// running managed-library operation holds back what would touch playlists.
TEST(MVMainWindowContextMenuPresenterFakes, ThePlaylistMenuActsOnTheClickedPlaylist)
{
    struct Case {
        const char* name;
        MVIndexSet selectedBefore;
        int64_t shownBefore;
        int64_t clicked;
        bool operating;
        std::vector<std::pair<int64_t, MVIndexSet>> presented;
        std::vector<std::string> entries;
    };
    const std::vector<std::string> ordinary
        = {"Rename Playlist", "Convert Playlist to Managed Library", "-", "Delete Playlist"};
    const std::vector<Case> cases = {
        {"the selected playlist", {1}, 1, 1, false, {}, ordinary},
        {"another playlist", {1}, 1, 2, false, {{2, {2}}},
            {"Rename Playlist", "Disable Managed Library", "Open Managed Playlist Folder", "-", "Delete Playlist"}},
        {"inside a multiple selection", {1, 2}, 2, 1, false, {{1, {1, 2}}},
            {"Rename Playlist (off)", "Convert Playlist to Managed Library (off)", "-", "Delete Playlist"}},
        {"the Temporary playlist", {1}, 1, 0, false, {{0, {0}}}, {}},
        {"beyond the list", {1}, 1, 7, false, {}, {}},
        {"during a managed operation", {2}, 2, 2, true, {},
            {"Rename Playlist (off)", "Disable Managed Library (off)", "Open Managed Playlist Folder (off)", "-",
                "Delete Playlist (off)"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StandInWindow window;
        window.showPlaylists(test.selectedBefore, test.shownBefore);
        window.managedOperation = test.operating;
        QMenu* menu = window.openPlaylistMenu(test.clicked);
        EXPECT_EQ(window.presentedPlaylists, test.presented);
        EXPECT_EQ(StandInWindow::entries(menu), test.entries);
    }

    // Each entry asks for its own command, on the playlist now selected.
    StandInWindow window;
    QSignalSpy renames(&window.menus, &MVMainWindowContextMenuPresenter::renamePlaylistRequested);
    QSignalSpy deletions(&window.menus, &MVMainWindowContextMenuPresenter::playlistDeletionRequested);
    QSignalSpy folders(&window.menus, &MVMainWindowContextMenuPresenter::managedPlaylistFolderOpenRequested);
    QMenu* menu = window.openPlaylistMenu(2);
    StandInWindow::entry(menu, "Open Managed Playlist Folder")->trigger();
    StandInWindow::entry(menu, "Delete Playlist")->trigger();
    EXPECT_EQ(folders.count(), 1);
    EXPECT_EQ(deletions.count(), 1);
    EXPECT_EQ(renames.count(), 0);
    EXPECT_EQ(window.workingSet.selectedPlaylistIndex(), 2);
}

// The clicked row is selected (by its index in the playlist's own order when the table is
// sorted) unless it is selected already; "Play Next" needs something loaded and a playable
// track other than the one playing.
TEST(MVMainWindowContextMenuPresenterFakes, TheTrackMenuSelectsTheClickedRowAndOffersPlayNextWhereItFits)
{
    struct Case {
        const char* name;
        std::vector<int64_t> order;
        bool loaded;
        int64_t playingIndex;
        MVIndexSet selectedBefore;
        int64_t clicked;
        std::vector<std::tuple<int64_t, int64_t, int64_t>> selected;
        std::string playNext;
    };
    const std::vector<Case> cases = {
        {"nothing loaded", {}, false, MVNotFound, {}, 1, {{1, 1, 1}}, "Play Next (off)"},
        {"another track plays", {}, true, 0, {}, 1, {{1, 1, 1}}, "Play Next"},
        {"the clicked track plays", {}, true, 1, {}, 1, {{1, 1, 1}}, "Play Next (off)"},
        {"a missing file", {}, true, 0, {}, 3, {{3, 3, 1}}, "Play Next (off)"},
        {"a row selected already", {}, true, 0, {0, 1}, 1, {}, "Play Next"},
        {"a sorted table", {2, 1, 0, 3}, true, 2, {}, 2, {{2, 0, 1}}, "Play Next"},
        {"a sorted table, the clicked track plays", {2, 1, 0, 3}, true, 2, {}, 0, {{0, 2, 1}}, "Play Next (off)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StandInWindow window;
        window.showInOrder(test.order);
        window.trackSelection.setSelectionIndexes(test.selectedBefore);
        if (test.loaded) {
            ASSERT_TRUE(window.player->openURL(*window.list()->items()[0]->resolvedFileURL()));
        }
        if (test.playingIndex != MVNotFound) {
            window.session.play(window.list()->items()[size_t(test.playingIndex)], "list");
        }
        QMenu* menu = window.openTrackMenu(test.clicked);
        EXPECT_EQ(window.selection.selected, test.selected);
        const std::vector<std::string> entries = StandInWindow::entries(menu);
        ASSERT_GE(entries.size(), 3u);
        EXPECT_EQ(entries[0], "Show in File Manager");
        EXPECT_EQ(entries[1], "Remove from Playlist");
        EXPECT_EQ(entries[2], test.playNext);
    }

    // No track under the pointer: no menu.
    StandInWindow window;
    EXPECT_TRUE(window.openTrackMenu(9)->actions().isEmpty());
    EXPECT_TRUE(window.selection.selected.empty());
}

// The analysis entries say what the clicked track has (a stored key) and what runs for it; the
// channel split and the subtitle entries appear where they apply, and a subtitle association
// removed from the menu is gone from it the next time.
TEST(MVMainWindowContextMenuPresenterFakes, TheTrackMenuNamesTheTracksAnalysesAndAssociations)
{
    StandInWindow window;
    const MVPlaylistItemPtr a = window.list()->items()[0];
    window.keys->storeResult(MVKeyAnalysisResult::create(true, 9, true, 0.8, 0.9, false, 440, 0, 0, 30, {}, 30,
                                 MVKeyAnalyzer::algorithmVersion(), std::nullopt),
        a->resolvedFileURL(), a->metadataSignature(), a->playbackChannelIndex());
    EXPECT_EQ(StandInWindow::entries(window.openTrackMenu(0)),
        (std::vector<std::string>{"Show in File Manager", "Remove from Playlist", "Play Next (off)", "-", "Analyze BPM",
            "Re-analyze Key", "Analyze Loudness", "-", "Clear All Measurement Results"}));

    // A running analysis of the clicked track holds back its entry and the clearing.
    QMenu* menu = window.openTrackMenu(0);
    StandInWindow::entry(menu, "Analyze Loudness")->trigger();
    ASSERT_EQ(window.held.runs.size(), 1u);
    EXPECT_EQ(StandInWindow::entries(window.openTrackMenu(0)),
        (std::vector<std::string>{"Show in File Manager", "Remove from Playlist", "Play Next (off)", "-", "Analyze BPM",
            "Re-analyze Key", "Analyzing Loudness… (off)", "-", "Clear All Measurement Results (off)"}));
    // Another track's menu is not held back by it.
    EXPECT_EQ(StandInWindow::entries(window.openTrackMenu(2)),
        (std::vector<std::string>{"Show in File Manager", "Remove from Playlist", "Play Next (off)", "-", "Analyze BPM",
            "Analyze Key", "Analyze Loudness"}));

    // B has a subtitle file beside it; a channel split is offered when the window names one.
    window.splitTitle = "Split into Channel Tracks";
    QSignalSpy splits(&window.menus, &MVMainWindowContextMenuPresenter::channelSplitToggleRequested);
    menu = window.openTrackMenu(1);
    const std::vector<std::string> entries = StandInWindow::entries(menu);
    ASSERT_GE(entries.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(entries.begin() + 3, entries.begin() + 5),
        (std::vector<std::string>{"Split into Channel Tracks", "Remove Subtitle Association"}));
    QAction* split = StandInWindow::entry(menu, "Split into Channel Tracks");
    split->trigger();
    ASSERT_EQ(splits.count(), 1);
    EXPECT_EQ(splits[0][0].value<QObject*>(), split);
    EXPECT_EQ(split->data().toMap().value("trackIndex").toLongLong(), 1);
    StandInWindow::entry(menu, "Remove Subtitle Association")->trigger();
    EXPECT_EQ(StandInWindow::entry(window.openTrackMenu(1), "Remove Subtitle Association"), nullptr);
}

// The track menu's entries carry the clicked track: chosen after a track was inserted above it,
// they still act on that track, not on whatever now stands at its row.
TEST(MVMainWindowContextMenuPresenterFakes, AnEntryChosenAfterTheListChangedActsOnTheClickedTrack)
{
    StandInWindow window;
    QMenu* menu = window.openTrackMenu(1);
    QAction* key = StandInWindow::entry(menu, "Analyze Key");
    ASSERT_NE(key, nullptr);
    std::vector<MVPlaylistItemPtr> items = window.list()->items();
    items.insert(items.begin(), window.track("C"));
    window.workingSet.setItems(*window.list(), items);
    key->trigger();
    ASSERT_EQ(window.held.runs.size(), 1u);
    EXPECT_EQ(window.held.runs[0]->kind, "key");
    EXPECT_EQ(window.held.runs[0]->url, MVURL::fileURLWithPath((window.folder / "B.wav").string()));
}

// Every change of the playlists, whoever made it, makes the track search's index stale, asks for
// a save unless it is never stored, and tells the refresh coalescer what the window must show
// anew: the selections as well when the playlists' list or the shown playlist's rows changed.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/tracklist/MVInterfaceRefreshCoalescer.h"
#include "app/mainwindow/tracklist/MVMainWindowPlaylistChangeWiring.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackSearchController.h"
#include "library/MVPlaylist.h"
#include "platform/MVURL.h"
#include "tracklist/MVPlaylistPersistence.h"
#include "tracklist/MVPlaylistWorkingSet.h"

namespace {

// Cases that change the row count at this index expect "SI", while the same insert at index 2
// expects only "I".
constexpr int64_t kShown = 1;

MVPlaylistItemPtr item(const std::string& name)
{
    return MVPlaylistItem::createWithFileURL(
        MVURL::fileURLWithPath("/music/" + name + ".flac"), name, 0, true, std::nullopt);
}

MVPlaylistPtr playlist(const std::string& id)
{
    // The id also serves as the name. Two items give every playlist valid rows 0 and 1, so a case
    // can remove or replace row 0 without emptying the list.
    return std::make_shared<MVPlaylist>(id, id, false, MVPlaylistPlaybackModeSequential,
        std::vector<MVPlaylistItemPtr>{item(id + "1"), item(id + "2")});
}

// The window shows the playlist at kShown; the Temporary playlist is at 0, "b" behind "a".
struct Window final : MVPlaylistWorkingSetHost {
    Window()
        : workingSet(*this)
        , search(searchHost, termination)
        , wiring(workingSet, refresh, savesHeld)
    {
        // Loaded before subscribe() below, so this first load is over by the time the wiring
        // listens for changes.
        workingSet.loadPlaylists({playlist("a"), playlist("b")}, std::nullopt);
        // One letter is logged per signal, in order of arrival. "SI" therefore demands that the
        // selections are refreshed before the rest of the interface, and each of them once.
        QObject::connect(&refresh, &MVInterfaceRefreshCoalescer::selectionsRefreshNeeded, [this] { log += "S"; });
        QObject::connect(&refresh, &MVInterfaceRefreshCoalescer::interfaceRefreshNeeded, [this] { log += "I"; });
        MVPlaylistPersistenceHooks hooks;
        // The debounced save is counted by its requests; none is written.
        hooks.scheduler = [](double, std::function<void()>) {};
        // The scheduler drops the block it is given, so a requested save stays pending and saves()
        // can count it through the pending generation.
        persistence = MVPlaylistPersistence::create(nullptr, nullptr, std::move(hooks));
        wiring.setPersistence(persistence);
        wiring.setTrackSearch(&search);
        wiring.subscribe();
    }
    // Stays 1 whatever a case does to the list: after a move, the playlist that then stands at
    // index 1 counts as shown.
    int64_t workingSetSelectedPlaylistIndex() const override { return kShown; }
    // The index is not checked; with the playlists loaded above it must be 0, 1 or 2.
    MVPlaylist& list(int64_t index) { return *workingSet.playlists()[size_t(index)]; }
    uint64_t saves() const { return persistence->pendingPersistGeneration(); }
    uint64_t indexVersion() const { return search.state()->trackSearchIndexVersion(); }

    MVPlaylistWorkingSet workingSet;
    MVInterfaceRefreshCoalescer refresh;
    MVWindowTermination termination;
    MVMainWindowTrackSearchHost searchHost;
    MVMainWindowTrackSearchController search;
    // Declared before the wiring, which is handed it in the constructor. The held case sets it
    // only afterwards, so the wiring has to look at this member at the time of the change.
    bool savesHeld = false;
    std::shared_ptr<MVPlaylistPersistence> persistence;
    MVMainWindowPlaylistChangeWiring wiring;
    std::string log;
};

} // namespace

TEST(MVMainWindowPlaylistChangeWiring, EachChangeAsksForItsSaveAndTheRefreshItCallsFor)
{
    MVTest::appTestApplication();
    const struct {
        const char* name;
        std::function<void(Window&)> change;
        bool savesHeld;
        const char* refresh;
        bool saved;
    } cases[] = {
        {"items inserted into the shown playlist",
            [](Window& w) { w.workingSet.insertItems(w.list(kShown), 0, {item("new")}); }, false, "SI", true},
        {"items removed from the shown playlist", [](Window& w) { w.workingSet.removeItems(w.list(kShown), {0}); },
            false, "SI", true},
        {"items inserted into a playlist not shown",
            [](Window& w) { w.workingSet.insertItems(w.list(2), 0, {item("new")}); }, false, "I", true},
        {"an item of the shown playlist replaced where it stands",
            [](Window& w) {
                // The new item takes over row 0 and no row shifts, so selected row numbers still
                // fit and no "S" is expected.
                w.workingSet.replaceItems(w.list(kShown), {{0, item("other")}});
            },
            false, "I", true},
        {"a playlist renamed", [](Window& w) { w.workingSet.renamePlaylist(w.list(2), "renamed"); }, false, "I", true},
        {"a playlist inserted", [](Window& w) { w.workingSet.insertPlaylist(playlist("c"), 3); }, false, "SI", true},
        {"playlists moved", [](Window& w) { w.workingSet.movePlaylists({2}, 1); }, false, "SI", true},
        {"items merged (the resolver refreshes the panels itself)",
            [](Window& w) {
                // Names the playlist and the rows whose items were merged. The save is still asked
                // for, although no refresh is.
                w.workingSet.didMergeItems({{&w.list(kShown), {0}}});
            },
            false, "", true},
        {"playlists loaded (the load presents the lists itself, nothing new to store)",
            [](Window& w) { w.workingSet.appendLoadedPlaylists({playlist("c")}, std::nullopt); }, false, "", false},
        {"a change while saves are held", [](Window& w) { w.workingSet.insertItems(w.list(kShown), 0, {item("new")}); },
            true, "SI", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new window for each case, so that neither the log nor a pending refresh carries over
        // to the next.
        Window w;
        // Both counters are compared with their values from before the change, so what building
        // the window added to them does not matter.
        const uint64_t saves = w.saves();
        const uint64_t version = w.indexVersion();
        w.savesHeld = test.savesHeld;
        test.change(w);
        // Delivers the gathered requests now, since the test runs no event loop that would deliver
        // them later.
        w.refresh.refreshNow();
        EXPECT_EQ(w.log, test.refresh);
        EXPECT_EQ(w.saves(), saves + (test.saved ? 1 : 0));
        // Must rise in every case, even with saves held or after a load. How far it rises is left
        // open, unlike the save count, which goes up by exactly one or not at all.
        EXPECT_GT(w.indexVersion(), version);
    }
}

TEST(MVMainWindowPlaylistChangeWiring, UnsubscribedOrWithoutItsPartsAChangeAsksNothing)
{
    MVTest::appTestApplication();
    {
        Window w;
        w.wiring.unsubscribe();
        const uint64_t saves = w.saves();
        const uint64_t version = w.indexVersion();
        // The same insert gives "SI", a save and a newer index in the table above, so the silence
        // here comes from unsubscribing alone.
        w.workingSet.insertPlaylist(playlist("c"), 3);
        w.refresh.refreshNow();
        EXPECT_EQ(w.log, "");
        EXPECT_EQ(w.saves(), saves);
        EXPECT_EQ(w.indexVersion(), version);
    }
    {
        // The persistence gone and no search: the change still refreshes the window.
        Window w;
        w.wiring.setTrackSearch(nullptr);
        const uint64_t version = w.indexVersion();
        // saves() reads through this pointer and must not be called from here on; the block checks
        // only the log and the index version.
        w.persistence.reset();
        w.workingSet.insertPlaylist(playlist("c"), 3);
        w.refresh.refreshNow();
        EXPECT_EQ(w.log, "SI");
        // The controller still lives in the window and can be asked, but the wiring no longer
        // knows it, so its index stays as it was.
        EXPECT_EQ(w.indexVersion(), version);
    }
}

/*
 * Runs editing operations on a small working set and checks the change records that its observers
 * receive. A scene loads its playlists, shows one of them and only then starts recording, so the
 * record holds just what a test causes. One table gives each operation a fresh scene and compares
 * the change, the playlists and the shown rows with what is expected. The other tests cover calls
 * that change nothing, batches, observers that edit or unsubscribe while being told, loading,
 * sorting, merges reported after the fact, and subscriptions that outlive the working set.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MVTrackTableTestHost.h"
#include "MVTrackTableTestItems.h"
#include "tracklist/MVPlaylistWorkingSet.h"

using MVTrackTableTest::titled;

namespace {

// A null item becomes "-" and an untitled one "", so a wrong list shows up as a readable mismatch
// instead of a crash.
std::vector<std::string> titlesOf(const std::vector<MVPlaylistItemPtr>& items)
{
    std::vector<std::string> titles;
    for (const MVPlaylistItemPtr& item : items) {
        titles.push_back(item ? item->title().value_or("") : "-");
    }
    return titles;
}

// Keeps the order of the playlists, so comparing the result also checks their positions. The list
// must hold no null playlist, since each one is dereferenced.
std::vector<std::string> idsOf(const std::vector<MVPlaylistPtr>& playlists)
{
    std::vector<std::string> ids;
    for (const MVPlaylistPtr& playlist : playlists) {
        ids.push_back(playlist->playlistID());
    }
    return ids;
}

// The Temporary playlist, "p1" (a b c d, selected and shown) and "p2" (empty).
struct Scene {
    // Declared before the set, which takes it at construction. Members are destroyed in reverse
    // order, so the host is still there while the set goes away.
    MVTrackTableTest::Host host;
    MVPlaylistWorkingSet set{host};
    // Held here as well as handed to the set, so a test can look at the same object after an
    // operation, even one that drops it from the list.
    MVPlaylistPtr p1 = std::make_shared<MVPlaylist>(
        "p1", "One", false, 0, std::vector{titled("a"), titled("b"), titled("c"), titled("d")});
    MVPlaylistPtr p2 = std::make_shared<MVPlaylist>("p2", "Two", false, 0, std::vector<MVPlaylistItemPtr>{});
    // Copies in the order told, so they can be examined after the callback has returned.
    std::vector<MVPlaylistChange> seen;

    // The Temporary playlist takes index 0, which puts p1 at index 1 and p2 at 2. The observer is
    // added last, so loading leaves nothing in the record. It captures this scene's address, so a
    // scene must stay where it was built.
    Scene()
    {
        host.workingSet = &set;
        set.loadPlaylists({p1, p2}, std::nullopt);
        host.shownPlaylistIndex = 1;
        // The index above is assigned on the host, not on the set, so this call brings the visible
        // rows in line with p1 before a test compares them.
        set.resortShownPlaylist();
        set.addChangeObserver([this](const MVPlaylistChange& change) { seen.push_back(change); });
    }
    // Reads the item that stands at the index now; after an edit the same index may give another
    // one. The returned pointer keeps the item alive once p1 has let go of it. The index is not
    // checked and must be in range.
    MVPlaylistItemPtr item(size_t index) const { return p1->items()[index]; }
};

// Each test gets its own scene and reaches its members by name. The table test builds a further
// scene for each of its rows.
struct MVPlaylistChangeTest : ::testing::Test, Scene { };

struct OperationCase {
    const char* name;
    // Takes the scene as an argument, so the table can be built once and each row run on a scene
    // that does not exist yet. Returns whether the operation changed something.
    std::function<bool(Scene&)> operation;
    MVPlaylistChangeKind kind;
    std::string playlistID;
    // Positions after the change for an insertion, but before it for a removal, a move or a
    // replaced range. Empty when the change is not about positions.
    MVIndexSet indexes;
    // Where the moved block or the replaced range starts once the change is done, and MVNotFound
    // for the other kinds.
    int64_t destination;
    std::vector<std::string> reportedTitles; // the change's items
    std::vector<std::string> titlesAfter; // p1's items afterwards
    std::vector<std::string> playlistsAfter;
    // False for changes to the list of playlists or to a playlist's name, mode or managed state,
    // which leave the tracks as they were.
    bool changesItems;
};

} // namespace

TEST_F(MVPlaylistChangeTest, EachOperationReportsOneTypedChangeAndTheShownRowsFollow)
{
    const std::vector<std::string> unchanged{"a", "b", "c", "d"};
    const std::vector<std::string> lists{"temporary", "p1", "p2"};
    const std::vector<OperationCase> cases{
        {"insert",
            [](auto& t) {
                // Two items put in at 1 occupy 1 and 2, which are the reported indexes; "b" moves
                // from 1 to 3.
                return t.set.insertItems(*t.p1, 1, {titled("x"), titled("y")});
            },
            MVPlaylistChangeKind::ItemsInserted, "p1", {1, 2}, MVNotFound, {"x", "y"}, {"a", "x", "y", "b", "c", "d"},
            lists, true},
        {"insert past the end appends", [](auto& t) { return t.set.insertItems(*t.p1, 99, {titled("x")}); },
            MVPlaylistChangeKind::ItemsInserted, "p1", {4}, MVNotFound, {"x"}, {"a", "b", "c", "d", "x"}, lists, true},
        {"remove",
            [](auto& t) {
                // There is no item at 9, so that index is dropped and the report names only 0 and
                // 2. The reported items are the ones taken out.
                return t.set.removeItems(*t.p1, {0, 2, 9});
            },
            MVPlaylistChangeKind::ItemsRemoved, "p1", {0, 2}, MVNotFound, {"a", "c"}, {"b", "d"}, lists, true},
        {"move down",
            [](auto& t) {
                // The target 3 is a gap counted before the move, the one between "c" and "d". Both
                // moved items stood ahead of it, so the block lands at 3 - 2 = 1, and that is the
                // destination reported.
                return t.set.moveItems(*t.p1, {0, 1}, 3);
            },
            MVPlaylistChangeKind::ItemsMoved, "p1", {0, 1}, 1, {"a", "b"}, {"c", "a", "b", "d"}, lists, true},
        {"move up", [](auto& t) { return t.set.moveItems(*t.p1, {3}, 0); }, MVPlaylistChangeKind::ItemsMoved, "p1", {3},
            0, {"d"}, {"d", "a", "b", "c"}, lists, true},
        {"set wholesale", [](auto& t) { return t.set.setItems(*t.p1, {titled("z")}); },
            MVPlaylistChangeKind::ItemsReset, "p1", {}, MVNotFound, {}, {"z"}, lists, true},
        {"replace in place",
            [](auto& t) {
                // Pairs of index and new item. The number of items stays the same, so the indexes
                // hold both before and after.
                return t.set.replaceItems(*t.p1, {{1, titled("B")}, {3, titled("D")}});
            },
            MVPlaylistChangeKind::ItemsReplaced, "p1", {1, 3}, MVNotFound, {"B", "D"}, {"a", "B", "c", "D"}, lists,
            true},
        {"replace one item", [](auto& t) { return t.set.replaceTrackItem(t.item(2), titled("C"), *t.p1) == 2; },
            MVPlaylistChangeKind::ItemsReplaced, "p1", {2}, MVNotFound, {"C"}, {"a", "b", "C", "d"}, lists, true},
        {"split",
            [](auto& t) {
                // Start 1 and length 1: "b" gives way to two items. The report names the old range
                // {1} and the start 1, so the new extent follows from the number of reported
                // items, here 1 and 2.
                return t.set.replaceItemRange(*t.p1, 1, 1, {titled("b1"), titled("b2")});
            },
            MVPlaylistChangeKind::ItemsRangeReplaced, "p1", {1}, 1, {"b1", "b2"}, {"a", "b1", "b2", "c", "d"}, lists,
            true},
        {"collapse", [](auto& t) { return t.set.replaceItemRange(*t.p1, 1, 2, {titled("bc")}); },
            MVPlaylistChangeKind::ItemsRangeReplaced, "p1", {1, 2}, 1, {"bc"}, {"a", "bc", "d"}, lists, true},
        {"add playlist",
            [](auto& t) {
                // Index 2 lies between p1 and p2. The change carries the identifier of the new
                // playlist and its position.
                return t.set.insertPlaylist(
                    std::make_shared<MVPlaylist>("p3", "Three", false, 0, std::vector<MVPlaylistItemPtr>{}), 2);
            },
            MVPlaylistChangeKind::PlaylistInserted, "p3", {2}, MVNotFound, {}, unchanged,
            {"temporary", "p1", "p3", "p2"}, false},
        {"remove playlists, never the Temporary one",
            [](auto& t) {
                // Index 0 is the Temporary playlist and is left out of the removal, so just p2
                // goes and {2} is reported. The identifier stays empty, as it does when playlists
                // are reordered.
                return t.set.removePlaylists({0, 2});
            },
            MVPlaylistChangeKind::PlaylistsRemoved, "", {2}, MVNotFound, {}, unchanged, {"temporary", "p1"}, false},
        {"reorder playlists", [](auto& t) { return t.set.movePlaylists({2}, 1); }, MVPlaylistChangeKind::PlaylistsMoved,
            "", {2}, 1, {}, unchanged, {"temporary", "p2", "p1"}, false},
        {"rename", [](auto& t) { return t.set.renamePlaylist(*t.p1, "Uno"); }, MVPlaylistChangeKind::PlaylistRenamed,
            "p1", {}, MVNotFound, {}, unchanged, lists, false},
        {"playback mode", [](auto& t) { return t.set.setPlaybackMode(*t.p1, MVPlaylistPlaybackModeShuffle); },
            MVPlaylistChangeKind::PlaybackModeChanged, "p1", {}, MVNotFound, {}, unchanged, lists, false},
        {"managed state", [](auto& t) { return t.set.setManagedState(*t.p1, true, MVURL::fileURLWithPath("/m")); },
            MVPlaylistChangeKind::ManagedStateChanged, "p1", {}, MVNotFound, {}, unchanged, lists, false},
    };
    for (const OperationCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A new scene for each row, so the edits of one row cannot reach the next.
        Scene fresh;
        // A failed assertion here leaves the whole test, so the later rows are not run; the trace
        // above names the row that failed.
        ASSERT_TRUE(entry.operation(fresh));
        // Must hold before front() is called, which is undefined on an empty vector. It also
        // catches an operation that reports itself twice.
        ASSERT_EQ(fresh.seen.size(), 1u);
        const MVPlaylistChange& change = fresh.seen.front();
        EXPECT_EQ(change.kind, entry.kind);
        EXPECT_EQ(change.playlistID, entry.playlistID);
        EXPECT_EQ(change.indexes, entry.indexes);
        EXPECT_EQ(change.destination, entry.destination);
        EXPECT_EQ(titlesOf(change.items), entry.reportedTitles);
        EXPECT_EQ(change.changesItems(), entry.changesItems);
        EXPECT_TRUE(change.needsSave());
        EXPECT_EQ(titlesOf(fresh.p1->items()), entry.titlesAfter);
        EXPECT_EQ(idsOf(fresh.set.playlists()), entry.playlistsAfter);
        // The shown rows are the shown playlist's (unsorted) items once the change is told.
        EXPECT_EQ(titlesOf(fresh.set.visibleTrackItems()), titlesOf(fresh.p1->items()));
    }
}

// The shared pointers are compared by address. The replacement has the same title as the old item,
// so comparing titles could not tell the two apart.
TEST_F(MVPlaylistChangeTest, ReplacedAndRemovedItemsAreReportedByIdentity)
{
    // Taken before the replacement, since p1 no longer holds this item afterwards.
    const MVPlaylistItemPtr old = item(1);
    const MVPlaylistItemPtr merged = titled("b");
    ASSERT_TRUE(set.replaceItems(*p1, {{1, merged}}));
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].previousItems.size(), 1u);
    EXPECT_EQ(seen[0].previousItems[0], old);
    EXPECT_EQ(seen[0].items[0], merged);
    EXPECT_EQ(set.currentSuccessorOfTrackItem(old), merged); // work begun on the old item finds the merge

    const MVPlaylistItemPtr removed = item(0);
    ASSERT_TRUE(set.removeItems(*p1, {0}));
    ASSERT_EQ(seen.size(), 2u);
    // The change carries the removed item itself, so an observer can still use it although p1 has
    // it no longer.
    EXPECT_EQ(seen[1].items, std::vector{removed});
}

// Each call must return false, and the empty record at the end covers them all at once.
TEST_F(MVPlaylistChangeTest, OperationsThatChangeNothingReportNothing)
{
    EXPECT_FALSE(set.insertItems(*p1, 0, {}));
    // Both indexes lie outside the four items, so nothing is left to remove.
    EXPECT_FALSE(set.removeItems(*p1, {7, -1}));
    // Item 0 already stands at gap 0, so the order would come out the same.
    EXPECT_FALSE(set.moveItems(*p1, {0}, 0));
    EXPECT_FALSE(set.moveItems(*p1, {9}, 0));
    // Setting the very items the playlist holds, in the same order, counts as no change.
    EXPECT_FALSE(set.setItems(*p1, p1->items()));
    // Each entry falls away for its own reason: the item is already there, the index is out of
    // range, the new item is null.
    EXPECT_FALSE(set.replaceItems(*p1, {{0, item(0)}, {9, titled("x")}, {1, nullptr}}));
    // Two items from 3 would reach to 5, past the four there are. The range is refused whole, not
    // cut short, while an insertion past the end is moved to the end.
    EXPECT_FALSE(set.replaceItemRange(*p1, 3, 2, {titled("x")}));
    EXPECT_FALSE(set.insertPlaylist(nullptr, 0));
    EXPECT_FALSE(set.insertPlaylist(p2, 0)); // already present
    // The Temporary playlist cannot be removed and there is no playlist at 5, so nothing remains
    // of the request.
    EXPECT_FALSE(set.removePlaylists({0, 5}));
    EXPECT_FALSE(set.movePlaylists({1}, 1));
    EXPECT_FALSE(set.renamePlaylist(*p1, "One"));
    EXPECT_FALSE(set.setPlaybackMode(*p1, 0));
    EXPECT_FALSE(set.setManagedState(*p1, false, std::nullopt));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(titlesOf(p1->items()), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(MVPlaylistChangeTest, ABatchHoldsTheReportsBackUntilItsOutermostEndAndKeepsTheirOrder)
{
    {
        // The batch lasts as long as this object: leaving the outer block ends it and lets the
        // reports out.
        MVPlaylistChangeBatch outer(set);
        set.removeItems(*p1, {0});
        {
            MVPlaylistChangeBatch inner(set);
            set.renamePlaylist(*p1, "Uno");
        }
        // The inner batch has ended by now, but the outer one is still open, so nothing may have
        // been told.
        EXPECT_TRUE(seen.empty());
        // What the caller puts right inside the batch is in place before anyone is told.
        EXPECT_EQ(titlesOf(set.visibleTrackItems()), (std::vector<std::string>{"b", "c", "d"}));
    }
    // The two changes arrive as two reports, not merged into one.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, MVPlaylistChangeKind::ItemsRemoved);
    EXPECT_EQ(seen[1].kind, MVPlaylistChangeKind::PlaylistRenamed);
}

TEST_F(MVPlaylistChangeTest, ObserversMayChangeThePlaylistsAndUnsubscribeWhileBeingTold)
{
    std::vector<MVPlaylistChangeKind> second;
    // Declared ahead and captured by reference, because the first observer is registered before
    // the second one has a token.
    uint64_t secondToken = 0;
    const uint64_t first = set.addChangeObserver([&](const MVPlaylistChange& change) {
        if (change.kind == MVPlaylistChangeKind::ItemsRemoved) {
            // A follow-up change is told to everyone after the current one.
            set.renamePlaylist(*p1, "Uno");
            // Takes effect at once: the second observer has not yet had its turn for the removal
            // and no longer gets it.
            set.removeChangeObserver(secondToken);
        }
    });
    secondToken = set.addChangeObserver([&](const MVPlaylistChange& change) { second.push_back(change.kind); });
    // Told in the order of registration: the scene's observer, then the first one here, whose
    // rename waits until the removal has gone round.
    set.removeItems(*p1, {0});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, MVPlaylistChangeKind::ItemsRemoved);
    EXPECT_EQ(seen[1].kind, MVPlaylistChangeKind::PlaylistRenamed);
    // Unsubscribed before its turn, the second observer misses both the removal and the rename
    // that follows.
    EXPECT_TRUE(second.empty());
    set.removeChangeObserver(first);
    set.renamePlaylist(*p1, "One");
    // The removal, the rename to "Uno" and this last rename make three.
    EXPECT_EQ(seen.size(), 3u);
}

// The list of playlists has changed, so views must follow, but what was just loaded need not be
// written back.
TEST_F(MVPlaylistChangeTest, LoadingIsReportedButAsksForNoSave)
{
    set.appendLoadedPlaylists(
        {std::make_shared<MVPlaylist>("p9", "Nine", false, 0, std::vector<MVPlaylistItemPtr>{})}, std::nullopt);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, MVPlaylistChangeKind::PlaylistsLoaded);
    EXPECT_TRUE(seen[0].changesPlaylistList());
    EXPECT_FALSE(seen[0].needsSave());
}

TEST_F(MVPlaylistChangeTest, ClearingASortIntoTheManualOrderIsOneChangeOfTheItems)
{
    ASSERT_TRUE(set.toggleTrackSortForColumnIdentifier("track-name", {})); // descending
    EXPECT_TRUE(seen.empty()); // a sort changes only what is shown
    // Passing true makes the visible order the playlist's own: the rows shown as d, c, b, a are
    // written to p1 and reported as one reset.
    ASSERT_TRUE(set.clearTrackSortPreservingVisibleOrder(true, {}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, MVPlaylistChangeKind::ItemsReset);
    EXPECT_EQ(titlesOf(p1->items()), (std::vector<std::string>{"d", "c", "b", "a"}));
}

TEST_F(MVPlaylistChangeTest, TheResolversMergesAreToldAsOneChangeOfTheItemsNowInPlace)
{
    const MVPlaylistItemPtr merged = titled("B");
    // Goes straight to the playlist and past the set, so it tells the observers nothing. It must
    // come before the report, which reads the items now in place.
    p1->replaceItemAtIndex(1, merged); // as the resolver does, one item at a time
    // There is no item at 9, so only index 1 is reported.
    set.didMergeItems({{p1.get(), {1, 9}}});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, MVPlaylistChangeKind::ItemsMerged);
    EXPECT_EQ(seen[0].playlistID, "p1");
    EXPECT_EQ(seen[0].indexes, MVIndexSet{1});
    EXPECT_EQ(seen[0].items, std::vector{merged});
    EXPECT_TRUE(seen[0].changesItems());
    // An empty index set and a null playlist add nothing, and with nothing left no change is told.
    set.didMergeItems({{p1.get(), {}}, {nullptr, {0}}});
    EXPECT_EQ(seen.size(), 1u);

    // A pass that merged into two playlists is one change naming both.
    p2->setItems({titled("z")});
    set.didMergeItems({{p1.get(), {0}}, {p2.get(), {0}}});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].playlistIDs, (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(seen[1].playlistID, "");
    // Indexes would not say which of the two playlists they belong to, so they are left empty
    // along with the single identifier; the items of both are still listed.
    EXPECT_TRUE(seen[1].indexes.empty());
    EXPECT_EQ(seen[1].items.size(), 2u);
}

TEST(MVPlaylistChangeSubscription, EndsWhenResetOrGoneAndMayOutliveTheWorkingSet)
{
    MVTrackTableTest::Host host;
    int told = 0;
    // Declared outside the block, so it is still subscribed when the working set is destroyed.
    MVPlaylistChangeSubscription outliving;
    {
        MVPlaylistWorkingSet set{host};
        host.workingSet = &set;
        // Even an empty load leaves the Temporary playlist at index 0, which the renames below
        // use.
        set.loadPlaylists({}, std::nullopt);
        MVPlaylistChangeSubscription subscription = set.subscribe([&told](const MVPlaylistChange&) { ++told; });
        // Adds 10 where the other adds 1, so the total shows which of them were told: 11 means
        // both, once each.
        outliving = set.subscribe([&told](const MVPlaylistChange&) { told += 10; });
        set.renamePlaylist(*set.playlists()[0], "A");
        EXPECT_EQ(told, 11);
        MVPlaylistChangeSubscription moved = std::move(subscription);
        subscription.reset(); // moved from: ends nothing
        set.renamePlaylist(*set.playlists()[0], "B");
        // 11 + 11: the subscription lives on in the object it was moved to.
        EXPECT_EQ(told, 22);
        moved.reset();
        set.renamePlaylist(*set.playlists()[0], "C");
        // 22 + 10: only the outliving subscription is still told.
        EXPECT_EQ(told, 32);
        // The host lives longer than the set, so its pointer is cleared before the set goes.
        host.workingSet = nullptr;
    }
    outliving.reset(); // the working set is gone: nothing to end
    EXPECT_EQ(told, 32);
}

/*
 * Exercises MVPlaylistWorkingSet, which holds the playlists, the remembered track selection, the
 * sorts and the rows shown for one playlist, against a test host. The host supplies the index of
 * the shown playlist, so a test sets host.shownPlaylistIndex itself and then calls a method such
 * as resortShownPlaylist or shownPlaylistMayHaveChanged to bring the visible rows into line.
 * Loading puts the Temporary playlist at index 0, so the first playlist a test adds afterwards
 * sits at index 1 and the next at 2. Tests compare items by pointer, which is how they tell a
 * moved item from a replaced one. The last two tests replay the reported row steps on a copy and
 * compare it with the working set's own rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "MVTrackTableTestHost.h"
#include "MVTrackTableTestItems.h"
#include "tracklist/MVPlaylistWorkingSet.h"

using MVTrackTableTest::titled;

namespace {

// The host is declared before the set because members are built in declaration order and the set
// is constructed from the host. The constructor body runs once both exist, so observe gets a
// finished set.
struct MVPlaylistWorkingSetTest : ::testing::Test {
    MVTrackTableTest::Host host;
    MVPlaylistWorkingSet set{host};
    MVPlaylistWorkingSetTest() { host.observe(set); }

    // The identifier doubles as the title. Inserting at MVNotFound appends, which is why the tests
    // can count on index 1 for the first playlist added after a load. The returned pointer is the
    // very playlist the set was given, so a test can edit it directly and compare it by identity.
    MVPlaylistPtr addPlaylist(const std::string& identifier, std::vector<MVPlaylistItemPtr> items)
    {
        auto playlist = std::make_shared<MVPlaylist>(identifier, identifier, false, 0, std::move(items));
        set.insertPlaylist(playlist, MVNotFound);
        return playlist;
    }
};

} // namespace

TEST_F(MVPlaylistWorkingSetTest, LoadingPutsOneNewTemporaryPlaylistFirstAndSelectsIt)
{
    // A stored playlist under the identifier "temporary" that still holds a track. The load must
    // not take it over: the first playlist afterwards is a new one, empty and playing once, while
    // p1 is kept as the same object.
    auto stored = std::make_shared<MVPlaylist>("temporary", "Old", false, 0, std::vector{titled("x")});
    auto kept = std::make_shared<MVPlaylist>("p1", "One", false, 0, std::vector<MVPlaylistItemPtr>{});
    set.storeSelectedTrackIndex(0, 0);
    EXPECT_EQ(set.loadPlaylists({stored, kept}, MVError("com.morvane.playlist.store", 2, "damaged")), 0)
        << "the Temporary playlist is the one to select";
    // The test plays the caller here: it puts the index that loadPlaylists returned into the host,
    // and selectedPlaylistIndex is then expected to report it.
    host.shownPlaylistIndex = 0;
    ASSERT_EQ(set.playlists().size(), 2u);
    EXPECT_EQ(set.playlists()[0]->playlistID(), "temporary");
    EXPECT_TRUE(set.playlists()[0]->items().empty());
    EXPECT_TRUE(set.playlists()[0]->isTemporary());
    EXPECT_EQ(set.playlists()[0]->playbackMode(), MVPlaylistPlaybackModePlayOnce);
    EXPECT_EQ(set.playlists()[1], kept);
    EXPECT_EQ(set.selectedPlaylistIndex(), 0);
    EXPECT_EQ(set.temporaryPlaylistIndex(), 0);
    EXPECT_FALSE(set.selectedTrackPlaylistID());
    EXPECT_EQ(set.pendingErrorMessage(), "damaged");
    EXPECT_EQ(host.searchInvalidations, 1);

    // A second load replaces the playlists instead of adding to them: p1 is gone, and the single
    // playlist left is the Temporary one that a load makes even from an empty list.
    set.loadPlaylists({}, std::nullopt);
    EXPECT_EQ(set.playlists().size(), 1u);
}

TEST_F(MVPlaylistWorkingSetTest, PlaylistsLoadedInTheBackgroundComeBehindThoseInUseWhichKeepTheirPlaces)
{
    set.loadPlaylists({}, std::nullopt);
    // Kept to check identity later: the append must leave this object first with its one opened
    // track, not swap in the stored playlist of the same identifier.
    const MVPlaylistPtr temporary = set.playlists()[0];
    // Meanwhile: a file opened into the Temporary playlist, its track selected, and a playlist made.
    temporary->setItems({titled("opened")});
    auto made = addPlaylist("made", {titled("m")});
    host.shownPlaylistIndex = 1;
    set.storeSelectedTrackIndex(0, 1);
    set.resortShownPlaylist();
    const auto shown = set.visibleTrackItems();
    // The setup above may already have invalidated the search, so the later check measures the
    // difference: one append of several playlists costs exactly one invalidation.
    const int invalidations = host.searchInvalidations;

    auto stored = std::make_shared<MVPlaylist>("p1", "One", false, 0, std::vector{titled("s")});
    auto storedTemporary = std::make_shared<MVPlaylist>("temporary", "Old", true, 3, std::vector{titled("x")});
    auto sameIdentifier = std::make_shared<MVPlaylist>("made", "Twin", false, 0, std::vector<MVPlaylistItemPtr>{});
    // Of the four entries one survives. The stored Temporary playlist and the "Twin" carry
    // identifiers already in use, and the null pointer is skipped, so the two playlists present
    // become three with p1 last. Existing indexes stay valid because the newcomer goes behind
    // them, which is why the selected playlist and the remembered track need no adjustment.
    set.appendLoadedPlaylists({storedTemporary, stored, nullptr, sameIdentifier}, std::nullopt);

    ASSERT_EQ(set.playlists().size(), 3u);
    EXPECT_EQ(set.playlists()[0], temporary);
    EXPECT_EQ(temporary->items().size(), 1u);
    EXPECT_EQ(set.playlists()[1], made);
    EXPECT_EQ(set.playlists()[2], stored);
    EXPECT_EQ(set.selectedPlaylistIndex(), 1);
    EXPECT_EQ(set.selectedTrackPlaylistID(), "made");
    EXPECT_EQ(set.selectedTrackPersistentIndex(), 0);
    EXPECT_EQ(set.visibleTrackItems(), shown);
    EXPECT_EQ(host.searchInvalidations, invalidations + 1);
    EXPECT_FALSE(set.pendingErrorMessage());

    // A store that could not be read: nothing appended, its error kept for the sheet.
    set.appendLoadedPlaylists({}, MVError("com.morvane.playlist.store", 2, "damaged"));
    EXPECT_EQ(set.playlists().size(), 3u);
    EXPECT_EQ(set.pendingErrorMessage(), "damaged");
}

TEST_F(MVPlaylistWorkingSetTest, LookupsAnswerNothingForIndexesThatNameNothing)
{
    set.loadPlaylists({}, std::nullopt);
    auto playlist = addPlaylist("p1", {titled("a")});
    // The set holds the Temporary playlist and p1, so 2 is the first index past the end. In the
    // loop below it is 1, since p1 has a single track.
    for (const int64_t index : {int64_t(-1), MVNotFound, int64_t(2)}) {
        EXPECT_EQ(set.playlistAtIndex(index), nullptr) << index;
    }
    for (const int64_t index : {int64_t(-1), MVNotFound, int64_t(1)}) {
        EXPECT_EQ(MVPlaylistWorkingSet::trackAtIndex(index, playlist.get()), nullptr) << index;
    }
    // A playlist whose identifier really is empty is in the set, yet looking up the empty
    // identifier must not find it.
    auto unnamed = std::make_shared<MVPlaylist>("", "", false, 0, std::vector<MVPlaylistItemPtr>{});
    set.insertPlaylist(unnamed, MVNotFound);
    EXPECT_EQ(set.indexOfPlaylistWithIdentifier(""), MVNotFound);
    // With no playlist shown, the import target falls back to index 0, where the load put the
    // Temporary playlist.
    host.shownPlaylistIndex = MVNotFound;
    EXPECT_EQ(set.preferredImportPlaylistIndex(), 0);
}

TEST_F(MVPlaylistWorkingSetTest, VisibleRowsMapToManualIndexesOnlyForTheSelectedPlaylist)
{
    const auto a = titled("A");
    const auto b = titled("B");
    const auto c = titled("C");
    set.loadPlaylists({}, std::nullopt);
    auto playlist = addPlaylist("p1", {a, b, c});
    auto other = addPlaylist("p2", {a, b, c});
    host.shownPlaylistIndex = 1;
    // The shown rows become C, A, B while the playlist's own order stays A, B, C. Row 0 is
    // therefore manual index 2, and A, first in the playlist, stands at row 1.
    set.showTrackItemsInOrder({c, a, b});
    EXPECT_EQ(set.manualTrackIndexForVisibleRow(0, playlist.get()), 2);
    EXPECT_EQ(set.visibleRowForTrackItem(a.get(), playlist.get()), 1);
    // p2 is not the shown playlist, so the row order set above does not apply to it: row 0 is its
    // own first item, A, and not C.
    EXPECT_EQ(set.visibleTrackItemAtRow(0, other.get()), a);
    EXPECT_EQ(set.visibleTrackCountForPlaylist(playlist.get()), 3);
    // Rows 0 and 1 hold C and A, manual indexes 2 and 0; row 9 does not exist and is dropped
    // without failing the rest. In the opposite direction below, B and A stand at rows 2 and 1,
    // and D, which the playlist does not list, is left out.
    EXPECT_EQ(set.manualTrackIndexesForVisibleRows({0, 1, 9}, playlist.get()), (MVIndexSet{0, 2}));
    EXPECT_EQ(set.visibleRowsForTrackItems({b, titled("D"), a}, playlist.get()), (MVIndexSet{1, 2}));
}

TEST_F(MVPlaylistWorkingSetTest, TheRememberedTrackFollowsItsItemWhenTheItemsMoveUnderIt)
{
    set.loadPlaylists({}, std::nullopt);
    auto list = addPlaylist("A", {titled("1"), titled("2"), titled("3"), titled("4"), titled("5")});
    const MVPlaylistItemPtr four = list->items()[3];
    // The track index comes first and the playlist index second: track 3, the item titled "4", in
    // playlist 1.
    set.storeSelectedTrackIndex(3, 1);

    // The remembered index is adjusted with each edit so that it keeps naming the same item.
    // Adding "0" on top moves "4" from 3 to 4; removing the first three leaves 3, 4, 5 with "4" at
    // 1; moving "5" to the front gives 5, 3, 4 with "4" at 2.
    set.insertItems(*list, 0, {titled("0")});
    EXPECT_EQ(set.selectedTrack(), four) << "a track added above";
    set.removeItems(*list, {0, 1, 2});
    EXPECT_EQ(set.selectedTrack(), four) << "tracks removed above";
    set.moveItems(*list, {2}, 0);
    EXPECT_EQ(set.selectedTrackPersistentIndex(), 2) << "a track moved above it";
    EXPECT_EQ(set.storedSelectedTrackIndexForPlaylistAtIndex(1), 2);

    // Replaced by index (a merge) or by item (new metadata read for it), then moved, its
    // successor is followed.
    const MVPlaylistItemPtr merged = titled("4 merged");
    set.replaceItems(*list, {{2, merged}});
    EXPECT_EQ(set.selectedTrack(), merged);
    const MVPlaylistItemPtr edited = titled("4 edited");
    set.replaceTrackItem(merged, edited, *list);
    // One more item on top moves the edited track from 2 to 3, which shows that the replacement,
    // and not only the index, was taken over as the item to follow.
    set.insertItems(*list, 0, {titled("new")});
    EXPECT_EQ(set.selectedTrack(), edited);
    EXPECT_EQ(set.storedSelectedTrackIndexForPlaylistAtIndex(1), 3);

    // Removed, it leaves the remembered place to the track that took it (as an index always
    // did); past the end, nothing is remembered.
    const MVPlaylistItemPtr after = titled("after");
    // The list is now new, 5, 3, 4 edited, after. Removing index 3 lets "after" slide into that
    // place and become the remembered track. Removing index 3 again leaves three items, so the
    // index lies past the end and the remembered pair is cleared.
    set.insertItems(*list, 4, {after});
    set.removeItems(*list, {3});
    EXPECT_EQ(set.selectedTrack(), after);
    set.removeItems(*list, {3});
    EXPECT_EQ(set.storedSelectedTrackIndexForPlaylistAtIndex(1), MVNotFound);
    EXPECT_FALSE(set.selectedTrackPlaylistID());
}

TEST_F(MVPlaylistWorkingSetTest, RememberedSelectionIsOnePairThatFollowsItsPlaylist)
{
    set.loadPlaylists({}, std::nullopt);
    auto a = addPlaylist("A", {titled("1"), titled("2"), titled("3"), titled("4"), titled("5")});
    addPlaylist("B", {titled("x")});
    set.storeSelectedTrackIndex(3, 1);
    // Storing "no track" clears the memory only when it is said of the playlist that owns it. Said
    // of B at index 2 it leaves A's track 3 alone; said of A at index 1, a few lines below, it
    // forgets the pair.
    set.storeSelectedTrackIndex(MVNotFound, 2);
    EXPECT_EQ(set.selectedTrackPlaylistID(), "A");
    EXPECT_EQ(set.selectedTrackPersistentIndex(), 3);
    set.storeSelectedTrackIndex(MVNotFound, 1);
    EXPECT_FALSE(set.selectedTrackPlaylistID());

    set.storeSelectedTrackIndex(4, 1);
    // Shortens the playlist directly instead of through the set's removeItems, so the remembered
    // index 4 now points past four items.
    a->setItems({a->items().begin(), a->items().begin() + 4});
    // The order of these checks matters. selectedTrackIndex reports MVNotFound but leaves the pair
    // in place, so the playlist is still "A". storedSelectedTrackIndexForPlaylistAtIndex finds the
    // index out of range and also forgets the pair, so the last check finds nothing remembered.
    EXPECT_EQ(set.selectedTrackIndex(), MVNotFound);
    EXPECT_EQ(set.selectedTrackPlaylistID(), "A");
    EXPECT_EQ(set.storedSelectedTrackIndexForPlaylistAtIndex(1), MVNotFound);
    EXPECT_FALSE(set.selectedTrackPlaylistID());
}

TEST_F(MVPlaylistWorkingSetTest, HeaderClicksCycleAndTheSelectionFollowsItsItems)
{
    auto lasting = [](double seconds, const std::string& title) {
        return MVTrackTableTest::item("/x/" + title, [&](auto& f) {
            f.duration = seconds;
            f.title = title;
        });
    };
    const auto a = lasting(10, "a");
    const auto b = lasting(30, "b");
    const auto c = lasting(20, "c");
    set.loadPlaylists({}, std::nullopt);
    auto playlist = addPlaylist("A", {a, b, c});
    host.shownPlaylistIndex = 1;
    set.resortShownPlaylist();
    // a active, a and c selected
    const MVTrackSelectionSnapshot selection = set.trackSelectionSnapshotForVisibleRows({0, 2}, 0);

    // The first click sorts longest first: b 30, c 20, a 10. The selected a and c land on rows 2
    // and 1, and the active row follows a to 2. The manual index stays 0 because sorting changes
    // the shown rows and not the playlist's own order.
    const std::optional<MVTrackSelectionRows> sorted
        = set.toggleTrackSortForColumnIdentifier("track-duration", selection);
    ASSERT_TRUE(sorted);
    EXPECT_EQ(set.visibleTrackItems(), (std::vector<MVPlaylistItemPtr>{b, c, a}));
    EXPECT_EQ(set.selectedPlaylistTrackSortDirection(), MVTrackSortDirectionDescending);
    EXPECT_EQ(sorted->playlistIndex, 1);
    EXPECT_EQ(sorted->activeRow, 2);
    EXPECT_EQ(sorted->rows, (MVIndexSet{1, 2}));
    EXPECT_EQ(sorted->manualTrackIndex, 0);

    // The second click on the same column turns the sort ascending and the third removes it, which
    // brings back the playlist's order. An empty column identifier names no column and gets no
    // answer.
    set.toggleTrackSortForColumnIdentifier("track-duration", {});
    EXPECT_EQ(set.visibleTrackItems(), (std::vector<MVPlaylistItemPtr>{a, c, b}));
    set.toggleTrackSortForColumnIdentifier("track-duration", {});
    EXPECT_EQ(set.visibleTrackItems(), (std::vector<MVPlaylistItemPtr>{a, b, c}));
    EXPECT_FALSE(set.selectedPlaylistHasActiveTrackSort());
    EXPECT_FALSE(set.toggleTrackSortForColumnIdentifier("", selection));

    // A reorder while sorted holds until an item is replaced.
    set.toggleTrackSortForColumnIdentifier("track-duration", {});
    // By length alone the rows would be b, c, a, so seeing a, b, c after the re-sort shows that
    // the override wins. Replacing b ends the override, and the next re-sort orders by length
    // again: b2 40, c 20, a 10.
    set.sortState().setVisibleOrderOverride(std::vector<MVPlaylistItemPtr>{a, b, c}, playlist.get());
    set.resortShownPlaylist();
    EXPECT_EQ(set.visibleTrackItems(), (std::vector<MVPlaylistItemPtr>{a, b, c}));
    const auto b2 = lasting(40, "b2");
    set.replaceTrackItem(b, b2, *playlist);
    set.resortShownPlaylist();
    EXPECT_EQ(set.visibleTrackItems(), (std::vector<MVPlaylistItemPtr>{b2, c, a}));

    // Clearing while keeping the order makes it the playlist's own.
    EXPECT_TRUE(set.clearTrackSortPreservingVisibleOrder(true, {}));
    EXPECT_EQ(playlist->items(), (std::vector<MVPlaylistItemPtr>{b2, c, a}));
    EXPECT_FALSE(set.selectedPlaylistHasActiveTrackSort());

    // Reloading forgets every sort.
    set.toggleTrackSortForColumnIdentifier("track-duration", {});
    // The reloaded playlist is the same object with the same identifier, so a sort kept by either
    // would still be found here. The shown index is set again because a load does not choose the
    // row set by itself; playlist A is back at index 1.
    set.loadPlaylists({playlist}, std::nullopt);
    host.shownPlaylistIndex = 1;
    EXPECT_FALSE(set.selectedPlaylistHasActiveTrackSort());
}

namespace {

// The items at rows, for reading a returned selection by identity.
std::vector<MVPlaylistItemPtr> itemsAtRows(const MVPlaylistWorkingSet& set, const MVIndexSet& rows)
{
    std::vector<MVPlaylistItemPtr> items;
    for (const int64_t row : rows) {
        // The bounds-checked at() throws for a row outside the shown ones, a negative one included
        // after the cast, so a wrong row in an answer fails the test instead of reading past the
        // vector.
        items.push_back(set.visibleTrackItems().at(size_t(row)));
    }
    return items;
}

} // namespace

TEST_F(MVPlaylistWorkingSetTest, ASortAnswersTheSelectionByItemAlsoForAnItemListedTwice)
{
    // x is listed twice; the selection holds its second row (active) and y.
    const auto x = titled("x");
    const auto y = titled("y");
    const auto z = titled("z");
    set.loadPlaylists({}, std::nullopt);
    auto playlist = addPlaylist("A", {x, z, x, y});
    host.shownPlaylistIndex = 1;
    set.resortShownPlaylist();
    // The rows are x, z, x, y. An item alone cannot say which x is meant, so the snapshot pairs it
    // with an occurrence counted from 0 among the rows holding that item: row 2 is the second x,
    // occurrence 1.
    const MVTrackSelectionSnapshot selection = set.trackSelectionSnapshotForVisibleRows({2, 3}, 2);
    EXPECT_EQ(selection.active.item, x);
    EXPECT_EQ(selection.active.occurrence, 1);
    ASSERT_EQ(selection.selected.size(), 2u);
    EXPECT_EQ(selection.selected[0].occurrence, 1);
    EXPECT_EQ(selection.selected[1].item, y);

    // Descending by name: z y x x (the two x rows keep their own order).
    const auto sorted = set.toggleTrackSortForColumnIdentifier("track-name", selection);
    ASSERT_TRUE(sorted);
    ASSERT_EQ(set.visibleTrackItems(), (std::vector<MVPlaylistItemPtr>{z, y, x, x}));
    EXPECT_EQ(sorted->activeRow, 3) << "the second x stays the active one";
    EXPECT_EQ(sorted->rows, (MVIndexSet{1, 3}));
    EXPECT_EQ(itemsAtRows(set, sorted->rows), (std::vector<MVPlaylistItemPtr>{y, x}));

    // Both rows of x selected: both stay selected after the sort is cleared.
    const auto both = set.trackSelectionSnapshotForVisibleRows({2, 3}, 2);
    const auto cleared = set.clearTrackSortPreservingVisibleOrder(false, both);
    ASSERT_TRUE(cleared);
    ASSERT_EQ(set.visibleTrackItems(), (std::vector<MVPlaylistItemPtr>{x, z, x, y}));
    EXPECT_EQ(cleared->rows, (MVIndexSet{0, 2}));
    EXPECT_EQ(cleared->activeRow, 0) << "the first x was the active row";
    EXPECT_EQ(cleared->manualTrackIndex, 0);
    EXPECT_EQ(playlist->items(), (std::vector<MVPlaylistItemPtr>{x, z, x, y})) << "the order was not kept";
}

TEST_F(MVPlaylistWorkingSetTest, ClearingASortAnswersWhereTheSelectedItemsMovedAndTheManualIndexOfTheActiveOne)
{
    const auto a = titled("a");
    const auto b = titled("b");
    const auto c = titled("c");
    const auto d = titled("d");
    set.loadPlaylists({}, std::nullopt);
    auto playlist = addPlaylist("A", {a, b, c, d});
    host.shownPlaylistIndex = 1;
    set.resortShownPlaylist();
    set.toggleTrackSortForColumnIdentifier("track-name", {}); // the first click sorts descending
    ASSERT_EQ(set.visibleTrackItems(), (std::vector<MVPlaylistItemPtr>{d, c, b, a}));

    struct Case {
        bool preserveOrder;
        std::vector<MVPlaylistItemPtr> order; // the rows after clearing
        MVIndexSet rows; // b and d
        int64_t activeRow; // b
    };
    for (const Case& expected : {Case{false, {a, b, c, d}, {1, 3}, 1}, Case{true, {d, c, b, a}, {0, 2}, 2}}) {
        SCOPED_TRACE(expected.preserveOrder ? "keeping the shown order" : "back to the playlist's order");
        // Both passes need the same start. Clearing with the order kept writes d, c, b, a into the
        // playlist, so its items are set afresh. The sorts are removed because the cycle goes on
        // from the current state: after the click above, another one would sort ascending and put
        // b at row 1, not at the row 2 selected below.
        playlist->setItems({a, b, c, d});
        set.sortState().removeAll();
        set.resortShownPlaylist();
        set.toggleTrackSortForColumnIdentifier("track-name", {});
        // b (row 2) active, d (row 0) and b selected
        const auto selection = set.trackSelectionSnapshotForVisibleRows({0, 2}, 2);
        const auto cleared = set.clearTrackSortPreservingVisibleOrder(expected.preserveOrder, selection);
        ASSERT_TRUE(cleared);
        EXPECT_EQ(set.visibleTrackItems(), expected.order);
        EXPECT_EQ(playlist->items(), expected.order);
        EXPECT_EQ(cleared->rows, expected.rows);
        EXPECT_EQ(cleared->activeRow, expected.activeRow);
        EXPECT_EQ(cleared->manualTrackIndex, expected.activeRow) << "unsorted, the row is the manual index";
        EXPECT_EQ(cleared->playlistIndex, 1);
    }

    // Nothing shown: nothing to answer.
    host.shownPlaylistIndex = MVNotFound;
    EXPECT_FALSE(set.clearTrackSortPreservingVisibleOrder(true, {}));
    EXPECT_FALSE(set.toggleTrackSortForColumnIdentifier("track-name", {}));
}

TEST_F(MVPlaylistWorkingSetTest, ASelectionSnapshotLeavesOutRowsThatShowNothing)
{
    const auto a = titled("a");
    set.loadPlaylists({}, std::nullopt);
    addPlaylist("A", {a});
    host.shownPlaylistIndex = 1;
    set.resortShownPlaylist();
    // One track is shown, so of the selected rows only 0 exists, and the active row 7 names
    // nothing. The snapshot keeps the valid part and marks the missing active row with a null
    // item.
    const auto snapshot = set.trackSelectionSnapshotForVisibleRows({0, 5, -1}, 7);
    ASSERT_EQ(snapshot.selected.size(), 1u);
    EXPECT_EQ(snapshot.selected[0].item, a);
    EXPECT_EQ(snapshot.active.item, nullptr);
    // A snapshot without an active item still yields an answer: the selected row is followed,
    // while the active row and its manual index are both MVNotFound.
    const auto rows = set.toggleTrackSortForColumnIdentifier("track-name", snapshot);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->rows, MVIndexSet{0});
    EXPECT_EQ(rows->activeRow, MVNotFound);
    EXPECT_EQ(rows->manualTrackIndex, MVNotFound);

    host.shownPlaylistIndex = MVNotFound;
    EXPECT_TRUE(set.trackSelectionSnapshotForVisibleRows({0}, 0).selected.empty());
}

TEST_F(MVPlaylistWorkingSetTest, ReplacementsLeadEarlierWorkToTheSuccessorAndArePrunedWhenNoneWaits)
{
    set.loadPlaylists({}, std::nullopt);
    auto original = titled("a");
    auto playlist = addPlaylist("A", {original, titled("b")});
    const auto first = titled("a1");
    const auto second = titled("a2");
    // replaceTrackItem returns the index where the item stood, here 0 both times. The successors
    // chain: asking for the original goes through a1 and ends at a2, and an item that was not
    // replaced is its own successor.
    EXPECT_EQ(set.replaceTrackItem(original, first, *playlist), 0);
    EXPECT_EQ(set.replaceTrackItem(first, second, *playlist), 0);
    EXPECT_EQ(set.currentSuccessorOfTrackItem(original), second);
    EXPECT_EQ(set.currentSuccessorOfTrackItem(second), second);
    EXPECT_EQ(playlist->items()[0], second);
    // An item the playlist does not hold cannot be replaced: the answer is MVNotFound, and the
    // later checks still find index 0 as the earlier replacements left it.
    EXPECT_EQ(set.replaceTrackItem(titled("stranger"), first, *playlist), MVNotFound);
    // Replaced by index, as a merge or a result written onto the item does it: recorded too.
    const auto third = titled("a3");
    ASSERT_TRUE(set.replaceItems(*playlist, {{0, third}}));
    EXPECT_EQ(set.currentSuccessorOfTrackItem(original), third);
    EXPECT_EQ(set.currentSuccessorOfTrackItem(first), third);

    // Nobody holds the replaced items any more: the records go at the next sweep.
    original.reset();
    // The test's pointer to each replaced item ends with its loop pass, so no work can still ask
    // for its successor. If such records were kept, the count would reach at least 200; staying
    // under 64 shows that sweeps happen while recording goes on.
    for (int index = 0; index < 200; ++index) {
        auto before = titled("t");
        set.recordTrackItemReplacement(before, titled("u"));
    }
    EXPECT_LT(set.recordedReplacementCount(), 64u);
}

TEST_F(MVPlaylistWorkingSetTest, ItemsReplacedByIndexKeepTheShownRowsInStepSortedAnewWhileASortIsActive)
{
    auto lasting = [](double seconds, const std::string& title) {
        return MVTrackTableTest::item("/x/" + title, [&](auto& f) {
            f.duration = seconds;
            f.title = title;
        });
    };
    const auto a = lasting(10, "a");
    const auto b = lasting(20, "b");
    const auto c = lasting(30, "c");
    set.loadPlaylists({}, std::nullopt);
    auto shown = addPlaylist("A", {a, b, c});
    auto other = addPlaylist("B", {a, b, c});
    host.shownPlaylistIndex = 1;
    set.resortShownPlaylist();

    // Unsorted: the replacement takes its row.
    const auto b2 = lasting(25, "b2");
    ASSERT_TRUE(set.replaceItems(*shown, {{1, b2}}));
    EXPECT_EQ(set.visibleTrackItems(), (std::vector<MVPlaylistItemPtr>{a, b2, c}));

    // Sorted by length (longest first): a length learnt moves the row where it belongs now.
    set.toggleTrackSortForColumnIdentifier("track-duration", {});
    ASSERT_EQ(set.visibleTrackItems(), (std::vector<MVPlaylistItemPtr>{c, b2, a}));
    const auto a2 = lasting(40, "a2");
    // The key 0 is a's place in the playlist, not its row, which is 2 while sorted. With its new
    // length of 40 the item moves to the top: a2 40, c 30, b2 25.
    ASSERT_TRUE(set.replaceItems(*shown, {{0, a2}}));
    EXPECT_EQ(set.visibleTrackItems(), (std::vector<MVPlaylistItemPtr>{a2, c, b2}));

    // Another playlist's items: the shown rows stay as they are.
    ASSERT_TRUE(set.replaceItems(*other, {{2, lasting(50, "c2")}}));
    EXPECT_EQ(set.visibleTrackItems(), (std::vector<MVPlaylistItemPtr>{a2, c, b2}));
}

TEST_F(MVPlaylistWorkingSetTest, TheShownRowsAreBuiltAnewOnlyWhenAnotherPlaylistIsShown)
{
    auto lasting = [](double seconds, const std::string& title) {
        return MVTrackTableTest::item("/x/" + title, [&](auto& f) {
            f.duration = seconds;
            f.title = title;
        });
    };
    const auto a = lasting(10, "a");
    const auto b = lasting(20, "b");
    const auto c = lasting(30, "c");
    set.loadPlaylists({}, std::nullopt);
    auto first = addPlaylist("A", {a, b});
    auto second = addPlaylist("B", {c, a, b});
    using Rows = std::vector<MVPlaylistItemPtr>;
    host.shownPlaylistIndex = 2;
    set.shownPlaylistMayHaveChanged();
    set.toggleTrackSortForColumnIdentifier("track-duration", {}); // longest first
    ASSERT_EQ(set.visibleTrackItems(), (Rows{c, b, a}));

    // Each step shows a playlist (or none) and tells the working set.
    struct Step {
        const char* name;
        int64_t shown;
        Rows rows;
    };
    // The steps run in order on one set, so each starts from the rows the step before it left.
    // Returning to B shows its sort was kept while A was shown, and both "none" and an index past
    // the end must empty the rows instead of keeping the old ones.
    const Step steps[] = {
        {"the first playlist", 1, {a, b}},
        {"the sorted one keeps its sort", 2, {c, b, a}},
        {"none", MVNotFound, {}},
        {"an index past the playlists", 7, {}},
        {"the first once more", 1, {a, b}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        host.shownPlaylistIndex = step.shown;
        set.shownPlaylistMayHaveChanged();
        EXPECT_EQ(set.visibleTrackItems(), step.rows);
    }

    // The shown playlist moved behind the other: its index changed, the rows are kept as they
    // are (a drag of the rows' own order stays).
    set.showTrackItemsInOrder({b, a});
    // The target counts positions before the move, so 3 means behind the last of three playlists.
    // A goes from index 1 to 2, and the host has to be given the new index before the set is told.
    ASSERT_TRUE(set.movePlaylists({1}, 3));
    host.shownPlaylistIndex = set.indexOfPlaylistWithIdentifier("A");
    ASSERT_EQ(set.selectedPlaylist(), first);
    set.shownPlaylistMayHaveChanged();
    EXPECT_EQ(set.visibleTrackItems(), (Rows{b, a}));
    (void)second;
}

TEST_F(MVPlaylistWorkingSetTest, TheShownRowsAreReplacedAndPermutedOnlyAsAWhole)
{
    const auto a = titled("a");
    const auto b = titled("b");
    const auto c = titled("c");
    const auto a2 = titled("a2");
    const auto c2 = titled("c2");
    set.loadPlaylists({}, std::nullopt);
    // a is listed at rows 0 and 3, so replacing it shows whether the whole list was searched or
    // just the named rows.
    addPlaylist("A", {a, b, c, a});
    host.shownPlaylistIndex = 1;
    using Items = std::vector<MVPlaylistItemPtr>;

    // Replacements, with the rows a caller says they stand in (none: every row looked at).
    struct Replacement {
        const char* name;
        std::optional<std::vector<int>> rows;
        Items shown;
    };
    // The named rows are a shortcut that is checked before use. Rows 0 and 2 hold a and c, so only
    // they are touched and row 3 keeps the old a. Row 1 holds b, which has no replacement, and row
    // 9 does not exist; either makes the whole hint fall away, and all rows are searched, so row 3
    // changes too.
    const Replacement replacements[] = {
        {"every row looked at", std::nullopt, {a2, b, c2, a2}},
        {"the rows named (the other row of a left as the caller said)", std::vector<int>{0, 2}, {a2, b, c2, a}},
        {"a named row holding no replaced item", std::vector<int>{1}, {a2, b, c2, a2}},
        {"a named row past the end", std::vector<int>{0, 9}, {a2, b, c2, a2}},
    };
    for (const Replacement& test : replacements) {
        SCOPED_TRACE(test.name);
        // Replacing visible items leaves the playlist itself alone, so re-sorting restores a, b,
        // c, a and the cases do not build on one another.
        set.resortShownPlaylist();
        set.replaceVisibleTrackItems({{a.get(), a2}, {c.get(), c2}}, test.rows ? &*test.rows : nullptr);
        EXPECT_EQ(set.visibleTrackItems(), test.shown);
    }

    // Permutations: only one that puts every row somewhere, once, is applied.
    struct Permutation {
        const char* name;
        std::vector<int> newRowForOldRow;
        bool applied;
        Items shown;
    };
    // Each entry gives the new row for the old row at its position. A list is refused whole, with
    // the rows unchanged, when its length differs from the four rows, when two rows share a target
    // (0, 0, 1, 2 leaves row 3 empty), or when a target is out of range (4 is one past the last
    // row).
    const Permutation permutations[] = {
        {"reversed", {3, 2, 1, 0}, true, {a, c, b, a}},
        {"too few rows", {1, 0}, false, {a, b, c, a}},
        {"two rows onto one", {0, 0, 1, 2}, false, {a, b, c, a}},
        {"a row past the end", {0, 1, 2, 4}, false, {a, b, c, a}},
    };
    for (const Permutation& test : permutations) {
        SCOPED_TRACE(test.name);
        set.resortShownPlaylist();
        EXPECT_EQ(set.permuteVisibleTrackItems(test.newRowForOldRow), test.applied);
        EXPECT_EQ(set.visibleTrackItems(), test.shown);
    }
}

namespace {

// Stands in for the track table's model: keeps the rows as it is told them, by the steps alone.
struct ShownRowsFollower {
    std::vector<MVPlaylistItemPtr> rows;
    std::vector<std::string> told;

    void follow(const MVShownRowsChange& change)
    {
        using Kind = MVShownRowsChange::Kind;
        switch (change.kind) {
        case Kind::Reset:
            rows = change.items;
            told.push_back("reset");
            break;
        case Kind::Removed:
            // last is inclusive, while erase takes an end one past the last element, hence the +
            // 1: "removed 0-1" takes out two rows.
            rows.erase(rows.begin() + change.first, rows.begin() + change.last + 1);
            told.push_back("removed " + std::to_string(change.first) + "-" + std::to_string(change.last));
            break;
        case Kind::Inserted:
            rows.insert(rows.begin() + change.first, change.items.begin(), change.items.end());
            told.push_back("inserted " + std::to_string(change.first) + "+" + std::to_string(change.items.size()));
            break;
        case Kind::Moved:
            // A move is a rotation of the half-open range low to high in which the row at split
            // comes to stand at low. With low 0, split 2 and high 3, the rows c2, c, b become b,
            // c2, c.
            std::rotate(rows.begin() + std::ptrdiff_t(change.move.low),
                rows.begin() + std::ptrdiff_t(change.move.split), rows.begin() + std::ptrdiff_t(change.move.high));
            told.push_back("moved");
            break;
        case Kind::Rearranged: {
            // rows maps an old row to its new one, so the result is built in a second vector;
            // writing in place would overwrite items not yet moved.
            std::vector<MVPlaylistItemPtr> after(rows.size());
            for (size_t row = 0; row < rows.size(); ++row) {
                after[size_t(change.rows[row])] = rows[row];
            }
            rows = after;
            told.push_back("rearranged");
            break;
        }
        case Kind::Replaced: {
            // rows and items run in parallel and cover what has to be applied. toldRows is a
            // separate list of the rows to announce, which can be shorter, so the copy must be
            // updated from rows and the text from toldRows.
            for (size_t index = 0; index < change.rows.size(); ++index) {
                rows[size_t(change.rows[index])] = change.items[index];
            }
            std::string text = "replaced";
            for (const int row : change.toldRows) {
                text += " " + std::to_string(row);
            }
            told.push_back(text);
            break;
        }
        }
    }
};

} // namespace

// Every change of the shown rows reaches the observer as the steps that make it, and the steps
// alone bring a copy of the rows to the working set's; another playlist shown is a reset.
TEST_F(MVPlaylistWorkingSetTest, EachChangeOfTheShownRowsIsToldAsTheStepsThatMakeIt)
{
    const auto a = titled("a");
    const auto b = titled("b");
    const auto c = titled("c");
    const auto d = titled("d");
    const auto e = titled("e");
    const auto b2 = titled("b2");
    const auto c2 = titled("c2");
    const auto a3 = titled("a3");
    const auto b3 = titled("b3");
    set.loadPlaylists({}, std::nullopt);
    auto shown = addPlaylist("A", {a, b, c});
    auto other = addPlaylist("B", {d});
    ShownRowsFollower follower;
    // The follower's address also serves as the key that removes the observer later. Registered
    // before a playlist is shown, it starts with no rows, and the reset that follows brings it the
    // full list.
    set.setShownRowsObserver(&follower, [&](const MVShownRowsChange& change) { follower.follow(change); });
    host.shownPlaylistIndex = 1;
    set.shownPlaylistMayHaveChanged();
    ASSERT_EQ(follower.told, std::vector<std::string>{"reset"});

    using Told = std::vector<std::string>;
    struct Step {
        const char* name;
        std::function<void()> change;
        Told told;
    };
    // The steps build on one another, so adding or reordering one changes the rows expected of
    // those after it. From a, b, c they give: a d b c; b c; a e b c; e b a c; b2 b a c2 after the
    // two replacements; c a c2 after the range; c2 c a sorted by name descending. The b inserted
    // at playlist index 0 then appears at row 2, between c and a, because rows and not playlist
    // indexes are reported.
    const Step steps[] = {
        {"inserted", [&] { set.insertItems(*shown, 1, {d}); }, {"inserted 1+1"}},
        {"removed",
            [&] {
                set.removeItems(*shown, {0, 1});
            },
            {"removed 0-1"}},
        {"two at once",
            [&] {
                set.insertItems(*shown, 0, {a, e});
            },
            {"inserted 0+2"}},
        {"moved", [&] { set.moveItems(*shown, {0}, 3); }, {"moved"}},
        {"replaced by index",
            [&] {
                set.replaceItems(*shown, {{0, b2}});
            },
            {"replaced 0"}},
        {"replaced where it stands", [&] { set.replaceTrackItem(c, c2, *shown); }, {"replaced 3"}},
        {"a range replaced", [&] { set.replaceItemRange(*shown, 0, 2, {c}); }, {"removed 0-1", "inserted 0+1"}},
        {"sorted by name: a layout", [&] { set.toggleTrackSortForColumnIdentifier("track-name", {}); }, {"rearranged"}},
        {"inserted into the sort (names from the last)", [&] { set.insertItems(*shown, 0, {b}); }, {"inserted 2+1"}},
        {"shown in another order",
            [&] {
                set.showTrackItemsInOrder({b, c2, c, a});
            },
            {"moved"}},
        {"re-sorted while that order holds: nothing", [&] { set.resortShownPlaylist(); }, {}},
        {"merged: only the rows asked for are told",
            [&] {
                // Both a and b are replaced, but just b3 is listed to be told, so the text names
                // row 0 alone. The comparison of rows further down still needs a3 to have reached
                // the follower.
                const std::vector<MVPlaylistItemPtr> toldItems{b3};
                set.replaceVisibleTrackItems({{a.get(), a3}, {b.get(), b3}}, nullptr, &toldItems);
            },
            {"replaced 0"}},
        {"permuted",
            [&] {
                set.permuteVisibleTrackItems({3, 2, 1, 0});
            },
            {"rearranged"}},
        {"another playlist's items: nothing", [&] { set.insertItems(*other, 0, {a}); }, {}},
        {"another playlist shown",
            [&] {
                host.shownPlaylistIndex = 2;
                set.shownPlaylistMayHaveChanged();
            },
            {"reset"}},
        {"shown anew", [&] { set.showShownPlaylistAnew(); }, {"reset"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        follower.told.clear();
        const uint64_t generation = set.shownRowsLayoutGeneration();
        step.change();
        EXPECT_EQ(follower.told, step.told);
        EXPECT_EQ(follower.rows, set.visibleTrackItems());
        // A step text that does not begin with "replaced" changes which rows exist or where they
        // stand, and the layout generation must change with it. A replacement in place, or a step
        // that tells nothing, must leave the generation as it was.
        const bool laidOut = std::any_of(follower.told.begin(), follower.told.end(),
            [](const std::string& told) { return told.rfind("replaced", 0) != 0; });
        EXPECT_EQ(set.shownRowsLayoutGeneration() != generation, laidOut);
    }

    // The observer removed by another owner stays; by its own it goes.
    set.removeShownRowsObserver(&set);
    follower.told.clear();
    // Playlist B is the shown one since the steps above, so this insertion is reported to an
    // observer still in place. The one after the real removal must leave the told list as it is.
    set.insertItems(*other, 0, {b});
    EXPECT_EQ(follower.told, Told{"inserted 0+1"});
    set.removeShownRowsObserver(&follower);
    set.insertItems(*other, 0, {c});
    EXPECT_EQ(follower.told, Told{"inserted 0+1"});
}

// Inside a batch the steps wait with its changes, so that the views keep the rows they were told
// until the caller's work is whole, and are told before anyone hears of the changes.
TEST_F(MVPlaylistWorkingSetTest, InsideABatchTheShownRowsStepsWaitAndComeBeforeTheChanges)
{
    const auto a = titled("a");
    const auto b = titled("b");
    const auto c = titled("c");
    set.loadPlaylists({}, std::nullopt);
    auto shown = addPlaylist("A", {a, b});
    host.shownPlaylistIndex = 1;
    set.shownPlaylistMayHaveChanged();
    ShownRowsFollower follower;
    // The observer is registered after the playlist was shown, so it gets no initial reset. The
    // copy has to start with the current rows, or the insertion at row 2 would be applied to an
    // empty vector.
    follower.rows = set.visibleTrackItems();
    std::vector<std::string> order;
    set.setShownRowsObserver(&follower, [&](const MVShownRowsChange& change) {
        follower.follow(change);
        order.push_back("rows");
    });
    const MVPlaylistChangeSubscription subscription
        = set.subscribe([&](const MVPlaylistChange&) { order.push_back("change"); });
    {
        // The steps and changes are held for as long as this object lives. The checks inside the
        // braces see the old rows a, b and no calls, and the closing brace releases what was held.
        MVPlaylistChangeBatch batch(set);
        set.insertItems(*shown, 2, {c});
        set.replaceItems(*shown, {{0, titled("a2")}});
        // Asked for again, the same playlist tells nothing more.
        set.shownPlaylistMayHaveChanged();
        EXPECT_TRUE(set.holdsShownRowsChanges());
        EXPECT_EQ(follower.rows, (std::vector<MVPlaylistItemPtr>{a, b}));
        EXPECT_TRUE(order.empty());
    }
    EXPECT_FALSE(set.holdsShownRowsChanges());
    EXPECT_EQ(follower.told, (std::vector<std::string>{"inserted 2+1", "replaced 0"}));
    EXPECT_EQ(follower.rows, set.visibleTrackItems());
    // Both row steps come before both changes, not interleaved, so a subscriber reading the shown
    // rows on the first change already finds them told in full.
    EXPECT_EQ(order, (std::vector<std::string>{"rows", "rows", "change", "change"}));

    // A reset in the batch stands for every step before and after it: the rows as they end.
    follower.told.clear();
    {
        MVPlaylistChangeBatch batch(set);
        set.removeItems(*shown, {0});
        // The rows go from a2, b, c to b, c and end as a, b, c. The follower hears one reset and
        // nothing else, so the reset must carry the rows as they are when the batch ends, not as
        // they were at this call; otherwise the a inserted below would be missing from the copy.
        set.showShownPlaylistAnew();
        set.insertItems(*shown, 0, {a});
    }
    EXPECT_EQ(follower.told, std::vector<std::string>{"reset"});
    EXPECT_EQ(follower.rows, set.visibleTrackItems());
}

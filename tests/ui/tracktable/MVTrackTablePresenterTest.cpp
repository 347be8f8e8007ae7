// The lists' presenter with a stand-in window: row heights and which rows select or edit, the
// accent bar and tag dots, and the note commit onto the very item the editor was opened for.
// (The now-playing mark is the track model's: MVTrackTableModelTest.)

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include "../MVUITestApplication.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylistItemEditor.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "tracklist/MVTrackTableTestHost.h"
#include "tracklist/MVTrackTableTestItems.h"
#include "ui/tracktable/MVListTableView.h"
#include "ui/tracktable/MVTrackTablePresenter.h"

using MVTrackTableTest::titled;

namespace {

// Records what the tests look at, the reloaded items and the number of saves, and answers the
// selection and activation calls with nothing.
struct Host : MVTrackTableTest::Host, MVTrackTablePresenterHost {
    bool notesShown = true;
    int saves = 0;
    std::vector<MVPlaylistItemPtr> reloaded;

    MVListSelectionCoordinator* presenterSelectionCoordinator(const QTableView*) override { return nullptr; }
    std::optional<MVTableListSelectionUpdate> presenterSelectionUpdate(
        const QTableView*, int64_t, const MVIndexSet&) override
    {
        return std::nullopt;
    }
    int64_t presenterCurrentTrackIndex() const override { return MVNotFound; }
    void presenterActivatePlaylist(int64_t, bool, int64_t) override { }
    void presenterApplyActivatedPlaylistSelectionUpdate(const MVTableListSelectionUpdate&) override { }
    void presenterApplyResolvedTrackSelectionUpdate(const MVTableListSelectionUpdate&, int64_t, int64_t) override { }
    void presenterClearTrackSelection(int64_t) override { }
    void presenterReloadTrackTableAndRefresh() override { }
    void presenterRefreshInterface() override { }
    void presenterReloadItems(const std::vector<MVPlaylistItemPtr>& items) override
    {
        // Items are appended across calls, so a test compares the running total and an unchanged
        // size means that no further item was reloaded.
        reloaded.insert(reloaded.end(), items.begin(), items.end());
    }
    bool presenterTrackTableShowsNotesColumn() const override { return notesShown; }
    // Runs the block at once, so work the presenter puts off is finished when its call returns and
    // no event loop is needed.
    void presenterPerformOnNextTurn(std::function<void()> block) override { block(); }
};

// The three item models are empty grids that supply row and column counts, while the tracks
// themselves come from the working set. Their sizes are kept in step by hand: three playlists,
// three tracks and two results.
struct MVTrackTablePresenterTest : ::testing::Test, MVTest::UITestApplicationFirst {
    Host host;
    MVPlaylistWorkingSet set{host};
    MVTrackTablePresenter presenter{set, host};
    QStandardItemModel sidebarModel{3, 1};
    QStandardItemModel trackModel{3, 14};
    QStandardItemModel resultsModel{2, 1};
    MVListTableView sidebar;
    MVListTableView tracks;
    QTableView results;
    MVPlaylistItemPtr a = titled("a");
    MVPlaylistItemPtr b = titled("b");
    MVPlaylistItemPtr c = titled("c");
    MVPlaylistPtr list;
    MVPlaylistPtr managed;
    // Declared after the host and the working set, so it is destroyed before them and its callback
    // cannot outlive what it uses.
    MVPlaylistChangeSubscription subscription;

    MVTrackTablePresenterTest()
    {
        host.workingSet = &set;
        set.loadPlaylists({}, std::nullopt);
        list = std::make_shared<MVPlaylist>("list", "List", false, 0, std::vector{a, b, c});
        // The extra flag sets this playlist apart from "List"; it stands at index 2, the one
        // sidebar row that gets the accent bar.
        managed = std::make_shared<MVPlaylist>(
            "managed", "Managed", false, true, std::nullopt, 0, std::vector<MVPlaylistItemPtr>{});
        set.insertPlaylist(list, MVNotFound);
        set.insertPlaylist(managed, MVNotFound);
        host.shownPlaylistIndex = 1;
        // Fills the visible rows from the playlist the host now names; the tests read them
        // straight away.
        set.resortShownPlaylist();
        sidebar.setModel(&sidebarModel);
        tracks.setModel(&trackModel);
        results.setModel(&resultsModel);
        presenter.attachTables(&sidebar, &tracks, &results);
        // The window's save follows the working set's changes.
        subscription = set.subscribe([this](const MVPlaylistChange& change) { host.saves += change.changesItems(); });
    }
};

} // namespace

TEST_F(MVTrackTablePresenterTest, RowsSelectAndEditOnlyWhereTheyExist)
{
    EXPECT_EQ(presenter.heightOfRowInTableView(&sidebar), 34);
    EXPECT_EQ(presenter.heightOfRowInTableView(&tracks), 28);
    EXPECT_EQ(presenter.heightOfRowInTableView(&results), 44);
    // The heights must also reach the views' headers, since that is where Qt takes the row size
    // from.
    EXPECT_EQ(sidebar.verticalHeader()->defaultSectionSize(), 34);
    EXPECT_EQ(tracks.verticalHeader()->defaultSectionSize(), 28);

    EXPECT_EQ(presenter.numberOfRowsInTableView(&sidebar), 3);
    EXPECT_EQ(presenter.numberOfRowsInTableView(&tracks), 3);
    EXPECT_EQ(presenter.numberOfRowsInTableView(&results), 2);
    EXPECT_TRUE(presenter.shouldSelectRow(&tracks, 2));
    // Row 3 equals the row count and is one past the end; -1 is the row of an invalid Qt index.
    EXPECT_FALSE(presenter.shouldSelectRow(&tracks, 3));
    EXPECT_FALSE(presenter.shouldSelectRow(&sidebar, -1));
    // Editing needs the track table, the notes column and an existing row. The three refusals
    // below each break one of these.
    EXPECT_TRUE(presenter.shouldEditTableColumn(&tracks, MVTrackNotesColumnIdentifier, 0));
    EXPECT_FALSE(presenter.shouldEditTableColumn(&tracks, MVTrackNotesColumnIdentifier, 3));
    EXPECT_FALSE(presenter.shouldEditTableColumn(&tracks, MVTrackNameColumnIdentifier, 0));
    EXPECT_FALSE(presenter.shouldEditTableColumn(&sidebar, MVTrackNotesColumnIdentifier, 0));
}

TEST_F(MVTrackTablePresenterTest, AccentBarsAndTagDots)
{
    EXPECT_FALSE(presenter.showsLeadingAccentBarForSidebarRow(0)); // Temporary
    EXPECT_FALSE(presenter.showsLeadingAccentBarForSidebarRow(1));
    EXPECT_TRUE(presenter.showsLeadingAccentBarForSidebarRow(2));
    // Past the last playlist the answer is false, so a stale row number does no harm.
    EXPECT_FALSE(presenter.showsLeadingAccentBarForSidebarRow(3));

    // The edit yields another item and does not alter the playlist, which is why the list is given
    // the result and sorted again.
    const MVPlaylistItemPtr tagged = a->itemByApplyingEditor([](MVPlaylistItemEditor& editor) {
        editor.finderLabelNumbers = {2, 6};
    });
    list->setItems({tagged, b, c});
    set.resortShownPlaylist();
    // One colour for each of the two labels, and only in the tags column; b has no labels and gets
    // none.
    EXPECT_EQ(presenter.indicatorColorsForTrackRow(0, MVTrackFinderTagsColumnIdentifier).size(), 2u);
    EXPECT_TRUE(presenter.indicatorColorsForTrackRow(0, MVTrackNameColumnIdentifier).empty());
    EXPECT_TRUE(presenter.indicatorColorsForTrackRow(1, MVTrackFinderTagsColumnIdentifier).empty());
}

TEST_F(MVTrackTablePresenterTest, ANoteIsNormalisedStoredOnceAndReloaded)
{
    // The line break becomes a space and the outer spaces go, so " a\nb " is stored as "a b".
    EXPECT_TRUE(presenter.commitTrackNote(std::string(" a\nb "), "list", 1));
    EXPECT_EQ(list->items()[1]->trackNote().value_or(""), "a b");
    EXPECT_EQ(host.saves, 1);
    ASSERT_EQ(host.reloaded.size(), 1u);
    // The reload gets the new item and not b, which the playlist no longer holds. Code still
    // holding b can reach the new one through its successor.
    EXPECT_EQ(host.reloaded[0], list->items()[1]);
    EXPECT_EQ(set.visibleTrackItems()[1], list->items()[1]);
    EXPECT_EQ(set.currentSuccessorOfTrackItem(b), list->items()[1]);

    // The same text again: nothing saved, nothing reloaded.
    EXPECT_TRUE(presenter.commitTrackNote(std::string("a b"), "list", 1));
    EXPECT_EQ(host.saves, 1);
    EXPECT_EQ(host.reloaded.size(), 1u);

    // The notes column hidden: stored, nothing reloaded.
    host.notesShown = false;
    EXPECT_TRUE(presenter.commitTrackNote(std::string("other"), "list", 0));
    EXPECT_EQ(list->items()[0]->trackNote().value_or(""), "other");
    EXPECT_EQ(host.saves, 2);
    EXPECT_EQ(host.reloaded.size(), 1u);

    // Rows and playlists that are gone.
    EXPECT_FALSE(presenter.commitTrackNote(std::string("x"), "list", 7));
    EXPECT_FALSE(presenter.commitTrackNote(std::string("x"), "list", -1));
    EXPECT_FALSE(presenter.commitTrackNote(std::string("x"), "", 0));
    // The last playlist is the managed one, index 2 of three. Removing a playlist does not count
    // as a change of items, so the number of saves stays at 2.
    set.removePlaylists({int64_t(set.playlists().size()) - 1});
    EXPECT_FALSE(presenter.commitTrackNote(std::string("x"), "managed", 0));
    EXPECT_EQ(host.saves, 2);
}

TEST_F(MVTrackTablePresenterTest, ANoteGoesToTheItemTheEditorWasOpenedForEvenWhenTheRowsMoved)
{
    // The editor opened on row 0 ("a"); meanwhile a sort puts "c" there.
    const MVPlaylistItemPtr pinned = set.visibleTrackItems()[0];
    // Toggling changes the sort state alone; the rows move with the resort after it. The first
    // toggle sorts descending, giving c, b, a.
    set.sortState().toggleColumnIdentifier(MVTrackNameColumnIdentifier, list.get());
    set.resortShownPlaylist();
    ASSERT_EQ(set.visibleTrackItems()[0], c);
    // Row 0 now shows c, but the pinned item takes precedence over the row number. The playlist
    // keeps its own order under the sort, so a is still item 0 there and c is item 2.
    EXPECT_TRUE(presenter.commitTrackNote(std::string("for a"), "list", 0, pinned));
    EXPECT_EQ(list->items()[0]->trackNote().value_or(""), "for a");
    EXPECT_FALSE(list->items()[2]->trackNote().has_value());
    // The shown rows hold the new item, sorted where its name puts it.
    EXPECT_EQ(set.visibleTrackItems(), (std::vector<MVPlaylistItemPtr>{c, b, list->items()[0]}));

    // Replaced again meanwhile (the first commit): the successor takes the next one.
    EXPECT_TRUE(presenter.commitTrackNote(std::string("again"), "list", 0, pinned));
    EXPECT_EQ(list->items()[0]->trackNote().value_or(""), "again");

    // An item that left the playlist refuses the commit.
    list->setItems({b, c});
    set.resortShownPlaylist();
    // Row 0 exists and shows another track, yet the commit is refused: a pinned item that is gone
    // must not fall back to the row number.
    EXPECT_FALSE(presenter.commitTrackNote(std::string("lost"), "list", 0, pinned));
    EXPECT_FALSE(list->items()[0]->trackNote().has_value());
}

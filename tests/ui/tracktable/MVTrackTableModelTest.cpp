#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTableView>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "../MVUITestApplication.h"
#include "foundation/MVLocalization.h"
#include "tracklist/MVPlaylistDisplayName.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "tracklist/MVTrackTableTestHost.h"
#include "tracklist/MVTrackTableTestItems.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"
#include "ui/tracktable/MVTrackTableModel.h"

using MVTrackTableTest::item;

namespace {

// Two calls with the same title give separate objects for one file path. Tests use this to tell
// identity from equality, as with the second "b" of the now-playing tests.
MVPlaylistItemPtr lasting(double seconds, const std::string& title)
{
    return item("/music/" + title + ".flac", [&](auto& f) {
        f.duration = seconds;
        f.title = title;
    });
}

// Member order matters: the working set is built on the host, and the model on the working set and
// the cache, so destruction in reverse order takes the model down first. The application base is
// constructed before any of them.
struct MVTrackTableModelTest : ::testing::Test, MVTest::UITestApplicationFirst {
    MVTrackTableTest::Host host;
    MVPlaylistWorkingSet set{host};
    std::shared_ptr<MVTrackResolvedFileCache> files;
    std::unique_ptr<MVTrackTableModel> model;
    MVPlaylistItemPtr a = lasting(10, "a");
    MVPlaylistItemPtr b = lasting(30, "b");
    MVPlaylistItemPtr c = lasting(20, "c");
    MVPlaylistPtr first;
    MVPlaylistPtr second;

    MVTrackTableModelTest()
    {
        // The host and the working set refer to each other, so the link back can be made only once
        // both exist.
        host.workingSet = &set;
        // Header texts and the temporary playlist's name are compared in English below. The
        // destructor stores Simplified Chinese, because the stored language outlives the fixture.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        files = MVTrackResolvedFileCache::create([](const MVPlaylistItem& entry) {
            // A file found elsewhere: "b" moved into another folder.
            const std::string name = entry.originalURL()->lastPathComponent();
            // The new extension makes the answer visible: b's format column reads FLAC from the
            // stored URL and OGG from the resolved one. The other files resolve to the paths they
            // already had.
            return std::optional<MVURL>(
                MVURL::fileURLWithPath(name == "b.flac" ? "/moved/b-renamed.ogg" : "/music/" + name));
        });
        model = std::make_unique<MVTrackTableModel>(set, files);
        // Loading no playlists still leaves the temporary one at index 0, so "One" lands at index
        // 1 and "Two" at index 2.
        set.loadPlaylists({}, std::nullopt);
        first = std::make_shared<MVPlaylist>("p1", "One", false, 0, std::vector{a, b, c});
        second = std::make_shared<MVPlaylist>("p2", "Two", false, 0, std::vector{c});
        set.insertPlaylist(first, MVNotFound);
        set.insertPlaylist(second, MVNotFound);
        host.shownPlaylistIndex = 1;
        // Setting the host's index tells nobody, so the model has to be asked to look again.
        model->reloadForSelectedPlaylist();
    }
    ~MVTrackTableModelTest() override { MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese); }

    // Looks the column up by identifier, so a test does not depend on where the catalog places it.
    QString text(int row, const std::string& column) const
    {
        return model->data(model->index(row, MVTrackTableModel::sectionForColumnIdentifier(column))).toString();
    }
};

} // namespace

TEST_F(MVTrackTableModelTest, ShowsTheCatalogColumnsAndTheSelectedPlaylistsRows)
{
    // In warning mode the tester logs a breach of the model contract and the test goes on. The
    // tests that use the fatal mode stop at the first one.
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(model->columnCount(), 14);
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Title");
    EXPECT_EQ(
        model->headerData(9, Qt::Horizontal, MVTrackTableModel::ColumnIdentifierRole).toString(), "track-duration");
    EXPECT_EQ(text(0, "track-duration"), "00:10");
    // The item was given a duration and a title but no sample rate, and the dash stands for the
    // missing value.
    EXPECT_EQ(text(1, "track-sample-rate"), "\u2014");
    EXPECT_EQ(model->data(model->index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignVCenter | Qt::AlignHCenter));
    // Column 2 holds the note, which is edited in place; the title in column 0 is not.
    EXPECT_TRUE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);

    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    host.shownPlaylistIndex = 2;
    model->reloadForSelectedPlaylist();
    // Going from three rows to one is told as a single reset, since the rows of two playlists are
    // not compared with one another.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model->rowCount(), 1);
}

TEST_F(MVTrackTableModelTest, ResortingMovesPersistentIndexesWithTheirItems)
{
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    // A persistent index stays right only if the model remaps it while the layout changes. An open
    // note editor depends on this, or its text would end up on another track.
    const QPersistentModelIndex editedNote = model->index(0, 2); // a's note
    const QPersistentModelIndex bTitle = model->index(1, 0);
    QSignalSpy layouts(model.get(), &QAbstractItemModel::layoutChanged);
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);

    // The first toggle sorts descending: a 10, b 30, c 20 becomes b, c, a. So a's index goes from
    // row 0 to row 2 and b's from row 1 to row 0, under one layout change.
    model->toggleSortForSection(MVTrackTableModel::sectionForColumnIdentifier("track-duration"), {});
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(model->itemAtRow(0), b);
    ASSERT_TRUE(editedNote.isValid());
    EXPECT_EQ(editedNote.row(), 2);
    EXPECT_EQ(editedNote.column(), 2);
    EXPECT_EQ(bTitle.row(), 0);

    // Rows whose items changed are removed, not reset.
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    // The playlist is changed directly, so the model learns of it from the resort. The sorted rows
    // b, c, a lose row 0, and a's index must survive because its item is still there.
    first->setItems({a, c});
    set.resortShownPlaylist();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_TRUE(editedNote.isValid());
}

// Each change of the shown playlist reaches the views as the row signals of what it changed;
// only showing another playlist resets the model.
TEST_F(MVTrackTableModelTest, EachChangeIsToldAsTheRowSignalsOfWhatChanged)
{
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const MVPlaylistItemPtr d = lasting(40, "d");
    const MVPlaylistItemPtr e = lasting(50, "e");
    using Rows = std::vector<MVPlaylistItemPtr>;
    // Built anew for each step, so the counts start at zero and hold that step's signals alone.
    struct Spies {
        explicit Spies(QAbstractItemModel* m)
            : resets(m, &QAbstractItemModel::modelReset)
            , removed(m, &QAbstractItemModel::rowsRemoved)
            , inserted(m, &QAbstractItemModel::rowsInserted)
            , moved(m, &QAbstractItemModel::rowsMoved)
            , layouts(m, &QAbstractItemModel::layoutChanged)
            , changed(m, &QAbstractItemModel::dataChanged)
        {
        }
        // "kind first-last" of each signal, in order; a move "moved first-last>destination".
        std::vector<std::string> told() const
        {
            // Signals are grouped by kind, in the order of these loops, and keep their sending
            // order only within a kind. An expected list therefore names removals before
            // insertions, whichever was sent first.
            std::vector<std::string> out;
            // The row signals carry the parent at position 0, then the first and last row.
            const auto range = [](const QList<QVariant>& s) {
                return std::to_string(s.at(1).toInt()) + "-" + std::to_string(s.at(2).toInt());
            };
            for (const auto& s : removed) {
                out.push_back("removed " + range(s));
            }
            for (const auto& s : inserted) {
                out.push_back("inserted " + range(s));
            }
            // Position 4 is the destination row, counted before the move: "moved 0-0>3" puts the
            // first of three rows after the last.
            for (const auto& s : moved) {
                out.push_back("moved " + range(s) + ">" + std::to_string(s.at(4).toInt()));
            }
            // This signal carries two model indexes, the top left and bottom right corners,
            // instead of row numbers.
            for (const auto& s : changed) {
                out.push_back("changed " + std::to_string(s.at(0).toModelIndex().row()) + "-"
                    + std::to_string(s.at(1).toModelIndex().row()));
            }
            for (int i = 0; i < layouts.count(); ++i) {
                out.push_back("layout");
            }
            for (int i = 0; i < resets.count(); ++i) {
                out.push_back("reset");
            }
            return out;
        }
        QSignalSpy resets, removed, inserted, moved, layouts, changed;
    };
    // The steps build on each other: each starts from the rows the one before it left, beginning
    // with a, b, c. Adding or reordering a step changes what the later ones must expect.
    const struct {
        const char* name;
        std::function<void()> change;
        Rows rows;
        std::vector<std::string> told;
    } cases[] = {
        {"insert two",
            [&] {
                set.insertItems(*first, 1, {d, e});
            },
            {a, d, e, b, c}, {"inserted 1-2"}},
        {"remove two apart",
            [&] {
                // Of a, d, e, b, c this takes out a and b. Row 3 is told before row 0, so the
                // first removal does not shift the number of the second.
                set.removeItems(*first, {0, 3});
            },
            {d, e, c}, {"removed 3-3", "removed 0-0"}},
        {"move one down", [&] { set.moveItems(*first, {0}, 3); }, {e, c, d}, {"moved 0-0>3"}},
        {"move a block up",
            [&] {
                // Moving c and d above e is told as e moving down past both. The resulting order
                // is the same, and one signal covers it.
                set.moveItems(*first, {1, 2}, 0);
            },
            {c, d, e}, {"moved 0-0>3"}},
        {"replace in place",
            [&] {
                // The row count and the other rows stay as they were, so a data change is enough
                // and a view can keep its selection.
                set.replaceItems(*first, {{1, a}});
            },
            {c, a, e}, {"changed 1-1"}},
        {"range replaced",
            [&] {
                // One row, c, gives way to two, so this cannot be told as a change in place. The
                // same item may stand twice in a row.
                set.replaceItemRange(*first, 0, 1, {b, b});
            },
            {b, b, a, e}, {"removed 0-0", "inserted 0-1"}},
        {"everything new", [&] { set.setItems(*first, {d}); }, {d}, {"removed 0-3", "inserted 0-0"}},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        // The spies must exist before the change, or its signals would go unrecorded.
        Spies spies(model.get());
        step.change();
        EXPECT_EQ(spies.told(), step.told);
        // Stops here when the count is wrong, since the loop below reads a row for each expected
        // item.
        ASSERT_EQ(model->rowCount(), int(step.rows.size()));
        for (size_t row = 0; row < step.rows.size(); ++row) {
            EXPECT_EQ(model->itemAtRow(int(row)), step.rows[row]) << row;
        }
    }
    // Another playlist's changes tell nothing; showing it resets.
    Spies spies(model.get());
    // This puts a in front of c in "Two", which shows up below as the two rows after the reset.
    set.insertItems(*second, 0, {a});
    EXPECT_TRUE(spies.told().empty());
    host.shownPlaylistIndex = 2;
    set.resortShownPlaylist();
    EXPECT_EQ(spies.told(), std::vector<std::string>{"reset"});
    EXPECT_EQ(model->rowCount(), 2);
}

TEST_F(MVTrackTableModelTest, InsideABatchTheRowsFollowWhenItsChangesAreTold)
{
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    const MVPlaylistItemPtr retitled = lasting(30, "b2");
    {
        // While the batch lives, the working set holds back its changes, and they are told when it
        // leaves the scope. Until then the model keeps showing b, although the playlist already
        // holds the retitled item.
        MVPlaylistChangeBatch batch(set);
        set.replaceItems(*first, {{1, retitled}});
        // The shown playlist asked for again inside the batch must not make the replacement a removal.
        set.shownPlaylistMayHaveChanged();
        EXPECT_EQ(model->itemAtRow(1), b);
    }
    EXPECT_EQ(removed.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(model->itemAtRow(1), retitled);
}

TEST_F(MVTrackTableModelTest, MergesReplaceTheirRowsByIdentityAlsoWhenAnItemStandsTwice)
{
    // With a on rows 0 and 2, a lookup that stops at the first match would leave row 2 showing the
    // old item.
    first->setItems({a, b, a, c});
    model->reloadForSelectedPlaylist();
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    const MVPlaylistItemPtr merged = lasting(11, "a");
    // The playlist is updated first and the model is handed the replacements afterwards. The map
    // is keyed by the old item's address, so that object has to stay alive; the fixture holds it.
    first->replaceItemAtIndex(0, merged);
    first->replaceItemAtIndex(2, merged);
    model->replaceVisibleItems({{a.get(), merged}}, {merged});
    EXPECT_EQ(model->itemAtRow(0), merged);
    EXPECT_EQ(model->itemAtRow(2), merged);
    EXPECT_EQ(set.visibleTrackItems()[2], merged);
    // Rows 0 and 2 are told separately, which leaves b, standing between them, out of the refresh.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 2);

    // Without duplicates the lookup finds the row; the working set's rows follow too.
    first->setItems({a, b, merged, c});
    model->reloadForSelectedPlaylist();
    changed.clear();
    const MVPlaylistItemPtr mergedC = lasting(21, "c");
    first->replaceItemAtIndex(3, mergedC);
    model->replaceVisibleItems({{c.get(), mergedC}}, {mergedC});
    EXPECT_EQ(model->itemAtRow(3), mergedC);
    EXPECT_EQ(set.visibleTrackItems()[3], mergedC);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front().at(0).toModelIndex().row(), 3);

    // The working set shows another playlist than the table still does: its rows follow anyway.
    host.shownPlaylistIndex = 2;
    set.resortShownPlaylist();
    const MVPlaylistItemPtr resolved = lasting(22, "c");
    // "Two" still holds the original c, as the merge above replaced it in "One" alone. The key is
    // therefore c again and not mergedC.
    second->replaceItemAtIndex(0, resolved);
    model->replaceVisibleItems({{c.get(), resolved}}, {resolved});
    ASSERT_EQ(set.visibleTrackItems().size(), 1u);
    EXPECT_EQ(set.visibleTrackItems()[0], resolved);
    EXPECT_EQ(set.manualTrackIndexForVisibleRow(0, second.get()), 0);
}

TEST_F(MVTrackTableModelTest, TheNowPlayingMarkIsOnThePlayingItemsRowsWhileItsPlaylistIsShown)
{
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    const int title = MVTrackTableModel::sectionForColumnIdentifier(MVTrackNameColumnIdentifier);
    // Reads the role on the title column for all rows, so a mark left behind on an old row shows
    // up as well as a missing one.
    const auto marked = [&] {
        std::set<int> rows;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, title).data(MVTrackTableModel::NowPlayingRole).toBool()) {
                rows.insert(row);
            }
        }
        return rows;
    };
    // Each row told, with how many times, since the last look.
    const auto told = [&] {
        std::map<int, int> rows;
        for (const QList<QVariant>& signal : changed) {
            // One signal may span several rows, so its range is unrolled; a row told twice then
            // counts 2 and fails the comparison.
            for (int row = signal.at(0).toModelIndex().row(); row <= signal.at(1).toModelIndex().row(); ++row) {
                ++rows[row];
            }
        }
        changed.clear();
        return rows;
    };

    struct Step {
        const char* name;
        MVPlaylistItemPtr item;
        std::string playlist;
        std::set<int> marked;
        std::map<int, int> told;
    };
    // Each step starts from the mark the previous one left. Going from b to a tells rows 1 and 0,
    // one losing the mark and one gaining it. With c playing in "p2", row 2 stays unmarked
    // although c stands there too, because the playlist must match as well as the item.
    const Step steps[] = {
        {"the first item to play", b, "p1", {1}, {{1, 1}}},
        {"another item of the shown playlist", a, "p1", {0}, {{0, 1}, {1, 1}}},
        {"the same item again", a, "p1", {0}, {}},
        {"the same item playing in a playlist not shown", c, "p2", {}, {{0, 1}}},
        {"an item shown, in its own playlist", c, "p1", {2}, {{2, 1}}},
        {"nothing", nullptr, "p1", {}, {{2, 1}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        model->setNowPlayingItem(step.item, step.playlist);
        EXPECT_EQ(marked(), step.marked);
        EXPECT_EQ(told(), step.told);
    }

    // Its playlist shown, the mark is on its row without being handed again.
    model->setNowPlayingItem(c, "p2");
    host.shownPlaylistIndex = 2;
    model->reloadForSelectedPlaylist();
    EXPECT_EQ(marked(), std::set<int>{0});
    host.shownPlaylistIndex = 1;
    model->reloadForSelectedPlaylist();
    EXPECT_EQ(marked(), std::set<int>{});

    // Replaced where it stands, the mark goes with the row, told once for the new texts: whether
    // the model hears of the replacement before the new item is handed to it or after.
    model->setNowPlayingItem(b, "p1");
    // Called for its clearing alone, so that the signals for b's own mark are not counted with the
    // replacement.
    told();
    const MVPlaylistItemPtr b2 = lasting(31, "b");
    // Here the model hears of the replacement first and is then handed b2. The second call must
    // add no further signal for row 1.
    ASSERT_TRUE(set.replaceItems(*first, {{1, b2}}));
    model->setNowPlayingItem(b2, "p1");
    EXPECT_EQ(marked(), std::set<int>{1});
    EXPECT_EQ(told(), (std::map<int, int>{{1, 1}}));
    const MVPlaylistItemPtr b3 = lasting(32, "b");
    {
        // The batch turns the order round: b3 is handed over while row 1 still shows b2, and the
        // replacement is told when the batch ends.
        MVPlaylistChangeBatch batch(set);
        ASSERT_TRUE(set.replaceItems(*first, {{1, b3}}));
        model->setNowPlayingItem(b3, "p1");
    }
    EXPECT_EQ(model->itemAtRow(1), b3);
    EXPECT_EQ(marked(), std::set<int>{1});
    EXPECT_EQ(told(), (std::map<int, int>{{1, 1}}));
}

TEST_F(MVTrackTableModelTest, TheNowPlayingMarkGoesWithItsItemAcrossASortAndAmongItemsOfOneFile)
{
    const int title = MVTrackTableModel::sectionForColumnIdentifier(MVTrackNameColumnIdentifier);
    const auto marked = [&] {
        std::set<int> rows;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, title).data(MVTrackTableModel::NowPlayingRole).toBool()) {
                rows.insert(row);
            }
        }
        return rows;
    };
    model->setNowPlayingItem(b, "p1");
    ASSERT_EQ(marked(), std::set<int>{1});

    // Sorted by length (a 10, c 20, b 30, descending: b c a): the mark goes with the item.
    const int duration = MVTrackTableModel::sectionForColumnIdentifier(MVTrackDurationColumnIdentifier);
    model->toggleSortForSection(duration, {});
    ASSERT_EQ(model->itemAtRow(0), b);
    EXPECT_EQ(marked(), std::set<int>{0});
    // A descending sort has b on row 0 and an ascending one has it on row 2, so b on row 1 means
    // that two more toggles bring back the playlist's own order.
    model->toggleSortForSection(duration, {});
    model->toggleSortForSection(duration, {});
    ASSERT_EQ(model->itemAtRow(1), b);

    // Two items of the same file: only the playing object's row.
    const MVPlaylistItemPtr sameFile = lasting(30, "b");
    ASSERT_TRUE(set.setItems(*first, {a, sameFile, c, b}));
    EXPECT_EQ(marked(), std::set<int>{3});
}

TEST_F(MVTrackTableModelTest, ResolvedFilesLandByItemIdentityAndTheStoredURLStandsInMeanwhile)
{
    // Has no title, so the name column falls back to the file name without its extension.
    const MVPlaylistItemPtr untitled = item("/music/untitled.wav");
    first->setItems({untitled, b});
    model->reloadForSelectedPlaylist();
    EXPECT_EQ(text(1, "track-format"), "FLAC");
    EXPECT_EQ(text(0, "track-name"), "untitled");

    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // Before the answer lands the rows move: the refresh must find b by identity.
    model->toggleSortForSection(MVTrackTableModel::sectionForColumnIdentifier("track-duration"), {});
    // The cache holding the answer and the model telling the row are waited for separately, so the
    // test does not assume that both happen in the same turn of the main queue.
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return files->hasResolvedItem(*b); }, 5));
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return changed.count() > 0; }, 5));
    // The row is looked up after the sort; a number remembered from before might belong to the
    // other item.
    const int bRow = model->rowForItem(b.get());
    EXPECT_EQ(changed.front().at(0).value<QModelIndex>().row(), bRow);
    EXPECT_EQ(text(bRow, "track-format"), "OGG");
    EXPECT_EQ(text(model->rowForItem(untitled.get()), "track-name"), "untitled");

    // With the answers forgotten, the format comes from the stored URL again, in the same row.
    files->removeAll();
    EXPECT_FALSE(files->hasResolvedItem(*b));
    EXPECT_EQ(text(bRow, "track-format"), "FLAC");
}

TEST_F(MVTrackTableModelTest, SidebarShowsNamesCountsAndItsFont)
{
    MVPlaylistSidebarModel sidebar(set);
    QAbstractItemModelTester tester(&sidebar, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(sidebar.rowCount(), 3);
    EXPECT_EQ(sidebar.data(sidebar.index(0)).toString(), "Temporary");
    // The trailing text is the number of tracks: none in the temporary playlist, three in "One".
    EXPECT_EQ(sidebar.data(sidebar.index(0), MVPlaylistSidebarModel::TrailingTextRole).toString(), "0");
    EXPECT_EQ(sidebar.data(sidebar.index(1), MVPlaylistSidebarModel::TrailingTextRole).toString(), "3");
    EXPECT_EQ(sidebar.data(sidebar.index(1), Qt::FontRole).value<QFont>().pixelSize(), 13);
}

// Each change of the playlist list reaches the sidebar's views as the rows it removed, inserted
// or moved; a selected playlist stays selected wherever it goes; only a list loaded anew resets.
TEST_F(MVTrackTableModelTest, SidebarTellsTheRowsThePlaylistsChangeAndTheSelectionFollows)
{
    // Each change receives the working set as a parameter, which hides the fixture's member of the
    // same name.
    struct Case {
        const char* change;
        std::function<void(MVPlaylistWorkingSet&)> perform;
        const char* told; // r removed, i inserted, m moved, l layout, R reset, one letter a signal
    };
    // The name doubles as the identifier, so names within a case must differ.
    const auto named = [](const char* name) {
        return std::make_shared<MVPlaylist>(name, name, false, 0, std::vector<MVPlaylistItemPtr>{});
    };
    // Indexes count the temporary playlist as 0, so "Two" is 2 and p3 to p5 are 3 to 5. Removing 1
    // and 3 leaves a gap and takes two signals, while 3 and 4 are neighbours and take one. Moving
    // 1 and 3 together cannot be put as one range moving, so it is told as a layout change.
    const Case cases[] = {
        {"one added at the end", [&](MVPlaylistWorkingSet& set) { set.insertPlaylist(named("n"), MVNotFound); }, "i"},
        {"one added above", [&](MVPlaylistWorkingSet& set) { set.insertPlaylist(named("n"), 1); }, "i"},
        {"one removed", [](MVPlaylistWorkingSet& set) { set.removePlaylists({3}); }, "r"},
        {"two removed apart",
            [](MVPlaylistWorkingSet& set) {
                set.removePlaylists({1, 3});
            },
            "rr"},
        {"two neighbours removed",
            [](MVPlaylistWorkingSet& set) {
                set.removePlaylists({3, 4});
            },
            "r"},
        {"one moved down", [](MVPlaylistWorkingSet& set) { set.movePlaylists({1}, 4); }, "m"},
        {"one moved up", [](MVPlaylistWorkingSet& set) { set.movePlaylists({4}, 1); }, "m"},
        {"two apart moved together",
            [](MVPlaylistWorkingSet& set) {
                set.movePlaylists({1, 3}, 5);
            },
            "l"},
        {"loaded anew",
            [&](MVPlaylistWorkingSet& set) {
                set.loadPlaylists({named("x"), named("y")}, std::nullopt);
            },
            "R"},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.change);
        // Temporary, One, Two, and three more; "Two" selected in the view.
        set.loadPlaylists({first, second, named("p3"), named("p4"), named("p5")}, std::nullopt);
        MVPlaylistSidebarModel sidebar(set);
        QAbstractItemModelTester tester(&sidebar, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QItemSelectionModel selection(&sidebar);
        selection.select(sidebar.index(2), QItemSelectionModel::ClearAndSelect);
        std::string told;
        QObject::connect(&sidebar, &QAbstractItemModel::rowsRemoved, [&] { told += 'r'; });
        QObject::connect(&sidebar, &QAbstractItemModel::rowsInserted, [&] { told += 'i'; });
        QObject::connect(&sidebar, &QAbstractItemModel::rowsMoved, [&] { told += 'm'; });
        QObject::connect(&sidebar, &QAbstractItemModel::layoutChanged, [&] { told += 'l'; });
        QObject::connect(&sidebar, &QAbstractItemModel::modelReset, [&] { told += 'R'; });

        step.perform(set);

        EXPECT_EQ(told, step.told);
        ASSERT_EQ(sidebar.rowCount(), int(set.playlists().size()));
        for (int row = 0; row < sidebar.rowCount(); ++row) {
            EXPECT_EQ(sidebar.data(sidebar.index(row)).toString().toStdString(),
                MVPlaylistDisplayName(*set.playlists()[size_t(row)]))
                << row;
        }
        // Found by identifier, because the row may have shifted: moving "One" down brings "Two" up
        // to row 1, and moving p4 above it pushes it to row 3.
        const int64_t two = set.indexOfPlaylistWithIdentifier("p2");
        const QModelIndexList selected = selection.selectedRows();
        // A selection model drops its selection when its model resets. The list loaded anew has no
        // "p2" either, so both conditions hold there.
        if (two == MVNotFound || told == "R") {
            EXPECT_TRUE(selected.isEmpty());
        } else {
            ASSERT_EQ(selected.size(), 1);
            EXPECT_EQ(selected.front().row(), two);
        }
    }
}

TEST_F(MVTrackTableModelTest, TheTemporaryPlaylistIsNamedInTheLanguageOfTheMoment)
{
    // Made while the interface spoke English; the user then switches languages.
    MVPlaylistSidebarModel sidebar(set);
    // A null text means that the expected name is taken from the localization lookup in the
    // language just stored.
    const std::pair<int64_t, const char*> languages[] = {{MVAppLanguageSimplifiedChinese, "临时"},
        {MVAppLanguageTraditionalChinese, "臨時"}, {MVAppLanguageGerman, nullptr}, {MVAppLanguageEnglish, "Temporary"}};
    for (const auto& [language, expected] : languages) {
        MVSetStoredAppLanguage(language);
        const std::string shown = sidebar.data(sidebar.index(0)).toString().toStdString();
        EXPECT_EQ(shown, expected != nullptr ? std::string(expected) : MVLocalizedPair("临时", "Temporary"));
        // Guards the case where the lookup itself falls back: German must not show the English
        // word, and English must not show the Chinese one.
        EXPECT_NE(shown, language == MVAppLanguageEnglish ? "临时" : "Temporary") << language;
        // A playlist the user named keeps its name in every language.
        EXPECT_EQ(sidebar.data(sidebar.index(1)).toString(), "One");
    }
}

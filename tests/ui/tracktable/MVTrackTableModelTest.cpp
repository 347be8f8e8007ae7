#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTableView>

#include "../MVUITestApplication.h"
#include "foundation/MVLocalization.h"
#include "tracklist/MVTrackTableTestHost.h"
#include "tracklist/MVTrackTableTestItems.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"
#include "ui/tracktable/MVTrackTableModel.h"

using MVTrackTableTest::item;

namespace {

MVPlaylistItemPtr lasting(double seconds, const std::string& title)
{
    return item("/music/" + title + ".flac", [&](auto& f) {
        f.duration = seconds;
        f.title = title;
    });
}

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
        host.workingSet = &set;
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        files = MVTrackResolvedFileCache::create([](const MVPlaylistItem& entry) {
            // A file found elsewhere: "b" moved into another folder.
            const std::string name = entry.originalURL()->lastPathComponent();
            return std::optional<MVURL>(
                MVURL::fileURLWithPath(name == "b.flac" ? "/moved/b-renamed.ogg" : "/music/" + name));
        });
        model = std::make_unique<MVTrackTableModel>(set, files);
        set.loadPlaylists({}, std::nullopt);
        first = std::make_shared<MVPlaylist>("p1", "One", false, 0, std::vector{a, b, c});
        second = std::make_shared<MVPlaylist>("p2", "Two", false, 0, std::vector{c});
        set.insertPlaylist(first, MVNotFound);
        set.insertPlaylist(second, MVNotFound);
        host.selectedPlaylist = 1;
        model->reloadForSelectedPlaylist();
    }
    ~MVTrackTableModelTest() override { MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese); }

    QString text(int row, const std::string& column) const
    {
        return model->data(model->index(row, MVTrackTableModel::sectionForColumnIdentifier(column))).toString();
    }
};

} // namespace

TEST_F(MVTrackTableModelTest, ShowsTheCatalogColumnsAndTheSelectedPlaylistsRows)
{
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(model->columnCount(), 14);
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Title");
    EXPECT_EQ(
        model->headerData(9, Qt::Horizontal, MVTrackTableModel::ColumnIdentifierRole).toString(), "track-duration");
    EXPECT_EQ(text(0, "track-duration"), "00:10");
    EXPECT_EQ(text(1, "track-sample-rate"), "\u2014");
    EXPECT_EQ(model->data(model->index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignVCenter | Qt::AlignHCenter));
    EXPECT_TRUE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);

    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    host.selectedPlaylist = 2;
    model->reloadForSelectedPlaylist();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model->rowCount(), 1);
}

TEST_F(MVTrackTableModelTest, ResortingMovesPersistentIndexesWithTheirItems)
{
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    const QPersistentModelIndex editedNote = model->index(0, 2); // a's note
    const QPersistentModelIndex bTitle = model->index(1, 0);
    QSignalSpy layouts(model.get(), &QAbstractItemModel::layoutChanged);
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);

    model->toggleSortForSection(MVTrackTableModel::sectionForColumnIdentifier("track-duration"));
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(model->itemAtRow(0), b);
    ASSERT_TRUE(editedNote.isValid());
    EXPECT_EQ(editedNote.row(), 2);
    EXPECT_EQ(editedNote.column(), 2);
    EXPECT_EQ(bTitle.row(), 0);

    // Rows whose items changed reset instead.
    first->setItems({a, c});
    model->rebuildVisibleRows();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model->rowCount(), 2);
}

TEST_F(MVTrackTableModelTest, ResolvedFilesLandByItemIdentityAndTheStoredURLStandsInMeanwhile)
{
    const MVPlaylistItemPtr untitled = item("/music/untitled.wav");
    first->setItems({untitled, b});
    model->reloadForSelectedPlaylist();
    EXPECT_EQ(text(1, "track-format"), "FLAC");
    EXPECT_EQ(text(0, "track-name"), "untitled");

    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // Before the answer lands the rows move: the refresh must find b by identity.
    model->toggleSortForSection(MVTrackTableModel::sectionForColumnIdentifier("track-duration"));
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return files->hasResolvedItem(*b); }, 5));
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return changed.count() > 0; }, 5));
    const int bRow = model->rowForItem(b.get());
    EXPECT_EQ(changed.front().at(0).value<QModelIndex>().row(), bRow);
    EXPECT_EQ(text(bRow, "track-format"), "OGG");
    EXPECT_EQ(text(model->rowForItem(untitled.get()), "track-name"), "untitled");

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
    EXPECT_EQ(sidebar.data(sidebar.index(0), MVPlaylistSidebarModel::TrailingTextRole).toString(), "0");
    EXPECT_EQ(sidebar.data(sidebar.index(1), MVPlaylistSidebarModel::TrailingTextRole).toString(), "3");
    EXPECT_EQ(sidebar.data(sidebar.index(1), Qt::FontRole).value<QFont>().pixelSize(), 13);
}

TEST_F(MVTrackTableModelTest, TheTemporaryPlaylistIsNamedInTheLanguageOfTheMoment)
{
    // Made while the interface spoke English; the user then switches languages.
    MVPlaylistSidebarModel sidebar(set);
    const std::pair<int64_t, const char*> languages[] = {{MVAppLanguageSimplifiedChinese, "临时"},
        {MVAppLanguageTraditionalChinese, "臨時"}, {MVAppLanguageGerman, nullptr}, {MVAppLanguageEnglish, "Temporary"}};
    for (const auto& [language, expected] : languages) {
        MVSetStoredAppLanguage(language);
        const std::string shown = sidebar.data(sidebar.index(0)).toString().toStdString();
        EXPECT_EQ(shown, expected != nullptr ? std::string(expected) : MVLocalizedPair("临时", "Temporary"));
        EXPECT_NE(shown, language == MVAppLanguageEnglish ? "临时" : "Temporary") << language;
        // A playlist the user named keeps its name in every language.
        EXPECT_EQ(sidebar.data(sidebar.index(1)).toString(), "One");
    }
}

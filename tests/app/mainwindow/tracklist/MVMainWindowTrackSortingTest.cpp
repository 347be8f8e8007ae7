// The main window's track table order: header clicks cycle descending, ascending and the
// playlist's own order, the selection follows its items, and titles read the file cache.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>
#include <QTest>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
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
#include "tracklist/MVTrackSorting.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"

namespace {

struct Fixture {
    Fixture()
    {
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        const auto folder = MVTest::makeTemporaryDirectory("morvane-track-sorting");
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        std::vector<MVPlaylistItemPtr> items;
        const std::pair<const char*, double> tracks[] = {{"b", 30}, {"a", 10}, {"c", 20}};
        for (const auto& [title, seconds] : tracks) {
            items.push_back(MVPlaylistItem::createWithFileURL(
                MVURL::fileURLWithPath((folder / (std::string(title) + ".wav")).string()), std::string(title), seconds,
                true, std::nullopt));
        }
        items.push_back(MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath((folder / "gone.wav").string()),
            std::string("gone"), 0, false, std::string("missing")));
        const std::vector<MVPlaylistPtr> stored{
            std::make_shared<MVPlaylist>("list", "List", false, MVPlaylistPlaybackModeSequential, items)};
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.alertPresenter = [](const std::string&, const std::string&) {};
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        controller = MVMakeMainWindowController(options);
        controller->showWindowAndActivate();
        EXPECT_TRUE(MVRunMainQueueUntil([&] { return controller->hasCompletedFullInterfaceAssembly(); }, 60));
        controller->presenters().selection.applyProgrammaticPlaylistSelectionIndexes({1}, 1);
        controller->presenters().selection.refreshSelections();
    }
    ~Fixture()
    {
        controller.reset();
        MVDrainMainQueue();
    }
    std::string titles() const
    {
        std::string result;
        for (const auto& item : controller->core().workingSet().visibleTrackItems()) {
            result += item->title().value_or("?").substr(0, 1);
        }
        return result;
    }
    // A click on the drawn column header's title of the column.
    void click(const std::string& column)
    {
        controller->presenters().trackList.trackColumnHeaderView()->dispatchSortInteractionForColumnIdentifier(column);
    }
    // The header's indicator states, by column, of the columns that show one.
    std::string indicators() const
    {
        std::string result;
        for (const auto& descriptor : controller->presenters().trackList.trackColumnHeaderView()->columnDescriptors()) {
            if (descriptor.sortIndicatorState != 0) {
                result += descriptor.columnIdentifier + ":" + std::to_string(descriptor.sortIndicatorState);
            }
        }
        return result;
    }

    std::unique_ptr<MVMainWindowController> controller;
};

} // namespace

TEST(MVMainWindowTrackSorting, HeaderClicksCycleAndTheSelectionFollowsItsItems)
{
    Fixture f;
    MVMainWindowController& c = *f.controller;
    ASSERT_NE(c.presenters().trackList.trackTable(), nullptr);
    ASSERT_EQ(f.titles(), "bacg");
    c.presenters().selection.applyProgrammaticTrackSelectionRow(1, MVNotFound, 1); // "a"

    f.click(MVTrackDurationColumnIdentifier);
    EXPECT_EQ(f.titles(), "bcag"); // the missing one has no duration: last descending
    EXPECT_EQ(c.presenters().trackList.selectedPlaylistTrackSortDirection(), MVTrackSortDirectionDescending);
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), 2);
    EXPECT_EQ(c.core().workingSet().storedSelectedTrackIndexForPlaylistAtIndex(1), 1); // manual index of "a"
    EXPECT_EQ(f.indicators(), "track-duration:2");
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackNameColumnIdentifier), "b");

    f.click(MVTrackDurationColumnIdentifier);
    EXPECT_EQ(f.titles(), "gacb");
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), 1);
    EXPECT_EQ(f.indicators(), "track-duration:1");
    // The table's selection moved with the item.
    ASSERT_EQ(c.presenters().trackList.trackTable()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(c.presenters().trackList.trackTable()->selectionModel()->selectedRows()[0].row(), 1);
    f.click(MVTrackDurationColumnIdentifier);
    EXPECT_EQ(f.titles(), "bacg");
    EXPECT_FALSE(c.presenters().trackList.selectedPlaylistHasActiveTrackSort());
    EXPECT_EQ(f.indicators(), "");

    f.click(MVTrackDurationColumnIdentifier);
    f.click(MVTrackNameColumnIdentifier); // another column starts descending
    EXPECT_EQ(c.presenters().trackList.selectedPlaylistTrackSortColumnIdentifier(), "track-name");
    EXPECT_EQ(f.titles(), "gcba");
}

// The column header from the keyboard: Tab's focus puts it on the first column, Left and Right
// move along the columns as they are drawn (mirrored right to left), Home and End to the ends,
// and Space, Return and Enter sort as a click does (descending, ascending, the playlist's own
// order); none of these keys seeks or plays.
TEST(MVMainWindowTrackSorting, TheHeaderSortsFromTheKeyboardAsAClickDoes)
{
    Fixture f;
    MVMainWindowController& c = *f.controller;
    // Offscreen the application is never active by itself: the window's key dispatch asks these.
    c.presenters().commands.setShortcutWindowStateProviders([] { return true; }, [&c] { return c.window(); });
    MVTrackColumnHeaderView* header = c.presenters().trackList.trackColumnHeaderView();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->focusPolicy(), Qt::TabFocus) << "a click must not take the keyboard";
    // Offscreen a shown window is not made active by itself: the focus needs an active window.
    QApplication::setActiveWindow(c.window());
    header->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return header->hasFocus(); }, 5));
    const auto& columns = header->columnDescriptors();
    ASSERT_GE(columns.size(), 3u);
    EXPECT_EQ(header->keyboardColumnIndex(), 0);
    const auto column = [&] { return columns[size_t(header->keyboardColumnIndex())].columnIdentifier; };
    const auto press = [&](Qt::Key key) {
        QTest::keyPress(header, key);
        EXPECT_TRUE(c.presenters().shuttle.pendingDirectionalTransportCommandIdentifier().empty()) << "a jump began";
        QTest::keyRelease(header, key);
        MVDrainMainQueue();
    };
    int64_t steps = 0;
    while (column() != MVTrackDurationColumnIdentifier && steps++ < int64_t(columns.size())) {
        const int64_t before = header->keyboardColumnIndex();
        press(Qt::Key_Right);
        EXPECT_EQ(header->keyboardColumnIndex(), before + 1);
    }
    ASSERT_EQ(column(), MVTrackDurationColumnIdentifier);
    struct Step {
        Qt::Key key;
        const char* titles;
        const char* indicators;
    };
    for (const Step& step : {Step{Qt::Key_Space, "bcag", "track-duration:2"},
             Step{Qt::Key_Return, "gacb", "track-duration:1"}, Step{Qt::Key_Enter, "bacg", ""}}) {
        SCOPED_TRACE(step.key);
        press(step.key);
        EXPECT_EQ(f.titles(), step.titles);
        EXPECT_EQ(f.indicators(), step.indicators);
        EXPECT_NE(c.player()->state(), MVAudioPlayerStatePlaying) << "the key played";
        EXPECT_EQ(column(), MVTrackDurationColumnIdentifier);
    }
    press(Qt::Key_End);
    EXPECT_EQ(header->keyboardColumnIndex(), int64_t(columns.size()) - 1);
    press(Qt::Key_Right);
    EXPECT_EQ(header->keyboardColumnIndex(), int64_t(columns.size()) - 1) << "Right stops at the last column";
    press(Qt::Key_Home);
    EXPECT_EQ(header->keyboardColumnIndex(), 0);
    // Right to left the first column is drawn at the right: Left moves on from it.
    header->setLayoutDirection(Qt::RightToLeft);
    press(Qt::Key_Left);
    EXPECT_EQ(header->keyboardColumnIndex(), 1);
    press(Qt::Key_Right);
    EXPECT_EQ(header->keyboardColumnIndex(), 0);
    header->setLayoutDirection(Qt::LeftToRight);
}

TEST(MVMainWindowTrackSorting, MissingFilesAreMarkedAndDurationsWithoutValueShowDashes)
{
    Fixture f;
    MVMainWindowController& c = *f.controller;
    ASSERT_EQ(c.presenters().trackList.trackTable()->model()->rowCount(), 4);
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 3, MVTrackNameColumnIdentifier),
        "gone (File Missing/Damaged)");
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 3, MVTrackDurationColumnIdentifier), "--:--");
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackDurationColumnIdentifier), "00:30");
    // A title shown asks for its file; the files are resolved in the background and found where
    // they were stored.
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackNameColumnIdentifier), "b");
    EXPECT_TRUE(MVRunMainQueueUntil(
        [&] {
            return c.presenters().trackList.trackFiles().hasResolvedItem(*c.core().workingSet().visibleTrackItems()[0])
                && c.presenters().trackList.trackFiles().pendingCount() == 0;
        },
        5));
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackNameColumnIdentifier), "b");
}

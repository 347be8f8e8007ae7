// The window's commands on their own, with a stand-in window: only the active main window drives
// the key commands and typing in a field stays text; a jump key taps on its release; deleting
// playlists and removing tracks ask once, through a sheet, for what the selection names (the
// playlist's own indexes in a sorted table); "Play Next" asks for the selected track unless it is
// the one playing, and the menu's validation agrees. Made with a bare working set, playback
// session, player, shuttle and video presenter, offscreen.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QWidget>
#include <algorithm>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVCommandKeyEvents.h"
#include "app/MVMainWindowAnalysisFakes.h"
#include "app/delegate/MVMainMenu.h"
#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "app/mainwindow/video/MVMainWindowVideoPresenter.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "services/MVShortcutCommandDescriptor.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"

namespace fs = std::filesystem;

namespace {

using ApplicationFirst = MVTest::EnglishAppTestApplication;

struct Sheet {
    MVCommandSheet sheet;
    MVCommandSheetCompletion completion;
};

// The window the commands serve: the sidebar's and the track table's selections, the errors and
// sheets shown, the program's active state and key window.
struct StandInWindow final : ApplicationFirst,
                             MVMainWindowCommandPresenterHost,
                             MVMainWindowVideoPresenterHost,
                             MVMainWindowShortcutKeyHandler,
                             MVPlaylistWorkingSetHost {
    StandInWindow()
    {
        for (const char* name : {"A", "B", "C", "D"}) {
            MVTest::writeWavFile(
                folder / (std::string(name) + ".wav"), std::vector<float>(2205, 0.1f), 1, 22050, false);
        }
        std::vector<MVPlaylistItemPtr> items;
        for (const char* name : {"A", "B", "C", "D"}) {
            items.push_back(MVPlaylistItem::createWithFileURL(
                MVURL::fileURLWithPath((folder / (std::string(name) + ".wav")).string()), name, 0.1, true,
                std::nullopt));
        }
        items.push_back(MVPlaylistItem::createWithFileURL(
            MVURL::fileURLWithPath((folder / "gone.wav").string()), "Gone", 0, false, "The file does not exist."));
        workingSet.loadPlaylists(
            {
                std::make_shared<MVPlaylist>("list", "List", false, MVPlaylistPlaybackModeSequential, items),
                std::make_shared<MVPlaylist>(
                    "other", "Other", false, MVPlaylistPlaybackModeSequential, std::vector<MVPlaylistItemPtr>{}),
            },
            std::nullopt);
        selectPlaylists({1});
        commands.setCommandSheetPresenter(
            [this](QWidget* on, const MVCommandSheet& sheet, MVCommandSheetCompletion completion) {
                EXPECT_EQ(on, &window);
                sheets.push_back({sheet, std::move(completion)});
            });
        commands.setShortcutWindowStateProviders([this] { return active; }, [this] { return keyWindow; });
        window.show();
    }

    void selectPlaylists(const MVIndexSet& indexes) { playlistRows = indexes; }
    MVPlaylistPtr list() const { return workingSet.playlistAtIndex(1); }
    // Answers the last sheet with the button.
    void answer(int64_t button)
    {
        ASSERT_FALSE(sheets.empty());
        Sheet sheet = std::move(sheets.back());
        sheets.pop_back();
        sheet.completion(button, {});
    }
    MVKeyEvent key(const std::string& command, int type, bool repeat = false)
    {
        return MVTest::keyEventForCommand(command, type, repeat);
    }

    // The commands' host.
    QWidget* commandPresenterWindow() const override { return const_cast<QWidget*>(&window); }
    int64_t commandPresenterSelectedPlaylistIndex() const override { return workingSet.selectedPlaylistIndex(); }
    int64_t commandPresenterCurrentTrackRow() const override { return currentRow; }
    MVPlaylistItemPtr commandPresenterVisibleTrackItemAtRow(int64_t row, const MVPlaylistPtr& playlist) const override
    {
        return playlist == workingSet.selectedPlaylist() ? table.itemAtRow(row, playlist)
                                                         : MVPlaylistWorkingSet::trackAtIndex(row, playlist.get());
    }
    bool commandPresenterPlaylistHasPlayableTracks(const MVPlaylistPtr& playlist) const override
    {
        return playlist
            && std::any_of(playlist->items().begin(), playlist->items().end(),
                [](const MVPlaylistItemPtr& item) { return item->isPlayable(); });
    }
    bool commandPresenterTuningForkActive() const override { return false; }
    MVIndexSet commandPresenterSelectedPlaylistIndexes() const override { return playlistRows; }
    int64_t workingSetSelectedPlaylistIndex() const override
    {
        return playlistRows.empty() ? MVNotFound : *playlistRows.begin();
    }
    MVIndexSet commandPresenterSelectedTrackRows() const override { return trackRows; }
    MVMainWindowTransportShuttle& commandPresenterShuttle() override { return shuttle; }
    MVMainWindowVideoPresenter& commandPresenterVideo() const override { return *video; }
    void commandPresenterShowError(const std::string& message) override { errors.push_back(message); }

    // The video window's.
    std::string videoPresenterSubtitleText() const override { return {}; }
    bool handleApplicationShortcutKeyEvent(const MVKeyEvent&, QWidget*) override { return false; }

    fs::path folder = MVTest::makeTemporaryDirectory("morvane-command-fakes");
    QWidget window;
    std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create();
    MVPlaylistWorkingSet workingSet{*this};
    MVPlaybackSession session{workingSet};
    MVTest::StandInTrackTable table;
    MVWindowTermination termination;
    MVMainWindowTransportShuttle shuttle{*player, termination};
    std::unique_ptr<MVMainWindowVideoPresenter> video
        = std::make_unique<MVMainWindowVideoPresenter>(*this, termination, player, shuttle, *this, &window);
    MVMainWindowCommandPresenter commands{*this, termination, *player, session, workingSet};

    bool active = true;
    QWidget* keyWindow = &window;
    int64_t currentRow = MVNotFound;
    MVIndexSet playlistRows;
    MVIndexSet trackRows;
    std::vector<std::string> errors;
    std::vector<Sheet> sheets;
};

} // namespace

// A key drives a command only from the active program's key window, which must be the main
// window (or the video window); plain keys typed into a field stay text, a command key does not.
// A jump key asks for its jump once, on its release; the repeats of a held key (X11 sends them as
// release and press pairs) neither jump nor end the hold.
TEST(MVMainWindowCommandPresenterFakes, KeysDriveCommandsFromTheActiveMainWindowAndAJumpTapsOnRelease)
{
    struct Case {
        const char* name;
        std::string command;
        bool active;
        bool keyWindowIsMain;
        bool fromMain;
        bool typing;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"space in the main window", MVShortcutCommandTogglePlayback, true, true, true, false, true},
        {"space typed into a field", MVShortcutCommandTogglePlayback, true, true, true, true, false},
        {"a command key typed into a field", MVShortcutCommandToggleMute, true, true, true, true, true},
        {"the program is not active", MVShortcutCommandToggleMute, false, true, true, false, false},
        {"another window is the key window", MVShortcutCommandToggleMute, true, false, true, false, false},
        {"from another window", MVShortcutCommandToggleMute, true, true, false, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StandInWindow window;
        QWidget settings;
        QSignalSpy plays(&window.commands, &MVMainWindowCommandPresenter::playbackToggleRequested);
        QSignalSpy mutes(&window.commands, &MVMainWindowCommandPresenter::muteToggleRequested);
        window.active = test.active;
        window.keyWindow = test.keyWindowIsMain ? &window.window : &settings;
        std::unique_ptr<QLineEdit> field;
        if (test.typing) {
            field = std::make_unique<QLineEdit>(&window.window);
            field->show();
            field->setFocus();
            ASSERT_EQ(window.window.focusWidget(), field.get());
        }
        EXPECT_EQ(window.commands.handleApplicationShortcutKeyEvent(
                      window.key(test.command, MVKeyEvent::KeyDown), test.fromMain ? &window.window : &settings),
            test.taken);
        EXPECT_EQ(plays.count() + mutes.count(), test.taken ? 1 : 0);
    }

    // A jump key.
    StandInWindow window;
    QSignalSpy jumps(&window.commands, &MVMainWindowCommandPresenter::forwardTransportJumpRequested);
    const std::string forward = MVShortcutCommandForwardJump;
    EXPECT_TRUE(
        window.commands.handleApplicationShortcutKeyEvent(window.key(forward, MVKeyEvent::KeyDown), &window.window));
    EXPECT_TRUE(window.commands.handleApplicationShortcutKeyEvent(
        window.key(forward, MVKeyEvent::KeyUp, true), &window.window));
    EXPECT_TRUE(window.commands.handleApplicationShortcutKeyEvent(
        window.key(forward, MVKeyEvent::KeyDown, true), &window.window));
    EXPECT_EQ(jumps.count(), 0);
    EXPECT_TRUE(window.shuttle.holdTimerActive());
    EXPECT_TRUE(
        window.commands.handleApplicationShortcutKeyEvent(window.key(forward, MVKeyEvent::KeyUp), &window.window));
    EXPECT_EQ(jumps.count(), 1);
    EXPECT_FALSE(window.shuttle.holdTimerActive());
    // Once termination began a tap asks for nothing.
    window.termination.beginPreparing();
    window.commands.handleApplicationShortcutKeyEvent(window.key(forward, MVKeyEvent::KeyDown), &window.window);
    window.commands.handleApplicationShortcutKeyEvent(window.key(forward, MVKeyEvent::KeyUp), &window.window);
    EXPECT_EQ(jumps.count(), 1);
}

// Deleting asks once for the saved playlists selected (never the Temporary one); the deletion is
// asked for only when the sheet's first button answers and termination has not begun meanwhile.
TEST(MVMainWindowCommandPresenterFakes, DeletingPlaylistsAsksForTheSavedOnesSelected)
{
    struct Case {
        const char* name;
        MVIndexSet selected;
        int64_t button;
        bool endingMeanwhile;
        std::string error;
        std::string text;
        std::vector<MVIndexSet> deleted;
    };
    const std::vector<Case> cases = {
        {"one", {1}, MVAlertFirstButtonReturn, false, "",
            "Are you sure you want to delete \"List\"? This action cannot be undone.", {{1}}},
        {"two with the Temporary one", {0, 1, 2}, MVAlertFirstButtonReturn, false, "",
            "Are you sure you want to delete the selected 2 playlists? This action cannot be undone.", {{1, 2}}},
        {"cancelled", {2}, MVAlertSecondButtonReturn, false, "",
            "Are you sure you want to delete \"Other\"? This action cannot be undone.", {}},
        {"termination began meanwhile", {2}, MVAlertFirstButtonReturn, true, "",
            "Are you sure you want to delete \"Other\"? This action cannot be undone.", {}},
        {"the Temporary one alone", {0}, MVAlertFirstButtonReturn, false,
            "The Temporary playlist cannot be deleted. Please select a saved playlist first.", "", {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StandInWindow window;
        window.selectPlaylists(test.selected);
        std::vector<MVIndexSet> deleted;
        QObject::connect(&window.commands, &MVMainWindowCommandPresenter::playlistDeletionRequested,
            [&](const MVIndexSet& indexes) { deleted.push_back(indexes); });
        window.commands.performMenuAction(MVMenuAction::ConfirmDeleteSelectedPlaylist);
        EXPECT_EQ(window.errors, test.error.empty() ? std::vector<std::string>{} : std::vector{test.error});
        if (test.text.empty()) {
            EXPECT_TRUE(window.sheets.empty());
        } else {
            ASSERT_EQ(window.sheets.size(), 1u);
            EXPECT_TRUE(window.sheets[0].sheet.warning);
            EXPECT_EQ(window.sheets[0].sheet.informativeText, test.text);
            if (test.endingMeanwhile) {
                window.termination.beginPreparing();
            }
            window.answer(test.button);
        }
        EXPECT_EQ(deleted, test.deleted);
    }
}

// In a sorted table the selected rows are handed on as the playlist's own indexes, ascending,
// anchored at the focused row's track; the sheet names one track or counts several.
TEST(MVMainWindowCommandPresenterFakes, RemovingTracksAsksForThePlaylistIndexesOfTheSelectedRows)
{
    struct Case {
        const char* name;
        std::vector<int64_t> order;
        MVIndexSet rows;
        int64_t focused;
        std::string text;
        std::string anchor;
        int64_t anchorIndex;
        std::vector<int64_t> indexes;
    };
    const std::vector<Case> cases = {
        {"one row", {}, {2}, 2, "Remove \"C\" from \"List\"?", "C", 2, {2}},
        {"sorted rows", {3, 1, 0, 2, 4}, {0, 2}, 2, "Remove the selected 2 tracks from \"List\"?", "A", 0, {0, 3}},
        {"the focus outside the rows", {3, 1, 0, 2, 4}, {1, 3}, 0, "Remove the selected 2 tracks from \"List\"?", "B",
            1, {1, 2}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StandInWindow window;
        window.table.order = test.order;
        window.trackRows = test.rows;
        window.currentRow = test.focused;
        std::vector<std::tuple<std::string, int64_t, std::vector<int64_t>>> removals;
        QObject::connect(&window.commands, &MVMainWindowCommandPresenter::trackRemovalRequested,
            [&](const MVPlaylistItemPtr& anchor, int64_t anchorIndex, const std::vector<int64_t>& indexes) {
                removals.emplace_back(anchor->title().value_or(""), anchorIndex, indexes);
            });
        window.commands.performMenuAction(MVMenuAction::ConfirmRemoveSelectedTrackFromPlaylist);
        ASSERT_EQ(window.sheets.size(), 1u);
        EXPECT_EQ(window.sheets[0].sheet.informativeText, test.text);
        window.answer(MVAlertFirstButtonReturn);
        EXPECT_EQ(removals,
            (std::vector<std::tuple<std::string, int64_t, std::vector<int64_t>>>{
                {test.anchor, test.anchorIndex, test.indexes}}));
    }

    // Without selected rows the window says so and no sheet opens.
    StandInWindow window;
    window.commands.performMenuAction(MVMenuAction::ConfirmRemoveSelectedTrackFromPlaylist);
    EXPECT_TRUE(window.sheets.empty());
    EXPECT_EQ(window.errors, std::vector<std::string>{"Please select a track first."});
}

// "Play Next" asks for the focused track (of the playlist's own order in a sorted table) once
// something is loaded, unless it is the track that plays; a detached item playing leaves every
// track queueable. The menu item's enabling agrees with what the command does.
TEST(MVMainWindowCommandPresenterFakes, PlayNextAsksForTheFocusedTrackUnlessItPlays)
{
    struct Case {
        const char* name;
        std::vector<int64_t> order;
        int64_t focused;
        bool loaded;
        int64_t playing;
        bool detached;
        std::string queued;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"nothing loaded", {}, 1, false, MVNotFound, false, "", ""},
        {"another track plays", {}, 1, true, 0, false, "B", ""},
        {"it plays", {}, 1, true, 1, false, "", ""},
        {"it plays as a detached item", {}, 1, true, 1, true, "B", ""},
        {"sorted, another plays", {3, 2, 1, 0, 4}, 0, true, 1, false, "D", ""},
        {"sorted, it plays", {3, 2, 1, 0, 4}, 2, true, 1, false, "", ""},
        {"a missing file", {}, 4, true, 0, false, "", "This track is currently unavailable for playback."},
        {"no focused row", {}, MVNotFound, true, 0, false, "", "This track is currently unavailable for playback."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StandInWindow window;
        window.table.order = test.order;
        window.currentRow = test.focused;
        window.trackRows = test.focused == MVNotFound ? MVIndexSet{} : MVIndexSet{test.focused};
        if (test.loaded) {
            ASSERT_TRUE(window.player->openURL(*window.list()->items()[0]->resolvedFileURL()));
        }
        if (test.playing != MVNotFound) {
            const MVPlaylistItemPtr item = window.list()->items()[size_t(test.playing)];
            if (test.detached) {
                window.session.playDetached(item, "list", test.playing);
            } else {
                window.session.play(item, "list");
            }
        }
        std::vector<std::pair<std::string, std::string>> queued;
        QObject::connect(&window.commands, &MVMainWindowCommandPresenter::trackQueueRequested,
            [&](const MVPlaylistItemPtr& item, const std::string& playlist) {
                queued.emplace_back(item->title().value_or(""), playlist);
            });
        const bool enabled
            = window.commands.validateUserInterfaceItem(MVMenuAction::QueueSelectedTrackAsNext, "", nullptr);
        window.commands.performMenuAction(MVMenuAction::QueueSelectedTrackAsNext);
        using Queued = std::vector<std::pair<std::string, std::string>>;
        const Queued expected = test.queued.empty() ? Queued{} : Queued{{test.queued, "list"}};
        EXPECT_EQ(queued, expected);
        EXPECT_EQ(enabled, !test.queued.empty());
        EXPECT_EQ(window.errors, test.error.empty() ? std::vector<std::string>{} : std::vector{test.error});
    }
}

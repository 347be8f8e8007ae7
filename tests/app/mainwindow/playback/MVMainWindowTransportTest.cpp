// The main window's road of a track on the null audio device: loads and their request
// generation, previous and next by playback mode, jumps, the held-key shuttle, the end of a
// track, reordering and the open panel.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTest>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVCommandKeyEvents.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "foundation/MVFileLocation.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylistItemEditor.h"
#include "services/MVShortcutCommandDescriptor.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "support/MVTrackTableTestSupport.h"
#include "tracklist/MVTrackColumnCatalog.h"

extern "C" {
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include <libavutil/error.h>
}

namespace fs = std::filesystem;

namespace {

// Gives each test a real controller over a temporary folder: it writes the media files and a
// stored playlist file, then builds the controller on that store with alerts and the open panel
// redirected into the fields below. The Temporary playlist sits at index 0, so the first pattern
// is playlist 1, the second is playlist 2, and so on.
struct Fixture {
    // `patterns`: one stored playlist per text, one track per letter: 'p' a playable file of
    // `seconds`, 'x' a file that exists but holds no audio.
    explicit Fixture(const std::vector<std::string>& patterns = {}, double seconds = 1.0,
        MVPlaylistPlaybackMode mode = MVPlaylistPlaybackModeSequential)
    {
        // The Qt application has to exist before the controller makes any widget, so this comes
        // first.
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        // Alert texts are compared word for word in English, so the language is pinned here. A
        // test that needs another language has to set it after the fixture is built.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-transport");
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        std::vector<MVPlaylistPtr> stored;
        // Names carry both positions: the fourth track of the first pattern is "l0t3", its file
        // "l0t3.wav" and its playlist "list0". The reordering test reads the last digit of that
        // playlist id.
        for (size_t list = 0; list < patterns.size(); ++list) {
            std::vector<MVPlaylistItemPtr> items;
            for (size_t index = 0; index < patterns[list].size(); ++index) {
                const std::string name = "l" + std::to_string(list) + "t" + std::to_string(index);
                // The letter decides two things at once: what is written to the file and the
                // item's playable flag. An 'x' item is therefore already marked unplayable in the
                // stored playlist, before anything tries to open it.
                const bool playable = patterns[list][index] == 'p';
                items.push_back(MVPlaylistItem::createWithFileURL(
                    MVURL::fileURLWithPath(playable ? wav(name, seconds) : garbage(name)), name, 0, playable,
                    std::nullopt));
            }
            stored.push_back(std::make_shared<MVPlaylist>(
                "list" + std::to_string(list), "List " + std::to_string(list), false, mode, items));
        }
        // The playlists go to disk before the controller is made, because the controller gets them
        // through the store's URL. This is an EXPECT since a constructor cannot hold GoogleTest's
        // ASSERT macros, which return from the function.
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        // Alerts are recorded by title instead of being shown, so no sheet blocks a test and a
        // test can count them. The lambda holds this fixture's address, so the fixture must stay
        // where it was built.
        options.alertPresenter = [this](const std::string& title, const std::string&) { alerts.push_back(title); };
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        // No dialog opens. The completion is kept so that a test can answer the panel itself, more
        // than once and with any result code and file list.
        options.openPanelPresenter = [this](QWidget* window, std::function<void(int, std::vector<MVURL>)> done) {
            panelWindow = window;
            panelDone = std::move(done);
        };
        controller = MVMakeMainWindowController(options);
        controller->showWindowAndActivate();
    }
    // The controller goes first and explicitly. Members are destroyed in reverse order of
    // declaration, so otherwise the alert list and the panel callback would be gone while the
    // controller that can still reach them was shutting down. Draining afterwards lets work
    // already queued run while those fields exist.
    ~Fixture()
    {
        controller.reset();
        MVDrainMainQueue();
    }

    std::string wav(const std::string& name, double seconds)
    {
        // Writes a constant 0.2 signal of seconds times 22050 samples, so 0.5 s gives 11025
        // samples. The length matters to the tests that wait for the end of a track or jump near
        // it.
        const fs::path path = folder / (name + ".wav");
        MVTest::writeWavFile(path, std::vector<float>(size_t(seconds * 22050), 0.2f), 1, 22050, false);
        return path.string();
    }
    std::string garbage(const std::string& name)
    {
        // The name ends in .wav like a playable file's, so the extension does not tell the two
        // apart and only the content makes the open fail.
        const fs::path path = folder / (name + ".wav");
        MVTest::writeFileText(path, "this is not audio");
        return path.string();
    }
    // Runs the main queue while it polls, since load results and player reports arrive there; a
    // plain sleep would never see them. Returns false when the time runs out, so callers wrap it
    // in ASSERT or EXPECT.
    bool waitFor(const std::function<bool()>& predicate, int milliseconds = 5000)
    {
        return MVWaitForDrainingMainQueue(predicate, milliseconds);
    }
    MVMainWindowController& c() { return *controller; }
    void select(int64_t playlist)
    {
        // Applying the selection and then refreshing brings the rows in line with the chosen
        // playlist. Tests that load or select tracks call this first.
        c().presenters().selection.applyProgrammaticPlaylistSelectionIndexes({playlist}, playlist);
        c().presenters().selection.refreshSelections();
    }
    // Runs `action` and waits until the load it asked for was applied.
    bool settle(const std::function<void()>& action)
    {
        // The generation must rise while the action itself runs. If it is unchanged afterwards, no
        // load was asked for and the answer is false at once, without waiting for the timeout. For
        // example, 4 before and 5 after means waiting until load 5 is the last one applied.
        const uint64_t before = c().presenters().playback.loadGeneration();
        action();
        if (c().presenters().playback.loadGeneration() == before) {
            return false;
        }
        // Both numbers are read again on each poll, so an action that starts several loads is
        // waited for up to the newest one.
        return waitFor([&] {
            return c().presenters().playback.lastAppliedLoadGeneration() == c().presenters().playback.loadGeneration();
        });
    }
    // Takes the track first and the playlist second. True means the load was applied, not that
    // sound has started: tests that pass autoPlay wait for the playing state separately.
    bool load(int64_t track, int64_t playlist, bool autoPlay = false)
    {
        return settle([&] { c().presenters().playback.playTrackAtIndex(track, playlist, autoPlay); });
    }

    fs::path folder;
    // Held by pointer so that a test can destroy it in the middle of an open and go on using the
    // rest of the fixture.
    std::unique_ptr<MVMainWindowController> controller;
    std::vector<std::string> alerts;
    QWidget* panelWindow = nullptr;
    // Empty until the controller asks for an open panel, so testing it as a bool shows whether the
    // request was made.
    std::function<void(int, std::vector<MVURL>)> panelDone;
};

using MVTest::keyEventForCommand;

} // namespace

// Walks one five-track playlist through each playback mode. Tracks 0, 1, 3 and 4 are playable and
// track 2 is not, so every expected index below comes from those four. Each step starts from the
// track the step before it left playing.
TEST(MVMainWindowTransport, PreviousAndNextFollowThePlaybackMode)
{
    Fixture f({"ppxpp"});
    MVMainWindowController& c = f.c();
    f.select(1);
    const MVPlaylistPtr playlist = c.core().workingSet().playlistAtIndex(1);

    // Sequential: the last wraps to the first, previous on the first plays the last.
    ASSERT_TRUE(f.load(4, 1));
    // From track 4, the last one, next goes round to 0. The previous calls after it then give 4, 3
    // and, with 2 passed over, 1.
    ASSERT_TRUE(f.settle([&] { c.presenters().playback.nextTrack(); }));
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 0);
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), 0); // the playing row is mirrored into the selection
    ASSERT_TRUE(f.settle([&] { c.presenters().playback.previousTrack(); }));
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 4);
    ASSERT_TRUE(f.settle([&] { c.presenters().playback.previousTrack(); }));
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 3);
    ASSERT_TRUE(f.settle([&] { c.presenters().playback.previousTrack(); })); // the unplayable track is skipped
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 1);

    // Play once: previous and next wrap as in sequential mode.
    playlist->setPlaybackMode(MVPlaylistPlaybackModePlayOnce);
    // Starts again from the last track so that the wrap is what gets tested: a mode that stopped
    // at the end would ask for no load and settle would return false.
    ASSERT_TRUE(f.load(4, 1));
    ASSERT_TRUE(f.settle([&] { c.presenters().playback.nextTrack(); }));
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 0);

    // Repeat one: the current track again; an unplayable current one gives the next playable.
    playlist->setPlaybackMode(MVPlaylistPlaybackModeRepeatOne);
    // Track 0 is loaded again. The index does not change, but settle still sees a new generation,
    // which proves that a real reload took place.
    ASSERT_TRUE(f.settle([&] { c.presenters().playback.nextTrack(); }));
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 0);
    // Makes the unplayable track 2 the current one. This helper takes the playlist before the
    // track, the other way round from the fixture's load. Repeating track 2 is impossible, so next
    // moves on to 3.
    MVTest::playAt(c, 1, 2);
    ASSERT_TRUE(f.settle([&] { c.presenters().playback.nextTrack(); }));
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 3);
    // Nothing current and nothing selected: the first playable track.
    c.core().playbackSession().clearPlaying();
    // Clearing the playing track is not enough, because the playing row was mirrored into the
    // selection and a selected row also serves as a starting point.
    c.presenters().selection.clearProgrammaticTrackSelectionForPlaylistAtIndex(1);
    ASSERT_TRUE(f.settle([&] { c.presenters().playback.nextTrack(); }));
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 0);

    // Shuffle never repeats the current track while another is playable; a detached item
    // excludes nothing.
    playlist->setPlaybackMode(MVPlaylistPlaybackModeShuffle);
    std::vector<uint64_t> counts;
    // Replaces chance with a source that picks the first candidate and records how many there
    // were, which makes the shuffle result and the size of its choice both checkable.
    c.presenters().playback.setRandomIndexSource([&](uint64_t count) {
        counts.push_back(count);
        return 0;
    });
    // Track 0 is current, so the candidates are 1, 3 and 4: a count of 3, and pick 0 is track 1.
    ASSERT_TRUE(f.settle([&] { c.presenters().playback.nextTrack(); }));
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 1);
    EXPECT_EQ(counts.back(), 3u);
    // A detached item belongs to no playlist, so it takes no track out of the draw. The candidates
    // are 0, 1, 3 and 4: a count of 4, and pick 0 is track 0. Loading that playlist track also
    // ends the detached state.
    MVTest::playDetached(c,
        MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath("/tuning-fork.wav"), "fork", 1, true, std::nullopt), 0,
        1);
    ASSERT_TRUE(f.settle([&] { c.presenters().playback.nextTrack(); }));
    EXPECT_EQ(counts.back(), 4u);
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 0);
    EXPECT_EQ(c.core().playbackSession().detachedItem(), nullptr);
}

// Shows that a sorted table changes what the user sees but not the road that next and previous
// take: they start from the selected row's track and then follow the playlist's stored order. The
// queue is checked on top of that.
TEST(MVMainWindowTransport, NextFromASelectedRowOfASortedTableAndTheQueue)
{
    Fixture f({"ppxpp"});
    MVMainWindowController& c = f.c();
    f.select(1);
    const MVPlaylistPtr playlist = c.core().workingSet().playlistAtIndex(1);
    // Titles that sort the fourth track (index 3) first when descending.
    const char* titles[] = {"b", "c", "a", "z", "d"};
    // Items are not edited in place. The editor yields a new item for each one, and the list is
    // put back as a whole, so the pointers compared below are those of the new items.
    std::vector<MVPlaylistItemPtr> items;
    for (size_t index = 0; index < 5; ++index) {
        items.push_back(playlist->items()[index]->itemByApplyingEditor(
            [&](MVPlaylistItemEditor& editor) { editor.title = std::string(titles[index]); }));
    }
    playlist->setItems(items);
    // Descending titles give the rows z, d, c, b, a, which are the stored indexes 3, 4, 1, 0, 2.
    // The refresh that follows rebuilds the visible rows; the checks after it depend on that.
    c.presenters().trackList.setTrackSortForPlaylist(playlist, MVTrackSortColumnTitle, -1);
    c.presenters().selection.refreshSelections();
    ASSERT_EQ(c.core().workingSet().visibleTrackItems().front(), items[3]);
    EXPECT_EQ(MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackNameColumnIdentifier), "z");

    // Row 0 shows "z", stored at index 3. Row numbers and stored indexes differ here, and mixing
    // them up would remember track 0 instead.
    c.presenters().selection.applyProgrammaticTrackSelectionRow(0, MVNotFound, 1);
    EXPECT_EQ(c.core().workingSet().storedSelectedTrackIndexForPlaylistAtIndex(1), 3); // the manual index, not the row
    ASSERT_TRUE(f.settle([&] { c.presenters().playback.nextTrack(); }));
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 4);
    // Without this the playing track 4 would be the starting point, and the selected row would not
    // be tested at all.
    c.core().playbackSession().clearPlaying();
    c.presenters().selection.applyProgrammaticTrackSelectionRow(0, MVNotFound, 1);
    // From index 3 the stored order goes back to 2, which is unplayable, and then to 1. The
    // visible order would have wrapped from the top row to the bottom and reached track 0, so the
    // expected 1 tells the two apart.
    ASSERT_TRUE(f.settle([&] { c.presenters().playback.previousTrack(); }));
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 1);

    // A queued track: previous ignores it, next plays it and clears the queue.
    MVTest::queueAt(c, 1, 3);
    ASSERT_TRUE(f.settle([&] { c.presenters().playback.previousTrack(); }));
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 0);
    EXPECT_EQ(c.core().playbackSession().queuedTrackIndex(), 3);
    ASSERT_TRUE(f.settle([&] { c.presenters().playback.nextTrack(); }));
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 3);
    EXPECT_EQ(c.core().playbackSession().queuedTrackIndex(), MVNotFound);
    EXPECT_EQ(c.core().playbackSession().queuedPlaylistIndex(), MVNotFound);
}

// Goes through what a load does besides opening a file: the gain, the queue, the alerts and the
// request generation. Tracks 0, 1, 2, 5 and 6 are playable, 3 and 4 are not.
TEST(MVMainWindowTransport, LoadsGainQueueAndFailures)
{
    Fixture f({"pppxxpp"});
    MVMainWindowController& c = f.c();
    f.select(1);
    MVAudioPlayer& player = *c.player();

    // An unlocked boost survives a reload of the same track and returns to 0 dB for another.
    ASSERT_TRUE(f.load(0, 1));
    // The boost belongs to the track, the unlocked state does not: loading track 1 brings 3 dB
    // back to 0 while the gain stays unlocked.
    player.setGainUnlocked(true, 3.0f);
    ASSERT_TRUE(f.load(0, 1));
    EXPECT_FLOAT_EQ(player.gainDB(), 3.0f);
    ASSERT_TRUE(f.load(1, 1));
    EXPECT_FLOAT_EQ(player.gainDB(), 0.0f);
    EXPECT_TRUE(player.isGainUnlocked());
    // A boost this close to zero is left as it is on a track change, unlike the 3 dB above. The
    // reset therefore works with a tolerance and not with an exact comparison to 0.
    player.setGainUnlocked(true, 0.0004f);
    ASSERT_TRUE(f.load(2, 1));
    EXPECT_FLOAT_EQ(player.gainDB(), 0.0004f);

    // The queued track is cleared only when it is the one loaded.
    MVTest::queueAt(c, 1, 5);
    ASSERT_TRUE(f.load(6, 1));
    EXPECT_EQ(c.core().playbackSession().queuedTrackIndex(), 5);
    ASSERT_TRUE(f.load(5, 1));
    EXPECT_EQ(c.core().playbackSession().queuedTrackIndex(), MVNotFound);

    // A failing open shows the player's error text; the missing track answers at once.
    const uint64_t generation = c.presenters().playback.loadGeneration();
    c.presenters().playback.playTrackAtIndex(3, 1, true);
    ASSERT_TRUE(f.waitFor([&] { return !f.alerts.empty(); }));
    EXPECT_FALSE(f.alerts.back().empty());
    bool answered = false;
    // The completion is called before this function returns, with false and no error. The test
    // relies on that: it checks the flag without running the main queue, and the lambda refers to
    // a local variable.
    c.presenters().playback.loadTrackAtIndexAsync(99, 1, true, true, [&](bool ok, const std::optional<MVError>& error) {
        answered = true;
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.has_value());
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(c.presenters().playback.loadGeneration(), generation + 1);

    // The first playable of inserted tracks.
    f.alerts.clear();
    // The arguments are the playlist, the first inserted index and the number inserted. Nothing
    // inserted is no failure, so no alert appears. A range starting at 9, past the seven tracks,
    // finds nothing to play and says so.
    c.presenters().playback.autoPlayFirstPlayableTrackInPlaylistAtIndex(1, 0, 0);
    EXPECT_TRUE(f.alerts.empty());
    c.presenters().playback.autoPlayFirstPlayableTrackInPlaylistAtIndex(1, 9, 3);
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0], "No playable audio file was found.");
    f.alerts.clear();
    // The range covers tracks 4, 5 and 6, so a search that gave up at the first unplayable one
    // would raise the alert.
    c.presenters().playback.autoPlayFirstPlayableTrackInPlaylistAtIndex(1, 4, 3); // 4 cannot be opened, 5 plays
    EXPECT_TRUE(f.alerts.empty());
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 5);
    EXPECT_TRUE(f.waitFor([&] { return c.core().currentAudioPlayerState() == MVAudioPlayerStatePlaying; }));
}

// Opens finish later than they are asked for, and the playlist may change meanwhile. The test
// covers a result that arrives after a newer request, an item that moved during its open and an
// item that was removed during it.
TEST(MVMainWindowTransport, OvertakenLoadsChangeNothingAndItemsAreFoundAgainByIdentity)
{
    Fixture f({"xpppp"});
    MVMainWindowController& c = f.c();
    f.select(1);
    // Three loads back to back, the first failing: no sheet, the third is current.
    c.presenters().playback.playTrackAtIndex(0, 1, false);
    c.presenters().playback.playTrackAtIndex(1, 1, false);
    c.presenters().playback.playTrackAtIndex(2, 1, false);
    ASSERT_TRUE(f.waitFor([&] {
        return c.presenters().playback.lastAppliedLoadGeneration() == c.presenters().playback.loadGeneration();
    }));
    // The newest load can be applied before the older opens return. Waiting for quiet queues gives
    // a late alert the chance to appear, without which the empty list would prove nothing.
    ASSERT_TRUE(MVTest::waitForQuietQueues()); // the overtaken opens have come back too
    EXPECT_TRUE(f.alerts.empty());
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 2);

    // A row above the loading item removed during the open: the identity names that item.
    const MVPlaylistPtr playlist = c.core().workingSet().playlistAtIndex(1);
    const MVPlaylistItemPtr target = playlist->items()[4];
    // The list is changed in the same action as the request, before the main queue can deliver the
    // result. The item was asked for at index 4 and sits at 3 when the open ends, so using the
    // remembered index would miss it.
    ASSERT_TRUE(f.settle([&] {
        c.presenters().playback.playTrackAtIndex(4, 1, false);
        std::vector<MVPlaylistItemPtr> items = playlist->items();
        items.erase(items.begin());
        playlist->setItems(items);
    }));
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 3);
    ASSERT_NE(c.core().playbackSession().playingItem(), nullptr);
    EXPECT_EQ(c.core().playbackSession().playingItem()->originalURL(), target->originalURL());
    EXPECT_EQ(c.core().playbackSession().detachedItem(), nullptr);

    // The item gone from its playlist during the open: it plays detached.
    const MVPlaylistItemPtr last = playlist->items()[3];
    ASSERT_TRUE(f.settle([&] {
        c.presenters().playback.playTrackAtIndex(3, 1, false);
        std::vector<MVPlaylistItemPtr> items = playlist->items();
        items.pop_back();
        playlist->setItems(items);
    }));
    ASSERT_NE(c.core().playbackSession().detachedItem(), nullptr);
    EXPECT_EQ(c.core().playbackSession().detachedItem()->originalURL(), last->originalURL());
    EXPECT_EQ(c.presenters().playback.trackIndexForCurrentPlaybackInPlaylistAtIndex(1), MVNotFound);
}

// Uses one 20 s track so that there is room on both sides of a jump. The shuttle's clock is
// replaced and its timer handlers are called by hand, which makes the preview distances exact;
// only the player itself runs in real time.
TEST(MVMainWindowTransport, JumpsAndTheShuttle)
{
    Fixture f({"p"}, 20.0);
    MVMainWindowController& c = f.c();
    f.select(1);
    MVAudioPlayer& player = *c.player();
    ASSERT_TRUE(f.load(0, 1));
    // A seek reaches the player later than the call, so each case waits until the position is
    // within 0.05 s of the target. The cases below must allow for that tolerance in their starting
    // point.
    auto seekAndWait = [&](double seconds) {
        player.seekToTime(seconds);
        return f.waitFor([&] { return std::abs(player.currentTime() - seconds) < 0.05; });
    };

    // Jumps by the stored steps, limited to the media.
    ASSERT_TRUE(seekAndWait(4));
    // From 4 s the step back is cut off at 0. The timeline shows the target at once, before the
    // player gets there, which is why the player's own time is waited for separately.
    c.presenters().playback.rewindTransportJump();
    EXPECT_EQ(c.presenters().timeline.lastKnownPlaybackTime(), 0);
    EXPECT_EQ(c.presenters().timeline.playbackTimeLabel()->text(), "00:00:00");
    ASSERT_TRUE(f.waitFor([&] { return player.currentTime() < 0.05; }));
    ASSERT_TRUE(seekAndWait(15));
    // The forward step is 10 s, as the tap below shows from 2 to 12. From 15 that would be 25, so
    // the 20 s length limits it.
    c.presenters().playback.forwardTransportJump();
    EXPECT_EQ(c.presenters().timeline.lastKnownPlaybackTime(), 20);

    MVMainWindowTransportShuttle& shuttle = c.presenters().shuttle;
    double now = 1000;
    // The shuttle measures elapsed time with this source, so it advances just when the test
    // changes the variable and a slow machine cannot alter the distances.
    shuttle.setUptimeSource([&] { return now; });
    const MVKeyEvent forwardDown = keyEventForCommand(MVShortcutCommandForwardJump, MVKeyEvent::KeyDown);
    const MVKeyEvent forwardUp = keyEventForCommand(MVShortcutCommandForwardJump, MVKeyEvent::KeyUp);

    // A tap: one jump, on release.
    ASSERT_TRUE(seekAndWait(2));
    const double beforeTap = c.presenters().timeline.lastKnownPlaybackTime();
    // The key press by itself cannot tell a tap from a hold, so it starts the hold timer and
    // leaves the position alone. The release decides: timer still running means a jump, timer
    // fired means the end of a shuttle.
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(forwardDown, c.window()));
    EXPECT_TRUE(shuttle.holdTimerActive());
    EXPECT_EQ(c.presenters().timeline.lastKnownPlaybackTime(), beforeTap); // nothing yet
    // Auto-repeated events while the hold timer runs change nothing.
    MVKeyEvent repeatedDown = forwardDown;
    repeatedDown.isARepeat = true;
    MVKeyEvent repeatedUp = forwardUp;
    repeatedUp.isARepeat = true;
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(repeatedUp, c.window()));
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(repeatedDown, c.window()));
    EXPECT_TRUE(shuttle.holdTimerActive());
    EXPECT_FALSE(shuttle.isVideoShuttleActive());
    EXPECT_EQ(c.presenters().timeline.lastKnownPlaybackTime(), beforeTap);
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(forwardUp, c.window()));
    EXPECT_FALSE(shuttle.holdTimerActive());
    EXPECT_EQ(c.presenters().timeline.lastKnownPlaybackTime(), 12);

    // Held for 1 s while playing: the hold fires at 0.22 s, the shuttle previews about 2.3 s
    // in the last 0.78 s, and playback goes on from there; no jump.
    ASSERT_TRUE(seekAndWait(2));
    player.play();
    ASSERT_TRUE(f.waitFor([&] { return player.state() == MVAudioPlayerStatePlaying; }));
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(forwardDown, c.window()));
    // Calls the timer's handler directly instead of waiting for the hold delay.
    shuttle.handlePendingDirectionalTransportHoldTimer();
    ASSERT_TRUE(shuttle.isVideoShuttleActive());
    EXPECT_TRUE(shuttle.pendingDirectionalTransportTriggeredHold());
    const double start = shuttle.videoShuttlePresentationTime();
    // 47 ticks of 1/60 s are about 0.783 s. The preview moves 3 s of media per second, so it
    // covers 47 / 60 * 3 = 2.35 s.
    for (int tick = 0; tick < 47; ++tick) {
        now += 1.0 / 60.0;
        shuttle.handleVideoShuttleTimer();
    }
    const double reached = shuttle.videoShuttlePresentationTime();
    EXPECT_NEAR(reached - start, 2.35, 0.02);
    EXPECT_EQ(c.presenters().timeline.lastKnownPlaybackTime(), reached);
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(forwardUp, c.window()));
    EXPECT_FALSE(shuttle.isVideoShuttleActive());
    EXPECT_FALSE(shuttle.pendingDirectionalTransportTriggeredHold());
    // A jump added on release would put the timeline 10 s further on, so the unchanged time shows
    // that the release just ended the shuttle.
    EXPECT_EQ(c.presenters().timeline.lastKnownPlaybackTime(), reached);
    // The player resumes near the previewed position and keeps running while the test polls, so
    // the upper limit leaves 1.5 s for that.
    EXPECT_TRUE(f.waitFor([&] {
        return player.state() == MVAudioPlayerStatePlaying && player.currentTime() >= reached - 0.05
            && player.currentTime() < reached + 1.5;
    }));

    // A tick gap of 0.5 s counts as one nominal tick; held while paused it stays paused.
    player.pause();
    ASSERT_TRUE(f.waitFor([&] { return player.state() == MVAudioPlayerStatePaused; }));
    ASSERT_TRUE(seekAndWait(5));
    c.presenters().commands.handleApplicationShortcutKeyEvent(forwardDown, c.window());
    shuttle.handlePendingDirectionalTransportHoldTimer();
    ASSERT_TRUE(shuttle.isVideoShuttleActive());
    // Taken in full, the gap would move the preview by 0.5 * 3 = 1.5 s. Counted as a single 1/60 s
    // tick it moves 0.05 s, from 5 to 5.05, so a stall in the event loop does not throw the
    // position far ahead.
    now += 0.5;
    shuttle.handleVideoShuttleTimer();
    EXPECT_NEAR(shuttle.videoShuttlePresentationTime(), 5.05, 1e-6);
    c.presenters().commands.handleApplicationShortcutKeyEvent(forwardUp, c.window());
    EXPECT_TRUE(f.waitFor([&] { return std::abs(player.currentTime() - 5.05) < 0.02; }));
    EXPECT_EQ(player.state(), MVAudioPlayerStatePaused);

    // Backward reaching the start ends by itself with a seek there.
    ASSERT_TRUE(seekAndWait(0.1));
    c.presenters().commands.handleApplicationShortcutKeyEvent(
        keyEventForCommand(MVShortcutCommandRewindJump, MVKeyEvent::KeyDown), c.window());
    shuttle.handlePendingDirectionalTransportHoldTimer();
    ASSERT_TRUE(shuttle.isVideoShuttleActive());
    // Each tick goes back 0.05 s. From 0.1 s two ticks are about enough, but the seek may have
    // stopped almost 0.05 s later, so a third is allowed. The loop ends early when the shuttle
    // stops itself.
    for (int tick = 0; tick < 3 && shuttle.isVideoShuttleActive(); ++tick) {
        now += 1.0 / 60.0;
        shuttle.handleVideoShuttleTimer();
    }
    EXPECT_FALSE(shuttle.isVideoShuttleActive());
    EXPECT_EQ(c.presenters().timeline.lastKnownPlaybackTime(), 0);
    EXPECT_TRUE(f.waitFor([&] { return player.currentTime() < 0.02; }));
    c.presenters().commands.handleApplicationShortcutKeyEvent(
        keyEventForCommand(MVShortcutCommandRewindJump, MVKeyEvent::KeyUp), c.window());
    EXPECT_EQ(c.presenters().timeline.lastKnownPlaybackTime(), 0); // the release after a hold makes no jump

    // Nothing loaded: a hold cannot begin a shuttle.
    player.unload();
    c.presenters().commands.handleApplicationShortcutKeyEvent(forwardDown, c.window());
    shuttle.handlePendingDirectionalTransportHoldTimer();
    EXPECT_FALSE(shuttle.isVideoShuttleActive());
    EXPECT_FALSE(shuttle.pendingDirectionalTransportTriggeredHold());
}

// Lets real one-second tracks run out, once in a sequential playlist and once in the Temporary
// one. The waits there get 8 s, because they include the playing time itself.
TEST(MVMainWindowTransport, AtTheEndTheNextTrackFollowsUnlessThePlaylistPlaysOnce)
{
    Fixture f({"pp"}, 1.0);
    MVMainWindowController& c = f.c();
    f.select(1);
    ASSERT_TRUE(f.load(0, 1, true));
    ASSERT_TRUE(f.waitFor([&] { return c.core().playbackSession().playingTrackIndex() == 1; }, 8000));
    EXPECT_TRUE(f.waitFor([&] { return c.core().currentAudioPlayerState() == MVAudioPlayerStatePlaying; }));

    // The Temporary playlist plays once: playback stops after its first track.
    const std::string a = f.wav("a", 1.0);
    const std::string b = f.wav("b", 1.0);
    // Two files are added on purpose: with just one, playback would stop for lack of a next track
    // and the play-once rule would not show.
    c.presenters().audioIntake.appendExternalAudioURLsToTemporaryPlaylist(
        {MVURL::fileURLWithPath(a), MVURL::fileURLWithPath(b)}, true, 0);
    ASSERT_TRUE(f.waitFor([&] { return c.core().playbackSession().playingPlaylistIndex() == 0; }));
    // Read after playback has moved to playlist 0, so loads made by the sequential playlist before
    // that are not counted.
    const uint64_t generation = c.presenters().playback.loadGeneration();
    ASSERT_TRUE(f.waitFor([&] { return c.core().currentAudioPlayerState() == MVAudioPlayerStateFinished; }, 8000));
    // A follow-up load would be asked for when the end is reported, possibly after the finished
    // state is visible. The generation is therefore compared once that report has been handled.
    ASSERT_TRUE(MVTest::waitForQuietQueues()); // the end's report has run its course
    EXPECT_EQ(c.presenters().playback.loadGeneration(), generation);
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 0);
}

// Moves playlists and then tracks, and checks that whatever refers to them by index still points
// to the same object afterwards. Later steps build on the order left by earlier ones, so the
// orders are asserted along the way.
TEST(MVMainWindowTransport, ReorderingKeepsSelectionPlaybackAndQueue)
{
    Fixture f({"ppppp", "p", "p"});
    MVMainWindowController& c = f.c();
    // Turns the playlist order into letters: T for the Temporary one, and the last digit of the id
    // for the others, so "list0" is A and "list2" is C.
    auto names = [&] {
        std::string text;
        for (const auto& playlist : c.playlists()) {
            text += playlist->isTemporary() ? 'T' : char('A' + (playlist->playlistID().back() - '0'));
        }
        return text;
    };
    ASSERT_EQ(names(), "TABC");
    f.select(1);
    ASSERT_TRUE(f.load(3, 1)); // d plays
    MVTest::queueAt(c, 3, 0);
    // The target is a gap counted before anything is taken out: 3 lies between B and C in T, A, B,
    // C. A lands at index 2, and the selection and playback follow it there, while the queue on C
    // stays at 3.
    c.presenters().trackList.movePlaylistsAtIndexes({1}, 3);
    EXPECT_EQ(names(), "TBAC");
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), 2);
    EXPECT_EQ(c.core().playbackSession().playingPlaylistIndex(), 2);
    EXPECT_EQ(c.core().playbackSession().queuedPlaylistIndex(), 3);
    EXPECT_TRUE(c.core().playlistPersistence()->hasPendingPersistRequest());
    // Both moved playlists, B and C, go to the end and keep their order among themselves, which
    // restores T, A, B, C.
    c.presenters().trackList.movePlaylistsAtIndexes({1, 3}, 4);
    EXPECT_EQ(names(), "TABC");
    c.presenters().trackList.movePlaylistsAtIndexes({2}, 1);
    EXPECT_EQ(names(), "TBAC");
    c.presenters().trackList.movePlaylistsAtIndexes({1}, 3);
    ASSERT_EQ(names(), "TABC");
    // With an empty queue the index is MVNotFound. The move must leave that value as it is and not
    // treat it as a position to be shifted.
    c.core().playbackSession().clearQueue();
    c.presenters().trackList.movePlaylistsAtIndexes({2}, 1);
    EXPECT_EQ(c.core().playbackSession().queuedPlaylistIndex(), MVNotFound);
    c.presenters().trackList.movePlaylistsAtIndexes({1}, 3);
    ASSERT_EQ(names(), "TABC");
    ASSERT_EQ(c.presenters().selection.selectedPlaylistIndex(), 1);

    // Tracks [a, b, c, d, e]: b selected, d playing, e queued.
    const MVPlaylistPtr playlist = c.core().workingSet().playlistAtIndex(1);
    const std::vector<MVPlaylistItemPtr> original = playlist->items();
    // Names each item by its place in the saved list, comparing pointers. Moving must therefore
    // keep the same item objects; a replaced one would show as 'f', past the five letters.
    auto order = [&] {
        std::string text;
        for (const auto& item : playlist->items()) {
            text += char('a' + (std::find(original.begin(), original.end(), item) - original.begin()));
        }
        return text;
    };
    c.presenters().selection.refreshSelections();
    c.presenters().selection.applyProgrammaticTrackSelectionRow(1, MVNotFound, 1);
    MVTest::queueAt(c, 1, 4);
    // Tracks b and d leave a, c, e and are put at the end, giving a, c, e, b, d. The selected b is
    // then at 3, the playing d at 4 and the queued e at 2.
    c.presenters().trackList.moveTracksAtIndexes({1, 3}, 1, 5);
    EXPECT_EQ(order(), "acebd");
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), 3);
    EXPECT_EQ(c.presenters().selection.trackSelectionCoordinator().selectionIndexes(), (MVIndexSet{3}));
    EXPECT_EQ(c.core().workingSet().storedSelectedTrackIndexForPlaylistAtIndex(1), 3);
    EXPECT_EQ(c.core().playbackSession().playingItem(), original[3]);
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 4);
    EXPECT_EQ(c.core().playbackSession().queuedTrackIndex(), 2);
    c.presenters().trackList.moveTracksAtIndexes({4}, 1, 0);
    EXPECT_EQ(order(), "daceb");

    // A sorted playlist changes only its visible order and saves nothing.
    ASSERT_TRUE(c.core().playlistPersistence()->flushPendingPlaylistPersistence() == std::nullopt);
    c.presenters().trackList.setTrackSortForPlaylist(playlist, MVTrackSortColumnTitle, 1);
    c.presenters().selection.refreshSelections();
    const std::vector<MVPlaylistItemPtr> visible = c.core().workingSet().visibleTrackItems();
    // In a sorted playlist the indexes are visible rows: row 0 goes to the bottom of the table
    // while the stored order stays d, a, c, e, b.
    c.presenters().trackList.moveTracksAtIndexes({0}, 1, 5);
    EXPECT_EQ(order(), "daceb");
    EXPECT_FALSE(c.core().playlistPersistence()->hasPendingPersistRequest());
    ASSERT_EQ(c.core().workingSet().visibleTrackItems().size(), 5u);
    EXPECT_EQ(c.core().workingSet().visibleTrackItems().back(), visible.front());
    c.presenters().selection.refreshSelections(); // the override outlives a rebuild
    EXPECT_EQ(c.core().workingSet().visibleTrackItems().back(), visible.front());
}

// Answers the captured panel by hand several times to see which answers add tracks. Adding through
// the panel is an import and nothing more, so the load generation has to stay the same.
TEST(MVMainWindowTransport, OpenPanelAddsToThePreferredPlaylistWithoutPlaying)
{
    Fixture f({"p"});
    MVMainWindowController& c = f.c();
    f.select(1);
    const std::string a = f.wav("a", 0.5);
    c.presenters().audioIntake.openAudioDocument();
    ASSERT_TRUE(f.panelDone);
    EXPECT_EQ(f.panelWindow, c.window());
    const uint64_t generation = c.presenters().playback.loadGeneration();
    // Two answers that must add nothing: accepted without files, and cancelled with a file still
    // in the list.
    f.panelDone(1, {});
    f.panelDone(0, {MVURL::fileURLWithPath(a)});
    EXPECT_EQ(c.core().workingSet().playlistAtIndex(1)->items().size(), 1u);
    // The text file is never written, so one of the two paths is importable and the playlist grows
    // from one track to two.
    f.panelDone(1, {MVURL::fileURLWithPath(a), MVURL::fileURLWithPath((f.folder / "notes.txt").string())});
    // The files are tested off the window's thread and appended once.
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return c.core().workingSet().playlistAtIndex(1)->items().size() == 2; }, 5));
    EXPECT_EQ(c.core().workingSet().playlistAtIndex(1)->items()[1]->originalURL()->path(), a);
    EXPECT_EQ(c.presenters().trackList.trackTable()->model()->rowCount(), 2);
    EXPECT_EQ(c.presenters().playback.loadGeneration(), generation);
    EXPECT_TRUE(c.core().playlistPersistence()->hasPendingPersistRequest());
    // Without a selected playlist the Temporary one takes them.
    c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({}, MVNotFound);
    EXPECT_EQ(c.core().workingSet().preferredImportPlaylistIndex(), 0);
}

// The fixture would install its own presenter, so this test builds the controller itself and
// leaves that option unset. The real dialog is then found as a child of the window by its object
// name.
TEST(MVMainWindowTransport, TheDefaultOpenPanelIsAWindowModalDialogOfPlayableFiles)
{
    MVTest::appTestApplication();
    MVMainWindowControllerOptions options;
    options.playlistStoreURL
        = MVURL::fileURLWithPath((MVTest::makeTemporaryDirectory("morvane-panel") / "p.plist").string());
    options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
    MVMainWindowController c(MVMakeApplicationCore(options), options);
    c.showWindowAndActivate();
    c.presenters().audioIntake.openAudioDocument();
    auto* dialog = c.window()->findChild<QFileDialog*>("openPanel");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    ASSERT_EQ(dialog->nameFilters().size(), 1);
    EXPECT_TRUE(dialog->nameFilters()[0].contains("*.wav"));
    EXPECT_TRUE(dialog->nameFilters()[0].contains("*.flac"));
    // Closes the dialog and runs what that queued while the controller still exists; it is a local
    // variable and goes at the end of the test.
    dialog->reject();
    MVDrainMainQueue();
}

// Destroys the controller with opens still under way. The second request overtakes the first, so
// an outdated and a current open may both be pending, and round 1 also goes through the orderly
// termination before the destruction.
TEST(MVMainWindowTransport, ShuttingDownDuringAnOpenIsClean)
{
    // The player's shutdown waits for its running open; the completion finds no controller.
    for (int round = 0; round < 3; ++round) {
        Fixture f({"ppp"});
        f.select(1);
        f.c().presenters().playback.playTrackAtIndex(round, 1, true);
        f.c().presenters().playback.playTrackAtIndex(2, 1, true);
        if (round == 1) {
            bool finished = false;
            // The completion comes later, so the queue has to run until it does. By then the
            // session names no playing track, even though a load with autoplay was on its way.
            f.c().prepareForTerminationWithCompletion([&] { finished = true; });
            EXPECT_TRUE(f.waitFor([&] { return finished; }));
            EXPECT_EQ(f.c().core().playbackSession().playingTrackIndex(), MVNotFound);
        }
        f.controller.reset();
        // Runs completions that were queued for the controller just destroyed. They have to notice
        // that it is gone.
        MVDrainMainQueue();
    }
}

TEST(MVMainWindowTransport, StoreFlushFailuresAreCollectedAtTheEnd)
{
    // The names and their order are both compared, so a store added to or removed from the shared
    // list has to be changed here too.
    const std::vector<MVNamedPersistentStoreFlusher> shared = MVSharedPersistentStoreFlushers();
    std::vector<std::string> names;
    for (const auto& flusher : shared) {
        names.push_back(flusher.name);
    }
    EXPECT_EQ(names,
        (std::vector<std::string>{
            "BPMAnalysisCache", "KeyAnalysisCache", "LoudnessAnalysisCache", "subtitle-associations"}));

    MVTest::appTestApplication();
    MVMainWindowControllerOptions options;
    options.playlistStoreURL
        = MVURL::fileURLWithPath((MVTest::makeTemporaryDirectory("morvane-flush") / "p.plist").string());
    options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    std::vector<std::string> order;
    // The first flusher fails and the second succeeds. Both names must be recorded, which shows
    // that one failing store does not keep the next from being saved, and that the error is kept
    // until the end.
    options.persistentStoreFlushers
        = std::vector<MVNamedPersistentStoreFlusher>{{"first",
                                                         [&]() -> std::optional<MVError> {
                                                             order.push_back("first");
                                                             return MVError("test", 1, "first failed");
                                                         }},
            {"second", [&]() -> std::optional<MVError> {
                 order.push_back("second");
                 return std::nullopt;
             }}};
    MVMainWindowController c(MVMakeApplicationCore(options), options);
    bool finished = false;
    // A failed flush must not hold up termination: the completion still arrives, and the error is
    // read from the controller afterwards.
    c.prepareForTerminationWithCompletion([&] { finished = true; });
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return finished; }, 5));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(c.terminationFlushErrors().size(), 1u);
    EXPECT_EQ(c.terminationFlushErrors()[0].localizedDescription, "first failed");
}

// Loads two tagged files whose items carry a plain name as their title. The tag of the first
// differs from that name and replaces it in the item, the table and the timeline; the tag of the
// second is identical.
TEST(MVMainWindowTransport, APlaceholderTitleGivesWayToTheFilesOwnTitle)
{
    if (!MVTest::haveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    Fixture f({"p"});
    MVMainWindowController& c = f.c();
    std::vector<MVPlaylistItemPtr> items;
    for (const char* name : {"tagged", "same"}) {
        const fs::path path = f.folder / (std::string(name) + ".wav");
        // FFmpeg makes a one-second tone and writes the title tag, which the fixture's own WAV
        // writer has no argument for.
        const MVTest::ProcessResult made = MVTest::runProcess(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-metadata",
                std::string("title=") + (name[0] == 't' ? "Real Title" : "same"), path.string()},
            {});
        ASSERT_EQ(made.exitCode, 0) << made.standardError;
        items.push_back(
            MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(path.string()), name, 0, true, std::nullopt));
    }
    const MVPlaylistPtr playlist = c.core().workingSet().playlistAtIndex(1);
    playlist->setItems(items);
    f.select(1);
    // Clears the pending save caused by setting up the list, so the request checked after the load
    // comes from the new title.
    ASSERT_TRUE(c.core().playlistPersistence()->flushPendingPlaylistPersistence() == std::nullopt);
    ASSERT_TRUE(f.load(0, 1));
    EXPECT_EQ(playlist->items()[0]->title(), std::optional<std::string>("Real Title"));
    EXPECT_EQ(
        MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackNameColumnIdentifier), "Real Title");
    EXPECT_EQ(c.presenters().timeline.nowPlayingTitleLabel()->text(), "Real Title");
    EXPECT_TRUE(c.core().playlistPersistence()->hasPendingPersistRequest());
    // A display name equal to the title changes nothing.
    const MVPlaylistItemPtr same = playlist->items()[1];
    ASSERT_TRUE(f.load(1, 1));
    EXPECT_EQ(playlist->items()[1]->title(), std::optional<std::string>("same"));
}

// Follows the play/pause command through its cases: nothing loaded, playing, paused, pressed twice
// quickly, and unloaded with a row selected. Only the cases with nothing loaded go through settle,
// as those have to start a load.
TEST(MVMainWindowTransport, PlayPauseStartsTheSelectionWhenNothingIsLoaded)
{
    Fixture f({"xpp"});
    MVMainWindowController& c = f.c();
    f.select(1);
    MVAudioPlayer& player = *c.player();
    // Nothing loaded, nothing selected: the first playable track.
    ASSERT_TRUE(f.settle([&] { c.presenters().playback.togglePlayback(); }));
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 1);
    ASSERT_TRUE(f.waitFor([&] { return player.state() == MVAudioPlayerStatePlaying; }));
    c.presenters().playback.togglePlayback();
    ASSERT_TRUE(f.waitFor([&] { return player.state() == MVAudioPlayerStatePaused; }));
    c.presenters().playback.togglePlayback();
    ASSERT_TRUE(f.waitFor([&] { return player.state() == MVAudioPlayerStatePlaying; }));
    // Two presses in quick succession: paused, then playing again.
    c.presenters().playback.togglePlayback();
    c.presenters().playback.togglePlayback();
    ASSERT_TRUE(MVTest::waitForQuietQueues()); // both presses have reached the player
    EXPECT_EQ(player.state(), MVAudioPlayerStatePlaying);

    // The settings window's questions are the player's answers.
    EXPECT_EQ(c.core().currentAudioPlayerState(), player.state());
    EXPECT_EQ(c.core().currentMultichannelMatrixContext(), player.currentMultichannelMatrixContext());
    EXPECT_EQ(c.core().currentPlaybackOutputDeviceSnapshot(), player.currentPlaybackOutputDeviceSnapshot());
    EXPECT_EQ(c.core().currentMultichannelSourceMeterLevelsByRoleKey().size(),
        player.currentSourceChannelMeterLevelsByRoleKey().size());

    // Unloaded, with a selected row: that row's track.
    player.unload();
    // The session learns of the unload through the main queue, so the selected row is tried only
    // after the playing track has been cleared.
    ASSERT_TRUE(f.waitFor([&] { return c.core().playbackSession().playingTrackIndex() == MVNotFound; }));
    EXPECT_EQ(c.core().currentMultichannelMatrixContext(), nullptr);
    c.presenters().selection.applyProgrammaticTrackSelectionRow(2, MVNotFound, 1);
    ASSERT_TRUE(f.settle([&] { c.presenters().playback.togglePlayback(); }));
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 2);

    // A pending immediate playback is cleared when its load ends, failed or not.
    MVTest::pendAt(c, 1, 0);
    c.presenters().playback.playTrackAtIndex(0, 1, true);
    ASSERT_TRUE(f.waitFor([&] { return c.core().playbackSession().pendingImmediateTrackIndex() == MVNotFound; }));
    EXPECT_EQ(f.alerts.size(), 1u);
    MVTest::pendAt(c, 1, 1);
    ASSERT_TRUE(f.load(1, 1, true));
    EXPECT_EQ(c.core().playbackSession().pendingImmediatePlaylistIndex(), MVNotFound);
}

// Each item stores a path that does not exist along with a descriptor of the real file. Loading
// has to find the file through the descriptor, write the found path back into the item and ask for
// a save, whether or not the file can then be played.
TEST(MVMainWindowTransport, AnItemFoundAtANewPlaceIsRepairedAndSaved)
{
    Fixture f({"p"});
    MVMainWindowController& c = f.c();
    // Items whose stored path is gone but whose location descriptor finds the file.
    std::vector<MVPlaylistItemPtr> items;
    for (const char* name : {"moved", "broken"}) {
        // One real file is playable and the other holds only text. Both items are marked playable,
        // so the second one fails at the open and not before.
        const std::string real = name[0] == 'm' ? f.wav(name, 0.5) : f.garbage(name);
        const std::optional<MVFileLocationDescriptor> descriptor
            = MVFileLocationDescriptorForFileURL(MVURL::fileURLWithPath(real));
        MVPlaylistItemArguments arguments;
        arguments.originalURL = MVURL::fileURLWithPath("/gone/before/" + std::string(name) + ".wav");
        arguments.originalLocationDescriptor = descriptor;
        arguments.title = std::string(name);
        arguments.playable = true;
        const MVPlaylistItemPtr item = MVPlaylistItem::create(arguments);
        // Finding a file by descriptor depends on the file system. Where it does not work the test
        // is skipped, before the playlist has been touched.
        if (!descriptor || item->resolvedFileURL() != MVURL::fileURLWithPath(real)) {
            GTEST_SKIP() << "this file system gives no location descriptor that finds a moved file";
        }
        items.push_back(item);
    }
    const MVPlaylistPtr playlist = c.core().workingSet().playlistAtIndex(1);
    playlist->setItems(items);
    f.select(1);
    ASSERT_TRUE(c.core().playlistPersistence()->flushPendingPlaylistPersistence() == std::nullopt);

    ASSERT_TRUE(f.load(0, 1));
    EXPECT_EQ(playlist->items()[0]->originalURL()->path(), (f.folder / "moved.wav").string());
    EXPECT_TRUE(c.core().playlistPersistence()->hasPendingPersistRequest());
    // Flushes the first repair, so the save checked at the end belongs to the second item.
    ASSERT_TRUE(c.core().playlistPersistence()->flushPendingPlaylistPersistence() == std::nullopt);

    // On failure too: repaired at once, saved when the open answers.
    c.presenters().playback.playTrackAtIndex(1, 1, false);
    // Checked directly after the call, without running the queue: the path is repaired as part of
    // the request and does not wait for the open's result.
    EXPECT_EQ(playlist->items()[1]->originalURL()->path(), (f.folder / "broken.wav").string());
    ASSERT_TRUE(f.waitFor([&] { return !f.alerts.empty(); }));
    // The save is asked for; on a slow machine its short delay may already have run it.
    const auto storedPath = [&] {
        MVError error;
        for (const MVPlaylistPtr& stored :
            MVPlaylistStore(MVURL::fileURLWithPath((f.folder / "playlists.plist").string())).loadPlaylists(&error)) {
            if (stored->playlistID() == playlist->playlistID() && stored->items().size() > 1) {
                return stored->items()[1]->originalURL()->path();
            }
        }
        return std::string();
    };
    EXPECT_TRUE(c.core().playlistPersistence()->hasPendingPersistRequest()
        || storedPath() == (f.folder / "broken.wav").string());
}

// Builds its own controller, because the fixture offers no way to pass a decoder factory. Covers
// the two messages the interface supplies itself: one for a failure that brings no text, one for
// an import with nothing usable.
TEST(MVMainWindowTransport, AFailureWithoutTextShowsTheGenericMessage)
{
    MVTest::appTestApplication();
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-silent-failure");
    const fs::path file = folder / "a.wav";
    // A valid half second of sound, 4000 samples at 8000 per second. The file passes the import
    // check, so the failure comes from the decoder alone.
    MVTest::writeWavFile(file, std::vector<float>(4000, 0.1f), 1, 8000, false);
    MVMainWindowControllerOptions options;
    options.playlistStoreURL = MVURL::fileURLWithPath((folder / "p.plist").string());
    options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    // A decoder that refuses without saying why.
    options.playerConfiguration.decoderFactory = [](const MVURL&, std::shared_ptr<const MVAudioDecodeContract>)
        -> MVResult<std::unique_ptr<MVAudioPlayerDecoder>> { return MVError("test", 1, ""); };
    options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
    std::vector<std::string> alerts;
    options.alertPresenter = [&](const std::string& title, const std::string&) { alerts.push_back(title); };
    MVMainWindowController c(MVMakeApplicationCore(options), options);
    c.showWindowAndActivate();
    c.presenters().audioIntake.appendExternalAudioURLsToTemporaryPlaylist(
        {MVURL::fileURLWithPath(file.string())}, true, 0);
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return !alerts.empty(); }, 5));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Unable to play this audio file.");
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), MVNotFound);
    // Nothing importable at all.
    c.presenters().audioIntake.appendExternalAudioURLsToTemporaryPlaylist(
        {MVURL::fileURLWithPath((folder / "notes.txt").string())}, true, 0);
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return alerts.size() == 2; }, 5));
    EXPECT_EQ(alerts[1], "No importable audio files were detected.");
}

// FFmpeg's English text never stands alone in the interface: the sheet says our sentence in the
// interface language, FFmpeg's reason follows in that language's parentheses.
TEST(MVMainWindowTransport, AFileFFmpegRefusesReadsInTheInterfaceLanguageWithFFmpegsTextAsItsDetail)
{
    // The expected text takes FFmpeg's wording from the library at run time, so the test holds no
    // copy that could differ from the linked one.
    char reason[64] = {};
    av_strerror(AVERROR_INVALIDDATA, reason, sizeof(reason));
    // German puts the reason in ordinary parentheses after a space, Japanese in full-width ones
    // without a space. Both sentences have to match exactly.
    const struct {
        MVAppLanguage language;
        std::string expected;
    } cases[] = {
        {MVAppLanguageGerman, "FFmpeg konnte diese Datei nicht öffnen. (" + std::string(reason) + ")"},
        {MVAppLanguageJapanese, "FFmpeg でこのファイルを開けませんでした。（" + std::string(reason) + "）"},
    };
    for (const auto& c : cases) {
        Fixture f({"x"});
        // Has to follow the fixture, whose constructor sets English. The open comes after it, so
        // the error text is made in the language under test.
        MVSetStoredAppLanguage(c.language);
        f.c().presenters().playback.playTrackAtIndex(0, 1, true);
        ASSERT_TRUE(f.waitFor([&] { return !f.alerts.empty(); }));
        EXPECT_EQ(f.alerts[0], c.expected);
    }
    // The stored language outlasts the fixtures, so without this the last case would leave
    // Japanese set for whatever runs next.
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

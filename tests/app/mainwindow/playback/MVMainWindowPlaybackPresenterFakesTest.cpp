// The playback presenter on its own, with a fake window, a real working set and session and a
// player on the null sound device: what play and pause start with nothing loaded, what a file
// that will not open shows, that only the latest of quick loads lands, how previous and next
// follow the playlist's mode and the queue, and that a boost stays with its track.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>

#include "app/mainwindow/MVMainWindowPlaybackFakes.h"

using MVTest::PlaybackScene;

TEST(MVMainWindowPlaybackPresenterFakes, PlayWithNothingLoadedStartsTheActiveRowElseTheFirstPlayableTrack)
{
    struct Case {
        const char* name;
        int64_t activeRow;
        bool ending;
        int64_t played; // not-found: nothing loads
    };
    const Case cases[] = {
        {"the active row", 3, false, 3},
        {"no active row: the first playable track", MVNotFound, false, 1},
        {"termination began", 3, true, MVNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackScene scene({"-pppp"});
        scene.host.currentRow = c.activeRow;
        if (c.ending) {
            scene.host.termination.beginPreparing();
        }
        const bool loaded = scene.settle([&] { scene.playback.togglePlayback(); });
        if (c.played == MVNotFound) {
            EXPECT_FALSE(loaded);
            EXPECT_TRUE(scene.host.loaded.empty());
            EXPECT_FALSE(scene.player->currentURL());
            continue;
        }
        ASSERT_TRUE(loaded);
        // The window shows the track, selects its row and the player plays it.
        ASSERT_EQ(scene.host.loaded.size(), 1u);
        EXPECT_EQ(scene.host.loaded[0], scene.item(c.played));
        EXPECT_EQ(scene.host.selectedTracks, std::vector<int64_t>{c.played});
        EXPECT_EQ(scene.session.playingItem(), scene.item(c.played));
        EXPECT_EQ(scene.player->state(), MVAudioPlayerStatePlaying);
        EXPECT_TRUE(scene.host.errors.empty());

        // Again: a pause, off this thread, that keeps the track.
        scene.playback.togglePlayback();
        EXPECT_TRUE(scene.waitFor([&] { return scene.player->state() == MVAudioPlayerStatePaused; }));
        EXPECT_EQ(scene.host.loaded.size(), 1u);
    }
}

// A row's activation that cannot play tells the user once and leaves nothing half loaded.
TEST(MVMainWindowPlaybackPresenterFakes, AFileThatWillNotOpenShowsOneErrorAndLoadsNothing)
{
    PlaybackScene scene({"px"});
    QSignalSpy failed(&scene.playback, &MVMainWindowPlaybackPresenter::immediatePlaybackDidFail);
    scene.session.setPendingImmediate(scene.item(1), "list0");
    const uint64_t before = scene.playback.loadGeneration();
    scene.playback.playTrackAtIndex(1, 1, true);
    ASSERT_TRUE(scene.waitFor([&] { return !scene.host.errors.empty() && failed.count() == 1; }));
    EXPECT_EQ(scene.playback.loadGeneration(), before + 1);
    EXPECT_EQ(scene.host.errors.size(), 1u);
    // Our sentence first, FFmpeg's reason only as its detail.
    EXPECT_EQ(scene.host.errors[0].rfind("FFmpeg could not open this file. (", 0), 0u) << scene.host.errors[0];
    EXPECT_TRUE(scene.host.loaded.empty());
    EXPECT_TRUE(scene.host.selectedTracks.empty());
    EXPECT_EQ(scene.session.playingItem(), nullptr);
    EXPECT_EQ(scene.session.pendingImmediateTrackIndex(), MVNotFound);
    EXPECT_NE(scene.player->state(), MVAudioPlayerStatePlaying);
}

// Quick skipping: the earlier open completes after the later one was asked for, and changes
// nothing the window shows.
TEST(MVMainWindowPlaybackPresenterFakes, OnlyTheLatestOfQuickLoadsLands)
{
    PlaybackScene scene({"pppp"});
    QSignalSpy shownRows(&scene.playback, &MVMainWindowPlaybackPresenter::loadedTrackRowSelected);
    std::vector<bool> answers;
    scene.playback.loadTrackAtIndexAsync(
        0, 1, true, true, [&](bool ok, const std::optional<MVError>&) { answers.push_back(ok); });
    scene.playback.loadTrackAtIndexAsync(
        2, 1, true, true, [&](bool ok, const std::optional<MVError>&) { answers.push_back(ok); });
    ASSERT_TRUE(scene.waitFor([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    ASSERT_EQ(scene.host.loaded.size(), 1u);
    EXPECT_EQ(scene.host.loaded[0], scene.item(2));
    EXPECT_EQ(scene.host.selectedTracks, std::vector<int64_t>{2});
    // The table is asked to show the row of the track that landed, once.
    ASSERT_EQ(shownRows.count(), 1);
    EXPECT_EQ(shownRows.front().at(0).toLongLong(), 2);
    EXPECT_EQ(scene.session.playingTrackIndex(), 2);
    EXPECT_EQ(scene.player->currentURL(), scene.item(2)->fileURL());
    EXPECT_TRUE(scene.host.errors.empty());
}

TEST(MVMainWindowPlaybackPresenterFakes, PreviousAndNextFollowTheModeAndTheQueueComesFirst)
{
    enum class Step { Previous, Next, Finished };
    struct Case {
        const char* name;
        MVPlaylistPlaybackMode mode;
        int64_t playing;
        int64_t queued; // not-found: none
        Step step;
        int64_t expected; // not-found: nothing more plays
    };
    // Track 2 is marked unplayable and is always stepped over.
    const Case cases[] = {
        {"next wraps to the first", MVPlaylistPlaybackModeSequential, 4, MVNotFound, Step::Next, 0},
        {"previous wraps to the last", MVPlaylistPlaybackModeSequential, 0, MVNotFound, Step::Previous, 4},
        {"next steps over an unplayable track", MVPlaylistPlaybackModeSequential, 1, MVNotFound, Step::Next, 3},
        {"repeat one plays the track again", MVPlaylistPlaybackModeRepeatOne, 3, MVNotFound, Step::Finished, 3},
        {"the queue before the order", MVPlaylistPlaybackModeSequential, 0, 4, Step::Next, 4},
        {"the queue even after play once", MVPlaylistPlaybackModePlayOnce, 0, 3, Step::Finished, 3},
        {"play once stops after the track", MVPlaylistPlaybackModePlayOnce, 0, MVNotFound, Step::Finished, MVNotFound},
        {"at the end of the track the next one", MVPlaylistPlaybackModeSequential, 3, MVNotFound, Step::Finished, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackScene scene({"pp-pp"}, 1.0, c.mode);
        ASSERT_TRUE(scene.load(c.playing));
        if (c.queued != MVNotFound) {
            scene.session.queue(scene.item(c.queued), "list0");
        }
        const size_t before = scene.host.loaded.size();
        bool continues = true;
        const bool loaded = scene.settle([&] {
            switch (c.step) {
            case Step::Previous:
                scene.playback.previousTrack();
                break;
            case Step::Next:
                scene.playback.nextTrack();
                break;
            case Step::Finished:
                continues = scene.playback.continueAfterFinishedTrack();
                break;
            }
        });
        if (c.expected == MVNotFound) {
            EXPECT_FALSE(loaded);
            EXPECT_FALSE(continues);
            EXPECT_EQ(scene.host.loaded.size(), before);
            EXPECT_EQ(scene.session.playingTrackIndex(), c.playing);
            continue;
        }
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(continues);
        EXPECT_EQ(scene.session.playingTrackIndex(), c.expected);
        ASSERT_EQ(scene.host.loaded.size(), before + 1);
        EXPECT_EQ(scene.host.loaded.back(), scene.item(c.expected));
        EXPECT_EQ(scene.session.queuedTrackIndex(), MVNotFound);
        EXPECT_EQ(scene.playback.latestLoadFollowsFinishedTrack(), c.step == Step::Finished);
    }
}

// The length the player learnt goes to the loaded track once. A track of the Temporary playlist,
// which is never stored, is replaced while the window's save hold is set, and the hold is let go
// after; a stored playlist's asks for its save.
TEST(MVMainWindowPlaybackPresenterFakes, ALearntLengthIsKeptWithItsTrackAndTheTemporaryPlaylistsAsksNoSave)
{
    const struct {
        const char* name;
        bool temporary;
    } cases[] = {{"a stored playlist", false}, {"the Temporary playlist", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackScene scene({"pp"}, 2.0);
        bool held = false;
        scene.playback.setPlaylistSaveHold(&held);
        int64_t playlist = 1;
        if (c.temporary) {
            playlist = scene.workingSet.temporaryPlaylistIndex();
            const MVPlaylistPtr temporary = scene.workingSet.playlistAtIndex(playlist);
            ASSERT_NE(temporary, nullptr);
            ASSERT_TRUE(scene.workingSet.insertItems(*temporary, 0,
                {MVPlaylistItem::createWithFileURL(
                    MVURL::fileURLWithPath(scene.wav("loose", 2.0)), "loose", 0, true, std::nullopt)}));
        }
        ASSERT_TRUE(scene.load(0, playlist));
        ASSERT_EQ(scene.item(0, playlist)->duration(), 0);
        std::vector<bool> heldAtChange;
        const MVPlaylistChangeSubscription changes
            = scene.workingSet.subscribe([&](const MVPlaylistChange&) { heldAtChange.push_back(held); });
        scene.playback.storeLoadedDurationIfNeeded();
        EXPECT_NEAR(scene.item(0, playlist)->duration(), 2.0, 0.01);
        EXPECT_EQ(heldAtChange, std::vector<bool>{c.temporary});
        EXPECT_FALSE(held);
        // Known now: nothing changes again.
        scene.playback.storeLoadedDurationIfNeeded();
        EXPECT_EQ(heldAtChange.size(), 1u);
    }
}

// A boost applied to one track is taken back before another one opens, not before the same.
TEST(MVMainWindowPlaybackPresenterFakes, ABoostStaysWithItsTrack)
{
    PlaybackScene scene({"ppp"});
    ASSERT_TRUE(scene.load(0));
    scene.player->setGainUnlocked(true, 6.0f);
    ASSERT_TRUE(scene.load(0));
    EXPECT_TRUE(scene.host.gainChanges.empty());
    ASSERT_TRUE(scene.load(1));
    EXPECT_EQ(scene.host.gainChanges, (std::vector<std::pair<bool, float>>{{true, 0.0f}}));
}

// The tuning fork's tone plays outside every playlist and stops on the second press; a missing
// tone file is said so.
TEST(MVMainWindowPlaybackPresenterFakes, TheReferenceTonePlaysDetachedAndStopsOnTheSecondPress)
{
    PlaybackScene scene({"pp"});
    scene.playback.setTuningForkAudioURLResolver([] { return std::optional<MVURL>(); });
    scene.playback.toggleTuningForkPlayback();
    EXPECT_EQ(scene.host.errors, std::vector<std::string>{"The bundled tuning fork audio file could not be found."});
    EXPECT_FALSE(scene.player->currentURL());

    ASSERT_TRUE(scene.load(1, 1, true));
    const MVURL tone = MVURL::fileURLWithPath(scene.wav("tone", 5.0));
    scene.playback.setTuningForkAudioURLResolver([tone] { return std::optional<MVURL>(tone); });
    scene.playback.toggleTuningForkPlayback();
    ASSERT_TRUE(scene.waitFor([&] { return scene.playback.isTuningForkPlaybackActive(); }));
    ASSERT_TRUE(scene.waitFor([&] { return scene.host.loaded.size() == 2; }));
    EXPECT_EQ(scene.host.loaded.back(), scene.session.detachedItem());
    EXPECT_EQ(scene.session.playingPlaylistIndex(), MVNotFound);
    EXPECT_EQ(scene.player->state(), MVAudioPlayerStatePlaying);

    scene.playback.toggleTuningForkPlayback();
    ASSERT_TRUE(scene.waitFor([&] { return scene.host.refreshes == 1; }));
    EXPECT_FALSE(scene.playback.isTuningForkPlaybackActive());
    EXPECT_NE(scene.player->state(), MVAudioPlayerStatePlaying);
    EXPECT_EQ(scene.host.errors.size(), 1u);
}

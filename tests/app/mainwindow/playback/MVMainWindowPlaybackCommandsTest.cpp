// The main window's transport commands and its reactions to the player, on the null audio
// device with generated WAV files.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <atomic>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVMainMenu.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "platform/MVNotificationCenter.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/MVSteppedInterfaceClock.h"

namespace fs = std::filesystem;
using Tracks = std::vector<std::string>;
using Lists = std::vector<Tracks>;

namespace {

// Writes generated WAV files and a playlist store to a new temporary folder, then opens a whole
// main window controller on that store with the null audio backend. Tests pick a stored list with
// selectPlaylist, load a track with load or go through the commands, and wait for the player's
// reports with waitFor. The controller puts the Temporary playlist first, so stored list 0 has
// index 1 in the session; load and selectPlaylist add that 1 themselves, while direct calls must
// count it.
struct Fixture {
    explicit Fixture(const std::vector<std::vector<std::string>>& lists = {}, double seconds = 1.0,
        const std::vector<std::vector<bool>>& playable = {})
    {
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-commands");
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        std::vector<MVPlaylistPtr> stored;
        for (size_t list = 0; list < lists.size(); ++list) {
            std::vector<MVPlaylistItemPtr> items;
            for (size_t i = 0; i < lists[list].size(); ++i) {
                const std::string& name = lists[list][i];
                // A list without an entry in playable has only playable tracks. An entry that
                // exists is indexed without a check, so it needs a flag for each track of its
                // list.
                const bool canPlay = list >= playable.size() || playable[list][i];
                items.push_back(MVPlaylistItem::createWithFileURL(
                    MVURL::fileURLWithPath(wav(name, seconds)), name, 0, canPlay, {}));
            }
            stored.push_back(std::make_shared<MVPlaylist>("list" + std::to_string(list), "List " + std::to_string(list),
                false, MVPlaylistPlaybackModeSequential, items));
        }
        // The store has to be on disk before the controller is made with its URL below, so that
        // the lists are there to be read.
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = clock;
        // Reports the player's shutdown as done at once, so closing does not wait for a real one.
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        // Keeps the message and ends the sheet at once, as nobody is there to dismiss it.
        options.errorSheetPresenter
            = [this](QWidget*, const std::string&, const std::string& text, std::function<void()> didEnd) {
                  errors.push_back(text);
                  didEnd();
              };
        controller = MVMakeMainWindowController(options);
    }
    ~Fixture()
    {
        // The controller goes first and the queue is drained after it, while the members its
        // callbacks use, such as errors, still exist.
        controller.reset();
        MVDrainMainQueue();
    }
    // Makes a mono file at 8000 samples a second, so 1.0 seconds is 8000 samples. A name already
    // used returns the existing file, whatever length is asked for this time.
    std::string wav(const std::string& name, double seconds)
    {
        const fs::path path = folder / (name + ".wav");
        if (!fs::exists(path)) {
            MVTest::writeWavFile(path, std::vector<float>(size_t(seconds * 8000), 0.2f), 1, 8000, false);
        }
        return path.string();
    }
    bool waitFor(const std::function<bool()>& predicate, int milliseconds = 5000)
    {
        return MVWaitForDrainingMainQueue(predicate, milliseconds);
    }
    MVMainWindowController& c() { return *controller; }
    MVAudioPlayer& player() { return *controller->player(); }
    // Loads a track of a stored list and waits until that load is applied. A refused request
    // leaves the generation as it was, and the two counters may already be equal then, so the wait
    // alone would report success; the comparison with the earlier generation rules that out.
    bool load(int64_t track, int64_t playlist)
    {
        const uint64_t before = c().presenters().playback.loadGeneration();
        c().presenters().playback.playTrackAtIndex(track, playlist + 1, false);
        return c().presenters().playback.loadGeneration() != before && waitFor([&] {
            return c().presenters().playback.lastAppliedLoadGeneration() == c().presenters().playback.loadGeneration();
        });
    }
    // Stored list `list` (the Temporary playlist comes first).
    void selectPlaylist(int64_t list)
    {
        const int64_t index = list + 1;
        c().presenters().selection.applyProgrammaticPlaylistSelectionIndexes(MVIndexSet{index}, index);
        c().presenters().selection.refreshSelections();
    }

    // Made by its initializer before the constructor's body runs, so it is ready to be handed to
    // the options there.
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    fs::path folder;
    std::unique_ptr<MVMainWindowController> controller;
    std::vector<std::string> errors;
};

} // namespace

// Commands

TEST(MVMainWindowPlaybackCommands, MuteRemembersAndRestoresTheVolume)
{
    // Unmuting looks for a volume in order: the last non-zero one, then the launch volume, then
    // full. The three parts below reach each in turn and give 0.5, 1.0 and 0.3.
    Fixture f;
    // The launch volume is the last one used (stored here, as an earlier test may have changed it).
    MVSetStoredRemembersLastVolume(true);
    ASSERT_TRUE(MVStoredRemembersLastVolume());
    f.c().presenters().controlPanel.applyVolumeGain(0.5);
    f.c().presenters().commands.performMenuAction(MVMenuAction::ToggleMute);
    EXPECT_FLOAT_EQ(f.player().volume(), 0.0f);
    EXPECT_FLOAT_EQ(f.c().presenters().controlPanel.volumeState().lastNonZeroVolumeBeforeMute, 0.5f);
    f.c().presenters().commands.performMenuAction(MVMenuAction::ToggleMute);
    EXPECT_FLOAT_EQ(f.player().volume(), 0.5f);
    EXPECT_FLOAT_EQ(MVResolvedLaunchVolumeGain(), 0.5f) << "the volume restored is the next launch's";

    // Silent, nothing remembered and a silent launch volume: full volume.
    f.c().presenters().controlPanel.applyVolumeGain(0);
    // The state is returned by reference, so this clears the live value and takes away the first
    // choice. Storing a last used volume of 0 next takes away the second, which leaves full
    // volume.
    f.c().presenters().controlPanel.volumeState().lastNonZeroVolumeBeforeMute = 0;
    MVStoreLastUsedVolumeGain(0);
    ASSERT_FLOAT_EQ(MVResolvedLaunchVolumeGain(), 0.0f);
    f.c().presenters().commands.performMenuAction(MVMenuAction::ToggleMute);
    EXPECT_FLOAT_EQ(f.player().volume(), 1.0f);

    // Silent and nothing remembered, with the last volume forgotten: the launch volume set.
    MVSetStoredRemembersLastVolume(false);
    // With the last volume no longer remembered, the launch volume comes from this percentage: 30
    // gives a gain of 0.3.
    MVSetStoredDefaultLaunchVolumePercent(30);
    f.c().presenters().controlPanel.applyVolumeGain(0);
    f.c().presenters().controlPanel.volumeState().lastNonZeroVolumeBeforeMute = 0;
    ASSERT_FLOAT_EQ(MVResolvedLaunchVolumeGain(), 0.3f);
    f.c().presenters().commands.performMenuAction(MVMenuAction::ToggleMute);
    EXPECT_FLOAT_EQ(f.player().volume(), 0.3f);
    // These preferences outlive the fixture, so later tests would start from them if they were not
    // put back.
    MVSetStoredRemembersLastVolume(true);
    MVSetStoredDefaultLaunchVolumePercent(100);

    // Out of range is clamped.
    f.c().presenters().controlPanel.applyVolumeGain(3);
    EXPECT_FLOAT_EQ(f.player().volume(), 1.0f);
}

TEST(MVMainWindowPlaybackCommands, LockedGainSliderSnapsBackAndUnlockStartsAtZero)
{
    Fixture f;
    auto* slider = new MVAccentSlider();
    std::unique_ptr<MVAccentSlider> owner(slider);
    slider->setDoubleRange(0, 20);
    // Puts the test's own slider, with a range of 0 to 20, where the control panel looks for its
    // gain slider. gainChanged is called by hand after each new value, in place of the slider's
    // own signal.
    f.c().presenters().controlPanel.controlPanelViews().gainSlider = slider;
    ASSERT_FALSE(f.player().isGainUnlocked());
    slider->setDoubleValue(12);
    f.c().presenters().controlPanel.gainChanged();
    // A refused change has to move the slider back as well, or it would show 12 while the player
    // stays at 0.
    EXPECT_EQ(slider->doubleValue(), 0);
    EXPECT_EQ(f.player().gainDB(), 0.0f);

    f.c().presenters().commands.performMenuAction(MVMenuAction::ToggleGainLock);
    EXPECT_TRUE(f.player().isGainUnlocked());
    // The 12 tried while locked must not come back when the gain is unlocked.
    EXPECT_EQ(f.player().gainDB(), 0.0f);
    slider->setDoubleValue(6.5);
    f.c().presenters().controlPanel.gainChanged();
    EXPECT_FLOAT_EQ(f.player().gainDB(), 6.5f);
    EXPECT_EQ(f.c().presenters().inlineEditors.formattedGainDecibelValueString(), "+6.5");
    f.c().presenters().commands.performMenuAction(MVMenuAction::ToggleGainLock);
    EXPECT_FALSE(f.player().isGainUnlocked());
    // Locking drops the 6.5 dB in use, and does not only block later changes.
    EXPECT_EQ(f.player().gainDB(), 0.0f);
}

TEST(MVMainWindowPlaybackCommands, PlaybackModeAndThemeCycles)
{
    Fixture f(Lists{Tracks{"a"}});
    f.selectPlaylist(0);
    const MVPlaylistPtr playlist = f.c().core().workingSet().selectedPlaylist();
    ASSERT_TRUE(playlist);
    // An out-of-range mode must lead back into the cycle: from 7 the command gives 3, and from 3
    // it wraps to 0.
    playlist->setPlaybackMode(7);
    f.c().presenters().commands.performMenuAction(MVMenuAction::CycleSelectedPlaylistPlaybackMode);
    EXPECT_EQ(playlist->playbackMode(), 3);
    // Changing the mode only asks for a save, which is still pending at this point.
    EXPECT_TRUE(f.c().core().playlistPersistence()->hasPendingPersistRequest());
    f.c().presenters().commands.performMenuAction(MVMenuAction::CycleSelectedPlaylistPlaybackMode);
    EXPECT_EQ(playlist->playbackMode(), 0);

    const int64_t stored = f.c().appearanceState().interfaceThemeMode;
    // Writes an unknown mode straight into the window's state. The cycle has to answer with 0 and
    // not go on counting from 9.
    f.c().appearanceState().interfaceThemeMode = 9;
    f.c().presenters().commands.performMenuAction(MVMenuAction::CycleAppearanceMode);
    EXPECT_EQ(f.c().appearanceState().interfaceThemeMode, 0);
    f.c().appearanceState().interfaceThemeMode = stored;
    f.c().presenters().commands.performMenuAction(MVMenuAction::CycleAppearanceMode);
    // The mode just before the stored one in a cycle of four: for 2 it is 1, and for 0 it is 3,
    // which tests the wrap. The next step therefore lands on the stored mode and leaves it as it
    // was found.
    f.c().appearanceState().interfaceThemeMode = (stored + 3) % 4;
    f.c().presenters().commands.performMenuAction(MVMenuAction::CycleAppearanceMode);
    EXPECT_EQ(f.c().appearanceState().interfaceThemeMode, stored);
}

TEST(MVMainWindowPlaybackCommands, ZunoModeFlipsAndReachesTheOverlay)
{
    Fixture f;
    std::vector<bool> applied;
    const MVZunoModeParticleView* overlay = f.c().chrome().zunoModeParticleView();
    f.c().toggleZUNOMode();
    // Read from the overlay itself and not from the appearance state, so the step from the window
    // to the view is covered too.
    applied.push_back(overlay->isZUNOModeEnabled());
    f.c().toggleZUNOMode();
    applied.push_back(overlay->isZUNOModeEnabled());
    EXPECT_EQ(applied, (std::vector<bool>{true, false}));
    EXPECT_FALSE(f.c().appearanceState().zunoModeEnabled);
}

TEST(MVMainWindowPlaybackCommands, PlayWithNothingLoadedStartsTheFirstPlayableTrack)
{
    Fixture f(Lists{Tracks{"u", "p", "q"}, Tracks{"x"}, Tracks{}}, 1.0, {{false, true, true}, {false}, {}});
    f.selectPlaylist(0);
    // With no current track, play has to choose one itself. It must pass over "u", which is marked
    // unplayable, and take "p" at index 1.
    f.c().presenters().selection.setCurrentTrackIndex(MVNotFound);
    f.c().presenters().playback.togglePlayback();
    ASSERT_TRUE(f.waitFor([&] {
        return f.c().presenters().playback.lastAppliedLoadGeneration() == f.c().presenters().playback.loadGeneration();
    }));
    EXPECT_EQ(f.c().core().playbackSession().playingTrackIndex(), 1);
    // Stored list 0, counted after the Temporary playlist.
    EXPECT_EQ(f.c().core().playbackSession().playingPlaylistIndex(), 1);

    // None playable, or empty: nothing.
    for (int64_t list : {1, 2}) {
        // A new window for each case, so nothing loaded earlier can affect it. List 1 holds only
        // an unplayable track and list 2 is empty.
        Fixture g(Lists{Tracks{"u"}, Tracks{"x"}, Tracks{}}, 1.0, {{false}, {false}, {}});
        g.selectPlaylist(list);
        const uint64_t before = g.c().presenters().playback.loadGeneration();
        g.c().presenters().playback.togglePlayback();
        // An unchanged generation means that no load was even requested, so there is nothing to
        // wait for.
        EXPECT_EQ(g.c().presenters().playback.loadGeneration(), before) << list;
    }
}

TEST(MVMainWindowPlaybackCommands, TuningForkMissingToggleAndNoAdvance)
{
    Fixture f(Lists{Tracks{"a", "b"}});
    f.selectPlaylist(0);
    // A program without its tone file.
    f.c().presenters().playback.setTuningForkAudioURLResolver([] { return std::optional<MVURL>(); });
    f.c().presenters().playback.toggleTuningForkPlayback();
    // The result is not checked, because the message may still be pending when the time is up; the
    // next check accepts either place.
    f.waitFor([&] { return !f.errors.empty(); }, 1000);
    // Shown as a sheet once the window can take one, else waiting for it.
    EXPECT_EQ(f.errors.empty() ? f.c().presenters().errorSheets.pendingErrorMessage().value_or("") : f.errors[0],
        "The bundled tuning fork audio file could not be found.");

    // Short enough to be played to its end without a seek.
    const std::string tone = f.wav("fork", 0.2);
    f.c().presenters().playback.setTuningForkAudioURLResolver([tone] { return MVURL::fileURLWithPath(tone); });
    f.c().presenters().playback.toggleTuningForkPlayback();
    ASSERT_TRUE(f.waitFor([&] { return f.player().state() == MVAudioPlayerStatePlaying; }));
    EXPECT_TRUE(f.c().presenters().playback.isTuningForkPlaybackActive());
    ASSERT_TRUE(f.c().core().playbackSession().detachedItem());
    EXPECT_EQ(f.c().core().playbackSession().detachedItem()->title(), "Tuning Fork");
    // The tone plays as a detached item that belongs to no playlist, so the session has no playing
    // playlist while it sounds.
    EXPECT_EQ(f.c().core().playbackSession().playingPlaylistIndex(), MVNotFound);

    f.c().presenters().playback.toggleTuningForkPlayback();
    ASSERT_TRUE(f.waitFor([&] { return f.player().state() == MVAudioPlayerStateLoaded; }));
    EXPECT_FALSE(f.c().presenters().playback.isTuningForkPlaybackActive());

    // Played to its end, the tone is never followed by a track of the selected playlist.
    const uint64_t generation = f.c().presenters().playback.loadGeneration();
    f.c().presenters().playback.toggleTuningForkPlayback();
    ASSERT_TRUE(f.waitFor([&] { return f.player().state() == MVAudioPlayerStateFinished; }));
    ASSERT_TRUE(MVTest::waitForQuietQueues()); // the end's report has run its course
    // Holds for two reasons: playing the stopped tone again uses the one still loaded, and its end
    // loads no other track.
    EXPECT_EQ(f.c().presenters().playback.loadGeneration(), generation);
    EXPECT_EQ(f.player().state(), MVAudioPlayerStateFinished);
}

TEST(MVMainWindowPlaybackCommands, SettingsCommandsReachTheOpenerUntilTermination)
{
    // Declared before the fixture, so it outlives the controller that is given a pointer to it.
    MVRecordingApplicationCommands application;
    Fixture f;
    f.c().presenters().commands.openSettingsWindow(); // no opener: nothing
    f.c().presenters().commands.setApplicationCommands(&application);
    f.c().presenters().commands.openSettingsWindow();
    f.c().presenters().commands.openMultichannelMatrixSettings();
    // The flag tells the two requests apart: false for the plain settings window, true for the
    // matrix settings.
    EXPECT_EQ(application.settingsRequests, (std::vector<bool>{false, true}));
    bool done = false;
    f.c().prepareForTerminationWithCompletion([&] { done = true; });
    f.waitFor([&] { return done; });
    f.c().presenters().commands.openSettingsWindow();
    f.c().presenters().playback.toggleTuningForkPlayback();
    // Two requests were recorded before termination, and the count must stay there although the
    // opener was never taken away by the test.
    EXPECT_EQ(application.settingsRequests.size(), 2u);
}

// Player reactions

TEST(MVMainWindowPlaybackReactions, PlayOnceFinishStaysFinishedWithFullElapsedTime)
{
    Fixture f(Lists{Tracks{"a", "b"}});
    f.selectPlaylist(0);
    f.c().core().workingSet().selectedPlaylist()->setPlaybackMode(MVPlaylistPlaybackModePlayOnce);
    ASSERT_TRUE(f.load(0, 0));
    // Taken after the load, so any later change would mean that "b" was loaded when "a" ended.
    const uint64_t generation = f.c().presenters().playback.loadGeneration();
    f.player().play();
    ASSERT_TRUE(f.waitFor([&] { return f.player().state() == MVAudioPlayerStateFinished; }));
    ASSERT_TRUE(MVTest::waitForQuietQueues()); // the end's report has run its course
    EXPECT_EQ(f.c().presenters().playback.loadGeneration(), generation);
    EXPECT_EQ(f.player().state(), MVAudioPlayerStateFinished);
    // The elapsed time must reach the whole duration, and neither fall back to 0 nor stay at the
    // last time shown before the end.
    EXPECT_DOUBLE_EQ(f.c().presenters().timeline.lastKnownPlaybackTime(), f.player().duration());
    EXPECT_EQ(f.c().core().playbackSession().playingTrackIndex(), 0);
}

TEST(MVMainWindowPlaybackReactions, QueuedTrackPlaysEvenInPlayOnceAndVanishedOneFallsBack)
{
    Fixture f(Lists{Tracks{"a", "b", "c"}});
    f.selectPlaylist(0);
    f.c().core().workingSet().selectedPlaylist()->setPlaybackMode(MVPlaylistPlaybackModePlayOnce);
    ASSERT_TRUE(f.load(0, 0));
    // Playlist 1 is stored list 0 here, because this call does not add the Temporary playlist
    // itself. Track 2 is "c", which neither play once nor the sequential order would start after
    // "a".
    MVTest::queueAt(f.c(), 1, 2);
    f.player().play();
    ASSERT_TRUE(f.waitFor([&] { return f.c().core().playbackSession().playingTrackIndex() == 2; }));
    // The queued track is used up when it starts, so it cannot play a second time.
    EXPECT_EQ(f.c().core().playbackSession().queuedTrackIndex(), MVNotFound);

    // A queued row past the end is cleared; the sequential advance follows.
    f.c().core().workingSet().selectedPlaylist()->setPlaybackMode(MVPlaylistPlaybackModeSequential);
    ASSERT_TRUE(f.load(0, 0));
    // Row 9 does not exist in a list of three, so the end of "a" must lead to "b" at index 1.
    MVTest::queueAt(f.c(), 1, 9);
    f.player().play();
    ASSERT_TRUE(f.waitFor([&] { return f.c().core().playbackSession().playingTrackIndex() == 1; }));
    EXPECT_EQ(f.c().core().playbackSession().queuedTrackIndex(), MVNotFound);
}

TEST(MVMainWindowPlaybackReactions, FailureClearsIdentityAndOtherPlayersVolumeIsIgnored)
{
    Fixture f(Lists{Tracks{"a"}});
    f.selectPlaylist(0);
    ASSERT_TRUE(f.load(0, 0));
    // Queued so that the failure below can be seen to clear the queue as well as the playing
    // track.
    MVTest::queueAt(f.c(), 1, 0);
    fs::remove(f.folder / "a.wav");
    // Opens the missing file on the player directly, past the playback presenter. The session can
    // learn of the failure only from the player's report, which is why the next line waits.
    ASSERT_FALSE(f.player().openURL(MVURL::fileURLWithPath((f.folder / "a.wav").string())));
    ASSERT_TRUE(f.waitFor([&] { return f.c().core().playbackSession().playingTrackIndex() == MVNotFound; }));
    EXPECT_EQ(f.c().core().playbackSession().queuedTrackIndex(), MVNotFound);
    EXPECT_EQ(f.c().presenters().timeline.lastKnownPlaybackTime(), 0.0);

    QSignalSpy refreshes(&f.c(), &MVMainWindowController::nowPlayingTitleDidRefresh);
    int other = 0;
    // The notification names another object as its sender, so this window must not refresh its
    // title for it.
    f.c().presenters().controlPanel.audioPlayerVolumeDidChange(
        MVNotification{MVAudioPlayerVolumeDidChangeNotification, &other, {}});
    EXPECT_EQ(refreshes.count(), 0);
}

// Video window command and persistence queue

TEST(MVMainWindowPlaybackReactions, VideoToggleNeedsAPictureAndPersistenceJobsNestInline)
{
    Fixture f(Lists{Tracks{"a"}});
    EXPECT_FALSE(f.c().presenters().video.canToggleVideoWindowVisibility());
    f.c().presenters().video.toggleVideoWindowVisibility();
    // A refused toggle must not create the video window's controller either.
    EXPECT_EQ(f.c().presenters().video.videoWindowController(), nullptr);
    ASSERT_TRUE(f.load(0, 0));
    EXPECT_FALSE(f.c().presenters().video.canToggleVideoWindowVisibility()); // audio only
    f.c().presenters().video.toggleVideoWindowVisibility();
    EXPECT_EQ(f.c().presenters().video.videoWindowController(), nullptr);

    std::vector<int> order;
    f.c().core().playlistPersistence()->performPlaylistPersistenceQueueSync([&] {
        order.push_back(1);
        // A synchronous job from inside a job runs at once instead of waiting on itself.
        f.c().core().playlistPersistence()->performPlaylistPersistenceQueueSync([&] { order.push_back(2); });
        order.push_back(3);
    });
    // Atomic because the job may run on another thread than the check.
    std::atomic<bool> done = false;
    f.c().core().playlistPersistence()->performPlaylistPersistenceQueueAsync([&] { done = true; });
    // An empty synchronous job returns only after the jobs queued before it, so done can be
    // checked without polling.
    f.c().core().playlistPersistence()->performPlaylistPersistenceQueueSync([] {});
    EXPECT_TRUE(done);
    // A null job must be accepted and do nothing.
    f.c().core().playlistPersistence()->performPlaylistPersistenceQueueSync(nullptr);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

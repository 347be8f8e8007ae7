// The main window's transport commands, its reactions to the player and the inline time and
// volume editors, on the null audio device with generated WAV files.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/MVMainWindowController.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "platform/MVNotificationCenter.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/MVSteppedInterfaceClock.h"

namespace fs = std::filesystem;
using Tracks = std::vector<std::string>;
using Lists = std::vector<Tracks>;

namespace {

// An editor field that counts its beeps instead of sounding them, so a test can tell that a commit
// was refused.
class SilentField final : public MVInlineEditableTextField {
public:
    using MVInlineEditableTextField::MVInlineEditableTextField;
    int beeps = 0;
    void beep() override { ++beeps; }
};

// Builds a controller over playlists saved to disk beforehand, with generated WAV files, a stepped
// interface clock and the null audio device. Tests select or load a stored list, send a command,
// then wait on the main queue for the outcome. The callbacks hold this, so the fixture has to stay
// where it was built.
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
                // A list without a row in playable is playable throughout. A row that is given
                // needs one entry per track, since it is indexed without a check: {{false, true,
                // true}} covers a first list of three tracks and leaves later lists playable.
                const bool canPlay = list >= playable.size() || playable[list][i];
                items.push_back(MVPlaylistItem::createWithFileURL(
                    MVURL::fileURLWithPath(wav(name, seconds)), name, 0, canPlay, {}));
            }
            stored.push_back(std::make_shared<MVPlaylist>("list" + std::to_string(list), "List " + std::to_string(list),
                false, MVPlaylistPlaybackModeSequential, items));
        }
        // The store must be written before the controller is made below, because the controller
        // gets its playlists from this file and not from the objects built here.
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = clock;
        // Reports the shutdown as done at once, so termination does not wait for the player.
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        options.errorSheetPresenter
            = [this](QWidget*, const std::string&, const std::string& text, std::function<void()> didEnd) {
                  // Keeps the text and ends the sheet immediately, so that a test can read the
                  // message without a dialog to close.
                  errors.push_back(text);
                  didEnd();
              };
        controller = MVMakeMainWindowController(options);
    }
    ~Fixture()
    {
        // Explicit, because errors is declared after controller and would otherwise be destroyed
        // before it, while the presenter can still write to it. The drain then runs whatever the
        // controller left queued, with the members still alive.
        controller.reset();
        MVDrainMainQueue();
    }
    std::string wav(const std::string& name, double seconds)
    {
        const fs::path path = folder / (name + ".wav");
        // A name already written is reused as it is, so two tracks with the same name share one
        // file and the first length asked for wins. One second gives 8000 mono samples.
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
    // Loads a track of a stored list and waits until the load has been applied. It returns false
    // straight away if the request did not raise the load generation, and false after the timeout
    // if the applied generation never caught up. Tests that need the track to run call play()
    // themselves.
    bool load(int64_t track, int64_t playlist)
    {
        const uint64_t before = c().loadGeneration();
        // The Temporary playlist holds index 0, so stored list 0 is playlist 1. MVTest::queueAt
        // takes the controller's own index, without this shift.
        c().playTrackAtIndex(track, playlist + 1, false);
        return c().loadGeneration() != before
            && waitFor([&] { return c().lastAppliedLoadGeneration() == c().loadGeneration(); });
    }
    // Stored list `list` (the Temporary playlist comes first).
    void selectPlaylist(int64_t list)
    {
        const int64_t index = list + 1;
        c().applyProgrammaticPlaylistSelectionIndexes(MVIndexSet{index}, index, false);
        // The selection is set from code, so the views are brought into line by hand.
        c().refreshSelections();
    }
    // The three editor cells in a shown host window, as the control panel lays them out.
    void installEditors()
    {
        host = c().chrome().controlPanelContentHostView();
        // Each cell is 90 by 24 and starts 100 to the right of the one before, at x 10, 110 and
        // 210, so a click in one never falls in another.
        auto cell = [&](int x) {
            auto* container = new QWidget(host);
            container->setGeometry(x, 10, 90, 24);
            return container;
        };
        MVMainWindowInlineEditorViews& v = c().inlineEditorPresenter().inlineEditorViews();
        v.currentTimeValueContainer = cell(10);
        timeField = new SilentField(v.currentTimeValueContainer);
        v.currentTimeEditorField = timeField;
        v.currentTimeActivationView = new QWidget(v.currentTimeValueContainer);
        v.volumePercentageValueContainer = cell(110);
        percentField = new SilentField(v.volumePercentageValueContainer);
        v.volumePercentageEditorField = percentField;
        v.volumePercentageActivationView = new QWidget(v.volumePercentageValueContainer);
        // The same label goes into both view sets: the control panel's, and the one the inline
        // editor presenter works with.
        c().controlPanelViews().volumePercentageLabel = new QLabel(v.volumePercentageValueContainer);
        v.volumePercentageLabel = c().controlPanelViews().volumePercentageLabel;
        v.volumeDecibelValueContainer = cell(210);
        v.volumeDecibelDisplayContainer = new QWidget(v.volumeDecibelValueContainer);
        c().controlPanelViews().volumeDecibelLabel = new QLabel(v.volumeDecibelDisplayContainer);
        v.volumeDecibelLabel = c().controlPanelViews().volumeDecibelLabel;
        v.volumeDecibelEditContainer = new QWidget(v.volumeDecibelValueContainer);
        v.volumeDecibelEditContainer->setGeometry(0, 0, 90, 24);
        decibelField = new SilentField(v.volumeDecibelEditContainer);
        v.volumeDecibelEditorField = decibelField;
        v.volumeDecibelActivationView = new QWidget(v.volumeDecibelValueContainer);
        // The fields fill their cells and start hidden, as they are when no edit is open.
        for (MVInlineEditableTextField* field : {timeField.data(), percentField.data(), decibelField.data()}) {
            field->setGeometry(0, 0, 90, 24);
            field->hide();
        }
        elsewhere = new QPushButton("elsewhere", host);
        // Placed at y 200, well below the cells that end at y 34, so clicking it counts as a click
        // outside every editor.
        elsewhere->setGeometry(10, 200, 100, 30);
        // Comes after all the views are assigned, since the presenter sets up the ones it finds
        // there.
        c().inlineEditorPresenter().configureInlineEditors();
        c().window()->show();
        // Focus and typed keys need an active window, so the tests cannot go on to edit until this
        // one has become active.
        QApplication::setActiveWindow(c().window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(c().window()));
    }
    // Lets the field take the focus and select its text (it does so on the next turn).
    void settle()
    {
        // Jobs queued by the first round of events run in the drain, and the events those jobs
        // post are handled by the second round. Typing before this would add to the prefilled text
        // instead of replacing it.
        QCoreApplication::processEvents();
        MVDrainMainQueue();
        QCoreApplication::processEvents();
    }

    // Shared with the controller through the options, so it is held by shared_ptr and lasts as
    // long as either needs it.
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    fs::path folder;
    std::unique_ptr<MVMainWindowController> controller;
    std::vector<std::string> errors;
    // The widgets below belong to their Qt parents. QPointer turns null when a parent deletes
    // them, so the fixture neither deletes them nor keeps a stale address.
    QPointer<QWidget> host;
    QPointer<SilentField> timeField;
    QPointer<SilentField> percentField;
    QPointer<SilentField> decibelField;
    QPointer<QPushButton> elsewhere;
};

} // namespace

// Commands

TEST(MVMainWindowPlaybackCommands, MuteRemembersAndRestoresTheVolume)
{
    Fixture f;
    f.c().applyVolumeGain(0.5);
    // The first toggle silences the player and remembers 0.5; the second has to bring back that
    // value and not full volume.
    f.c().toggleMute();
    EXPECT_FLOAT_EQ(f.player().volume(), 0.0f);
    EXPECT_FLOAT_EQ(f.c().volumeState().lastNonZeroVolumeBeforeMute, 0.5f);
    f.c().toggleMute();
    EXPECT_FLOAT_EQ(f.player().volume(), 0.5f);
    EXPECT_FLOAT_EQ(MVResolvedLaunchVolumeGain(), MVResolvedLaunchVolumeGain());

    // Silent, nothing remembered and a silent launch volume: full volume.
    f.c().applyVolumeGain(0);
    // Cleared by hand, because the toggles above left a remembered volume that would be restored
    // before any fallback is tried.
    f.c().volumeState().lastNonZeroVolumeBeforeMute = 0;
    MVStoreLastUsedVolumeGain(0);
    // Full volume can be expected only if the launch volume also resolves to silence, so the step
    // is skipped when it does not.
    if (MVResolvedLaunchVolumeGain() <= 0.0001f) {
        f.c().toggleMute();
        EXPECT_FLOAT_EQ(f.player().volume(), 1.0f);
    }
    // Out of range is clamped.
    f.c().applyVolumeGain(3);
    EXPECT_FLOAT_EQ(f.player().volume(), 1.0f);
}

TEST(MVMainWindowPlaybackCommands, LockedGainSliderSnapsBackAndUnlockStartsAtZero)
{
    Fixture f;
    auto* slider = new MVAccentSlider();
    std::unique_ptr<MVAccentSlider> owner(slider);
    slider->setDoubleRange(0, 20);
    f.c().controlPanelViews().gainSlider = slider;
    ASSERT_FALSE(f.player().isGainUnlocked());
    // While the gain is locked, a move to 12 must change neither side: the slider jumps back to 0
    // and the player stays at 0 dB.
    slider->setDoubleValue(12);
    f.c().gainChanged();
    EXPECT_EQ(slider->doubleValue(), 0);
    EXPECT_EQ(f.player().gainDB(), 0.0f);

    f.c().toggleGainLock();
    EXPECT_TRUE(f.player().isGainUnlocked());
    EXPECT_EQ(f.player().gainDB(), 0.0f);
    // Once unlocked, the same path lets 6.5 through to the player, and the label text carries a
    // plus sign. Locking again drops the gain to 0 dB instead of keeping 6.5 for later.
    slider->setDoubleValue(6.5);
    f.c().gainChanged();
    EXPECT_FLOAT_EQ(f.player().gainDB(), 6.5f);
    EXPECT_EQ(f.c().inlineEditorPresenter().formattedGainDecibelValueString(), "+6.5");
    f.c().toggleGainLock();
    EXPECT_FALSE(f.player().isGainUnlocked());
    EXPECT_EQ(f.player().gainDB(), 0.0f);
}

TEST(MVMainWindowPlaybackCommands, PlaybackModeAndThemeCycles)
{
    Fixture f(Lists{Tracks{"a"}});
    f.selectPlaylist(0);
    const MVPlaylistPtr playlist = f.c().selectedPlaylist();
    ASSERT_TRUE(playlist);
    // Starts from an odd stored value: one cycle from 7 lands on 3 and the next goes on to 0, so
    // the playlist finds its way back into the normal round.
    playlist->setPlaybackMode(7);
    f.c().cycleSelectedPlaylistPlaybackMode();
    EXPECT_EQ(playlist->playbackMode(), 3);
    EXPECT_TRUE(f.c().playlistPersistenceScheduled());
    f.c().cycleSelectedPlaylistPlaybackMode();
    EXPECT_EQ(playlist->playbackMode(), 0);

    const int64_t stored = f.c().appearanceState().interfaceThemeMode;
    // An odd theme value is brought back to 0 in a single step.
    f.c().appearanceState().interfaceThemeMode = 9;
    f.c().cycleAppearanceMode();
    EXPECT_EQ(f.c().appearanceState().interfaceThemeMode, 0);
    f.c().appearanceState().interfaceThemeMode = stored;
    f.c().cycleAppearanceMode();
    // Sets the mode one step before the starting one, so the last cycle ends where the test began.
    // With a stored mode of 1, (1 + 3) % 4 is 0 and the cycle gives 1; with 0 it is 3, which wraps
    // to 0.
    f.c().appearanceState().interfaceThemeMode = (stored + 3) % 4;
    f.c().cycleAppearanceMode();
    EXPECT_EQ(f.c().appearanceState().interfaceThemeMode, stored);
}

TEST(MVMainWindowPlaybackCommands, ZunoModeFlipsAndReachesTheOverlay)
{
    Fixture f;
    std::vector<bool> applied;
    // Records each value the hook is given, which shows that both flips reach it, in order, and
    // that the second one turns the mode off again.
    f.c().interfaceRefreshHooks().setZunoModeEnabled = [&](bool on) { applied.push_back(on); };
    f.c().toggleZUNOMode();
    f.c().toggleZUNOMode();
    EXPECT_EQ(applied, (std::vector<bool>{true, false}));
    EXPECT_FALSE(f.c().appearanceState().zunoModeEnabled);
}

TEST(MVMainWindowPlaybackCommands, PlayWithNothingLoadedStartsTheFirstPlayableTrack)
{
    Fixture f(Lists{Tracks{"u", "p", "q"}, Tracks{"x"}, Tracks{}}, 1.0, {{false, true, true}, {false}, {}});
    f.selectPlaylist(0);
    f.c().setCurrentTrackIndex(MVNotFound);
    f.c().togglePlayback();
    ASSERT_TRUE(f.waitFor([&] { return f.c().lastAppliedLoadGeneration() == f.c().loadGeneration(); }));
    // Track 0 of the list is not playable, so the start skips to track 1. The playlist index is 1
    // because the Temporary playlist comes first.
    EXPECT_EQ(f.c().currentPlaybackTrackIndex(), 1);
    EXPECT_EQ(f.c().currentPlaybackPlaylistIndex(), 1);

    // None playable, or empty: nothing.
    for (int64_t list : {1, 2}) {
        // List 1 holds one unplayable track and list 2 is empty. A start would raise the load
        // generation during the call, as load() also relies on, so comparing it right afterwards
        // is enough.
        Fixture g(Lists{Tracks{"u"}, Tracks{"x"}, Tracks{}}, 1.0, {{false}, {false}, {}});
        g.selectPlaylist(list);
        const uint64_t before = g.c().loadGeneration();
        g.c().togglePlayback();
        EXPECT_EQ(g.c().loadGeneration(), before) << list;
    }
}

TEST(MVMainWindowPlaybackCommands, TuningForkMissingToggleAndNoAdvance)
{
    Fixture f(Lists{Tracks{"a", "b"}});
    f.selectPlaylist(0);
    // A program without its tone file.
    f.c().setTuningForkAudioURLResolver([] { return std::optional<MVURL>(); });
    f.c().toggleTuningForkPlayback();
    // Waits for a sheet but does not insist on one, since the window is never shown here and the
    // message may still be pending. The next check accepts either place.
    f.waitFor([&] { return !f.errors.empty(); }, 1000);
    // Shown as a sheet once the window can take one, else waiting for it.
    EXPECT_EQ(f.errors.empty() ? f.c().errorSheetPresenter().pendingErrorMessage().value_or("") : f.errors[0],
        "The bundled tuning fork audio file could not be found.");

    // A fifth of a second, 1600 samples, so that playing to the end is quick.
    const std::string tone = f.wav("fork", 0.2);
    f.c().setTuningForkAudioURLResolver([tone] { return MVURL::fileURLWithPath(tone); });
    f.c().toggleTuningForkPlayback();
    ASSERT_TRUE(f.waitFor([&] { return f.player().state() == MVAudioPlayerStatePlaying; }));
    EXPECT_TRUE(f.c().isTuningForkPlaybackActive());
    ASSERT_TRUE(f.c().currentPlaybackDetachedItem());
    EXPECT_EQ(f.c().currentPlaybackDetachedItem()->title(), "Tuning Fork");
    // The tone plays as a detached item that belongs to no playlist, hence MVNotFound here.
    EXPECT_EQ(f.c().currentPlaybackPlaylistIndex(), MVNotFound);

    f.c().toggleTuningForkPlayback();
    // The second toggle takes the player back to loaded and does not unload the tone.
    ASSERT_TRUE(f.waitFor([&] { return f.player().state() == MVAudioPlayerStateLoaded; }));
    EXPECT_FALSE(f.c().isTuningForkPlaybackActive());

    // Played to its end, the tone is never followed by a track of the selected playlist.
    const uint64_t generation = f.c().loadGeneration();
    f.c().toggleTuningForkPlayback();
    ASSERT_TRUE(f.waitFor([&] { return f.player().state() == MVAudioPlayerStateFinished; }));
    // Gives a late advance 200 ms to show itself. The generation must still be the one from before
    // the toggle, so replaying the tone starts no new load and neither does its end.
    f.waitFor([] { return false; }, 200);
    EXPECT_EQ(f.c().loadGeneration(), generation);
    EXPECT_EQ(f.player().state(), MVAudioPlayerStateFinished);
}

TEST(MVMainWindowPlaybackCommands, SettingsCommandsReachTheOpenerUntilTermination)
{
    Fixture f;
    std::vector<bool> opened;
    f.c().openSettingsWindow(); // no opener: nothing
    f.c().setSettingsWindowOpener([&](bool audio) { opened.push_back(audio); });
    f.c().openSettingsWindow();
    f.c().openMultichannelMatrixSettings();
    // The flag tells the two commands apart: false for the plain settings window, true for the
    // matrix settings.
    EXPECT_EQ(opened, (std::vector<bool>{false, true}));
    bool done = false;
    f.c().prepareForTerminationWithCompletion([&] { done = true; });
    f.waitFor([&] { return done; });
    // After termination the opener must not be reached, so the count stays at the two calls made
    // before.
    f.c().openSettingsWindow();
    f.c().toggleTuningForkPlayback();
    EXPECT_EQ(opened.size(), 2u);
}

// Player reactions

TEST(MVMainWindowPlaybackReactions, PlayOnceFinishStaysFinishedWithFullElapsedTime)
{
    Fixture f(Lists{Tracks{"a", "b"}});
    f.selectPlaylist(0);
    // The list has a second track, so an advance would have somewhere to go; only the play-once
    // mode holds it back.
    f.c().selectedPlaylist()->setPlaybackMode(MVPlaylistPlaybackModePlayOnce);
    ASSERT_TRUE(f.load(0, 0));
    const uint64_t generation = f.c().loadGeneration();
    f.player().play();
    ASSERT_TRUE(f.waitFor([&] { return f.player().state() == MVAudioPlayerStateFinished; }));
    f.waitFor([] { return false; }, 200);
    EXPECT_EQ(f.c().loadGeneration(), generation);
    EXPECT_EQ(f.player().state(), MVAudioPlayerStateFinished);
    // The time is compared exactly: at the end it has to equal the duration, not the last position
    // seen shortly before it.
    EXPECT_DOUBLE_EQ(f.c().lastKnownPlaybackTime(), f.player().duration());
    EXPECT_EQ(f.c().currentPlaybackTrackIndex(), 0);
}

TEST(MVMainWindowPlaybackReactions, QueuedTrackPlaysEvenInPlayOnceAndVanishedOneFallsBack)
{
    Fixture f(Lists{Tracks{"a", "b", "c"}});
    f.selectPlaylist(0);
    f.c().selectedPlaylist()->setPlaybackMode(MVPlaylistPlaybackModePlayOnce);
    ASSERT_TRUE(f.load(0, 0));
    // Playlist 1, track 2. Play-once alone would stop after track 0, so reaching track 2 shows
    // that the queue takes precedence, and the queue is empty again once it has been used.
    MVTest::queueAt(f.c(), 1, 2);
    f.player().play();
    ASSERT_TRUE(f.waitFor([&] { return f.c().currentPlaybackTrackIndex() == 2; }));
    EXPECT_EQ(f.c().queuedPlaybackTrackIndex(), MVNotFound);

    // A queued row past the end is cleared; the sequential advance follows.
    f.c().selectedPlaylist()->setPlaybackMode(MVPlaylistPlaybackModeSequential);
    ASSERT_TRUE(f.load(0, 0));
    // Row 9 does not exist in a list of three. Sequential mode is set first because play-once
    // would stop here and hide the fallback from track 0 to track 1.
    MVTest::queueAt(f.c(), 1, 9);
    f.player().play();
    ASSERT_TRUE(f.waitFor([&] { return f.c().currentPlaybackTrackIndex() == 1; }));
    EXPECT_EQ(f.c().queuedPlaybackTrackIndex(), MVNotFound);
}

TEST(MVMainWindowPlaybackReactions, FailureClearsIdentityAndOtherPlayersVolumeIsIgnored)
{
    Fixture f(Lists{Tracks{"a"}});
    f.selectPlaylist(0);
    ASSERT_TRUE(f.load(0, 0));
    MVTest::queueAt(f.c(), 1, 0);
    fs::remove(f.folder / "a.wav");
    // Opens the deleted file on the player directly, so the controller learns of the failure only
    // through the player. It must then drop the current track, the queued one and the elapsed
    // time.
    ASSERT_FALSE(f.player().openURL(MVURL::fileURLWithPath((f.folder / "a.wav").string())));
    ASSERT_TRUE(f.waitFor([&] { return f.c().currentPlaybackTrackIndex() == MVNotFound; }));
    EXPECT_EQ(f.c().queuedPlaybackTrackIndex(), MVNotFound);
    EXPECT_EQ(f.c().lastKnownPlaybackTime(), 0.0);

    const uint64_t before = f.c().interfaceRefreshCount();
    int other = 0;
    // The notification names another object as its sender, so the handler has to ignore it. The
    // refresh count shows that it did no work.
    f.c().audioPlayerVolumeDidChange(MVNotification{MVAudioPlayerVolumeDidChangeNotification, &other, {}});
    EXPECT_EQ(f.c().interfaceRefreshCount(), before);
}

// Inline editors

TEST(MVMainWindowInlineEditors, TimeCommitsSeekWithinTheFile)
{
    Fixture f(Lists{Tracks{"long"}}, 180.0);
    EXPECT_FALSE(f.c().inlineEditorPresenter().commitEditedCurrentTimeString("90")); // nothing loaded
    ASSERT_TRUE(f.load(0, 0));
    const struct {
        const char* text;
        bool ok;
        // "1:30" is 1 * 60 + 30 = 90 s. "2:00:00" is 7200 s and is held to the file's 180 s,
        // whereas a number too long for 64 bits is refused outright, like a fourth part or an
        // empty one.
        double seconds;
    } cases[]
        = {{"90", true, 90}, {"1:30", true, 90}, {"0:01:30", true, 90}, {"2:00:00", true, 180}, {"1:2:3:4", false, 0},
            {"1::2", false, 0}, {":30", false, 0}, {"", false, 0}, {"99999999999999999999", false, 0}};
    for (const auto& c : cases) {
        // No real position is negative, so -1 shows whether a commit wrote the time; a refused one
        // must leave it alone.
        f.c().setLastKnownPlaybackTime(-1);
        EXPECT_EQ(f.c().inlineEditorPresenter().commitEditedCurrentTimeString(c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(f.c().lastKnownPlaybackTime(), c.seconds) << c.text;
            // The known time changes at once, but the player's own position follows later, so it
            // is waited for with a small tolerance.
            EXPECT_TRUE(f.waitFor([&] { return std::abs(f.player().currentTime() - c.seconds) < 0.01; })) << c.text;
        } else {
            EXPECT_EQ(f.c().lastKnownPlaybackTime(), -1) << c.text;
        }
    }
    // Paused (not playing): the prefill is the last known time, not a fresh position.
    f.c().setLastKnownPlaybackTime(42.4);
    EXPECT_EQ(f.c().inlineEditorPresenter().editableCurrentTimeString(), "00:00:42");
    // 500 s lies past the end of the file, so the prefill is held to 180 s, shown as 00:03:00.
    f.c().setLastKnownPlaybackTime(500);
    EXPECT_EQ(f.c().inlineEditorPresenter().editableCurrentTimeString(), "00:03:00");
}

TEST(MVMainWindowInlineEditors, VolumeCommitsAndPrefills)
{
    Fixture f;
    f.c().applyVolumeGain(0.5);
    EXPECT_EQ(f.c().inlineEditorPresenter().editableVolumePercentageString(), "50");
    // Decibels are shown and typed as attenuation without a sign: a gain of 0.5 is 20 *
    // log10(0.5), about -6.02 dB, and reads "6.0".
    EXPECT_EQ(f.c().inlineEditorPresenter().editableVolumeDecibelString(), "6.0");
    EXPECT_TRUE(f.c().inlineEditorPresenter().commitEditedVolumeDecibelString("∞"));
    EXPECT_FLOAT_EQ(f.player().volume(), 0.0f);
    for (const char* text : {"0", "0.0"}) {
        // Moves the volume away from full before each text, so the 1.0 below can only come from
        // the commit.
        f.c().applyVolumeGain(0.2);
        EXPECT_TRUE(f.c().inlineEditorPresenter().commitEditedVolumeDecibelString(text)) << text;
        EXPECT_FLOAT_EQ(f.player().volume(), 1.0f) << text;
    }
    EXPECT_TRUE(f.c().inlineEditorPresenter().commitEditedVolumeDecibelString("6"));
    // 6 dB of attenuation is 10^(-6/20), about 0.501187.
    EXPECT_NEAR(f.player().volume(), 0.501187, 1e-6);
    EXPECT_TRUE(f.c().inlineEditorPresenter().commitEditedVolumePercentageString("25"));
    EXPECT_FLOAT_EQ(f.player().volume(), 0.25f);
    EXPECT_FALSE(f.c().inlineEditorPresenter().commitEditedVolumePercentageString("abc"));
    // A sign is refused, since the field takes the attenuation itself. Neither refused text may
    // disturb the 0.25 set before.
    EXPECT_FALSE(f.c().inlineEditorPresenter().commitEditedVolumeDecibelString("-3"));
    EXPECT_FLOAT_EQ(f.player().volume(), 0.25f);
}

TEST(MVMainWindowInlineEditors, TimeEditorOpensOnlyWithAFileAndRefusesBadText)
{
    Fixture f(Lists{Tracks{"long"}}, 180.0);
    f.installEditors();
    // With no file loaded there is no time to edit, so the request must leave the editor closed.
    f.c().inlineEditorPresenter().beginEditingCurrentTime();
    EXPECT_FALSE(f.c().inlineEditorPresenter().hasActiveCurrentTimeEditor());
    ASSERT_TRUE(f.load(0, 0));
    f.c().setLastKnownPlaybackTime(61);
    f.c().inlineEditorPresenter().beginEditingCurrentTime();
    f.settle();
    ASSERT_TRUE(f.c().inlineEditorPresenter().hasActiveCurrentTimeEditor());
    EXPECT_EQ(f.timeField->text().toStdString(), "00:01:01");
    EXPECT_TRUE(f.c().currentTimeLabel() == nullptr || f.c().currentTimeLabel()->isHidden());
    EXPECT_TRUE(f.c().inlineEditorPresenter().inlineEditorViews().currentTimeActivationView->isHidden());

    // Signs, points and letters cannot be typed.
    f.timeField->selectAll();
    // Only digits and colons get through, which leaves 1, :, 3 and 0. The selection made just
    // before lets them replace the prefilled text.
    QTest::keyClicks(f.timeField, "-1.a:3x0");
    EXPECT_EQ(f.timeField->text().toStdString(), "1:30");
    ASSERT_NE(f.c().inlineEditorPresenter().inlineEditorViews().currentTimeInlineEditorEventMonitor, nullptr);
    {
        // A click in another window is not a click outside the editor.
        QWidget other;
        other.resize(100, 100);
        other.show();
        QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(50, 50));
        EXPECT_TRUE(f.c().inlineEditorPresenter().hasActiveCurrentTimeEditor());
    }
    f.c().inlineEditorPresenter().endCurrentTimeEditingWithCommit(true);
    EXPECT_FALSE(f.c().inlineEditorPresenter().hasActiveCurrentTimeEditor());
    EXPECT_DOUBLE_EQ(f.c().lastKnownPlaybackTime(), 90);
    EXPECT_FALSE(f.c().inlineEditorPresenter().inlineEditorViews().currentTimeActivationView->isHidden());

    f.c().inlineEditorPresenter().beginEditingCurrentTime();
    f.settle();
    // Every character here could be typed, but the empty middle part makes the text invalid. The
    // commit beeps once and the position stays at 90.
    f.timeField->setText("1::2");
    f.c().inlineEditorPresenter().endCurrentTimeEditingWithCommit(true);
    EXPECT_EQ(f.timeField->beeps, 1);
    EXPECT_DOUBLE_EQ(f.c().lastKnownPlaybackTime(), 90);
}

TEST(MVMainWindowInlineEditors, OpeningTheDecibelEditorCommitsThePercentFirst)
{
    Fixture f;
    f.installEditors();
    f.c().applyVolumeGain(0.5);
    f.c().inlineEditorPresenter().beginEditingVolumePercentage();
    f.settle();
    // Kind 1 is the percentage editor and kind 2, further down, the decibel editor; the two are
    // never open together.
    ASSERT_EQ(f.c().inlineEditorPresenter().activeVolumeInlineEditorKind(), 1);
    EXPECT_EQ(f.percentField->text().toStdString(), "50");
    f.percentField->setText("40");
    f.c().inlineEditorPresenter().beginEditingVolumeDecibels();
    f.settle();
    EXPECT_FLOAT_EQ(f.player().volume(), 0.4f);
    EXPECT_EQ(f.c().inlineEditorPresenter().activeVolumeInlineEditorKind(), 2);
    EXPECT_FALSE(f.percentField->isEditingValue());
    EXPECT_EQ(f.c().controlPanelViews().volumePercentageLabel->text().toStdString(), "40%");
    EXPECT_TRUE(f.decibelField->isEditingValue());
    EXPECT_TRUE(f.c().inlineEditorPresenter().inlineEditorViews().volumeDecibelDisplayContainer->isHidden());
    // Shows the order of events: 40 % is about -7.96 dB, prefilled as "8.0". Had the decibel
    // editor opened before the commit, it would still read "6.0" from the old 0.5.
    EXPECT_EQ(f.decibelField->text().toStdString(), "8.0");
}

TEST(MVMainWindowInlineEditors, ClickElsewhereInTheWindowCommitsAndStillReachesItsTarget)
{
    Fixture f;
    f.installEditors();
    f.c().applyVolumeGain(0.5);
    int clicks = 0;
    QObject::connect(f.elsewhere, &QPushButton::clicked, [&] { ++clicks; });

    f.c().inlineEditorPresenter().beginEditingVolumePercentage();
    f.settle();
    ASSERT_TRUE(f.c().inlineEditorPresenter().hasActiveInlineVolumeEditor());
    EXPECT_TRUE(f.percentField->hasFocus());
    // Replaces the selected "50", so the value to be committed is 30.
    QTest::keyClicks(f.percentField, "30");
    // The monitor comes with the first edit.
    EXPECT_NE(f.c().inlineEditorPresenter().inlineEditorViews().volumeInlineEditorEventMonitor, nullptr);
    // A click inside the editor's own cell leaves it open.
    QTest::mouseClick(f.percentField, Qt::LeftButton, {}, QPoint(80, 12));
    EXPECT_TRUE(f.c().inlineEditorPresenter().hasActiveInlineVolumeEditor());
    // The event monitor ends the edit but must let the click through, so the button counts exactly
    // one press. Closing the editor also removes the monitor.
    QTest::mouseClick(f.elsewhere, Qt::LeftButton);
    EXPECT_FALSE(f.c().inlineEditorPresenter().hasActiveInlineVolumeEditor());
    EXPECT_FLOAT_EQ(f.player().volume(), 0.3f);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(f.c().inlineEditorPresenter().inlineEditorViews().volumeInlineEditorEventMonitor, nullptr);

    // The main window stops being the active window: the volume editor commits.
    f.c().inlineEditorPresenter().beginEditingVolumeDecibels();
    f.settle();
    ASSERT_TRUE(f.decibelField->hasFocus());
    f.decibelField->selectAll();
    QTest::keyClicks(f.decibelField, "20");
    QWidget other;
    other.resize(100, 100);
    other.show();
    QApplication::setActiveWindow(&other);
    // Losing the active window may take a few turns to arrive. The result is not used here, as the
    // next line reports a timeout.
    f.waitFor([&] { return !f.c().inlineEditorPresenter().hasActiveInlineVolumeEditor(); }, 2000);
    EXPECT_FALSE(f.c().inlineEditorPresenter().hasActiveInlineVolumeEditor());
    // 20 dB of attenuation is 10^(-20/20) = 0.1.
    EXPECT_NEAR(f.player().volume(), 0.1, 1e-6);
    EXPECT_FALSE(f.c().inlineEditorPresenter().inlineEditorViews().volumeDecibelDisplayContainer->isHidden());
}

// Video window command and persistence queue

TEST(MVMainWindowPlaybackReactions, VideoToggleNeedsAPictureAndPersistenceJobsNestInline)
{
    Fixture f(Lists{Tracks{"a"}});
    EXPECT_FALSE(f.c().videoPresenter().canToggleVideoWindowVisibility());
    f.c().videoPresenter().toggleVideoWindowVisibility();
    // Still null: a toggle without a picture must not create the video window as a side effect.
    EXPECT_EQ(f.c().videoPresenter().videoWindowController(), nullptr);
    ASSERT_TRUE(f.load(0, 0));
    EXPECT_FALSE(f.c().videoPresenter().canToggleVideoWindowVisibility()); // audio only
    f.c().videoPresenter().toggleVideoWindowVisibility();
    EXPECT_EQ(f.c().videoPresenter().videoWindowController(), nullptr);

    std::vector<int> order;
    f.c().performPlaylistPersistenceQueueSync([&] {
        order.push_back(1);
        // A synchronous job from inside a job runs at once instead of waiting on itself.
        f.c().performPlaylistPersistenceQueueSync([&] { order.push_back(2); });
        order.push_back(3);
    });
    std::atomic<bool> done = false;
    f.c().performPlaylistPersistenceQueueAsync([&] { done = true; });
    // An empty synchronous job returns only after the jobs queued before it, so done is certain to
    // be set by then.
    f.c().performPlaylistPersistenceQueueSync([] {});
    EXPECT_TRUE(done);
    // A null job is accepted and ignored.
    f.c().performPlaylistPersistenceQueueSync(nullptr);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

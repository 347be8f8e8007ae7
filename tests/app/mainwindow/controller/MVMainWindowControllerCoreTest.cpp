// The main window controller's shared state, the one interface refresh, the timeline and the
// now-playing title, the error sheet and the title-bar double click, on the null audio device
// with an interface clock that only the test moves.

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>
#include <filesystem>
#include <thread>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/core/MVMainWindowControllerQueues.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisKinds.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/artwork/MVMainWindowArtworkPresenter.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/intake/MVMainWindowLibraryIntake.h"
#include "app/mainwindow/panels/MVMainWindowControlPanelPresenter.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "app/mainwindow/playback/MVMainWindowNowPlayingPresenter.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/playback/MVPlaybackTimeline.h"
#include "app/mainwindow/playback/MVPlaylistPlaybackModePresentation.h"
#include "foundation/MVAppDirectories.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVSecurityScopedAccess.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "services/MVThemeManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/controls/MVContentFadeTransition.h"
#include "ui/controls/MVHoverHelpTracker.h"
#include "ui/controls/MVInterfaceAnimation.h"
#include "ui/controls/MVListSelectionCoordinator.h"
#include "ui/controls/MVToolbarButton.h"

namespace fs = std::filesystem;
using Tracks = std::vector<std::string>;
using Lists = std::vector<Tracks>;

namespace {

// Gives each test a real controller over its own temporary folder, in which the playlists already
// stand on disk, with the null audio backend and a stepped clock. The stored lists are found from
// index 1 on, because index 0 is the Temporary playlist: with Lists{Tracks{"a"}}, track "a" is
// load(0, 1).
struct Fixture {
    // One stored playlist per entry, its tracks `seconds` long WAV files named after the texts.
    explicit Fixture(
        const std::vector<std::vector<std::string>>& lists = {}, double seconds = 1.0, bool withAlertRecorder = false)
    {
        // Qt needs its application object before the first widget, so this stands before anything
        // that could build one.
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        // The tests compare texts word for word, so each fixture starts in English. A test that
        // wants another language has to switch after constructing the fixture.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        // A new folder for each fixture keeps the playlist file and the WAV files of one test away
        // from those of another.
        folder = MVTest::makeTemporaryDirectory("morvane-core");
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        std::vector<MVPlaylistPtr> stored;
        for (size_t list = 0; list < lists.size(); ++list) {
            std::vector<MVPlaylistItemPtr> items;
            for (const std::string& name : lists[list]) {
                items.push_back(
                    MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(wav(name, seconds)), name, 0, true, {}));
            }
            stored.push_back(std::make_shared<MVPlaylist>("list" + std::to_string(list), "List " + std::to_string(list),
                false, MVPlaylistPlaybackModeSequential, items));
        }
        // The file has to be written before the controller is made on the same path, or the
        // controller would have no stored lists to find. EXPECT is used because the ASSERT macros
        // return from the function and cannot stand in a constructor.
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        // An empty list, set explicitly: this controller is handed no named stores to flush.
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        // The controller and the test share one clock object, so an advance() in the test is what
        // moves the controller's animations and its interface timer.
        options.interfaceClock = clock;
        // Reports the player as shut down at once, so a termination in a test does not wait for a
        // real shutdown.
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        if (withAlertRecorder) {
            // The lambda keeps a pointer to this fixture and appends to its alerts, so the fixture
            // must stay at its address for as long as the controller lives. Only the first
            // argument is kept.
            options.alertPresenter = [this](const std::string& title, const std::string&) { alerts.push_back(title); };
        }
        controller = MVMakeMainWindowController(options);
    }
    ~Fixture()
    {
        // The controller goes first, while alerts and the clock still exist. Left to the member
        // order, alerts would be destroyed before it. The drain afterwards runs what is still
        // queued on the main queue before the next test starts.
        controller.reset();
        MVDrainMainQueue();
    }

    std::string wav(const std::string& name, double seconds)
    {
        // The sound is a constant 0.2 at 8000 samples a second, so 1.0 second is 8000 values and
        // 2.0 seconds are 16000. The name is the file name, so using a name twice in one fixture
        // writes the same file again.
        const fs::path path = folder / (name + ".wav");
        MVTest::writeWavFile(path, std::vector<float>(size_t(seconds * 8000), 0.2f), 1, 8000, false);
        return path.string();
    }
    // Waits by running main queue work between looks at the predicate. Callers wrap the result in
    // ASSERT_TRUE, so that a wait of 5 seconds without success ends the test.
    bool waitFor(const std::function<bool()>& predicate, int milliseconds = 5000)
    {
        return MVWaitForDrainingMainQueue(predicate, milliseconds);
    }
    MVMainWindowController& c() { return *controller; }
    // Loads a track without starting it and waits until the load has been applied. The generation
    // must first differ from the one before the call: for a request that started no load, the two
    // counters could already be equal from an earlier load and the wait would succeed wrongly.
    bool load(int64_t track, int64_t playlist)
    {
        const uint64_t before = c().presenters().playback.loadGeneration();
        c().presenters().playback.playTrackAtIndex(track, playlist, false);
        return c().presenters().playback.loadGeneration() != before && waitFor([&] {
            return c().presenters().playback.lastAppliedLoadGeneration() == c().presenters().playback.loadGeneration();
        });
    }
    // Plain stand-ins for the panels' controls, in a host that is shown with the window.
    void installViews()
    {
        host = new QWidget();
        auto* layout = new QVBoxLayout(host);
        // The object name has no effect on the layout. It is there so that a failed check can say
        // which button it was.
        auto button = [&](const char* name) {
            auto* b = new QToolButton(host);
            b->setObjectName(name);
            layout->addWidget(b);
            return b;
        };
        auto slider = [&] {
            auto* s = new MVAccentSlider(host);
            layout->addWidget(s);
            return s;
        };
        auto label = [&] {
            auto* l = new QLabel(host);
            layout->addWidget(l);
            return l;
        };
        // The views struct is taken by reference, so these assignments change the very controls
        // that the presenter draws into. The duration label and the playback status label are not
        // replaced here.
        MVMainWindowControlPanelViews& v = c().presenters().controlPanel.controlPanelViews();
        v.previousButton = button("previous");
        v.rewindSeekButton = button("rewind");
        v.playPauseButton = button("playPause");
        v.forwardSeekButton = button("forward");
        v.nextButton = button("next");
        v.playbackModeButton = button("mode");
        v.volumeMuteButton = button("mute");
        v.gainLockButton = button("gainLock");
        v.volumeSlider = slider();
        v.gainSlider = slider();
        // The gain test unlocks at 6 and reads 6 back from the slider, so the range has to contain
        // that value.
        v.gainSlider->setDoubleRange(0, 20);
        v.tempoStatusLabel = label();
        // The analysis presentation writes the tempo status into the same label, as in the panel.
        c().presenters().analysis.rowViews().tempoStatusLabel = v.tempoStatusLabel;
        v.volumePercentageLabel = label();
        // The sidebar has a views struct of its own, and its enabled states are checked apart from
        // the transport buttons.
        MVMainWindowSidebarPanelViews& s = c().presenters().sidebar.sidebarPanelViews();
        s.createPlaylistButton = button("create");
        s.renamePlaylistButton = button("rename");
        s.deletePlaylistButton = button("delete");
        s.addTracksButton = button("add");
    }
    // Selects as the program would, not as a click. The active row is one of the given rows, or
    // MVNotFound along with an empty set. The refresh that follows brings the selections up to
    // date before the test reads them.
    void selectPlaylists(const MVIndexSet& rows, int64_t active)
    {
        c().presenters().selection.applyProgrammaticPlaylistSelectionIndexes(rows, active);
        c().presenters().selection.refreshSelections();
    }

    // Made by its initialiser, so it is ready when the constructor body puts it into the options.
    // As the first member it is also the last to be destroyed.
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    fs::path folder;
    std::unique_ptr<MVMainWindowController> controller;
    // Stays empty unless the fixture was built with the alert recorder.
    std::vector<std::string> alerts;
    // A guarded pointer: it becomes null by itself if the widget is deleted elsewhere.
    QPointer<QWidget> host;
};

// Reads the dynamic property that stands for the drawn image. A button that was never given an
// image has no such property and yields an empty string, which the test of the cheap refresh
// relies on.
std::string symbolOf(QAbstractButton* button)
{
    return button->property("symbolName").toString().toStdString();
}

// Yields 0 for a button without the property, so a missing image cannot pass for one of the
// expected sizes.
double symbolSizeOf(QAbstractButton* button)
{
    return button->property("symbolPointSize").toDouble();
}

// Without the property this is an invalid colour, not a default tint.
QColor tintOf(QAbstractButton* button)
{
    return button->property("contentTintColor").value<QColor>();
}

// A widget without an opacity effect is drawn fully opaque, hence 1.0. An effect of another type
// also counts as 1.0, because the cast then gives null.
double alphaOf(QWidget* view)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    return effect != nullptr ? effect->opacity() : 1.0;
}

} // namespace

// State

TEST(MVMainWindowControllerCore, FreshControllerStartsWithNothingFoundAndItsQueues)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    // Index 0 is a real row, so "none" has to be MVNotFound. A field that started at 0 would point
    // at the first playlist, track or cue.
    for (int64_t index :
        {c.core().playbackSession().playingPlaylistIndex(), c.core().playbackSession().playingTrackIndex(),
            c.core().playbackSession().queuedPlaylistIndex(), c.core().playbackSession().queuedTrackIndex(),
            c.core().playbackSession().pendingImmediatePlaylistIndex(),
            c.core().playbackSession().pendingImmediateTrackIndex(),
            c.core().workingSet().selectedTrackPersistentIndex(), c.presenters().timeline.lastNowPlayingElapsedSecond(),
            c.presenters().subtitles.activeSubtitleDisplayedCueIndex()}) {
        EXPECT_EQ(index, MVNotFound);
    }
    // The tempo run begins with no item, no playlist and no task. Its progress is checked further
    // down.
    EXPECT_EQ(c.presenters().analysis.taskState().run<MVTempoAnalysisKind>().extras.item, nullptr);
    EXPECT_EQ(c.presenters().analysis.taskState().run<MVTempoAnalysisKind>().extras.playlistID, "");
    EXPECT_FALSE(c.core().workingSet().selectedTrackPlaylistID().has_value());
    EXPECT_EQ(c.presenters().subtitles.activeSubtitleTrackIdentityKey(), "");
    EXPECT_EQ(c.presenters().subtitles.activeSubtitleDisplayedText(), "");
    EXPECT_EQ(c.presenters().subtitles.subtitleRequestIdentifier(), 0u);
    EXPECT_EQ(c.presenters().timeline.lastKnownPlaybackTime(), 0.0);
    EXPECT_EQ(c.resolvedNowPlayingTitle(), "");
    EXPECT_FALSE(c.presenters().errorSheets.pendingErrorMessage().has_value());
    EXPECT_FALSE(c.presenters().controlPanel.symbolPresentationCache().lastVolumeSymbolName.has_value());
    EXPECT_FALSE(c.appearanceState().zunoModeEnabled);
    EXPECT_EQ(c.presenters().inlineEditors.activeVolumeInlineEditorKind(), 0);
    EXPECT_FALSE(c.managedLibraryOperationState().managedLibraryOperationInProgress);
    EXPECT_EQ(c.presenters().analysis.taskState().run<MVTempoAnalysisKind>().progress, 0.0);
    EXPECT_EQ(c.presenters().analysis.taskState().run<MVTempoAnalysisKind>().task, nullptr);

    const MVMainWindowControllerQueues& q = c.core().queues();
    // The labels are compared literally, so renaming a queue has to be done here as well.
    EXPECT_EQ(q.playlistPersistenceQueue->label(), "com.morvane.player.playlists.persistence");
    EXPECT_EQ(q.metadataQueue->label(), "com.morvane.player.playlists.metadata");
    EXPECT_EQ(q.artworkQueue->label(), "com.morvane.player.artwork");
    EXPECT_EQ(q.analysisQueue(MVAnalysisKindIndex<MVTempoAnalysisKind>)->label(), "com.morvane.player.bpm-analysis");
    EXPECT_EQ(q.analysisQueue(MVAnalysisKindIndex<MVKeyAnalysisKind>)->label(), "com.morvane.player.key-analysis");
    EXPECT_EQ(
        q.analysisQueue(MVAnalysisKindIndex<MVLoudnessAnalysisKind>)->label(), "com.morvane.player.loudness-analysis");
    // One queue for each analysis kind: a kind added to the list without a queue, or a queue
    // without a kind, breaks this count.
    EXPECT_EQ(q.analysisQueues.size(), MVMainWindowAnalysisKinds::count);
    EXPECT_EQ(q.subtitleQueue->label(), "com.morvane.player.subtitles");
}

TEST(MVMainWindowControllerCore, CurrentTrackIndexResolvesTheSelectionWithoutAnActiveRow)
{
    Fixture f;
    MVListSelectionCoordinator& tracks = f.c().presenters().selection.trackSelectionCoordinator();
    // Both remembered rows are cleared, so that the answer can come from the selection alone. Of
    // the rows 1 and 4, the later one is then the current track.
    tracks.setActiveRow(MVNotFound);
    tracks.setLastInteractionRow(MVNotFound);
    tracks.setSelectionIndexes({1, 4});
    EXPECT_EQ(f.c().presenters().selection.currentTrackIndex(), 4);
    tracks.setSelectionIndexes({});
    EXPECT_EQ(f.c().presenters().selection.currentTrackIndex(), MVNotFound);
    // An active row is enough by itself: the selection is still empty here, and yet row 2 is the
    // current track.
    tracks.setActiveRow(2);
    EXPECT_EQ(f.c().presenters().selection.currentTrackIndex(), 2);
}

// Interface refresh

TEST(MVMainWindowControllerCore, RefreshWithNothingSelectedNamesTheTemporaryPlaylist)
{
    for (const MVAppLanguage language : {MVAppLanguageEnglish, MVAppLanguageSimplifiedChinese}) {
        Fixture f(Lists{Tracks{"a"}});
        // Has to follow the fixture, whose constructor puts the language back to English.
        MVSetStoredAppLanguage(language);
        f.c().showWindowAndActivate();
        f.installViews();
        // The stored list stands at row 1, but nothing is selected. The title must therefore come
        // from the fallback name and not from a list.
        f.selectPlaylists({}, MVNotFound);
        ASSERT_EQ(f.c().presenters().selection.selectedPlaylistIndex(), MVNotFound);
        f.c().refreshInterface();
        EXPECT_EQ(
            f.c().resolvedNowPlayingTitle(), language == MVAppLanguageEnglish ? "Temporary Playlist" : "临时歌单");
        // The resolved title and the label are compared separately: the first is the controller's
        // state, the second is what the refresh has written to the window.
        EXPECT_EQ(
            f.c().presenters().timeline.nowPlayingTitleLabel()->text().toStdString(), f.c().resolvedNowPlayingTitle());
        MVMainWindowControlPanelViews& v = f.c().presenters().controlPanel.controlPanelViews();
        for (QAbstractButton* button : {v.playPauseButton.data(), v.previousButton.data(), v.nextButton.data(),
                 v.playbackModeButton.data(), v.rewindSeekButton.data(), v.forwardSeekButton.data()}) {
            // Without a selected playlist there is nothing to start, skip or seek in, and no list
            // whose mode could be switched.
            EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
        }
        EXPECT_EQ(f.c().presenters().controlPanel.playbackStatusLabel()->text().toStdString(),
            language == MVAppLanguageEnglish ? "Ready." : "就绪。");
        // The language is stored outside the fixture and outlives it, so it is put back at the end
        // of each pass.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
    }
}

TEST(MVMainWindowControllerCore, RefreshTitlesTheTuningForkAndGarbledTitlesByFileName)
{
    Fixture f(Lists{Tracks{"plain"}});
    f.c().showWindowAndActivate();
    f.installViews();
    ASSERT_TRUE(f.load(0, 1));
    f.c().refreshInterface();
    EXPECT_EQ(f.c().resolvedNowPlayingTitle(), "plain");

    // The loaded file stands at no row: the player's name for it, or the tone's own name.
    f.c().core().playbackSession().clearPlaying();
    // The flag is shared with the resolver, so the test can change the resolver's answer after
    // handing it over. Shared ownership keeps the flag valid for as long as the resolver is held.
    const auto tuningFork = std::make_shared<bool>(true);
    const std::optional<MVURL> loaded = f.c().player()->currentURL();
    ASSERT_TRUE(loaded.has_value());
    // While the flag is true, the resolver names the loaded file itself as the tone's file, so
    // "plain" is taken for the tuning fork without a real tone. With the flag false it has no tone
    // file to offer.
    f.c().presenters().playback.setTuningForkAudioURLResolver(
        [tuningFork, loaded]() -> std::optional<MVURL> { return *tuningFork ? loaded : std::nullopt; });
    for (const MVAppLanguage language : {MVAppLanguageEnglish, MVAppLanguageSimplifiedChinese}) {
        MVSetStoredAppLanguage(language);
        f.c().refreshInterface();
        EXPECT_EQ(f.c().resolvedNowPlayingTitle(), language == MVAppLanguageEnglish ? "Tuning Fork" : "音叉");
        EXPECT_EQ(MVTuningForkDisplayName(), f.c().resolvedNowPlayingTitle());
    }
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    *tuningFork = false;
    // The same loaded file, no longer recognised as the tone and still at no row, is named by the
    // player again.
    f.c().refreshInterface();
    EXPECT_EQ(f.c().resolvedNowPlayingTitle(), "plain");

    // A detached item whose metadata title is garbled shows its file name.
    const MVPlaylistItemPtr garbled = MVPlaylistItem::createWithFileURL(
        MVURL::fileURLWithPath(f.wav("Field Recording", 1)), std::string("\xEF\xBF\xBD\xEF\xBF\xBD"), 1, true, {});
    // Plays the item outside all playlists, so the title has to come from the item itself and not
    // from a row.
    MVTest::playDetached(f.c(), garbled);
    f.c().refreshInterface();
    EXPECT_EQ(f.c().resolvedNowPlayingTitle(), "Field Recording"); // the file name, by the display-title rule
}

// The window is never shown here, and a plain refreshInterface() leaves these symbols out before
// the first presentation. The test therefore asks for the expensive updates explicitly.
TEST(MVMainWindowControllerCore, ExpensiveRefreshAppliesGainVolumeAndModeSymbols)
{
    Fixture f(Lists{Tracks{"a", "b"}});
    f.installViews();
    // Row 1 is the stored list. Its playback mode is what the mode button shows later in this
    // test.
    f.selectPlaylists({1}, 1);
    MVMainWindowControlPanelViews& v = f.c().presenters().controlPanel.controlPanelViews();
    const auto player = f.c().player();
    // Every button image replaced (each with its cross-fade) is one signal.
    QSignalSpy transitions(&f.c().presenters().controlPanel, &MVMainWindowControlPanelPresenter::buttonImageDidChange);

    // Locked gain: closed lock, muted tint, and a slider that is both disabled and dimmed to 0.55.
    player->setGainUnlocked(false, 0);
    f.c().refreshInterfaceAllowExpensivePresentationUpdates(true);
    EXPECT_EQ(symbolOf(v.gainLockButton), "lock.fill");
    EXPECT_DOUBLE_EQ(symbolSizeOf(v.gainLockButton), 15.0);
    EXPECT_LT(tintOf(v.gainLockButton).alphaF(), 0.9); // the secondary label colour
    EXPECT_FALSE(v.gainSlider->isEnabled());
    EXPECT_DOUBLE_EQ(alphaOf(v.gainSlider), 0.55);
    EXPECT_EQ(v.gainLockButton->accessibleName().toStdString(), "Unlock gain adjustment.");

    // Unlocking at 6 must turn each part of the locked look round: symbol, size, tint, slider
    // state, opacity and text.
    player->setGainUnlocked(true, 6);
    f.c().refreshInterfaceAllowExpensivePresentationUpdates(true);
    EXPECT_EQ(symbolOf(v.gainLockButton), "lock.open.fill");
    EXPECT_DOUBLE_EQ(symbolSizeOf(v.gainLockButton), 12.4);
    const MVThemeColor& accent = MVThemeManager::sharedManager().accentColor();
    // The tint is compared channel by channel with a tolerance, since a colour that went through
    // QColor need not come back bit for bit.
    EXPECT_NEAR(tintOf(v.gainLockButton).redF(), accent.red, 0.01);
    EXPECT_NEAR(tintOf(v.gainLockButton).blueF(), accent.blue, 0.01);
    EXPECT_TRUE(v.gainSlider->isEnabled());
    EXPECT_DOUBLE_EQ(alphaOf(v.gainSlider), 1.0);
    EXPECT_NEAR(v.gainSlider->doubleValue(), 6.0, 1e-6);
    EXPECT_EQ(v.gainLockButton->accessibleName().toStdString(), "Lock gain and restore 0 dB.");
    // The hover help and the accessible name have to say the same, so that pointer users and
    // screen reader users get one text.
    const std::optional<std::string> lockHelp = MVHoverHelpTracker::hoverHelpTextForView(v.gainLockButton);
    ASSERT_TRUE(lockHelp.has_value());
    EXPECT_EQ(*lockHelp, "Lock gain and restore 0 dB.");

    struct VolumeCase {
        float volume;
        const char* symbol;
        double size;
    };
    // The values stand at the edges of the symbol ranges: 0.0001 already counts as silent, 0.4999
    // still has one wave, and 0.5 is the first value tested with two. The slashed speaker has its
    // own size, 13.5 instead of 13.0.
    for (const VolumeCase& vc :
        {VolumeCase{0.0001f, "speaker.slash.fill", 13.5}, VolumeCase{0.4999f, "speaker.wave.1.fill", 13.0},
            VolumeCase{0.5f, "speaker.wave.2.fill", 13.0}, VolumeCase{0.0f, "speaker.slash.fill", 13.5}}) {
        player->setVolumeLevel(1); // the player ignores steps of 0.0001 and less
        player->setVolumeLevel(vc.volume);
        f.c().refreshInterfaceAllowExpensivePresentationUpdates(true);
        EXPECT_EQ(symbolOf(v.volumeMuteButton), vc.symbol) << vc.volume;
        EXPECT_DOUBLE_EQ(symbolSizeOf(v.volumeMuteButton), vc.size) << vc.volume;
        // The slider shows the true level even where the symbol says silent: 0.0001 stays 0.0001.
        EXPECT_NEAR(v.volumeSlider->doubleValue(), vc.volume, 1e-6);
    }

    // 7 is not one of the four modes. The button must then show Sequential and stay enabled, so
    // that a click can lead back to a known mode.
    f.c().playlists()[1]->setPlaybackMode(MVPlaylistPlaybackMode(7));
    f.c().refreshInterfaceAllowExpensivePresentationUpdates(true);
    EXPECT_EQ(symbolOf(v.playbackModeButton), "arrow.trianglehead.2.clockwise");
    EXPECT_EQ(
        v.playbackModeButton->accessibleName().toStdString(), "Current: Sequential. Click to switch to Repeat One.");
    EXPECT_TRUE(v.playbackModeButton->isEnabled());
    // Both tables are indexed by the mode number from 0 to 3. Each tip names the mode a click
    // leads to, which is the next entry, and the last one wraps round to Sequential.
    const char* const symbols[] = {"arrow.trianglehead.2.clockwise", "repeat.1", "shuffle", "nosign"};
    const char* const tips[]
        = {"Current: Sequential. Click to switch to Repeat One.", "Current: Repeat One. Click to switch to Shuffle.",
            "Current: Shuffle. Click to switch to Play Once.", "Current: Play Once. Click to switch to Sequential."};
    for (int mode = 0; mode < 4; ++mode) {
        EXPECT_EQ(MVPlaylistPlaybackModeSymbolName(mode), symbols[mode]);
        EXPECT_EQ(MVPlaylistPlaybackModeTooltip(mode), tips[mode]);
    }
    // A number below the range falls back to Sequential just as one above it does.
    EXPECT_EQ(MVPlaylistPlaybackModeSymbolName(-1), symbols[0]);

    // Nothing changed: no image is replaced, no cross-fade starts.
    const auto before = transitions.count();
    f.c().refreshInterfaceAllowExpensivePresentationUpdates(true);
    EXPECT_EQ(transitions.count(), before);
}

TEST(MVMainWindowControllerCore, PlaylistButtonsNeedOneEditablePlaylistAndNoLibraryOperation)
{
    Fixture f(Lists{Tracks{"a"}, Tracks{"b"}});
    f.installViews();
    MVMainWindowSidebarPanelViews& s = f.c().presenters().sidebar.sidebarPanelViews();
    // One selection with the button states it must lead to. The rename field serves for the delete
    // button too, since both follow the same rule.
    struct Case {
        MVIndexSet rows;
        int64_t active;
        bool busy;
        bool create, rename, add;
    };
    // Two selected rows turn off rename, delete and add even though one of them is active. A
    // running library operation turns off everything, create included, although a single editable
    // list is selected.
    const Case cases[] = {
        {{1}, 1, false, true, true, true},
        {{0}, 0, false, true, false, true}, // the Temporary playlist is never renamed or deleted
        {{1, 2}, 2, false, true, false, false},
        {{}, MVNotFound, false, true, false, false},
        {{1}, 1, true, false, false, false},
    };
    for (const Case& cs : cases) {
        f.selectPlaylists(cs.rows, cs.active);
        // Only the flag is set and no operation is run, since the flag is what the buttons follow.
        f.c().managedLibraryOperationState().managedLibraryOperationInProgress = cs.busy;
        // The cheap refresh is enough here: the sidebar buttons must be right without the
        // expensive updates.
        f.c().refreshInterfaceAllowExpensivePresentationUpdates(false);
        // The message puts the row count and the busy flag next to each other, so "1true" means
        // one selected row during an operation.
        EXPECT_EQ(s.createPlaylistButton->isEnabled(), cs.create) << cs.rows.size() << cs.busy;
        EXPECT_EQ(s.renamePlaylistButton->isEnabled(), cs.rename) << cs.rows.size() << cs.busy;
        EXPECT_EQ(s.deletePlaylistButton->isEnabled(), cs.rename) << cs.rows.size() << cs.busy;
        EXPECT_EQ(s.addTracksButton->isEnabled(), cs.add) << cs.rows.size() << cs.busy;
    }
}

TEST(MVMainWindowControllerCore, TransportButtonsFollowTheLoadedTrackAndHoverHelpTakesTheStatusLine)
{
    Fixture f(Lists{Tracks{"a", "b"}});
    f.c().showWindowAndActivate();
    f.installViews();
    MVMainWindowControlPanelViews& v = f.c().presenters().controlPanel.controlPanelViews();
    f.selectPlaylists({1}, 1);
    f.c().refreshInterface();
    // A selected playlist with tracks is enough for play and next, even before a file is loaded.
    EXPECT_TRUE(v.playPauseButton->isEnabled());
    EXPECT_TRUE(v.nextButton->isEnabled());
    EXPECT_FALSE(v.forwardSeekButton->isEnabled()); // nothing loaded: no duration
    ASSERT_TRUE(f.load(0, 1));
    f.c().refreshInterface();
    EXPECT_TRUE(v.forwardSeekButton->isEnabled());
    EXPECT_TRUE(v.rewindSeekButton->isEnabled());
    // Loading does not start the track, so the button still offers to play.
    EXPECT_EQ(symbolOf(v.playPauseButton), "play.fill");
    EXPECT_DOUBLE_EQ(symbolSizeOf(v.playPauseButton), 15.0);

    // The hovered control's help stands in the status line while the pointer is on it.
    QWidget* hovered = f.c().chrome().chromeHostingView();
    // The help text belongs to a view, and registering it changes nothing yet. The pointer has to
    // enter that same view before the status line takes the text.
    f.c().setHoverHelpText(hovered, std::string("Open Settings"));
    f.c().presenters().hoverHelp.hoverHelpTracker().pointerEnteredView(hovered);
    f.c().presenters().controlPanel.refreshPlaybackStatusLabel();
    EXPECT_EQ(f.c().presenters().controlPanel.playbackStatusLabel()->text().toStdString(), "Open Settings");
    // The pointer leaves before the text is removed. After that the line must show something else,
    // but not become empty.
    f.c().presenters().hoverHelp.hoverHelpTracker().pointerExitedView(hovered);
    f.c().setHoverHelpText(hovered, std::nullopt);
    f.c().presenters().controlPanel.refreshPlaybackStatusLabel();
    EXPECT_NE(f.c().presenters().controlPanel.playbackStatusLabel()->text().toStdString(), "Open Settings");
    EXPECT_FALSE(f.c().presenters().controlPanel.playbackStatusLabel()->text().isEmpty());

    // The tempo status comes from the analysis presentation; a long intake batch's progress
    // stands before the player's own status.
    ASSERT_NE(f.c().presenters().audioIntake.libraryIntake(), nullptr);
    f.c().presenters().audioIntake.libraryIntake()->intakeSetProgressText(std::string("Adding audio files... 1/2"));
    f.c().refreshInterface();
    // Nothing has been analysed in this fixture, so the label shows the text for that case, and it
    // must match what the analysis presenter resolves for the selected playlist.
    EXPECT_EQ(v.tempoStatusLabel->text().toStdString(), "BPM not analyzed");
    EXPECT_EQ(v.tempoStatusLabel->text().toStdString(),
        f.c().presenters().analysis.resolvedTempoStatusTextForSelectedPlaylist(
            f.c().core().workingSet().selectedPlaylist()));
    // rfind with position 0 only looks at the start, so this checks a prefix: the status line
    // begins with the intake progress and may go on after it.
    EXPECT_EQ(f.c().presenters().controlPanel.playbackStatusLabel()->text().toStdString().rfind(
                  "Adding audio files... 1/2", 0),
        0u);
    // Without a progress text the status line belongs to the player again.
    f.c().presenters().audioIntake.libraryIntake()->intakeSetProgressText(std::nullopt);
}

TEST(MVMainWindowControllerCore, RefreshBeforeTheFirstPresentationIsCheap)
{
    Fixture f(Lists{Tracks{"a"}});
    QSignalSpy transitions(&f.c().presenters().controlPanel, &MVMainWindowControlPanelPresenter::buttonImageDidChange);
    f.installViews();
    // The toolbar's slots are left as they stand: one switched by hand stays so.
    const std::vector<MVToolbarButton*> toolbarSlots = f.c().presenters().toolbar.toolbarButtons();
    ASSERT_FALSE(toolbarSlots.empty());
    const bool slotEnabled = toolbarSlots[0]->isEnabled();
    // The slot is turned to the opposite of its state. A refresh that wrote to the toolbar could
    // turn it back, and the check below would notice.
    toolbarSlots[0]->setEnabled(!slotEnabled);
    // Every refresh of the cover starts a new request.
    const uint64_t artworkRequest = f.c().presenters().artwork.artworkRequestIdentifier();
    const uint64_t nowPlaying = f.c().presenters().nowPlaying.nowPlayingInfoRefreshCount();
    // The cheap path depends on this: the window has never been presented.
    ASSERT_FALSE(f.c().hasPresentedMainWindow());
    f.c().refreshInterface();
    MVMainWindowControlPanelViews& v = f.c().presenters().controlPanel.controlPanelViews();
    // Play and pause is the one button that gets its image even now. That is also the single image
    // change counted at the end.
    EXPECT_EQ(symbolOf(v.playPauseButton), "play.fill");
    EXPECT_EQ(symbolOf(v.volumeMuteButton), "");
    EXPECT_EQ(symbolOf(v.gainLockButton), "");
    EXPECT_EQ(symbolOf(v.playbackModeButton), "");
    EXPECT_EQ(toolbarSlots[0]->isEnabled(), !slotEnabled);
    EXPECT_EQ(f.c().presenters().artwork.artworkRequestIdentifier(), artworkRequest);
    // The player must not be asked for its position while there is no window to show it in.
    EXPECT_EQ(f.c().presenters().timeline.playbackPositionQueryCount(), 0u);
    EXPECT_EQ(f.c().presenters().nowPlaying.nowPlayingInfoRefreshCount(), nowPlaying);
    EXPECT_EQ(transitions.count(), 1);
}

// Timeline

TEST(MVMainWindowControllerCore, TimelineFrames)
{
    // Passed as the position source wherever the player must not be asked. Calling it fails the
    // test, and the returned 0.0 only satisfies the signature.
    auto never = [] {
        ADD_FAILURE() << "the position was asked for";
        return 0.0;
    };
    // With no file and no duration, the remembered 12 seconds are dropped and both texts go to
    // zero. The query is allowed but still not made.
    MVPlaybackTimelineInput none;
    none.lastKnownPlaybackTime = 12;
    none.allowPositionQuery = true;
    MVPlaybackTimelineFrame frame = MVPlaybackTimelineFrameForInput(none, never);
    EXPECT_EQ(frame.elapsedText, "00:00:00");
    EXPECT_EQ(frame.durationText, "00:00:00");
    EXPECT_FALSE(frame.waveformEnabled);
    EXPECT_EQ(frame.lastKnownPlaybackTime, 0.0);

    // A loaded file that is not playing: the remembered time is used although a query is allowed.
    // 75.4 seconds are shown as 00:01:15, with the fraction cut off, while the progress uses the
    // full value: 75.4 / 180 = 0.418889.
    MVPlaybackTimelineInput paused;
    paused.duration = 180;
    paused.hasCurrentURL = true;
    paused.state = 3;
    paused.allowPositionQuery = true;
    paused.lastKnownPlaybackTime = 75.4;
    frame = MVPlaybackTimelineFrameForInput(paused, never);
    EXPECT_EQ(frame.elapsedText, "00:01:15");
    EXPECT_EQ(frame.durationText, "00:03:00");
    ASSERT_TRUE(frame.waveformProgress.has_value());
    EXPECT_NEAR(*frame.waveformProgress, 0.418889, 1e-6);
    EXPECT_TRUE(frame.waveformEnabled);
    EXPECT_EQ(frame.lastKnownPlaybackTime, 75.4);

    MVPlaybackTimelineInput scrubbing = paused;
    // An empty optional in the frame means "leave that view alone". During a scrub this holds for
    // the waveform and the elapsed text, which would otherwise be pulled away from the pointer.
    // The duration is still written.
    scrubbing.waveformIsScrubbing = true;
    frame = MVPlaybackTimelineFrameForInput(scrubbing, never);
    EXPECT_FALSE(frame.waveformProgress.has_value());
    EXPECT_FALSE(frame.elapsedText.has_value());
    EXPECT_EQ(frame.durationText, "00:03:00");

    MVPlaybackTimelineInput editing = paused;
    // An open editor holds back only the elapsed text it is editing. The waveform goes on moving.
    editing.hasActiveCurrentTimeEditor = true;
    frame = MVPlaybackTimelineFrameForInput(editing, never);
    EXPECT_TRUE(frame.waveformProgress.has_value());
    EXPECT_FALSE(frame.elapsedText.has_value());

    // A position past the end (the stored one is limited), and one that is not finite.
    MVPlaybackTimelineInput beyond = paused;
    // 500 / 180 would be about 2.78, so the progress is limited to 1.0. A NaN passes ordinary
    // range comparisons and needs its own way to 0.0.
    beyond.lastKnownPlaybackTime = 500;
    EXPECT_EQ(MVPlaybackTimelineFrameForInput(beyond, never).progress, 1.0);
    beyond.lastKnownPlaybackTime = std::nan("");
    EXPECT_EQ(MVPlaybackTimelineFrameForInput(beyond, never).progress, 0.0);

    // Playing: the now-playing information is rewritten only when the whole second changes.
    MVPlaybackTimelineInput playing = paused;
    playing.state = MVAudioPlayerStatePlaying;
    playing.updateNowPlayingInfo = true;
    playing.lastNowPlayingElapsedSecond = MVNotFound;
    int rewrites = 0;
    // From not-found, 10.2 gives second 10 and a rewrite. 10.7 is still second 10 and gives none.
    // 11.1 gives 11 and the second rewrite.
    for (double now : {10.2, 10.7, 11.1}) {
        frame = MVPlaybackTimelineFrameForInput(playing, [now] { return now; });
        EXPECT_EQ(frame.lastKnownPlaybackTime, now);
        if (frame.nowPlayingElapsedSecond) {
            ++rewrites;
            // The function keeps no state of its own: its caller has to hand the written second
            // back with the next input, and the test does the same here.
            playing.lastNowPlayingElapsedSecond = *frame.nowPlayingElapsedSecond;
        }
    }
    EXPECT_EQ(rewrites, 2);
    EXPECT_EQ(playing.lastNowPlayingElapsedSecond, 11);
    // Without a position query the second is not-found, so the next query rewrites again.
    playing.allowPositionQuery = false;
    frame = MVPlaybackTimelineFrameForInput(playing, never);
    // A present value that equals MVNotFound is not the same as an empty optional: the first tells
    // the caller to forget the second, the other to keep it.
    ASSERT_TRUE(frame.nowPlayingElapsedSecond.has_value());
    EXPECT_EQ(*frame.nowPlayingElapsedSecond, MVNotFound);
    EXPECT_EQ(frame.elapsedText, "00:01:15"); // the last known time
}

TEST(MVMainWindowControllerCore, TimelineOnTheControlPanel)
{
    Fixture f(Lists{Tracks{"a"}}, 2.0);
    f.c().showWindowAndActivate();
    QLabel* elapsed = f.c().presenters().timeline.playbackTimeLabel();
    QLabel* duration = f.c().presenters().controlPanel.controlPanelViews().durationLabel;
    ASSERT_NE(elapsed, nullptr);
    ASSERT_NE(duration, nullptr);
    // Nothing is loaded yet, so the 7 seconds are a leftover that the refresh has to set back to
    // 0.
    f.c().presenters().timeline.setLastKnownPlaybackTime(7);
    f.c().presenters().timeline.refreshPlaybackTimelineAllowPositionQuery(true, true);
    EXPECT_EQ(elapsed->text().toStdString(), "00:00:00");
    EXPECT_EQ(duration->text().toStdString(), "00:00:00");
    EXPECT_FALSE(f.c().presenters().timeline.waveformView()->isEnabled());
    EXPECT_EQ(f.c().presenters().timeline.lastKnownPlaybackTime(), 0.0);
    EXPECT_EQ(f.c().presenters().timeline.lastNowPlayingElapsedSecond(), MVNotFound);

    ASSERT_TRUE(f.load(0, 1));
    // The file lasts 2 seconds, so 1.2 puts the waveform at 1.2 / 2 = 0.6, and the elapsed text at
    // 00:00:01 once it may be written.
    f.c().presenters().timeline.setLastKnownPlaybackTime(1.2);
    // While the elapsed time is being edited, the refresh leaves its text alone.
    f.c().presenters().inlineEditors.beginEditingCurrentTime();
    ASSERT_TRUE(f.c().presenters().inlineEditors.hasActiveCurrentTimeEditor());
    const QString before = elapsed->text();
    f.c().presenters().timeline.refreshPlaybackTimelineAllowPositionQuery(true, true);
    EXPECT_EQ(elapsed->text(), before);
    EXPECT_EQ(duration->text().toStdString(), "00:00:02");
    EXPECT_NEAR(f.c().presenters().timeline.waveformView()->progress(), 0.6, 1e-9);
    // Ends the editing without committing, so the typed text does not become a new position and
    // 1.2 stays in force.
    f.c().presenters().inlineEditors.endCurrentTimeEditingWithCommit(false);
    ASSERT_FALSE(f.c().presenters().inlineEditors.hasActiveCurrentTimeEditor());
    // Both recorders are filled through direct references from the connections below, one entry
    // for each signal.
    std::vector<double> subtitleTimes;
    std::vector<bool> snapshots;
    const QMetaObject::Connection subtitleTimeline = QObject::connect(&f.c().presenters().timeline,
        &MVMainWindowTimelinePresenter::playbackTimelineDidRefreshAtPosition,
        [&](double seconds) { subtitleTimes.push_back(seconds); });
    const QMetaObject::Connection fed
        = QObject::connect(&f.c().presenters().artwork, &MVMainWindowArtworkPresenter::audioReactiveSnapshotApplied,
            [&](bool withLevels) { snapshots.push_back(withLevels); });
    f.c().presenters().timeline.refreshPlaybackTimelineAllowPositionQuery(true, true);
    EXPECT_EQ(elapsed->text().toStdString(), "00:00:01");
    f.c().appearanceState().zunoModeEnabled = true;
    // Even with the position query ruled out, the refresh announces the position, so the subtitles
    // receive 1.2 a second time.
    f.c().presenters().timeline.refreshPlaybackTimelineAllowPositionQuery(false, false);
    EXPECT_EQ(subtitleTimes, (std::vector<double>{1.2, 1.2}));
    // The handlers refer to local vectors that are destroyed before the fixture. They are
    // disconnected so that no signal sent while the controller goes away can reach them.
    QObject::disconnect(subtitleTimeline);
    QObject::disconnect(fed);
    EXPECT_EQ(snapshots, (std::vector<bool>{false, true})); // silence while ZUNO Mode is off
    // Not playing: the player is never asked where it is.
    EXPECT_EQ(f.c().presenters().timeline.playbackPositionQueryCount(), 0u);
    EXPECT_TRUE(f.c().presenters().timeline.waveformView()->isEnabled());
}

TEST(MVMainWindowControllerCore, TheInterfaceTimerRunsOnTheInterfaceClockWhilePlaying)
{
    // Three seconds of sound leave time for the checks before the track could end by itself.
    Fixture f(Lists{Tracks{"a"}}, 3.0);
    f.c().showWindowAndActivate();
    ASSERT_TRUE(f.load(0, 1));
    f.c().presenters().playback.togglePlayback();
    // The player reports its new state with a delay, so the timer is looked at only after the
    // wait.
    ASSERT_TRUE(f.waitFor([&] { return f.c().player()->state() == MVAudioPlayerStatePlaying; }));
    ASSERT_TRUE(f.c().presenters().timeline.uiTimerRunning());
    const uint64_t queries = f.c().presenters().timeline.playbackPositionQueryCount();
    // The timer ticks 30 times a second, so three ticks are 0.1 seconds. The extra millionth keeps
    // rounding from leaving the third tick just ahead of the clock. Real time does not count, so
    // exactly three more queries are expected.
    f.clock->advance(1.0 / 30 * 3 + 1e-6);
    EXPECT_EQ(f.c().presenters().timeline.playbackPositionQueryCount(), queries + 3);
    EXPECT_NE(f.c().presenters().timeline.lastNowPlayingElapsedSecond(), MVNotFound);
    f.c().player()->pause();
    ASSERT_TRUE(f.waitFor([&] { return f.c().player()->state() != MVAudioPlayerStatePlaying; }));
    // The clock has to move on after the pause before the timer is found stopped.
    f.clock->advance(0.1);
    EXPECT_FALSE(f.c().presenters().timeline.uiTimerRunning());
}

// Now-playing title

TEST(MVMainWindowControllerCore, TitleChangesFadeOnlyOnTheShownWindow)
{
    Fixture f(Lists{Tracks{"Alpha", "Beta"}});
    f.selectPlaylists({1}, 1);
    ASSERT_TRUE(f.load(0, 1));
    f.c().refreshInterface();
    const QString fadeKey = "MVNowPlayingTitleFade";
    // Before the window is shown the title label may not exist yet. Either way, no fade may be
    // running.
    QLabel* shellTitle = f.c().presenters().timeline.nowPlayingTitleLabel();
    EXPECT_TRUE(shellTitle == nullptr || MVContentFadeTransition::running(shellTitle, fadeKey) == nullptr)
        << "before the window shows";

    f.c().showWindowAndActivate();
    f.c().refreshInterface();
    // The label is fetched anew, since showing the window may have created it.
    QLabel* title = f.c().presenters().timeline.nowPlayingTitleLabel();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), "Alpha");
    EXPECT_EQ(MVContentFadeTransition::running(title, fadeKey), nullptr); // the first title on the label

    ASSERT_TRUE(f.load(1, 1));
    f.c().refreshInterface();
    EXPECT_EQ(title->text().toStdString(), "Beta");
    MVContentFadeTransition* fade = MVContentFadeTransition::running(title, fadeKey);
    ASSERT_NE(fade, nullptr);
    // The guarded pointer turns null if the fade is deleted. Comparing raw pointers alone could be
    // fooled by a new fade at the same address.
    const QPointer<MVContentFadeTransition> firstFade(fade);
    EXPECT_DOUBLE_EQ(fade->duration(), 0.24);
    // The two curves are compared by their value at the halfway point.
    EXPECT_NEAR(fade->curve().valueForProgress(0.5),
        MVInterfaceAnimation::cubicBezier(0.18, 0, 0.18, 1).valueForProgress(0.5), 1e-9);
    f.c().refreshInterface();
    // The same title does nothing: the running fade is neither replaced nor begun again.
    EXPECT_TRUE(firstFade);
    EXPECT_EQ(MVContentFadeTransition::running(title, fadeKey), fade);
    // 0.25 is just past the 0.24 of the fade. Events are then processed before the check that both
    // the fade and its opacity effect are gone.
    f.clock->advance(0.25);
    QCoreApplication::processEvents();
    EXPECT_EQ(MVContentFadeTransition::running(title, "MVNowPlayingTitleFade"), nullptr);
    EXPECT_EQ(title->graphicsEffect(), nullptr);
}

TEST(MVMainWindowControllerCore, ContentFadeTransitionDissolvesAndIsReplacedByKey)
{
    MVTest::appTestApplication();
    auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    QWidget window;
    auto* label = new QLabel("old", &window);
    // The window has to be visible, because a fade on a hidden label is refused, as the last check
    // shows.
    window.show();
    MVContentFadeTransition* first
        = MVContentFadeTransition::begin(label, "fade", 0.12, QEasingCurve(QEasingCurve::InOutQuad), clock);
    ASSERT_NE(first, nullptr);
    // The text changes after begin(), so that the snapshot holds the old text and the label below
    // it fades in with the new one.
    label->setText("new");
    ASSERT_NE(first->outgoingSnapshotView(), nullptr);
    EXPECT_EQ(first->outgoingSnapshotView()->geometry(), label->geometry());
    // Half of the 0.12 seconds. InOutQuad is at 0.5 there, and the limits 0.2 and 0.8 leave room
    // on both sides.
    clock->advance(0.06);
    auto* fadeIn = qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect());
    ASSERT_NE(fadeIn, nullptr);
    EXPECT_GT(fadeIn->opacity(), 0.2);
    EXPECT_LT(fadeIn->opacity(), 0.8);
    // A second change under the same key ends the first at once.
    MVContentFadeTransition* second
        = MVContentFadeTransition::begin(label, "fade", 0.12, QEasingCurve(QEasingCurve::InOutQuad), clock);
    ASSERT_NE(second, nullptr);
    // The fade is a child of the label named by its key, so a second child would mean that the
    // first fade is still there.
    EXPECT_EQ(label->findChildren<MVContentFadeTransition*>("fade").size(), 1);
    clock->advance(0.2);
    QCoreApplication::processEvents();
    EXPECT_EQ(MVContentFadeTransition::running(label, "fade"), nullptr);
    EXPECT_EQ(label->graphicsEffect(), nullptr);
    // Only the label itself may remain in the window. A snapshot label left behind would make this
    // 2.
    EXPECT_EQ(window.findChildren<QLabel*>().size(), 1);
    label->hide();
    EXPECT_EQ(MVContentFadeTransition::begin(label, "fade", 0.12, QEasingCurve(), clock), nullptr);
}

// Errors

namespace {

// Null when no sheet is attached and also when the attached one is not a message box, such as a
// plain dialog on the window.
QMessageBox* sheetOf(MVMainWindowController& c)
{
    return qobject_cast<QMessageBox*>(c.presenters().errorSheets.attachedSheet());
}

// Confirms the sheet like a user and lets the events run, so that a waiting error can take its
// place. The ASSERT returns from this helper only: the calling test goes on after a failure here.
void dismiss(MVMainWindowController& c)
{
    QMessageBox* box = sheetOf(c);
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Ok)->click();
    QCoreApplication::processEvents();
}

} // namespace

TEST(MVMainWindowControllerCore, ErrorsWaitForTheWindowAndForTheSheetBefore)
{
    Fixture f;
    // The window has not been shown, so the message is kept and appears with the window.
    f.c().showError("Early");
    EXPECT_EQ(f.c().presenters().errorSheets.pendingErrorMessage(), "Early");
    EXPECT_EQ(f.c().presenters().errorSheets.attachedSheet(), nullptr);
    f.c().showWindowAndActivate();
    QMessageBox* box = sheetOf(f.c());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), "Action Failed");
    EXPECT_EQ(box->informativeText().toStdString(), "Early");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->parentWidget(), f.c().window());
    EXPECT_FALSE(f.c().presenters().errorSheets.pendingErrorMessage().has_value());

    // "First" goes up at once, since no sheet is attached after the early one is closed by the
    // test's next step or while it still stands; "Second" then has to wait, and the empty text
    // must not replace it.
    f.c().showError("First");
    f.c().showError("Second");
    f.c().showError("");
    EXPECT_EQ(f.c().presenters().errorSheets.pendingErrorMessage(), "Second");
    dismiss(f.c());
    box = sheetOf(f.c());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->informativeText().toStdString(), "Second");
    dismiss(f.c());
    EXPECT_EQ(f.c().presenters().errorSheets.attachedSheet(), nullptr);
    EXPECT_FALSE(f.c().presenters().errorSheets.pendingErrorMessage().has_value());

    // An empty text shows nothing.
    f.c().showError("");
    EXPECT_EQ(f.c().presenters().errorSheets.attachedSheet(), nullptr);

    // Another window-modal dialog on the window holds the error back too.
    QDialog other(f.c().window());
    other.setWindowModality(Qt::WindowModal);
    other.show();
    f.c().showError("Behind");
    // The attached sheet is whatever window-modal dialog stands on the window, not only one shown
    // by the error presenter.
    EXPECT_EQ(f.c().presenters().errorSheets.attachedSheet(), &other);
    other.done(0);
    // The test asks for the waiting message itself once the other dialog is closed.
    f.c().presenters().errorSheets.presentPendingErrorMessageIfPossible();
    box = sheetOf(f.c());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->informativeText().toStdString(), "Behind");
    dismiss(f.c());
}

TEST(MVMainWindowControllerCore, ErrorsFromAnotherThreadAreShownAndTerminationDropsThem)
{
    Fixture f;
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    f.c().showWindowAndActivate();
    std::thread worker([&] { f.c().showError("后台错误"); });
    // After the join showError() has returned, but the sheet need not exist yet: widgets belong to
    // the main thread, so the test runs the main queue until it appears.
    worker.join();
    ASSERT_TRUE(f.waitFor([&] { return sheetOf(f.c()) != nullptr; }));
    EXPECT_EQ(sheetOf(f.c())->text().toStdString(), "操作失败");
    EXPECT_EQ(sheetOf(f.c())->informativeText().toStdString(), "后台错误");
    // The first sheet is still open, so this message waits, and termination then has something to
    // drop.
    f.c().showError("waiting");
    EXPECT_EQ(f.c().presenters().errorSheets.pendingErrorMessage(), "waiting");
    MVSetStoredAppLanguage(MVAppLanguageEnglish);

    bool finished = false;
    f.c().prepareForTerminationWithCompletion([&] { finished = true; });
    ASSERT_TRUE(f.waitFor([&] { return finished; }));
    EXPECT_FALSE(f.c().presenters().errorSheets.pendingErrorMessage().has_value());
    // After termination a new error is not even kept as waiting.
    f.c().showError("too late");
    EXPECT_FALSE(f.c().presenters().errorSheets.pendingErrorMessage().has_value());
}

namespace {

// Grants every start and counts the accesses not yet stopped.
class HeldAccessBackend final : public MVSecurityScopedAccessBackend {
public:
    bool startAccessing(const MVURL&) override
    {
        // Each granted start adds one and each stop takes one away, so 0 means that starts and
        // stops are balanced.
        ++held;
        return true;
    }
    void stopAccessing(const MVURL&) override { --held; }
    // No bookmark is ever made or resolved here, so the counter depends on starts and stops alone.
    std::optional<MVValue::Data> bookmarkData(const MVURL&, bool) override { return std::nullopt; }
    std::optional<MVURL> resolveBookmarkData(const MVValue::Data&, bool, bool&) override { return std::nullopt; }

    // Atomic, so that starts and stops from different threads are counted correctly.
    std::atomic<int> held{0};
};

} // namespace

TEST(MVMainWindowControllerCore, FileAccessHeldForATrackEndsAtTermination)
{
    const auto backend = std::make_shared<HeldAccessBackend>();
    // The backend is set for the whole process, so the test takes it out again at the end. The
    // test's own pointer keeps the counter readable throughout.
    MVSetSecurityScopedAccessBackend(backend);
    // A track in another application's container: reading it starts an access that lasts.
    const MVURL track = MVURL::fileURLWithPath(MVHomeDirectoryPath() + "/Library/Containers/org.other/Data/a.wav");
    {
        Fixture f;
        // The file does not have to exist, since the backend grants every start. What counts is
        // that the access remains open after the call.
        ASSERT_TRUE(MVPrepareFileURLForPersistentReadAccess(track).has_value());
        ASSERT_EQ(backend->held, 1);
        bool finished = false;
        f.c().prepareForTerminationWithCompletion([&] { finished = true; });
        ASSERT_TRUE(f.waitFor([&] { return finished; }));
        EXPECT_EQ(backend->held, 0);
        EXPECT_FALSE(MVFileLocationSecurityScopeIsActiveForURL(track));
    }
    // A window that goes without a termination (its owner destroyed it) ends them as well.
    {
        // The closing brace runs the fixture's destructor, and with it the controller's, so the
        // count is read only after the scope.
        Fixture f;
        ASSERT_TRUE(MVPrepareFileURLForPersistentReadAccess(track).has_value());
        ASSERT_EQ(backend->held, 1);
    }
    EXPECT_EQ(backend->held, 0);
    MVSetSecurityScopedAccessBackend(nullptr);
}

TEST(MVMainWindowControllerCore, AnAlertRecorderStandsInForTheSheet)
{
    Fixture f({}, 1.0, true);
    f.c().showWindowAndActivate();
    f.c().showError("one");
    f.c().showError("two");
    // Both texts arrive in order with nothing dismissed in between, so the recorder never makes an
    // error wait. The error text comes as the presenter's first argument.
    EXPECT_EQ(f.alerts, (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(f.c().presenters().errorSheets.pendingErrorMessage().has_value());
}

// Title-bar double click

TEST(MVMainWindowControllerCore, TitlebarDoubleClickFollowsTheActionThenTheMinimiseFlag)
{
    // An empty setting means that the desktop gives no action, and an empty flag that the minimise
    // choice was never made. These differ from "none" and false.
    struct Case {
        std::optional<std::string> setting;
        std::optional<bool> miniaturize;
        const char* action;
    };
    // A given setting beats the flag: "none" and "toggle-maximize" hold although the flag asks to
    // minimise. Only without a setting does a true flag lead to Minimize. What remains ends in
    // Fill.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "Fill"},
        {std::nullopt, false, "Fill"},
        {std::nullopt, true, "Minimize"},
        {"none", true, "None"},
        {"minimize", std::nullopt, "Minimize"},
        {"toggle-maximize", true, "Fill"},
        {"lower", std::nullopt, "Fill"},
    };
    for (const Case& c : cases) {
        // An empty string from the provider means "no action set" and passes the decision to the
        // flag. Both lambdas refer to the current case, so they are meant for this pass only.
        MVSetTitlebarDoubleClickActionProvider(
            [&c] { return c.setting ? MVTitlebarDoubleClickActionFromDesktopSetting(*c.setting) : std::string(); });
        MVSetTitlebarMiniaturizeOnDoubleClickProvider([&c] { return c.miniaturize; });
        EXPECT_EQ(MVResolvedTitlebarDoubleClickAction(), c.action) << c.setting.value_or("-");
    }

    Fixture f;
    f.c().showWindowAndActivate();
    MVMainAppWindow* window = f.c().window();
    MVSetTitlebarDoubleClickActionProvider(nullptr);
    MVSetTitlebarMiniaturizeOnDoubleClickProvider([] { return std::optional<bool>(true); });
    MVPerformConfiguredTitlebarDoubleClickAction(window);
    EXPECT_FALSE(window->isMinimized()); // on the next turn
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isMinimized());
    // Restored first, so that the zoom checks do not start from a minimised window.
    window->showNormal();
    QCoreApplication::processEvents();
    MVSetTitlebarMiniaturizeOnDoubleClickProvider([] { return std::optional<bool>(false); });
    // The state at the start is remembered instead of assumed: the first double click has to
    // change it and the second has to bring it back.
    const bool zoomed = window->isZoomed();
    MVPerformConfiguredTitlebarDoubleClickAction(window);
    QCoreApplication::processEvents();
    EXPECT_NE(window->isZoomed(), zoomed);
    MVPerformConfiguredTitlebarDoubleClickAction(window);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->isZoomed(), zoomed);

    // The window goes before the queued step runs: nothing happens.
    auto* doomed = new QWidget();
    doomed->show();
    MVPerformConfiguredTitlebarDoubleClickAction(doomed);
    // Deleted between the request and the event run, so the queued step finds its window gone. The
    // test passes by not crashing, which is why no check follows.
    delete doomed;
    QCoreApplication::processEvents();
    // The providers outlive the test, so the last one set is removed here.
    MVSetTitlebarMiniaturizeOnDoubleClickProvider(nullptr);
}

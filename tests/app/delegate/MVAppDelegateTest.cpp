// The application delegate and the main window controller in one process (offscreen): files
// opened at launch and later, presets among them, the termination handshake and its bounds,
// selection, the interface timer, debounced refreshes and saves.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVAppDelegate.h"
#include "app/mainwindow/intake/MVStoredMetadataRefresh.h"
#include "foundation/MVAppDirectories.h"
#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVMainWindowLayoutPreferences.h"
#include "foundation/MVStoredPreferences.h"
#include "platform/MVDispatch.h"
#include "services/MVAppearancePreset.h"
#include "services/MVShortcutManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "support/MVTrackTableTestSupport.h"
#include "tracklist/MVTrackColumnCatalog.h"

namespace fs = std::filesystem;

namespace {

struct Alert {
    std::string title;
    std::string details;
};

// A delegate whose alerts, exits and player shutdown are recorded.
struct Harness {
    explicit Harness(std::optional<MVURL> storeURL = std::nullopt, bool playerAnswers = true,
        const std::function<void(MVAppDelegateOptions&)>& configure = {})
    {
        MVTest::appTestApplication();
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-delegate");
        MVAppDelegateOptions options;
        options.controllerOptions.playlistStoreURL
            = storeURL ? *storeURL : MVURL::fileURLWithPath((folder / "playlists.plist").string());
        options.controllerOptions.alertPresenter = [this](const std::string& title, const std::string& details) {
            alerts.push_back({title, details});
            if (onAlert) {
                onAlert();
            }
        };
        options.controllerOptions.playerShutdown
            = [this, playerAnswers](MVAudioPlayer& player, std::function<void()> done) {
                  ++shutdownRequests;
                  if (playerAnswers) {
                      player.shutdownWithCompletion(std::move(done));
                  } else {
                      heldCompletion = std::move(done);
                  }
              };
        options.exitProcess = [this](int code) { exitCodes.push_back(code); };
        if (configure) {
            configure(options);
        }
        delegate = std::make_unique<MVAppDelegate>(options);
    }
    ~Harness()
    {
        delegate.reset();
        MVDrainMainQueue();
    }

    std::string file(const std::string& name, bool create = true)
    {
        const fs::path path = folder / name;
        if (create) {
            MVTest::writeWavFile(path, std::vector<float>(2 * 44100, 0.1f), 2, 44100, false);
        }
        return path.string();
    }
    MVMainWindowController& controller() { return *delegate->mainWindowController(); }
    std::vector<std::string> temporaryPaths()
    {
        std::vector<std::string> paths;
        for (const auto& item : controller().playlists()[0]->items()) {
            paths.push_back(item->originalURL()->path());
        }
        return paths;
    }
    // With a test clock, each turn of the wait moves it on a little, as time passes.
    bool waitFor(const std::function<bool()>& predicate, int milliseconds = 5000)
    {
        return MVWaitForDrainingMainQueue(
            [&] {
                if (clock != nullptr) {
                    clock->advance(0.02);
                }
                return predicate();
            },
            milliseconds);
    }

    fs::path folder;
    std::unique_ptr<MVAppDelegate> delegate;
    std::vector<Alert> alerts;
    std::function<void()> onAlert;
    std::vector<int> exitCodes;
    int shutdownRequests = 0;
    std::function<void()> heldCompletion;
    MVManualMainQueueClock* clock = nullptr;
};

std::vector<std::string> paths(const std::vector<MVURL>& urls)
{
    std::vector<std::string> result;
    for (const MVURL& url : urls) {
        result.push_back(url.path());
    }
    return result;
}

} // namespace

TEST(MVAppDelegate, FileNamesBecomeStandardizedAbsoluteLocalURLsOnce)
{
    const std::string home = std::getenv("HOME");
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"a.wav", "./a.wav", "b.flac"}, {"/music/a.wav", "/music/b.flac"}},
        {{"../x/./c.wav", "/abs//d.wav"}, {"/x/c.wav", "/abs/d.wav"}},
        {{"~/e.wav", "file:///f%20g.wav"}, {home + "/e.wav", "/f g.wav"}},
        {{"", "https://example.com/h.wav"}, {}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(paths(MVAppDelegate::fileURLsFromFilenames(test.names, "/music")), test.expected);
    }
}

TEST(MVAppDelegate, LaunchWithFilesPreloadsPresentsAndPlaysOnALaterTurn)
{
    Harness h;
    const std::string a = h.file("a.wav");
    h.file("b.flac", false); // missing: left out of the launch's files
    const std::string dir = h.folder.string();
    ASSERT_TRUE(h.delegate->openFiles({"a.wav", "./a.wav"}, dir));
    ASSERT_TRUE(h.delegate->openFiles({"b.flac", "a.wav"}, dir));
    EXPECT_EQ(paths(h.delegate->pendingOpenURLs()), (std::vector<std::string>{a, dir + "/b.flac"}));

    h.delegate->applicationDidFinishLaunching();
    MVMainWindowController& c = h.controller();
    EXPECT_TRUE(h.delegate->pendingOpenURLs().empty());
    EXPECT_EQ(h.temporaryPaths(), (std::vector<std::string>{a}));
    EXPECT_EQ(c.core().workingSet().temporaryPlaylistIndex(), 0);
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), 0);
    EXPECT_EQ(c.presenters().timeline.nowPlayingTitleLabel()->text(), "a");
    EXPECT_EQ(c.presenters().controlPanel.playbackStatusLabel()->text(), "");
    EXPECT_EQ(c.presenters().trackList.trackTable()->model()->rowCount(), 1);
    EXPECT_EQ(MVListCellText(c.presenters().sidebar.playlistSidebarTable(), 0), "Temporary");
    EXPECT_TRUE(c.window()->isVisible());
    EXPECT_EQ(c.window()->size(), QSize(980, 560));
    // Playback waits for the next turn of the main queue; the loaded track becomes current.
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), MVNotFound);
    ASSERT_TRUE(h.waitFor([&] { return c.core().playbackSession().playingTrackIndex() == 0; }));
    EXPECT_EQ(c.core().playbackSession().playingPlaylistIndex(), 0);

    // The interface timer runs only while playing: one timer per start.
    ASSERT_TRUE(h.waitFor([&] { return c.core().currentAudioPlayerState() == MVAudioPlayerStatePlaying; }));
    // Once loaded, the track's length shows in its row.
    EXPECT_TRUE(h.waitFor([&] {
        return MVTrackTableCellText(c.presenters().trackList.trackTable(), 0, MVTrackDurationColumnIdentifier)
            == "00:01";
    }));
    ASSERT_TRUE(h.waitFor([&] { return c.presenters().timeline.uiTimerRunning(); }));
    const uint64_t starts = c.presenters().timeline.uiTimerStartCount();
    c.player()->pause();
    ASSERT_TRUE(h.waitFor([&] { return !c.presenters().timeline.uiTimerRunning(); }));
    c.player()->play();
    ASSERT_TRUE(h.waitFor([&] { return c.presenters().timeline.uiTimerRunning(); }));
    // A tenth of a second of playing, measured by the player (or until it ends): the interface
    // timer ticks through it without starting again.
    const double resumedAt = c.player()->currentTime();
    EXPECT_TRUE(h.waitFor([&] {
        return c.player()->currentTime() >= resumedAt + 0.1
            || c.core().currentAudioPlayerState() != MVAudioPlayerStatePlaying;
    }));
    EXPECT_EQ(c.presenters().timeline.uiTimerStartCount(), starts + 1);
    EXPECT_FALSE(c.presenters().timeline.playbackTimeLabel()->text().isEmpty());
}

TEST(MVAppDelegate, LaunchWithoutFilesSelectsTemporaryAndFocusesThePlaylists)
{
    Harness h;
    h.delegate->applicationDidFinishLaunching();
    MVMainWindowController& c = h.controller();
    EXPECT_TRUE(c.hasCompletedFullInterfaceAssembly());
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), 0);
    EXPECT_TRUE(c.playlists()[0]->isTemporary());
    EXPECT_EQ(c.playlists()[0]->playbackMode(), MVPlaylistPlaybackModePlayOnce);
    EXPECT_EQ(c.window()->focusWidget(), c.presenters().sidebar.playlistSidebarTable())
        << (c.window()->focusWidget() ? c.window()->focusWidget()->metaObject()->className() : "none");
    EXPECT_FALSE(c.presenters().audioIntake.primedColdLaunchNowPlayingTitle().has_value());
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), MVNotFound);
    // Deferred start-up work follows on later turns.
    EXPECT_FALSE(c.hasScheduledDeferredStartupWork());
    ASSERT_TRUE(h.waitFor([&] { return c.hasScheduledDeferredStartupWork(); }));
}

TEST(MVAppDelegate, FilesAfterLaunchAreAppendedAndTheFirstNewOnePlays)
{
    Harness h;
    // The launch's lead-in and every other deferred step run on the test's clock.
    MVManualMainQueueClock clock;
    h.clock = &clock;
    const std::string a = h.file("a.wav");
    // Long enough to be still playing when the launch's own start would have come.
    const std::string c2 = (h.folder / "c.wav").string();
    MVTest::writeWavFile(c2, std::vector<float>(2 * 44100 * 4, 0.1f), 2, 44100, false);
    h.delegate->openFiles({a}, "/");
    h.delegate->applicationDidFinishLaunching();
    MVDrainMainQueue();
    // Opened while the launch's file still waits for its start: the newer open plays, whichever
    // comes back from the intake first, and the launch's start never takes over afterwards.
    h.delegate->openFiles({c2, a}, "/");
    // The intake probes both files on a background queue; a loaded machine takes its time.
    EXPECT_TRUE(h.waitFor([&] { return h.temporaryPaths() == std::vector<std::string>{a, c2}; }, 20000));
    EXPECT_TRUE(h.waitFor([&] { return h.controller().core().playbackSession().playingTrackIndex() == 1; }, 20000));
    // The launch's own intake and start, and whatever else is on its way, land first.
    EXPECT_TRUE(MVSettleQueuedWork(20000, &clock, 0.1));
    EXPECT_EQ(h.controller().core().playbackSession().playingTrackIndex(), 1);
    EXPECT_EQ(h.controller().core().workingSet().selectedTrackPersistentIndex(), 1);
    EXPECT_TRUE(h.controller().window()->isVisible());
}

TEST(MVAppDelegate, PresetsApplyBeforeAudioAndABrokenShortcutPresetAlerts)
{
    Harness h;
    MVShortcutManager& shortcuts = MVShortcutManager::sharedManager();
    ASSERT_TRUE(shortcuts.ensureShortcutLibraryReady());
    const MVShortcutAssignments before = shortcuts.assignmentsByCommandIdentifier();

    // An appearance preset that turns the dark theme on, named in capitals.
    MVSetStoredInterfaceThemeMode(2);
    const std::string theme = (h.folder / "T.MORVANETHEME").string();
    ASSERT_TRUE(MVAppearancePreset::writeCurrentPresetToURL(MVURL::fileURLWithPath(theme)));
    MVSetStoredInterfaceThemeMode(0);
    const std::string broken = (h.folder / "broken.morvanekeys").string();
    MVTest::writeFileText(broken, "{ not json");
    const std::string audio = h.file("a.wav");

    // When the shortcut alert shows, neither the theme nor the audio has been handled yet.
    int64_t themeAtAlert = -1;
    size_t pendingAtAlert = 99;
    h.onAlert = [&] {
        themeAtAlert = MVStoredInterfaceThemeMode();
        pendingAtAlert = h.delegate->pendingOpenURLs().size();
    };
    h.delegate->openFiles({audio, theme, broken}, "/");
    ASSERT_EQ(h.alerts.size(), 1u);
    EXPECT_EQ(h.alerts[0].title, "Failed to import shortcut preset");
    EXPECT_FALSE(h.alerts[0].details.empty());
    EXPECT_EQ(themeAtAlert, 0);
    // The alert made the controller early, so the audio went to the window directly.
    EXPECT_EQ(pendingAtAlert, 0u);
    EXPECT_EQ(MVStoredInterfaceThemeMode(), 2);
    EXPECT_EQ(shortcuts.assignmentsByCommandIdentifier(), before);
    EXPECT_TRUE(h.waitFor([&] { return h.temporaryPaths() == std::vector<std::string>{audio}; }));
    MVSetStoredInterfaceThemeMode(0);
}

TEST(MVAppDelegate, TerminationHandshake)
{
    Harness h(std::nullopt, /*playerAnswers=*/false);
    // Without a controller the answer is now.
    EXPECT_EQ(h.delegate->applicationShouldTerminate(), MVTerminateReply::Now);
    h.delegate->applicationDidFinishLaunching();
    EXPECT_EQ(h.delegate->applicationShouldTerminate(), MVTerminateReply::Later);
    EXPECT_TRUE(h.delegate->terminationPreparationInProgress());
    EXPECT_TRUE(h.controller().preparingForTermination());
    EXPECT_FALSE(h.controller().window()->isVisible());
    // A second request while preparing: later, and no second preparation.
    EXPECT_EQ(h.delegate->applicationShouldTerminate(), MVTerminateReply::Later);
    EXPECT_EQ(h.shutdownRequests, 1);
    // Files arriving now are dropped.
    h.delegate->openFiles({h.file("late.wav")}, "/");
    EXPECT_TRUE(h.controller().playlists()[0]->items().empty());
    ASSERT_TRUE(h.heldCompletion);
    h.heldCompletion();
    MVDrainMainQueue();
    EXPECT_EQ(h.exitCodes, std::vector<int>{0});
    EXPECT_TRUE(h.delegate->terminationPreparationCompleted());
    EXPECT_FALSE(h.delegate->terminationPreparationInProgress());
    EXPECT_EQ(h.delegate->applicationShouldTerminate(), MVTerminateReply::Now);
}

TEST(MVAppDelegate, AShutdownThatNeverCompletesEndsTheProgramWithinFiveSeconds)
{
    Harness h(std::nullopt, /*playerAnswers=*/false);
    h.delegate->applicationDidFinishLaunching();
    QElapsedTimer clock;
    clock.start();
    h.delegate->requestTermination();
    EXPECT_TRUE(h.exitCodes.empty());
    ASSERT_TRUE(h.waitFor([&] { return !h.exitCodes.empty(); }, 7000));
    // It waited for the player rather than quitting at once (timers may fire a little early on a
    // loaded machine), and no longer than the guard allows.
    EXPECT_GE(clock.elapsed(), MVTerminationGuardMilliseconds / 2);
    EXPECT_LE(clock.elapsed(), MVTerminationGuardMilliseconds + 1000);
    EXPECT_EQ(h.exitCodes, std::vector<int>{0});
    // The player's late answer changes nothing.
    h.heldCompletion();
    MVDrainMainQueue();
    EXPECT_EQ(h.exitCodes.size(), 1u);
}

TEST(MVAppDelegate, ClosingTheWindowPersistsTheLayoutAndQuits)
{
    Harness h;
    MVAppUserDefaults().removeObject("lastUsedMainWindowContentSize");
    h.delegate->applicationDidFinishLaunching();
    h.controller().window()->resize(1000, 600);
    h.controller().window()->close();
    MVMainWindowContentSize size{};
    double sidebar = 0;
    ASSERT_TRUE(MVReadStoredLastUsedMainWindowLayout(&size, &sidebar));
    EXPECT_EQ(size.width, 1000);
    EXPECT_EQ(size.height, 600);
    ASSERT_TRUE(h.waitFor([&] { return !h.exitCodes.empty(); }));
    EXPECT_EQ(h.exitCodes, std::vector<int>{0});
    EXPECT_EQ(h.shutdownRequests, 1);
}

TEST(MVAppDelegate, AnUnwritablePlaylistsFileIsReportedBeforeTheEnd)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-unwritable");
    Harness h(MVURL::fileURLWithPath((folder / "playlists.plist").string()));
    h.delegate->applicationDidFinishLaunching();
    // A folder takes the file's place while the program runs.
    fs::create_directories(folder / "playlists.plist" / "inside");
    h.delegate->requestTermination();
    ASSERT_TRUE(h.waitFor([&] { return !h.exitCodes.empty(); }));
    ASSERT_EQ(h.alerts.size(), 1u);
    EXPECT_EQ(h.alerts[0].title, "Some changes could not be saved before quitting");
    // Our sentence in the interface language; the system's English text only as its detail.
    EXPECT_EQ(
        h.alerts[0].details, "The playlists could not be saved. (" + std::generic_category().message(EISDIR) + ")");
    EXPECT_EQ(h.exitCodes, std::vector<int>{1});
}

namespace {

// The program's own notice instead of the recorded alerts, and a store that cannot be written.
void realNoticeAndAFailingStore(MVAppDelegateOptions& options)
{
    options.controllerOptions.alertPresenter = nullptr;
    options.controllerOptions.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{
        {"read-only", []() -> std::optional<MVError> {
             return MVError("NSPOSIXErrorDomain", 30, "Read-only file system: playlists.plist");
         }}};
}

QWidget* visibleUnsavedChangesNotice()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == "Some changes could not be saved before quitting") {
            return widget;
        }
    }
    return nullptr;
}

} // namespace

TEST(MVAppDelegate, AFailedSaveAtQuitEndsWithStatusOneWithinTheGuardWithoutWaitingForAClick)
{
    Harness h(std::nullopt, true, realNoticeAndAFailingStore);
    h.delegate->applicationDidFinishLaunching();
    // Were the notice to wait for a click, this closes it long after the guard, and the timing
    // below fails instead of the test hanging.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    rescue.start(MVTerminationGuardMilliseconds + 3000);
    QElapsedTimer clock;
    clock.start();
    h.delegate->requestTermination();
    // The notice is shown and blocks nothing; the program ends with 1 when the guard's time is up.
    ASSERT_TRUE(h.waitFor([&] { return visibleUnsavedChangesNotice() != nullptr || !h.exitCodes.empty(); }));
    EXPECT_LT(clock.elapsed(), MVTerminationGuardMilliseconds) << "the notice blocked the termination";
    EXPECT_TRUE(h.exitCodes.empty());
    ASSERT_TRUE(h.waitFor([&] { return !h.exitCodes.empty(); }, MVTerminationGuardMilliseconds + 2000));
    EXPECT_LE(clock.elapsed(), MVTerminationGuardMilliseconds + 1000);
    EXPECT_EQ(h.exitCodes, std::vector<int>{1});
    EXPECT_TRUE(h.waitFor([] { return visibleUnsavedChangesNotice() == nullptr; }));
    EXPECT_EQ(h.exitCodes.size(), 1u);
}

TEST(MVAppDelegate, ASecondTerminationRequestOrDismissingTheNoticeEndsAtOnce)
{
    for (const bool secondRequest : {true, false}) {
        Harness h(std::nullopt, true, realNoticeAndAFailingStore);
        h.delegate->applicationDidFinishLaunching();
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
        });
        rescue.start(MVTerminationGuardMilliseconds + 3000);
        h.delegate->requestTermination();
        ASSERT_TRUE(h.waitFor([&] { return visibleUnsavedChangesNotice() != nullptr || !h.exitCodes.empty(); }));
        QWidget* notice = visibleUnsavedChangesNotice();
        ASSERT_NE(notice, nullptr) << secondRequest;
        ASSERT_TRUE(h.exitCodes.empty()) << "ended only after the notice was closed for it";
        if (secondRequest) {
            h.delegate->requestTermination(); // a second SIGTERM
        } else {
            notice->close();
        }
        // At once: well before the guard would end it (with the same status) on its own.
        MVWaitForDrainingMainQueue([&] { return !h.exitCodes.empty(); }, MVTerminationGuardMilliseconds / 2);
        EXPECT_EQ(h.exitCodes, std::vector<int>{1}) << secondRequest;
    }
}

TEST(MVAppDelegate, LaunchRemovesLeftoversOfInterruptedSavesAndNothingElse)
{
    const fs::path data = MVAppApplicationSupportDirectoryURL().path();
    const fs::path caches = MVAppCachesDirectoryURL().path();
    // A managed playlist's folder where a copy onto it was killed half-way.
    const fs::path managed = fs::path(MVManagedPlaylistsDirectoryURL().path()) / "Road Trip";
    fs::create_directories(data);
    fs::create_directories(caches);
    fs::create_directories(managed);
    const time_t hourAgo = ::time(nullptr) - 3600;
    const timespec old[2] = {{hourAgo, 0}, {hourAgo, 0}};
    const std::vector<fs::path> leftovers = {data / ".playlists.plist.Ab12Cd",
        caches / ".KeyAnalysisCache.plist.x9Y8z7", managed / ".song.flac.0b7e3c1a-5d2f-4e6a-9c8b-1f2e3d4c5b6a.tmp"};
    const std::vector<fs::path> kept = {data / ".notes.txt.backup", data / "playlists.plist.Ab12Cd",
        data / ".subtitle-associations.plist.fresh0", managed / ".song.flac.backup.tmp"};
    for (const fs::path& path : leftovers) {
        MVTest::writeFileText(path, "half a save");
        ::utimensat(AT_FDCWD, path.c_str(), old, 0);
    }
    for (size_t index = 0; index < kept.size(); ++index) {
        MVTest::writeFileText(kept[index], "a user's");
        if (index < 2) {
            ::utimensat(AT_FDCWD, kept[index].c_str(), old, 0);
        }
    }
    Harness h;
    h.delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(h.waitFor([&] {
        return std::none_of(leftovers.begin(), leftovers.end(), [](const fs::path& path) { return fs::exists(path); });
    }));
    for (const fs::path& path : kept) {
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    h.delegate->requestTermination();
    h.waitFor([&] { return !h.exitCodes.empty(); });
}

TEST(MVMainWindowController, ProgrammaticSelection)
{
    // Four stored playlists and the Temporary one.
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-selection");
    const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
    std::vector<MVPlaylistPtr> stored;
    for (int index = 0; index < 4; ++index) {
        stored.push_back(std::make_shared<MVPlaylist>("p" + std::to_string(index), "List " + std::to_string(index),
            false, MVPlaylistPlaybackModeSequential,
            std::vector<MVPlaylistItemPtr>{
                MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath("/x/1.wav"), "1", 1, true, std::nullopt),
                MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath("/x/2.wav"), "2", 1, true, std::nullopt)}));
    }
    ASSERT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
    Harness h(store);
    h.delegate->applicationDidFinishLaunching();
    MVMainWindowController& c = h.controller();
    ASSERT_EQ(c.playlists().size(), 5u);
    EXPECT_EQ(c.presenters().sidebar.playlistSidebarTable()->model()->rowCount(), 5);

    EXPECT_EQ(c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({2}, 2), 2);
    EXPECT_EQ(c.presenters().sidebar.playlistSidebarTable()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({7}, 7), MVNotFound);
    EXPECT_TRUE(c.presenters().selection.playlistSelectionCoordinator().selectionIndexes().empty());
    EXPECT_TRUE(c.presenters().sidebar.playlistSidebarTable()->selectionModel()->selectedRows().empty());

    EXPECT_EQ(c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({1}, 1), 1);
    c.presenters().selection.refreshSelections();
    c.presenters().selection.applyProgrammaticTrackSelectionRow(1, MVNotFound, 1);
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), 1);
    EXPECT_EQ(c.core().workingSet().storedSelectedTrackIndexForPlaylistAtIndex(1), 1);
    c.presenters().selection.applyProgrammaticTrackSelectionRow(-1, MVNotFound, 1);
    EXPECT_TRUE(c.presenters().selection.trackSelectionCoordinator().selectionIndexes().empty());
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), MVNotFound);
    EXPECT_EQ(c.core().workingSet().storedSelectedTrackIndexForPlaylistAtIndex(1), MVNotFound);
    EXPECT_TRUE(c.presenters().trackList.trackTable()->selectionModel()->selectedRows().empty());
}

TEST(MVMainWindowController, VolumeChangesInQuickSuccessionRefreshOnce)
{
    Harness h;
    // The debounce runs on the main queue's clock, which the test moves on by hand: a loaded
    // machine cannot make the start-up refresh land inside the window measured below.
    MVManualMainQueueClock clock;
    h.delegate->applicationDidFinishLaunching();
    MVStoredMetadataRefresh& refresh = h.controller().presenters().storedMetadata;
    // Let the start-up refresh pass first, and any the window's activation asked for: once one
    // refresh ran, a second advance past every debounce leaves none waiting.
    ASSERT_TRUE(h.waitFor([&] {
        clock.advance(0.05);
        return refresh.refreshCount() > 0;
    }));
    QCoreApplication::processEvents();
    clock.advance(1);
    const uint64_t before = refresh.refreshCount();
    for (int change = 0; change < 3; ++change) {
        refresh.volumesDidChange();
        clock.advance(0.05);
    }
    EXPECT_EQ(refresh.refreshCount(), before);
    // The last change was 0.05 s ago: the refresh comes 0.18 s after it, once.
    clock.advance(MVStoredMetadataRefresh::kDebounceSeconds - 0.05 - 0.001);
    EXPECT_EQ(refresh.refreshCount(), before);
    clock.advance(0.002);
    EXPECT_EQ(refresh.refreshCount(), before + 1);
    clock.advance(1);
    EXPECT_EQ(refresh.refreshCount(), before + 1);
    // A refresh scheduled just before termination never runs.
    refresh.volumesDidChange();
    h.delegate->requestTermination();
    clock.advance(1);
    EXPECT_EQ(refresh.refreshCount(), before + 1);
}

TEST(MVMainWindowController, SidebarColumnWidths)
{
    struct Case {
        double available;
        double column;
        double table;
    };
    for (const Case& test :
        {Case{120, 160, 120}, Case{300.7, 300, 300}, Case{0, 160, 0}, Case{-5, 160, 0}, Case{std::nan(""), 160, 0}}) {
        const MVSidebarColumnWidths widths = MVPlaylistSidebarColumnWidthsForAvailableWidth(test.available);
        EXPECT_EQ(widths.column, test.column) << test.available;
        EXPECT_EQ(widths.table, test.table) << test.available;
    }
}

TEST(MVMainWindowController, PlaylistSavesAreDebouncedAndFlushed)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-saves");
    const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
    std::vector<MVPlaylistPtr> stored{std::make_shared<MVPlaylist>(
        "p", "Before", false, MVPlaylistPlaybackModeSequential, std::vector<MVPlaylistItemPtr>{})};
    ASSERT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
    Harness h(store);
    h.delegate->applicationDidFinishLaunching();
    MVMainWindowController& c = h.controller();
    auto storedName = [&] { return MVPlaylistStore(store).loadPlaylists().at(0)->name(); };

    c.playlists()[1]->setName("After");
    c.core().playlistPersistence()->requestPersistPlaylistsSave();
    EXPECT_TRUE(c.core().playlistPersistence()->hasPendingPersistRequest());
    EXPECT_EQ(storedName(), "Before");
    ASSERT_TRUE(h.waitFor([&] { return !c.core().playlistPersistence()->hasPendingPersistRequest(); }, 5000));
    c.core().playlistPersistence()->flushPendingPlaylistPersistence(); // waits for the queued write
    EXPECT_EQ(storedName(), "After");

    // A flush writes at once and drops the scheduled save; the Temporary playlist is never stored.
    c.playlists()[1]->setName("Flushed");
    c.presenters().audioIntake.appendURLsToTemporaryPlaylist({MVURL::fileURLWithPath(h.file("t.wav"))});
    c.core().playlistPersistence()->requestPersistPlaylistsSave();
    EXPECT_FALSE(c.core().playlistPersistence()->flushPendingPlaylistPersistence().has_value());
    EXPECT_FALSE(c.core().playlistPersistence()->hasPendingPersistRequest());
    const auto reloaded = MVPlaylistStore(store).loadPlaylists();
    ASSERT_EQ(reloaded.size(), 1u);
    EXPECT_EQ(reloaded[0]->name(), "Flushed");
}

TEST(MVAppDelegate, OnlyTheFirstPresetOfEachKindIsAppliedAndFailuresAlert)
{
    Harness h;
    ASSERT_TRUE(MVShortcutManager::sharedManager().ensureShortcutLibraryReady());
    const std::string validKeys
        = (MVShortcutManager::sharedManager().shortcutLibraryDirectoryURL().path()) + "/Default.morvanekeys";
    ASSERT_TRUE(fs::exists(validKeys));
    const std::string brokenKeys = (h.folder / "broken.MorvaneKeys").string();
    const std::string brokenTheme = (h.folder / "broken.morvanetheme").string();
    MVTest::writeFileText(brokenKeys, "[]");
    MVTest::writeFileText(brokenTheme, "{}");
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> alerts;
    };
    const Case cases[] = {
        {{validKeys, brokenKeys}, {}},
        {{brokenKeys, validKeys}, {"Failed to import shortcut preset"}},
        {{brokenTheme}, {"Failed to import appearance preset"}},
        {{brokenTheme, brokenKeys}, {"Failed to import shortcut preset", "Failed to import appearance preset"}},
    };
    for (const Case& test : cases) {
        h.alerts.clear();
        h.delegate->openFiles(test.files, "/");
        std::vector<std::string> titles;
        for (const Alert& alert : h.alerts) {
            titles.push_back(alert.title);
            EXPECT_FALSE(alert.details.empty());
        }
        EXPECT_EQ(titles, test.alerts) << test.files.front();
    }
    // Presets never reach the playlists.
    EXPECT_TRUE(h.delegate->pendingOpenURLs().empty());
}

TEST(MVAppDelegate, SpacePausesAndResumesAndControlQQuits)
{
    Harness h;
    h.delegate->openFiles({h.file("a.wav")}, "/");
    h.delegate->applicationDidFinishLaunching();
    MVMainWindowController& c = h.controller();
    ASSERT_TRUE(h.waitFor([&] { return c.core().currentAudioPlayerState() == MVAudioPlayerStatePlaying; }));
    MVKeyEvent space;
    space.keyCode = 49;
    space.charactersIgnoringModifiers = " ";
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(space, c.window()));
    EXPECT_TRUE(h.waitFor([&] { return c.core().currentAudioPlayerState() == MVAudioPlayerStatePaused; }));
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(space, c.window()));
    EXPECT_TRUE(h.waitFor([&] { return c.core().currentAudioPlayerState() == MVAudioPlayerStatePlaying; }));
    // A key of no command goes on to the window.
    MVKeyEvent other;
    other.charactersIgnoringModifiers = "§";
    EXPECT_FALSE(c.presenters().commands.handleApplicationShortcutKeyEvent(other, c.window()));

    MVKeyEvent quit;
    quit.charactersIgnoringModifiers = "q";
    quit.keyCode = 12;
    quit.modifierFlags = 0x100000;
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(quit, c.window()));
    EXPECT_TRUE(h.waitFor([&] { return !h.exitCodes.empty(); }));
}

TEST(MVAppDelegate, TheCoreComesWithTheWindowAndStopsAfterItsTerminationWork)
{
    Harness h;
    EXPECT_EQ(h.delegate->applicationCore(), nullptr);
    h.delegate->applicationDidFinishLaunching();
    MVApplicationCore* core = h.delegate->applicationCore();
    ASSERT_NE(core, nullptr);
    EXPECT_TRUE(core->isRunning());
    EXPECT_EQ(h.controller().player(), core->player());
    EXPECT_EQ(&h.controller().core(), core);

    MVMainWindowController* window = &h.controller();
    int stops = 0;
    bool windowHadEnded = false;
    core->addService("probe", [&] {
        ++stops;
        windowHadEnded = window->preparingForTermination();
    });
    h.delegate->requestTermination();
    ASSERT_TRUE(h.waitFor([&] { return !h.exitCodes.empty(); }));
    EXPECT_EQ(h.exitCodes, std::vector<int>{0});
    // The services outlive the termination work until the program ends.
    EXPECT_EQ(stops, 0);
    h.delegate.reset();
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(windowHadEnded);
}

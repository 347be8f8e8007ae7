// The application core's lifecycle: services start in order and stop in reverse, what was
// queued before the stop has run when it returns, and nothing the core owns acts afterwards
// (player reports, debounced saves, playlist changes, update completions, theme observations).
// The window hosts the core's playlists while it lives and no longer once it has gone.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "app/MVAppTestApplication.h"
#include "app/core/MVApplicationCore.h"
#include "app/core/MVMainWindowControllerQueues.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisKinds.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "library/MVManagedLibraryController.h"
#include "library/MVPlaylist.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVNotFound.h"
#include "platform/MVNotificationCenter.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVPlaylistPersistence.h"
#include "tracklist/MVPlaylistWorkingSet.h"

namespace fs = std::filesystem;

namespace {

// The store path points into the given folder but the file is not created here. A test that
// expects no save can therefore check that playlists.plist is still missing.
MVApplicationCoreOptions coreOptions(const fs::path& folder)
{
    MVApplicationCoreOptions options;
    options.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
    options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    return options;
}

// A window's answers, with a count of what the working set asked of it.
struct RecordingHost final : MVPlaylistWorkingSetHost {
    // Goes up by one with each workingSetDidDeliverChanges call. Reading the selected index leaves
    // it alone, so a test can ask the set for its selection without disturbing the count.
    int calls = 0;
    // The row the window's sidebar selects.
    int64_t shownPlaylistIndex = MVNotFound;
    // Reads the field at the moment of the call, so a test changes the selection by plain
    // assignment and the set learns of it when it next asks.
    int64_t workingSetSelectedPlaylistIndex() const override { return shownPlaylistIndex; }
    void workingSetDidDeliverChanges(bool) override { ++calls; }
};

// Only the name varies: "kept" gives /music/kept.wav, and no file is made there. That file name is
// also what a test looks for in the saved store.
MVPlaylistItemPtr trackItem(const std::string& name)
{
    return MVPlaylistItem::createWithFileURL(
        MVURL::fileURLWithPath("/music/" + name + ".wav"), name, 0, true, std::nullopt);
}

// The display name is derived from the identifier, "P1" giving "P1 name", so a later rename to
// "Renamed" is a visible change.
MVPlaylistPtr storedPlaylist(const std::string& identifier, std::vector<MVPlaylistItemPtr> items)
{
    return std::make_shared<MVPlaylist>(identifier, identifier + " name", false, 0, std::move(items));
}

// A file that cannot be opened reads as an empty string, just like an empty one. Comparing two
// results proves a file unchanged only if the first is known to hold something.
std::string fileText(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Tests pass the same options object to MVMakeApplicationCore and to the window's constructor, so
// that core and window agree on the store and the backend. The flusher list is set, but empty.
MVMainWindowControllerOptions windowOptions(const fs::path& folder)
{
    MVMainWindowControllerOptions options;
    options.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
    options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
    return options;
}

// Counts the calls and ignores their arguments, so a report that gets through shows up whatever
// state or text it carries.
struct CountingListener final : MVAudioPlayerDelegate {
    int metadata = 0;
    int states = 0;
    void audioPlayerDidUpdateMetadata(MVAudioPlayer*) override { ++metadata; }
    void audioPlayerDidChangeState(MVAudioPlayer*, MVAudioPlayerState, const std::string&) override { ++states; }
};

} // namespace

TEST(MVApplicationCore, StartsInOrderAndStopsInReverse)
{
    MVTest::appTestApplication();
    MVApplicationCore core(coreOptions(MVTest::makeTemporaryDirectory("morvane-core")));
    EXPECT_EQ(core.state(), MVApplicationCore::State::Created);
    // The player is made by start, not by the constructor, so code that holds a core it has not
    // started must expect null here.
    EXPECT_EQ(core.player(), nullptr);
    core.start();
    ASSERT_TRUE(core.isRunning());
    // An exact comparison in start order. Adding, removing or moving a service in the core means
    // changing this list too, and the order decides which services are still up while another one
    // stops.
    EXPECT_EQ(core.runningServiceNames(),
        (std::vector<std::string>{"player", "playlist-store", "playlist-working-set", "playback-session", "queues",
            "managed-library", "theme", "updates"}));
    ASSERT_NE(core.player(), nullptr);
    ASSERT_NE(core.playlistStore(), nullptr);
    ASSERT_NE(core.managedLibraryController(), nullptr);
    EXPECT_NE(core.player()->delegate(), nullptr);

    // Services added later stop first, while the ones they rely on still run.
    std::vector<std::string> stopped;
    // Begins as false, so the check after the stop fails both when the callback finds the player
    // already detached and when it is not run at all.
    bool playerUpWhenFirstStopped = false;
    core.addService("first", [&] {
        stopped.push_back("first");
        playerUpWhenFirstStopped = core.player()->delegate() != nullptr;
    });
    core.addService("second", [&] { stopped.push_back("second"); });
    core.stop();
    EXPECT_EQ(stopped, (std::vector<std::string>{"second", "first"}));
    EXPECT_TRUE(playerUpWhenFirstStopped);
    EXPECT_EQ(core.state(), MVApplicationCore::State::Stopped);
    EXPECT_TRUE(core.runningServiceNames().empty());
    // The player object is still there after the stop; what has gone is its delegate. Callers may
    // read player() on a stopped core, and the tests below do.
    EXPECT_EQ(core.player()->delegate(), nullptr);

    // Neither starts nor stops again, nor takes services once stopped.
    core.start();
    // Had the stopped core taken this service, the stop that follows would have pushed "late" and
    // made the size 3. It stays at the 2 entries of the first stop.
    core.addService("late", [&] { stopped.push_back("late"); });
    core.stop();
    EXPECT_EQ(core.state(), MVApplicationCore::State::Stopped);
    EXPECT_EQ(stopped.size(), 2u);
}

TEST(MVApplicationCore, StopRunsWhatWasQueuedOnEveryQueueFirst)
{
    MVTest::appTestApplication();
    MVApplicationCore core(coreOptions(MVTest::makeTemporaryDirectory("morvane-core")));
    core.start();
    const MVMainWindowControllerQueues& queues = core.queues();
    // Eight queues, one block each. The list is written out by hand, so a queue added to the core
    // is not covered until it is added here as well.
    const std::vector<MVDispatchQueuePtr> all{queues.playlistPersistenceQueue, queues.metadataQueue,
        queues.artworkQueue, queues.analysisQueue(MVAnalysisKindIndex<MVTempoAnalysisKind>),
        queues.analysisQueue(MVAnalysisKindIndex<MVKeyAnalysisKind>),
        queues.analysisQueue(MVAnalysisKindIndex<MVLoudnessAnalysisKind>), queues.subtitleQueue,
        core.managedLibraryController()->queue()};
    // Each block is held until the stop has begun (the last service added stops first), so that
    // a stop which did not wait for them would return first.
    std::mutex gateMutex;
    std::condition_variable gateOpened;
    // Read and written under gateMutex. The flag carries the news, not the notification: a block
    // that first runs after notify_all finds it true and passes without waiting.
    bool stopBegan = false;
    core.addService("gate", [&] {
        std::lock_guard<std::mutex> lock(gateMutex);
        stopBegan = true;
        gateOpened.notify_all();
    });
    // Atomic because the blocks sit on different queues and may count at the same time.
    std::atomic<int> finished{0};
    for (const MVDispatchQueuePtr& queue : all) {
        ASSERT_NE(queue, nullptr);
        queue->async([&] {
            std::unique_lock<std::mutex> lock(gateMutex);
            // The limit turns a gate that never opens into a failed expectation instead of a hang.
            // The block still counts itself afterwards, so the gate and the draining are judged
            // separately.
            EXPECT_TRUE(gateOpened.wait_for(lock, std::chrono::seconds(20), [&] { return stopBegan; }));
            ++finished;
        });
    }
    // The count is read straight after this returns, with no wait of its own in between. That
    // makes it evidence that the stop itself waited for the blocks.
    core.stop();
    EXPECT_EQ(finished.load(), int(all.size()));
}

TEST(MVApplicationCore, StopLeavesBehindAnAnalysisThatDoesNotStopWithinTheGrace)
{
    MVTest::appTestApplication();
    MVApplicationCore core(coreOptions(MVTest::makeTemporaryDirectory("morvane-core")));
    core.start();
    // An analysis that ignores its cancellation (the key detector between its steps) holds its
    // queue until the test lets it go; the persistence queue behind it is still drained.
    MVDispatchSemaphore release;
    std::atomic<bool> analysisEnded{false};
    std::atomic<bool> saved{false};
    core.queues().analysisQueue(MVAnalysisKindIndex<MVKeyAnalysisKind>)->async([&] {
        // Signalled only once stop has returned. A stop that waited for this block would come back
        // after the 60 seconds ran out, with analysisEnded already true, and the expectation after
        // the stop would fail.
        EXPECT_TRUE(release.wait(60));
        analysisEnded = true;
    });
    // Sits on another queue than the held analysis, so it shows that one stuck queue does not cost
    // the user a save waiting elsewhere.
    core.queues().playlistPersistenceQueue->async([&] { saved = true; });
    core.stop();
    EXPECT_TRUE(saved.load());
    EXPECT_FALSE(analysisEnded.load()) << "the stop waited for the analysis";
    release.signal();
    // An empty block run synchronously behind the analysis returns once the analysis has ended.
    // Without it the flag could be read too early, and the analysis block could still be using
    // this test's locals after they are gone.
    core.queues().analysisQueue(MVAnalysisKindIndex<MVKeyAnalysisKind>)->sync([] {});
    EXPECT_TRUE(analysisEnded.load());
}

TEST(MVApplicationCore, NoPlayerReportReachesTheListenerAfterStop)
{
    MVTest::appTestApplication();
    MVApplicationCore core(coreOptions(MVTest::makeTemporaryDirectory("morvane-core")));
    core.start();
    auto listener = std::make_shared<CountingListener>();
    core.setPlayerListener(listener);
    // The player drops its delegate at stop; a report already on its way still holds it.
    const std::shared_ptr<MVAudioPlayerDelegate> delegate = core.player()->delegate();
    ASSERT_NE(delegate, nullptr);
    delegate->audioPlayerDidUpdateMetadata(core.player().get());
    delegate->audioPlayerDidChangeState(core.player().get(), MVAudioPlayerStateLoaded, "");
    EXPECT_EQ(listener->metadata, 1);
    EXPECT_EQ(listener->states, 1);

    core.stop();
    delegate->audioPlayerDidUpdateMetadata(core.player().get());
    delegate->audioPlayerDidChangeState(core.player().get(), MVAudioPlayerStateFinished, "");
    // Setting the listener again must not reopen the path. The Failed report that follows would
    // raise states to 2 if it did.
    core.setPlayerListener(listener);
    delegate->audioPlayerDidChangeState(core.player().get(), MVAudioPlayerStateFailed, "");
    EXPECT_EQ(listener->metadata, 1);
    EXPECT_EQ(listener->states, 1);
}

TEST(MVApplicationCore, AnUpdateCheckOrDownloadInFlightAtStopNeverCallsBack)
{
    MVTest::appTestApplication();
    MVApplicationCore core(coreOptions(MVTest::makeTemporaryDirectory("morvane-core")));
    core.start();
    MVUpdateService& updates = core.updateService();
    std::vector<MVUpdateManager::CheckCompletion> checks;
    std::vector<MVUpdateManager::DownloadCompletion> downloads;
    // A transport that answers nothing by itself: it stores each completion, and the test decides
    // when, how often and whether before or after the stop an answer arrives.
    updates.setTransport({[&](MVUpdateManager::CheckCompletion completion) { checks.push_back(std::move(completion)); },
        [&](std::shared_ptr<const MVUpdateReleaseInfo>, MVUpdateManager::DownloadCompletion completion) {
            downloads.push_back(std::move(completion));
        }});
    const auto release = std::make_shared<MVUpdateReleaseInfo>("Morvane", "2.0", std::nullopt, std::nullopt,
        std::nullopt, MVURL::URLWithString("https://updates.example/p.deb"), std::nullopt, std::string(64, 'a'),
        std::nullopt, std::vector<std::string>{}, nullptr);
    const auto upToDate = std::make_shared<MVUpdateCheckResult>(0, "1.0", std::nullopt, nullptr, std::nullopt);
    int checked = 0;
    int downloaded = 0;
    const auto countCheck = [&](std::shared_ptr<const MVUpdateCheckResult>) { ++checked; };
    const auto countDownload
        = [&](std::shared_ptr<const MVUpdateDownloadResult>, std::optional<MVError>) { ++downloaded; };

    // While running: one answer per request, a second call of the same completion is ignored.
    ASSERT_TRUE(updates.checkForUpdates(countCheck));
    EXPECT_EQ(updates.checksInFlight(), 1);
    checks.back()(upToDate);
    // The repeat must neither raise checked to 2 nor take the in-flight count below 0.
    checks.back()(upToDate);
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(updates.checksInFlight(), 0);

    // In flight when the core stops: the answers that come later reach nobody.
    ASSERT_TRUE(updates.checkForUpdates(countCheck));
    ASSERT_TRUE(updates.downloadAndVerifyUpdate(release, countDownload));
    EXPECT_EQ(updates.downloadsInFlight(), 1);
    core.stop();
    EXPECT_TRUE(updates.isStopped());
    // The transport has answered neither request at this point. The counts drop to 0 because the
    // stop gives the requests up, not because they finished.
    EXPECT_EQ(updates.checksInFlight(), 0);
    EXPECT_EQ(updates.downloadsInFlight(), 0);
    // The last entry is the second check's completion, as the first was answered above. A
    // transport may hold a completion for longer than the service runs, so calling it late has to
    // be harmless.
    checks.back()(upToDate);
    downloads.back()(nullptr, MVUpdateManager::errorWithCode(MVUpdateErrorDownloadFailed, "late"));
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(downloaded, 0);

    // And nothing new starts.
    EXPECT_FALSE(updates.checkForUpdates(countCheck));
    EXPECT_FALSE(updates.downloadAndVerifyUpdate(release, countDownload));
    // The sizes count what reached the transport: two checks and one download, all from before the
    // stop. The refused calls returned false without asking it for anything.
    EXPECT_EQ(checks.size(), 2u);
    EXPECT_EQ(downloads.size(), 1u);
}

TEST(MVApplicationCore, TheThemeObservationsEndAtStop)
{
    MVTest::appTestApplication();
    MVApplicationCore core(coreOptions(MVTest::makeTemporaryDirectory("morvane-core")));
    core.start();
    MVThemeService& theme = core.themeService();
    // The manager is shared by the whole process and outlives this core, so an observation left on
    // it after the stop would still fire.
    EXPECT_EQ(&theme.manager(), &MVThemeManager::sharedManager());
    int calls = 0;
    QObject receiver;
    QObject::connect(&theme, &MVThemeService::changed, &receiver, [&] { ++calls; });
    MVNotificationCenter& center = MVNotificationCenter::defaultCenter();
    const auto postChange = [&] { center.post(MVAccentThemeDidChangeNotification, {}, &theme.manager()); };
    postChange();
    // Checked right after posting, with no turn of the event loop between, so the signal has to be
    // passed on within the post itself.
    EXPECT_EQ(calls, 1);

    core.stop();
    EXPECT_TRUE(theme.isStopped());
    postChange();
    EXPECT_EQ(calls, 1);
    // Nothing reaches a receiver connected once stopped either.
    QObject lateReceiver;
    QObject::connect(&theme, &MVThemeService::changed, &lateReceiver, [&] { ++calls; });
    postChange();
    EXPECT_EQ(calls, 1);
}

TEST(MVApplicationCore, ADebouncedSaveWaitingAtStopWritesNothing)
{
    MVTest::appTestApplication();
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-core");
    MVApplicationCoreOptions options = coreOptions(folder);
    std::vector<std::function<void()>> waiting;
    // Ignores the delay and keeps the block, so the test ends the debounce by hand. The vector is
    // declared before the core and so outlives it.
    options.playlistPersistenceScheduler
        = [&waiting](double, std::function<void()> block) { waiting.push_back(std::move(block)); };
    MVApplicationCore core(options);
    core.start();
    const auto playlist = std::make_shared<MVPlaylist>("P1", "One", false, 0, std::vector<MVPlaylistItemPtr>{});
    MVPlaylistPersistenceHooks hooks;
    hooks.playlists = [playlist] { return std::vector<MVPlaylistPtr>{playlist}; };
    // Answers false before and after the stop alike, so this hook cannot be what holds the save
    // back below.
    hooks.preparingForTermination = [] { return false; };
    const MVPlaylistPersistencePtr persistence = core.startPlaylistPersistence(hooks);
    ASSERT_NE(persistence, nullptr);
    // Started after the core's own services, it is last in the list and therefore among the first
    // to stop, while the store it writes through is still up.
    EXPECT_EQ(core.runningServiceNames().back(), "playlist-persistence");

    persistence->requestPersistPlaylistsSave();
    ASSERT_EQ(waiting.size(), 1u);
    core.stop();
    // The debounce's delay ends after the stop: the block finds the persistence ended.
    waiting.front()();
    persistence->requestPersistPlaylistsSave();
    // Still the one block from before the stop, which was run but not taken out of the vector. A
    // second entry would mean that the ended persistence had scheduled again.
    EXPECT_EQ(waiting.size(), 1u);
    // Passes through the persistence queue once, so that a write wrongly queued there would have
    // reached the disk before the file is looked for.
    persistence->performPlaylistPersistenceQueueSync([] {});
    EXPECT_TRUE(persistence->completedSaveGenerations().empty());
    EXPECT_FALSE(fs::exists(folder / "playlists.plist"));
}

TEST(MVApplicationCore, AWindowThatGoesFirstStopsItsCore)
{
    MVTest::appTestApplication();
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-core");
    MVMainWindowControllerOptions options;
    options.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
    options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
    const std::shared_ptr<MVApplicationCore> core = MVMakeApplicationCore(options);
    auto controller = std::make_unique<MVMainWindowController>(core, options);
    // The window started the core and installed its two services over the playlists.
    ASSERT_TRUE(core->isRunning());
    // These checks compare addresses, not contents: the window must work on the core's own
    // objects, since a second player or store would drift apart from them.
    EXPECT_EQ(&controller->core(), core.get());
    EXPECT_EQ(controller->player(), core->player());
    EXPECT_EQ(&controller->playlistStore(), core->playlistStore().get());
    EXPECT_NE(controller->core().playlistPersistence(), nullptr); // the window saves through the core's
    EXPECT_EQ(controller->presenters().storedMetadata.metadataResolver(), core->metadataResolver().get());
    EXPECT_EQ(controller->presenters().subtitles.subtitleQueue(), core->queues().subtitleQueue);
    const std::vector<std::string> names = core->runningServiceNames();
    // The last two names in order of installation. As services stop in reverse, the resolver goes
    // before the persistence.
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
        (std::vector<std::string>{"playlist-persistence", "metadata-resolver"}));
    // The test still holds the core, so the core is not destroyed here. The Stopped state has to
    // come from the window's own teardown.
    controller.reset();
    EXPECT_EQ(core->state(), MVApplicationCore::State::Stopped);
}

TEST(MVApplicationCore, TheWorkingSetAnswersForItsHostOnlyWhileOneIsInstalled)
{
    MVTest::appTestApplication();
    MVApplicationCore core(coreOptions(MVTest::makeTemporaryDirectory("morvane-core")));
    core.start();
    MVPlaylistWorkingSet& set = core.workingSet();
    const MVPlaylistItemPtr first = trackItem("first");
    set.loadPlaylists({storedPlaylist("P1", {first, trackItem("second")})}, std::nullopt);
    // One playlist was loaded and two are listed: the set keeps one of its own at index 0, so P1
    // is at index 1.
    ASSERT_EQ(set.playlists().size(), 2u);

    // Without a host: nothing is selected and no rows are shown.
    EXPECT_FALSE(set.hasHost());
    EXPECT_EQ(set.selectedPlaylistIndex(), MVNotFound);
    EXPECT_EQ(set.selectedPlaylist(), nullptr);
    EXPECT_TRUE(set.visibleTrackItems().empty());
    EXPECT_EQ(set.currentPlaybackItem(), nullptr);
    EXPECT_FALSE(set.toggleTrackSortForColumnIdentifier("track-title", {}));

    RecordingHost host;
    set.installHost(host);
    EXPECT_TRUE(set.hasHost());
    host.shownPlaylistIndex = 1; // a click in the window's sidebar
    EXPECT_EQ(set.selectedPlaylist(), set.playlists()[1]);
    // Assigning the host's field tells the set nothing. The selected playlist is asked for afresh,
    // but the shown rows are built here before they are counted.
    set.resortShownPlaylist();
    EXPECT_EQ(set.visibleTrackItems().size(), 2u);
    ASSERT_TRUE(set.insertItems(*set.playlists()[1], 0, {trackItem("new")}));
    EXPECT_EQ(set.visibleTrackItems().size(), 3u) << "the shown rows follow the selected playlist";
    // Taken after the last change made with the host in place. The exact number is left open; what
    // matters is that it no longer moves once the host is uninstalled.
    const int callsWhileInstalled = host.calls;
    EXPECT_GT(callsWhileInstalled, 0);

    // Uninstalling another host leaves this one in place.
    RecordingHost other;
    // Uninstalling goes by identity, so a window that goes late cannot remove the host of another
    // one that has taken its place.
    set.uninstallHost(other);
    EXPECT_TRUE(set.hasHost());

    // Once uninstalled the host hears of nothing, and the rows it showed are gone.
    set.uninstallHost(host);
    EXPECT_FALSE(set.hasHost());
    EXPECT_EQ(set.selectedPlaylistIndex(), MVNotFound);
    // A window that goes may still touch its sidebar's selection: nothing is shown for it.
    host.shownPlaylistIndex = 2;
    // The host would answer 2 now, but with none installed the set does not ask it.
    EXPECT_EQ(set.selectedPlaylistIndex(), MVNotFound);
    EXPECT_TRUE(set.visibleTrackItems().empty());
    // Changing the playlists needs no host: the removal and the load succeed, and neither host's
    // count moves.
    ASSERT_TRUE(set.removeItems(*set.playlists()[1], {0}));
    set.loadPlaylists({storedPlaylist("P2", {})}, std::nullopt);
    EXPECT_EQ(host.calls, callsWhileInstalled);
    EXPECT_EQ(other.calls, 0);
    EXPECT_TRUE(set.visibleTrackItems().empty());
}

TEST(MVApplicationCore, AWindowHostsTheCoreWorkingSetUntilItGoes)
{
    MVTest::appTestApplication();
    const MVMainWindowControllerOptions options = windowOptions(MVTest::makeTemporaryDirectory("morvane-core"));
    const std::shared_ptr<MVApplicationCore> core = MVMakeApplicationCore(options);
    auto controller = std::make_unique<MVMainWindowController>(core, options);
    MVPlaylistWorkingSet& set = core->workingSet();
    EXPECT_TRUE(set.hasHost());
    EXPECT_EQ(&controller->playlists(), &set.playlists());
    EXPECT_EQ(set.selectedPlaylistIndex(), controller->presenters().selection.selectedPlaylistIndex());
    ASSERT_NE(set.selectedPlaylist(), nullptr);

    // Playing by identity goes through the core's session, and the window sees it.
    const MVPlaylistPtr temporary = set.playlists()[0];
    ASSERT_TRUE(set.insertItems(*temporary, 0, {trackItem("one"), trackItem("two")}));
    core->playbackSession().play(temporary->items()[1], temporary->playlistID());
    // "one" and "two" went in at row 0, so items()[1] is "two" and the session finds it at row 1.
    EXPECT_EQ(controller->core().playbackSession().playingTrackIndex(), 1);
    EXPECT_EQ(set.currentPlaybackItem(), temporary->items()[1]);

    int told = 0;
    // The subscription is held until the test ends, past the window's destruction. That told stays
    // 0 therefore shows the set no longer delivering, not an observer that had unsubscribed.
    MVPlaylistChangeSubscription watch = set.subscribe([&](const MVPlaylistChange&) { ++told; });
    controller.reset();
    EXPECT_EQ(core->state(), MVApplicationCore::State::Stopped);
    EXPECT_FALSE(set.hasHost());
    EXPECT_EQ(set.selectedPlaylist(), nullptr);
    EXPECT_TRUE(set.visibleTrackItems().empty());
    EXPECT_EQ(set.currentPlaybackItem(), nullptr);

    // A change after the window has gone reaches no window (AddressSanitizer would see a freed
    // one) and no observer; the playlists keep it.
    ASSERT_TRUE(set.insertItems(*temporary, 0, {trackItem("late")}));
    // MVNotFound as the position appends, which is why the playlist is looked for at the last
    // index below.
    ASSERT_TRUE(set.insertPlaylist(storedPlaylist("late", {}), MVNotFound));
    ASSERT_TRUE(set.moveItems(*temporary, {0}, 3));
    EXPECT_EQ(told, 0);
    // "one", "two" and "late": the move changes their order but not their number.
    EXPECT_EQ(temporary->items().size(), 3u);
    EXPECT_EQ(set.indexOfPlaylistWithIdentifier("late"), int64_t(set.playlists().size()) - 1);
}

TEST(MVApplicationCore, APlaylistChangeAfterStopIsNeitherSavedNorDelivered)
{
    MVTest::appTestApplication();
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-core");
    MVMainWindowControllerOptions options = windowOptions(folder);
    std::vector<std::function<void()>> waiting;
    options.playlistPersistenceScheduler
        = [&waiting](double, std::function<void()> block) { waiting.push_back(std::move(block)); };
    const std::shared_ptr<MVApplicationCore> core = MVMakeApplicationCore(options);
    auto controller = std::make_unique<MVMainWindowController>(core, options);
    MVPlaylistWorkingSet& set = core->workingSet();
    int told = 0;
    int toldAtOnce = 0;
    // Two kinds of subscription, since each could be cut off separately. A single insert reaches
    // both once, and after the stop both must stay at 1.
    MVPlaylistChangeSubscription watch = set.subscribe([&](const MVPlaylistChange&) { ++told; });
    MVPlaylistChangeSubscription watchAtOnce = set.subscribeImmediately([&](const MVPlaylistChange&) { ++toldAtOnce; });

    // While running: the change is told and saved from the core's working set.
    const MVPlaylistItemPtr kept = trackItem("kept");
    ASSERT_TRUE(set.insertPlaylist(storedPlaylist("P1", {kept}), MVNotFound));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(toldAtOnce, 1);
    ASSERT_TRUE(controller->core().playlistPersistence()->hasPendingPersistRequest());
    // The exchange empties the vector before the blocks run, so a block that schedules again does
    // not alter the one being looped over. It also leaves waiting empty, so the later check sees
    // only what was scheduled since.
    for (const std::function<void()>& block : std::exchange(waiting, {})) {
        block();
    }
    core->playlistPersistence()->performPlaylistPersistenceQueueSync([] {});
    const std::string saved = fileText(folder / "playlists.plist");
    // Also proves that the baseline is not the empty text of a missing file, without which the
    // comparison after the stop would say little.
    EXPECT_NE(saved.find("kept.wav"), std::string::npos);
    core->playbackSession().play(kept, "P1");

    core->stop();
    const int64_t index = set.indexOfPlaylistWithIdentifier("P1");
    ASSERT_TRUE(set.insertItems(*set.playlistAtIndex(index), 1, {trackItem("late")}));
    ASSERT_TRUE(set.renamePlaylist(*set.playlistAtIndex(index), "Renamed"));
    {
        // The batch closes at the end of this block, before the counters are read, so changes held
        // back until its end would be noticed as well.
        MVPlaylistChangeBatch batch(set);
        ASSERT_TRUE(set.removeItems(*set.playlistAtIndex(index), {0}));
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(toldAtOnce, 1);
    EXPECT_FALSE(controller->core().playlistPersistence()->hasPendingPersistRequest());
    EXPECT_TRUE(waiting.empty());
    core->playlistPersistence()->performPlaylistPersistenceQueueSync([] {});
    EXPECT_EQ(fileText(folder / "playlists.plist"), saved);
    // Nothing is lost: the playlists hold the changes, and the session (which no longer follows
    // them) finds no row for the item that left.
    EXPECT_EQ(set.playlistAtIndex(index)->items().size(), 1u);
    EXPECT_EQ(set.playlistAtIndex(index)->name(), "Renamed");
    // The session was playing "kept", the item just removed, so the lookup gives MVNotFound and
    // not the row that "late" has moved into.
    EXPECT_EQ(core->playbackSession().playingTrackIndex(), MVNotFound);
}

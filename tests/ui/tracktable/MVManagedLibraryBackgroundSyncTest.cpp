/*
 * Syncs a folder of 1000 audio files into the playlists and checks what the interface thread sees
 * before, during and after the work. The sync reports the folder to an observer, which signals
 * `started` and then waits on `gate`; between the two a test can act while the sync is known to be
 * inside the folder. Tests wait for `started`, do their part, open the gate, and then run the main
 * queue so that the end of the sync can be seen. Without the gate's signal the sync stands still
 * until the observer's wait times out.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "foundation/MVAppDirectories.h"
#include "foundation/MVLocalization.h"
#include "platform/MVDispatch.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVTrackTableTestHost.h"
#include "ui/MVUITestApplication.h"
#include "ui/tracktable/MVManagedLibraryCommands.h"

namespace fs = std::filesystem;

namespace {

// Each link has a path of its own, so the sync has to make 1000 items although they share the data
// of a single file.
constexpr int kLinkCount = 1000;

// Serves as both the track table's host and the managed library's. It records errors and counts
// reloads, which the tests check; the other callbacks do nothing.
struct Host : MVTrackTableTest::Host, MVManagedLibraryHost {
    std::unique_ptr<MVPlaylistWorkingSet> set;
    std::vector<std::string> errors;
    int reloads = 0;

    Host()
        : set(std::make_unique<MVPlaylistWorkingSet>(*this))
    {
        // The set is built from *this and owned here; the inherited pointer merely refers to it,
        // so it can be filled once the set exists.
        workingSet = set.get();
    }
    MVPlaylistWorkingSet& managedWorkingSet() override { return *set; }
    void managedShowError(const std::string& message) override { errors.push_back(message); }
    void managedStatusTextDidChange() override { }
    void managedReloadAfterMutation() override { ++reloads; }
    void managedDidAppendItems(int64_t, int64_t, int64_t, bool) override { }
    void managedScheduleMetadataRefresh() override { }
    void managedRevealFolder(const MVURL&) override { }
    // Both playback getters answer null, so the sync runs with no track playing.
    MVPlaylistItemPtr managedCurrentPlaybackItem() const override { return nullptr; }
    MVPlaylistItemPtr managedCurrentPlaybackDetachedItem() const override { return nullptr; }
    void managedUnloadPlayer() override { }
};

// A folder of many hard links to one tiny WAV appears in the managed root: the sync probes
// every one of them. The folder observer holds the sync at that folder until the test lets go.
// The process keeps the managed root it first resolves, so each case starts by emptying it.
struct MVManagedLibraryBackgroundSyncTest : ::testing::Test, MVTest::UITestApplicationFirst {
    fs::path base = MVTest::makeTemporaryDirectory("morvane-background-sync");
    // Initialized in order of declaration: base before root, root before big. The root is the
    // folder actually resolved, which may be one from an earlier case and not base / "Playlists".
    fs::path root = emptiedManagedRoot(base / "Playlists");
    fs::path big = root / "Big";
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<MVManagedLibraryController> controller;
    std::shared_ptr<MVPlaylistFolderSyncService> service;
    std::shared_ptr<MVManagedLibraryCommands> commands;
    // Both semaphores start at 0, so a wait blocks until the other side signals. The observer
    // holds them by shared pointer and can go on using them whatever becomes of the fixture's
    // members.
    std::shared_ptr<MVDispatchSemaphore> started = std::make_shared<MVDispatchSemaphore>(0);
    std::shared_ptr<MVDispatchSemaphore> gate = std::make_shared<MVDispatchSemaphore>(0);
    std::shared_ptr<std::atomic<bool>> observedOnMainThread = std::make_shared<std::atomic<bool>>(false);

    static fs::path emptiedManagedRoot(const fs::path& wanted)
    {
        ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR", wanted.c_str(), 1);
        const fs::path resolved = MVManagedPlaylistsDirectoryURL().path();
        // Never empty a folder that is not a test's own.
        const fs::path temporary = fs::weakly_canonical(fs::temp_directory_path());
        // Both paths are made canonical first, so a temporary folder reached through a symbolic
        // link compares equal. With /tmp as that folder, /tmp/a/Playlists becomes a/Playlists and
        // is accepted, while /home/u/Lists becomes ../home/u/Lists and is refused.
        const fs::path relative = fs::weakly_canonical(resolved).lexically_relative(temporary);
        if (relative.empty() || *relative.begin() == "..") {
            ADD_FAILURE() << "the managed root " << resolved << " lies outside " << temporary;
            return wanted;
        }
        // This removes the root itself as well; the constructor creates it again together with
        // Big.
        fs::remove_all(resolved);
        return resolved;
    }

    MVManagedLibraryBackgroundSyncTest()
    {
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        fs::create_directories(big);
        MVTest::writeWavFile(base / "tone.wav", std::vector<float>(64, 0.25f), 1, 8000, false);
        for (int index = 0; index < kLinkCount; ++index) {
            fs::create_hard_link(base / "tone.wav", big / ("take " + std::to_string(index) + ".wav"));
        }
        controller = std::make_shared<MVManagedLibraryController>();
        service = MVPlaylistFolderSyncService::create(controller);
        service->setFolderObserverForTesting(
            [started = started, gate = gate, onMain = observedOnMainThread](const MVURL&) {
                *onMain = *onMain || MVIsMainThread();
                started->signal();
                // On the main thread the observer must not wait, because that thread is the one
                // that opens the gate. A sync run there is noted in the flag and fails an
                // expectation instead of stalling the test.
                if (!MVIsMainThread()) {
                    gate->wait(60);
                }
            });
        commands = MVManagedLibraryCommands::create(host, controller, service);
        host->set->loadPlaylists({}, std::nullopt);
    }
    ~MVManagedLibraryBackgroundSyncTest() override
    {
        // The gate opens first: a test that ended early may have left the sync waiting, and the
        // empty block below returns only after the work queued ahead of it.
        gate->signal();
        if (controller) {
            controller->queue()->sync([] {});
        }
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
        ::unsetenv("MORVANE_MANAGED_PLAYLISTS_DIR");
    }
    size_t playlistCount() const { return host->set->playlists().size(); }
};

} // namespace

TEST_F(MVManagedLibraryBackgroundSyncTest, TheWindowKeepsAnsweringWhileAFolderIsReconciled)
{
    const size_t before = playlistCount();
    commands->synchronizeFromDiskReportingErrors(true);
    ASSERT_TRUE(started->wait(30));
    // The observer sets the flag before it signals, so once the wait has returned the value can be
    // relied on.
    EXPECT_FALSE(*observedOnMainThread) << "the folder was reconciled on the interface thread";
    EXPECT_TRUE(commands->synchronizationInProgress());

    // The main queue answers while the sync is held inside the folder.
    bool answered = false;
    // Starts as true, so the expectation below holds only if the block really ran and found the
    // count unchanged.
    bool landedFirst = true;
    MVDispatchQueue::main()->async([&] {
        answered = true;
        landedFirst = playlistCount() != before;
    });
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return answered; }, 30));
    EXPECT_FALSE(landedFirst);

    gate->signal();
    // The end of the sync shows up while the main queue runs, so the test keeps running it instead
    // of just waiting.
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return !commands->synchronizationInProgress(); }, 300));
    ASSERT_EQ(playlistCount(), before + 1);
    const MVPlaylistPtr created = host->set->playlists().back();
    EXPECT_EQ(created->name(), "Big");
    EXPECT_TRUE(created->isManaged());
    EXPECT_EQ(created->items().size(), static_cast<size_t>(kLinkCount));
    // A thousand items arrive, yet the table is reloaded once and not per file.
    EXPECT_EQ(host->reloads, 1) << "the result lands as one change";
    EXPECT_TRUE(host->errors.empty());
}

TEST_F(MVManagedLibraryBackgroundSyncTest, StoppingDuringASyncCancelsItAtTheNextFile)
{
    const size_t before = playlistCount();
    commands->synchronizeFromDiskReportingErrors(true);
    ASSERT_TRUE(started->wait(30));
    EXPECT_FALSE(*observedOnMainThread);

    // The quit: the sync is cancelled while it is inside the folder, and the queue drains.
    commands->stop();
    // The gate opens after stop(), or the sync could finish the folder before it is cancelled.
    // Draining the controller's queue and then the main queue lets a result that was still posted
    // land before the count is checked.
    gate->signal();
    controller->queue()->sync([] {});
    MVDrainMainQueue();

    EXPECT_EQ(playlistCount(), before) << "a cancelled sync's result is dropped";
    // The fixture never writes these two files, so finding one would mean the sync had gone on to
    // save its result.
    EXPECT_FALSE(fs::exists(big / ".morvane-playlist.plist")) << "the sync went on past its cancellation";
    EXPECT_FALSE(fs::exists(big / ".morvane-track-origins.plist"));

    // Nothing starts once stopped.
    commands->synchronizeFromDiskReportingErrors(true);
    // Both queues are drained again, so that a sync started by mistake would have its chance to
    // show.
    controller->queue()->sync([] {});
    MVDrainMainQueue();
    EXPECT_EQ(playlistCount(), before);
}

TEST_F(MVManagedLibraryBackgroundSyncTest, APlaylistChangedWhileItsFolderIsSyncedIsSyncedAgainNotOverwritten)
{
    // The folder already belongs to a managed playlist, which has no items yet.
    const MVURL folder = MVURL::fileURLWithPath(big.string(), true);
    // The manifest ties the folder to the id "big", the id of the playlist inserted next; through
    // it the sync can match the two and need not create a playlist.
    ASSERT_TRUE(controller->writeManifestForPlaylistID("big", "Big", folder));
    host->set->insertPlaylist(std::make_shared<MVPlaylist>("big", "Big", false, true, folder, MVPlaylistPlaybackMode(0),
                                  std::vector<MVPlaylistItemPtr>{}),
        MVNotFound);
    const MVPlaylistPtr playlist = host->set->playlists().back();
    // Counted on the sync's thread and read on the test's, hence atomic.
    std::atomic<int> passes{0};
    service->setFolderObserverForTesting([&, gate = gate, started = started](const MVURL&) {
        ++passes;
        started->signal();
        // Only the first pass is held. The gate is signalled once, so a second pass that waited
        // too would stand still until its timeout.
        if (passes.load() == 1) {
            gate->wait(60);
        }
    });
    commands->synchronizeFromDiskReportingErrors(true);
    ASSERT_TRUE(started->wait(30));

    // Meanwhile the user adds a track of the folder with a title of their own.
    const MVURL first = MVURL::fileURLWithPath((big / "take 0.wav").string());
    // The first pass is inside the folder at this point and started from an empty playlist; its
    // result would know nothing of this track.
    host->set->insertItems(*playlist, 0, {MVPlaylistItem::create(first, first, true, "Mine", 0.01, true, {})});
    gate->signal();
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return !commands->synchronizationInProgress(); }, 300));

    EXPECT_EQ(passes.load(), 2) << "the playlist was changed while its folder was read: it is read again";
    // The count is 1000 and not 1001: the user's track stands for "take 0.wav", which must not be
    // added a second time.
    ASSERT_EQ(playlist->items().size(), static_cast<size_t>(kLinkCount));
    EXPECT_EQ(playlist->items()[0]->title(), "Mine") << "the user's track was overwritten";
    // One playlist was there after the fixture's load and "Big" was inserted above; a third would
    // mean the folder had not been recognized.
    EXPECT_EQ(host->set->playlists().size(), 2u);
}

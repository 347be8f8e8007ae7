// A managed playlist renamed while a sync that started before the rename is reading the root:
// the sync's result is dropped and the folder synced again, and the playlist keeps its new name,
// its renamed folder and every track. The sync is held at a chosen step by its test seam while
// the rename runs on the interface thread, so the order is the same on every run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/MVAppDirectories.h"
#include "foundation/MVLocalization.h"
#include "platform/MVDispatch.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistCommands.h"
#include "tracklist/MVTrackTableTestHost.h"
#include "ui/MVUITestApplication.h"
#include "ui/tracktable/MVManagedLibraryCommands.h"

namespace fs = std::filesystem;

namespace {

// Overrides what this test touches and leaves the other calls of the interface to their defaults.
// Errors are the one thing it records.
struct Host : MVTrackTableTest::Host, MVManagedLibraryHost {
    std::unique_ptr<MVPlaylistWorkingSet> set;
    std::vector<std::string> errors;

    Host()
        : set(std::make_unique<MVPlaylistWorkingSet>(*this))
    {
        workingSet = set.get();
    }
    MVPlaylistWorkingSet& managedWorkingSet() override { return *set; }
    void managedShowError(const std::string& message) override { errors.push_back(message); }
    void managedStatusTextDidChange() override { }
    void managedReloadAfterMutation() override { }
    void managedDidAppendItems(int64_t, int64_t, int64_t, bool) override { }
    void managedScheduleMetadataRefresh() override { }
    void managedRevealFolder(const MVURL&) override { }
    MVPlaylistItemPtr managedCurrentPlaybackItem() const override { return nullptr; }
    MVPlaylistItemPtr managedCurrentPlaybackDetachedItem() const override { return nullptr; }
    void managedUnloadPlayer() override { }
};

} // namespace

TEST(MVManagedLibraryRenameDuringSync, APlaylistRenamedWhileASyncReadsTheRootKeepsItsNameFolderAndTracks)
{
    // Declared first, so the application outlives every object below it.
    MVTest::UITestApplicationFirst application;
    ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR",
        (MVTest::makeTemporaryDirectory("morvane-rename-during-sync") / "Playlists").c_str(), 1);
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    // Asks the program for the root, so the test works in the very directory the sync reads. The
    // variable must be set before this.
    const fs::path root = MVManagedPlaylistsDirectoryURL().path();
    fs::create_directories(root / "Watched");
    // Real WAV files, because no prober is passed to the commands below. 400 samples at 8000 per
    // second last 0.05 s, 800 last 0.1 s.
    MVTest::writeWavFile(root / "Watched" / "one.wav", std::vector<float>(400, 0.25f), 1, 8000, false);
    MVTest::writeWavFile(root / "Watched" / "two.wav", std::vector<float>(800, 0.25f), 1, 8000, false);

    const auto host = std::make_shared<Host>();
    const auto controller = std::make_shared<MVManagedLibraryController>();
    const auto service = MVPlaylistFolderSyncService::create(controller);
    const auto commands = MVManagedLibraryCommands::create(host, controller, service);
    host->set->loadPlaylists({}, std::nullopt);
    MVPlaybackSession session(*host->set);
    MVPlaylistCommands playlistCommands(
        *host->set, session, [] {}, controller);

    // This first sync turns the folder Watched into a managed playlist with two tracks.
    commands->synchronizeFromDiskReportingErrors(true);
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return !commands->synchronizationInProgress(); }, 60));
    // The list that is there after loading nothing, and the one made from Watched.
    ASSERT_EQ(host->set->playlists().size(), 2u);
    const MVPlaylistPtr playlist = host->set->playlists().back();
    ASSERT_TRUE(playlist->isManaged());
    ASSERT_EQ(playlist->items().size(), 2u);

    // The next sync is held once it has listed the root, before it reads the folders' manifests.
    const auto listed = std::make_shared<MVDispatchSemaphore>(0);
    // listed tells the test that the sync has reached its step; gate tells the sync to go on.
    const auto gate = std::make_shared<MVDispatchSemaphore>(0);
    const auto held = std::make_shared<std::atomic<bool>>(false);
    service->setRootListedObserverForTesting([listed, gate, held] {
        // exchange returns false the first time only, so one sync is held and its repetition runs
        // through.
        if (!held->exchange(true)) {
            listed->signal();
            // The limit keeps the sync from hanging if the test ends early and never signals.
            gate->wait(60);
        }
    });
    commands->synchronizeFromDiskReportingErrors(true, MVPlaylistFolderSyncService::SyncScope::all());
    // Blocks the main thread, so the main queue cannot run anything between the listing and the
    // rename.
    ASSERT_TRUE(listed->wait(30));
    const std::optional<MVError> renamed = playlistCommands.renamePlaylist(*playlist, "Renamed");
    // Signalled before the rename is checked, so that a failed rename does not leave the sync
    // waiting.
    gate->signal();
    ASSERT_FALSE(renamed) << renamed->localizedDescription;
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return !commands->synchronizationInProgress(); }, 60));

    // A stale listing that still names Watched must not come in as a third playlist.
    EXPECT_EQ(host->set->playlists().size(), 2u);
    EXPECT_EQ(playlist->name(), "Renamed");
    ASSERT_TRUE(playlist->isManaged() && playlist->managedFolderURL());
    std::error_code same;
    // Compares the directories themselves, not their spelling. The error code overload reports a
    // missing folder as false without throwing.
    EXPECT_TRUE(fs::equivalent(playlist->managedFolderURL()->path(), root / "Renamed", same))
        << playlist->managedFolderURL()->path();
    ASSERT_EQ(playlist->items().size(), 2u);
    for (const MVPlaylistItemPtr& item : playlist->items()) {
        ASSERT_TRUE(item->managedURL());
        EXPECT_EQ(fs::path(item->managedURL()->path()).parent_path(), root / "Renamed");
    }
    EXPECT_FALSE(fs::exists(root / "Watched")) << "the old folder was made again";
    // The streamed text is evaluated on failure only, so front() is not called on an empty list.
    EXPECT_TRUE(host->errors.empty()) << host->errors.front();

    service->setRootListedObserverForTesting(nullptr);
    commands->stop();
    // An empty synchronous block lets work queued earlier on the controller's queue finish.
    // Draining the main queue then runs what that work posted, before the language and the root
    // are reset.
    controller->queue()->sync([] {});
    MVDrainMainQueue();
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    ::unsetenv("MORVANE_MANAGED_PLAYLISTS_DIR");
}

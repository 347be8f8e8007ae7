#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "library/MVPlaylistFolderSyncService.h"
#include "platform/MVDispatch.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;
using namespace MVTest;
using Clock = std::chrono::steady_clock;

namespace {

struct WatchFixture {
    fs::path base = makeTemporaryDirectory("folder-watch");
    fs::path root = base / "Playlists";
    std::shared_ptr<MVPlaylistFolderSyncService> service;
    std::vector<std::pair<MVPlaylistFolderSyncChange, Clock::time_point>> changes;

    WatchFixture()
    {
        ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR", root.c_str(), 1);
        service = MVPlaylistFolderSyncService::create(std::make_shared<MVManagedLibraryController>());
        service->setChangeHandler([this](const MVPlaylistFolderSyncChange& change) {
            changes.emplace_back(change, Clock::now());
        });
    }
    ~WatchFixture()
    {
        service->setChangeHandler(nullptr);
        service->stop();
    }
    std::shared_ptr<const MVPlaylist> playlist(const std::string& id, const std::string& name)
    {
        fs::create_directories(root / name);
        return std::make_shared<const MVPlaylist>(id, name, false, true,
            MVURL::fileURLWithPath((root / name).string(), true), MVPlaylistPlaybackMode(0),
            std::vector<MVPlaylistItemPtr> {});
    }
    void drainFor(double seconds)
    {
        MVRunMainQueueUntil([] { return false; }, seconds);
    }
    size_t count(uint64_t reason, const std::optional<std::string>& id = std::nullopt) const
    {
        size_t n = 0;
        for (const auto& [change, when] : changes) {
            n += change.reason == reason && change.playlistID == id;
        }
        return n;
    }
};

} // namespace

TEST(MVPlaylistFolderSyncService, ABurstOfCopiesGivesOneNotificationAfterTheDelay)
{
    WatchFixture f;
    f.service->reloadTrackedPlaylists({ f.playlist("P1", "Mix") });
    EXPECT_EQ(f.service->watchedPlaylistFolderCount(), 1u);
    f.drainFor(0.4); // the folder's own creation in the root settles first
    f.changes.clear();
    auto first = Clock::now();
    for (int i = 0; i < 10; ++i) {
        writeFileText(f.root / "Mix" / ("song" + std::to_string(i) + ".flac"), "audio");
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    f.drainFor(1.0);
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 1u);
    EXPECT_GE(f.changes[0].second - first, std::chrono::milliseconds(190));

    // After delivery, a later event notifies again.
    writeFileText(f.root / "Mix" / "later.flac", "audio");
    f.drainFor(0.6);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 2u);
}

TEST(MVPlaylistFolderSyncService, RootAndFolderChangesNotifySeparately)
{
    WatchFixture f;
    f.service->reloadTrackedPlaylists({ f.playlist("P1", "A"), f.playlist("P2", "B") });
    f.drainFor(0.4);
    f.changes.clear();
    writeFileText(f.root / "A" / "x.flac", "a");
    writeFileText(f.root / "B" / "y.flac", "b");
    fs::create_directories(f.root / "New Folder");
    f.drainFor(0.8);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 1u);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P2"), 1u);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonRoot), 1u);

    // Renaming a watched folder is seen by its own watcher and by the root.
    f.changes.clear();
    fs::rename(f.root / "A", f.root / "A2");
    f.drainFor(0.8);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 1u);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonRoot), 1u);
}

TEST(MVPlaylistFolderSyncService, StopDropsPendingNotificationsAndReloadsFollowThePlaylists)
{
    WatchFixture f;
    auto mix = f.playlist("P1", "Mix");
    f.service->reloadTrackedPlaylists({ mix });
    f.drainFor(0.4);
    f.changes.clear();
    writeFileText(f.root / "Mix" / "a.flac", "a");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    f.service->stop();
    f.drainFor(0.6);
    EXPECT_TRUE(f.changes.empty());

    f.service->reloadTrackedPlaylists({ mix });
    writeFileText(f.root / "Mix" / "b.flac", "b");
    f.drainFor(0.6);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 1u);

    // No longer managed: its watcher and a pending notification go.
    f.changes.clear();
    writeFileText(f.root / "Mix" / "c.flac", "c");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto plain = std::make_shared<const MVPlaylist>("P1", "Mix", false, MVPlaylistPlaybackMode(0),
        std::vector<MVPlaylistItemPtr> {});
    f.service->reloadTrackedPlaylists({ plain });
    EXPECT_EQ(f.service->watchedPlaylistFolderCount(), 0u);
    f.drainFor(0.6);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 0u);
}

TEST(MVPlaylistFolderSyncService, ConcurrencyReleasingTheServiceWhileEventsArrive)
{
    fs::path base = makeTemporaryDirectory("folder-watch-release");
    ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR", (base / "Playlists").c_str(), 1);
    for (int round = 0; round < 5; ++round) {
        auto service = MVPlaylistFolderSyncService::create(std::make_shared<MVManagedLibraryController>());
        service->setChangeHandler([](const MVPlaylistFolderSyncChange&) {});
        service->start();
        std::thread writer([&] {
            for (int i = 0; i < 20; ++i) {
                fs::create_directories(base / "Playlists" / ("f" + std::to_string(round) + "-" + std::to_string(i)));
            }
        });
        writer.join();
        service.reset();
        MVRunMainQueueUntil([] { return false; }, 0.05);
    }
}

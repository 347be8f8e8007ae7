#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/inotify.h>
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
        service->setChangeHandler(
            [this](const MVPlaylistFolderSyncChange& change) { changes.emplace_back(change, Clock::now()); });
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
            std::vector<MVPlaylistItemPtr>{});
    }
    void drainFor(double seconds)
    {
        MVRunMainQueueUntil([] { return false; }, seconds);
    }
    // Drains the main queue until `count` changes arrived (at most 5 s); true when they did.
    bool drainUntilChanges(size_t count)
    {
        return MVRunMainQueueUntil([&] { return changes.size() >= count; }, 5.0);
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

// One raw inotify record as the kernel writes it, with an optional name padded to 16 bytes.
std::vector<uint8_t> inotifyRecord(int watch, uint32_t mask, const std::string& name = {})
{
    inotify_event event{};
    event.wd = watch;
    event.mask = mask;
    event.len = name.empty() ? 0 : 16;
    std::vector<uint8_t> bytes(sizeof event + event.len, 0);
    std::memcpy(bytes.data(), &event, sizeof event);
    std::memcpy(bytes.data() + sizeof event, name.data(), std::min<size_t>(name.size(), 15));
    return bytes;
}

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> bytes;
    for (const auto& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

} // namespace

TEST(MVPlaylistFolderSyncService, ABurstOfCopiesGivesOneNotificationAfterTheDelay)
{
    WatchFixture f;
    f.service->reloadTrackedPlaylists({f.playlist("P1", "Mix")});
    EXPECT_EQ(f.service->watchedPlaylistFolderCount(), 1u);
    f.drainFor(0.4); // the folder's own creation in the root settles first
    f.changes.clear();
    auto first = Clock::now();
    for (int i = 0; i < 10; ++i) {
        writeFileText(f.root / "Mix" / ("song" + std::to_string(i) + ".flac"), "audio");
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    ASSERT_TRUE(f.drainUntilChanges(1));
    // A second notification for the same burst would come one delay later.
    f.drainFor(0.4);
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 1u);
    EXPECT_GE(f.changes[0].second - first, std::chrono::milliseconds(190));

    // After delivery, a later event notifies again.
    writeFileText(f.root / "Mix" / "later.flac", "audio");
    ASSERT_TRUE(f.drainUntilChanges(2));
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 2u);
}

TEST(MVPlaylistFolderSyncService, RootAndFolderChangesNotifySeparately)
{
    WatchFixture f;
    f.service->reloadTrackedPlaylists({f.playlist("P1", "A"), f.playlist("P2", "B")});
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
    f.service->reloadTrackedPlaylists({mix});
    f.drainFor(0.4);
    f.changes.clear();
    writeFileText(f.root / "Mix" / "a.flac", "a");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    f.service->stop();
    f.drainFor(0.6);
    EXPECT_TRUE(f.changes.empty());

    f.service->reloadTrackedPlaylists({mix});
    writeFileText(f.root / "Mix" / "b.flac", "b");
    f.drainFor(0.6);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 1u);

    // No longer managed: its watcher and a pending notification go.
    f.changes.clear();
    writeFileText(f.root / "Mix" / "c.flac", "c");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto plain = std::make_shared<const MVPlaylist>(
        "P1", "Mix", false, MVPlaylistPlaybackMode(0), std::vector<MVPlaylistItemPtr>{});
    f.service->reloadTrackedPlaylists({plain});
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

TEST(MVPlaylistFolderSyncService, AQueueOverflowCountsAsARootChange)
{
    WatchFixture f;
    f.service->reloadTrackedPlaylists({f.playlist("P1", "Mix")});
    f.drainFor(0.4);
    f.changes.clear();

    // The record of a removed watch reports nothing.
    f.service->deliverRawEventsForTesting(inotifyRecord(98765, IN_IGNORED));
    f.drainFor(0.4);
    EXPECT_TRUE(f.changes.empty());

    // Lost events may have touched any folder: the overflow (with no watch of its own, and
    // behind a record carrying a name) becomes one root change, however often it repeats
    // within the 200 ms.
    f.service->deliverRawEventsForTesting(joined({inotifyRecord(98765, IN_CREATE, "song.flac"),
        inotifyRecord(-1, IN_Q_OVERFLOW), inotifyRecord(-1, IN_Q_OVERFLOW)}));
    f.service->deliverRawEventsForTesting(inotifyRecord(-1, IN_Q_OVERFLOW));
    f.drainFor(0.7);
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(f.changes[0].first.reason, MVPlaylistFolderSyncChangeReasonRoot);
    EXPECT_FALSE(f.changes[0].first.playlistID);

    // An overflow that arrives while a root change is already pending is absorbed by it, and
    // once stopped, a late overflow record notifies nobody.
    f.changes.clear();
    f.service->deliverRawEventsForTesting(inotifyRecord(-1, IN_Q_OVERFLOW));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    f.service->stop();
    f.service->deliverRawEventsForTesting(inotifyRecord(-1, IN_Q_OVERFLOW));
    f.drainFor(0.6);
    EXPECT_TRUE(f.changes.empty());
}

TEST(MVPlaylistFolderSyncService, CoalescingCountsFromTheFirstEventOfABurst)
{
    WatchFixture f;
    f.service->reloadTrackedPlaylists({f.playlist("P1", "Mix")});
    f.drainFor(0.4);
    f.changes.clear();
    // A write every 25 ms for 700 ms: a delay counted from the last event would give one
    // notification at the end; counted from the first, the stream keeps notifying.
    auto end = Clock::now() + std::chrono::milliseconds(700);
    for (int i = 0; Clock::now() < end; ++i) {
        writeFileText(f.root / "Mix" / ("part" + std::to_string(i) + ".flac"), "x");
        MVRunMainQueueUntil([] { return false; }, 0.025);
    }
    f.drainFor(0.5);
    EXPECT_GE(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 2u);
    EXPECT_LE(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 5u);
}

TEST(MVPlaylistFolderSyncService, AStoredFolderOutsideTheRootIsNotWatched)
{
    WatchFixture f;
    auto outside = f.base / "Elsewhere";
    fs::create_directories(outside);
    auto stray = std::make_shared<const MVPlaylist>("P9", "Elsewhere", false, true,
        MVURL::fileURLWithPath(outside.string(), true), MVPlaylistPlaybackMode(0), std::vector<MVPlaylistItemPtr>{});
    f.service->reloadTrackedPlaylists({stray, f.playlist("P1", "Mix")});
    EXPECT_EQ(f.service->watchedPlaylistFolderCount(), 1u);
    f.drainFor(0.4);
    f.changes.clear();
    writeFileText(outside / "a.flac", "a");
    f.drainFor(0.5);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P9"), 0u);
}

TEST(MVPlaylistFolderSyncService, WatchesAttributesAndTheFolderItselfButNotEveryWriteOfACopy)
{
    WatchFixture f;
    f.service->reloadTrackedPlaylists({f.playlist("P1", "Mix"), f.playlist("P2", "Gone")});
    writeFileText(f.root / "Mix" / "tagged.flac", "x");
    f.drainFor(0.5);
    f.changes.clear();

    // An attribute change (a colour label, permissions) of a file in a playlist folder.
    fs::permissions(f.root / "Mix" / "tagged.flac", fs::perms::owner_read);
    f.drainFor(0.5);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 1u);

    // A copy in progress: the creation is seen, its many writes are not, its completion is.
    f.changes.clear();
    {
        std::ofstream copy(f.root / "Mix" / "big.flac", std::ios::binary);
        for (int i = 0; i < 14; ++i) {
            copy << std::string(4096, 'a');
            copy.flush();
            MVRunMainQueueUntil([] { return false; }, 0.05);
        }
        EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 1u) << "writes must not notify";
    }
    f.drainFor(0.5);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 2u);

    // The watched folder itself deleted.
    f.changes.clear();
    fs::remove_all(f.root / "Gone");
    f.drainFor(0.5);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P2"), 1u);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonRoot), 1u);
}

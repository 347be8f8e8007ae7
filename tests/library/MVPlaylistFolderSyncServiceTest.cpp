#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sys/inotify.h>
#include <thread>

#include "library/MVPlaylistFolderSyncService.h"
#include "library/MVProcessManagedRoot.h"
#include "platform/MVDispatch.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;
using namespace MVTest;

namespace {

// The coalescing delay on a clock the test steps: a notice waits here until `advance` reaches
// its time, then runs on the watcher queue. Every notice asked for is recorded, by playlist.
class SteppedDelays {
public:
    void schedule(double delay, const std::optional<std::string>& playlistID, MVDispatchBlock block)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back({m_now + delay, std::move(block)});
        m_asked.push_back(playlistID);
    }
    size_t askedCount(const std::optional<std::string>& playlistID)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return size_t(std::count(m_asked.begin(), m_asked.end(), playlistID));
    }
    double now()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_now;
    }
    // The earliest notice due by `target` (the first asked for among equals), with the clock
    // moved to its time; none when nothing is due.
    MVDispatchBlock takeDue(double target)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto next = m_entries.end();
        for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
            if (entry->due <= target + 1e-9 && (next == m_entries.end() || entry->due < next->due)) {
                next = entry;
            }
        }
        if (next == m_entries.end()) {
            m_now = std::max(m_now, target);
            return nullptr;
        }
        m_now = std::max(m_now, next->due);
        MVDispatchBlock block = std::move(next->block);
        m_entries.erase(next);
        return block;
    }

private:
    struct Entry {
        double due;
        MVDispatchBlock block;
    };
    std::mutex m_mutex;
    double m_now = 0;
    std::vector<Entry> m_entries;
    std::vector<std::optional<std::string>> m_asked;
};

struct WatchFixture {
    static constexpr int kMarkers = 12;
    fs::path base = makeTemporaryDirectory("folder-watch");
    fs::path root = MVTest::processManagedPlaylistsRoot(base / "Playlists");
    std::shared_ptr<SteppedDelays> delays = std::make_shared<SteppedDelays>();
    std::shared_ptr<MVPlaylistFolderSyncService> service;
    // The notices delivered, with the stepped time they arrived at; the marker folders' left out.
    std::vector<std::pair<MVPlaylistFolderSyncChange, double>> changes;
    std::vector<std::shared_ptr<const MVPlaylist>> markers;
    int markerWrites = 0;

    WatchFixture()
    {
        ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR", root.c_str(), 1);
        service = MVPlaylistFolderSyncService::create(std::make_shared<MVManagedLibraryController>());
        service->setDelaySchedulerForTesting(
            [delays = delays](double delay, const std::optional<std::string>& playlistID, MVDispatchBlock block) {
                delays->schedule(delay, playlistID, std::move(block));
            });
        service->setChangeHandler([this](const MVPlaylistFolderSyncChange& change) {
            if (!change.playlistID || change.playlistID->rfind("marker-", 0) != 0) {
                changes.emplace_back(change, delays->now());
            }
        });
        for (int i = 0; i < kMarkers; ++i) {
            markers.push_back(playlist("marker-" + std::to_string(i), "Marker " + std::to_string(i)));
        }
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
    // The test's playlists, and the marker folders beside them.
    void track(std::vector<std::shared_ptr<const MVPlaylist>> playlists)
    {
        playlists.insert(playlists.end(), markers.begin(), markers.end());
        service->reloadTrackedPlaylists(playlists);
    }
    size_t watchedBesidesMarkers() { return service->watchedPlaylistFolderCount() - kMarkers; }
    // The kernel hands events over in the order they happened: once the watcher has asked a
    // notice for a write into a marker folder, it has handled every event before it. The markers
    // take turns, so that each has had its notice delivered before its next write.
    void seeEverythingSoFar()
    {
        const int index = markerWrites++ % kMarkers;
        const std::string id = markers[size_t(index)]->playlistID();
        const size_t before = delays->askedCount(id);
        writeFileText(root / markers[size_t(index)]->name() / ("m" + std::to_string(markerWrites)), "m");
        ASSERT_TRUE(waitUntil([&] { return delays->askedCount(id) > before; })) << "the watcher saw " << id;
    }
    // Steps the clock on by `seconds`: each notice falling due runs on the watcher queue at its
    // time and is delivered on the main queue.
    void advance(double seconds)
    {
        const double target = delays->now() + seconds;
        while (MVDispatchBlock block = delays->takeDue(target)) {
            service->watcherQueue()->sync(block);
            MVDrainMainQueue();
        }
        MVDrainMainQueue();
    }
    // Every event so far handled, every notice delivered, the record cleared.
    void settle()
    {
        seeEverythingSoFar();
        advance(1);
        changes.clear();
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
    f.track({f.playlist("P1", "Mix")});
    EXPECT_EQ(f.watchedBesidesMarkers(), 1u);
    f.settle(); // the folder's own creation in the root settles first
    const double first = f.delays->now();
    for (int i = 0; i < 10; ++i) {
        writeFileText(f.root / "Mix" / ("song" + std::to_string(i) + ".flac"), "audio");
    }
    f.seeEverythingSoFar();
    EXPECT_EQ(f.delays->askedCount("P1"), 1u) << "one notice for the whole burst";
    f.advance(0.199);
    EXPECT_TRUE(f.changes.empty()) << "not before the delay";
    f.advance(0.001);
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 1u);
    EXPECT_NEAR(f.changes[0].second - first, 0.2, 1e-9);
    // A second notification for the same burst would come one delay later.
    f.advance(0.4);
    ASSERT_EQ(f.changes.size(), 1u);

    // After delivery, a later event notifies again.
    writeFileText(f.root / "Mix" / "later.flac", "audio");
    f.seeEverythingSoFar();
    f.advance(0.2);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 2u);
}

TEST(MVPlaylistFolderSyncService, RootAndFolderChangesNotifySeparately)
{
    WatchFixture f;
    f.track({f.playlist("P1", "A"), f.playlist("P2", "B")});
    f.settle();
    writeFileText(f.root / "A" / "x.flac", "a");
    writeFileText(f.root / "B" / "y.flac", "b");
    fs::create_directories(f.root / "New Folder");
    f.seeEverythingSoFar();
    f.advance(0.8);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 1u);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P2"), 1u);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonRoot), 1u);

    // Renaming a watched folder is seen by its own watcher and by the root.
    f.changes.clear();
    fs::rename(f.root / "A", f.root / "A2");
    f.seeEverythingSoFar();
    f.advance(0.8);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 1u);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonRoot), 1u);
}

TEST(MVPlaylistFolderSyncService, StopDropsPendingNotificationsAndReloadsFollowThePlaylists)
{
    WatchFixture f;
    auto mix = f.playlist("P1", "Mix");
    f.track({mix});
    f.settle();
    writeFileText(f.root / "Mix" / "a.flac", "a");
    f.seeEverythingSoFar();
    ASSERT_EQ(f.delays->askedCount("P1"), 1u);
    f.service->stop();
    f.advance(0.6);
    EXPECT_TRUE(f.changes.empty());

    f.track({mix});
    writeFileText(f.root / "Mix" / "b.flac", "b");
    f.seeEverythingSoFar();
    f.advance(0.6);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 1u);

    // No longer managed: its watcher and a pending notification go.
    f.changes.clear();
    writeFileText(f.root / "Mix" / "c.flac", "c");
    f.seeEverythingSoFar();
    ASSERT_EQ(f.delays->askedCount("P1"), 3u);
    auto plain = std::make_shared<const MVPlaylist>(
        "P1", "Mix", false, MVPlaylistPlaybackMode(0), std::vector<MVPlaylistItemPtr>{});
    f.service->reloadTrackedPlaylists({plain});
    EXPECT_EQ(f.service->watchedPlaylistFolderCount(), 0u);
    f.advance(0.6);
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
        // Whatever the released service left on the queues runs now, against nothing.
        EXPECT_TRUE(settleQueues());
    }
}

TEST(MVPlaylistFolderSyncService, AQueueOverflowCountsAsARootChange)
{
    WatchFixture f;
    f.track({f.playlist("P1", "Mix")});
    f.settle();
    // Raw records reach the watcher queue directly: a block run there after them sees them handled.
    const auto handled = [&] { f.service->watcherQueue()->sync([] {}); };

    // The record of a removed watch reports nothing.
    f.service->deliverRawEventsForTesting(inotifyRecord(98765, IN_IGNORED));
    handled();
    f.advance(0.4);
    EXPECT_TRUE(f.changes.empty());

    // Lost events may have touched any folder: the overflow (with no watch of its own, and
    // behind a record carrying a name) becomes one root change, however often it repeats
    // within the 200 ms.
    f.service->deliverRawEventsForTesting(joined({inotifyRecord(98765, IN_CREATE, "song.flac"),
        inotifyRecord(-1, IN_Q_OVERFLOW), inotifyRecord(-1, IN_Q_OVERFLOW)}));
    handled();
    f.advance(0.1);
    f.service->deliverRawEventsForTesting(inotifyRecord(-1, IN_Q_OVERFLOW));
    handled();
    f.advance(0.7);
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(f.changes[0].first.reason, MVPlaylistFolderSyncChangeReasonRoot);
    EXPECT_FALSE(f.changes[0].first.playlistID);

    // An overflow that arrives while a root change is already pending is absorbed by it, and
    // once stopped, a late overflow record notifies nobody.
    f.changes.clear();
    f.service->deliverRawEventsForTesting(inotifyRecord(-1, IN_Q_OVERFLOW));
    handled();
    f.service->stop();
    f.service->deliverRawEventsForTesting(inotifyRecord(-1, IN_Q_OVERFLOW));
    handled();
    f.advance(0.6);
    EXPECT_TRUE(f.changes.empty());
}

TEST(MVPlaylistFolderSyncService, CoalescingCountsFromTheFirstEventOfABurst)
{
    WatchFixture f;
    f.track({f.playlist("P1", "Mix")});
    f.settle();
    // A write every 25 ms for 700 ms: a delay counted from the last event would give one
    // notification at the end; counted from the first, the stream keeps notifying.
    for (int i = 0; i < 28; ++i) {
        writeFileText(f.root / "Mix" / ("part" + std::to_string(i) + ".flac"), "x");
        f.seeEverythingSoFar();
        f.advance(0.025);
    }
    f.advance(0.5);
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
    f.track({stray, f.playlist("P1", "Mix")});
    EXPECT_EQ(f.watchedBesidesMarkers(), 1u);
    f.settle();
    writeFileText(outside / "a.flac", "a");
    f.seeEverythingSoFar();
    f.advance(0.5);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P9"), 0u);
}

TEST(MVPlaylistFolderSyncService, WatchesAttributesAndTheFolderItselfButNotEveryWriteOfACopy)
{
    WatchFixture f;
    f.track({f.playlist("P1", "Mix"), f.playlist("P2", "Gone")});
    writeFileText(f.root / "Mix" / "tagged.flac", "x");
    f.settle();

    // An attribute change (a colour label, permissions) of a file in a playlist folder.
    fs::permissions(f.root / "Mix" / "tagged.flac", fs::perms::owner_read);
    f.seeEverythingSoFar();
    f.advance(0.5);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 1u);

    // A copy in progress: the creation is seen, its many writes are not, its completion is.
    f.changes.clear();
    {
        std::ofstream copy(f.root / "Mix" / "big.flac", std::ios::binary);
        for (int i = 0; i < 14; ++i) {
            copy << std::string(4096, 'a');
            copy.flush();
            f.seeEverythingSoFar();
            f.advance(0.05);
        }
        EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 1u) << "writes must not notify";
    }
    f.seeEverythingSoFar();
    f.advance(0.5);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P1"), 2u);

    // The watched folder itself deleted.
    f.changes.clear();
    fs::remove_all(f.root / "Gone");
    f.seeEverythingSoFar();
    f.advance(0.5);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonPlaylistFolder, "P2"), 1u);
    EXPECT_EQ(f.count(MVPlaylistFolderSyncChangeReasonRoot), 1u);
}

/*
 * Drives the delayed saving of playlists against real files in a temporary folder, with a
 * hand-moved clock in place of the main queue's delay. A test adds playlists, asks for a save,
 * then advances the clock so the waiting block either queues a write or lapses. The write runs on
 * a serial queue, so a test syncs with that queue before it reads the finished generations or
 * loads the file back. Hooks feed the fixture's playlists and termination flag in, and count
 * invalidations, index builds and error messages coming out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "MVTrackTableTestItems.h"
#include "support/MVTestSupport.h"
#include "ui/tracktable/MVPlaylistPersistence.h"
#include "ui/tracktable/MVPlaylistWorkingSet.h"

namespace {

// The main queue's delayed blocks on a clock the test moves.
struct ManualScheduler {
    double now = 0;
    // Keyed by absolute due time, so begin() is the next block to run. A multimap keeps blocks
    // that share a due time, in the order they were added.
    std::multimap<double, std::function<void()>> due;

    MVPlaylistPersistenceScheduler scheduler()
    {
        return [this](double seconds, std::function<void()> block) { due.emplace(now + seconds, std::move(block)); };
    }
    void advanceTo(double time)
    {
        // The small tolerance absorbs rounding: a block due at 0.05 * 9 + 0.15 must still run when
        // the test advances to 0.45 + 0.150.
        while (!due.empty() && due.begin()->first <= time + 1e-9) {
            // The clock stands at the block's own due time while it runs, so a delay the block
            // requests counts from there and may still fall within this advance.
            now = due.begin()->first;
            // Moved out and erased before the call, because the block may add entries to the map
            // while it runs.
            auto block = std::move(due.begin()->second);
            due.erase(due.begin());
            block();
        }
        now = time;
    }
};

struct MVPlaylistPersistenceTest : ::testing::Test {
    std::filesystem::path folder = MVTest::makeTemporaryDirectory("playlist-persistence");
    ManualScheduler clock;
    // Starts with the temporary playlist, which is left out of saves, so stored names come from
    // addPlaylist alone.
    std::vector<MVPlaylistPtr> playlists{MVPlaylistWorkingSet::makeTemporaryPlaylist()};
    bool terminating = false;
    int invalidations = 0;
    int indexBuilds = 0;
    std::vector<std::string> sheets;
    MVPlaylistPersistencePtr persistence;

    // Builds a new persistence object on the given file but keeps the same clock, counters and
    // playlists. The hooks capture the fixture by pointer, so they see later changes to its
    // members.
    void make(const std::filesystem::path& file)
    {
        auto store = std::make_shared<MVPlaylistStore>(MVURL::fileURLWithPath(file.string()));
        MVPlaylistPersistenceHooks hooks;
        hooks.playlists = [this] { return playlists; };
        hooks.preparingForTermination = [this] { return terminating; };
        hooks.invalidateTrackSearchIndex = [this] { ++invalidations; };
        hooks.scheduleTrackSearchIndexBuildIfNeeded = [this] { ++indexBuilds; };
        hooks.showError = [this](const std::string& message) { sheets.push_back(message); };
        hooks.scheduler = clock.scheduler();
        persistence = MVPlaylistPersistence::create(
            store, MVDispatchQueue::createSerial("com.morvane.player.playlists.persistence"), hooks);
    }
    void SetUp() override { make(folder / "playlists.plist"); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    MVPlaylistPtr addPlaylist(const std::string& name)
    {
        auto playlist = std::make_shared<MVPlaylist>(
            "id-" + name, name, false, 0, std::vector{MVTrackTableTest::titled(name + "-track")});
        playlists.push_back(playlist);
        return playlist;
    }
    // Every save queued so far has finished.
    std::vector<uint64_t> finishedSaves()
    {
        persistence->performPlaylistPersistenceQueueSync([] {});
        return persistence->completedSaveGenerations();
    }
    std::vector<std::string> storedNames()
    {
        std::vector<std::string> names;
        for (const auto& playlist : persistence->store()->loadPlaylists()) {
            names.push_back(playlist->name());
        }
        return names;
    }
};

} // namespace

TEST_F(MVPlaylistPersistenceTest, TenRequestsFiftyMillisecondsApartWriteOnceAfterTheLast)
{
    addPlaylist("A");
    for (int request = 0; request < 10; ++request) {
        clock.advanceTo(0.05 * request);
        persistence->requestPersistPlaylistsSave();
        EXPECT_TRUE(persistence->hasPendingPersistRequest());
    }
    EXPECT_EQ(invalidations, 10);
    // The last request came at 0.45 and waits 0.15 seconds, so its block is due at 0.60. Blocks of
    // earlier requests have run by 0.599 but lapsed: the first, due at 0.15, found generation 3
    // instead of its own 1.
    clock.advanceTo(0.45 + 0.149);
    EXPECT_TRUE(finishedSaves().empty());
    clock.advanceTo(0.45 + 0.150);
    // Each request raises the generation by one, so the single save carries the tenth.
    EXPECT_EQ(finishedSaves(), (std::vector<uint64_t>{10}));
    EXPECT_FALSE(persistence->hasPendingPersistRequest());
    EXPECT_EQ(indexBuilds, 1);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A"}));
    clock.advanceTo(5);
    EXPECT_EQ(finishedSaves().size(), 1u);
}

TEST_F(MVPlaylistPersistenceTest, AFlushWithinTheWaitWritesOnceAndTheWaitingBlockLapses)
{
    auto playlist = addPlaylist("A");
    persistence->requestPersistPlaylistsSave();
    clock.advanceTo(0.1);
    playlist->setName("B");
    EXPECT_EQ(persistence->flushPendingPlaylistPersistence(), std::nullopt);
    // The request took generation 1 and the flush took 2. The block due at 0.15 still holds 1, so
    // it neither saves nor builds the index.
    EXPECT_EQ(persistence->completedSaveGenerations(), (std::vector<uint64_t>{2}));
    EXPECT_FALSE(persistence->hasPendingPersistRequest());
    clock.advanceTo(1);
    EXPECT_EQ(finishedSaves().size(), 1u);
    EXPECT_EQ(indexBuilds, 0);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"B"}));
}

TEST_F(MVPlaylistPersistenceTest, OnlyTheTemporaryPlaylistSavesAnEmptyList)
{
    playlists.front()->setItems({MVTrackTableTest::titled("kept in memory only")});
    ASSERT_EQ(persistence->flushPendingPlaylistPersistence(), std::nullopt);
    // An empty list is still written out as a file; the temporary playlist's items do not reach
    // it.
    EXPECT_TRUE(std::filesystem::exists(folder / "playlists.plist"));
    EXPECT_TRUE(storedNames().empty());
    EXPECT_TRUE(persistence->playlistPersistenceSnapshot().empty());
}

TEST_F(MVPlaylistPersistenceTest, TheSnapshotCopiesTheRecordsButSharesTheItems)
{
    auto playlist = addPlaylist("A");
    const auto snapshot = persistence->playlistPersistenceSnapshot();
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_NE(snapshot[0], playlist);
    playlist->setName("renamed");
    // Renaming the live playlist leaves the snapshot's record alone, so a save keeps the names it
    // was queued with.
    EXPECT_EQ(snapshot[0]->name(), "A");
    EXPECT_EQ(snapshot[0]->items()[0], playlist->items()[0]);
}

TEST_F(MVPlaylistPersistenceTest, AfterTerminationBeganARequestNeitherInvalidatesNorSaves)
{
    addPlaylist("A");
    persistence->requestPersistPlaylistsSave();
    terminating = true;
    persistence->requestPersistPlaylistsSave();
    EXPECT_EQ(invalidations, 1);
    // The refused request does not raise the generation, so the first block still matches it at
    // 0.15. It lapses because termination is checked again when the block fires.
    EXPECT_EQ(persistence->pendingPersistGeneration(), 1u);
    clock.advanceTo(1); // the first request's block lapses too
    EXPECT_TRUE(finishedSaves().empty());
    // The termination sequence's flush still writes.
    EXPECT_EQ(persistence->flushPendingPlaylistPersistence(), std::nullopt);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A"}));
}

TEST_F(MVPlaylistPersistenceTest, AFlushWaitsForAQueuedSaveAndThenWritesTheFinalState)
{
    auto playlist = addPlaylist("A");
    MVDispatchSemaphore gate;
    // Holds the serial queue, so the next save stays queued while the playlist is renamed.
    persistence->performPlaylistPersistenceQueueAsync([&gate] { gate.wait(); });
    persistence->persistPlaylistsIfNeeded(); // queued behind the gate with "A"
    playlist->setName("B");
    // The flush blocks this thread, so another one has to open the gate. The 30 ms let the flush
    // start waiting first; the outcome rests on queue order, not on that timing.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gate.signal();
    });
    EXPECT_EQ(persistence->flushPendingPlaylistPersistence(), std::nullopt);
    opener.join();
    // A direct save keeps the current generation, here 0 as nothing was requested, while the flush
    // raises it to 1. The flush's write comes last, so "B" is what remains in the file.
    EXPECT_EQ(persistence->completedSaveGenerations(), (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"B"}));
}

TEST_F(MVPlaylistPersistenceTest, QueueBlocksRunInlineOnTheQueueAndNothingRunsWithoutABlock)
{
    bool inline_ = false;
    persistence->performPlaylistPersistenceQueueSync([&] {
        // A failed ASSERT leaves just this lambda, and inline_ then stays false for the check
        // after it.
        ASSERT_TRUE(persistence->queue()->isCurrent());
        bool ran = false;
        // Capturing the local by reference works because the block runs before this call returns;
        // a queued block would leave ran false.
        persistence->performPlaylistPersistenceQueueAsync([&] { ran = true; });
        inline_ = ran;
        // A flush from the queue itself runs inline instead of waiting on itself.
        EXPECT_EQ(persistence->flushPendingPlaylistPersistence(), std::nullopt);
    });
    EXPECT_TRUE(inline_);
    persistence->performPlaylistPersistenceQueueSync(nullptr);
    persistence->performPlaylistPersistenceQueueAsync(nullptr);
}

TEST_F(MVPlaylistPersistenceTest, AFailedSaveShowsTheStoreErrorOnceUnlessANewerRequestCame)
{
    // A folder where the file should be: every write fails.
    std::filesystem::create_directories(folder / "blocked.plist");
    make(folder / "blocked.plist");
    addPlaylist("A");

    persistence->requestPersistPlaylistsSave();
    clock.advanceTo(0.2);
    // A failed write still counts as a finished save.
    ASSERT_EQ(finishedSaves().size(), 1u);
    // Raises the generation to 2 while the error of save 1 waits for the main queue, so that error
    // is dropped as outdated.
    persistence->requestPersistPlaylistsSave(); // before the error reaches the main thread
    MVDrainMainQueue();
    EXPECT_TRUE(sheets.empty());

    // The second request was made at 0.2, so its block is due at 0.35. No newer request follows,
    // and its error is shown.
    clock.advanceTo(0.5);
    ASSERT_EQ(finishedSaves().size(), 2u);
    MVRunMainQueueUntil([&] { return !sheets.empty(); }, 5);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_FALSE(sheets[0].empty());
    // Draining once more would reveal a second message for the same failure.
    MVDrainMainQueue();
    EXPECT_EQ(sheets.size(), 1u);

    const auto flushed = persistence->flushPendingPlaylistPersistence();
    ASSERT_TRUE(flushed.has_value());
    EXPECT_EQ(flushed->localizedDescription, sheets[0]);
    MVDrainMainQueue();
    EXPECT_EQ(sheets.size(), 1u); // the flush's error is returned, never shown
}

TEST_F(MVPlaylistPersistenceTest, WithoutAStoreSavesAreSkipped)
{
    MVPlaylistPersistenceHooks hooks;
    hooks.playlists = [this] { return playlists; };
    // The other hooks stay unset and there is no store or queue, so both the request and the flush
    // have to cope without them. The flush reports no error, and no generation is recorded as
    // finished.
    hooks.scheduler = clock.scheduler();
    auto bare = MVPlaylistPersistence::create(nullptr, nullptr, hooks);
    bare->requestPersistPlaylistsSave();
    clock.advanceTo(1);
    EXPECT_EQ(bare->flushPendingPlaylistPersistence(), std::nullopt);
    EXPECT_TRUE(bare->completedSaveGenerations().empty());
}

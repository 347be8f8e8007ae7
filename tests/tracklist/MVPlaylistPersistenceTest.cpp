/*
 * Tests when playlists are saved, flushed and loaded in the background, with the debounce on a
 * clock the test moves and the file work on a real serial queue. The fixture owns the playlist
 * list, and the persistence reaches it, the termination flag and the error sheets through hooks. A
 * typical test changes the list, requests a save, advances the clock so that the debounced block
 * queues the write, then waits for the queue before it looks at the file. Errors and landed loads
 * arrive on the main queue, so they show up only once the test runs it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <thread>

#include "MVTrackTableTestItems.h"
#include "foundation/MVLocalization.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVPlaylistPersistence.h"
#include "tracklist/MVPlaylistWorkingSet.h"

namespace {

// The main queue's delayed blocks on a clock the test moves.
struct ManualScheduler {
    double now = 0;
    // Keyed by absolute due time; a multimap, because two blocks may fall due at the same moment.
    std::multimap<double, std::function<void()>> due;

    MVPlaylistPersistenceScheduler scheduler()
    {
        // The returned function holds `this`, so the scheduler has to stay alive and in place for
        // as long as a persistence may still call it.
        return [this](double seconds, std::function<void()> block) { due.emplace(now + seconds, std::move(block)); };
    }
    // Takes an absolute time, not a step. Each due block runs with `now` set to its own due time,
    // so whatever it schedules is timed from there and still runs in this call if it falls due by
    // `time`.
    void advanceTo(double time)
    {
        // The tolerance absorbs rounding: a block due at 0.05 * 9 plus the wait must count as due
        // when the test asks for 0.45 + 0.150, even if the two sums differ in the last bit.
        while (!due.empty() && due.begin()->first <= time + 1e-9) {
            now = due.begin()->first;
            auto block = std::move(due.begin()->second);
            // The entry goes before the block runs, since the block may add to the map and the
            // next pass reads begin() afresh.
            due.erase(due.begin());
            block();
        }
        now = time;
    }
};

struct MVPlaylistPersistenceTest : ::testing::Test {
    std::filesystem::path folder = MVTest::makeTemporaryDirectory("playlist-persistence");
    ManualScheduler clock;
    // The front entry is the Temporary playlist, as the tests assume when they use front();
    // addPlaylist and landed loads append behind it.
    std::vector<MVPlaylistPtr> playlists{MVPlaylistWorkingSet::makeTemporaryPlaylist()};
    bool terminating = false;
    int indexBuilds = 0;
    // Messages passed to showError, in order; a test reads "shown once" from its size.
    std::vector<std::string> sheets;
    MVPlaylistPersistencePtr persistence;

    // Replaces the persistence with a new one for `file`. The list, the clock and the counters
    // belong to the fixture and carry over, so a test that calls this again resets what it needs
    // itself.
    void make(const std::filesystem::path& file)
    {
        auto store = std::make_shared<MVPlaylistStore>(MVURL::fileURLWithPath(file.string()));
        MVPlaylistPersistenceHooks hooks;
        hooks.playlists = [this] { return playlists; };
        hooks.preparingForTermination = [this] { return terminating; };
        hooks.scheduleTrackSearchIndexBuildIfNeeded = [this] { ++indexBuilds; };
        hooks.showError = [this](const std::string& message) { sheets.push_back(message); };
        hooks.scheduler = clock.scheduler();
        // Taken over at this point, so a test assigns `write` first and calls make() afterwards.
        hooks.write = write;
        persistence = MVPlaylistPersistence::create(
            store, MVDispatchQueue::createSerial("com.morvane.player.playlists.persistence"), hooks);
    }
    // The store's write, when a test replaces it.
    decltype(MVPlaylistPersistenceHooks::write) write;
    void SetUp() override { make(folder / "playlists.plist"); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    MVPlaylistPtr addPlaylist(const std::string& name)
    {
        // The identifier comes from the first name and stays when a test renames the playlist; "A"
        // gives "id-A" with the single track "A-track".
        auto playlist = std::make_shared<MVPlaylist>(
            "id-" + name, name, false, 0, std::vector{MVTrackTableTest::titled(name + "-track")});
        playlists.push_back(playlist);
        return playlist;
    }
    // Every save queued so far has finished.
    std::vector<uint64_t> finishedSaves()
    {
        // The queue is serial, so an empty synchronous block returns only after everything queued
        // before it has run. Without this wait the list of generations could be read while a save
        // is still on its way.
        persistence->performPlaylistPersistenceQueueSync([] {});
        return persistence->completedSaveGenerations();
    }
    // Writes the playlist file as an earlier run left it.
    void storeNamed(const std::vector<std::string>& names)
    {
        std::vector<MVPlaylistPtr> stored;
        for (const std::string& name : names) {
            stored.push_back(std::make_shared<MVPlaylist>(
                "id-" + name, name, false, 0, std::vector{MVTrackTableTest::titled(name + "-track")}));
        }
        // Goes straight to the store on the calling thread, so no save generation is recorded and
        // no request becomes pending.
        ASSERT_TRUE(persistence->store()->savePlaylists(MVPlaylist::snapshots(stored)));
    }
    // Holds the persistence queue until `open` is called (from another thread or after).
    std::shared_ptr<MVDispatchSemaphore> holdQueue()
    {
        // Shared ownership keeps the semaphore alive for both the waiting block and the test,
        // whichever lets go last. Until it is signalled, anything that waits on the queue waits
        // too, so a test signals it before or during such a call.
        auto gate = std::make_shared<MVDispatchSemaphore>();
        persistence->performPlaylistPersistenceQueueAsync([gate] { gate->wait(); });
        return gate;
    }
    // Begins the background load; what lands is appended to `playlists`, as the window does.
    void loadInTheBackground()
    {
        // The callback does not run inside this call: tests see `landings` change only after
        // running the main queue.
        persistence->loadPlaylistsAsynchronously([this](MVPlaylistLoadOutcome outcome) {
            ++landings;
            landedError = outcome.error;
            for (auto& playlist : outcome.playlists) {
                playlists.push_back(std::move(playlist));
            }
        });
    }
    int landings = 0;
    std::optional<MVError> landedError;
    std::vector<std::string> identifiers()
    {
        std::vector<std::string> result;
        for (const auto& playlist : playlists) {
            result.push_back(playlist->playlistID());
        }
        return result;
    }
    // Reads the file afresh on the calling thread, so callers first wait for the queue through
    // finishedSaves() or a flush.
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

// Requests fall at 0, 0.05 and so on up to 0.45, and each starts the wait of 0.15 again. The first
// block comes due at 0.15, when newer requests exist, and writes nothing; the last comes due at
// 0.60.
TEST_F(MVPlaylistPersistenceTest, TenRequestsFiftyMillisecondsApartWriteOnceAfterTheLast)
{
    addPlaylist("A");
    for (int request = 0; request < 10; ++request) {
        clock.advanceTo(0.05 * request);
        persistence->requestPersistPlaylistsSave();
        EXPECT_TRUE(persistence->hasPendingPersistRequest());
    }
    // 0.599 is just short of the last block's due time, so nothing may have been written yet.
    clock.advanceTo(0.45 + 0.149);
    EXPECT_TRUE(finishedSaves().empty());
    clock.advanceTo(0.45 + 0.150);
    // The list holds the generation that was saved, not a count: ten requests raised it to 10, and
    // one save ran.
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
    // The request took generation 1 and the flush took 2. The block still waiting for 0.15 belongs
    // to 1, which is how it knows it has been overtaken.
    EXPECT_EQ(persistence->completedSaveGenerations(), (std::vector<uint64_t>{2}));
    EXPECT_FALSE(persistence->hasPendingPersistRequest());
    clock.advanceTo(1);
    EXPECT_EQ(finishedSaves().size(), 1u);
    // A flush does not ask for a search index build, while the debounced save in the test above
    // asked for one.
    EXPECT_EQ(indexBuilds, 0);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"B"}));
}

TEST_F(MVPlaylistPersistenceTest, OnlyTheTemporaryPlaylistSavesAnEmptyList)
{
    // This track must not reach the file: the snapshot leaves the Temporary playlist out, yet a
    // save with nothing to store still writes a file holding an empty list.
    playlists.front()->setItems({MVTrackTableTest::titled("kept in memory only")});
    ASSERT_EQ(persistence->flushPendingPlaylistPersistence(), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(folder / "playlists.plist"));
    EXPECT_TRUE(storedNames().empty());
    EXPECT_TRUE(persistence->playlistPersistenceSnapshot().empty());
}

TEST_F(MVPlaylistPersistenceTest, TheSnapshotCopiesTheRecordsButSharesTheItems)
{
    auto playlist = addPlaylist("A");
    const auto snapshot = persistence->playlistPersistenceSnapshot();
    ASSERT_EQ(snapshot.size(), 1u);
    // The records differ, so a later rename does not reach a snapshot already taken. The items are
    // the same objects, which the last check compares by pointer.
    EXPECT_NE(snapshot[0], playlist);
    playlist->setName("renamed");
    EXPECT_EQ(snapshot[0]->name(), "A");
    EXPECT_EQ(snapshot[0]->items()[0], playlist->items()[0]);
}

TEST_F(MVPlaylistPersistenceTest, AfterTerminationBeganARequestNeitherInvalidatesNorSaves)
{
    addPlaylist("A");
    persistence->requestPersistPlaylistsSave();
    terminating = true;
    persistence->requestPersistPlaylistsSave();
    // The second request returned before raising the generation. The first block therefore still
    // matches it at 0.15, and only the termination flag keeps it from saving.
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
    persistence->performPlaylistPersistenceQueueAsync([&gate] { gate.wait(); });
    // Queues a save at once, without the debounce and without raising the generation, so it is
    // recorded under 0.
    persistence->persistPlaylistsIfNeeded(); // queued behind the gate with "A"
    playlist->setName("B");
    // The flush below blocks this thread until the queue is free, so the gate has to be opened
    // from another one. The order of the saves does not depend on the pause; it only gives the
    // flush time to start waiting.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gate.signal();
    });
    EXPECT_EQ(persistence->flushPendingPlaylistPersistence(), std::nullopt);
    opener.join();
    // The queued save with "A" finishes first and the flush with "B" second, so the older state
    // cannot overwrite the newer one.
    EXPECT_EQ(persistence->completedSaveGenerations(), (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"B"}));
}

TEST_F(MVPlaylistPersistenceTest, QueueBlocksRunInlineOnTheQueueAndNothingRunsWithoutABlock)
{
    bool inline_ = false;
    persistence->performPlaylistPersistenceQueueSync([&] {
        // A failed ASSERT leaves only this lambda; `inline_` then stays false and the check after
        // the call fails as well.
        ASSERT_TRUE(persistence->queue()->isCurrent());
        bool ran = false;
        persistence->performPlaylistPersistenceQueueAsync([&] { ran = true; });
        // Copied right after the call: `ran` is true only if the block ran inside it. A block put
        // behind the current one would still be waiting here.
        inline_ = ran;
        // A flush from the queue itself runs inline instead of waiting on itself.
        EXPECT_EQ(persistence->flushPendingPlaylistPersistence(), std::nullopt);
    });
    EXPECT_TRUE(inline_);
    // Empty functions are accepted by both calls and ignored.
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
    // A save that failed is recorded as finished too, so its generation appears here.
    ASSERT_EQ(finishedSaves().size(), 1u);
    // Raises the generation to 2 while the error of 1 still waits for the main queue. That error
    // is then out of date and is dropped, because the newer save will report its own result.
    persistence->requestPersistPlaylistsSave(); // before the error reaches the main thread
    MVDrainMainQueue();
    EXPECT_TRUE(sheets.empty());

    // The second request was made at 0.2 and comes due at 0.35. No newer one follows, so its error
    // is shown.
    clock.advanceTo(0.5);
    ASSERT_EQ(finishedSaves().size(), 2u);
    MVRunMainQueueUntil([&] { return !sheets.empty(); }, 5);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_FALSE(sheets[0].empty());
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
    hooks.scheduler = clock.scheduler();
    // Store and queue are both null and most hooks are unset. The request, its expiry and the
    // flush must all get through this, and a skipped save records no generation.
    auto bare = MVPlaylistPersistence::create(nullptr, nullptr, hooks);
    bare->requestPersistPlaylistsSave();
    clock.advanceTo(1);
    EXPECT_EQ(bare->flushPendingPlaylistPersistence(), std::nullopt);
    EXPECT_TRUE(bare->completedSaveGenerations().empty());
}

TEST_F(MVPlaylistPersistenceTest, ASaveFailureWithoutADescriptionShowsTheFallbackTextInEitherLanguage)
{
    struct Case {
        MVAppLanguage language;
        std::string expected;
    };
    for (const Case& c : {Case{MVAppLanguageSimplifiedChinese, "歌单保存失败。"},
             Case{MVAppLanguageEnglish, "The playlists could not be saved."}}) {
        SCOPED_TRACE(c.expected);
        MVSetStoredAppLanguage(c.language);
        sheets.clear();
        // A write that fails and says nothing about why.
        write = [](MVPlaylistStore&, const std::vector<MVPlaylistSnapshot>&, MVError* error) {
            *error = MVError();
            return false;
        };
        make(folder / "playlists.plist");
        // The list survives from one language to the next, so "A" is added on the first pass only.
        if (playlists.size() == 1) {
            addPlaylist("A");
        }

        persistence->requestPersistPlaylistsSave();
        // Relative to `now`, because the clock is not reset between passes: the second one starts
        // at 0.2 and its block comes due at 0.35.
        clock.advanceTo(clock.now + 0.2);
        ASSERT_EQ(finishedSaves().size(), 1u);
        ASSERT_TRUE(MVRunMainQueueUntil([&] { return !sheets.empty(); }, 5));
        EXPECT_EQ(sheets, std::vector<std::string>{c.expected});

        // The flush hands the same text back instead of showing it.
        const auto flushed = persistence->flushPendingPlaylistPersistence();
        ASSERT_TRUE(flushed.has_value());
        EXPECT_EQ(flushed->localizedDescription, c.expected);
        MVDrainMainQueue();
        EXPECT_EQ(sheets.size(), 1u);
    }
    // The language is a stored setting shared by the whole process, so it is put back for the
    // tests that follow.
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    // The replaced write never touched the disk, and no other save wrote the file.
    EXPECT_FALSE(std::filesystem::exists(folder / "playlists.plist"));
}

// The data folder's place is taken by a file, so the system refuses the save (root included).
// The user reads our sentence in the interface language; the system's English text is only its
// detail, and the error keeps the system's domain and code.
TEST_F(MVPlaylistPersistenceTest, ASystemFailureShowsOurSentenceWithTheSystemsTextAsItsDetail)
{
    std::ofstream(folder / "blocker") << "not a folder";
    make(folder / "blocker" / "data" / "playlists.plist");
    addPlaylist("A");
    // Asked of the system rather than spelled out, since the wording of ENOTDIR differs between
    // platforms.
    const std::string systemText = std::generic_category().message(ENOTDIR);
    struct Case {
        MVAppLanguage language;
        std::string expected;
    };
    for (const Case& c : {Case{MVAppLanguageSimplifiedChinese, "歌单保存失败。（" + systemText + "）"},
             Case{MVAppLanguageEnglish, "The playlists could not be saved. (" + systemText + ")"},
             Case{MVAppLanguageGerman, "Die Wiedergabelisten konnten nicht gesichert werden. (" + systemText + ")"}}) {
        SCOPED_TRACE(c.expected);
        MVSetStoredAppLanguage(c.language);
        // One persistence serves all the languages, which shows that the sentence is chosen when
        // the save fails and not when the persistence is created.
        const auto flushed = persistence->flushPendingPlaylistPersistence();
        ASSERT_TRUE(flushed.has_value());
        EXPECT_EQ(flushed->localizedDescription, c.expected);
        EXPECT_EQ(flushed->domain, MVPOSIXErrorDomain);
        EXPECT_EQ(flushed->code, ENOTDIR);
        EXPECT_EQ(flushed->userInfo.at("MVLibraryErrorText").stringValue(), systemText);
        ASSERT_NE(flushed->underlying, nullptr);
        EXPECT_EQ(flushed->underlying->code, ENOTDIR);
    }
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

TEST_F(MVPlaylistPersistenceTest, TheFileSizeDecidesBetweenAnInlineAndABackgroundLoad)
{
    EXPECT_FALSE(persistence->playlistFileExceedsByteLimit(0)); // no file: inline, nothing to read
    storeNamed({"A"});
    const auto size = std::filesystem::file_size(folder / "playlists.plist");
    EXPECT_TRUE(persistence->playlistFileExceedsByteLimit(0));
    // The comparison is strict: a file of exactly `size` bytes exceeds size - 1 but does not
    // exceed `size`.
    EXPECT_TRUE(persistence->playlistFileExceedsByteLimit(size - 1));
    EXPECT_FALSE(persistence->playlistFileExceedsByteLimit(size));
    EXPECT_FALSE(persistence->playlistFileExceedsByteLimit(MVPlaylistPersistence::kInlineLoadByteLimit));
}

TEST_F(MVPlaylistPersistenceTest, ABackgroundLoadLandsOnTheMainQueueAndASaveAskedForMeanwhileFollowsIt)
{
    storeNamed({"A", "B"});
    // Keeps the read from starting, so that everything up to the signal happens while the load is
    // under way.
    const auto gate = holdQueue();
    loadInTheBackground();
    EXPECT_TRUE(persistence->isLoadingPlaylists());
    // Made while the file is being read: the Temporary playlist's track and a new playlist.
    playlists.front()->setItems({MVTrackTableTest::titled("opened at launch")});
    addPlaylist("New");
    persistence->requestPersistPlaylistsSave();
    clock.advanceTo(0.2);
    // The block ran at 0.15 and used up the request, but saved nothing: the list does not yet hold
    // A and B, and writing it would lose them from the file.
    EXPECT_FALSE(persistence->hasPendingPersistRequest());
    gate->signal();
    EXPECT_TRUE(finishedSaves().empty()); // the debounced save waited for the load
    EXPECT_EQ(landings, 0); // lands on the main queue only
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return landings == 1; }, 10));
    EXPECT_FALSE(persistence->isLoadingPlaylists());
    EXPECT_EQ(landedError, std::nullopt);
    // Loaded playlists go behind what was made meanwhile, and the Temporary playlist keeps its new
    // track.
    EXPECT_EQ(identifiers(), (std::vector<std::string>{"temporary", "id-New", "id-A", "id-B"}));
    EXPECT_EQ(playlists.front()->items().size(), 1u);

    // The save asked for meanwhile is asked for again now, with its debounce.
    EXPECT_TRUE(persistence->hasPendingPersistRequest());
    // The landing happened with the clock at 0.2, so the repeated request comes due one debounce
    // later.
    clock.advanceTo(0.2 + MVPlaylistPersistence::kDebounceSeconds);
    EXPECT_EQ(finishedSaves().size(), 1u);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"New", "A", "B"}));
}

// The flush has to wait for the read and add the stored playlists to what it writes; otherwise a
// quit soon after launch would replace A and B with a list that never held them.
TEST_F(MVPlaylistPersistenceTest, TerminationBeforeTheLoadLandedWritesTheStoredPlaylistsNeverAStateWithoutThem)
{
    struct Case {
        const char* name;
        bool makePlaylistMeanwhile;
        bool holdTheRead; // the read still running when the flush comes, or done but not landed
        std::vector<std::string> stored;
    };
    for (const Case& c : {Case{"nothing made meanwhile, read not held", false, false, {"A", "B"}},
             Case{"nothing made meanwhile, read running", false, true, {"A", "B"}},
             Case{"a playlist made meanwhile, read running", true, true, {"New", "A", "B"}}}) {
        SCOPED_TRACE(c.name);
        playlists = {MVPlaylistWorkingSet::makeTemporaryPlaylist()};
        landings = 0;
        make(folder / "playlists.plist");
        storeNamed({"A", "B"});
        std::shared_ptr<MVDispatchSemaphore> gate = c.holdTheRead ? holdQueue() : nullptr;
        loadInTheBackground();
        if (c.makePlaylistMeanwhile) {
            addPlaylist("New");
        }
        persistence->requestPersistPlaylistsSave();
        // Without a gate the thread ends at once; with one it lets the read go while the flush is
        // already waiting for it.
        std::thread opener([gate] {
            if (gate) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                gate->signal();
            }
        });
        terminating = true;
        EXPECT_EQ(persistence->flushPendingPlaylistPersistence(), std::nullopt);
        opener.join();
        EXPECT_EQ(storedNames(), c.stored);
        EXPECT_FALSE(persistence->isLoadingPlaylists());
        // The landing block finds the load taken by the flush.
        MVDrainMainQueue();
        EXPECT_EQ(landings, 0);
        // Left true, it would make the next case's request return without effect.
        terminating = false;
    }
}

TEST_F(MVPlaylistPersistenceTest, ABackgroundLoadOfADamagedFileLandsTheStoreErrorAndTheFileIsSetAside)
{
    // Starts with the signature of a binary property list, but what follows is not one.
    MVTest::writeFileText(folder / "playlists.plist", "bplist00 but not really");
    loadInTheBackground();
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return landings == 1; }, 10));
    ASSERT_TRUE(landedError.has_value());
    EXPECT_EQ(landedError->domain, MVPlaylistStoreErrorDomain);
    EXPECT_EQ(landedError->code, MVPlaylistStoreErrorCorrupted);
    EXPECT_EQ(identifiers(), std::vector<std::string>{"temporary"});
    size_t backups = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // rfind with position 0 matches only at the start of the name, so this counts the files
        // that carry the backup prefix.
        backups += entry.path().filename().string().rfind(MVPlaylistStoreCorruptedBackupPrefix, 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(backups, 1u);
}

// The tempo, key and loudness result stores: keys, lookups by version, coalesced writes, damaged
// files set aside, and persistence across store instances.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "analysis/common/MVAnalysisCacheKeys.h"
#include "analysis/common/MVBPMCacheStore.h"
#include "analysis/key/MVKeyCacheStore.h"
#include "analysis/loudness/MVLoudnessCacheStore.h"
#include "analysis/tempo/MVBPMAnalysisResult.h"
#include "foundation/MVAppDirectories.h"
#include "platform/MVNotFound.h"
#include "platform/MVPlist.h"
#include "support/MVTestSupport.h"

namespace {

// The tempo store's meter handling does not depend on the result class: any archivable result
// stands in for the tempo result here.
using TempoStore = MVBPMCacheStoreFor<MVLoudnessAnalysisResult>;

// Its path is the first part of the keys spelled out in the first test, so changing it means
// changing those strings too.
const MVURL kTrack = MVURL::fileURLWithPath("/Music/a.flac");

// The version is what a lookup is matched against, and the tonic tells two results apart. Two
// timeline segments are included so that the trip through the file covers the nested list as well
// as the plain values.
std::shared_ptr<const MVKeyAnalysisResult> keyResult(const std::string& version, int64_t tonic = 9)
{
    return MVKeyAnalysisResult::create(true, tonic, true, 0.8, 0.9, true, 441.0, 0.04, 0.5, 200.0,
        {MVKeyTimelineSegment::create(0.5, 100, 21, 9, true, 0.8, "A minor", "C major"),
            MVKeyTimelineSegment::create(100, 200, 0, 0, false, 0.7, "C major", "A minor")},
        1.5, version, "A minor / C major");
}

// The LUFS value serves as a label in the tempo tests, where two entries for one track must be
// told apart.
std::shared_ptr<const MVLoudnessAnalysisResult> loudnessResult(const std::string& version, double lufs = -14.2)
{
    return MVLoudnessAnalysisResult::create(true, lufs, -10, -8, -1, 6, 0.5, version);
}

MVURL folderURL(const std::filesystem::path& path)
{
    return MVURL::fileURLWithPath(path.string(), true);
}

// A file that cannot be read, or whose root is not a dictionary, also counts as 0. An expected 0
// therefore does not prove that an empty dictionary was written.
size_t entryCount(const std::filesystem::path& file)
{
    const auto read = MVPlist::readFile(file);
    return read && read->isDictionary() ? read->dictionaryIf()->size() : 0;
}

// Holds the store's queue until released, so that work submitted meanwhile queues up behind it.
// The destructor waits until the held block has let go of the semaphores it lives on.
struct QueueHold {
    // The three semaphores mark the block's life: running, allowed to go on, and done with this
    // object.
    MVDispatchSemaphore started;
    MVDispatchSemaphore release;
    MVDispatchSemaphore finished;
    template <typename Store> explicit QueueHold(Store& store)
    {
        // The constructor returns only once the block occupies the queue, so whatever the test
        // submits next lines up behind it. Build a hold from another thread: on the store's own
        // queue the block would run in place and wait for a release that nobody could give.
        store.performLockedAsync([this] {
            started.signal();
            release.wait();
            finished.signal();
        });
        started.wait();
    }
    // The block captures this object, so it must not outlive it. A test that forgets to signal
    // release hangs here.
    ~QueueHold() { finished.wait(); }
};

} // namespace

// The key is path, signature and channel joined by bars, and the tempo store adds the meter as a
// fourth part. These strings are also the dictionary keys in the files, so a changed format would
// leave entries already on disk unfound.
TEST(MVAnalysisCacheKeys, KeysNameFileSignatureChannelAndMeter)
{
    // MVNotFound as the channel is written out as its number, the largest 64-bit signed value, and
    // not as an empty part.
    EXPECT_EQ(MVBPMCacheKeyForFileURL(kTrack, "sig", MVNotFound, 0, 0), "/Music/a.flac|sig|9223372036854775807|auto");
    EXPECT_EQ(MVKeyCacheKeyForFileURL(kTrack, "sig", MVNotFound), "/Music/a.flac|sig|9223372036854775807");
    EXPECT_EQ(MVLoudnessCacheKeyForFileURL(kTrack, "sig", MVNotFound), "/Music/a.flac|sig|9223372036854775807");
    EXPECT_EQ(MVKeyCacheKeyForFileURL(kTrack, "sig", 1), "/Music/a.flac|sig|1");
    // A missing signature leaves its part empty but keeps both bars, so the channel stays in third
    // place.
    EXPECT_EQ(MVLoudnessCacheKeyForFileURL(kTrack, std::nullopt, 1), "/Music/a.flac||1");
    EXPECT_EQ(MVBPMCacheKeyForFileURL(kTrack, "sig", 1, 0, 4), "/Music/a.flac|sig|1|auto");
    // The path is normalised before it enters the key: the detour through x and back gives the
    // same key as the direct path.
    EXPECT_EQ(MVKeyCacheKeyForFileURL(MVURL::fileURLWithPath("/Music/x/../a.flac"), "s", 0), "/Music/a.flac|s|0");

    struct Meter {
        int64_t numerator, denominator;
        std::string part;
    };
    // The numerator alone decides the meter part. 3/8 is filed under 3/4 and 4/0 under 4/4, while
    // 0, 2, 5, 6 and -3 share the automatic entry whatever their denominator.
    for (const Meter& m :
        {Meter{3, 4, "3/4"}, Meter{4, 4, "4/4"}, Meter{3, 8, "3/4"}, Meter{4, 0, "4/4"}, Meter{0, 4, "auto"},
            Meter{2, 4, "auto"}, Meter{5, 4, "auto"}, Meter{6, 8, "auto"}, Meter{-3, 4, "auto"}}) {
        EXPECT_EQ(MVBPMCacheKeyForFileURL(kTrack, "s", 0, m.numerator, m.denominator), "/Music/a.flac|s|0|" + m.part)
            << m.numerator << "/" << m.denominator;
    }
    // 0 stands for the automatic meter, so each numerator other than 3 and 4 tried here falls back
    // to it.
    for (const int64_t n : {-1, 0, 1, 2, 5, 6, 12}) {
        EXPECT_EQ(MVSupportedMeterCacheNumerator(n), 0) << n;
    }
    EXPECT_EQ(MVSupportedMeterCacheNumerator(3), 3);
    EXPECT_EQ(MVSupportedMeterCacheNumerator(4), 4);
}

TEST(MVAnalysisCacheStore, SharedStoresLiveInTheCachesFolderOnTheirOwnQueues)
{
    // Comparing addresses shows that repeated calls return one instance, and with it one queue and
    // one set of entries.
    EXPECT_EQ(&MVKeyCacheStore::sharedStore(), &MVKeyCacheStore::sharedStore());
    EXPECT_EQ(&MVLoudnessCacheStore::sharedStore(), &MVLoudnessCacheStore::sharedStore());
    const std::string caches = MVAppCachesDirectoryURL().path();
    EXPECT_EQ(MVKeyCacheStore::sharedStore().cacheFileURL().path(), caches + "/KeyAnalysisCache.plist");
    EXPECT_EQ(MVLoudnessCacheStore::sharedStore().cacheFileURL().path(), caches + "/LoudnessAnalysisCache.plist");
    EXPECT_FALSE(MVKeyCacheStore::sharedStore().cacheFileURL().hasDirectoryPath());
    EXPECT_EQ(MVKeyCacheStore::sharedStore().queue()->label(), "com.morvane.player.key-cache");
    EXPECT_EQ(MVLoudnessCacheStore::sharedStore().queue()->label(), "com.morvane.player.loudness-cache");
    EXPECT_EQ(MVKeyCacheStore::sharedStore().queue()->kind(), MVDispatchQueue::Kind::Serial);

    // The tempo store's label and file name are checked on an instance in a temporary folder,
    // which keeps this part away from the real caches folder.
    const auto folder = MVTest::makeTemporaryDirectory("bpm-cache-label");
    auto tempo = TempoStore::createInDirectory(folderURL(folder));
    EXPECT_EQ(tempo->queue()->label(), "com.morvane.player.bpm-cache");
    EXPECT_EQ(tempo->cacheFileURL().path(), (folder / "BPMAnalysisCache.plist").string());
}

// The first store answers from memory and the second from the file, so the same result has to come
// back by both routes.
TEST(MVAnalysisCacheStore, AStoredResultIsFoundAtOnceAndAfterARestart)
{
    const auto folder = MVTest::makeTemporaryDirectory("key-cache");
    const auto stored = keyResult("v1");
    {
        auto store = MVKeyCacheStore::createInDirectory(folderURL(folder));
        store->storeResult(stored, kTrack, "sig", MVNotFound);
        // Before any write.
        const auto found = store->cachedResultForFileURL(kTrack, "sig", MVNotFound, "v1");
        ASSERT_TRUE(found);
        // The results are compared by value. The reopened store can only build a new object from
        // the file, so comparing pointers would fail there.
        EXPECT_EQ(*found, *stored);
        // Each of these lookups changes one thing in the request that just succeeded: the channel,
        // the signature, and then the URL, which is missing altogether.
        EXPECT_FALSE(store->cachedResultForFileURL(kTrack, "sig", 0, "v1"));
        EXPECT_FALSE(store->cachedResultForFileURL(kTrack, "other", MVNotFound, "v1"));
        EXPECT_FALSE(store->cachedResultForFileURL(std::nullopt, "sig", MVNotFound, "v1"));
        // The next store sees only what is on disk, so the write has to be done before this one
        // goes away.
        store->flushPendingPersistence();
    }
    EXPECT_EQ(entryCount(folder / "KeyAnalysisCache.plist"), 1u);
    auto reopened = MVKeyCacheStore::createInDirectory(folderURL(folder));
    const auto found = reopened->cachedResultForFileURL(kTrack, "sig", MVNotFound, "v1");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, *stored);
    ASSERT_EQ(found->timelineSegments().size(), 2u);

    // A removal takes effect in memory at once, which is why the lookup misses before the flush.
    // The flush then carries it to the file.
    reopened->removeResultForFileURL(kTrack, "sig", MVNotFound);
    EXPECT_FALSE(reopened->cachedResultForFileURL(kTrack, "sig", MVNotFound, "v1"));
    reopened->flushPendingPersistence();
    EXPECT_EQ(entryCount(folder / "KeyAnalysisCache.plist"), 0u);
}

TEST(MVAnalysisCacheStore, AnEmptyVersionFindsNothingAndLeavesTheFileUnread)
{
    const auto folder = MVTest::makeTemporaryDirectory("loudness-cache-unread");
    const auto file = folder / "LoudnessAnalysisCache.plist";
    // A store that reads this text would move the file aside, as the damaged file test shows. That
    // makes the file a probe for whether a lookup touched the disk.
    MVTest::writeFileText(file, "not a property list");
    auto store = MVLoudnessCacheStore::createInDirectory(folderURL(folder));
    EXPECT_FALSE(store->cachedResultForFileURL(kTrack, "sig", MVNotFound, ""));
    EXPECT_FALSE(store->cachedResultForFileURL(kTrack, "sig", MVNotFound, std::nullopt));
    // Unread: the damaged file is still where it was.
    EXPECT_TRUE(std::filesystem::exists(file));
    // No path set aside confirms the same from the store's side: it never met the damage.
    EXPECT_FALSE(store->setAsidePath());
}

TEST(MVAnalysisCacheStore, AnotherVersionFindsNothingAndTheEntryIsDroppedFromTheFile)
{
    const auto folder = MVTest::makeTemporaryDirectory("loudness-cache-version");
    {
        auto store = MVLoudnessCacheStore::createInDirectory(folderURL(folder));
        // The two entries differ in channel as well as version, so they have separate keys and the
        // second does not replace the first.
        store->storeResult(loudnessResult("old"), kTrack, "sig", MVNotFound);
        store->storeResult(loudnessResult("new"), kTrack, "sig", 2);
        store->flushPendingPersistence();
    }
    const auto file = folder / "LoudnessAnalysisCache.plist";
    ASSERT_EQ(entryCount(file), 2u);
    auto store = MVLoudnessCacheStore::createInDirectory(folderURL(folder));
    // The key matches but the version does not. The lookup returns nothing and also removes the
    // stale entry, which leaves a change waiting to be written.
    EXPECT_FALSE(store->cachedResultForFileURL(kTrack, "sig", MVNotFound, "new"));
    store->flushPendingPersistence();
    // The count belongs to this instance, so the write made by the first store is not in it. The
    // single write is the one that drops the stale entry.
    EXPECT_EQ(store->completedWriteCount(), 1u);
    EXPECT_EQ(entryCount(file), 1u);
    // Asking for the version that was stored tells a dropped entry from one that is merely passed
    // over: had it still been there, this lookup would find it.
    EXPECT_FALSE(store->cachedResultForFileURL(kTrack, "sig", MVNotFound, "old"));
    EXPECT_TRUE(store->cachedResultForFileURL(kTrack, "sig", 2, "new"));
    // A found entry changes nothing on disk.
    store->flushPendingPersistence();
    EXPECT_EQ(store->completedWriteCount(), 1u);
}

TEST(MVAnalysisCacheStore, EntriesThatDoNotDecodeAreDropped)
{
    const auto folder = MVTest::makeTemporaryDirectory("key-cache-entries");
    const auto file = folder / "KeyAnalysisCache.plist";
    // The four entries need proper keys, since an entry under any other name would never be looked
    // up and so never be judged.
    const std::string good = MVKeyCacheKeyForFileURL(kTrack, "good", MVNotFound);
    const std::string garbage = MVKeyCacheKeyForFileURL(kTrack, "garbage", MVNotFound);
    const std::string notAResult = MVKeyCacheKeyForFileURL(kTrack, "array", MVNotFound);
    const std::string text = MVKeyCacheKeyForFileURL(kTrack, "text", MVNotFound);
    // One entry is a real archive and three are wrong in different ways: bytes that are no
    // property list, a property list that holds an array instead of a result, and a value that is
    // not data at all.
    MVValue::Dictionary root = {
        {good, *MVPlist::serializeBinary(keyResult("v1")->archivedValue())},
        {garbage, MVValue::Data{1, 2, 3}},
        {notAResult, *MVPlist::serializeBinary(MVValue(MVValue::Array{MVValue(1)}))},
        {text, "a string, not data"},
    };
    // The call returns something only on failure, so false here means that the file was written.
    ASSERT_FALSE(MVPlist::writeFileAtomically(file, MVValue(root)));
    auto store = MVKeyCacheStore::createInDirectory(folderURL(folder));
    // Bad entries are judged one by one as they are asked for. A miss on one of them must not make
    // the store give up the rest of the file.
    for (const char* signature : {"garbage", "array", "text"}) {
        EXPECT_FALSE(store->cachedResultForFileURL(kTrack, signature, MVNotFound, "v1")) << signature;
    }
    EXPECT_TRUE(store->cachedResultForFileURL(kTrack, "good", MVNotFound, "v1"));
    store->flushPendingPersistence();
    // The two that did not decode are gone; a value that is not data is left as it was.
    const auto read = MVPlist::readFile(file);
    ASSERT_TRUE(read);
    // Of the four entries, garbage and array are removed, which leaves good and text.
    EXPECT_EQ(read->dictionaryIf()->size(), 2u);
    EXPECT_EQ(read->find(text)->stringValue(), "a string, not data");
    EXPECT_TRUE(read->find(good)->isData());
}

TEST(MVAnalysisCacheStore, TwoQuickStoresCostOneWriteHoldingBoth)
{
    const auto folder = MVTest::makeTemporaryDirectory("key-cache-coalesce");
    auto store = MVKeyCacheStore::createInDirectory(folderURL(folder));
    {
        // With the queue held, the write asked for by the first store cannot start before the
        // second store has been made. Without the hold it could slip in between and the count
        // might be 2.
        QueueHold hold(*store);
        store->storeResult(keyResult("v1", 1), kTrack, "a", MVNotFound);
        store->storeResult(keyResult("v1", 2), kTrack, "b", MVNotFound);
        hold.release.signal();
    }
    // The queued write runs behind both stores; a sync after it sees it done.
    store->performLockedSync([] {});
    store->performLockedSync([] {});
    // No flush has been called yet, so this is the write that the stores queued by themselves.
    EXPECT_EQ(store->completedWriteCount(), 1u);
    EXPECT_EQ(entryCount(folder / "KeyAnalysisCache.plist"), 2u);
    store->flushPendingPersistence();
    // A flush with nothing changed since the last write does not write again.
    EXPECT_EQ(store->completedWriteCount(), 1u);
}

// The window asks the stores while it refreshes: a write under way on the store's queue (held
// here) never makes a lookup, a store or a removal wait.
TEST(MVAnalysisCacheStore, LookupsStoresAndRemovalsNeverWaitForAWriteUnderWay)
{
    const auto folder = MVTest::makeTemporaryDirectory("key-cache-busy");
    auto store = MVKeyCacheStore::createInDirectory(folderURL(folder));
    store->storeResult(keyResult("v1", 1), kTrack, "a", MVNotFound);
    // Entry a is on disk before the hold begins, so the held block is all that keeps the queue
    // busy.
    store->flushPendingPersistence();
    {
        QueueHold hold(*store);
        // The calls run on a thread of their own, so a call that waited for the queue would block
        // that thread and leave this one free to notice and release it.
        auto answered = std::async(std::launch::async, [&] {
            const bool foundA = store->cachedResultForFileURL(kTrack, "a", MVNotFound, "v1") != nullptr;
            store->storeResult(keyResult("v1", 2), kTrack, "b", MVNotFound);
            // The new entry has to be visible while its write is still stuck behind the hold, so
            // lookups must be answered from memory.
            const auto foundB = store->cachedResultForFileURL(kTrack, "b", MVNotFound, "v1");
            store->removeResultForFileURL(kTrack, "a", MVNotFound);
            const bool goneA = store->cachedResultForFileURL(kTrack, "a", MVNotFound, "v1") == nullptr;
            return foundA && foundB && foundB->tonicClass() == 2 && goneA;
        });
        // The limit only matters on failure: calls that do not wait are ready long before it.
        const bool inTime = answered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // The release comes before the checks. If a call did wait, it can now finish, and the test
        // fails with a message instead of hanging in get() or in the hold's destructor.
        hold.release.signal();
        EXPECT_TRUE(inTime) << "waited for the store's queue";
        EXPECT_TRUE(answered.get());
    }
    // The changes made during the hold must still reach the file: b is added and a is gone after
    // reopening.
    store->flushPendingPersistence();
    auto reopened = MVKeyCacheStore::createInDirectory(folderURL(folder));
    EXPECT_FALSE(reopened->cachedResultForFileURL(kTrack, "a", MVNotFound, "v1"));
    EXPECT_TRUE(reopened->cachedResultForFileURL(kTrack, "b", MVNotFound, "v1"));
}

TEST(MVAnalysisCacheStore, ADamagedFileIsSetAsideAndNeverOverwritten)
{
    // The three contents are a binary property list header followed by two stray bytes (the length
    // 10 is 8 + 2), XML that breaks off inside a tag, and an empty file. An existing empty file
    // counts as damaged, not as a store without entries.
    for (const std::string& content :
        {std::string("bplist00\x01\x02", 10), std::string("<?xml version=\"1.0\"?><plist"), std::string("")}) {
        const auto folder = MVTest::makeTemporaryDirectory("key-cache-damaged");
        const auto file = folder / "KeyAnalysisCache.plist";
        MVTest::writeFileText(file, content);
        auto store = MVKeyCacheStore::createInDirectory(folderURL(folder));
        // The first lookup with a version is what loads the file, so the damage is found here and
        // not when the store is created.
        EXPECT_FALSE(store->cachedResultForFileURL(kTrack, "sig", MVNotFound, "v1"));
        const auto setAside = store->setAsidePath();
        ASSERT_TRUE(setAside);
        // The damaged file stays in the same folder under a longer name. Only the prefix is
        // checked, because the rest of the name is chosen by the store.
        EXPECT_EQ(setAside->parent_path(), folder);
        EXPECT_TRUE(setAside->filename().string().starts_with("KeyAnalysisCache.plist.corrupt-"));
        const auto bytes = MVTest::readFileBytes(*setAside);
        // Comparing the bytes shows that the file was moved as it was, not rewritten or cut.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);

        // After setting the file aside the store starts empty and works as usual. The new file
        // takes the old name, and the one set aside must survive that write.
        store->storeResult(keyResult("v1"), kTrack, "sig", MVNotFound);
        store->flushPendingPersistence();
        EXPECT_EQ(entryCount(file), 1u);
        EXPECT_TRUE(std::filesystem::exists(*setAside));
    }

    // A root that is not a dictionary is no store either.
    const auto folder = MVTest::makeTemporaryDirectory("key-cache-array");
    // This file is a well-formed property list, so reading it succeeds. It is the check of the
    // root's type that has to reject it.
    ASSERT_FALSE(MVPlist::writeFileAtomically(folder / "KeyAnalysisCache.plist", MVValue(MVValue::Array{})));
    auto store = MVKeyCacheStore::createInDirectory(folderURL(folder));
    EXPECT_FALSE(store->cachedResultForFileURL(kTrack, "sig", MVNotFound, "v1"));
    EXPECT_TRUE(store->setAsidePath());
}

TEST(MVAnalysisCacheStore, AFailedWriteKeepsTheEntriesAndIsTriedAgain)
{
    const auto parent = MVTest::makeTemporaryDirectory("key-cache-blocked");
    const auto folder = parent / "caches";
    // A plain file occupies the path of the cache folder, so the folder cannot be created and the
    // write has to fail.
    MVTest::writeFileText(folder, "a file where the folder should be");
    auto store = MVKeyCacheStore::createInDirectory(folderURL(folder));
    store->storeResult(keyResult("v1"), kTrack, "sig", MVNotFound);
    store->flushPendingPersistence();
    EXPECT_EQ(store->completedWriteCount(), 0u);
    // The failed write costs nothing in memory: the entry is still found, although no file holds
    // it.
    EXPECT_TRUE(store->cachedResultForFileURL(kTrack, "sig", MVNotFound, "v1"));

    std::filesystem::remove(folder);
    // Nothing is stored again in between. The second flush writes only because the store still
    // remembers that its entries have not reached the disk.
    store->flushPendingPersistence();
    EXPECT_EQ(store->completedWriteCount(), 1u);
    EXPECT_EQ(entryCount(folder / "KeyAnalysisCache.plist"), 1u);
    // The folder did not exist until this write, so the store creates it and puts in the tag file
    // by which backup tools recognise a cache folder.
    EXPECT_TRUE(std::filesystem::exists(folder / "CACHEDIR.TAG"));
}

TEST(MVAnalysisCacheStore, TempoResultsAreKeptPerMeter)
{
    const auto folder = MVTest::makeTemporaryDirectory("bpm-cache");
    auto store = TempoStore::createInDirectory(folderURL(folder));
    // The values -3 and -7 tell the entries apart: -3 belongs to 3/4 and -7 to the automatic
    // meter, for the same track, signature and channel.
    store->storeResult(loudnessResult("t1", -3), kTrack, "sig", MVNotFound, 3, 4);
    store->storeResult(loudnessResult("t1", -7), kTrack, "sig", MVNotFound, 0, 0);
    // The denominator plays no part in the key, so 3/4, 3/8 and 3/0 all reach the entry stored as
    // 3/4.
    for (const int64_t denominator : {4, 8, 0}) {
        const auto three = store->cachedResultForFileURL(kTrack, "sig", MVNotFound, 3, denominator, "t1");
        ASSERT_TRUE(three);
        EXPECT_EQ(three->integratedLoudnessLUFS(), -3);
    }
    // Numerators without a meter of their own share the automatic entry, although it was stored as
    // 0/0.
    for (const int64_t numerator : {0, 2, 5, 6}) {
        const auto automatic = store->cachedResultForFileURL(kTrack, "sig", MVNotFound, numerator, 4, "t1");
        ASSERT_TRUE(automatic) << numerator;
        EXPECT_EQ(automatic->integratedLoudnessLUFS(), -7) << numerator;
    }
    // 4/4 has its own key and nothing stored under it. The lookup does not fall back to the
    // automatic entry.
    EXPECT_FALSE(store->cachedResultForFileURL(kTrack, "sig", MVNotFound, 4, 4, "t1"));
    // This entry exists, so it is the empty version alone that makes the lookup miss.
    EXPECT_FALSE(store->cachedResultForFileURL(kTrack, "sig", MVNotFound, 3, 4, ""));
    store->flushPendingPersistence();
    // The number of writes so far is taken as a base, so the checks below count only what the
    // following calls add.
    const uint64_t writes = store->completedWriteCount();

    // A track with only a 4/4 entry loses it with one write; a track with none writes nothing.
    const MVURL other = MVURL::fileURLWithPath("/Music/b.flac");
    store->storeResult(loudnessResult("t1"), other, "s", 1, 4, 4);
    // Flushing after the store and again after the removal keeps the two changes from being merged
    // into one write. Together they make the two writes expected below.
    store->flushPendingPersistence();
    store->removeAllResultsForFileURL(other, "s", 1);
    store->flushPendingPersistence();
    EXPECT_EQ(store->completedWriteCount(), writes + 2);
    EXPECT_FALSE(store->cachedResultForFileURL(other, "s", 1, 4, 4, "t1"));
    // Nothing is filed under this track for any meter, so the removal changes nothing and the
    // flush has nothing to write.
    store->removeAllResultsForFileURL(MVURL::fileURLWithPath("/Music/none.flac"), "s", 1);
    store->flushPendingPersistence();
    EXPECT_EQ(store->completedWriteCount(), writes + 2);

    // One call clears the track's entries for every meter: the 3/4 and the automatic one are both
    // gone at once.
    store->removeAllResultsForFileURL(kTrack, "sig", MVNotFound);
    EXPECT_FALSE(store->cachedResultForFileURL(kTrack, "sig", MVNotFound, 3, 4, "t1"));
    EXPECT_FALSE(store->cachedResultForFileURL(kTrack, "sig", MVNotFound, 0, 4, "t1"));
}

TEST(MVAnalysisCacheStore, LockedBlocksRunInPlaceOnTheStoresQueue)
{
    const auto folder = MVTest::makeTemporaryDirectory("key-cache-locked");
    auto store = MVKeyCacheStore::createInDirectory(folderURL(folder));
    bool inner = false;
    bool onQueue = false;
    store->performLockedSync([&] {
        onQueue = store->queue()->isCurrent();
        // From the queue itself: at once, not after this block.
        store->performLockedAsync([&] { inner = true; });
        // The check sits inside the outer block on purpose. Had the inner block been queued behind
        // it, the flag would still be false here.
        EXPECT_TRUE(inner);
        // A lookup from the store's own queue does not wait for itself.
        EXPECT_FALSE(store->cachedResultForFileURL(kTrack, "sig", MVNotFound, "v1"));
    });
    EXPECT_TRUE(onQueue);
    // Empty functions are accepted by both calls. Invoking an empty std::function would throw.
    store->performLockedSync({});
    store->performLockedAsync({});
}

TEST(MVAnalysisCacheStoreConcurrency, StoresLookupsAndRemovalsFromManyThreads)
{
    const auto folder = MVTest::makeTemporaryDirectory("cache-concurrency");
    // The three stores share one folder but write separate files, so their writes go on side by
    // side without replacing each other.
    auto keys = MVKeyCacheStore::createInDirectory(folderURL(folder));
    auto loudness = MVLoudnessCacheStore::createInDirectory(folderURL(folder));
    auto tempo = TempoStore::createInDirectory(folderURL(folder));
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Each thread has its own track. Lookups can then be checked exactly, as no other
                // thread removes or replaces these entries.
                const MVURL url = MVURL::fileURLWithPath("/Music/" + std::to_string(t) + ".flac");
                const int64_t channel = round % 3;
                keys->storeResult(keyResult("v1", round % 12), url, "sig", channel);
                loudness->storeResult(loudnessResult("v1"), url, "sig", channel);
                // Even rounds store under 3/4 and odd ones under the automatic meter; the lookup
                // below repeats the same choice.
                tempo->storeResult(loudnessResult("v1"), url, "sig", channel, round % 2 == 0 ? 3 : 0, 4);
                // Submitted after the store from this thread: always found.
                EXPECT_TRUE(keys->cachedResultForFileURL(url, "sig", channel, "v1"));
                EXPECT_TRUE(loudness->cachedResultForFileURL(url, "sig", channel, "v1"));
                EXPECT_TRUE(tempo->cachedResultForFileURL(url, "sig", channel, round % 2 == 0 ? 3 : 0, 4, "v1"));
                // Asking for v2 drops the entry just stored, while an empty version leaves it
                // alone. Round 39 takes the empty version (39 % 5 = 4), which the final check
                // relies on.
                EXPECT_FALSE(keys->cachedResultForFileURL(url, "sig", channel, round % 5 == 0 ? "v2" : ""));
                if (round % 4 == 0) {
                    keys->removeResultForFileURL(url, "sig", channel);
                    loudness->removeResultForFileURL(url, "sig", channel);
                    tempo->removeAllResultsForFileURL(url, "sig", channel);
                }
                // Rounds 0, 10, 20 and 30 flush while the other threads are still changing the
                // same store, so writes overlap with changes.
                if (round % 10 == 0) {
                    keys->flushPendingPersistence();
                }
            }
        });
    }
    // The final flushes come after the join, so no thread can add a change behind them.
    for (auto& thread : threads) {
        thread.join();
    }
    keys->flushPendingPersistence();
    loudness->flushPendingPersistence();
    tempo->flushPendingPersistence();
    auto reopened = MVKeyCacheStore::createInDirectory(folderURL(folder));
    for (int t = 0; t < kThreads; ++t) {
        const MVURL url = MVURL::fileURLWithPath("/Music/" + std::to_string(t) + ".flac");
        // The last round (39) stored channel 0 and did not remove it.
        EXPECT_TRUE(reopened->cachedResultForFileURL(url, "sig", 0, "v1")) << t;
    }
}

// The tempo store keeps the tempo service's own results, by the meter asked for.
TEST(MVAnalysisCacheStore, TheTempoStoreKeepsTempoResultsByMeter)
{
    const auto folder = MVTest::makeTemporaryDirectory("bpm-cache");
    auto store = MVBPMCacheStore::createInDirectory(folderURL(folder));
    // The result reports a detected numerator of 4 but is stored for 3/4. The key follows the
    // meter passed to the store, not the one found inside the result.
    auto result = std::make_shared<const MVBPMAnalysisResult>(true, 128.0, "128", 0.9, 0.8, 0.7, 1.1, "low",
        std::nullopt, 0.004, 4, 4, 3, 4, false, 60.0, "tempo-v1", false, std::nullopt, std::nullopt);
    store->storeResult(result, kTrack, "sig", MVNotFound, 3, 4);
    store->flushPendingPersistence();
    auto reopened = MVBPMCacheStore::createInDirectory(folderURL(folder));
    auto found = reopened->cachedResultForFileURL(kTrack, "sig", MVNotFound, 3, 4, "tempo-v1");
    ASSERT_TRUE(found);
    EXPECT_DOUBLE_EQ(found->bpm(), 128.0);
    EXPECT_EQ(found->detectedMeterNumerator(), 4);
    // A request without a meter looks for the automatic entry and does not find the one for 3/4.
    EXPECT_FALSE(reopened->cachedResultForFileURL(kTrack, "sig", MVNotFound, 0, 0, "tempo-v1"));
    // The version check comes last because a lookup for another version drops the entry.
    EXPECT_FALSE(reopened->cachedResultForFileURL(kTrack, "sig", MVNotFound, 3, 4, "tempo-v2"));
    // A value that is no archive gives no result instead of a half-filled one.
    EXPECT_FALSE(MVBPMAnalysisResult::resultWithArchivedValue(MVValue(std::string("not an archive"))));
}

/*
 * Exercises a store that maps track keys to subtitle paths, by changing and querying it in memory
 * and then looking at the property list it leaves on disk. The tests that need storage of their
 * own take it from a StoreFixture, which gives fresh temporary folders and a way to open several
 * stores in turn on one path. The store reads its file at the first operation, not on opening, so
 * whatever a test has put at the storage path by then is what it meets. Changes reach the disk
 * through a queued write, so tests flush before they compare the file. Most comparisons go through
 * Python's plistlib, a reader independent of MVPlist.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "foundation/MVAppDirectories.h"
#include "library/MVSubtitleAssociationStore.h"
#include "platform/MVPlist.h"
#include "support/MVTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Members are initialised in the order they are declared, so folder must stay above storage, which
// is built from it. The "support" folder is not created here: a test that places its own file at
// the storage path has to create it first, while a successful write by the store creates it when
// it is absent.
struct StoreFixture {
    fs::path folder = MVTest::makeTemporaryDirectory("morvane-associations");
    fs::path storage = folder / "support" / "subtitle-associations.plist";
    fs::path media = MVTest::makeTemporaryDirectory("morvane-media");

    // Makes a real file, because a lookup answers with a path only when something exists there.
    // The text is the same for .lrc and .srt names, as these tests depend on the file's presence
    // and not on its content.
    fs::path subtitle(const std::string& name)
    {
        const fs::path path = media / name;
        MVTest::writeFileText(path, "[00:01.00]x");
        return path;
    }

    // Each call builds a separate store on the same path, so a second call after the first store
    // is gone stands for a new launch of the application.
    std::unique_ptr<MVSubtitleAssociationStore> open()
    {
        return MVSubtitleAssociationStore::createWithStorageURL(MVURL::fileURLWithPath(storage.string()));
    }

    // The stored map as Python's plistlib reads it: "key=value" lines, sorted by key.
    std::string storedByPython() const
    {
        // The path travels as an argument, so it needs no quoting inside the script. A wrong
        // header or a value that is not text raises in Python, which gives a non-zero exit code
        // and fails the expectation below.
        const MVTest::ProcessResult result = MVTest::runProcess({"/usr/bin/python3", "-c",
            "import plistlib,sys\n"
            "d=open(sys.argv[1],'rb').read()\n"
            "assert d.startswith(b'bplist00'), 'not a binary plist'\n"
            "m=plistlib.loads(d)\n"
            "print(''.join(k+'='+m[k]+'\\n' for k in sorted(m)),end='')\n",
            storage.string()});
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        return result.standardOutput;
    }

    // The iterator throws when the parent folder does not exist, so this may be called only once
    // that folder is there. The order of the result is unspecified; callers that compare several
    // names must sort them.
    std::vector<fs::path> setAsideFiles() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(storage.parent_path())) {
            if (entry.path().filename().string().starts_with("subtitle-associations-corrupt-")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
};

// What the file holds in place of a path for a key that is switched off. It is spelled out here,
// so a change of the stored text in the store makes the comparison with the file fail.
const std::string kSentinel = "__MORVANE_SUBTITLE_DISABLED__";

MVURL url(const fs::path& path)
{
    return MVURL::fileURLWithPath(path.string());
}

// The path of an answer, "" for none.
std::string pathOf(const std::optional<MVURL>& answer)
{
    return answer ? answer->path() : "";
}

} // namespace

TEST(MVSubtitleAssociationStore, WithoutAFileAnswersNothingAndWritesNothing)
{
    StoreFixture fixture;
    auto store = fixture.open();
    // Opening reads nothing. The lookup below triggers the load, which counts as done even though
    // there is no file.
    EXPECT_FALSE(store->loadedFromDisk());
    EXPECT_FALSE(store->subtitleFileURLForTrackAssociationKeys({"A"}));
    EXPECT_TRUE(store->loadedFromDisk());
    EXPECT_FALSE(store->subtitleAssociationIsExplicitlyDisabledForTrackAssociationKeys({"A"}));
    // A load and two queries leave nothing to write, so the flush must not create an empty file.
    store->flushPendingPersistence();
    EXPECT_FALSE(fs::exists(fixture.storage));

    // A nil or web URL changes nothing either.
    store->setSubtitleFileURL(std::nullopt, {"A"});
    store->setSubtitleFileURL(MVURL::URLWithString("https://example.com/a.srt"), {"A"});
    store->flushPendingPersistence();
    EXPECT_FALSE(fs::exists(fixture.storage));
    EXPECT_TRUE(store->subtitlePathByTrackKey().empty());
}

TEST(MVSubtitleAssociationStore, RecordsDisablesAndForgets)
{
    StoreFixture fixture;
    const fs::path file = fixture.subtitle("song.lrc");
    auto store = fixture.open();

    // Two clean-ups show in the stored result: the "." step disappears from the path, and the
    // empty key is skipped while A and B on either side of it are recorded.
    store->setSubtitleFileURL(url(fixture.media / "." / "song.lrc"), {"A", "", "B"});
    EXPECT_EQ(pathOf(store->subtitleFileURLForTrackAssociationKeys({"B"})), file.string());
    // X has no entry, so the search moves on to A instead of giving up.
    EXPECT_EQ(pathOf(store->subtitleFileURLForTrackAssociationKeys({"X", "A"})), file.string());
    store->flushPendingPersistence();
    EXPECT_EQ(fixture.storedByPython(), "A=" + file.string() + "\nB=" + file.string() + "\n");

    store->disableSubtitleAssociationForTrackAssociationKeys({"A", "B"});
    // The file still exists, so the empty answer comes from the sentinel that replaced the path
    // under both keys.
    EXPECT_FALSE(store->subtitleFileURLForTrackAssociationKeys({"A", "B"}));
    EXPECT_TRUE(store->subtitleAssociationIsExplicitlyDisabledForTrackAssociationKeys({"B"}));

    // Recording again replaces the sentinel.
    store->setSubtitleFileURL(url(file), {"A", "B"});
    EXPECT_EQ(pathOf(store->subtitleFileURLForTrackAssociationKeys({"A", "B"})), file.string());
    EXPECT_FALSE(store->subtitleAssociationIsExplicitlyDisabledForTrackAssociationKeys({"A", "B"}));

    store->removeSubtitleAssociationForTrackAssociationKeys({"A"});
    store->flushPendingPersistence();
    EXPECT_EQ(fixture.storedByPython(), "B=" + file.string() + "\n");

    // A fresh store (a new launch) reads what was written.
    store.reset();
    auto reopened = fixture.open();
    EXPECT_EQ(pathOf(reopened->subtitleFileURLForTrackAssociationKeys({"B"})), file.string());
    EXPECT_FALSE(reopened->subtitleFileURLForTrackAssociationKeys({"A"}));
}

TEST(MVSubtitleAssociationStore, StaleKeysAreDroppedOnTheNextWrite)
{
    StoreFixture fixture;
    const fs::path gone = fixture.subtitle("gone.srt");
    const fs::path kept = fixture.subtitle("kept.srt");
    auto store = fixture.open();
    store->setSubtitleFileURL(url(gone), {"A"});
    store->setSubtitleFileURL(url(kept), {"B"});
    store->flushPendingPersistence();
    // Removed without the store knowing. The folder still holds kept.srt, unlike the empty mount
    // point in the test on unmounted volumes, whose entry is kept.
    fs::remove(gone);

    // The lookup takes the keys in order: A points to a missing file and is dropped, then B
    // answers. A query can therefore change the map, and the next flush carries that change to
    // disk.
    EXPECT_EQ(pathOf(store->subtitleFileURLForTrackAssociationKeys({"A", "B"})), kept.string());
    EXPECT_EQ(store->subtitlePathByTrackKey().count("A"), 0u);
    store->flushPendingPersistence();
    EXPECT_EQ(fixture.storedByPython(), "B=" + kept.string() + "\n");

    // With B switched off instead: nothing is found, A goes, B still says "off".
    store->setSubtitleFileURL(url(gone), {"A"});
    store->disableSubtitleAssociationForTrackAssociationKeys({"B"});
    EXPECT_FALSE(store->subtitleFileURLForTrackAssociationKeys({"A", "B"}));
    EXPECT_EQ(store->subtitlePathByTrackKey().count("A"), 0u);
    EXPECT_TRUE(store->subtitleAssociationIsExplicitlyDisabledForTrackAssociationKeys({"A", "B"}));

    // A key met after the answer is not examined.
    store->setSubtitleFileURL(url(kept), {"C"});
    // Recording a path whose file is missing succeeds; existence is examined by the lookup, not
    // here.
    store->setSubtitleFileURL(url(gone), {"D"});
    EXPECT_EQ(pathOf(store->subtitleFileURLForTrackAssociationKeys({"C", "D"})), kept.string());
    EXPECT_EQ(store->subtitlePathByTrackKey().count("D"), 1u);
}

TEST(MVSubtitleAssociationStore, AnExistingFileWinsOverALaterSentinel)
{
    StoreFixture fixture;
    const fs::path file = fixture.subtitle("a.srt");
    auto store = fixture.open();
    store->setSubtitleFileURL(url(file), {"A"});
    store->disableSubtitleAssociationForTrackAssociationKeys({"B"});
    // The two questions are answered independently. The lookup returns A's file, while one
    // sentinel among the keys, here B's, is enough for the other query to say "disabled". A caller
    // that wants an existing file to win has to ask for the file first.
    EXPECT_EQ(pathOf(store->subtitleFileURLForTrackAssociationKeys({"A", "B"})), file.string());
    EXPECT_TRUE(store->subtitleAssociationIsExplicitlyDisabledForTrackAssociationKeys({"A", "B"}));
}

TEST(MVSubtitleAssociationStore, KeepsAssociationsOnVolumesThatAreNotMounted)
{
    StoreFixture fixture;
    const fs::path mountPoint = fixture.media / "USB";
    fs::create_directory(mountPoint);
    const fs::path onVolume = "/media/morvane-test-volume-that-is-not-mounted/Movies/film.srt";
    const fs::path atVolumeRoot = mountPoint / "film.srt"; // its empty mount point is still there
    auto store = fixture.open();
    store->setSubtitleFileURL(url(onVolume), {"A"});
    store->setSubtitleFileURL(url(atVolumeRoot), {"B"});

    // Neither file can be reached, so there is no answer, yet unlike a file deleted from a folder
    // in use both entries must survive the lookup and the write after it.
    EXPECT_FALSE(store->subtitleFileURLForTrackAssociationKeys({"A", "B"}));
    store->flushPendingPersistence();
    EXPECT_EQ(fixture.storedByPython(), "A=" + onVolume.string() + "\nB=" + atVolumeRoot.string() + "\n");

    // The volume comes back.
    MVTest::writeFileText(atVolumeRoot, "1\n00:00:01,000 --> 00:00:02,000\nx\n");
    // The same store finds the file again without it being recorded a second time, because the
    // entry was never dropped.
    EXPECT_EQ(pathOf(store->subtitleFileURLForTrackAssociationKeys({"B"})), atVolumeRoot.string());
}

TEST(MVSubtitleAssociationStore, ReadsOnlyTextEntriesAndRewritesThem)
{
    StoreFixture fixture;
    fs::create_directories(fixture.storage.parent_path());
    const fs::path file = fixture.subtitle("a.srt");
    // Three entries of which one is usable: N is a number and E is empty text, so the loaded map
    // has size 1.
    MVValue::Dictionary stored;
    stored["A"] = MVValue(file.string());
    stored["N"] = MVValue(5);
    stored["E"] = MVValue("");
    // The write returns something that is true on failure, hence the ASSERT_FALSE.
    ASSERT_FALSE(MVPlist::writeFileAtomically(fixture.storage, MVValue(stored)));
    {
        // The inner scope ends this store before the file is replaced below, so no write of its
        // own can land on top of the new content.
        auto store = fixture.open();
        EXPECT_EQ(store->subtitlePathByTrackKey().size(), 0u); // nothing read before the first operation
        EXPECT_EQ(pathOf(store->subtitleFileURLForTrackAssociationKeys({"A"})), file.string());
        EXPECT_EQ(store->subtitlePathByTrackKey().size(), 1u);
        // The key is not in the map, yet after the flush the file holds A alone: N and E are gone
        // from the disk too.
        store->removeSubtitleAssociationForTrackAssociationKeys({"unknown"});
        store->flushPendingPersistence();
        EXPECT_EQ(fixture.storedByPython(), "A=" + file.string() + "\n");
    }

    // A root that is no dictionary reads as an empty map and is replaced by the next change.
    ASSERT_FALSE(MVPlist::writeFileAtomically(fixture.storage, MVValue(MVValue::Array{MVValue("A")})));
    auto store = fixture.open();
    EXPECT_FALSE(store->subtitleFileURLForTrackAssociationKeys({"A"}));
    store->disableSubtitleAssociationForTrackAssociationKeys({"Z"});
    store->flushPendingPersistence();
    EXPECT_EQ(fixture.storedByPython(), "Z=" + kSentinel + "\n");
    // The file was a readable property list of the wrong shape, which does not count as damage, so
    // no copy is put aside.
    EXPECT_TRUE(fixture.setAsideFiles().empty());
}

TEST(MVSubtitleAssociationStore, SetsADamagedFileAsideAndStartsEmpty)
{
    StoreFixture fixture;
    const fs::path file = fixture.subtitle("a.srt");
    {
        // There is no flush in this scope. The bytes read after it depend on the store having
        // written its pending change by the time it is destroyed.
        auto store = fixture.open();
        store->setSubtitleFileURL(url(file), {"A", "B"});
    }
    std::vector<uint8_t> bytes = MVTest::readFileBytes(fixture.storage);
    // Guards the subtraction below against wrapping round. With 21 bytes, 9 would remain, so the
    // 8-byte "bplist00" header survives and the cut falls in the 32-byte trailer that a binary
    // property list ends with.
    ASSERT_GT(bytes.size(), 20u);
    bytes.resize(bytes.size() - 12);
    MVTest::writeFileBytes(fixture.storage, bytes);

    auto store = fixture.open();
    EXPECT_FALSE(store->subtitleFileURLForTrackAssociationKeys({"A"}));
    const std::vector<fs::path> setAside = fixture.setAsideFiles();
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_EQ(MVTest::readFileBytes(setAside[0]), bytes);
    EXPECT_TRUE(setAside[0].filename().string().ends_with(".plist"));

    store->setSubtitleFileURL(url(file), {"C"});
    store->flushPendingPersistence();
    EXPECT_EQ(fixture.storedByPython(), "C=" + file.string() + "\n");
    // The later write creates a new file at the storage path and leaves the damaged copy as it
    // was.
    EXPECT_EQ(MVTest::readFileBytes(setAside[0]), bytes);
}

TEST(MVSubtitleAssociationStore, SetsAsideWhatCannotBeRead)
{
    StoreFixture fixture;
    const fs::path file = fixture.subtitle("a.srt");
    // A folder stands where the file should be, so reading fails for a reason other than bad
    // content. It is set aside whole, with what is inside it, which frees the path for the next
    // write.
    fs::create_directories(fixture.storage / "inside");
    auto store = fixture.open();
    EXPECT_FALSE(store->subtitleFileURLForTrackAssociationKeys({"A"}));
    const std::vector<fs::path> setAside = fixture.setAsideFiles();
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_TRUE(fs::is_directory(setAside[0] / "inside"));
    store->setSubtitleFileURL(url(file), {"A"});
    store->flushPendingPersistence();
    EXPECT_EQ(fixture.storedByPython(), "A=" + file.string() + "\n");
}

TEST(MVSubtitleAssociationStore, KeepsOnlyTheNewestSetAsideFiles)
{
    StoreFixture fixture;
    fs::create_directories(fixture.storage.parent_path());
    const auto milliseconds = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    std::vector<fs::path> made; // in the order they were set aside
    for (int i = 0; i < 10; ++i) {
        MVTest::writeFileText(fixture.storage, "garbage");
        // The names carry the time to the millisecond: each file set aside in a millisecond of its
        // own sorts after the one before.
        const int64_t previous = milliseconds();
        // Without the wait two rounds could fall in the same millisecond and their names would not
        // show which is older. If the clock reads 1000 here, the store is opened at 1001 or later.
        ASSERT_TRUE(MVTest::waitUntil([&] { return milliseconds() != previous; }));
        auto store = fixture.open();
        // Nothing has been changed, but the flush is an operation like the others and makes the
        // store load the garbage and set it aside.
        store->flushPendingPersistence();
        // Names are gathered in each round because older files are deleted along the way. One new
        // name turns up per round, so made stays in order of age whatever order the folder is
        // listed in.
        for (const fs::path& file : fixture.setAsideFiles()) {
            if (std::find(made.begin(), made.end(), file) == made.end()) {
                made.push_back(file);
            }
        }
    }
    ASSERT_EQ(made.size(), 10u);
    std::vector<fs::path> kept = fixture.setAsideFiles();
    std::sort(kept.begin(), kept.end());
    // Ten files were set aside and the two oldest are expected to be gone, which leaves the eight
    // newest.
    std::vector<fs::path> newest(made.begin() + 2, made.end());
    std::sort(newest.begin(), newest.end());
    EXPECT_EQ(kept, newest);
}

TEST(MVSubtitleAssociationStore, WritesInTheBackgroundAndFlushWritesEveryChange)
{
    StoreFixture fixture;
    const fs::path file = fixture.subtitle("a.srt");
    auto store = fixture.open();
    store->setSubtitleFileURL(url(file), {"A"});
    // No flush: the queued write lands on its own.
    ASSERT_TRUE(MVTest::waitUntil([&] { return fs::exists(fixture.storage); }));
    // Once the queue has drained, the store is clean.
    store->flushPendingPersistence();
    EXPECT_FALSE(store->dirty());
    EXPECT_FALSE(store->persistScheduled());

    // Many changes in quick succession may share one write, so what counts is the final content:
    // K0 to K49 and the earlier A make 51 entries.
    for (int i = 0; i < 50; ++i) {
        store->setSubtitleFileURL(url(file), {"K" + std::to_string(i)});
    }
    store->flushPendingPersistence();
    EXPECT_EQ(MVPlist::readFile(fixture.storage)->dictionaryIf()->size(), 51u);
}

TEST(MVSubtitleAssociationStore, AFailedWriteKeepsTheChangesForTheNextAttempt)
{
    StoreFixture fixture;
    const fs::path file = fixture.subtitle("a.srt");
    // The storage folder cannot be created while a file stands in its place.
    MVTest::writeFileText(fixture.storage.parent_path(), "in the way");
    auto store = fixture.open();
    store->setSubtitleFileURL(url(file), {"A"});
    store->flushPendingPersistence();
    // The flush returns although the write failed. The change stays marked as unsaved, but no
    // further attempt is queued, so the store does not keep retrying by itself.
    EXPECT_TRUE(store->dirty());
    EXPECT_FALSE(store->persistScheduled());

    fs::remove(fixture.storage.parent_path());
    // No new change is made before this call: the flush alone retries, using the map kept in
    // memory.
    store->flushPendingPersistence();
    EXPECT_FALSE(store->dirty());
    EXPECT_EQ(fixture.storedByPython(), "A=" + file.string() + "\n");
}

TEST(MVSubtitleAssociationStore, SharedStoreIsOneObjectInTheApplicationSupportFolder)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-support");
    ::setenv("MORVANE_APP_SUPPORT_DIR", folder.c_str(), 1);
    // The variable has to be set before this first use, as the shared store takes its storage path
    // from the support folder.
    MVSubtitleAssociationStore& first = MVSubtitleAssociationStore::sharedStore();
    MVSubtitleAssociationStore& second = MVSubtitleAssociationStore::sharedStore();
    EXPECT_EQ(&first, &second);
    // The process resolves its data folder once: the folder just set, unless a test before this
    // one in the process resolved it first.
    const fs::path support = MVAppApplicationSupportDirectoryURL().path();
    EXPECT_EQ(first.storageURL().path(), (support / "subtitle-associations.plist").string());
}

TEST(MVSubtitleAssociationStoreConcurrency, ChangesFromManyThreadsAreAllWritten)
{
    StoreFixture fixture;
    const fs::path file = fixture.subtitle("a.srt");
    auto store = fixture.open();
    constexpr int kThreads = 8;
    constexpr int kChanges = 100;
    std::vector<std::thread> threads;
    // Counted by eight threads at once, so it must be atomic. The total is checked after the join
    // instead of reporting from inside the threads.
    std::atomic<int> found = 0;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it while the thread runs. The rest is
        // captured by reference and outlives the threads, since they are joined before the test
        // ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kChanges; ++i) {
                // Keys such as "3-17" belong to one thread, so a thread's lookup must find its own
                // change whatever the others are doing.
                const std::string key = std::to_string(t) + "-" + std::to_string(i);
                store->setSubtitleFileURL(url(file), {key});
                if (pathOf(store->subtitleFileURLForTrackAssociationKeys({key})) == file.string()) {
                    ++found;
                }
                // True for i = 0, 10, ... 90, ten times per thread. These flushes overlap with
                // changes from the other threads, which must not be lost between a write and the
                // next.
                if (i % 10 == 0) {
                    store->disableSubtitleAssociationForTrackAssociationKeys({"off-" + key});
                    store->flushPendingPersistence();
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Each thread last flushes at i = 90, so its changes 91 to 99 may still be waiting.
    store->flushPendingPersistence();
    EXPECT_EQ(found.load(), kThreads * kChanges);
    const MVResult<MVValue> stored = MVPlist::readFile(fixture.storage);
    ASSERT_TRUE(stored.ok());
    // 8 × 100 = 800 paths plus 800 / 10 = 80 sentinels under "off-" keys, 880 entries in all.
    EXPECT_EQ(stored->dictionaryIf()->size(), static_cast<size_t>(kThreads * kChanges + kThreads * kChanges / 10));
}

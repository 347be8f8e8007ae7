/*
 * Checks how waveforms are kept on disk: the entry format, the key built from a file's path, size,
 * time and the arguments, the handling of damaged entries, and the limits that a prune enforces.
 * The WaveformCache tests go through real requests and look at the entry that entryPath names. The
 * WaveformCachePrune tests instead call the prune directly on a folder of their own with a fixed
 * time. The last two tests cover the scheduling of prunes and the move of an older cache folder.
 * Scheduled prunes run in the background, so tests drain them before they look at the folder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "analysis/tempo/BeatwrightTestLocale.h"
#include "analysis/waveform/MVWaveformTestSupport.h"
#include "foundation/MVTestLocale.h"
#include "platform/MVDigest.h"
#include "support/MVHostileFiles.h"

namespace {

using namespace MVWaveformTest;

class WaveformCache : public ::testing::Test {
protected:
    void SetUp() override { m_folder = MVTest::makeTemporaryDirectory("waveform-cache"); }
    void TearDown() override { drainPrunes(); }

    // Writes a quarter of a second at amplitude 0.5 in each channel. That level differs from the
    // 0.25 in the entries made by validEntry, so a recomputed result can be told from a cached
    // one.
    std::filesystem::path tone(const std::string& name, int channels = 1)
    {
        const std::filesystem::path file = m_folder / name;
        MVTest::writeWavFile(file, sines(std::vector<float>(channels, 0.5f), 8000, 0.25), channels, 8000, true);
        return file;
    }

    std::filesystem::path m_folder;
};

// Assembles the value byte by byte, so the result does not depend on the host's byte order. The
// bytes 10 00 00 00 in hexadecimal give 16. The range must lie within the vector, and size may be
// at most 8, since a larger shift would exceed 64 bits.
uint64_t littleEndian(const std::vector<uint8_t>& bytes, size_t offset, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        value |= uint64_t{bytes[offset + i]} << (8 * i);
    }
    return value;
}

TEST_F(WaveformCache, EntryHoldsHeaderAndSamplesLittleEndian)
{
    struct Case {
        int channels;
        int64_t layout;
        uint64_t floats;
    };
    for (const Case& c : {Case{1, 0, 16}, Case{2, 1, 32}}) {
        const std::filesystem::path file = tone("format" + std::to_string(c.layout) + ".wav", c.channels);
        const MVWaveformSamples samples = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 16, c.layout);
        ASSERT_TRUE(samples);
        const std::vector<uint8_t> bytes = MVTest::readFileBytes(entryPath(file, 16, c.layout));
        // Stops the test before the reads below could run past the end. The sizes are 24 + 64 = 88
        // bytes for mono and 24 + 128 = 152 for stereo.
        ASSERT_EQ(bytes.size(), 24 + 4 * c.floats);
        // The header has four magic bytes, the version at offset 4, n at 8 and the payload length
        // in bytes at 16; the floats start at 24.
        EXPECT_EQ(
            std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0x45, 0x56, 0x41, 0x57}));
        EXPECT_EQ(littleEndian(bytes, 4, 4), 1u);
        EXPECT_EQ(littleEndian(bytes, 8, 8), 16u); // n, also for stereo
        EXPECT_EQ(littleEndian(bytes, 16, 8), 4 * c.floats);
        for (size_t i = 0; i < c.floats; ++i) {
            // Takes the stored bits as an integer first and then as a float, so the comparison
            // shows that the exact value was stored.
            const uint32_t raw = static_cast<uint32_t>(littleEndian(bytes, 24 + 4 * i, 4));
            EXPECT_EQ(std::bit_cast<float>(raw), (*samples)[i]) << i;
        }
    }
}

// Builds an entry with the cache's own writer. The slice count and the number of floats are
// independent, which lets a test make entries whose header is well formed but does not fit the
// request.
std::vector<uint8_t> validEntry(uint64_t n, size_t floats)
{
    return MVWaveformAnalyzerCachedFileDataWithWaveformData(std::vector<float>(floats, 0.25f), n);
}

TEST_F(WaveformCache, DamagedEntriesAreDeletedAndRecomputed)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    std::vector<uint8_t> headerOnly = validEntry(8, 8);
    // The header still announces 32 bytes of payload, but none follow.
    headerOnly.resize(24);
    cases.push_back({"headerOnly", headerOnly});
    std::vector<uint8_t> extra = validEntry(8, 8);
    extra.push_back(0);
    cases.push_back({"oneByteExtra", extra});
    std::vector<uint8_t> magic = validEntry(8, 8);
    magic[0] = 'W';
    cases.push_back({"wrongMagic", magic});
    std::vector<uint8_t> version = validEntry(8, 8);
    // Byte 4 is the low byte of the little-endian version, so this turns version 1 into 2.
    version[4] = 2;
    cases.push_back({"wrongVersion", version});
    // The payload has the right 8 floats, but the header says they belong to a request for 9
    // slices.
    cases.push_back({"wrongCount", validEntry(9, 8)});
    // This entry is consistent in itself; it is refused because a mono request for 8 slices
    // expects 8 floats, not 16.
    cases.push_back({"stereoPayloadForMono", validEntry(8, 16)});
    // Shorter than the magic itself, so the length has to be checked before any header field is
    // read.
    cases.push_back({"shorterThanAHeader", {0x45, 0x56, 0x41}});
    for (const Case& c : cases) {
        const std::filesystem::path file = tone(std::string(c.name) + ".wav");
        const std::filesystem::path entry = entryPath(file, 8, 0);
        // No request has run for this file yet, so the test cannot count on the cache folder being
        // there.
        std::filesystem::create_directories(entry.parent_path());
        MVTest::writeFileBytes(entry, c.bytes);
        EXPECT_FALSE(MVWaveformAnalyzerCachedDataForURL(urlOf(file), 8, 0, MVNotFound)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(entry)) << c.name;

        // The lookup above deleted the entry, so it is planted again to see how a full request
        // copes with it.
        MVTest::writeFileBytes(entry, c.bytes);
        Recorder recorder;
        const MVWaveformSamples samples
            = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 8, 0, MVNotFound, recorder.handler());
        ASSERT_TRUE(samples) << c.name;
        // A value near 0.5 comes from the audio file; the planted entry would have given 0.25.
        EXPECT_NEAR((*samples)[3], 0.5f, 0.01f) << c.name;
        EXPECT_EQ(std::filesystem::file_size(entry), 24u + 32u) << c.name;
    }
}

TEST_F(WaveformCache, SpecialFilesUnderAnEntrysNameAreMissesThatNeverBlock)
{
    // A FIFO makes a plain open wait for a writer, a folder opens but cannot be read as a file,
    // and a link to /dev/zero never reaches an end.
    const MVTest::MVSpecialFileKind kinds[] = {
        MVTest::MVSpecialFileKind::FIFO, MVTest::MVSpecialFileKind::Folder, MVTest::MVSpecialFileKind::LinkToDevZero};
    int number = 0;
    for (const MVTest::MVSpecialFileKind kind : kinds) {
        const std::filesystem::path file = tone("special" + std::to_string(++number) + ".wav");
        const std::filesystem::path entry = entryPath(file, 8, 0);
        std::filesystem::create_directories(entry.parent_path());
        MVTest::makeSpecialFile(entry, kind);
        // Starts as true so that a lookup that does not finish cannot pass for a miss.
        bool found = true;
        const bool returned = MVTest::runWithoutBlocking(
            [&] { found = MVWaveformAnalyzerCachedDataForURL(urlOf(file), 8, 0, MVNotFound) != nullptr; }, entry);
        EXPECT_TRUE(returned) << number << ": the read blocked";
        EXPECT_FALSE(found) << number;
    }
}

TEST_F(WaveformCache, ParserAcceptsOnlyTheExactLength)
{
    const std::vector<uint8_t> entry = validEntry(4, 8);
    EXPECT_TRUE(MVWaveformAnalyzerWaveformDataFromCachedFileData(entry.data(), entry.size(), 4, 8));
    // Same bytes and same n, but the caller expects 4 floats where the entry has 8.
    EXPECT_FALSE(MVWaveformAnalyzerWaveformDataFromCachedFileData(entry.data(), entry.size(), 4, 4));
    EXPECT_FALSE(MVWaveformAnalyzerWaveformDataFromCachedFileData(entry.data(), entry.size() - 1, 4, 8));
    EXPECT_FALSE(MVWaveformAnalyzerWaveformDataFromCachedFileData(nullptr, 0, 4, 8));
    // A header announcing an absurd payload is refused without reading further.
    std::vector<uint8_t> huge = entry;
    // Sets the payload length to the largest 64-bit value. Adding the 24 header bytes to it would
    // wrap round to 23, so a plain sum cannot be relied on to reject it.
    for (size_t i = 16; i < 24; ++i) {
        huge[i] = 0xFF;
    }
    EXPECT_FALSE(MVWaveformAnalyzerWaveformDataFromCachedFileData(huge.data(), huge.size(), 4, 8));
}

TEST_F(WaveformCache, AutomaticLayoutEntriesHoldEitherCount)
{
    // Both files are mono, yet an entry with 12 floats is accepted for 6 slices. With automatic
    // layout the lookup goes by the entry's length, n or 2 * n, and not by the file's channels.
    for (size_t floats : {size_t{6}, size_t{12}}) {
        const std::filesystem::path file = tone("auto" + std::to_string(floats) + ".wav");
        const std::filesystem::path entry = entryPath(file, 6, 2);
        std::filesystem::create_directories(entry.parent_path());
        MVTest::writeFileBytes(entry, validEntry(6, floats));
        const MVWaveformSamples samples = MVWaveformAnalyzerCachedDataForURL(urlOf(file), 6, 2, MVNotFound);
        ASSERT_TRUE(samples);
        EXPECT_EQ(samples->size(), floats);
    }
}

TEST_F(WaveformCache, NewModificationTimeMakesANewKeyAndKeepsTheOldEntry)
{
    const std::filesystem::path file = tone("edited.wav");
    ASSERT_TRUE(MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 8, 0));
    const std::filesystem::path before = entryPath(file, 8, 0);
    ASSERT_TRUE(std::filesystem::exists(before));
    // Changes the modification time alone; path, size and arguments stay the same, so the new key
    // can only come from the time.
    setTimes(file, nowSeconds(), nowSeconds() - 100.25);
    const std::filesystem::path after = entryPath(file, 8, 0);
    EXPECT_NE(before, after);
    ASSERT_TRUE(MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 8, 0));
    // Gives the prune queued by the second entry its chance to run before the old entry is looked
    // for.
    drainPrunes();
    EXPECT_TRUE(std::filesystem::exists(before));
    EXPECT_TRUE(std::filesystem::exists(after));
}

TEST_F(WaveformCache, SignatureNamesVersionPathSizeTimeAndArguments)
{
    const std::filesystem::path file = tone("signed.wav");
    // 2001-01-01 UTC plus 1.5 s.
    setTimes(file, nowSeconds(), 978307201.5);
    const std::string size = std::to_string(std::filesystem::file_size(file));
    // The locale's folder must not reach the child processes of later tests.
    const std::optional<std::string> locationBefore = MVTest::localeLocation();
    // A German locale writes decimals with a comma. The signature has to keep its point, or the
    // same file would get another key whenever the user's language changes.
    const std::string locale = MVTest::useGermanLocale();
    // The path takes a detour through "sub", a folder this test does not create, so the detour has
    // to be removed from the text of the path. The signature then equals that of the plain path.
    const std::optional<std::string> signature = MVWaveformAnalyzerCacheSignatureForFileURL(
        MVURL::fileURLWithPath(m_folder.string() + "/./sub/../signed.wav"), 4096, 1, MVNotFound);
    // Restored before the ASSERT below, which would leave the test on failure with the locale
    // still in place.
    MVTest::restoreLocale(locationBefore);
    ASSERT_TRUE(signature) << locale;
    // The time is counted from 2001: 978307201.5 - 978307200 = 1.5, written with six decimals. The
    // last field is MVNotFound, the largest 64-bit signed integer.
    EXPECT_EQ(*signature, "12|" + file.string() + "|" + size + "|1.500000|4096|1|9223372036854775807");
    EXPECT_EQ(MVWaveformAnalyzer::cacheKeyForURL(urlOf(file), 4096, 1), MVSHA256::hexDigest(*signature));
    // A file that cannot be read still has a signature, with size and time 0.
    EXPECT_EQ(MVWaveformAnalyzerCacheSignatureForFileURL(urlOf(m_folder / "gone.wav"), 2, -1, 3),
        "12|" + (m_folder / "gone.wav").string() + "|0|0.000000|2|-1|3");
    // The well-known SHA-256 test vector for "abc", which ties the digest to the standard instead
    // of to the code's own output.
    EXPECT_EQ(
        MVWaveformAnalyzerSHA256String("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(WaveformCache, ReadWithinTwelveHoursOfTheLastAccessIsNotMarkedAgain)
{
    const std::filesystem::path file = tone("used.wav");
    ASSERT_TRUE(MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 8, 0));
    const std::filesystem::path entry = entryPath(file, 8, 0);
    const double now = nowSeconds();

    // setTimes takes the access time first, then the modification time. The access is kept newer
    // than the modification and less than a day old, so under Linux's usual relatime rule reading
    // alone does not update it, and a change must come from the cache.
    setTimes(entry, now - 3600, now - 7200);
    const timespec recent = accessTime(entry);
    ASSERT_TRUE(MVWaveformAnalyzerCachedDataForURL(urlOf(file), 8, 0, MVNotFound));
    const timespec unchanged = accessTime(entry);
    EXPECT_EQ(unchanged.tv_sec, recent.tv_sec);
    // Nanoseconds are compared too, so even writing back a time within the same second would show.
    EXPECT_EQ(unchanged.tv_nsec, recent.tv_nsec);

    // Thirteen hours is past the limit, so this lookup has to mark the entry as used now. The 5 s
    // allowance covers whole seconds and the moment at which now was taken.
    setTimes(entry, now - 13 * 3600, now - 14 * 3600);
    ASSERT_TRUE(MVWaveformAnalyzerCachedDataForURL(urlOf(file), 8, 0, MVNotFound));
    EXPECT_GE(static_cast<double>(accessTime(entry).tv_sec), now - 5);
}

TEST_F(WaveformCache, CacheFolderIsTaggedAndItsForeignFilesSurvivePrunes)
{
    const std::filesystem::path file = tone("tagged.wav");
    ASSERT_TRUE(MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 8, 0));
    const std::filesystem::path folder = entryPath(file, 8, 0).parent_path();
    EXPECT_EQ(folder.filename(), "WaveformCache");
    // Without the wait, the prune from the first request could still be running when the foreign
    // file is added.
    drainPrunes();
    ASSERT_TRUE(std::filesystem::exists(folder / "CACHEDIR.TAG"));
    MVTest::writeFileText(folder / "notes.txt", "mine");
    ASSERT_TRUE(MVWaveformAnalyzer::waveformSamplesForURL(urlOf(tone("second.wav")), 8, 0)); // forces a prune
    drainPrunes();
    EXPECT_TRUE(std::filesystem::exists(folder / "CACHEDIR.TAG"));
    EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(entryPath(file, 8, 0)));
}

class WaveformCachePrune : public ::testing::Test {
protected:
    void SetUp() override { m_folder = MVTest::makeTemporaryDirectory("waveform-prune"); }

    // An entry of `bytes` (sparse) last used `age` seconds before `m_now`.
    std::filesystem::path entry(int index, double age, uint64_t bytes = 56, bool upperCase = false)
    {
        std::string key = MVSHA256::hexDigest("entry" + std::to_string(index));
        std::string name = key + ".bin";
        // Puts the extension in upper case along with the key, so the prune has to recognise its
        // entries regardless of case.
        if (upperCase) {
            std::transform(name.begin(), name.end(), name.begin(), [](char c) { return std::toupper(c); });
        }
        const std::filesystem::path path = m_folder / name;
        MVTest::writeFileBytes(path, {});
        std::filesystem::resize_file(path, bytes);
        // The times are set last, because writing and resizing the file would replace them.
        setTimes(path, m_now - age, m_now - age - 10);
        return path;
    }

    std::filesystem::path m_folder;
    // Taken once for each test and passed on to the prune, so the ages are exact and do not shift
    // while files are being created.
    double m_now = nowSeconds();
};

TEST_F(WaveformCachePrune, OverTheCountTheOldestEntryGoes)
{
    std::vector<std::filesystem::path> entries;
    // One more than the 240 entries that may stay. The others are 60 to 300 s old; entry 17 is 20
    // days old, still under the age limit, so it goes because of the count.
    for (int i = 0; i < 241; ++i) {
        // Entry 17 is the least recently used, in upper case.
        entries.push_back(entry(i, i == 17 ? 86400.0 * 20 : 60.0 + i, 56, i == 17));
    }
    MVWaveformAnalyzerPruneCacheDirectory(m_folder, m_now);
    for (int i = 0; i < 241; ++i) {
        EXPECT_EQ(std::filesystem::exists(entries[static_cast<size_t>(i)]), i != 17) << i;
    }
    // At exactly 240 the folder is within the limit, so a second prune must remove nothing.
    MVWaveformAnalyzerPruneCacheDirectory(m_folder, m_now);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder), {}), 240);
}

TEST_F(WaveformCachePrune, OverTheSizeTheOldestEntriesGoUntilItFits)
{
    // The three large entries total 120 MiB, which is too much; without the oldest, 80 MiB and
    // 1000 bytes remain and the prune stops. Deleting more than needed would take the middle one
    // too.
    const uint64_t mebibyte = 1 << 20;
    const auto oldest = entry(1, 500, 40 * mebibyte);
    const auto middle = entry(2, 400, 40 * mebibyte);
    const auto newest = entry(3, 300, 40 * mebibyte);
    const auto small = entry(4, 200, 1000);
    MVWaveformAnalyzerPruneCacheDirectory(m_folder, m_now);
    EXPECT_FALSE(std::filesystem::exists(oldest));
    EXPECT_TRUE(std::filesystem::exists(middle));
    EXPECT_TRUE(std::filesystem::exists(newest));
    EXPECT_TRUE(std::filesystem::exists(small));
}

TEST_F(WaveformCachePrune, OnlyTheCachesOwnFilesAreRemoved)
{
    // One day on either side of 30 days: the first entry is too old even though count and size are
    // within their limits.
    const auto stale = entry(1, 31 * 86400.0);
    const auto young = entry(2, 29 * 86400.0);
    const std::string key = MVSHA256::hexDigest("temporary");
    // Temporary files are named with a dot, the key, ".bin." and six characters. One left for two
    // hours is removed as abandoned, while a fresh one may belong to a write still under way.
    const std::filesystem::path oldTemporary = m_folder / ("." + key + ".bin.Ab12Cd");
    const std::filesystem::path newTemporary = m_folder / ("." + MVSHA256::hexDigest("other") + ".bin.Xy34Zw");
    MVTest::writeFileText(oldTemporary, "partial");
    setTimes(oldTemporary, m_now - 7200, m_now - 7200);
    MVTest::writeFileText(newTemporary, "being written");
    // Several of these names come close to the cache's own: ".bin" without a key, a key with an
    // added suffix, a temporary tag file. All are made 90 days old, so only their names can save
    // them.
    const std::vector<std::filesystem::path> foreign = {m_folder / "CACHEDIR.TAG", m_folder / "notes.txt",
        m_folder / "old.bin", m_folder / ".hidden", m_folder / (key + ".bin.bak"), m_folder / "CACHEDIR.TAG.tmp-12"};
    for (const auto& path : foreign) {
        MVTest::writeFileText(path, "not ours");
        setTimes(path, m_now - 90 * 86400.0, m_now - 90 * 86400.0);
    }
    // A folder whose name fits the entry pattern has to be left alone as well.
    std::filesystem::create_directory(m_folder / (MVSHA256::hexDigest("folder") + ".bin"));
    MVWaveformAnalyzerPruneCacheDirectory(m_folder, m_now);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(young));
    EXPECT_FALSE(std::filesystem::exists(oldTemporary));
    EXPECT_TRUE(std::filesystem::exists(newTemporary));
    for (const auto& path : foreign) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    EXPECT_TRUE(std::filesystem::exists(m_folder / (MVSHA256::hexDigest("folder") + ".bin")));
}

TEST_F(WaveformCachePrune, MissingFolderIsNotAnError)
{
    // The prune must neither fail on a missing folder nor create it.
    MVWaveformAnalyzerPruneCacheDirectory(m_folder / "absent", m_now);
    EXPECT_FALSE(std::filesystem::exists(m_folder / "absent"));
}

std::string readText(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = MVTest::readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Requests ask for a prune each time; one is queued at most every 900 s of the monotonic clock,
// unless forced (after a new entry is written).
TEST(WaveformCacheSchedule, PrunesAreQueuedAtMostEvery900SecondsUnlessForced)
{
    double clock = 5000.0;
    MVWaveformAnalyzerSetCachePruneClock([&clock] { return clock; });
    // Runs on each way out of the test, including a failed ASSERT. Being declared after clock, it
    // is destroyed first, so the lambda's reference to clock is still valid while the last prunes
    // drain.
    struct RestoreClock {
        ~RestoreClock()
        {
            drainPrunes();
            MVWaveformAnalyzerSetCachePruneClock(nullptr);
        }
    } restore;
    ASSERT_TRUE(MVWaveformAnalyzerEnsureCacheDirectoryExists());
    const std::filesystem::path folder = MVWaveformAnalyzerResolvedCacheDirectoryURL()->path();
    drainPrunes();
    // Clears the resolved cache folder of entries from other tests, since the counts below must
    // start from zero.
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        if (item.path().extension() == ".bin") {
            std::filesystem::remove(item.path());
        }
    }
    const double now = nowSeconds();
    // A higher index means an older entry: entry 240 was last used 300 s ago. The 56 zero bytes
    // are no valid waveform, but the prune does not depend on the content.
    auto addEntry = [&](int index) {
        const std::filesystem::path path = folder / (MVSHA256::hexDigest("throttle" + std::to_string(index)) + ".bin");
        MVTest::writeFileBytes(path, std::vector<uint8_t>(56, 0));
        setTimes(path, now - 60.0 - index, now - 70.0 - index);
    };
    // Drains first, so the number reflects each prune queued so far.
    auto entryCount = [&] {
        drainPrunes();
        return std::count_if(std::filesystem::directory_iterator(folder), {},
            [](const auto& item) { return item.path().extension() == ".bin"; });
    };
    // Starts the 900 s interval at clock 5000, before any entry exists.
    MVWaveformAnalyzerScheduleCachePruneIfNeeded(true);
    drainPrunes();
    for (int i = 0; i < 241; ++i) {
        addEntry(i);
    }
    clock += 899.5;
    MVWaveformAnalyzerScheduleCachePruneIfNeeded(false);
    EXPECT_EQ(entryCount(), 241); // too soon after the forced one
    // The clock is now 5900, exactly 900 s after the last prune, so the limit itself already
    // counts as due.
    clock += 0.5;
    MVWaveformAnalyzerScheduleCachePruneIfNeeded(false);
    EXPECT_EQ(entryCount(), 240); // 900 s on: the oldest entry goes
    addEntry(241);
    // At 6799 only 899 s have passed since the prune at 5900, so the interval runs from the last
    // prune that was queued, not from the forced one.
    clock += 899.0;
    MVWaveformAnalyzerScheduleCachePruneIfNeeded(false);
    EXPECT_EQ(entryCount(), 241);
    MVWaveformAnalyzerScheduleCachePruneIfNeeded(true);
    EXPECT_EQ(entryCount(), 240);
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        if (item.path().extension() == ".bin") {
            std::filesystem::remove(item.path());
        }
    }
}

// Earlier versions kept the cache under application support: that folder is moved to the caches
// folder when the latter has none (and marked as excluded from backup), else merged into it item
// by item; an entry present on both sides stays behind, and so does the old folder then.
TEST(WaveformCacheFolder, LegacyFolderInApplicationSupportIsMovedOrMerged)
{
    const std::filesystem::path root = MVTest::makeTemporaryDirectory("waveform-legacy");
    const std::string first = MVSHA256::hexDigest("first") + ".bin";
    const std::string second = MVSHA256::hexDigest("second") + ".bin";
    // Each case has its own subfolder with "caches" and "support" inside. A missing result becomes
    // an empty path, which fails the comparison with the expected folder.
    auto resolve = [&](const std::string& name) {
        const std::optional<MVURL> folder = MVWaveformAnalyzerCacheDirectoryURLMergingLegacy(
            MVURL::fileURLWithPath((root / name / "caches").string()),
            MVURL::fileURLWithPath((root / name / "support").string()));
        return folder ? std::filesystem::path(folder->path()) : std::filesystem::path();
    };

    // Only the old folder: moved whole.
    std::filesystem::create_directories(root / "moved/caches");
    std::filesystem::create_directories(root / "moved/support/WaveformCache");
    MVTest::writeFileText(root / "moved/support/WaveformCache" / first, "old entry");
    const std::filesystem::path moved = resolve("moved");
    EXPECT_EQ(moved, root / "moved/caches/WaveformCache");
    EXPECT_EQ(readText(moved / first), "old entry");
    // The old folder had no tag, so it must be added when the folder is moved.
    EXPECT_TRUE(std::filesystem::exists(moved / "CACHEDIR.TAG"));
    EXPECT_FALSE(std::filesystem::exists(root / "moved/support/WaveformCache"));

    // Both folders, no entry on both sides: merged, the old folder removed.
    std::filesystem::create_directories(root / "merged/caches/WaveformCache");
    std::filesystem::create_directories(root / "merged/support/WaveformCache");
    MVTest::writeFileText(root / "merged/caches/WaveformCache" / first, "new entry");
    MVTest::writeFileText(root / "merged/support/WaveformCache" / second, "old entry");
    const std::filesystem::path merged = resolve("merged");
    EXPECT_EQ(merged, root / "merged/caches/WaveformCache");
    EXPECT_EQ(readText(merged / first), "new entry");
    EXPECT_EQ(readText(merged / second), "old entry");
    EXPECT_FALSE(std::filesystem::exists(root / "merged/support/WaveformCache"));

    // An entry on both sides with different bytes: the current one wins, the old stays behind.
    std::filesystem::create_directories(root / "clash/caches/WaveformCache");
    std::filesystem::create_directories(root / "clash/support/WaveformCache");
    MVTest::writeFileText(root / "clash/caches/WaveformCache" / first, "new entry");
    MVTest::writeFileText(root / "clash/support/WaveformCache" / first, "old entry");
    MVTest::writeFileText(root / "clash/support/WaveformCache" / second, "old second");
    const std::filesystem::path clash = resolve("clash");
    EXPECT_EQ(clash, root / "clash/caches/WaveformCache");
    EXPECT_EQ(readText(clash / first), "new entry");
    // The clash over the first entry must not stop the second from being moved: the merge decides
    // for each item separately.
    EXPECT_EQ(readText(clash / second), "old second");
    EXPECT_EQ(readText(root / "clash/support/WaveformCache" / first), "old entry");
    std::filesystem::remove_all(root);
}

} // namespace

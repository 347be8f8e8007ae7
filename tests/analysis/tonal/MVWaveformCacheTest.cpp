/*
 * Exercises the disk cache of waveform samples: the bytes of an entry, the checks made when it is
 * read back, the signature its key is hashed from, the refresh of its access time, and pruning.
 * One fixture goes through the analyzer with short WAV files and then inspects or damages the
 * entry files it finds. The other fills a folder with made-up entries of chosen size and age and
 * calls the prune directly with a fixed time. Storing an entry can request a prune, so tests of
 * the first kind drain pending prunes before they judge which files remain.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <clocale>

#include "analysis/tonal/MVWaveformTestSupport.h"
#include "foundation/MVTestLocale.h"
#include "platform/MVDigest.h"

namespace {

using namespace MVWaveformTest;

class WaveformCache : public ::testing::Test {
protected:
    void SetUp() override { m_folder = MVTest::makeTemporaryDirectory("waveform-cache"); }
    // Prunes requested by a test are drained here, so they do not run on into the next one.
    void TearDown() override { drainPrunes(); }

    std::filesystem::path tone(const std::string& name, int channels = 1)
    {
        const std::filesystem::path file = m_folder / name;
        // Every channel gets amplitude 0.5, a value that later tells recomputed samples from the
        // 0.25 of hand-made entries.
        MVTest::writeWavFile(file, sines(std::vector<float>(channels, 0.5f), 8000, 0.25), channels, 8000, true);
        return file;
    }

    std::filesystem::path m_folder;
};

// Assembles the number byte by byte, so the result does not depend on the byte order of the
// machine: {0x2C, 0x01} gives 0x2C + 0x01 * 256 = 300. The range offset to offset + size must lie
// inside the bytes, and size is at most 8.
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
    // The same n of 16 is requested twice. Layout 0 stores 16 floats; layout 1 stores 32 for the
    // two channels.
    for (const Case& c : {Case{1, 0, 16}, Case{2, 1, 32}}) {
        const std::filesystem::path file = tone("format" + std::to_string(c.layout) + ".wav", c.channels);
        const MVWaveformSamples samples = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 16, c.layout);
        ASSERT_TRUE(samples);
        const std::vector<uint8_t> bytes = MVTest::readFileBytes(entryPath(file, 16, c.layout));
        // Mono gives 24 + 64 = 88 bytes and stereo 24 + 128 = 152. This has to be an ASSERT, since
        // the reads below index straight into the bytes.
        ASSERT_EQ(bytes.size(), 24 + 4 * c.floats);
        // Header fields by offset: a four-byte mark at 0, the version at 4, n at 8 and the
        // payload's length in bytes at 16. The samples follow from 24.
        EXPECT_EQ(
            std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0x45, 0x56, 0x41, 0x57}));
        EXPECT_EQ(littleEndian(bytes, 4, 4), 1u);
        EXPECT_EQ(littleEndian(bytes, 8, 8), 16u); // n, also for stereo
        EXPECT_EQ(littleEndian(bytes, 16, 8), 4 * c.floats);
        for (size_t i = 0; i < c.floats; ++i) {
            const uint32_t raw = static_cast<uint32_t>(littleEndian(bytes, 24 + 4 * i, 4));
            // Floats are compared exactly, as the cache must return the very samples that were
            // computed.
            EXPECT_EQ(std::bit_cast<float>(raw), (*samples)[i]) << i;
        }
    }
}

// Takes the count in the header and the number of floats separately, so that a test can build an
// entry whose parts are well formed but do not fit together.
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
    // Each case differs from a good 56-byte entry for n = 8 in one respect. The bare header still
    // announces 32 bytes of payload; "wrongCount" says 9 where 8 is asked for; the stereo case is
    // consistent in itself but holds 16 floats where layout 0 expects 8.
    std::vector<Case> cases;
    std::vector<uint8_t> headerOnly = validEntry(8, 8);
    headerOnly.resize(24);
    cases.push_back({"headerOnly", headerOnly});
    std::vector<uint8_t> extra = validEntry(8, 8);
    extra.push_back(0);
    cases.push_back({"oneByteExtra", extra});
    std::vector<uint8_t> magic = validEntry(8, 8);
    magic[0] = 'W';
    cases.push_back({"wrongMagic", magic});
    std::vector<uint8_t> version = validEntry(8, 8);
    version[4] = 2;
    cases.push_back({"wrongVersion", version});
    cases.push_back({"wrongCount", validEntry(9, 8)});
    cases.push_back({"stereoPayloadForMono", validEntry(8, 16)});
    cases.push_back({"shorterThanAHeader", {0x45, 0x56, 0x41}});
    for (const Case& c : cases) {
        const std::filesystem::path file = tone(std::string(c.name) + ".wav");
        const std::filesystem::path entry = entryPath(file, 8, 0);
        // Nothing has been cached for this file yet, so the folder may not exist.
        std::filesystem::create_directories(entry.parent_path());
        MVTest::writeFileBytes(entry, c.bytes);
        EXPECT_FALSE(MVWaveformAnalyzerCachedDataForURL(urlOf(file), 8, 0, MVNotFound)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(entry)) << c.name;

        // The lookup above deleted the entry, so the damage is written again; otherwise the full
        // call would meet a missing entry and not a bad one.
        MVTest::writeFileBytes(entry, c.bytes);
        Recorder recorder;
        const MVWaveformSamples samples
            = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 8, 0, MVNotFound, recorder.handler());
        ASSERT_TRUE(samples) << c.name;
        // A value near 0.5 comes from the audio; 0.25 would mean the damaged entry had been used.
        EXPECT_NEAR((*samples)[3], 0.5f, 0.01f) << c.name;
        EXPECT_EQ(std::filesystem::file_size(entry), 24u + 32u) << c.name;
    }
}

TEST_F(WaveformCache, ParserAcceptsOnlyTheExactLength)
{
    // The last argument is the number of floats the caller expects, and it has to agree with both
    // the header and the real size: the 56 bytes hold 8 floats, so asking for 4 is refused, as is
    // a buffer one byte short.
    const std::vector<uint8_t> entry = validEntry(4, 8);
    EXPECT_TRUE(MVWaveformAnalyzerWaveformDataFromCachedFileData(entry.data(), entry.size(), 4, 8));
    EXPECT_FALSE(MVWaveformAnalyzerWaveformDataFromCachedFileData(entry.data(), entry.size(), 4, 4));
    EXPECT_FALSE(MVWaveformAnalyzerWaveformDataFromCachedFileData(entry.data(), entry.size() - 1, 4, 8));
    EXPECT_FALSE(MVWaveformAnalyzerWaveformDataFromCachedFileData(nullptr, 0, 4, 8));
    // A header announcing an absurd payload is refused without reading further.
    std::vector<uint8_t> huge = entry;
    for (size_t i = 16; i < 24; ++i) {
        huge[i] = 0xFF;
    }
    // The announced length is now the largest 64-bit value. Adding the 24 header bytes to it would
    // wrap round to 23, so a length check built on such a sum could be fooled.
    EXPECT_FALSE(MVWaveformAnalyzerWaveformDataFromCachedFileData(huge.data(), huge.size(), 4, 8));
}

TEST_F(WaveformCache, AutomaticLayoutEntriesHoldEitherCount)
{
    // With layout 2 the caller does not know the channel count beforehand, so for n = 6 both 6 and
    // 12 floats are valid and the size of the result tells which was stored.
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
    // The modification time is part of the key. Moving it back by 100.25 seconds without touching
    // the content is enough to make a new entry.
    setTimes(file, nowSeconds(), nowSeconds() - 100.25);
    const std::filesystem::path after = entryPath(file, 8, 0);
    EXPECT_NE(before, after);
    ASSERT_TRUE(MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 8, 0));
    // Both entries must outlive a prune: the old one is unreachable by its key now, but only age,
    // count or size removes it.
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
    // German number formatting writes a decimal comma. The signature must still say "1.500000", or
    // the same file would get another key after a change of locale.
    const std::string locale = MVTest::useGermanLocale();
    const std::optional<std::string> signature = MVWaveformAnalyzerCacheSignatureForFileURL(
        MVURL::fileURLWithPath(m_folder.string() + "/./sub/../signed.wav"), 4096, 1, MVNotFound);
    // The locale is put back before the first ASSERT, because a failing ASSERT leaves the test at
    // once.
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LC_ALL");
    ASSERT_TRUE(signature) << locale;
    // The path is normalised, so different spellings of one file share an entry. The time counts
    // seconds from the start of 2001, and the last field is the value of MVNotFound.
    EXPECT_EQ(*signature, "12|" + file.string() + "|" + size + "|1.500000|4096|1|9223372036854775807");
    EXPECT_EQ(MVWaveformAnalyzer::cacheKeyForURL(urlOf(file), 4096, 1), MVSHA256::hexDigest(*signature));
    // A file that cannot be read still has a signature, with size and time 0.
    EXPECT_EQ(MVWaveformAnalyzerCacheSignatureForFileURL(urlOf(m_folder / "gone.wav"), 2, -1, 3),
        "12|" + (m_folder / "gone.wav").string() + "|0|0.000000|2|-1|3");
    EXPECT_EQ(
        MVWaveformAnalyzerSHA256String("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(WaveformCache, ReadWithinTwelveHoursOfTheLastAccessIsNotMarkedAgain)
{
    const std::filesystem::path file = tone("used.wav");
    ASSERT_TRUE(MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 8, 0));
    const std::filesystem::path entry = entryPath(file, 8, 0);
    const double now = nowSeconds();

    // The entry was last used one hour ago, inside the twelve hours, so a read must leave the time
    // alone to the nanosecond. The modification time is set earlier than the access time; on a
    // relatime mount a plain read then changes nothing by itself.
    setTimes(entry, now - 3600, now - 7200);
    const timespec recent = accessTime(entry);
    ASSERT_TRUE(MVWaveformAnalyzerCachedDataForURL(urlOf(file), 8, 0, MVNotFound));
    const timespec unchanged = accessTime(entry);
    EXPECT_EQ(unchanged.tv_sec, recent.tv_sec);
    EXPECT_EQ(unchanged.tv_nsec, recent.tv_nsec);

    // Thirteen hours is past the limit but below the day after which relatime would update the
    // time, so on such a mount the new time comes from the cache code.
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
    // The tag is looked for only after the drain, since a prune may still be pending when the
    // samples are returned.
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
        // The hash gives a name of the same form as a real entry, which the prune needs to
        // recognise the file, and the index makes it distinct and repeatable.
        std::string key = MVSHA256::hexDigest("entry" + std::to_string(index));
        std::string name = key + ".bin";
        if (upperCase) {
            std::transform(name.begin(), name.end(), name.begin(), [](char c) { return std::toupper(c); });
        }
        const std::filesystem::path path = m_folder / name;
        MVTest::writeFileBytes(path, {});
        std::filesystem::resize_file(path, bytes);
        setTimes(path, m_now - age, m_now - age - 10);
        return path;
    }

    std::filesystem::path m_folder;
    // One fixed time serves for setting ages and for pruning, so a slow test cannot push an entry
    // over a limit.
    double m_now = nowSeconds();
};

TEST_F(WaveformCachePrune, OverTheCountTheOldestEntryGoes)
{
    std::vector<std::filesystem::path> entries;
    // The limit is 240 entries, so exactly one of 241 has to go. Twenty days is still under the
    // age limit, hence entry 17 falls to the count alone, and its upper-case name must be
    // recognised all the same.
    for (int i = 0; i < 241; ++i) {
        // Entry 17 is the least recently used, in upper case.
        entries.push_back(entry(i, i == 17 ? 86400.0 * 20 : 60.0 + i, 56, i == 17));
    }
    MVWaveformAnalyzerPruneCacheDirectory(m_folder, m_now);
    for (int i = 0; i < 241; ++i) {
        EXPECT_EQ(std::filesystem::exists(entries[static_cast<size_t>(i)]), i != 17) << i;
    }
    // A second run at the limit removes nothing more.
    MVWaveformAnalyzerPruneCacheDirectory(m_folder, m_now);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder), {}), 240);
}

TEST_F(WaveformCachePrune, OverTheSizeTheOldestEntriesGoUntilItFits)
{
    // Together the files hold 120 MiB and 1000 bytes. Without the oldest, 80 MiB and 1000 bytes
    // remain, which fits, and the prune stops there and spares the next oldest.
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
    // The two ages lie one day either side of the thirty-day limit.
    const auto stale = entry(1, 31 * 86400.0);
    const auto young = entry(2, 29 * 86400.0);
    const std::string key = MVSHA256::hexDigest("temporary");
    // Temporary files carry a leading dot, the entry's name and a random ending. One from two
    // hours ago counts as abandoned; a fresh one may belong to a write in progress and must stay.
    const std::filesystem::path oldTemporary = m_folder / ("." + key + ".bin.Ab12Cd");
    const std::filesystem::path newTemporary = m_folder / ("." + MVSHA256::hexDigest("other") + ".bin.Xy34Zw");
    MVTest::writeFileText(oldTemporary, "partial");
    setTimes(oldTemporary, m_now - 7200, m_now - 7200);
    MVTest::writeFileText(newTemporary, "being written");
    // Several of these names come close to the cache's own: "old.bin" has no hash, and the ".bak"
    // name has a hash but a wrong ending. All are ninety days old, so only the check of the name
    // protects them.
    const std::vector<std::filesystem::path> foreign = {m_folder / "CACHEDIR.TAG", m_folder / "notes.txt",
        m_folder / "old.bin", m_folder / ".hidden", m_folder / (key + ".bin.bak"), m_folder / "CACHEDIR.TAG.tmp-12"};
    for (const auto& path : foreign) {
        MVTest::writeFileText(path, "not ours");
        setTimes(path, m_now - 90 * 86400.0, m_now - 90 * 86400.0);
    }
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
    // The prune must also not create the folder it was asked to clean.
    MVWaveformAnalyzerPruneCacheDirectory(m_folder / "absent", m_now);
    EXPECT_FALSE(std::filesystem::exists(m_folder / "absent"));
}

} // namespace

/*
 * Tests turning an audio file into 22,050 Hz samples and keeping the result in a cache on disk.
 * The decoding tests write or generate audio with known content and compare the mono signal and
 * the channel pair with values that can be worked out by hand. The cache tests mostly fill a
 * folder through a normal decode, then read, damage, age or prune its files and look at what a
 * later load or decode returns. An entry is three files under one key, and the key depends on the
 * source's modification time, so several tests set file times explicitly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>
#include <sys/stat.h>

#include "analysis/tempo/BeatwrightAnalysisDecoding.h"
#include "analysis/tempo/BeatwrightDecodedCache.h"
#include "analysis/tempo/BeatwrightTestLocale.h"
#include "foundation/MVAppDirectories.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

MVURL fileURL(const fs::path& path)
{
    return MVURL::fileURLWithPath(path.string());
}

// `seconds` of 48 kHz float audio, channel c holding DC 0.1 x (c + 1).
fs::path writeDCFile(const fs::path& folder, const std::string& name, int channels, double seconds)
{
    // Rounding to the nearest frame keeps a product that lands just below a whole number from
    // losing a frame.
    const size_t frames = static_cast<size_t>(std::llround(seconds * 48000.0));
    std::vector<float> samples;
    samples.reserve(frames * static_cast<size_t>(channels));
    // Samples are interleaved, one value per channel for each frame. Constant channels keep their
    // level through resampling, so the tests can state the expected samples directly.
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            samples.push_back(0.1f * static_cast<float>(c + 1));
        }
    }
    const fs::path path = folder / name;
    MVTest::writeWavFile(path, samples, channels, 48000, true);
    return path;
}

// The cache and spill fields are left at the defaults of BeatwrightDecodeOptions, so the tests
// using this depend on caching being off by default.
BeatwrightDecodeOptions optionsWithoutCache(double maximumSeconds = BeatwrightMaximumAnalysisSeconds)
{
    BeatwrightDecodeOptions options;
    options.maximumSeconds = maximumSeconds;
    return options;
}

// The folder need not exist yet: several tests pass a path that the first successful decode has to
// create.
BeatwrightDecodeOptions optionsWithCache(const fs::path& folder)
{
    BeatwrightDecodeOptions options;
    options.cacheEnabled = true;
    options.cacheFolder = MVURL::fileURLWithPath(folder.string(), true);
    options.cacheCapacityBytes = BeatwrightDecodedCacheCapacityBytes;
    return options;
}

// A failure is recorded with EXPECT and returned as null, because the ASSERT macros cannot be used
// in a function that returns a value. Callers therefore check the pointer before reading it.
std::shared_ptr<BeatwrightDecodedPCM> decode(const fs::path& file, const BeatwrightDecodeOptions& options)
{
    auto result = BeatwrightDecodeAnalysisPCM(fileURL(file), options);
    EXPECT_TRUE(result.ok()) << result.error().debugDescription();
    return result.ok() ? result.value() : nullptr;
}

// The mask keeps the permission bits together with set-user-ID, set-group-ID and sticky, so an
// unexpected special bit also fails a comparison. A path that cannot be read gives 0, which
// matches none of the expected modes.
mode_t modeOf(const fs::path& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Copies the floats in the machine's own byte order, the form in which the cache's sample files
// are read back.
std::vector<uint8_t> floatBytes(const std::vector<float>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * sizeof(float));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

} // namespace

TEST(BeatwrightAnalysisDecoding, SixChannelsGiveTheirMeanAndTheFirstTwoChannels)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("beatwright-decode");
    const auto pcm = decode(writeDCFile(folder, "six.wav", 6, 1.0), optionsWithoutCache());
    ASSERT_TRUE(pcm);
    ASSERT_EQ(pcm->monoPCMData.size(), 22050u);
    // The mean of the six levels is (0.1 + 0.2 + 0.3 + 0.4 + 0.5 + 0.6) / 6 = 0.35. One second at
    // 48,000 Hz becomes 22,050 samples.
    for (const float v : pcm->monoPCMData) {
        ASSERT_NEAR(v, 0.35f, 1e-6f);
    }
    EXPECT_EQ(pcm->stereoChannelCount, 2u);
    ASSERT_EQ(pcm->stereoPCMData.size(), 2 * 22050u);
    // The pair is interleaved and takes channels 1 and 2 as they are; the other four are not mixed
    // into it.
    for (size_t i = 0; i < pcm->stereoPCMData.size(); i += 2) {
        ASSERT_NEAR(pcm->stereoPCMData[i], 0.1f, 1e-6f);
        ASSERT_NEAR(pcm->stereoPCMData[i + 1], 0.2f, 1e-6f);
    }
    EXPECT_DOUBLE_EQ(pcm->duration, 1.0);
    EXPECT_FALSE(pcm->truncated);
    EXPECT_FALSE(pcm->precisionOnsetCurveData.has_value());
}

TEST(BeatwrightAnalysisDecoding, OneChannelGivesAStereoArrayEqualToTheMonoArray)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("beatwright-decode");
    const auto pcm = decode(writeDCFile(folder, "mono.wav", 1, 0.5), optionsWithoutCache());
    ASSERT_TRUE(pcm);
    // With a channel count of 1 the stereo array holds one sample per frame, not a doubled pair,
    // so readers must use the count to step through it.
    EXPECT_EQ(pcm->stereoChannelCount, 1u);
    EXPECT_FALSE(pcm->monoPCMData.empty());
    EXPECT_EQ(pcm->stereoPCMData, pcm->monoPCMData);
}

// Only the mono signal stays in memory: the channel pair goes to the spill file as it is made,
// blocks of it while the file is decoded, and reads back as the same samples.
TEST(BeatwrightAnalysisDecoding, TheChannelPairIsKeptInASpillFileNotInMemory)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("beatwright-decode");
    const fs::path file = folder / "noise.wav";
    // Noise makes misplaced blocks visible, which a constant signal would hide. The second channel
    // is −0.5 times the first, so swapped channels would show as well.
    MVTest::runProcess({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
        "anoisesrc=sample_rate=44100:duration=70:amplitude=0.3", "-af", "pan=stereo|c0=c0|c1=-0.5*c0", file.string()});
    const auto inMemory = decode(file, optionsWithoutCache());
    ASSERT_TRUE(inMemory);
    BeatwrightDecodeOptions options = optionsWithoutCache();
    options.spillFolder = folder / "spill";
    const auto spilled = decode(file, options);
    ASSERT_TRUE(spilled);
    EXPECT_EQ(spilled->monoPCMData, inMemory->monoPCMData);
    EXPECT_TRUE(spilled->stereoPCMData.empty());
    // Capacity is checked besides emptiness because a cleared vector can still hold its memory.
    EXPECT_EQ(spilled->stereoPCMData.capacity(), 0u);
    ASSERT_TRUE(spilled->stereoSpill);
    EXPECT_EQ(spilled->stereoChannelCount, 2u);
    ASSERT_EQ(spilled->stereoSpill->sampleCount(), inMemory->stereoPCMData.size());
    // 70 s × 22,050 × 2 channels is about 3.09 million samples, above the 2,097,152 compared here.
    EXPECT_GT(spilled->stereoSpill->sampleCount(), uint64_t(1) << 21); // written in several blocks
    std::vector<float> readBack(inMemory->stereoPCMData.size());
    ASSERT_TRUE(spilled->stereoSpill->read(0, readBack.size(), readBack.data()));
    EXPECT_EQ(readBack, inMemory->stereoPCMData);
    // The file has no name: nothing is left in the folder.
    EXPECT_TRUE(fs::is_empty(folder / "spill"));
}

// A 440 Hz tone resampled to the analysis rate follows the tone at every 22,050 Hz instant, but
// for the first and last millisecond, where the filter sees how the signal is extended past its
// ends.
TEST(BeatwrightAnalysisDecoding, ResampledToneFollowsTheToneAtTheAnalysisRate)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("beatwright-decode");
    std::vector<float> tone(48000);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i]
            = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / 48000.0));
    }
    MVTest::writeWavFile(folder / "tone.wav", tone, 1, 48000, true);
    const auto pcm = decode(folder / "tone.wav", optionsWithoutCache());
    ASSERT_TRUE(pcm);
    ASSERT_EQ(pcm->monoPCMData.size(), 22050u);
    // The angle the tone advances per source frame. Output sample k lies at source position k ×
    // 48000 / 22050; sample 147, for example, falls exactly on source frame 320.
    const double w = 2.0 * std::numbers::pi * 440.0 / 48000.0;
    // Tight enough to catch a delay: a shift of one output sample would cause errors of up to
    // about 0.06 at this pitch and level.
    const double tolerance = 1e-4;
    // Leaves out 32 samples at each end, about 1.5 ms. Adding 32 to k instead of subtracting it
    // from the size avoids unsigned wrap-around.
    for (size_t k = 32; k + 32 < pcm->monoPCMData.size(); ++k) {
        const double expected = 0.5 * std::sin(w * static_cast<double>(k) * 48000.0 / 22050.0);
        ASSERT_NEAR(pcm->monoPCMData[k], expected, tolerance) << k;
    }
}

TEST(BeatwrightAnalysisDecoding, DecodingStopsAtTheLimitAndSaysSo)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("beatwright-decode");
    const fs::path file = writeDCFile(folder, "long.wav", 2, 1.0);

    const auto cut = decode(file, optionsWithoutCache(0.25));
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->truncated);
    EXPECT_DOUBLE_EQ(cut->duration, 0.25);
    EXPECT_DOUBLE_EQ(cut->sourceDuration, 1.0);
    // A quarter second is 5,512.5 samples, so the count can only be pinned to within one.
    EXPECT_NEAR(static_cast<double>(cut->monoPCMData.size()), 0.25 * 22050.0, 1.0);
    EXPECT_EQ(cut->stereoPCMData.size(), 2 * cut->monoPCMData.size());
    BeatwrightJSON counters = BeatwrightJSON::object();
    // The counters are written for a shortened decode only. They carry both lengths, so a reader
    // of the JSON can tell how much of the source was analysed.
    BeatwrightNoteDecodeCounters(*cut, counters);
    EXPECT_EQ(counters["decodeTruncated"], 1);
    EXPECT_EQ(counters["decodeAnalysedSeconds"], 0.25);
    EXPECT_EQ(counters["decodeSourceSeconds"], 1.0);

    // A file exactly as long as the limit is whole.
    const auto whole = decode(file, optionsWithoutCache(1.0));
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->truncated);
    EXPECT_EQ(whole->monoPCMData.size(), 22050u);
    BeatwrightJSON none = BeatwrightJSON::object();
    BeatwrightNoteDecodeCounters(*whole, none);
    EXPECT_TRUE(none.empty());
}

TEST(BeatwrightAnalysisDecoding, UnreservableBuffersAreAnOutOfMemoryError)
{
    std::vector<float> mono;
    std::vector<float> stereo;
    // An empty optional means success. Two seconds of two channels need room for 44,100 mono and
    // 88,200 stereo samples.
    EXPECT_FALSE(BeatwrightReserveAnalysisBuffers(mono, stereo, 2.0, 2).has_value());
    EXPECT_GE(mono.capacity(), 44100u);
    EXPECT_GE(stereo.capacity(), 88200u);
    // Even 1e17 s would need about 2.2e21 samples, more than a 64-bit size can count. The function
    // must report this as an error value and not overflow in the conversion or let an exception
    // out.
    for (const double seconds : {1e300, 1e17}) {
        const std::optional<MVError> error = BeatwrightReserveAnalysisBuffers(mono, stereo, seconds, 2);
        ASSERT_TRUE(error.has_value()) << seconds;
        EXPECT_EQ(error->domain, "com.morvane.beatwright");
        EXPECT_EQ(error->code, 12);
    }
    // Non-finite and negative durations reserve nothing beyond the minimum.
    EXPECT_FALSE(BeatwrightReserveAnalysisBuffers(mono, stereo, std::nan(""), 1).has_value());
    EXPECT_FALSE(BeatwrightReserveAnalysisBuffers(mono, stereo, -5.0, 1).has_value());
}

TEST(BeatwrightAnalysisDecoding, FailuresCarryTheDecoderError)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("beatwright-decode");
    auto missing = BeatwrightDecodeAnalysisPCM(fileURL(folder / "missing.wav"), optionsWithCache(folder / "cache"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().domain, "com.morvane.ffmpeg");

    MVTest::writeFileText(folder / "text.wav", "not audio at all");
    auto garbage = BeatwrightDecodeAnalysisPCM(fileURL(folder / "text.wav"), optionsWithCache(folder / "cache"));
    EXPECT_FALSE(garbage.ok());
    // Both failed calls had the cache enabled. A failure stores nothing and does not even create
    // the folder.
    EXPECT_FALSE(fs::exists(folder / "cache"));
}

TEST(BeatwrightAnalysisDecoding, AFileWithoutFramesGivesEmptyArraysAndIsNeverCached)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("beatwright-decode");
    MVTest::writeWavFile(folder / "empty.wav", {}, 2, 48000, true);
    const auto pcm = decode(folder / "empty.wav", optionsWithCache(folder / "cache"));
    ASSERT_TRUE(pcm);
    EXPECT_TRUE(pcm->monoPCMData.empty());
    EXPECT_TRUE(pcm->stereoPCMData.empty());
    // The folder may or may not have been created, but it must hold no entry. The existence test
    // comes first because fs::is_empty throws on a missing path.
    EXPECT_FALSE(fs::exists(folder / "cache") && !fs::is_empty(folder / "cache"));
}

TEST(BeatwrightDecodedCache, SwitchReadsOnlyExactWordsInAnyCase)
{
    for (const char* on : {"YES", "On", "1", "true", "TRUE", "yes", "oN"}) {
        EXPECT_TRUE(BeatwrightDecodedCacheSwitchValue(on)) << on;
    }
    // Surrounding spaces are not trimmed, and other affirmative words do not count: whatever is
    // not an exact match leaves the switch off.
    for (const char* off : {" yes", "yes ", "2", "", "0", "no", "y", "enabled"}) {
        EXPECT_FALSE(BeatwrightDecodedCacheSwitchValue(off)) << off;
    }
}

TEST(BeatwrightDecodedCache, KeyIsTheSHA1OfPathSizeAndModificationTime)
{
    // This is the standard's published digest for "abc", so the hash is checked independently of
    // the key text.
    EXPECT_EQ(BeatwrightSHA1HexString("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    const fs::path folder = MVTest::makeTemporaryDirectory("beatwright-key");
    const fs::path file = folder / "a.wav";
    MVTest::writeFileText(file, "12345");
    // The second element is the modification time; UTIME_OMIT leaves the access time as it was.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // The fields are path, size in bytes (5 for "12345"), modification time with three decimals,
    // sample rate and a format label. Changing any of them makes existing entries unreachable.
    EXPECT_EQ(BeatwrightDecodedCacheKeyText(fileURL(file)), file.string() + "|5|1700000000.123|22050|pcm-cache-v2");
    const std::string key = BeatwrightDecodedCacheKeyForURL(fileURL(file));
    EXPECT_EQ(key, BeatwrightSHA1HexString(BeatwrightDecodedCacheKeyText(fileURL(file))));
    EXPECT_EQ(key.size(), 40u);

    // A change below the millisecond keeps the key; a touch or a move changes it.
    times[1] = {1700000000, 123000001};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(BeatwrightDecodedCacheKeyForURL(fileURL(file)), key);
    times[1] = {1700000001, 123000001};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_NE(BeatwrightDecodedCacheKeyForURL(fileURL(file)), key);
    // A rename keeps size and modification time, so here only the path part of the text differs.
    fs::rename(file, folder / "b.wav");
    EXPECT_EQ(BeatwrightDecodedCacheKeyText(fileURL(folder / "b.wav")),
        (folder / "b.wav").string() + "|5|1700000001.123|22050|pcm-cache-v2");

    // A missing file does not fail here: size and time become 0 and the text is still well formed.
    EXPECT_EQ(BeatwrightDecodedCacheKeyText(fileURL(folder / "gone.wav")),
        (folder / "gone.wav").string() + "|0|0.000|22050|pcm-cache-v2");

    // The same text under a decimal-comma locale.
    const std::optional<std::string> locationBefore = MVTest::localeLocation();
    // Number formatting that obeys the locale would write "1700000001,123" and give the same file
    // a second key. Only the one key call runs between the switch and the restore.
    const std::string locale = MVTest::useGermanLocale();
    const std::string underLocale = BeatwrightDecodedCacheKeyText(fileURL(folder / "b.wav"));
    MVTest::restoreLocale(locationBefore);
    EXPECT_EQ(underLocale, (folder / "b.wav").string() + "|5|1700000001.123|22050|pcm-cache-v2") << locale;
}

TEST(BeatwrightDecodedCache, RootFollowsTheApplicationCachesFolder)
{
    EXPECT_EQ(BeatwrightDecodedCacheRootURL().path(),
        (fs::path(MVAppCachesDirectoryURL().path()) / "Beatwright/decoded").string());
}

namespace {

// `key` is fixed when the fixture is made, while load() works the key out from the file again.
// After a touch of `file`, the three path methods still name the old entry but load() looks for a
// new one.
struct CacheFixture {
    fs::path folder;
    fs::path cache;
    fs::path file;
    std::string key;

    fs::path json() const { return cache / (key + ".json"); }
    fs::path mono() const { return cache / (key + ".mono.f32"); }
    fs::path stereo() const { return cache / (key + ".stereo.f32"); }
    // Reads the cache without falling back to decoding, so a null result means a miss.
    std::shared_ptr<BeatwrightDecodedPCM> load() const
    {
        return BeatwrightLoadDecodedCacheInFolder(
            fileURL(file), MVURL::fileURLWithPath(cache.string(), true), BeatwrightMaximumAnalysisSeconds);
    }
};

CacheFixture decodedOnce(int channels = 2)
{
    CacheFixture f;
    f.folder = MVTest::makeTemporaryDirectory("beatwright-cache");
    f.cache = f.folder / "caches/Beatwright/decoded";
    f.file = writeDCFile(f.folder, "track.wav", channels, 0.5);
    // The key includes the modification time, so the source must not be written again between this
    // line and the decode below.
    f.key = BeatwrightDecodedCacheKeyForURL(fileURL(f.file));
    EXPECT_TRUE(decode(f.file, optionsWithCache(f.cache)));
    return f;
}

} // namespace

TEST(BeatwrightDecodedCache, SecondAnalysisOfAnUnchangedFileIsServedFromPrivateFiles)
{
    const CacheFixture f = decodedOnce();
    // The cache holds audio content, so its folder, the parent folder and the three files must be
    // open to the owner alone.
    EXPECT_EQ(modeOf(f.cache), 0700u);
    EXPECT_EQ(modeOf(f.cache.parent_path()), 0700u);
    for (const fs::path& path : {f.json(), f.mono(), f.stereo()}) {
        EXPECT_EQ(modeOf(path), 0600u) << path;
    }
    const auto first = decode(f.file, optionsWithoutCache());
    const auto cached = f.load();
    ASSERT_TRUE(first && cached);
    EXPECT_EQ(cached->monoPCMData, first->monoPCMData);
    EXPECT_EQ(cached->stereoPCMData, first->stereoPCMData);
    EXPECT_EQ(cached->stereoChannelCount, 2u);
    EXPECT_DOUBLE_EQ(cached->duration, 0.5);
    EXPECT_FALSE(cached->truncated);

    // The analysis takes what the cache holds, not a new decode.
    std::vector<float> marked = first->monoPCMData;
    // Changes one value but not the length, so the entry still passes the consistency checks. The
    // marker 42 lies outside anything the source could decode to.
    marked[0] = 42.0f;
    MVTest::writeFileBytes(f.mono(), floatBytes(marked));
    const auto served = decode(f.file, optionsWithCache(f.cache));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->monoPCMData[0], 42.0f);

    // A changed file is a new key: decoded afresh.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
    // The new time leads to another key, so the entry with the marker is no longer found although
    // it is still on disk.
    ASSERT_EQ(::utimensat(AT_FDCWD, f.file.c_str(), times, 0), 0);
    const auto fresh = decode(f.file, optionsWithCache(f.cache));
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->monoPCMData[0], 42.0f);
}

TEST(BeatwrightDecodedCache, TruncatedRecordsKeepTheirNoteThroughTheCache)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("beatwright-cache");
    const fs::path file = writeDCFile(folder, "long.wav", 1, 1.0);
    BeatwrightDecodeOptions options = optionsWithCache(folder / "cache");
    options.maximumSeconds = 0.5;
    // The first call decodes and stores, the second repeats it with the same limit. Losing the
    // source length on the way through the cache would make half a track look like a whole one.
    const auto cut = decode(file, options);
    ASSERT_TRUE(cut && cut->truncated);
    const auto again = decode(file, options);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->truncated);
    EXPECT_DOUBLE_EQ(again->sourceDuration, 1.0);
    EXPECT_DOUBLE_EQ(again->duration, 0.5);
    EXPECT_EQ(again->monoPCMData, cut->monoPCMData);
}

// Every damaged entry is a miss; the next analysis decodes again and rewrites it whole.
TEST(BeatwrightDecodedCache, InconsistentFilesAreAMissAndAreRewritten)
{
    struct Case {
        const char* name;
        std::function<void(const CacheFixture&)> damage;
    };
    // Returns a function that overwrites the JSON file. It keeps just the pointer to the text,
    // which is valid because the callers pass string literals.
    auto writeJSON
        = [](const char* text) { return [text](const CacheFixture& f) { MVTest::writeFileText(f.json(), text); }; };
    // The checks must work together. Cutting 8 bytes removes one whole frame of the pair, so the
    // stereo file is still made of complete floats and only its length relative to the mono file
    // gives it away. The row claiming one channel is well-formed JSON and fails just because the
    // stereo file holds twice the mono samples.
    const Case cases[] = {
        {"JSON list", writeJSON(R"([0.5, 2])")},
        {"JSON garbage", writeJSON(R"({"duration": 0.5,)")},
        {"zero channels", writeJSON(R"({"duration": 0.5, "stereoChannelCount": 0})")},
        {"three channels", writeJSON(R"({"duration": 0.5, "stereoChannelCount": 3})")},
        {"channels as text", writeJSON(R"({"duration": 0.5, "stereoChannelCount": "2"})")},
        {"no duration", writeJSON(R"({"stereoChannelCount": 2})")},
        {"negative duration", writeJSON(R"({"duration": -1, "stereoChannelCount": 2})")},
        {"infinite duration", writeJSON(R"({"duration": 1e999, "stereoChannelCount": 2})")},
        {"one channel claimed for two", writeJSON(R"({"duration": 0.5, "stereoChannelCount": 1})")},
        {"truncated stereo file",
            [](const CacheFixture& f) { fs::resize_file(f.stereo(), fs::file_size(f.stereo()) - 8); }},
        {"stereo length not a multiple of 4",
            [](const CacheFixture& f) { fs::resize_file(f.stereo(), fs::file_size(f.stereo()) - 2); }},
        {"mono length not a multiple of 4",
            [](const CacheFixture& f) { fs::resize_file(f.mono(), fs::file_size(f.mono()) + 1); }},
        {"empty mono file", [](const CacheFixture& f) { fs::resize_file(f.mono(), 0); }},
        {"missing stereo file", [](const CacheFixture& f) { fs::remove(f.stereo()); }},
        {"mono file larger than any analysis",
            [](const CacheFixture& f) {
                // Growing a file with resize_file fills it with zeros. The length is 16 samples
                // beyond the analysis limit and a multiple of 4, so only the upper bound on size
                // can reject it.
                fs::resize_file(f.mono(), static_cast<uintmax_t>(BeatwrightMaximumAnalysisSeconds * 22050.0 + 16) * 4);
            }},
        {"folder in place of the JSON file",
            [](const CacheFixture& f) {
                fs::remove(f.json());
                fs::create_directory(f.json());
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CacheFixture f = decodedOnce();
        // Proves that the entry was readable before, so the miss below comes from the damage. Each
        // case starts from a new fixture and cannot inherit the previous one's state.
        ASSERT_TRUE(f.load());
        c.damage(f);
        EXPECT_FALSE(f.load());
        const auto again = decode(f.file, optionsWithCache(f.cache));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->monoPCMData.size(), 11025u);
        // In the last case a folder may still occupy the JSON path after the decode. The analysis
        // has to succeed regardless, but a repaired entry is expected only where a regular file is
        // back in place.
        if (fs::is_regular_file(f.json())) {
            const auto repaired = f.load();
            ASSERT_TRUE(repaired);
            EXPECT_EQ(repaired->stereoPCMData, again->stereoPCMData);
        }
    }
}

TEST(BeatwrightDecodedCache, OneChannelEntriesRoundTrip)
{
    const CacheFixture f = decodedOnce(1);
    const auto cached = f.load();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->stereoChannelCount, 1u);
    // The stereo file of a mono source repeats the mono samples, so the channel count must survive
    // for the two layouts to be told apart.
    EXPECT_EQ(cached->stereoPCMData, cached->monoPCMData);
}

namespace {

// An entry of `bytes` bytes (split over its three files) last used at `seconds`.
void makeEntry(const fs::path& folder, const std::string& key, size_t bytes, time_t seconds)
{
    MVTest::writeFileText(folder / (key + ".json"), R"({"duration":1,"stereoChannelCount":1})");
    MVTest::writeFileBytes(folder / (key + ".mono.f32"), std::vector<uint8_t>(bytes / 2));
    MVTest::writeFileBytes(folder / (key + ".stereo.f32"), std::vector<uint8_t>(bytes / 2));
    // The times are set after all three files are written, since writing would move them to now.
    // The access time is left alone; age is expressed through the modification time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    for (const char* suffix : {".json", ".mono.f32", ".stereo.f32"}) {
        ::utimensat(AT_FDCWD, (folder / (key + suffix)).c_str(), times, 0);
    }
}

// Builds a 40-character key, the length of a real one. `n` must be 0 to 9, because a larger value
// would step past the digits.
std::string keyNumber(int n)
{
    std::string key(40, '0');
    key.back() = static_cast<char>('0' + n);
    return key;
}

} // namespace

TEST(BeatwrightDecodedCache, PruningEvictsLeastRecentlyUsedEntriesDownToTheCap)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("beatwright-prune");
    const MVURL url = MVURL::fileURLWithPath(folder.string(), true);
    // Modification times run from 1000010 for entry 1 to 1000050 for entry 5, so a higher number
    // means more recent use.
    for (int n = 1; n <= 5; ++n) {
        makeEntry(folder, keyNumber(n), 1000, 1000000 + n * 10);
    }
    MVTest::writeFileText(folder / "notes.txt", "not ours");
    MVTest::writeFileText(folder / ("." + keyNumber(9) + ".json.AbC123"), "left by a crash");
    const struct timespec old[2] = {{0, UTIME_OMIT}, {1000, 0}};
    ::utimensat(AT_FDCWD, (folder / ("." + keyNumber(9) + ".json.AbC123")).c_str(), old, 0);

    // Entry 1 is the oldest but is the one just written; entries 2 and 3 go (each entry takes
    // 1,000 bytes and its small JSON file).
    BeatwrightPruneDecodedCache(url, 3200, keyNumber(1));
    // With its JSON an entry takes about 1,037 bytes, so five take about 5,185. Removing entry 2
    // leaves 4,148, still above 3,200; removing entry 3 leaves 3,111, and eviction stops. An entry
    // goes as a whole, so all three files are checked.
    for (int n = 1; n <= 5; ++n) {
        const bool kept = n == 1 || n >= 4;
        EXPECT_EQ(fs::exists(folder / (keyNumber(n) + ".json")), kept) << n;
        EXPECT_EQ(fs::exists(folder / (keyNumber(n) + ".mono.f32")), kept) << n;
        EXPECT_EQ(fs::exists(folder / (keyNumber(n) + ".stereo.f32")), kept) << n;
    }
    // A file that does not belong to the cache is left alone, while the old temporary file with
    // its leading dot is cleared away.
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_FALSE(fs::exists(folder / ("." + keyNumber(9) + ".json.AbC123")));

    // Under the cap nothing goes.
    BeatwrightPruneDecodedCache(url, 1 << 20, "");
    EXPECT_TRUE(fs::exists(folder / (keyNumber(4) + ".json")));
}

TEST(BeatwrightDecodedCache, AHitCountsAsARecentUse)
{
    const CacheFixture f = decodedOnce();
    const MVURL url = MVURL::fileURLWithPath(f.cache.string(), true);
    // Makes the decoded entry older than the one added next, which is stamped 5000. Unless loading
    // renewed its time, it would be the first to go.
    const struct timespec old[2] = {{0, UTIME_OMIT}, {1000, 0}};
    for (const fs::path& path : {f.json(), f.mono(), f.stereo()}) {
        ::utimensat(AT_FDCWD, path.c_str(), old, 0);
    }
    makeEntry(f.cache, keyNumber(7), 1000, 5000);
    ASSERT_TRUE(f.load()); // now the most recent
    const uintmax_t entryBytes = fs::file_size(f.json()) + fs::file_size(f.mono()) + fs::file_size(f.stereo());
    // The cap fits the loaded entry with 10 bytes to spare, so the other one, of over 1,000 bytes,
    // cannot stay beside it. Which of the two survives shows which counts as more recent.
    BeatwrightPruneDecodedCache(url, entryBytes + 10, "");
    EXPECT_TRUE(fs::exists(f.mono()));
    EXPECT_FALSE(fs::exists(f.cache / (keyNumber(7) + ".json")));
}

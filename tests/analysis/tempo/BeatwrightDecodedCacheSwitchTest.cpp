/*
 * Checks that an environment switch turns the decoded-audio cache on or off, by decoding one
 * generated WAV file twice in a child process. The parent test passes the switch value, a fresh
 * cache folder and the audio path through the environment; the child is the disabled test below,
 * run from this same program. Results come back as key=value lines on standard output, so the keys
 * printed by the child and those looked up by the parent must match. The parent also inspects the
 * cache folder on disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>

#include "analysis/rhythm/MVBPMProfiling.h"
#include "analysis/tempo/BeatwrightAnalysisDecoding.h"
#include "analysis/tempo/BeatwrightDecodedCache.h"
#include "analysis/tempo/BeatwrightPerformanceReport.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Returns the text between the first "key=" and the end of that line, or the rest of the text if
// no newline follows. A missing key gives an empty string, which fails every comparison made here
// instead of throwing.
std::string valueAfter(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key + "=");
    if (at == std::string::npos) {
        return std::string();
    }
    const size_t start = at + key.size() + 1;
    return text.substr(start, text.find('\n', start) - start);
}

struct ChildRun {
    fs::path cacheRoot;
    std::string output;
};

// The cache switch is read once per process: each environment runs the scenario below in a
// child process of this test program, on a one-second stereo file.
ChildRun analyseTwiceInChild(const std::string& switchValue)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("beatwright-switch");
    std::vector<float> samples(2 * 48000);
    for (size_t i = 0; i < samples.size(); ++i) {
        // A fixed pattern in place of random noise, so every run decodes the same samples. Values
        // stay between -0.5 and 0.499: i = 1 gives 919 / 1000 - 0.5 = 0.419.
        samples[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f - 0.5f;
    }
    MVTest::writeWavFile(folder / "track.wav", samples, 2, 48000, true);
    const MVTest::ProcessResult result = MVTest::runProcess(
        {MVTest::currentExecutablePath().string(), "--gtest_filter=BeatwrightDecodedCacheChild.DISABLED_AnalyseTwice",
            "--gtest_also_run_disabled_tests"},
        {"BEATWRIGHT_ENABLE_DECODE_CACHE=" + switchValue, "MORVANE_CACHE_DIR=" + (folder / "cache").string(),
            "MV_BPM_PROFILE=1", "BEATWRIGHT_TEST_FILE=" + (folder / "track.wav").string()});
    // A non-fatal check, because the fatal ASSERT forms return without a value and can't be used
    // in a function that returns one.
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput << result.standardError;
    return {folder / "cache/Beatwright/decoded", result.standardOutput};
}

mode_t modeOf(const fs::path& path)
{
    // The mask drops the file type and keeps the permission bits. A failed stat gives 0, which
    // matches neither 0700 nor 0600.
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

} // namespace

TEST(BeatwrightDecodedCacheChild, DISABLED_AnalyseTwice)
{
    const MVURL url = MVURL::fileURLWithPath(std::getenv("BEATWRIGHT_TEST_FILE"));
    MVBPMProfileResetSession();
    auto first = BeatwrightDecodeAnalysisPCM(url);
    ASSERT_TRUE(first.ok()) << first.error().debugDescription();
    // Taken between the two decodes, so a hit can be attributed to the first or the second call.
    const BeatwrightJSON afterFirst = BeatwrightProfileSnapshot();
    auto second = BeatwrightDecodeAnalysisPCM(url);
    ASSERT_TRUE(second.ok()) << second.error().debugDescription();
    const BeatwrightJSON afterSecond = BeatwrightProfileSnapshot();
    std::cout << "hitsAfterFirst=" << BeatwrightProfileEntryExtraCount(&afterFirst, "decode_cache_hit") << "\n";
    std::cout << "hitsAfterSecond=" << BeatwrightProfileEntryExtraCount(&afterSecond, "decode_cache_hit") << "\n";
    std::cout << "enabled=" << (BeatwrightDecodedCacheEnabled() ? "yes" : "no") << "\n";
    std::cout << "root=" << BeatwrightDecodedCacheRootURL().path() << "\n";
    std::cout << "identical="
              << (first.value()->monoPCMData == second.value()->monoPCMData
                             && first.value()->stereoPCMData == second.value()->stereoPCMData
                         ? "yes"
                         : "no")
              << "\n";
}

TEST(BeatwrightDecodedCache, ProgramSwitchTurnsTheCacheOnUnderTheApplicationCachesFolder)
{
    for (const char* on : {"YES", "On"}) {
        SCOPED_TRACE(on);
        const ChildRun run = analyseTwiceInChild(on);
        EXPECT_EQ(valueAfter(run.output, "enabled"), "yes");
        EXPECT_EQ(valueAfter(run.output, "root"), run.cacheRoot.string());
        EXPECT_EQ(valueAfter(run.output, "identical"), "yes");
        EXPECT_EQ(valueAfter(run.output, "hitsAfterFirst"), "0");
        EXPECT_EQ(valueAfter(run.output, "hitsAfterSecond"), "1");
        EXPECT_EQ(modeOf(run.cacheRoot), 0700u);
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(run.cacheRoot)) {
            EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
            ++files;
        }
        EXPECT_EQ(files, 3u);
    }
    for (const char* off : {" yes", "2"}) {
        SCOPED_TRACE(off);
        const ChildRun run = analyseTwiceInChild(off);
        EXPECT_EQ(valueAfter(run.output, "enabled"), "no");
        EXPECT_EQ(valueAfter(run.output, "identical"), "yes");
        EXPECT_EQ(valueAfter(run.output, "hitsAfterSecond"), "0");
        // With the switch off, not even the cache folder may be created.
        EXPECT_FALSE(fs::exists(run.cacheRoot));
    }
}

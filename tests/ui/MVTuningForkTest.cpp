/*
 * Checks where the tuning fork tone is found, which URLs count as that tone, and which player
 * states allow it to be stopped. The first test uses the built-in lookup; the next two put their
 * own resolver in its place, and ResolverReset takes it out again when the test ends. Matching
 * compares a URL with whatever the current resolver returns, so the resolver has to be set before
 * a match is asked for.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/MVTestSupport.h"
#include "ui/controls/MVTuningFork.h"

namespace fs = std::filesystem;

namespace {

// The resolver outlives a single test, so the destructor hands over an empty function to end the
// replacement, also when a test returns early.
struct ResolverReset {
    ~ResolverReset() { MVSetTuningForkAudioURLResolverForTesting({}); }
};

} // namespace

TEST(MVTuningFork, TheShippedToneIsFoundInTheAudioResources)
{
    const std::optional<MVURL> tone = MVTuningForkAudioURL();
    ASSERT_TRUE(tone.has_value());
    EXPECT_TRUE(tone->isFileURL());
    EXPECT_EQ(tone->lastPathComponent(), "TuningFork.ogg");
    EXPECT_EQ(tone->URLByDeletingLastPathComponent().lastPathComponent(), "Audio");
    EXPECT_TRUE(fs::is_regular_file(tone->path()));
    EXPECT_TRUE(MVTuningForkURLMatchesURL(tone));
}

TEST(MVTuningFork, MatchesTheSameFileWrittenDifferently)
{
    ResolverReset reset;
    const fs::path folder = MVTest::makeTemporaryDirectory("tuning-fork");
    // The "sub" folder really exists, so the "sub/.." case below can also be resolved on disk.
    fs::create_directories(folder / "Audio" / "sub");
    const fs::path file = folder / "Audio" / "TuningFork.ogg";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything looks at it.
    std::ofstream(file) << "tone";
    MVSetTuningForkAudioURLResolverForTesting([file] { return MVURL::fileURLWithPath(file.string()); });

    const struct {
        std::string path;
        bool matches;
    } cases[] = {
        {file.string(), true},
        {file.string() + "/", true},
        {(folder / "Audio" / "sub" / ".." / "TuningFork.ogg").string(), true},
        {(folder / "." / "Audio" / "TuningFork.ogg").string(), true},
        {(folder / "Audio" / "tuningfork.ogg").string(), false},
        {(folder / "Audio" / "Other.ogg").string(), false},
    };
    // A trailing slash, "." and ".." make no difference, but letter case does: "tuningfork.ogg" is
    // another file.
    for (const auto& probe : cases) {
        EXPECT_EQ(MVTuningForkURLMatchesURL(MVURL::fileURLWithPath(probe.path)), probe.matches) << probe.path;
    }
    EXPECT_FALSE(MVTuningForkURLMatchesURL(std::nullopt));
}

TEST(MVTuningFork, AMissingToneMatchesNothing)
{
    ResolverReset reset;
    MVSetTuningForkAudioURLResolverForTesting([] { return std::optional<MVURL>(); });
    EXPECT_FALSE(MVTuningForkAudioURL().has_value());
    EXPECT_FALSE(MVTuningForkURLMatchesURL(MVURL::fileURLWithPath("/")));
    EXPECT_FALSE(MVTuningForkURLMatchesURL(std::nullopt));
}

TEST(MVTuningFork, OnlyPlayingAndPausedCanStop)
{
    // The range goes past 2 and 3 on both sides, including a negative value.
    for (int64_t state = -1; state <= 6; ++state) {
        EXPECT_EQ(MVTuningForkPlayerStateCanStop(state), state == 2 || state == 3) << state;
    }
}

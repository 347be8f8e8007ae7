// morvane-analyze starts the engine that lies beside it with the caller's arguments unchanged,
// the allocator settings first and the caller's own after them, and its exit status; without an
// engine it fails clearly.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/MVTestSupport.h"

namespace {

namespace fs = std::filesystem;

const fs::path kLauncher = fs::path(MORVANE_BINARY_DIR) / "morvane-analyze";

// A copy of the launcher in a folder of its own, beside a stand-in engine that reports what it
// was given.
fs::path launcherBesideStandIn(const std::string& name, bool withEngine)
{
    const fs::path folder = MVTest::makeTemporaryDirectory(name);
    const fs::path launcher = folder / "morvane-analyze";
    fs::copy_file(kLauncher, launcher);
    if (withEngine) {
        const fs::path engine = folder / "morvane-analyze-engine";
        std::ofstream(engine) << "#!/bin/sh\n"
                                 "printf 'tunables=%s\\n' \"$GLIBC_TUNABLES\"\n"
                                 "for argument in \"$@\"; do printf 'argument=%s\\n' \"$argument\"; done\n"
                                 "exit 7\n";
        fs::permissions(engine, fs::perms::owner_all);
    }
    return launcher;
}

} // namespace

TEST(MorvaneAnalyzeLauncher, StartsTheEngineBesideItWithTheArgumentsAndSettings)
{
    const fs::path launcher = launcherBesideStandIn("launcher", true);
    // Run through a symbolic link from elsewhere: the engine is still found beside the real file.
    const fs::path elsewhere = MVTest::makeTemporaryDirectory("launcher-link") / "analyze";
    fs::create_symlink(launcher, elsewhere);

    const auto run = MVTest::runProcess(
        {elsewhere.string(), "--tempo", "a file; with spaces.wav", "$(touch x)"}, {"GLIBC_TUNABLES=glibc.mine=1"});
    EXPECT_EQ(run.exitCode, 7) << run.standardError;
    EXPECT_EQ(run.standardOutput,
        "tunables=glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=1073741824"
        ":glibc.mine=1\n"
        "argument=--tempo\n"
        "argument=a file; with spaces.wav\n"
        "argument=$(touch x)\n");
}

TEST(MorvaneAnalyzeLauncher, WithoutAnEngineItSaysSoAndFails)
{
    const fs::path launcher = launcherBesideStandIn("launcher-alone", false);
    const auto run = MVTest::runProcess({launcher.string(), "--tempo", "x.wav"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_NE(run.standardError.find("morvane-analyze: cannot start "), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find("morvane-analyze-engine"), std::string::npos);
}

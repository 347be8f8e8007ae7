// What a test program keeps away from: the person's home, data and library folders and their
// desktop session, however it is started; and a child re-run for a screenshot starts from a home
// of its own, not from what the tests before it stored.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

const char* const kPrinted[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
    "DBUS_SESSION_BUS_ADDRESS", "MORVANE_APP_SUPPORT_DIR", "MORVANE_CACHE_DIR", "MORVANE_MANAGED_LIBRARY_DIR",
    "MORVANE_MANAGED_PLAYLISTS_DIR", "MORVANE_APPEARANCE_PRESETS_DIR", "MORVANE_SHORTCUT_PRESETS_DIR"};

// The child's lines "ENV NAME=value" (unset variables are not printed).
std::map<std::string, std::string> printedEnvironment(const MVTest::ProcessResult& child)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(child.standardOutput);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("ENV ", 0) == 0 && line.find('=') != std::string::npos) {
            const size_t equals = line.find('=');
            values[line.substr(4, equals - 4)] = line.substr(equals + 1);
        }
    }
    return values;
}

bool liesInside(const std::string& path, const fs::path& folder)
{
    const fs::path relative = fs::weakly_canonical(path).lexically_relative(fs::weakly_canonical(folder));
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

TEST(MVTestIsolation, DISABLED_PrintEnvironment)
{
    for (const char* name : kPrinted) {
        if (const char* value = std::getenv(name)) {
            std::printf("ENV %s=%s\n", name, value);
        }
    }
}

// Started by hand from a desktop shell: the person's home, their folder choices, their session
// bus and runtime folder are all set, and none of them is used.
TEST(MVTestIsolation, AProgramStartedFromADesktopShellKeepsAwayFromThePersonsFoldersAndSession)
{
    const MVTest::ProcessResult child
        = MVTest::runProcess({MVTest::currentExecutablePath().string(), "--gtest_also_run_disabled_tests",
                                 "--gtest_filter=MVTestIsolation.DISABLED_PrintEnvironment"},
            {"MORVANE_TEST_KEEP_HOME=", "HOME=/nonexistent-person", "XDG_CONFIG_HOME=/nonexistent-person/.config",
                "XDG_RUNTIME_DIR=/nonexistent-run/user/1000",
                "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent-run/user/1000/bus",
                "MORVANE_APP_SUPPORT_DIR=/nonexistent-person/data", "MORVANE_CACHE_DIR=/nonexistent-person/cache",
                "MORVANE_MANAGED_LIBRARY_DIR=/nonexistent-person/Music/Morvane",
                "MORVANE_MANAGED_PLAYLISTS_DIR=/nonexistent-person/Music/Morvane/Playlists",
                "MORVANE_APPEARANCE_PRESETS_DIR=/nonexistent-person/presets",
                "MORVANE_SHORTCUT_PRESETS_DIR=/nonexistent-person/shortcuts"});
    ASSERT_EQ(child.exitCode, 0) << child.standardOutput << child.standardError;
    const std::map<std::string, std::string> seen = printedEnvironment(child);
    ASSERT_EQ(seen.count("HOME"), 1u) << child.standardOutput;
    const std::string home = seen.at("HOME");
    EXPECT_TRUE(liesInside(home, fs::temp_directory_path())) << home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        ASSERT_EQ(seen.count(name), 1u) << name;
        EXPECT_TRUE(liesInside(seen.at(name), home)) << name << "=" << seen.at(name);
    }
    EXPECT_EQ(seen.at("DBUS_SESSION_BUS_ADDRESS").find("/nonexistent-run"), std::string::npos);
    for (const char* name : {"MORVANE_APP_SUPPORT_DIR", "MORVANE_CACHE_DIR", "MORVANE_MANAGED_LIBRARY_DIR",
             "MORVANE_MANAGED_PLAYLISTS_DIR", "MORVANE_APPEARANCE_PRESETS_DIR", "MORVANE_SHORTCUT_PRESETS_DIR"}) {
        EXPECT_EQ(seen.count(name), 0u) << name << "=" << (seen.count(name) ? seen.at(name) : "");
    }
}

// This program's own home may hold what earlier tests stored, and they may have chosen folders of
// their own; a child re-run under Xvfb gets an empty home and none of those folders.
TEST(MVTestIsolation, AChildUnderXvfbStartsFromAHomeOfItsOwn)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    // As a window test of this process leaves it.
    ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR", (fs::path(std::getenv("HOME")) / "Managed" / "Playlists").c_str(), 1);
    const MVTest::ProcessResult child = MVTest::runTestUnderXvfb("MVTestIsolation.DISABLED_PrintEnvironment");
    ::unsetenv("MORVANE_MANAGED_PLAYLISTS_DIR");
    ASSERT_EQ(child.exitCode, 0) << child.standardOutput << child.standardError;
    const std::map<std::string, std::string> seen = printedEnvironment(child);
    ASSERT_EQ(seen.count("HOME"), 1u) << child.standardOutput;
    const std::string home = seen.at("HOME");
    EXPECT_NE(fs::weakly_canonical(home), fs::weakly_canonical(std::getenv("HOME")));
    EXPECT_TRUE(fs::is_directory(home));
    EXPECT_TRUE(fs::is_empty(home)) << "the child's home holds nothing it did not make";
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        ASSERT_EQ(seen.count(name), 1u) << name;
        EXPECT_TRUE(liesInside(seen.at(name), home)) << name << "=" << seen.at(name);
    }
    EXPECT_TRUE(seen.count("MORVANE_MANAGED_PLAYLISTS_DIR") == 0 || seen.at("MORVANE_MANAGED_PLAYLISTS_DIR").empty())
        << seen.at("MORVANE_MANAGED_PLAYLISTS_DIR");
}

/*
 * Checks how the program's resource folder is found from the executable's path, and how one
 * resource file is found in that folder. The first two tests build throwaway folder trees and pass
 * paths in; the last one asks about the running test program, so it needs a "resources" folder
 * beside that binary.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/MVAppResources.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

TEST(MVAppResources, InstalledLayoutWinsOverABuildTreeCopy)
{
    const fs::path root = MVTest::makeTemporaryDirectory("morvane-prefix");
    fs::create_directories(root / "bin/resources");
    fs::create_directories(root / "share/morvane/Beatwright");
    MVTest::writeFileText(root / "share/morvane/Beatwright/default_config.json", "{}");
    // No file is created at this path, so the lookup has to work from the path's text and the
    // folders around it: "bin/morvane" leads to "share/morvane" one level up.
    const std::string program = (root / "bin/morvane").string();

    const std::optional<MVURL> folder = MVAppResourcesDirectoryURLForExecutablePath(program);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(folder->path(), (root / "share/morvane").string());
    EXPECT_EQ(MVAppResourceFileURLInDirectory(folder, "default_config.json", "Beatwright")->path(),
        (root / "share/morvane/Beatwright/default_config.json").string());

    // Removing the candidates one at a time shows the order of fallback: the share folder, then
    // "resources" beside the program, then no answer.
    fs::remove_all(root / "share");
    EXPECT_EQ(MVAppResourcesDirectoryURLForExecutablePath(program)->path(), (root / "bin/resources").string());
    fs::remove_all(root / "bin/resources");
    EXPECT_FALSE(MVAppResourcesDirectoryURLForExecutablePath(program).has_value());
    EXPECT_FALSE(MVAppResourcesDirectoryURLForExecutablePath("").has_value());
    EXPECT_FALSE(MVAppResourcesDirectoryURLForExecutablePath("relative/morvane").has_value());
}

TEST(MVAppResources, ResourceFilesAreRegularFilesInTheSubfolderOrAtTheTopLevel)
{
    const fs::path root = MVTest::makeTemporaryDirectory("morvane-resources");
    const MVURL folder = MVURL::fileURLWithPath(root.string(), true);
    fs::create_directories(root / "Audio/TuningFork.wav"); // a folder is no resource file
    EXPECT_FALSE(MVAppResourceFileURLInDirectory(folder, "TuningFork.wav", "Audio").has_value());
    // The folder of the same name still exists under Audio, so this also shows that it does not
    // stop the search from going on to the top level.
    MVTest::writeFileText(root / "TuningFork.wav", "x");
    EXPECT_EQ(
        MVAppResourceFileURLInDirectory(folder, "TuningFork.wav", "Audio")->path(), (root / "TuningFork.wav").string());
    EXPECT_FALSE(MVAppResourceFileURLInDirectory(std::nullopt, "TuningFork.wav", "Audio").has_value());
    EXPECT_FALSE(MVAppResourceFileURLInDirectory(folder, "", "Audio").has_value());
}

TEST(MVAppResources, RunningProgramFindsTheCopyNextToIt)
{
    EXPECT_EQ(fs::path(MVCurrentExecutablePath()), MVTest::currentExecutablePath());
    const std::optional<MVURL> folder = MVAppResourcesDirectoryURL();
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(folder->path(), (MVTest::currentExecutablePath().parent_path() / "resources").string());
}

// The test programs' temporary folders go when the process ends, so a run leaves none behind.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/MVTestSupport.h"

// Run by the test below in a child process: makes a folder with a read-only subfolder holding a
// file, and prints the folder's path.
TEST(MVTestFoldersChild, MakesAFolderAndPrintsIt)
{
    if (std::getenv("MORVANE_TEST_FOLDERS_CHILD") == nullptr) {
        GTEST_SKIP() << "runs only as the child of TemporaryFoldersAreRemovedWhenTheProcessEnds";
    }
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("test-folders");
    std::filesystem::create_directory(folder / "locked");
    MVTest::writeFileText(folder / "locked" / "file.txt", "kept");
    ::chmod((folder / "locked").c_str(), 0500);
    std::printf("FOLDER=%s\n", folder.c_str());
}

TEST(MVTestFolders, TemporaryFoldersAreRemovedWhenTheProcessEnds)
{
    struct Case {
        const char* keep;
        bool remains;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"1", true}}) {
        SCOPED_TRACE(c.keep ? c.keep : "default");
        std::vector<std::string> environment = {"MORVANE_TEST_FOLDERS_CHILD=1"};
        if (c.keep) {
            environment.push_back(std::string("MORVANE_KEEP_TEST_FOLDERS=") + c.keep);
        }
        const MVTest::ProcessResult result = MVTest::runProcess(
            {MVTest::currentExecutablePath().string(), "--gtest_filter=MVTestFoldersChild.MakesAFolderAndPrintsIt"},
            environment);
        ASSERT_EQ(result.exitCode, 0) << result.standardError;
        const size_t at = result.standardOutput.find("FOLDER=");
        ASSERT_NE(at, std::string::npos) << result.standardOutput;
        const std::string path = result.standardOutput.substr(at + 7, result.standardOutput.find('\n', at) - (at + 7));
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(std::filesystem::exists(path), c.remains) << path;
        if (c.remains) {
            ::chmod((std::filesystem::path(path) / "locked").c_str(), 0700);
            std::filesystem::remove_all(path);
        }
    }
}

// Test entry point: every test program runs with a private HOME and XDG folders, so no
// test can read or damage the preferences, caches or library of the person running it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/MVDispatch.h"
#include "support/MVTestSupport.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // No test plays to the desk's speakers or opens a window unless it asks for it. Set here,
    // not through CTest, so a test program started by hand behaves the same.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("MORVANE_AUDIO_BACKEND", "null", 0);
    if (std::getenv("MORVANE_TEST_KEEP_HOME") == nullptr) {
        const std::filesystem::path home = MVTest::makeTemporaryDirectory("morvane-test-home");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        ::setenv("XDG_MUSIC_DIR", (home / "Music").c_str(), 1);
        // Child processes spawned by a test share this home.
        ::setenv("MORVANE_TEST_KEEP_HOME", "1", 1);
    }
    const int result = RUN_ALL_TESTS();
    // Work a test left on a background queue finishes before the statics it reads are destroyed.
    MVWaitForBackgroundWork(10);
    return result;
}

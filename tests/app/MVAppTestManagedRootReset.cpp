// Every app test leaves the managed playlists folder of the test home empty, so the next case of
// the same process starts as in a process of its own: cases that make managed playlists (a sync,
// a copy killed half-way) left their folders there, and the next window listed them beside its
// own. Done after each case, never before: the folder's location is resolved once per process,
// and a case may name its own folder first.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/MVAppDirectories.h"

namespace {

class ManagedRootReset : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        namespace fs = std::filesystem;
        const char* home = std::getenv("HOME");
        if (home == nullptr || std::string(home).find("morvane-test-home") == std::string::npos) {
            return; // only ever inside the test program's private home
        }
        const fs::path root = MVManagedPlaylistsDirectoryURL().path();
        const std::string prefix = fs::path(home).lexically_normal().string() + "/";
        if (root.lexically_normal().string().rfind(prefix, 0) != 0) {
            return;
        }
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
            fs::remove_all(entry.path(), error);
        }
    }
};

const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ManagedRootReset);
    return true;
}();

} // namespace

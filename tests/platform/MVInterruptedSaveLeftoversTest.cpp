// Leftovers of interrupted saves: recognised by the atomic writer's exact naming, removed once
// older than a minute, and nothing else in the folder touched.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/MVInterruptedSaveLeftovers.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

void makeFile(const fs::path& path, time_t ageSeconds)
{
    MVTest::writeFileText(path, "bytes");
    const timespec times[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

} // namespace

TEST(MVInterruptedSaveLeftovers, OnlyTheAtomicWritersOwnNamesAreLeftovers)
{
    struct Case {
        const char* name;
        bool leftover;
    };
    const Case cases[] = {
        {".playlists.plist.a1B2c3", true},
        {".subtitle-associations.plist.ZZZZZZ", true},
        {".key-cache.json.000000", true},
        {"playlists.plist", false}, // the store itself
        {".playlists.plist", false}, // no random part
        {".playlists.plist.a1B2c", false}, // five characters
        {".playlists.plist.a1B2c3d", false}, // seven
        {".playlists.plist.a1-2c3", false}, // not a letter or digit
        {".playlists.plist-a1B2c3", false}, // no dot before the random part
        {".notes.txt.backup", false}, // a user's file of the same shape, not a kind we store
        {".plist.a1B2c3", false}, // no name before the extension
        {"..playlists.plist.a1B2c3", false}, // a hidden file's temporary: not ours
        {".mimeapps.list-a1B2c3", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVIsInterruptedSaveLeftoverName(c.name), c.leftover) << c.name;
    }
}

TEST(MVInterruptedSaveLeftovers, OldLeftoversAreRemovedAndEverythingElseStays)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("interrupted-saves");
    // A temporary made exactly as the writer makes it.
    std::string pattern = (folder / ".playlists.plist.XXXXXX").string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const fs::path made(pattern);
    makeFile(made, 3600);
    makeFile(folder / ".key-cache.json.Qw3rty", 61);
    makeFile(folder / ".playlists.plist.fresh1", 5); // a save in progress elsewhere
    makeFile(folder / "playlists.plist", 3600);
    makeFile(folder / ".notes.txt.backup", 3600);
    makeFile(folder / "subfolder-file", 3600);
    fs::create_directory(folder / ".folder.plist.abcdef"); // a folder of that name is no leftover
    fs::create_symlink(folder / "playlists.plist", folder / ".link.plist.abcdef");
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, (folder / ".link.plist.abcdef").c_str(), old, AT_SYMLINK_NOFOLLOW);

    EXPECT_EQ(MVRemoveInterruptedSaveLeftovers(folder), 2u);
    EXPECT_FALSE(fs::exists(made));
    EXPECT_FALSE(fs::exists(folder / ".key-cache.json.Qw3rty"));
    for (const char* kept : {".playlists.plist.fresh1", "playlists.plist", ".notes.txt.backup", "subfolder-file",
             ".folder.plist.abcdef", ".link.plist.abcdef"}) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder / kept))) << kept;
    }
    const std::vector<uint8_t> kept = MVTest::readFileBytes(folder / "playlists.plist");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "bytes");
    EXPECT_EQ(MVRemoveInterruptedSaveLeftovers(folder / "absent"), 0u);
}

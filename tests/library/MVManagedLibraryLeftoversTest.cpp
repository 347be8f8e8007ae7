/*
 * Checks the clean-up of temporary files that interrupted writes leave in managed playlist
 * folders. The first test covers the name rule alone; the second builds a folder tree, ages files
 * by an hour and checks which ones a sweep removes. A file has to match in name, place, age and
 * kind to go, so most of the tree consists of near misses that fail on one of these.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

#include "library/MVManagedLibraryLeftovers.h"
#include "support/MVTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Lower-case hexadecimal in groups of 8, 4, 4, 4 and 12, the one spelling the name rule accepts.
const std::string kUUID = "0b7e3c1a-5d2f-4e6a-9c8b-1f2e3d4c5b6a";

// Sets both times back an hour. A failed ASSERT returns from this helper only; the calling test
// goes on, already marked as failed.
void makeOld(const fs::path& path)
{
    const time_t hourAgo = ::time(nullptr) - 3600;
    const timespec old[2] = {{hourAgo, 0}, {hourAgo, 0}};
    // AT_SYMLINK_NOFOLLOW ages a link itself. Without it the link's target would be aged and the
    // link would stay new, and so be kept for the wrong reason.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW), 0) << path;
}

} // namespace

TEST(MVManagedLibraryLeftovers, OnlyTheShapeOfAManagedCopysTemporaryIsALeftover)
{
    struct Case {
        std::string name;
        bool leftover;
    };
    // The accepted shape is a dot, a name that is not empty, a dot, the UUID and ".tmp". The name
    // may begin with a dot itself: "..hidden.wav." is the copy of ".hidden.wav".
    for (const Case& c : std::vector<Case>{
             {"." + std::string("song.flac.") + kUUID + ".tmp", true},
             {".managed." + kUUID + ".tmp", true},
             {"..hidden.wav." + kUUID + ".tmp", true},
             {".Ünïcode name (1).wav." + kUUID + ".tmp", true},
             {"song.flac." + kUUID + ".tmp", false}, // not hidden
             {"." + kUUID + ".tmp", false}, // no name
             {".." + kUUID + ".tmp", false}, // empty name
             {".song.flac.0B7E3C1A-5D2F-4E6A-9C8B-1F2E3D4C5B6A.tmp", false}, // upper case
             {".song.flac.0b7e3c1a5d2f4e6a9c8b1f2e3d4c5b6a.tmp", false}, // no hyphens
             {".song.flac.0b7e3c1a-5d2f-4e6a-9c8b-1f2e3d4c5b6g.tmp", false}, // not hexadecimal
             {".song.flac." + kUUID + ".tmp.part", false},
             {".song.flac." + kUUID + ".TMP", false},
             {".song.flac" + kUUID + ".tmp", false}, // no dot before the UUID
             {".notes.tmp", false},
             {"song.flac", false},
         }) {
        EXPECT_EQ(MVIsInterruptedManagedCopyLeftoverName(c.name), c.leftover) << c.name;
    }
}

TEST(MVManagedLibraryLeftovers, OldLeftoversInTheManagedFoldersAreRemovedAndEverythingElseStays)
{
    const fs::path root = MVTest::makeTemporaryDirectory("morvane-managed-leftovers") / "Playlists";
    const fs::path trip = root / "Road Trip";
    const fs::path elsewhere = MVTest::makeTemporaryDirectory("morvane-managed-elsewhere");
    fs::create_directories(trip / "nested");
    const fs::path copy = trip / (".song.flac." + kUUID + ".tmp");
    const std::vector<fs::path> removed{
        copy, trip / "..morvane-playlist.plist.Ab12Cd", trip / "..morvane-track-origins.plist.x9Y8z7"};
    const fs::path fresh = trip / (".other.wav." + kUUID + ".tmp"); // a copy running now
    const fs::path userFile = elsewhere / "keep.flac";
    // These are aged too, so only their name or place can save them: five characters after the
    // manifest name where six are needed, the root itself, a nested folder, a folder reached
    // through a link.
    const std::vector<fs::path> kept{trip / "song.flac", trip / ".notes.tmp", trip / ("song.flac." + kUUID + ".tmp"),
        trip / ".morvane-playlist.plist", trip / "..morvane-playlist.plist.Ab12C", trip / ".library.plist.Ab12Cd",
        root / "..morvane-playlist.plist.Ab12Cd", trip / "nested" / (".deep.wav." + kUUID + ".tmp"),
        root / (".in-root.wav." + kUUID + ".tmp"), userFile, elsewhere / (".linked.wav." + kUUID + ".tmp")};
    for (const fs::path& path : removed) {
        MVTest::writeFileText(path, "half a copy");
        makeOld(path);
    }
    for (const fs::path& path : kept) {
        MVTest::writeFileText(path, "a user's");
        makeOld(path);
    }
    // Same shape and place as the removed copy but not aged, so its recent time is all that
    // protects it.
    MVTest::writeFileText(fresh, "being copied");
    // Shaped like a leftover but a link (to a user's file) or a folder; a linked folder.
    const fs::path link = trip / (".link.wav." + kUUID + ".tmp");
    fs::create_symlink(userFile, link);
    makeOld(link);
    const fs::path folder = trip / (".folder.wav." + kUUID + ".tmp");
    fs::create_directory(folder);
    makeOld(folder);
    fs::create_directory_symlink(elsewhere, root / "Linked");

    // The count must be exact: three files. The link and the folder, both well named and old, must
    // not be counted either.
    EXPECT_EQ(MVRemoveInterruptedManagedLibraryLeftovers(root), removed.size());
    for (const fs::path& path : removed) {
        // symlink_status does not follow links, so a link with a missing target would still count
        // as present.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    }
    for (const fs::path& path : kept) {
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_directory(folder));
    // A root that does not exist is no error: nothing is removed and the count is 0.
    EXPECT_EQ(MVRemoveInterruptedManagedLibraryLeftovers(root / "missing"), 0u);
}

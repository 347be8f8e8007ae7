#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "library/MVManagedLibraryController.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;
using namespace MVTest;

namespace {

struct FolderFixture {
    fs::path base = makeTemporaryDirectory("managed-folders");
    fs::path root = base / "Playlists";
    MVManagedLibraryController controller;
    FolderFixture() { ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR", root.c_str(), 1); }
    MVURL url(const std::string& name) const { return MVURL::fileURLWithPath((root / name).string(), true); }
    static MVPlaylist playlist(const std::string& id, const std::string& name, std::optional<MVURL> folder = {})
    {
        return MVPlaylist(id, name, false, true, folder, MVPlaylistPlaybackMode(0), {});
    }
};

} // namespace

TEST(MVManagedLibraryFolders, TrimsTheNameForTheFolderAndKeepsItInTheManifest)
{
    FolderFixture f;
    auto playlist = FolderFixture::playlist("P1", "  Road Trip  ");
    auto folder = f.controller.preparedManagedFolderURLForPlaylist(&playlist);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path(), (f.root / "Road Trip").string());
    auto manifest = f.controller.manifestDictionaryForManagedFolderURL(folder);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->at("playlistName").stringValue(), "  Road Trip  ");
    EXPECT_EQ(manifest->at("playlistID").stringValue(), "P1");
}

TEST(MVManagedLibraryFolders, RefusesNamesThatBreakTheRule)
{
    FolderFixture f;
    const std::string names[] = { "", "   ", ".hidden", "a/b", "a:b", std::string("a\0b", 3), "../../evil", ".." };
    for (const auto& name : names) {
        EXPECT_FALSE(MVManagedLibraryPlaylistFolderNameIsValid(name)) << name;
        auto playlist = FolderFixture::playlist("P", name);
        MVError error;
        EXPECT_FALSE(f.controller.preparedManagedFolderURLForPlaylist(&playlist, &error)) << name;
        EXPECT_EQ(error.code, 2) << name;
        auto existing = FolderFixture::playlist("P", "Fine", f.url("Fine"));
        ASSERT_TRUE(f.controller.preparedManagedFolderURLForPlaylist(&existing));
        error = MVError();
        EXPECT_FALSE(f.controller.renameManagedFolderForPlaylist(existing, name, &error)) << name;
        EXPECT_EQ(error.code, 5) << name;
    }
    EXPECT_FALSE(fs::exists(f.base / "evil"));
    EXPECT_FALSE(fs::exists(f.base.parent_path() / "evil"));
    MVError error;
    EXPECT_FALSE(f.controller.preparedManagedFolderURLForPlaylist(nullptr, &error));
    EXPECT_EQ(error.code, 1);
}

TEST(MVManagedLibraryFolders, ForeignFoldersAreNeitherTakenNorReplaced)
{
    FolderFixture f;
    fs::create_directories(f.root / "Mix");
    writeFileText(f.root / "Mix" / "keep.flac", "user data");
    auto playlist = FolderFixture::playlist("P1", "Mix");
    MVError error;
    EXPECT_FALSE(f.controller.preparedManagedFolderURLForPlaylist(&playlist, &error));
    EXPECT_EQ(error.code, 4);

    // The same folder with this playlist's manifest is adopted.
    ASSERT_TRUE(f.controller.writeManifestForPlaylistID("P1", "Mix", f.url("Mix")));
    EXPECT_TRUE(f.controller.preparedManagedFolderURLForPlaylist(&playlist));

    // Renaming onto another playlist's folder: code 6, both folders stay.
    ASSERT_TRUE(f.controller.writeManifestForPlaylistID("P2", "Other", f.url("Other")));
    auto owned = FolderFixture::playlist("P1", "Mix", f.url("Mix"));
    error = MVError();
    EXPECT_FALSE(f.controller.renameManagedFolderForPlaylist(owned, "Other", &error));
    EXPECT_EQ(error.code, 6);
    EXPECT_EQ(f.controller.playlistIdentifierFromManagedFolderURL(f.url("Other")), "P2");
    EXPECT_EQ(readFileBytes(f.root / "Mix" / "keep.flac").size(), 9u);

    // A free name: the folder moves with its files and the manifest records the new name.
    auto renamed = f.controller.renameManagedFolderForPlaylist(owned, " New ");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->path(), (f.root / "New").string());
    EXPECT_TRUE(fs::exists(f.root / "New" / "keep.flac"));
    EXPECT_FALSE(fs::exists(f.root / "Mix"));
    EXPECT_EQ(f.controller.manifestDictionaryForManagedFolderURL(renamed)->at("playlistName").stringValue(), " New ");
}

TEST(MVManagedLibraryFolders, ARecordedFolderOutsideTheRootIsNeverUsed)
{
    FolderFixture f;
    auto outside = f.base / "Elsewhere";
    fs::create_directories(outside);
    writeFileText(outside / "song.flac", "x");
    auto playlist = FolderFixture::playlist("P1", "Elsewhere", MVURL::fileURLWithPath(outside.string(), true));
    auto folder = f.controller.preparedManagedFolderURLForPlaylist(&playlist);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path(), (f.root / "Elsewhere").string());
    EXPECT_TRUE(fs::exists(outside / "song.flac"));
    EXPECT_FALSE(fs::exists(outside / ".morvane-playlist.plist"));
}

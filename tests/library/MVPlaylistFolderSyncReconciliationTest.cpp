#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "library/MVPlaylistFolderSyncService.h"
#include "library/MVPlaylistItemEditor.h"
#include "platform/MVDispatch.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;
using namespace MVTest;

namespace {

struct SyncFixture {
    fs::path base = makeTemporaryDirectory("folder-sync");
    fs::path root = base / "Playlists";
    std::shared_ptr<MVPlaylistFolderSyncService> service;
    std::vector<std::shared_ptr<MVPlaylist>> playlists;

    SyncFixture()
    {
        ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR", root.c_str(), 1);
        service = MVPlaylistFolderSyncService::create(std::make_shared<MVManagedLibraryController>());
    }
    void wav(const fs::path& path, int samples)
    {
        fs::create_directories(path.parent_path());
        writeWavFile(path, std::vector<float>(static_cast<size_t>(samples) * 2, 0.25f), 2, 8000, false);
    }
    MVPlaylistFolderSyncService::MutationResult sync(MVError* error = nullptr)
    {
        return service->synchronizePlaylists(playlists, error);
    }
};

ino_t inodeOf(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

TEST(MVPlaylistFolderSyncReconciliation, FollowsFilesAndFoldersChangedOutsideTheProgram)
{
    SyncFixture f;
    f.wav(f.root / "Road" / "one.wav", 800);
    f.wav(f.root / "Road" / "two.wav", 1600);
    auto created = f.sync();
    ASSERT_EQ(created.createdPlaylists.size(), 1u);
    ASSERT_EQ(f.playlists.size(), 1u);
    auto playlist = f.playlists[0];
    EXPECT_EQ(playlist->name(), "Road");
    ASSERT_EQ(playlist->items().size(), 2u);
    EXPECT_TRUE(playlist->items()[0]->isPlayable());

    // An analysis result on the first item must survive the file's rename.
    auto items = playlist->items();
    items[0] = items[0]->itemByApplyingEditor([](MVPlaylistItemEditor& editor) { editor.bpm = 123; });
    playlist->setItems(items);

    // Renamed through a copy (a new inode): found again by its signature.
    auto oldPath = f.root / "Road" / "one.wav";
    auto newPath = f.root / "Road" / "zzz renamed.wav";
    fs::copy_file(oldPath, newPath);
    fs::last_write_time(newPath, fs::last_write_time(oldPath));
    fs::remove(oldPath);
    auto result = f.sync();
    EXPECT_TRUE(result.hasChanges());
    ASSERT_EQ(playlist->items().size(), 2u);
    EXPECT_EQ(playlist->items()[1]->managedURL()->path(), newPath.string());
    EXPECT_EQ(playlist->items()[1]->bpm(), 123);

    // The folder renamed outside: the playlist follows it by its manifest and takes its name.
    fs::rename(f.root / "Road", f.root / "Road Trip");
    result = f.sync();
    EXPECT_EQ(result.changedPlaylistIDs, std::vector<std::string> { playlist->playlistID() });
    EXPECT_EQ(playlist->name(), "Road Trip");
    EXPECT_EQ(playlist->managedFolderURL()->path(), (f.root / "Road Trip").string());
    EXPECT_EQ(playlist->items()[1]->bpm(), 123);
}

TEST(MVPlaylistFolderSyncReconciliation, ASecondSyncWithoutOutsideChangesWritesNothing)
{
    SyncFixture f;
    f.wav(f.root / "Mix" / "a.wav", 800);
    f.sync();
    ASSERT_EQ(f.playlists.size(), 1u);
    f.sync();
    auto manifest = f.root / "Mix" / ".morvane-playlist.plist";
    auto origins = f.root / "Mix" / ".morvane-track-origins.plist";
    auto manifestInode = inodeOf(manifest);
    auto originsInode = inodeOf(origins);
    ASSERT_NE(originsInode, 0u);

    f.service->reloadTrackedPlaylists({ f.playlists.begin(), f.playlists.end() });
    int notifications = 0;
    f.service->setChangeHandler([&](const MVPlaylistFolderSyncChange&) { ++notifications; });
    MVRunMainQueueUntil([] { return false; }, 0.4);
    notifications = 0;
    auto result = f.sync();
    EXPECT_FALSE(result.hasChanges());
    EXPECT_EQ(inodeOf(manifest), manifestInode);
    EXPECT_EQ(inodeOf(origins), originsInode);
    MVRunMainQueueUntil([] { return false; }, 1.0);
    EXPECT_EQ(notifications, 0) << "an idle sync must not wake the watcher";
    f.service->setChangeHandler(nullptr);
    f.service->stop();
}

TEST(MVPlaylistFolderSyncReconciliation, AMissingOrEmptyRootChangesNothing)
{
    SyncFixture f;
    auto folder = MVURL::fileURLWithPath((f.root / "Mix").string(), true);
    auto item = MVPlaylistItem::create(MVURL::fileURLWithPath((f.base / "a.wav").string()),
        MVURL::fileURLWithPath((f.root / "Mix" / "a.wav").string()), true, "a", 1, true, {});
    f.playlists.push_back(std::make_shared<MVPlaylist>("P1", "Mix", false, true, folder, MVPlaylistPlaybackMode(0),
        std::vector<MVPlaylistItemPtr> { item }));
    for (int round = 0; round < 2; ++round) { // first the root is missing, then it is empty
        MVError error;
        auto result = f.sync(&error);
        EXPECT_FALSE(result.hasChanges());
        EXPECT_NE(error.code, 0);
        EXPECT_TRUE(f.playlists[0]->isManaged());
        EXPECT_EQ(f.playlists[0]->items().size(), 1u);
    }

    // A folder that is really gone while others exist: the playlist becomes ordinary.
    f.wav(f.root / "Other" / "b.wav", 800);
    auto result = f.sync();
    EXPECT_FALSE(f.playlists[0]->isManaged());
    EXPECT_FALSE(f.playlists[0]->items()[0]->isManaged());
    EXPECT_EQ(f.playlists.size(), 2u);
}

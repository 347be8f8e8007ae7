#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "library/MVPlaylistFolderSyncService.h"
#include "library/MVProcessManagedRoot.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

// Files renamed back and forth while the folder is synced again and again: once the renames
// stop, one more sync leaves one item per file, each at a file that exists. A listing taken
// during a rename may name an entry twice or name one that is gone by the time it is matched.
TEST(MVPlaylistFolderSyncRenameBurst, EveryFileKeepsOneItemAfterABurstOfRenames)
{
    const fs::path base = MVTest::makeTemporaryDirectory("folder-sync-renames");
    const fs::path root = MVTest::processManagedPlaylistsRoot(base / "Playlists");
    const fs::path folder = root / "Burst";
    ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR", root.c_str(), 1);
    fs::create_directories(folder);
    constexpr int kFiles = 400;
    MVTest::writeWavFile(base / "tone.wav", std::vector<float>(32, 0.25f), 1, 8000, false);
    for (int index = 0; index < kFiles; ++index) {
        fs::copy_file(base / "tone.wav", folder / ("take " + std::to_string(index) + ".wav"));
    }
    auto service = MVPlaylistFolderSyncService::create(std::make_shared<MVManagedLibraryController>());
    std::vector<std::shared_ptr<MVPlaylist>> playlists;
    service->synchronizePlaylists(playlists);
    ASSERT_EQ(playlists.size(), 1u);
    ASSERT_EQ(playlists[0]->items().size(), static_cast<size_t>(kFiles));

    std::atomic<bool> done{false};
    std::thread renamer([&] {
        std::error_code error;
        for (int round = 0; round < 40; ++round) {
            for (int index = round % 7; index < kFiles; index += 7) {
                const fs::path from = folder / ("take " + std::to_string(index) + ".wav");
                const fs::path to = folder / ("renamed " + std::to_string(index) + ".wav");
                fs::rename(from, to, error);
                fs::rename(to, from, error);
            }
        }
        done = true;
    });
    while (!done) {
        service->synchronizePlaylists(playlists);
    }
    renamer.join();
    service->synchronizePlaylists(playlists);

    std::map<std::string, int> itemsPerFile;
    for (const MVPlaylistItemPtr& item : playlists[0]->items()) {
        ASSERT_TRUE(item->managedURL());
        EXPECT_TRUE(fs::exists(item->managedURL()->path())) << item->managedURL()->path();
        ++itemsPerFile[item->managedURL()->lastPathComponent()];
    }
    EXPECT_EQ(itemsPerFile.size(), static_cast<size_t>(kFiles));
    for (const auto& [name, count] : itemsPerFile) {
        EXPECT_EQ(count, 1) << name << " is listed " << count << " times";
    }
    ::unsetenv("MORVANE_MANAGED_PLAYLISTS_DIR");
}

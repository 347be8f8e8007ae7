// A managed folder renamed while a synchronisation is reading it, by the window (which renames the
// playlist with it) or by the user in a file manager: the sync never makes the folder again under
// its old name, and the playlist ends up in the renamed folder with every track. A folder made
// again under the old name, with a manifest naming the same playlist, took the playlist back into
// it at the next sync: the playlist was renamed back and listed no tracks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "foundation/MVAppDirectories.h"
#include "library/MVPlaylistFolderSyncService.h"
#include "library/MVPlaylistItemEditor.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;
using Scope = MVPlaylistFolderSyncService::SyncScope;

namespace {

// The old name sorts after the new one, so that a folder made again under it is the one a sync
// meets last.
const std::string kOldName = "Watched";
const std::string kNewName = "Renamed";

std::vector<std::shared_ptr<MVPlaylist>> copies(const std::vector<std::shared_ptr<MVPlaylist>>& playlists)
{
    std::vector<std::shared_ptr<MVPlaylist>> result;
    for (const auto& playlist : playlists) {
        result.push_back(std::make_shared<MVPlaylist>(*playlist));
    }
    return result;
}

} // namespace

TEST(MVPlaylistFolderSyncFolderMovedDuringSync, TheFolderIsNeverMadeAgainUnderItsOldNameAndThePlaylistFollowsIt)
{
    enum class Moment { BeforeItsManifestIsRead, WhileItsFilesAreListed };
    enum class Mover { TheWindow, AFileManager };
    struct Case {
        const char* name;
        bool managed; // the folder is a playlist's already, or new in the root
        Moment moment;
        Mover mover;
    };
    const Case cases[] = {
        {"a playlist's folder, renamed by the window before its manifest is read", true,
            Moment::BeforeItsManifestIsRead, Mover::TheWindow},
        {"a playlist's folder, renamed by the window while its files are listed", true, Moment::WhileItsFilesAreListed,
            Mover::TheWindow},
        {"a playlist's folder, renamed in a file manager before its manifest is read", true,
            Moment::BeforeItsManifestIsRead, Mover::AFileManager},
        {"a playlist's folder, renamed in a file manager while its files are listed", true,
            Moment::WhileItsFilesAreListed, Mover::AFileManager},
        {"a new folder, renamed in a file manager before the sync looks into it", false,
            Moment::BeforeItsManifestIsRead, Mover::AFileManager},
        {"a new folder, renamed in a file manager while the sync takes its files in", false,
            Moment::WhileItsFilesAreListed, Mover::AFileManager},
    };
    // The process keeps the root it first resolves: each case empties it. A failed assertion
    // ends that case alone.
    ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR",
        (MVTest::makeTemporaryDirectory("folder-sync-moved") / "Playlists").c_str(), 1);
    const fs::path root = MVManagedPlaylistsDirectoryURL().path();
    const auto run = [&root](const Case& testCase) {
        fs::remove_all(root);
        const auto controller = std::make_shared<MVManagedLibraryController>();
        const auto service = MVPlaylistFolderSyncService::create(controller);
        fs::create_directories(root / kOldName);
        MVTest::writeWavFile(root / kOldName / "one.wav", std::vector<float>(400, 0.25f), 1, 8000, false);
        MVTest::writeWavFile(root / kOldName / "two.wav", std::vector<float>(800, 0.25f), 1, 8000, false);
        // The window's playlists; each sync works on copies of them, as the window's does.
        std::vector<std::shared_ptr<MVPlaylist>> live;
        if (testCase.managed) {
            service->synchronizePlaylists(live);
            service->synchronizePlaylists(live);
            ASSERT_EQ(live.size(), 1u);
            ASSERT_TRUE(live[0]->isManaged());
            ASSERT_EQ(live[0]->items().size(), 2u);
        }

        bool moved = false;
        const auto move = [&] {
            if (moved) {
                return;
            }
            moved = true;
            if (testCase.mover == Mover::TheWindow) {
                MVError error;
                const std::optional<MVURL> folder
                    = controller->renameManagedFolderForPlaylist(*live[0], kNewName, &error);
                ASSERT_TRUE(folder) << error.localizedDescription;
                // As the window does: the playlist takes the new name and folder, its copies move.
                std::vector<MVPlaylistItemPtr> items;
                for (const MVPlaylistItemPtr& item : live[0]->items()) {
                    items.push_back(item->itemByApplyingEditor([&](MVPlaylistItemEditor& editor) {
                        editor.managedURL
                            = folder->URLByAppendingPathComponent(item->managedURL()->lastPathComponent(), false);
                    }));
                }
                live[0]->setName(kNewName);
                live[0]->setManagedFolderURL(folder);
                live[0]->setItems(items);
            } else {
                fs::rename(root / kOldName, root / kNewName);
            }
        };
        if (testCase.moment == Moment::BeforeItsManifestIsRead) {
            service->setRootListedObserverForTesting(move);
        } else {
            service->setFolderObserverForTesting([&](const MVURL&) { move(); });
        }
        std::vector<std::shared_ptr<MVPlaylist>> taken = copies(live);
        MVError error;
        service->synchronizePlaylists(taken, &error, Scope::all());
        service->setRootListedObserverForTesting(nullptr);
        service->setFolderObserverForTesting(nullptr);
        ASSERT_TRUE(moved);
        EXPECT_TRUE(error.domain.empty()) << error.localizedDescription;
        EXPECT_FALSE(fs::exists(root / kOldName)) << "made again under its old name";

        // The window drops a result about a playlist it renamed meanwhile and syncs again; with
        // no change of its own, the result lands.
        std::vector<std::shared_ptr<MVPlaylist>> landed = testCase.mover == Mover::TheWindow ? live : taken;
        service->synchronizePlaylists(landed, &error, Scope::root());
        ASSERT_EQ(landed.size(), 1u);
        const MVPlaylist& playlist = *landed[0];
        EXPECT_EQ(playlist.name(), kNewName);
        EXPECT_TRUE(playlist.isManaged());
        ASSERT_TRUE(playlist.managedFolderURL());
        std::error_code same;
        EXPECT_TRUE(fs::equivalent(playlist.managedFolderURL()->path(), root / kNewName, same))
            << playlist.managedFolderURL()->path();
        ASSERT_EQ(playlist.items().size(), 2u);
        for (const MVPlaylistItemPtr& item : playlist.items()) {
            ASSERT_TRUE(item->managedURL());
            EXPECT_EQ(fs::path(item->managedURL()->path()).parent_path(), root / kNewName);
        }
        EXPECT_FALSE(fs::exists(root / kOldName));
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        run(testCase);
    }
    ::unsetenv("MORVANE_MANAGED_PLAYLISTS_DIR");
}

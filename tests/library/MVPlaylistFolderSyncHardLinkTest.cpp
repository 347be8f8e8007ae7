// Files of a managed folder that share one inode (hard links) or one signature (copies): each
// file keeps its own item across syncs, and the playlist never grows by itself.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "library/MVPlaylistFolderSyncService.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVProcessManagedRoot.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;
using namespace MVTest;

namespace {

struct LinkFixture {
    fs::path base = makeTemporaryDirectory("folder-links");
    fs::path root = MVTest::processManagedPlaylistsRoot(base / "Playlists");
    fs::path folder = root / "Links";
    std::shared_ptr<MVPlaylistFolderSyncService> service;
    std::vector<std::shared_ptr<MVPlaylist>> playlists;

    LinkFixture()
    {
        ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR", root.c_str(), 1);
        service = MVPlaylistFolderSyncService::create(std::make_shared<MVManagedLibraryController>());
    }
    void wav(const fs::path& path, int samples)
    {
        fs::create_directories(path.parent_path());
        writeWavFile(path, std::vector<float>(static_cast<size_t>(samples) * 2, 0.25f), 2, 8000, false);
    }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> names;
        for (const auto& item : playlists.at(0)->items()) {
            names.push_back(fs::path(item->managedURL()->path()).filename().string());
        }
        return names;
    }
};

} // namespace

TEST(MVPlaylistFolderSyncHardLinks, EachLinkKeepsOneItemAndTheListDoesNotGrow)
{
    LinkFixture f;
    f.wav(f.folder / "a.wav", 800);
    fs::create_hard_link(f.folder / "a.wav", f.folder / "b.wav");
    fs::create_hard_link(f.folder / "a.wav", f.folder / "c.wav");
    f.wav(f.folder / "other.wav", 1600);
    f.service->synchronizePlaylists(f.playlists, nullptr);
    ASSERT_EQ(f.playlists.size(), 1u);
    EXPECT_EQ(f.paths(), (std::vector<std::string>{"a.wav", "b.wav", "c.wav", "other.wav"}));

    // A note on one link stays on that link alone.
    auto items = f.playlists[0]->items();
    items[1] = items[1]->itemByApplyingEditor([](MVPlaylistItemEditor& editor) { editor.trackNote = "the b take"; });
    f.playlists[0]->setItems(items);

    // Files added one at a time (named to sort last), a sync after each (as the folder watch does).
    std::vector<std::string> expected = f.paths();
    for (int added = 0; added < 3; ++added) {
        const std::string name = "z-new-" + std::to_string(added) + ".wav";
        f.wav(f.folder / name, 400 + added);
        expected.push_back(name);
        f.service->synchronizePlaylists(f.playlists, nullptr);
        EXPECT_EQ(f.paths(), expected) << "after adding " << name;
    }
    // A sync with nothing changed leaves the items as they are.
    const auto before = f.playlists[0]->items();
    EXPECT_FALSE(f.service->synchronizePlaylists(f.playlists, nullptr).hasChanges());
    EXPECT_EQ(f.playlists[0]->items().size(), before.size());
    ASSERT_GE(f.playlists[0]->items().size(), 3u);
    EXPECT_EQ(f.playlists[0]->items()[1]->trackNote(), std::optional<std::string>("the b take"));
    EXPECT_FALSE(f.playlists[0]->items()[0]->trackNote().has_value());
    EXPECT_FALSE(f.playlists[0]->items()[2]->trackNote().has_value());
}

TEST(MVPlaylistFolderSyncHardLinks, ALinkRemovedOrRenamedTakesOnlyItsOwnItem)
{
    LinkFixture f;
    f.wav(f.folder / "a.wav", 800);
    fs::create_hard_link(f.folder / "a.wav", f.folder / "b.wav");
    f.service->synchronizePlaylists(f.playlists, nullptr);
    ASSERT_EQ(f.playlists.size(), 1u);
    auto items = f.playlists[0]->items();
    ASSERT_EQ(items.size(), 2u);
    items[1] = items[1]->itemByApplyingEditor([](MVPlaylistItemEditor& editor) { editor.trackNote = "b"; });
    f.playlists[0]->setItems(items);

    // b renamed to z (same inode as a): z keeps b's item, a keeps its own.
    fs::rename(f.folder / "b.wav", f.folder / "z.wav");
    f.service->synchronizePlaylists(f.playlists, nullptr);
    EXPECT_EQ(f.paths(), (std::vector<std::string>{"a.wav", "z.wav"}));
    EXPECT_EQ(f.playlists[0]->items()[1]->trackNote(), std::optional<std::string>("b"));
    EXPECT_FALSE(f.playlists[0]->items()[0]->trackNote().has_value());

    // z removed: one item left, a's own.
    fs::remove(f.folder / "z.wav");
    f.service->synchronizePlaylists(f.playlists, nullptr);
    EXPECT_EQ(f.paths(), std::vector<std::string>{"a.wav"});
    EXPECT_FALSE(f.playlists[0]->items()[0]->trackNote().has_value());
}

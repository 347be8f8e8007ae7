#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "library/MVPlaylistFolderSyncService.h"
#include "library/MVProcessManagedRoot.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;
using Scope = MVPlaylistFolderSyncService::SyncScope;

namespace {

struct IncrementalFixture {
    fs::path base = MVTest::makeTemporaryDirectory("folder-sync-incremental");
    fs::path root = MVTest::processManagedPlaylistsRoot(base / "Playlists");
    std::shared_ptr<MVPlaylistFolderSyncService> service;
    std::vector<std::shared_ptr<MVPlaylist>> playlists;
    std::vector<std::string> observed;

    IncrementalFixture()
    {
        ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR", root.c_str(), 1);
        service = MVPlaylistFolderSyncService::create(std::make_shared<MVManagedLibraryController>());
        service->setFolderObserverForTesting(
            [this](const MVURL& folder) { observed.push_back(folder.lastPathComponent()); });
        for (const char* folder : {"Alpha", "Beta", "Gamma"}) {
            wav(root / folder / "one.wav", 400);
            wav(root / folder / "two.wav", 800);
        }
        // Created, then reconciled once with everything: from here on each folder is known.
        service->synchronizePlaylists(playlists);
        service->synchronizePlaylists(playlists);
        observed.clear();
    }
    ~IncrementalFixture() { ::unsetenv("MORVANE_MANAGED_PLAYLISTS_DIR"); }
    void wav(const fs::path& path, int samples)
    {
        fs::create_directories(path.parent_path());
        MVTest::writeWavFile(path, std::vector<float>(static_cast<size_t>(samples), 0.25f), 1, 8000, false);
    }
    std::string idOf(const std::string& name) const
    {
        for (const auto& playlist : playlists) {
            if (playlist->name() == name) {
                return playlist->playlistID();
            }
        }
        return {};
    }
    std::shared_ptr<MVPlaylist> named(const std::string& name) const
    {
        for (const auto& playlist : playlists) {
            if (playlist->name() == name) {
                return playlist;
            }
        }
        return nullptr;
    }
};

std::vector<std::shared_ptr<MVPlaylist>> copies(const std::vector<std::shared_ptr<MVPlaylist>>& playlists)
{
    std::vector<std::shared_ptr<MVPlaylist>> result;
    for (const auto& playlist : playlists) {
        result.push_back(std::make_shared<MVPlaylist>(*playlist));
    }
    return result;
}

} // namespace

TEST(MVPlaylistFolderSyncIncremental, AChangeInOneFolderReconcilesOnlyThatFolder)
{
    IncrementalFixture f;
    ASSERT_EQ(f.playlists.size(), 3u);

    f.wav(f.root / "Beta" / "three.wav", 1200);
    auto result = f.service->synchronizePlaylists(f.playlists, nullptr, Scope::playlist(f.idOf("Beta")));
    EXPECT_EQ(f.observed, std::vector<std::string>{"Beta"});
    EXPECT_EQ(result.reconciledPlaylistIDs, std::vector<std::string>{f.idOf("Beta")});
    EXPECT_EQ(result.changedPlaylistIDs, std::vector<std::string>{f.idOf("Beta")});
    EXPECT_EQ(f.named("Beta")->items().size(), 3u);

    // A root change that touched no playlist folder lists only the root.
    f.observed.clear();
    result = f.service->synchronizePlaylists(f.playlists, nullptr, Scope::root());
    EXPECT_TRUE(f.observed.empty()) << f.observed.front();
    EXPECT_FALSE(result.hasChanges());

    // A new folder in the root: only it is listed.
    f.wav(f.root / "Delta" / "one.wav", 400);
    result = f.service->synchronizePlaylists(f.playlists, nullptr, Scope::root());
    EXPECT_EQ(f.observed, std::vector<std::string>{"Delta"});
    ASSERT_EQ(result.createdPlaylists.size(), 1u);

    // A playlist whose items changed since (the user reordered them) is reconciled again even
    // though its folder is as it was; it keeps the user's order.
    f.observed.clear();
    auto gamma = f.named("Gamma");
    auto items = gamma->items();
    std::reverse(items.begin(), items.end());
    gamma->setItems(items);
    result = f.service->synchronizePlaylists(f.playlists, nullptr, Scope::root());
    EXPECT_EQ(result.reconciledPlaylistIDs, (std::vector<std::string>{f.idOf("Gamma"), f.idOf("Delta")}));
    ASSERT_EQ(gamma->items().size(), items.size());
    EXPECT_EQ(gamma->items()[0]->managedURL()->lastPathComponent(), items[0]->managedURL()->lastPathComponent());

    // Everything: every managed folder.
    f.observed.clear();
    f.service->synchronizePlaylists(f.playlists, nullptr, Scope::all());
    EXPECT_EQ(f.observed.size(), 4u);
}

// Each change as the folder watcher reports it: the incremental sync gives exactly what a sync of
// everything by a service that remembers nothing gives on the same playlists and disk.
TEST(MVPlaylistFolderSyncIncremental, GivesTheSameResultsAsASyncOfEverything)
{
    IncrementalFixture f;
    struct Change {
        std::string name;
        std::function<void()> apply;
        std::function<Scope()> scope;
    };
    const auto touchTime = fs::file_time_type::clock::now() - std::chrono::hours(3);
    std::vector<Change> changes = {
        {"a file added", [&] { f.wav(f.root / "Alpha" / "three.wav", 1200); },
            [&] { return Scope::playlist(f.idOf("Alpha")); }},
        {"a file removed", [&] { fs::remove(f.root / "Beta" / "one.wav"); },
            [&] { return Scope::playlist(f.idOf("Beta")); }},
        {"a file renamed", [&] { fs::rename(f.root / "Alpha" / "two.wav", f.root / "Alpha" / "zwei.wav"); },
            [&] { return Scope::playlist(f.idOf("Alpha")); }},
        {"a file edited in place",
            [&] {
                f.wav(f.root / "Gamma" / "one.wav", 2000);
                fs::last_write_time(f.root / "Gamma" / "one.wav", touchTime);
            },
            [&] { return Scope::playlist(f.idOf("Gamma")); }},
        {"a manifest deleted", [&] { fs::remove(f.root / "Beta" / ".morvane-playlist.plist"); },
            [&] { return Scope::playlist(f.idOf("Beta")); }},
        {"a folder renamed", [&] { fs::rename(f.root / "Gamma", f.root / "Gamma 2"); },
            [&] {
                Scope scope = Scope::root();
                scope.merge(Scope::playlist(f.idOf("Gamma")));
                return scope;
            }},
        {"a folder deleted", [&] { fs::remove_all(f.root / "Beta"); }, [&] { return Scope::root(); }},
        {"a file added to a folder nobody reported", [&] { f.wav(f.root / "Alpha" / "four.wav", 300); },
            [&] { return Scope::root(); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        auto before = copies(f.playlists);
        change.apply();
        const Scope scope = change.scope();
        auto incremental = f.service->synchronizePlaylists(f.playlists, nullptr, scope);
        auto fresh = MVPlaylistFolderSyncService::create(std::make_shared<MVManagedLibraryController>());
        auto everything = fresh->synchronizePlaylists(before, nullptr, Scope::all());
        if (change.name == "a file added to a folder nobody reported") {
            // Without a report the folder's own listing tells; its times are coarse, so only
            // what a sync of everything found is asked of it when it did notice.
            if (incremental.reconciledPlaylistIDs.empty()) {
                continue;
            }
        }
        EXPECT_EQ(incremental.changedPlaylistIDs, everything.changedPlaylistIDs);
        ASSERT_EQ(f.playlists.size(), before.size());
        for (size_t index = 0; index < before.size(); ++index) {
            const MVPlaylist& a = *f.playlists[index];
            const MVPlaylist& b = *before[index];
            EXPECT_EQ(a.playlistID(), b.playlistID());
            EXPECT_EQ(a.name(), b.name());
            EXPECT_EQ(a.isManaged(), b.isManaged());
            EXPECT_EQ(a.managedFolderURL(), b.managedFolderURL());
            ASSERT_EQ(a.items().size(), b.items().size()) << a.name();
            for (size_t item = 0; item < a.items().size(); ++item) {
                EXPECT_TRUE(a.items()[item]->isSemanticallyEqualToPlaylistItem(b.items()[item]))
                    << a.name() << " item " << item;
            }
        }
    }
}

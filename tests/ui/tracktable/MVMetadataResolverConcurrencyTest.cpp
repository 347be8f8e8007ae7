// Metadata resolution under the thread sanitizer: probes and merged items built on the metadata
// queue while the interface thread keeps asking for more (requests joining resolutions that are
// already running), a large sorted playlist re-sorted in the background while merges land, a
// refresh scan beside it, and a shutdown with all of it still under way.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../MVUITestApplication.h"
#include "foundation/MVLocalization.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVMetadataResolver.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "tracklist/MVTrackTableTestHost.h"
#include "tracklist/MVTrackTableTestItems.h"
#include "ui/tracktable/MVTrackTableModel.h"
#include "ui/tracktable/MVWorkingSetMetadataResolverHost.h"

namespace {

constexpr size_t kFiles = 60;

// File f lasts kFiles - f seconds: the merged playlist sorts the other way round.
std::shared_ptr<const MVFFmpegAudioFileInfo> probedFile(size_t file)
{
    return std::make_shared<MVFFmpegAudioFileInfo>(double(kFiles - file), 2, std::vector<std::string>{}, 48000, 16, 1,
        1536000, "T" + std::to_string(file), std::string("Artist"), 0, "pcm_s16le", "wav", "WAV / WAVE", "WAV",
        std::nullopt, std::nullopt, std::nullopt, nullptr, false);
}

struct Fixture : MVTest::UITestApplicationFirst {
    MVTrackTableTest::Host host;
    MVPlaylistWorkingSet set{host};
    std::shared_ptr<MVTrackResolvedFileCache> files
        = MVTrackResolvedFileCache::create([](const MVPlaylistItem& entry) { return entry.originalURL(); });
    MVTrackTableModel model{set, files};
    std::atomic<bool> terminating{false};
    std::atomic<int> saves{0};
    std::unique_ptr<MVWorkingSetMetadataResolverHost> resolverHost;
    MVMetadataResolverPtr resolver;
    MVPlaylistPtr playlist;
    std::vector<MVPlaylistItemPtr> items;

    explicit Fixture(size_t count)
    {
        host.workingSet = &set;
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        for (size_t index = 0; index < count; ++index) {
            items.push_back(MVTrackTableTest::item("/m/f" + std::to_string(index % kFiles) + ".wav",
                [](MVPlaylistItemFields& fields) { fields.playable = false; }));
        }
        playlist = std::make_shared<MVPlaylist>("big", "Big", false, 0, items);
        set.loadPlaylists({playlist}, std::nullopt);
        host.shownPlaylistIndex = set.indexOfPlaylistWithIdentifier("big");
        set.sortState().setColumnIdentifier(MVTrackDurationColumnIdentifier, 1, playlist.get());
        model.reloadForSelectedPlaylist();
        // What asks for a save after a merge pass.
        set.addChangeObserver([this](const MVPlaylistChange& change) {
            saves += change.kind == MVPlaylistChangeKind::ItemsMerged ? 1 : 0;
        });
        MVWorkingSetMetadataResolverHooks hooks;
        hooks.preparingForTermination = [this] { return terminating.load(); };
        resolverHost = std::make_unique<MVWorkingSetMetadataResolverHost>(set, &model, hooks);
        MVMetadataResolverConfiguration configuration;
        configuration.prober = [](const MVURL& url) -> MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            const std::string name = url.lastPathComponent();
            return probedFile(size_t(std::stoul(name.substr(1, name.size() - 5))));
        };
        configuration.tempoLookup = [](auto&&...) { return std::optional<MVStoredTempoResult>(); };
        resolver = MVMetadataResolver::create(
            *resolverHost, MVDispatchQueue::createSerial("com.morvane.player.playlists.metadata"), configuration);
    }
    ~Fixture()
    {
        resolver->shutdown();
        EXPECT_TRUE(MVTest::settleQueues());
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }
    // Requests a slice per main-queue turn, as an intake does; later slices name files whose
    // probes run already or have finished.
    void requestAll()
    {
        for (size_t index = 0; index < items.size(); ++index) {
            resolver->enqueueMetadataResolutionForFileURL(
                items[index]->originalURL(), items[index], "big", int64_t(index), true);
            if (index % 300 == 299) {
                MVDrainMainQueue();
            }
        }
    }
    bool sortedAndMerged() const
    {
        const auto& rows = set.visibleTrackItems();
        for (size_t row = 0; row < rows.size(); ++row) {
            if (!rows[row]->isPlayable() || (row > 0 && rows[row - 1]->duration() > rows[row]->duration())) {
                return false;
            }
        }
        return rows.size() == items.size();
    }
};

} // namespace

TEST(MVMetadataResolverConcurrency, MergesLandWhileALargeSortedPlaylistIsReSortedInTheBackground)
{
    Fixture f(MVWorkingSetMetadataResolverHost::kBackgroundResortThreshold + 1000);
    f.requestAll();
    f.resolver->refreshStoredMetadataForAllPlaylists();
    ASSERT_TRUE(MVRunMainQueueUntil(
        [&] {
            return f.resolver->activeKeyCount() == 0 && f.resolver->pendingRequestCount() == 0 && f.sortedAndMerged();
        },
        60));
    EXPECT_GT(f.resolverHost->backgroundResortCount(), 0u);
    // The rows are the playlist's items, each merged once.
    std::vector<MVPlaylistItemPtr> rows = f.set.visibleTrackItems();
    std::vector<MVPlaylistItemPtr> items = f.playlist->items();
    std::sort(rows.begin(), rows.end());
    std::sort(items.begin(), items.end());
    EXPECT_EQ(rows, items);
    EXPECT_GT(f.saves.load(), 0);
}

TEST(MVMetadataResolverConcurrency, AShutdownWithProbesAndSortsUnderWayMergesNothingMore)
{
    Fixture f(MVWorkingSetMetadataResolverHost::kBackgroundResortThreshold + 1000);
    f.requestAll();
    // Let some results land and a background sort begin, then end everything.
    MVRunMainQueueUntil([&] { return f.resolver->mergePassCount() > 0; }, 10);
    f.terminating = true;
    f.resolver->shutdown();
    const std::vector<MVPlaylistItemPtr> frozen = f.playlist->items();
    const std::vector<MVPlaylistItemPtr> rows = f.set.visibleTrackItems();
    const int saves = f.saves.load();
    ASSERT_TRUE(MVTest::settleQueues());
    EXPECT_EQ(f.playlist->items(), frozen);
    EXPECT_EQ(f.set.visibleTrackItems(), rows);
    EXPECT_EQ(f.saves.load(), saves);
    EXPECT_EQ(f.resolver->activeKeyCount(), 0u);
}

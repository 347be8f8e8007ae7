// The track table's background work under the thread sanitizer: files resolved on the cache's
// queue while the interface thread reads and empties the cache, and sort keys built on several
// threads.

#include <gtest/gtest.h>

#include "platform/MVDispatch.h"
#include "tracklist/MVTrackSorting.h"
#include "tracklist/MVTrackTableTestItems.h"
#include "ui/tracktable/MVTrackResolvedFileCache.h"

using MVTrackTableTest::titled;

TEST(MVTrackTableConcurrency, FilesResolveInTheBackgroundWhileTheInterfaceReadsAndEmptiesTheCache)
{
    std::vector<MVPlaylistItemPtr> items;
    for (int index = 0; index < 2000; ++index) {
        items.push_back(titled("t" + std::to_string(index)));
    }
    const auto cache = MVTrackResolvedFileCache::create([](const MVPlaylistItem& item) {
        return std::optional<MVURL>(MVURL::fileURLWithPath("/moved/" + item.originalURL()->lastPathComponent()));
    });
    // The connection names no context object, so the lambda runs on whichever thread emits the
    // signal. The counter is plain and unlocked, which relies on that being the interface thread.
    size_t landed = 0;
    QObject::connect(cache.get(), &MVTrackResolvedFileCache::itemsResolved,
        [&](const std::vector<MVPlaylistItemPtr>& moved) { landed += moved.size(); });
    for (int round = 0; round < 3; ++round) {
        for (const auto& item : items) {
            cache->fileURLForItem(item);
            cache->knownFileURLForItem(*item);
        }
        // The cache is emptied in the middle round, so the last round has to ask for the items
        // again before the checks after the loop can find them.
        if (round == 1) {
            cache->removeAll();
        }
        MVRunMainQueueUntil([&] { return cache->pendingCount() == 0 && cache->hasResolvedItem(*items.back()); }, 10);
    }
    EXPECT_TRUE(cache->hasResolvedItem(*items.front()));
    EXPECT_EQ(cache->knownFileURLForItem(*items.front())->path(), "/moved/t0.wav");
    // A lower bound, because an item resolved again after the emptying is counted twice.
    EXPECT_GE(landed, items.size());
}

TEST(MVTrackTableConcurrency, SortKeysBuiltOnSeveralThreadsGiveOneOrder)
{
    std::vector<MVPlaylistItemPtr> items;
    for (int index = 0; index < 40000; ++index) {
        // 104729 mod 9973 is 4999, so index 1 gives "Track 4999", and index 9974 gives it again.
        // The 40000 items share 9973 titles, so ties must also come out in one order. The cast is
        // needed because 39999 * 104729 exceeds 32 bits.
        items.push_back(titled("Track " + std::to_string((int64_t(index) * 104729) % 9973)));
    }
    EXPECT_EQ(MVSortedTrackItems(items, "track-name", MVTrackSortDirectionDescending, {}, 4),
        MVSortedTrackItems(items, "track-name", MVTrackSortDirectionDescending, {}, 1));
}

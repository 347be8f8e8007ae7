#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "MVTrackTableTestHost.h"
#include "MVTrackTableTestItems.h"
#include "library/MVPlaylistItemEditor.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"

using MVTrackTableTest::titled;

namespace {

MVPlaylistItemPtr retitled(const MVPlaylistItemPtr& item, const std::string& title)
{
    return item->itemByApplyingEditor([&](MVPlaylistItemEditor& editor) { editor.title = title; });
}

// Playlist A (t0 … t5) and B (x) behind the Temporary playlist, with a session over them.
struct Scene {
    MVTrackTableTest::Host host;
    MVPlaylistWorkingSet set{host};
    MVPlaybackSession session{set};
    MVPlaylistPtr a;
    MVPlaylistPtr b;

    Scene()
    {
        host.workingSet = &set;
        set.loadPlaylists({}, std::nullopt);
        a = std::make_shared<MVPlaylist>("A", "A", false, 0,
            std::vector{titled("t0"), titled("t1"), titled("t2"), titled("t3"), titled("t4"), titled("t5")});
        b = std::make_shared<MVPlaylist>("B", "B", false, 0, std::vector{titled("x")});
        set.insertPlaylist(a, 1);
        set.insertPlaylist(b, 2);
    }
    MVPlaylistItemPtr at(int64_t index) const { return a->items()[size_t(index)]; }
    std::string titleAt(int64_t index) const { return index == MVNotFound ? "-" : *at(index)->title(); }
};

struct MVPlaybackSessionTest : ::testing::Test, Scene { };

} // namespace

// Each change of the list leaves the playing, the queued and the pending track on their items:
// the positions read afterwards name the same tracks (or their in-place replacements).
TEST_F(MVPlaybackSessionTest, PositionsFollowTheirItemsThroughEveryChange)
{
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
        int64_t playlist; // where playlist A stands afterwards
        std::string playing, queued;
    };
    const std::vector<Case> cases = {
        {"rows above removed",
            [](auto& f) {
                f.set.removeItems(*f.a, {0, 1});
            },
            1, "t2", "t4"},
        {"dragged below", [](auto& f) { f.set.moveItems(*f.a, {2}, 6); }, 1, "t2", "t4"},
        {"dragged above", [](auto& f) { f.set.moveItems(*f.a, {4}, 0); }, 1, "t2", "t4"},
        {"reordered wholesale",
            [](auto& f) {
                std::vector<MVPlaylistItemPtr> items = f.a->items();
                std::reverse(items.begin(), items.end());
                f.set.setItems(*f.a, items);
            },
            1, "t2", "t4"},
        {"replaced in place",
            [](auto& f) {
                f.set.replaceItems(*f.a, {{2, retitled(f.at(2), "t2'")}, {4, retitled(f.at(4), "t4'")}});
            },
            1, "t2'", "t4'"},
        {"merged by the resolver",
            [](auto& f) {
                const MVPlaylistItemPtr before = f.at(2);
                const MVPlaylistItemPtr merged = retitled(before, "t2+");
                f.a->replaceItemAtIndex(2, merged);
                f.set.recordTrackItemReplacement(before, merged);
                f.set.didMergeItems({{f.a.get(), MVIndexSet{2}}});
            },
            1, "t2+", "t4"},
        {"renamed and moved",
            [](auto& f) {
                f.set.renamePlaylist(*f.a, "Renamed");
                f.set.movePlaylists({1}, 3);
            },
            2, "t2", "t4"},
        {"a row inserted above", [](auto& f) { f.set.insertItems(*f.a, 0, {titled("new")}); }, 1, "t2", "t4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene f;
        f.session.play(f.at(2), "A");
        f.session.queue(f.at(4), "A");
        f.session.setPendingImmediate(f.at(4), "A");
        c.change(f);
        EXPECT_EQ(f.session.playingPlaylistIndex(), c.playlist);
        EXPECT_EQ(f.session.queuedPlaylistIndex(), c.playlist);
        EXPECT_EQ(f.titleAt(f.session.playingTrackIndex()), c.playing);
        EXPECT_EQ(f.titleAt(f.session.queuedTrackIndex()), c.queued);
        EXPECT_EQ(f.titleAt(f.session.pendingImmediateTrackIndex()), c.queued);
        EXPECT_EQ(f.session.playingItem(), f.at(f.session.playingTrackIndex()));
        EXPECT_EQ(f.session.detachedItem(), nullptr);
    }
}

TEST_F(MVPlaybackSessionTest, ARemovedPlayingItemPlaysOnDetachedWhereItsRowWas)
{
    const MVPlaylistItemPtr playing = at(3);
    session.play(playing, "A");
    set.removeItems(*a, {1, 3});
    EXPECT_EQ(session.detachedItem(), playing);
    EXPECT_EQ(session.playingItem(), playing);
    EXPECT_EQ(session.playingPlaylistIndex(), 1);
    EXPECT_EQ(session.playingTrackIndex(), 2); // t4 stands there now
    // The position follows rows removed above it, and stays for rows below.
    set.removeItems(*a, {0, 3});
    EXPECT_EQ(session.playingTrackIndex(), 1);
    // Playing another track attaches again.
    session.play(at(0), "A");
    EXPECT_EQ(session.detachedItem(), nullptr);
    EXPECT_EQ(session.playingTrackIndex(), 0);
}

// The queue empties when its track leaves: removed, split into channels, or its playlist removed.
// A run replaced one for one hands the queue to the new item, which has not been opened yet.
TEST_F(MVPlaybackSessionTest, TheQueueLetsGoOfTracksThatLeave)
{
    session.queue(at(1), "A");
    set.removeItems(*a, {1});
    EXPECT_EQ(session.queuedItem(), nullptr);
    EXPECT_EQ(session.queuedPlaylistIndex(), MVNotFound);

    session.queue(at(1), "A");
    set.replaceItemRange(*a, 1, 1, {titled("c1"), titled("c2")});
    EXPECT_EQ(session.queuedTrackIndex(), MVNotFound);

    session.queue(at(3), "A");
    const MVPlaylistItemPtr collapsed = titled("whole");
    set.replaceItemRange(*a, 3, 1, {collapsed});
    EXPECT_EQ(session.queuedItem(), collapsed);
    EXPECT_EQ(session.queuedTrackIndex(), 3);

    session.queue(b->items()[0], "B");
    set.removePlaylists({2});
    EXPECT_EQ(session.queuedItem(), nullptr);
}

TEST_F(MVPlaybackSessionTest, TakingTheQueueAnswersItsPlaceOnceAndNothingForAGoneTrack)
{
    EXPECT_EQ(session.takeQueued(), std::nullopt);
    session.queue(at(5), "A");
    set.moveItems(*a, {5}, 0);
    EXPECT_EQ(session.takeQueued(), std::make_pair(int64_t(1), int64_t(0)));
    EXPECT_EQ(session.takeQueued(), std::nullopt);
    // A track that stands nowhere (never in the playlist) is not played.
    session.queue(titled("elsewhere"), "A");
    EXPECT_EQ(session.takeQueued(), std::nullopt);
    EXPECT_EQ(session.queuedItem(), nullptr);
}

TEST_F(MVPlaybackSessionTest, AnItemWithoutAListPlaysDetachedAtNoPosition)
{
    const MVPlaylistItemPtr tone = titled("tone");
    session.playDetached(tone, std::string(), MVNotFound);
    EXPECT_EQ(session.playingItem(), tone);
    EXPECT_EQ(session.playingPlaylistIndex(), MVNotFound);
    EXPECT_EQ(session.playingTrackIndex(), MVNotFound);
    set.removeItems(*a, {0});
    EXPECT_EQ(session.playingItem(), tone);
    session.clearPlaying();
    EXPECT_EQ(session.playingItem(), nullptr);
    EXPECT_EQ(session.playingPlaylistIndex(), MVNotFound);
}

// Whoever draws what plays hears of each change of the playing item once, and of nothing else.
TEST_F(MVPlaybackSessionTest, ObserversHearWhenThePlayingItemChanges)
{
    std::vector<MVPlaylistItemPtr> heard;
    MVPlaylistChangeSubscription observation
        = session.observePlaying([this, &heard] { heard.push_back(session.playingItem()); });
    session.play(at(1), "A");
    session.play(at(1), "A");
    session.queue(at(2), "A");
    session.playDetached(at(3), "A", 3);
    // Following the list is not telling: the row's removal is the working set's change.
    set.removeItems(*a, {0});
    session.clearPlaying();
    session.clearPlaying();
    const auto t3 = a->items()[2];
    EXPECT_EQ(heard, (std::vector<MVPlaylistItemPtr>{a->items()[0], t3, nullptr}));
    observation.reset();
    session.play(at(0), "A");
    EXPECT_EQ(heard.size(), 3u);
}

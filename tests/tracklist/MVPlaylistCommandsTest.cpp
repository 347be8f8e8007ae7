// The playlist and track commands on a working set and a playback session, without a window:
// each command is told to the observers as one batch, and what plays from what it removes stops.

#include <gtest/gtest.h>

#include "MVTrackTableTestHost.h"
#include "MVTrackTableTestItems.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistCommands.h"
#include "tracklist/MVPlaylistWorkingSet.h"

using MVTrackTableTest::titled;

namespace {

// Sets up the Temporary playlist at index 0, A with three tracks at 1 and B with one at 2. The
// members build on one another in the order declared: the set on the host, the session on the set,
// the commands on both. They are destroyed the other way round.
struct MVPlaylistCommandsTest : ::testing::Test {
    MVTrackTableTest::Host host;
    MVPlaylistWorkingSet set{host};
    MVPlaybackSession session{set};
    // Counts the calls of the stop callback. The callback does nothing else, so a playing item
    // that is gone afterwards was not cleared by it.
    int stops = 0;
    MVPlaylistCommands commands{set, session, [this] { ++stops; }};
    std::vector<MVPlaylistChange> told;
    // Declared after the list it fills, so it is destroyed first and nothing is told into a list
    // that is gone.
    MVPlaylistChangeSubscription subscription;
    MVPlaylistPtr a;
    MVPlaylistPtr b;

    MVPlaylistCommandsTest()
    {
        host.workingSet = &set;
        set.loadPlaylists({}, std::nullopt);
        a = std::make_shared<MVPlaylist>("A", "A", false, 0, std::vector{titled("t0"), titled("t1"), titled("t2")});
        b = std::make_shared<MVPlaylist>("B", "B", false, 0, std::vector{titled("x")});
        set.insertPlaylist(a, 1);
        set.insertPlaylist(b, 2);
        // Subscribed last, so the two insertions above are not in the list.
        subscription = set.subscribe([this](const MVPlaylistChange& change) { told.push_back(change); });
    }
};

} // namespace

TEST_F(MVPlaylistCommandsTest, RemovingThePlayingTrackStopsItAndOthersPlayOn)
{
    session.play(a->items()[1], "A");
    ASSERT_TRUE(commands.removeTracks(*a, {0}));
    EXPECT_EQ(stops, 0);
    // "t1" was at 1 and is at 0 now that "t0" is gone: the session follows the item, not its old
    // position.
    EXPECT_EQ(session.playingTrackIndex(), 0);

    // What remains is "t1" and "t2", so these indexes include the playing track.
    ASSERT_TRUE(commands.removeTracks(*a, {0, 1}));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(session.playingItem(), nullptr);
    EXPECT_TRUE(a->items().empty());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].kind, MVPlaylistChangeKind::ItemsRemoved);
    EXPECT_FALSE(commands.removeTracks(*a, {0})) << "nothing left to remove";
}

TEST_F(MVPlaylistCommandsTest, DeletingPlaylistsStopsWhatPlaysFromThemAndKeepsTheTemporaryOne)
{
    session.play(b->items()[0], "B");
    // Returns the identifiers of the playlists really deleted. B plays on, since only A goes.
    EXPECT_EQ(commands.deletePlaylists({1}), std::set<std::string>{"A"});
    EXPECT_EQ(stops, 0);
    // With A gone, B has moved up to index 1. Index 0 is the Temporary playlist, which is passed
    // over without failing the rest.
    EXPECT_EQ(commands.deletePlaylists({0, 1}), std::set<std::string>{"B"});
    EXPECT_EQ(stops, 1);
    ASSERT_EQ(set.playlists().size(), 1u);
    EXPECT_TRUE(set.playlists()[0]->isTemporary());
}

TEST_F(MVPlaylistCommandsTest, NewAndRenamedPlaylistsAreToldOnce)
{
    const MVPlaylistPtr made = commands.createPlaylist("C", "Evening");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(set.playlists().back(), made);
    EXPECT_EQ(commands.createPlaylist("C", "Twice"), nullptr) << "an identifier is used once";
    // An empty result means that there was no error.
    EXPECT_EQ(commands.renamePlaylist(*made, "Night"), std::nullopt);
    EXPECT_EQ(made->name(), "Night");
    // The refused second creation has told nothing, so only the insertion and the rename are here.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].kind, MVPlaylistChangeKind::PlaylistInserted);
    EXPECT_EQ(told[1].kind, MVPlaylistChangeKind::PlaylistRenamed);
}

TEST_F(MVPlaylistCommandsTest, AManagedFolderThatCannotBeRenamedKeepsTheName)
{
    // Set on the playlist directly, which is enough to make the rename below take the managed
    // folder into account.
    a->setManaged(true);
    a->setManagedFolderURL(MVURL::fileURLWithPath("/nonexistent/managed/A"));
    // No library to rename the folder with: the name stays and an error comes back.
    const std::optional<MVError> error = commands.renamePlaylist(*a, "Renamed");
    EXPECT_TRUE(error.has_value());
    EXPECT_EQ(a->name(), "A");
}

TEST_F(MVPlaylistCommandsTest, QueueNextHoldsTheItem)
{
    // Queued at 2. Once the track at 0 is removed, the same item is found at 1, so a stored
    // position would have pointed past the end.
    commands.queueNext(a->items()[2], "A");
    set.removeItems(*a, {0});
    EXPECT_EQ(session.queuedTrackIndex(), 1);
}

TEST_F(MVPlaylistCommandsTest, MovingTracksKeepsTheRememberedAndThePlayingItems)
{
    const MVPlaylistItemPtr t0 = a->items()[0];
    const MVPlaylistItemPtr t2 = a->items()[2];
    // Track 2 of the playlist at index 1, so "t2" is the remembered selection of A.
    set.storeSelectedTrackIndex(2, 1);
    session.play(t0, "A");
    // "t2" goes from 2 to 0 and pushes "t0" from 0 to 1. The remembered index must become 0 and
    // the playing one 1.
    ASSERT_TRUE(commands.moveTracks(*a, 1, {2}, 0));
    EXPECT_EQ(a->items()[0], t2);
    EXPECT_EQ(set.storedSelectedTrackIndexForPlaylistAtIndex(1), 0);
    EXPECT_EQ(session.playingTrackIndex(), 1);
    EXPECT_EQ(stops, 0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, MVPlaylistChangeKind::ItemsMoved);
    // A drop where the rows already stand changes nothing and tells nothing.
    EXPECT_FALSE(commands.moveTracks(*a, 1, {0}, 0));
    EXPECT_FALSE(commands.moveTracks(*a, 1, {7}, 0)) << "no item there";
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(MVPlaylistCommandsTest, MovingPlaylistsKeepsTheirIdentity)
{
    session.play(b->items()[0], "B");
    // B goes from 2 to 1 and A makes room. The session, playing from B, must then give 1 as its
    // playlist index.
    ASSERT_TRUE(commands.movePlaylists({2}, 1));
    EXPECT_EQ(set.playlists()[1], b);
    EXPECT_EQ(set.playlists()[2], a);
    EXPECT_EQ(session.playingPlaylistIndex(), 1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, MVPlaylistChangeKind::PlaylistsMoved);
    EXPECT_FALSE(commands.movePlaylists({}, 0));
}

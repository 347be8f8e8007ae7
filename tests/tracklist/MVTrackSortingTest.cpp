/*
 * Checks how track items are ordered by a column and how a playlist's sort state is kept. The
 * first half passes item lists to the sorting function and compares the result by title or by
 * item, with ties expected in their manual order in both directions. The second half drives the
 * state object, which remembers a column, a direction and an optional hand-made visible order for
 * a playlist, and gives up that order once it no longer matches the playlist's items.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "MVTrackTableTestItems.h"
#include "tracklist/MVTrackSorting.h"

using MVTrackTableTest::item;
using MVTrackTableTest::titled;

namespace {

// A missing title becomes an empty string, so the result has one entry per item and can be
// compared by position.
std::vector<std::string> titlesOf(const std::vector<MVPlaylistItemPtr>& items)
{
    std::vector<std::string> titles;
    for (const auto& entry : items) {
        titles.push_back(entry->title().value_or(""));
    }
    return titles;
}

// The title also goes into the path and serves as the label by which the tests recognise an item
// after sorting.
MVPlaylistItemPtr lasting(double seconds, const std::string& title)
{
    return item("/x/" + title + ".wav", [&](auto& f) {
        f.duration = seconds;
        f.title = title;
    });
}

} // namespace

TEST(MVTrackSorting, TextKeysAreTrimmedAndLowerCasedAndTiesKeepTheManualOrder)
{
    // " beta" compares as "beta", and "Alpha" equals "alpha". Descending is therefore not the
    // ascending result reversed: the two equal titles stay in list order while " beta" moves to
    // the front.
    const std::vector<MVPlaylistItemPtr> items = {titled(" beta"), titled("Alpha"), titled("alpha")};
    EXPECT_EQ(titlesOf(MVSortedTrackItems(items, "track-name", MVTrackSortDirectionAscending)),
        (std::vector<std::string>{"Alpha", "alpha", " beta"}));
    EXPECT_EQ(titlesOf(MVSortedTrackItems(items, "track-name", MVTrackSortDirectionDescending)),
        (std::vector<std::string>{" beta", "Alpha", "alpha"}));
    // Missing text compares like empty text. The key is UTF-16 and lower-casing reaches beyond
    // ASCII, as Ä becoming ä shows.
    EXPECT_EQ(MVTrackSortComparableText(std::nullopt), u"");
    EXPECT_EQ(MVTrackSortComparableText(" \tÄBC\n"), u"äbc");
}

TEST(MVTrackSorting, EqualDurationsKeepTheirManualOrderInBothDirections)
{
    // "first" and "third" tie at 200 seconds, so "first" has to precede "third" whichever way the
    // column runs.
    const std::vector<MVPlaylistItemPtr> items
        = {lasting(200, "first"), lasting(95.5, "second"), lasting(200, "third")};
    EXPECT_EQ(titlesOf(MVSortedTrackItems(items, "track-duration", MVTrackSortDirectionAscending)),
        (std::vector<std::string>{"second", "first", "third"}));
    EXPECT_EQ(titlesOf(MVSortedTrackItems(items, "track-duration", MVTrackSortDirectionDescending)),
        (std::vector<std::string>{"first", "third", "second"}));
}

TEST(MVTrackSorting, NumberKeysOfEachColumn)
{
    const MVPlaylistItemPtr deep = item("/x/d.wav", [](auto& f) {
        f.bitDepth = 24;
        f.title = "deep";
    });
    const MVPlaylistItemPtr lossy = item("/x/l.mp3", [](auto& f) {
        f.bitRate = 320000;
        f.title = "lossy";
    });
    // The lossy item is passed first, so the expected order can't simply be the manual one: 24
    // bits rank below a bit rate of 320000.
    EXPECT_EQ(titlesOf(MVSortedTrackItems({lossy, deep}, "track-quality", MVTrackSortDirectionAscending)),
        (std::vector<std::string>{"deep", "lossy"}));

    const MVPlaylistItemPtr whole = item("/x/s.wav", [](auto& f) {
        f.channelCount = 6;
        f.title = "whole";
    });
    // Same path and channel count as the whole file, but with a playback channel chosen from a
    // source of six. It has to rank below the whole file, which is passed first.
    const MVPlaylistItemPtr channel = item("/x/s.wav", [](auto& f) {
        f.channelCount = 6;
        f.sourceChannelCount = 6;
        f.playbackChannelIndex = 2;
        f.title = "channel";
    });
    EXPECT_EQ(titlesOf(MVSortedTrackItems({whole, channel}, "track-channels", MVTrackSortDirectionAscending)),
        (std::vector<std::string>{"channel", "whole"}));

    // With labels 2 and 6 the rank is 6; an item without labels ranks 0.
    EXPECT_EQ(MVTrackSortFinderTagRank(*item("/x/t", [](auto& f) { f.finderLabelNumbers = {2, 6}; })), 6);
    EXPECT_EQ(MVTrackSortFinderTagRank(*item("/x/t")), 0);
}

TEST(MVTrackSorting, NonFiniteKeysRankFirstAndTheOrderIsStableAndTotal)
{
    // The fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> seconds(0, 600);
    std::vector<MVPlaylistItemPtr> items;
    for (int index = 0; index < 1000; ++index) {
        // Whole seconds below 600 for 1000 items force many ties, which a stable sort must leave
        // in order.
        double value = std::floor(seconds(random));
        // Index 0 takes this branch, so the NaN items are the 28 multiples of 37 up to 999.
        // Infinity goes to the 9 multiples of 101 from 101 to 909, making 37 non-finite durations
        // in all.
        if (index % 37 == 0) {
            value = std::nan("");
        } else if (index % 101 == 0) {
            value = std::numeric_limits<double>::infinity();
        }
        items.push_back(lasting(value, std::to_string(index)));
    }
    for (const MVTrackSortDirection direction : {MVTrackSortDirectionAscending, MVTrackSortDirectionDescending}) {
        const auto sorted = MVSortedTrackItems(items, "track-duration", direction);
        // Sorting the same list again must give the same items in the same places, even with NaN
        // among the keys.
        EXPECT_EQ(sorted, MVSortedTrackItems(items, "track-duration", direction));
        ASSERT_EQ(sorted.size(), items.size());
        // Non-finite first ascending, last descending; finite ones in order.
        size_t nonFinite = 0;
        for (const auto& entry : items) {
            nonFinite += std::isfinite(entry->duration()) ? 0 : 1;
        }
        // With 37 non-finite items out of 1000 the block covers positions 0 to 36 ascending and
        // 963 to 999 descending.
        const size_t begin = direction == MVTrackSortDirectionAscending ? 0 : sorted.size() - nonFinite;
        for (size_t index = 0; index < sorted.size(); ++index) {
            const bool inBlock = index >= begin && index < begin + nonFinite;
            EXPECT_EQ(!std::isfinite(sorted[index]->duration()), inBlock) << index;
            // Compares neighbours just when both lie outside the non-finite block. At position 37
            // ascending the previous entry is still in the block, and a comparison with NaN would
            // be false, so that pair is skipped.
            if (index > 0 && inBlock == (index - 1 >= begin && index - 1 < begin + nonFinite) && !inBlock) {
                const double previous = sorted[index - 1]->duration();
                const double current = sorted[index]->duration();
                EXPECT_TRUE(direction == MVTrackSortDirectionAscending ? previous <= current : previous >= current);
            }
        }
    }
}

TEST(MVTrackSorting, ThreadedKeysGiveTheSameOrder)
{
    std::vector<MVPlaylistItemPtr> items;
    // 7919 shares no factor with 5000, so each of the 5000 titles occurs exactly four times,
    // scattered through the list. These ties would expose a merge that loses the manual order. The
    // largest product, 19999 * 7919, still fits an int.
    for (int index = 0; index < 20000; ++index) {
        items.push_back(titled("Title " + std::to_string((index * 7919) % 5000)));
    }
    // The two calls differ in the last argument alone, 1 against 4, and must agree item by item.
    EXPECT_EQ(MVSortedTrackItems(items, "track-name", MVTrackSortDirectionAscending, {}, 1),
        MVSortedTrackItems(items, "track-name", MVTrackSortDirectionAscending, {}, 4));
}

TEST(MVTrackSorting, UnknownColumnOrNoDirectionKeepsTheManualOrder)
{
    // Given as b, a, so that an ascending sort by title would visibly change the order.
    const std::vector<MVPlaylistItemPtr> items = {titled("b"), titled("a")};
    EXPECT_EQ(MVSortedTrackItems(items, "nope", MVTrackSortDirectionAscending), items);
    EXPECT_EQ(MVSortedTrackItems(items, "track-name", MVTrackSortDirectionNone), items);
}

TEST(MVTrackSorting, TiesKeepTheManualOrderInBothDirections)
{
    // Equal titles on two separate objects: the expectations compare the items themselves, since a
    // list of titles could not show whether b and a had changed places.
    const MVPlaylistItemPtr a = titled("same");
    const MVPlaylistItemPtr b = titled("same");
    const MVPlaylistItemPtr z = titled("z");
    const std::vector<MVPlaylistItemPtr> items = {b, z, a};
    EXPECT_EQ(MVSortedTrackItems(items, "track-name", MVTrackSortDirectionAscending, {}, 1),
        (std::vector<MVPlaylistItemPtr>{b, a, z}));
    EXPECT_EQ(MVSortedTrackItems(items, "track-name", MVTrackSortDirectionDescending, {}, 1),
        (std::vector<MVPlaylistItemPtr>{z, b, a}));
    // An empty column identifier behaves like an unknown one.
    EXPECT_EQ(MVSortedTrackItems(items, "", MVTrackSortDirectionAscending), items);
}

TEST(MVTrackSorting, OverrideMatchesTheSameObjectsOnly)
{
    const MVPlaylistItemPtr a = titled("a");
    const MVPlaylistItemPtr b = titled("b");
    EXPECT_TRUE(MVTrackSortVisibleOrderOverrideMatchesManualItems({}, {}));
    // An override matches when it holds the same objects in whatever order. {a, a} has the right
    // size but lacks b, {a} is too short, and a fresh item titled "a" is a different object
    // despite its equal title.
    EXPECT_TRUE(MVTrackSortVisibleOrderOverrideMatchesManualItems({b, a}, {a, b}));
    EXPECT_FALSE(MVTrackSortVisibleOrderOverrideMatchesManualItems({a, a}, {a, b}));
    EXPECT_FALSE(MVTrackSortVisibleOrderOverrideMatchesManualItems({a}, {a, b}));
    EXPECT_FALSE(MVTrackSortVisibleOrderOverrideMatchesManualItems({titled("a"), b}, {a, b}));
}

// Walks one state object through a sequence in which each step builds on the one before, so the
// order of the calls matters. Toggling a column goes from descending to ascending to none.
TEST(MVTrackSorting, StateCyclesPerPlaylistAndDropsStaleOverrides)
{
    const MVPlaylistItemPtr a = lasting(1, "a");
    const MVPlaylistItemPtr b = lasting(2, "b");
    const MVPlaylistItemPtr c = lasting(3, "c");
    MVPlaylist playlist("p1", "One", false, 0, {a, b, c});
    MVPlaylist other("p2", "Two", false, 0, {a});
    // Its identifier is empty, so the state has nothing to file a sort under and toggling it
    // reports no direction.
    MVPlaylist anonymous("", "None", false, 0, {a});
    MVTrackSortState state;

    EXPECT_EQ(state.toggleColumnIdentifier("track-duration", &playlist), MVTrackSortDirectionDescending);
    EXPECT_EQ(state.visibleItemsForPlaylist(&playlist), (std::vector<MVPlaylistItemPtr>{c, b, a}));
    EXPECT_EQ(state.toggleColumnIdentifier("track-duration", &playlist), MVTrackSortDirectionAscending);
    EXPECT_EQ(state.toggleColumnIdentifier("track-duration", &playlist), MVTrackSortDirectionNone);
    EXPECT_FALSE(state.columnIdentifierForPlaylist(&playlist));
    // Two toggles leave the duration column ascending. Moving to another column then starts again
    // at descending instead of going on to none, and the other playlist is not affected.
    state.toggleColumnIdentifier("track-duration", &playlist);
    state.toggleColumnIdentifier("track-duration", &playlist);
    EXPECT_EQ(state.toggleColumnIdentifier("track-artist", &playlist), MVTrackSortDirectionDescending);
    EXPECT_EQ(state.directionForPlaylist(&other), MVTrackSortDirectionNone);
    EXPECT_EQ(state.toggleColumnIdentifier("track-name", &anonymous), MVTrackSortDirectionNone);

    state.setColumnIdentifier("track-duration", MVTrackSortDirectionAscending, &playlist);
    // The order b, a, c is neither the manual nor the duration order, so the check shows that the
    // override wins over the sort.
    state.setVisibleOrderOverride(std::vector<MVPlaylistItemPtr>{b, a, c}, &playlist);
    EXPECT_EQ(state.visibleItemsForPlaylist(&playlist), (std::vector<MVPlaylistItemPtr>{b, a, c}));
    // The same sort again keeps the override; a replaced item makes it stale.
    state.setColumnIdentifier("track-duration", MVTrackSortDirectionAscending, &playlist);
    EXPECT_EQ(state.visibleItemsForPlaylist(&playlist), (std::vector<MVPlaylistItemPtr>{b, a, c}));
    // A new object in b's place with the same duration: the override still names the old b and no
    // longer matches. The view falls back to the duration sort, 1, 2, 3 seconds, and the stale
    // override is gone afterwards.
    const MVPlaylistItemPtr edited = lasting(2, "b2");
    playlist.setItems({a, edited, c});
    EXPECT_EQ(state.visibleItemsForPlaylist(&playlist), (std::vector<MVPlaylistItemPtr>{a, edited, c}));
    EXPECT_EQ(state.visibleOrderOverrideForPlaylist(&playlist), nullptr);
    // This override names the current items, so it is the clearing that removes it.
    state.setVisibleOrderOverride(std::vector<MVPlaylistItemPtr>{c, a, edited}, &playlist);
    state.clearForPlaylist(&playlist);
    EXPECT_EQ(state.visibleOrderOverrideForPlaylist(&playlist), nullptr);
}

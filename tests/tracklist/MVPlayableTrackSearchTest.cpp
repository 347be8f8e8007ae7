// The searches behind previous, next and shuffle.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tracklist/MVPlayableTrackSearch.h"

namespace {

// Items by a pattern: 'p' playable, 'x' not.
std::vector<MVPlaylistItemPtr> items(const std::string& pattern)
{
    std::vector<MVPlaylistItemPtr> result;
    for (size_t index = 0; index < pattern.size(); ++index) {
        result.push_back(
            MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath("/m/" + std::to_string(index) + ".wav"),
                std::to_string(index), 1, pattern[index] == 'p', std::nullopt));
    }
    return result;
}

} // namespace

TEST(MVPlayableTrackSearch, WrappedSearch)
{
    struct Case {
        std::string pattern;
        int64_t current;
        int64_t delta;
        int64_t expected;
    };
    const Case cases[] = {
        {"ppppp", 4, 1, 0}, // the last wraps to the first
        {"ppppp", 0, -1, 4}, // previous on the first: the last
        {"pxpxx", 0, -1, 2}, // the last playable
        {"pxxpp", 0, 1, 3}, // unplayable ones are skipped
        {"xxpxx", 2, 1, 2}, // the only playable track is the current one: again
        {"ppp", MVNotFound, 1, 0},
        {"ppp", MVNotFound, -1, 2},
        {"xxx", 1, 1, MVNotFound},
        {"", MVNotFound, 1, MVNotFound},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(MVWrappedPlayableTrackIndex(items(test.pattern), test.current, test.delta), test.expected)
            << test.pattern << " from " << test.current << " by " << test.delta;
    }
    EXPECT_EQ(MVFirstPlayableTrackIndex(items("xxpp")), 2);
    EXPECT_EQ(MVFirstPlayableTrackIndex(items("xx")), MVNotFound);
}

TEST(MVPlayableTrackSearch, RandomSearchNeverRepeatsTheCurrentWhileAnotherIsPlayable)
{
    // Every pick the source can make, over three playable tracks with track 1 current.
    for (uint64_t pick = 0; pick < 8; ++pick) {
        const int64_t chosen
            = MVRandomPlayableTrackIndex(items("pxpp"), 2, [pick](uint64_t count) { return pick % count; });
        EXPECT_TRUE(chosen == 0 || chosen == 3) << chosen;
    }
    // One playable track: chosen even when it is the current one.
    EXPECT_EQ(MVRandomPlayableTrackIndex(items("xpx"), 1, [](uint64_t) { return 0; }), 1);
    // Nothing excluded: every playable index can come.
    std::set<int64_t> seen;
    for (uint64_t pick = 0; pick < 3; ++pick) {
        seen.insert(MVRandomPlayableTrackIndex(items("ppp"), MVNotFound, [pick](uint64_t) { return pick; }));
    }
    EXPECT_EQ(seen, (std::set<int64_t>{0, 1, 2}));
    EXPECT_EQ(MVRandomPlayableTrackIndex(items("xx"), MVNotFound, {}), MVNotFound);
    // The default source stays within the candidates.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int64_t chosen = MVRandomPlayableTrackIndex(items("ppp"), 1, MVDefaultRandomIndexSource());
        EXPECT_TRUE(chosen == 0 || chosen == 2);
    }
}

// The index arithmetic of drag reordering.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/mainwindow/tracklist/MVPlaylistNavigation.h"

TEST(MVPlaylistNavigation, BlockMoves)
{
    struct Case {
        std::string list;
        MVIndexSet moving;
        int64_t drop;
        std::string expected;
    };
    const Case cases[] = {
        {"TABC", {1}, 3, "TBAC"},
        {"TABC", {1, 3}, 4, "TBAC"},
        {"abcde", {1, 3}, 5, "acebd"},
        {"abcde", {3}, 1, "adbce"},
        {"abcde", {0}, 0, "abcde"},
        {"abcde", {0}, 1, "abcde"},
        {"abcde", {1}, 99, "acdeb"}, // past the end: to the end
        {"abcde", {3}, -4, "dabce"}, // negative: to the start
        {"abcde", {2, 9}, 0, "cabde"}, // indexes beyond the list take no part
        {"abcde", {}, 2, "abcde"},
    };
    for (const Case& test : cases) {
        const std::vector<char> list(test.list.begin(), test.list.end());
        const std::vector<char> moved = MVListByMovingBlock(list, test.moving, test.drop);
        EXPECT_EQ(std::string(moved.begin(), moved.end()), test.expected) << test.list << " to " << test.drop;
    }
}

#include <gtest/gtest.h>

#include "library/MVPlaylist.h"
#include "platform/MVNotFound.h"

namespace {

MVPlaylistItemPtr itemAt(const std::string& path)
{
    return MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(path), "same title", 1.0, true, std::nullopt);
}

} // namespace

// Two items made from the same file are equal in every field but are different tracks of the
// list: each is found where it stands, and a look-alike outside the list is not found.
TEST(MVPlaylistIndexOfItem, FindsTheVeryItemObjectNotAnEqualOne)
{
    const MVPlaylistItemPtr first = itemAt("/music/a.flac");
    const MVPlaylistItemPtr twin = itemAt("/music/a.flac");
    const MVPlaylistItemPtr other = itemAt("/music/b.flac");
    const MVPlaylistItemPtr outside = itemAt("/music/a.flac");
    const MVPlaylist playlist("id", "name", false, MVPlaylistPlaybackModeSequential, {other, first, twin});

    EXPECT_EQ(playlist.indexOfItem(other.get()), 0);
    EXPECT_EQ(playlist.indexOfItem(first.get()), 1);
    EXPECT_EQ(playlist.indexOfItem(twin.get()), 2);
    EXPECT_EQ(playlist.indexOfItem(outside.get()), MVNotFound);
    EXPECT_EQ(playlist.indexOfItem(nullptr), MVNotFound);
    const MVPlaylist empty("empty", "empty", false, MVPlaylistPlaybackModeSequential, {});
    EXPECT_EQ(empty.indexOfItem(first.get()), MVNotFound);
}

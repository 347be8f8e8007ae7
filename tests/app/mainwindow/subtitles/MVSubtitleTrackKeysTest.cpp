// Which subtitle file a track follows by itself: its association keys, its identity and the
// sidecar search beside its files, on generated folders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/mainwindow/subtitles/MVSubtitleTrackKeys.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Checks the path rules by which a track finds its subtitle file, without a window or a player.
// The helpers create small files and reduce a search to the found file's name; the tests then
// compare keys, search results and directory listings with fixed expectations. The files hold only
// "x", so a match rests on name and place, not on subtitle content.
MVPlaylistItemPtr itemAt(const fs::path& path)
{
    return MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(path.string()), "t", 0, true, std::nullopt);
}

void touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    MVTest::writeFileText(path, "x");
}

// Returns the name as spelled on disk, so a test can tell which of several case variants was
// chosen.
std::optional<std::string> sidecarName(const fs::path& audio)
{
    const auto found = MVAutoDetectedSubtitleURLForCandidateAudioURLs({MVURL::fileURLWithPath(audio.string())});
    return found ? std::optional<std::string>(found->lastPathComponent()) : std::nullopt;
}

} // namespace

TEST(MVSubtitleTrackKeys, KeysIdentityAndCandidatesOfAnItem)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("subtitle-keys");
    touch(folder / "Song.mp3");
    // The extra "." makes the item's path differ from the key expected below: the keys, the
    // identity and the candidate all come out in the normalized spelling.
    const MVPlaylistItemPtr item = itemAt(folder / "." / "Song.mp3");
    const std::string key = (folder / "Song.mp3").string();
    EXPECT_EQ(MVSubtitleAssociationKeysForTrackItem(item), std::vector<std::string>{key});
    EXPECT_EQ(MVSubtitlePrimaryTrackIdentityKey(item), key);
    const std::vector<MVURL> candidates = MVSubtitleCandidateAudioURLsForTrackItem(item);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].path(), key);
    // A null item is allowed and gives empty results.
    EXPECT_TRUE(MVSubtitleAssociationKeysForTrackItem(nullptr).empty());
    EXPECT_EQ(MVSubtitlePrimaryTrackIdentityKey(nullptr), "");
    EXPECT_TRUE(MVSubtitleCandidateAudioURLsForTrackItem(nullptr).empty());
}

TEST(MVSubtitleTrackKeys, SidecarFilesMatchTheWholeBaseNameIgnoringCase)
{
    const fs::path root = MVTest::makeTemporaryDirectory("subtitle-sidecars");
    // Each case has its own folder, so its files cannot match for another. In "two-cases" the
    // order is TRACK.srt, Track.mp3, track.lrc, because "R" (0x52) sorts before "r" (0x72); the
    // first subtitle in it wins. "Track.en.srt" has the base name "Track.en", which is not
    // "Track".
    const struct {
        std::string folder;
        std::vector<std::string> files;
        std::optional<std::string> expected;
    } cases[] = {
        {"only-language", {"Track.mp3", "Track.en.srt"}, std::nullopt},
        // Listed by name in code-point order: upper case first, on every file system.
        {"two-cases", {"Track.mp3", "track.lrc", "TRACK.srt"}, "TRACK.srt"},
        {"lower", {"Track.mp3", "track.LRC"}, "track.LRC"},
        {"unsupported", {"Track.mp3", "Track.txt", "Track.sub"}, std::nullopt},
        {"hidden", {"Track.mp3", ".Track.srt"}, std::nullopt},
        {"every-kind", {"Track.mp3", "Track.vtt"}, "Track.vtt"},
    };
    for (const auto& probe : cases) {
        for (const std::string& file : probe.files) {
            touch(root / probe.folder / file);
        }
        EXPECT_EQ(sidecarName(root / probe.folder / "Track.mp3"), probe.expected) << probe.folder;
    }
    // A folder named like a subtitle is no subtitle.
    fs::create_directories(root / "folder" / "Track.srt");
    touch(root / "folder" / "Track.mp3");
    // The name matches, but the entry is a directory.
    EXPECT_EQ(sidecarName(root / "folder" / "Track.mp3"), std::nullopt);
    // A missing folder is no match.
    EXPECT_EQ(sidecarName(root / "missing" / "Track.mp3"), std::nullopt);
}

TEST(MVSubtitleTrackKeys, AnotherApplicationsContainerIsNeverListed)
{
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    // Lies under the real home folder, since the rule depends on the path; a temporary directory
    // would not trigger it.
    const fs::path container = fs::path(home) / "Library" / "Containers" / "com.example.other" / "Data";
    touch(container / "Track.mp3");
    touch(container / "Track.srt");
    // A matching sidecar does exist here, so the empty result comes from the location alone.
    EXPECT_EQ(sidecarName(container / "Track.mp3"), std::nullopt);
    // Removes just the made-up application's folder and leaves the rest of Containers alone.
    fs::remove_all(fs::path(home) / "Library" / "Containers" / "com.example.other");
}

TEST(MVSubtitleTrackKeys, SortedVisibleEntries)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("subtitle-listing");
    for (const char* name : {"b", "B", "a", ".hidden", "é", "z"}) {
        touch(folder / name);
    }
    // Code-point order, not a language's: B (0x42), a (0x61), b (0x62), z (0x7A), é (0xE9). The
    // dot file is left out.
    EXPECT_EQ(MVSortedVisibleDirectoryEntryNames(folder.string()), (std::vector<std::string>{"B", "a", "b", "z", "é"}));
    // A missing folder lists as empty instead of failing.
    EXPECT_TRUE(MVSortedVisibleDirectoryEntryNames((folder / "none").string()).empty());
}

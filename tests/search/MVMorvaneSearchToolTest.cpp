/*
 * Runs the morvane-search binary as a child process and checks what a caller of it sees: the exit
 * code and the JSON text on standard output. The playlists file it reads is written first through
 * MVPlaylistStore, so the test also ties the tool to the format the library saves.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "support/MVTestSupport.h"

namespace {

const std::string kTool = std::string(MORVANE_BINARY_DIR) + "/morvane-search";

TEST(MVMorvaneSearchTool, PrintsRankedResultsOfAPlaylistsFile)
{
    auto folder = MVTest::makeTemporaryDirectory("search-tool");
    MVPlaylistItemArguments arguments;
    arguments.title = "夜雨 Song";
    arguments.playable = true;
    auto rain = MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath("/m/demo01.flac"), arguments);
    arguments.title = "Night Rain";
    auto night = MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath("/m/demo02.flac"), arguments);
    // The track searched for stands second in the playlist, so the expected trackIndex of 1 cannot
    // be met by a default of zero.
    auto playlist = std::make_shared<MVPlaylist>(
        "p1", "测试", false, MVPlaylistPlaybackModeSequential, std::vector<MVPlaylistItemPtr>{night, rain});
    const std::string file = (folder / "playlists.plist").string();
    MVPlaylistStore store{MVURL::fileURLWithPath(file)};
    ASSERT_TRUE(store.savePlaylistRepresentations(MVPlaylist::persistentRepresentations({playlist})));

    auto result = MVTest::runProcess({kTool, file, "yeyu song"});
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    // parse throws on anything after the first JSON value, so this also requires exactly one
    // result.
    auto line = nlohmann::json::parse(result.standardOutput);
    EXPECT_EQ(line["title"], "夜雨 Song");
    EXPECT_EQ(line["playlist"], "测试");
    EXPECT_EQ(line["trackIndex"], 1);
    EXPECT_EQ(line["matchKind"], 3);
    EXPECT_EQ(line["score"], 7876);

    // The word occurs in both file names but in neither title, and each result ends with one
    // newline.
    auto two = MVTest::runProcess({kTool, file, "demo"});
    EXPECT_EQ(std::count(two.standardOutput.begin(), two.standardOutput.end(), '\n'), 2);
    auto one = MVTest::runProcess({kTool, file, "demo", "--max", "1"});
    EXPECT_EQ(std::count(one.standardOutput.begin(), one.standardOutput.end(), '\n'), 1);

    // A file that does not exist gives 1; a missing query or a limit that is not a number gives 2.
    EXPECT_EQ(MVTest::runProcess({kTool, (folder / "missing.plist").string(), "x"}).exitCode, 1);
    EXPECT_EQ(MVTest::runProcess({kTool, file}).exitCode, 2);
    EXPECT_EQ(MVTest::runProcess({kTool, file, "x", "--max", "many"}).exitCode, 2);
}

} // namespace

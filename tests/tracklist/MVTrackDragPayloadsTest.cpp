/*
 * Round-trips track drag payloads and comma-separated row lists, then feeds the decoders foreign,
 * malformed and huge input. A payload is a JSON object holding the source playlist index and the
 * rows, while the plain list is numbers joined by commas; the payload decoder reads that plain
 * form too. Rows come back as an ordered set, and the playlist goes to an out parameter that
 * becomes MVNotFound when the text gives none.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tracklist/MVTrackDragPayloads.h"

namespace {

using Rows = std::set<int64_t>;

TEST(MVTrackDragPayloads, TrackPayloadIsACompactObjectThatReadsBack)
{
    const std::string text = MVListCoordinatorEncodedTrackDragPayload({0, 3, 4}, 2);
    EXPECT_EQ(text.find(' '), std::string::npos);
    const nlohmann::json object = nlohmann::json::parse(text);
    ASSERT_TRUE(object.is_object());
    EXPECT_EQ(object.size(), 2u);
    EXPECT_EQ(object["sourcePlaylistIndex"], 2);
    EXPECT_EQ(object["rows"], nlohmann::json::array({0, 3, 4}));

    int64_t playlist = 0;
    EXPECT_EQ(MVListCoordinatorDecodedTrackDragIndexes(text, &playlist), (Rows{0, 3, 4}));
    EXPECT_EQ(playlist, 2);
    EXPECT_EQ(MVListCoordinatorEncodedIndexSet({0, 3, 4}), "0,3,4");
    EXPECT_EQ(MVListCoordinatorDecodedIndexSet("0,3,4"), (Rows{0, 3, 4}));
}

TEST(MVTrackDragPayloads, NoRowsIsTheEmptyTextInBothFormats)
{
    EXPECT_EQ(MVListCoordinatorEncodedTrackDragPayload({}, 2), "");
    EXPECT_EQ(MVListCoordinatorEncodedIndexSet({}), "");
    // Starts at 7 so the check below proves that the out parameter is overwritten even for empty
    // text.
    int64_t playlist = 7;
    EXPECT_TRUE(MVListCoordinatorDecodedTrackDragIndexes("", &playlist).empty());
    EXPECT_EQ(playlist, MVNotFound);
    EXPECT_TRUE(MVListCoordinatorDecodedIndexSet("").empty());
}

TEST(MVTrackDragPayloads, ReadsWhatOthersMightWrite)
{
    struct Case {
        const char* text;
        Rows rows;
        int64_t playlist;
    };
    // In a JSON row array negatives and null are dropped, true and false count as 1 and 0, and 2.9
    // is cut to 2. In plain text a piece without leading digits counts as 0, so "4,x,-2" gives 4
    // and 0 while -2 is dropped.
    const Case cases[] = {
        {R"({"sourcePlaylistIndex": 2, "rows": [0, -1, null, 3]})", {0, 3}, 2},
        {R"({"sourcePlaylistIndex": 2})", {}, 2}, // no rows: not read as a row list
        {R"({"sourcePlaylistIndex": 2, "rows": "1,5"})", {}, 2},
        {R"({"sourcePlaylistIndex": "3", "rows": [true, false, "7", 2.9, {}, [1]]})", {0, 1, 2, 7}, 3},
        {R"({"sourcePlaylistIndex": null, "rows": [4]})", {4}, MVNotFound},
        {"1,5", {1, 5}, MVNotFound},
        {"4,x,-2", {0, 4}, MVNotFound},
        {"[1,2]", {0, 2}, MVNotFound}, // an array is read as a row list: "[1" has no leading digits
        {" 6, +8,9abc", {6, 8, 9}, MVNotFound},
        {"{not json", {0}, MVNotFound},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.text);
        int64_t playlist = 0;
        EXPECT_EQ(MVListCoordinatorDecodedTrackDragIndexes(item.text, &playlist), item.rows);
        EXPECT_EQ(playlist, item.playlist);
        // The out parameter is optional, and leaving it out must not change the rows.
        EXPECT_EQ(MVListCoordinatorDecodedTrackDragIndexes(item.text, nullptr), item.rows);
    }
}

TEST(MVTrackDragPayloads, HugeNumbersSaturateInsteadOfWrapping)
{
    // The first number is too large for int64_t and becomes its maximum; the second is dropped as
    // a negative, so one row remains.
    EXPECT_EQ(MVListCoordinatorDecodedIndexSet("99999999999999999999999,-99999999999999999999"),
        (Rows{std::numeric_limits<int64_t>::max()}));
    EXPECT_EQ(MVListCoordinatorDecodedTrackDragIndexes(R"({"rows": [1e300, -1e300]})", nullptr),
        (Rows{std::numeric_limits<int64_t>::max()}));
}

TEST(MVTrackDragPayloads, ValidationKeepsRowsBelowTheCount)
{
    // The count is exclusive: with 4 rows index 3 stays and 9 goes.
    EXPECT_EQ(MVListCoordinatorValidatedDragIndexes({0, 3, 9}, 4), (Rows{0, 3}));
    EXPECT_TRUE(MVListCoordinatorValidatedDragIndexes({0, 3}, 0).empty());
    EXPECT_TRUE(MVListCoordinatorValidatedDragIndexes({0, 3}, -5).empty());
}

} // namespace

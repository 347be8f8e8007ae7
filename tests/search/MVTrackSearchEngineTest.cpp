/*
 * Pins the search engine's behaviour from the scoring of one field up to ranked results. The
 * lower-level tests call the field scorer, the edit distance and the snapshot step directly, while
 * the others build a small index from playlists and query it. Expected scores are exact integers,
 * so a change to any scoring constant that takes part shows up here. The match kinds seen are 1
 * for the text itself, 3 for its romanisation, 4 for initials, 5 for separate words and 6 for a
 * fuzzy match.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "library/MVPlaylist.h"
#include "library/MVPlaylistItem.h"
#include "platform/MVText.h"
#include "search/MVTrackSearchEngine.h"
#include "search/MVTrackSearchIndexBuilder.h"
#include "search/MVTrackSearchMatcher.h"
#include "search/MVTrackSearchRanker.h"
#include "search/MVTrackSearchSnapshot.h"

namespace {

MVPlaylistItemPtr item(const std::string& path, const std::optional<std::string>& title, bool playable = true,
    double duration = 0, const std::optional<std::string>& device = std::nullopt)
{
    MVPlaylistItemArguments arguments;
    arguments.title = title;
    arguments.duration = duration;
    arguments.playable = playable;
    arguments.recordingDevice = device;
    return MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(path), arguments);
}

// The identifier is derived from the untrimmed name, which the snapshot test later reads back as
// "id- Live ".
MVPlaylistPtr playlist(const std::string& name, std::vector<MVPlaylistItemPtr> items)
{
    return std::make_shared<MVPlaylist>("id-" + name, name, false, MVPlaylistPlaybackModeSequential, std::move(items));
}

// Goes through the matcher rather than searchIndex, because the scored document exposes the field
// kind, match kind and score. A wrong count fails the test without stopping it, so the empty case
// needs a default value to return instead of reading matches[0].
MVTrackSearchScoredDocument onlyMatch(const MVTrackSearchIndexPtr& index, const std::string& query)
{
    auto matches = MVTrackSearchMatcher::matchesForQuery(MVTrackSearchEngine::preparedQueryForString(query), *index);
    EXPECT_EQ(matches.size(), 1u) << query;
    return matches.empty() ? MVTrackSearchScoredDocument{} : matches[0];
}

TEST(MVTrackSearchEngine, RomanisedAndInitialsFieldScores)
{
    // Field kind 0 is the title.
    MVTrackSearchFieldIndex title = MVTrackSearchIndexBuilder::fieldIndexForValue("周末见", 0);
    struct Case {
        const char* query;
        int64_t kind;
        int64_t score;
    };
    // The romanised form is zhoumojian and the initials are zmj. The whole form scores 7614, its
    // beginning 7324 and a part further in 7211. Tone marks, capitals and full-width letters are
    // folded away before scoring, so those spellings score the same as the plain ones.
    const std::vector<Case> cases = {
        {"zhoumojian", 3, 7614},
        {"zhou", 3, 7324},
        {"Zhōu", 3, 7324},
        {"mojian", 3, 7211},
        {"zmj", 4, 6998},
        {"ｚｍｊ", 4, 6998},
        {"周末见", 1, 9396},
    };
    for (const Case& c : cases) {
        MVTrackSearchQuery query = MVTrackSearchEngine::preparedQueryForString(c.query);
        MVTrackSearchFieldScore score = MVTrackSearchEvaluateField(&title, query.normalizedQuery, query.compactQuery);
        EXPECT_TRUE(score.matched) << c.query;
        EXPECT_EQ(score.matchKind, c.kind) << c.query;
        EXPECT_EQ(score.score, c.score) << c.query;
    }
    // A null field or an empty query is answered with no match, so callers need no check of their
    // own.
    EXPECT_FALSE(MVTrackSearchEvaluateField(nullptr, u"a", u"a").matched);
    EXPECT_FALSE(MVTrackSearchEvaluateField(&title, u"", u"").matched);
    // One unit never reaches the contains steps of the romanised and initials forms.
    EXPECT_FALSE(MVTrackSearchEvaluateField(&title, u"m", u"m").matched);
}

TEST(MVTrackSearchEngine, WorkedExamples)
{
    // Three playlists of one track each, with words chosen so that each query below finds a single
    // document.
    auto index = MVTrackSearchEngine::buildIndexWithPlaylists({
        playlist("测试", {item("/music/demo01.flac", "夜雨 Song")}),
        playlist("Folk", {item("/music/01 The Marlquin - Harbor.flac", "The Marlquin")}),
        playlist("Rock", {item("/music/01 The Beatles - Help.flac", "The Beatles")}),
    });
    ASSERT_EQ(index->documents().size(), 3u);

    auto mixed = onlyMatch(index, "yeyu song");
    EXPECT_EQ(mixed.fieldKind, 0);
    EXPECT_EQ(mixed.matchKind, 3);
    EXPECT_EQ(mixed.score, 7876);

    // The words come in reverse order, and harbor is only in the file name while marlquin is in
    // the title too. The match is still reported under field 0.
    auto words = onlyMatch(index, "harbor marlquin");
    EXPECT_EQ(words.fieldKind, 0);
    EXPECT_EQ(words.matchKind, 5);
    EXPECT_EQ(words.score, 5196);

    auto typo = onlyMatch(index, "marlqiun");
    EXPECT_EQ(typo.matchKind, 6);
    EXPECT_EQ(typo.score, 3798); // 300 + 3200 + 228 (227.5 rounded up) + 50 + 20

    EXPECT_EQ(onlyMatch(index, "help beatles").score, 5195);
    EXPECT_EQ(onlyMatch(index, "beatels").score, 3783);
    // Swapping two neighbouring letters counts as one edit, not two, which is why this typo stays
    // within reach.
    EXPECT_EQ(MVTrackSearchBoundedDamerauLevenshteinDistance(u"beatels", u"beatles", 2), 1u);
}

TEST(MVTrackSearchEngine, FuzzyRule)
{
    struct Case {
        const char* query;
        bool fuzzy;
    };
    // Fuzzy matching needs one word of at least three Latin letters. The check follows folding, so
    // an accent or full-width letters do not rule a query out, while Han or Cyrillic text and a
    // space do.
    const std::vector<Case> cases = {
        {"ab", false},
        {"abc", true},
        {"café", true},
        {"東京", false},
        {"кофе", false},
        {"two words", false},
        {"ａｂｃ", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVTrackSearchEngine::preparedQueryForString(c.query).allowsFuzzy, c.fuzzy) << c.query;
    }
    // The permitted distance grows with the query: one edit at 4 units, two at 8 and three from 9.
    EXPECT_EQ(MVTrackSearchMaximumFuzzyDistanceForQuery(u"abcd"), 1);
    EXPECT_EQ(MVTrackSearchMaximumFuzzyDistanceForQuery(u"abcdefgh"), 2);
    EXPECT_EQ(MVTrackSearchMaximumFuzzyDistanceForQuery(u"abcdefghi"), 3);
}

TEST(MVTrackSearchEngine, BoundedDistance)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        size_t bound;
        size_t distance;
    };
    // Beyond the bound the result only tells that the bound was exceeded. For a and abcdef the
    // true distance is 5, yet bound 2 gives 3; an empty side gives the other's full length, 3 even
    // with bound 1. Callers must compare with the bound and not use the number as a distance.
    const std::vector<Case> cases = {
        {u"", u"abc", 1, 3},
        {u"abc", u"", 1, 3},
        {u"abc", u"abc", 1, 0},
        {u"abcd", u"abdc", 1, 1},
        {u"ca", u"abc", 3, 3}, // restricted: no edit inside a transposed pair
        {u"kitten", u"sitting", 3, 3},
        {u"kitten", u"sitting", 2, 3},
        {u"a", u"abcdef", 2, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVTrackSearchBoundedDamerauLevenshteinDistance(c.a, c.b, c.bound), c.distance);
    }
    // The shared beginning is marlq; the strings part at the sixth unit.
    EXPECT_EQ(MVTrackSearchCommonPrefixLength(u"marlqiun", u"marlquin"), 5u);
}

TEST(MVTrackSearchEngine, SnapshotOrdinalsAndSubtitles)
{
    // The durations cover a normal value, not-a-number, zero, a negative and infinity. The file
    // 1.wav stands in both playlists on purpose.
    auto playlists = std::vector<MVPlaylistPtr>{
        playlist(" Live ",
            {item("/a/1.wav", "One", true, 205, "Field Kit"), item("/a/2.wav", "Two", true, NAN, "Field Kit"),
                item("/a/3.wav", "Three", true, 0, "\xC3\x83\xC2\xA9\xC3\x83\xC2\xA9")}),
        playlist("", {item("/a/4.wav", "Four", false, -1), item("/a/1.wav", "One", true, INFINITY)}),
    };
    auto records = MVTrackSearchEngine::snapshotRecordsWithPlaylists(playlists);
    ASSERT_EQ(records.size(), 5u);
    const std::vector<int64_t> playlistIndexes = {0, 0, 0, 1, 1};
    const std::vector<int64_t> trackIndexes = {0, 1, 2, 0, 1};
    // The stable ordinal runs on across playlists while the track index starts again in each: the
    // fourth record has ordinal 3, playlist 1 and track 0.
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].stableOrdinal, static_cast<int64_t>(i));
        EXPECT_EQ(records[i].playlistIndex, playlistIndexes[i]);
        EXPECT_EQ(records[i].trackIndex, trackIndexes[i]);
    }
    // 205 seconds become 03:25. The playlist name is trimmed for the subtitle, and a part without
    // a usable value is dropped together with its separator.
    EXPECT_EQ(records[0].subtitle, "Live · 03:25 · Field Kit");
    EXPECT_EQ(records[1].subtitle, "Live · Field Kit");
    EXPECT_EQ(records[2].subtitle, "Live");
    EXPECT_EQ(records[2].recordingDevice, "");
    EXPECT_EQ(records[3].subtitle, "");
    EXPECT_EQ(records[0].playlistIdentifier, "id- Live ");

    // The same file in two playlists is two tracks.
    auto index = MVTrackSearchEngine::buildIndexWithSnapshotRecords(records);
    EXPECT_EQ(MVTrackSearchEngine::searchIndex(index, "one", 0).size(), 2u);
    EXPECT_TRUE(MVTrackSearchEngine::buildIndexWithPlaylists({})->documents().empty());
    EXPECT_EQ(MVTrackSearchEngine::buildIndexWithPlaylists({})->bigramCount(), 0u);
}

TEST(MVTrackSearchEngine, RecordsWithoutSearchableContentKeepTheirOrdinals)
{
    // The first record keeps its default ordinal, which has to be 0 for the posting list checked
    // below.
    std::vector<MVTrackSearchSourceSnapshot> records(3);
    records[0].title = "Alpha";
    records[1].title = "!!!"; // nothing alphanumeric anywhere
    records[1].stableOrdinal = 1;
    records[2].title = "Gamma";
    records[2].stableOrdinal = 2;
    auto index = MVTrackSearchEngine::buildIndexWithSnapshotRecords(records);
    ASSERT_EQ(index->documents().size(), 2u);
    // Position in documents() and stable ordinal differ once a record is dropped: position 1 holds
    // ordinal 2. Posting lists hold the ordinals, so one must not be used as the other.
    EXPECT_EQ(index->documents()[1]->stableOrdinal, 2);
    EXPECT_EQ(index->documentWithStableOrdinal(1), nullptr);
    EXPECT_EQ(index->documentOrdinalsForBigram(u"am"), (std::vector<int64_t>{2}));
    EXPECT_EQ(index->documentOrdinalsForBigram(u"al"), (std::vector<int64_t>{0}));
    // Values and normalized strings with spaces are not keys; a one-letter key adds no bigram.
    EXPECT_TRUE(index->documentOrdinalsForBigram(u"a ").empty());
}

TEST(MVTrackSearchEngine, RankingAndLimits)
{
    auto index = MVTrackSearchEngine::buildIndexWithPlaylists({playlist("P",
        {item("/m/x1.wav", "Echo", false), item("/m/x2.wav", "Echo", true), item("/m/x3.wav", "Echo", true),
            item("/m/Echo.wav", "Other", true)})});
    auto results = MVTrackSearchEngine::searchIndex(index, "echo", 0);
    ASSERT_EQ(results.size(), 4u);
    // Equal scores: playable first, then the lower ordinal. A title outranks a file name even
    // against the playable bonus.
    EXPECT_EQ(results[0].trackIndex(), 1);
    EXPECT_EQ(results[1].trackIndex(), 2);
    EXPECT_EQ(results[2].trackIndex(), 0);
    EXPECT_EQ(results[3].trackIndex(), 3);
    // A limit above zero cuts the ranked list, one larger than the list changes nothing, and zero
    // means no limit.
    EXPECT_EQ(MVTrackSearchEngine::searchIndex(index, "echo", 2).size(), 2u);
    EXPECT_EQ(MVTrackSearchEngine::searchIndex(index, "echo", 99).size(), 4u);
    // Empty, blank and punctuation-only queries have nothing to search for; the last one has text
    // that no track contains.
    for (const char* nothing : {"", "   ", "?!", "zzzzzz"}) {
        EXPECT_TRUE(MVTrackSearchEngine::searchIndex(index, nothing, 0).empty()) << nothing;
    }
    EXPECT_TRUE(MVTrackSearchEngine::searchIndex(nullptr, "echo", 0).empty());

    // A result without a file still returns a URL, whose path is the root.
    MVTrackSearchResult noURL("t", "p", "s", "i", std::nullopt, 0, 0, true);
    EXPECT_EQ(noURL.fileURL().path(), "/");
}

TEST(MVTrackSearchEngine, DirectMatchesAreNeverMatchedFuzzily)
{
    auto index = MVTrackSearchEngine::buildIndexWithPlaylists(
        {playlist("P", {item("/m/a.wav", "Harbor"), item("/m/b.wav", "Harbour")})});
    auto query = MVTrackSearchEngine::preparedQueryForString("harbor");
    auto matches = MVTrackSearchMatcher::matchesForQuery(query, *index);
    ASSERT_EQ(matches.size(), 2u);
    MVTrackSearchRanker::sortMatches(matches);
    EXPECT_EQ(matches[0].matchKind, 1);
    EXPECT_EQ(matches[1].matchKind, 6);
    // The mask is shorter than the number of documents. Entries past its end count as not
    // excluded, so document 1 is still a candidate.
    std::vector<bool> excluded = {true};
    EXPECT_EQ(MVTrackSearchMatcher::fuzzyCandidateDocumentOrdinalsForQuery(query, *index, excluded),
        (std::vector<int64_t>{1}));
    // Two words, one of them found nowhere: no result even where the words run together.
    auto together = MVTrackSearchEngine::buildIndexWithPlaylists({playlist("P", {item("/m/c.wav", "周末见")})});
    EXPECT_TRUE(MVTrackSearchEngine::searchIndex(together, "zhou mo jianx", 0).empty());
    // Both words are found inside the romanised zhoumojian, although the query splits it at a
    // different place than the syllables.
    EXPECT_EQ(MVTrackSearchEngine::searchIndex(together, "zhou mojian", 0).size(), 1u);
}

} // namespace

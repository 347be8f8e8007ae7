// The engine against a plain reference: romanisation of whole texts, a scan of every document,
// bigrams counted by scanning each track's keys, and the ranking written out again. The engine's
// memo, pruning by the bigram map and candidate counting must change nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "search/MVTrackSearchEngine.h"
#include "search/MVTrackSearchIndexBuilder.h"
#include "search/MVTrackSearchMatcher.h"
#include "search/MVTrackSearchRanker.h"
#include "search/MVTrackSearchTestLibrary.h"
#include "search/MVTrackSearchText.h"

namespace {

// One ranked match reduced to plain values. Comparing vectors of these checks the order as well as
// every score and kind, without comparing document pointers, which differ between two indexes.
struct Hit {
    int64_t ordinal;
    int64_t fieldKind;
    int64_t matchKind;
    int64_t score;
    bool operator==(const Hit&) const = default;
};

// Lets GoogleTest print the values when two lists differ.
std::ostream& operator<<(std::ostream& stream, const Hit& hit)
{
    return stream << "{" << hit.ordinal << ", " << hit.fieldKind << ", " << hit.matchKind << ", " << hit.score << "}";
}

// The set holds a bigram once per track, however many fields or keys contain it, so a track cannot
// gain candidate weight by repeating itself.
struct ReferenceDocument {
    MVTrackSearchDocumentPtr document;
    std::set<std::u16string> bigrams;
};

// Builds the reference side from the same snapshot records as the engine, one after the other and
// without posting lists. The bigrams are gathered per track instead of per index.
std::vector<ReferenceDocument> referenceDocuments(const std::vector<MVTrackSearchSourceSnapshot>& records)
{
    std::vector<ReferenceDocument> documents;
    for (const auto& record : records) {
        auto document = std::make_shared<MVTrackSearchDocument>();
        std::string fileName;
        if (record.fileURL) {
            fileName = record.fileURL->lastPathComponent();
            std::string extension = record.fileURL->pathExtension();
            if (!extension.empty()) {
                // The extra one is the dot: demo01.flac has 11 characters, and 11 - 4 - 1 leaves
                // the 6 of demo01.
                fileName.resize(fileName.size() - extension.size() - 1);
            }
        }
        // The position in this array is the field kind: title, file name, playlist name, recording
        // device. The order must agree with the one the index uses, or every fieldKind comparison
        // fails.
        const std::string values[4] = {record.title, fileName, record.playlistName, record.recordingDevice};
        bool searchable = false;
        for (int kind = 0; kind < 4; ++kind) {
            auto& field = document->fields[kind];
            field = MVTrackSearchIndexBuilder::fieldIndexForValue(values[kind], kind);
            // Replaces the builder's romanisation with one made from the whole text in a single
            // call; the other members stay as the builder made them.
            field.pinyinFull = MVTrackSearchCompactStringInternal(MVTrackSearchPinyinNormalizedString(field.original));
            searchable
                = searchable || !field.normalized.empty() || !field.pinyinFull.empty() || !field.pinyinInitials.empty();
        }
        // A track without any searchable field is left out, as in the index, and the later ones
        // keep their ordinals. The test compares the two document counts before it searches.
        if (!searchable) {
            continue;
        }
        document->stableOrdinal = record.stableOrdinal;
        document->playable = record.playable;
        ReferenceDocument reference{document, {}};
        for (const auto& field : document->fields) {
            // The normalized string is not among the keys because it may contain spaces; its words
            // come in through compactTokens.
            std::vector<std::u16string> keys = {field.compact, field.pinyinFull, field.pinyinInitials};
            keys.insert(keys.end(), field.compactTokens.begin(), field.compactTokens.end());
            for (const auto& key : keys) {
                // Adding to i rather than subtracting from size() keeps an empty key from wrapping
                // around. A key of one unit yields nothing, and zmj yields zm and mj.
                for (size_t i = 0; i + 1 < key.size(); ++i) {
                    reference.bigrams.insert(key.substr(i, 2));
                }
            }
        }
        documents.push_back(std::move(reference));
    }
    return documents;
}

// Scores every document directly, then picks fuzzy candidates by counting shared bigrams, then
// sorts. Scoring of a single document is the engine's own; what is written out again here is the
// choice of documents and their order.
std::vector<Hit> referenceSearch(const std::vector<ReferenceDocument>& documents, const std::string& text)
{
    const MVTrackSearchQuery query = MVTrackSearchEngine::preparedQueryForString(text);
    std::vector<MVTrackSearchScoredDocument> matches;
    if (query.compactQuery.empty()) {
        return {};
    }
    // Tracks already matched directly are remembered so that the fuzzy step skips them and no
    // track is listed twice.
    std::set<int64_t> direct;
    for (const auto& reference : documents) {
        if (auto match = MVTrackSearchMatcher::bestDirectMatchForDocument(reference.document, query)) {
            matches.push_back(*match);
            direct.insert(reference.document->stableOrdinal);
        }
    }
    if (query.allowsFuzzy) {
        std::vector<std::u16string> queryBigrams;
        for (size_t i = 0; i + 1 < query.compactQuery.size(); ++i) {
            const std::u16string bigram = query.compactQuery.substr(i, 2);
            // Repeated bigrams of the query count once: banana gives ba, an and na, so 3 and not
            // 5.
            if (std::find(queryBigrams.begin(), queryBigrams.end(), bigram) == queryBigrams.end()) {
                queryBigrams.push_back(bigram);
            }
        }
        std::vector<std::pair<size_t, const ReferenceDocument*>> counted;
        for (const auto& reference : documents) {
            if (direct.count(reference.document->stableOrdinal)) {
                continue;
            }
            size_t count = 0;
            for (const auto& bigram : queryBigrams) {
                count += reference.bigrams.count(bigram);
            }
            // A third of the distinct bigrams must be shared, rounded down, but at least one. For
            // marlqiun there are 7, so 2 are needed; marlquin shares ma, ar, rl and lq and
            // qualifies with 4.
            if (count >= std::max<size_t>(1, queryBigrams.size() / 3)) {
                counted.emplace_back(count, &reference);
            }
        }
        // Stability matters here: among equal counts the document order decides which tracks fall
        // within the limit below, and an unstable sort could let in others than the engine does.
        std::stable_sort(counted.begin(), counted.end(), [](auto& a, auto& b) { return a.first > b.first; });
        // The limit is on candidates examined, not on matches found, so a candidate that fails to
        // match still uses up a place.
        for (size_t i = 0; i < counted.size() && i < 256; ++i) {
            if (auto match = MVTrackSearchMatcher::bestFuzzyMatchForDocument(counted[i].second->document, query)) {
                matches.push_back(*match);
            }
        }
    }
    std::sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) {
        // Highest score first through the negated value, then playable tracks because false sorts
        // before true, then the lower ordinal.
        return std::make_tuple(-a.score, !a.document->playable, a.document->stableOrdinal)
            < std::make_tuple(-b.score, !b.document->playable, b.document->stableOrdinal);
    });
    std::vector<Hit> hits;
    for (const auto& match : matches) {
        hits.push_back({match.document->stableOrdinal, match.fieldKind, match.matchKind, match.score});
    }
    return hits;
}

// Runs the engine's matcher and ranker and reduces the outcome to the same plain values as the
// reference. Queries that fold to nothing return early on both sides.
std::vector<Hit> engineSearch(const MVTrackSearchIndexPtr& index, const std::string& text)
{
    const MVTrackSearchQuery query = MVTrackSearchEngine::preparedQueryForString(text);
    if (query.compactQuery.empty()) {
        return {};
    }
    auto matches = MVTrackSearchMatcher::matchesForQuery(query, *index);
    MVTrackSearchRanker::sortMatches(matches);
    std::vector<Hit> hits;
    for (const auto& match : matches) {
        hits.push_back({match.document->stableOrdinal, match.fieldKind, match.matchKind, match.score});
    }
    return hits;
}

TEST(MVTrackSearchReference, EngineEqualsPlainReferenceOnAGeneratedLibrary)
{
    // 800 tracks already hold every word of the generated vocabulary many times over (and every
    // bigram the pruning reads); 2,000 queries give each kind of query about 220 draws.
    auto playlists = MVTrackSearchTestLibrary::makeLibrary(800, 11);
    auto records = MVTrackSearchEngine::snapshotRecordsWithPlaylists(playlists);
    auto index = MVTrackSearchEngine::buildIndexWithSnapshotRecords(records);
    auto reference = referenceDocuments(records);
    ASSERT_EQ(index->documents().size(), reference.size());
    // Counts queries with a result and fuzzy hits, so that two sides agreeing on empty lists
    // cannot pass the test by themselves.
    size_t withHits = 0;
    size_t fuzzyHits = 0;
    for (const std::string& query : MVTrackSearchTestLibrary::makeQueries(playlists, 2000, 12)) {
        std::vector<Hit> expected = referenceSearch(reference, query);
        ASSERT_EQ(engineSearch(index, query), expected) << query;
        withHits += !expected.empty();
        fuzzyHits += std::count_if(expected.begin(), expected.end(), [](const Hit& hit) { return hit.matchKind == 6; });
        // The results carry the ranked tracks in the same order.
        auto results = MVTrackSearchEngine::searchIndex(index, query, 0);
        ASSERT_EQ(results.size(), expected.size());
        for (size_t i = 0; i < results.size(); ++i) {
            // The ordinal can serve as an index into records only because the snapshot step
            // numbers them consecutively from zero.
            const auto& record = records[static_cast<size_t>(expected[i].ordinal)];
            ASSERT_EQ(results[i].playlistIndex(), record.playlistIndex);
            ASSERT_EQ(results[i].trackIndex(), record.trackIndex);
        }
    }
    // The generated queries exercise matching, not only misses.
    EXPECT_GT(withHits, 1000u);
    EXPECT_GT(fuzzyHits, 100u);
}

TEST(MVTrackSearchConcurrency, EightThreadsSearchOneIndex)
{
    auto playlists = MVTrackSearchTestLibrary::makeLibrary(600, 21);
    auto index = MVTrackSearchEngine::buildIndexWithPlaylists(playlists);
    auto queries = MVTrackSearchTestLibrary::makeQueries(playlists, 200, 22);
    // The expected lists are computed on this thread before any other starts, so the threads share
    // only data that they read.
    std::vector<std::vector<Hit>> expected;
    for (const auto& query : queries) {
        expected.push_back(engineSearch(index, query));
    }
    std::vector<std::thread> threads;
    // Each thread adds to its own element, so the counts need neither a lock nor atomics; they are
    // read after the joins.
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < queries.size(); ++i) {
                // Each thread starts 25 queries after the previous one and wraps around. With 200
                // queries the eight starting points are spread evenly, so the threads run
                // different queries at the same moment.
                size_t q = (i + static_cast<size_t>(t) * 25) % queries.size();
                mismatches[static_cast<size_t>(t)] += engineSearch(index, queries[q]) != expected[q];
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

// A library indexed in chunks on several threads gets the index of one pass: documents, every
// posting list and every search result. The records include an ordinal repeated across a chunk
// boundary and ordinals out of order, which the joined lists must still hold sorted and once.
TEST(MVTrackSearchConcurrency, IndexBuiltOnSeveralThreadsEqualsOnePass)
{
    auto playlists = MVTrackSearchTestLibrary::makeLibrary(1200, 31);
    auto records = MVTrackSearchEngine::snapshotRecordsWithPlaylists(playlists);
    // The swap below reaches record 900, so the library must be at least that large.
    ASSERT_GT(records.size(), 1000u);
    // Two chunks split the records in the middle.
    records[records.size() / 2].stableOrdinal = records[records.size() / 2 - 1].stableOrdinal;
    // Puts a high ordinal near the start and a low one far behind, so appending in record order
    // would leave posting lists unsorted.
    std::swap(records[10].stableOrdinal, records[900].stableOrdinal);
    const auto onePass = MVTrackSearchIndexBuilder::buildIndexWithSnapshotRecords(records, 1);
    const auto queries = MVTrackSearchTestLibrary::makeQueries(playlists, 150, 32);
    // Two chunks place the repeated ordinal on either side of the boundary; five and sixteen move
    // the boundaries elsewhere.
    for (size_t threads : {2u, 5u, 16u}) {
        const auto chunked = MVTrackSearchIndexBuilder::buildIndexWithSnapshotRecords(records, threads);
        ASSERT_EQ(chunked->documents().size(), onePass->documents().size()) << threads;
        // Equal counts, together with the check below that every key of the one-pass documents has
        // the same list, leave no room for extra bigrams in the chunked index.
        ASSERT_EQ(chunked->bigramCount(), onePass->bigramCount()) << threads;
        for (size_t i = 0; i < onePass->documents().size(); ++i) {
            const auto& document = *onePass->documents()[i];
            ASSERT_EQ(chunked->documents()[i]->stableOrdinal, document.stableOrdinal);
            for (const auto& field : document.fields) {
                std::vector<std::u16string> keys = field.compactTokens;
                keys.insert(keys.end(), {field.compact, field.pinyinFull, field.pinyinInitials});
                for (const std::u16string& key : keys) {
                    for (uint32_t gram : MVTrackSearchBigramsForString(key)) {
                        const auto* expected = onePass->documentOrdinalsForBigramKey(gram);
                        const auto* actual = chunked->documentOrdinalsForBigramKey(gram);
                        // Both lists must exist, since each gram is taken from a key of an indexed
                        // document; the check also guards the dereferences that follow.
                        ASSERT_TRUE(expected != nullptr && actual != nullptr);
                        ASSERT_EQ(*actual, *expected) << threads;
                        ASSERT_TRUE(std::is_sorted(actual->begin(), actual->end()));
                        // Sorted and without equal neighbours means that each ordinal stands in
                        // the list once.
                        ASSERT_EQ(std::adjacent_find(actual->begin(), actual->end()), actual->end());
                    }
                    // Single units have posting lists of their own, which have to be joined across
                    // the chunks in the same way.
                    for (char16_t unit : key) {
                        ASSERT_EQ(*chunked->documentOrdinalsForUnit(unit), *onePass->documentOrdinalsForUnit(unit));
                    }
                }
            }
        }
        // Compares whole searches too, which covers the scores and the ranking built on these
        // lists.
        for (const std::string& query : queries) {
            ASSERT_EQ(engineSearch(chunked, query), engineSearch(onePass, query)) << query << " on " << threads;
        }
    }
}

} // namespace

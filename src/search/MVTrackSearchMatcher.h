#pragma once

// Scores the tracks of an index against a prepared query: a ladder of match kinds (exact, prefix,
// romanised, initials, contains, fuzzy), each in its own score band, shifted by the weight of the
// field that matched. Holds no state; searches may run at once on one index from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/MVTrackSearchIndex.h"
#include "search/MVTrackSearchQuery.h"

bool MVTrackSearchAllowsFuzzyForCompactQuery(
    const std::u16string& compactQuery, const std::vector<std::u16string>& tokens);
int64_t MVTrackSearchFieldWeight(int64_t fieldKind);
int64_t MVTrackSearchLengthBonus(std::u16string_view text, std::u16string_view compactQuery, int64_t maximum);
// `field` may be null (no match).
MVTrackSearchFieldScore MVTrackSearchEvaluateField(
    const MVTrackSearchFieldIndex* field, std::u16string_view normalizedQuery, std::u16string_view compactQuery);
// The same for a field of `kind` as the index stores its forms (what the matcher scores with).
MVTrackSearchFieldScore MVTrackSearchEvaluateField(int64_t kind, const MVTrackSearchIndex::FieldForms& forms,
    std::u16string_view normalizedQuery, std::u16string_view compactQuery);
int64_t MVTrackSearchMaximumFuzzyDistanceForQuery(std::u16string_view compactQuery);
// Optimal string alignment distance over UTF-16 units; any value above `bound` means too far.
size_t MVTrackSearchBoundedDamerauLevenshteinDistance(std::u16string_view a, std::u16string_view b, size_t bound);
size_t MVTrackSearchCommonPrefixLength(std::u16string_view a, std::u16string_view b);

class MVTrackSearchMatcher {
public:
    MVTrackSearchMatcher() = delete;

    // Fuzzy candidates are taken at most this many at a time, most shared bigrams first.
    static constexpr size_t kMaximumFuzzyCandidates = 256;

    // Every match, in no particular order; a track matched directly is never matched fuzzily.
    static std::vector<MVTrackSearchScoredDocument> matchesForQuery(
        const MVTrackSearchQuery& query, const MVTrackSearchIndex& index);
    static std::optional<MVTrackSearchScoredDocument> bestDirectMatchForDocument(
        const MVTrackSearchDocumentPtr& document, const MVTrackSearchQuery& query);
    // `excluded` is indexed by stable ordinal (shorter than the index: the rest is not excluded).
    // Ties in the shared-bigram count keep the lower ordinal first.
    static std::vector<int64_t> fuzzyCandidateDocumentOrdinalsForQuery(
        const MVTrackSearchQuery& query, const MVTrackSearchIndex& index, const std::vector<bool>& excluded);
    static std::optional<MVTrackSearchScoredDocument> bestFuzzyMatchForDocument(
        const MVTrackSearchDocumentPtr& document, const MVTrackSearchQuery& query);
};

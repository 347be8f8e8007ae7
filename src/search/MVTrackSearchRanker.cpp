/*
 * Turns scored matches into the final result list. Both entry points share one comparator, so a
 * list from sortMatches and one from rankedResultsFromMatches agree on order. The comparator reads
 * through the document pointer on equal scores, so no null document may reach it.
 */
#include "search/MVTrackSearchRanker.h"

#include <algorithm>

namespace {

// A total order (ordinals are distinct), so sorting only the first part gives the same first part.
bool mv_ranksBefore(const MVTrackSearchScoredDocument& a, const MVTrackSearchScoredDocument& b)
{
    if (a.score != b.score) {
        return a.score > b.score;
    }
    if (a.document->playable != b.document->playable) {
        return a.document->playable;
    }
    return a.document->stableOrdinal < b.document->stableOrdinal;
}

} // namespace

void MVTrackSearchRanker::sortMatches(std::vector<MVTrackSearchScoredDocument>& matches)
{
    std::sort(matches.begin(), matches.end(), mv_ranksBefore);
}

std::vector<MVTrackSearchResult> MVTrackSearchRanker::rankedResultsFromMatches(
    std::vector<MVTrackSearchScoredDocument> matches, size_t maximumResults)
{
    // Must run before the limit is computed and before sorting: the comparator and the loop below
    // dereference the document.
    std::erase_if(matches, [](const auto& match) { return !match.document; });
    // With 5 matches left, a maximum of 0 or 9 gives 5, and 3 gives 3.
    const size_t limit = maximumResults == 0 ? matches.size() : std::min(maximumResults, matches.size());
    std::partial_sort(
        matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(limit), matches.end(), mv_ranksBefore);
    std::vector<MVTrackSearchResult> results;
    results.reserve(limit);
    for (size_t i = 0; i < limit; ++i) {
        const MVTrackSearchDocument& document = *matches[i].document;
        // The first four arguments are all strings, so a swapped pair would still compile.
        results.emplace_back(document.title, document.playlistName, document.subtitle, document.playlistIdentifier,
            document.fileURL, document.playlistIndex, document.trackIndex, document.playable);
    }
    return results;
}

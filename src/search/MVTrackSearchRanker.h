#pragma once

// Orders scored tracks (higher score, then playable, then lower stable ordinal) and keeps at
// most the asked number as results. Holds no state.

#include <cstddef>
#include <vector>

#include "search/MVTrackSearchQuery.h"
#include "search/MVTrackSearchResult.h"

class MVTrackSearchRanker {
public:
    MVTrackSearchRanker() = delete;

    // A maximum of 0 keeps every match.
    static std::vector<MVTrackSearchResult> rankedResultsFromMatches(
        std::vector<MVTrackSearchScoredDocument> matches, size_t maximumResults);
    // The same order, for callers that need the scores.
    static void sortMatches(std::vector<MVTrackSearchScoredDocument>& matches);
};

#pragma once

// A prepared query and the outcome types of matching. Built once per search, then only read.

#include <cstdint>
#include <string>
#include <vector>

#include "search/MVTrackSearchIndex.h"

struct MVTrackSearchQuery {
    std::string originalQuery;
    std::u16string normalizedQuery;
    std::u16string compactQuery;
    std::vector<std::u16string> tokens;
    std::vector<std::u16string> compactTokens;
    bool allowsFuzzy = false;
    // The normalized form of each compact token, derived once instead of once per field.
    std::vector<std::u16string> normalizedCompactTokens;
};

// Match kinds, best first.
inline constexpr int64_t MVTrackSearchMatchKindExact = 1;
inline constexpr int64_t MVTrackSearchMatchKindPrefix = 2;
inline constexpr int64_t MVTrackSearchMatchKindPinyin = 3;
inline constexpr int64_t MVTrackSearchMatchKindInitials = 4;
inline constexpr int64_t MVTrackSearchMatchKindContains = 5;
inline constexpr int64_t MVTrackSearchMatchKindFuzzy = 6;

struct MVTrackSearchFieldScore {
    bool matched = false;
    int64_t matchKind = 0;
    int64_t score = 0;
};
inline MVTrackSearchFieldScore MVTrackSearchFieldScoreMake(bool matched, int64_t matchKind, int64_t score)
{
    return MVTrackSearchFieldScore{matched, matchKind, score};
}
inline constexpr MVTrackSearchFieldScore MVTrackSearchNoFieldScore{false, 0, 0};

struct MVTrackSearchScoredDocument {
    MVTrackSearchDocumentPtr document;
    int64_t fieldKind = 0;
    int64_t matchKind = 0;
    int64_t score = 0;
};

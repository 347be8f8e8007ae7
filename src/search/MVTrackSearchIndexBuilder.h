#pragma once

// Builds the search index from snapshot records: every field in every derived form, derived
// once here so that a search only derives the query's forms. Holds no state; call on the search
// queue, never on the interface thread (a large library takes a noticeable moment). A large
// library is indexed on several threads of its own, joined before the call returns.

#include <string_view>
#include <vector>

#include "search/MVTrackSearchIndex.h"

class MVTrackSearchIndexBuilder {
public:
    MVTrackSearchIndexBuilder() = delete;

    static MVTrackSearchIndexPtr buildIndexWithSnapshotRecords(const std::vector<MVTrackSearchSourceSnapshot>& records);
    // The same on exactly `threadCount` threads (at least one); the index does not depend on it.
    static MVTrackSearchIndexPtr buildIndexWithSnapshotRecords(
        const std::vector<MVTrackSearchSourceSnapshot>& records, size_t threadCount);
    static MVTrackSearchFieldIndex fieldIndexForValue(std::string_view value, int64_t kind);
};

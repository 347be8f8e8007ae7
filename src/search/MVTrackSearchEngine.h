#pragma once

// The track search: snapshots of the playlists, the index built from them and searches over it.
// Class-level operations only. Take the snapshot where the playlists do not change (the main
// thread); build and search on the search queue. Searches share nothing but the immutable index.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "library/MVPlaylist.h"
#include "search/MVTrackSearchIndex.h"
#include "search/MVTrackSearchQuery.h"
#include "search/MVTrackSearchResult.h"

class MVTrackSearchEngine {
public:
    MVTrackSearchEngine() = delete;

    static std::vector<MVTrackSearchSourceSnapshot> snapshotRecordsWithPlaylists(
        const std::vector<MVPlaylistPtr>& playlists);
    static MVTrackSearchIndexPtr buildIndexWithSnapshotRecords(const std::vector<MVTrackSearchSourceSnapshot>& records);
    static MVTrackSearchIndexPtr buildIndexWithPlaylists(const std::vector<MVPlaylistPtr>& playlists);

    // At most `maximumResults` results (0: all), best first; none for a query without a letter or
    // digit or without an index.
    static std::vector<MVTrackSearchResult> searchIndex(
        const MVTrackSearchIndexPtr& index, std::string_view query, size_t maximumResults);
    static MVTrackSearchQuery preparedQueryForString(std::string_view query);

    // The normalized and compact forms of a text, UTF-8 in and out: the search field compares
    // these to tell whether its query changed.
    static std::string normalizedSearchString(std::string_view text);
    static std::string compactSearchString(std::string_view text);
};

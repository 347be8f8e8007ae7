#pragma once

// A window stand-in for the working set and model tests: the selected playlist as a plain value.

#include <vector>

#include "tracklist/MVPlaylistWorkingSet.h"

namespace MVTrackTableTest {

struct Host : MVPlaylistWorkingSetHost {
    int64_t selectedPlaylist = MVNotFound;
    // Changes seen by a subscriber standing in for the search index (see `observe`).
    int searchInvalidations = 0;
    MVPlaylistWorkingSet* workingSet = nullptr;

    void observe(MVPlaylistWorkingSet& set)
    {
        workingSet = &set;
        set.addChangeObserver([this](const MVPlaylistChange&) { ++searchInvalidations; });
    }

    int64_t workingSetSelectedPlaylistIndex() const override { return selectedPlaylist; }
};

} // namespace MVTrackTableTest

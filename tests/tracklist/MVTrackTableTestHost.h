#pragma once

// A window stand-in for the working set and model tests: the playlist it shows is the one a
// test puts in `shownPlaylistIndex`, as a click in the window's sidebar selects it.

#include <cstdint>
#include <vector>

#include "platform/MVNotFound.h"

#include "tracklist/MVPlaylistWorkingSet.h"

namespace MVTrackTableTest {

struct Host : MVPlaylistWorkingSetHost {
    int64_t shownPlaylistIndex = MVNotFound;
    int64_t workingSetSelectedPlaylistIndex() const override { return shownPlaylistIndex; }
    // Changes seen by a subscriber standing in for the search index (see `observe`).
    int searchInvalidations = 0;
    MVPlaylistWorkingSet* workingSet = nullptr;

    void observe(MVPlaylistWorkingSet& set)
    {
        workingSet = &set;
        set.addChangeObserver([this](const MVPlaylistChange&) { ++searchInvalidations; });
    }
};

} // namespace MVTrackTableTest

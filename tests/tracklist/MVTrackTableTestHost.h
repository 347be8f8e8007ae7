#pragma once

// A window stand-in for the working set and model tests (the selected playlist is the working
// set's own: tests set it as the window's selection presenter does).

#include <vector>

#include "tracklist/MVPlaylistWorkingSet.h"

namespace MVTrackTableTest {

struct Host : MVPlaylistWorkingSetHost {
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

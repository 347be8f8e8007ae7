#pragma once

// A window stand-in for the working set and model tests: the selections as plain values.

#include <vector>

#include "tracklist/MVPlaylistWorkingSet.h"

namespace MVTrackTableTest {

struct Host : MVPlaylistWorkingSetHost {
    int64_t selectedPlaylist = MVNotFound;
    int64_t currentRow = MVNotFound;
    MVIndexSet selectedRows;
    int64_t recordedManualIndex = MVNotFound;
    // Changes seen by a subscriber standing in for the search index (see `observe`).
    int searchInvalidations = 0;
    MVPlaylistWorkingSet* workingSet = nullptr;

    void observe(MVPlaylistWorkingSet& set)
    {
        workingSet = &set;
        set.addChangeObserver([this](const MVPlaylistChange&) { ++searchInvalidations; });
    }

    int64_t workingSetSelectedPlaylistIndex() const override { return selectedPlaylist; }
    int64_t workingSetCurrentTrackRow() const override { return currentRow; }
    MVIndexSet workingSetSelectedTrackRows() const override { return selectedRows; }
    void workingSetApplyProgrammaticPlaylistSelection(const MVIndexSet&, int64_t activeRow) override
    {
        selectedPlaylist = activeRow;
    }
    void workingSetClearProgrammaticTrackSelection(int64_t playlistIndex) override
    {
        currentRow = MVNotFound;
        selectedRows.clear();
        if (workingSet) {
            workingSet->storeSelectedTrackIndex(MVNotFound, playlistIndex);
        }
    }
    void workingSetApplyTrackSelection(
        const MVIndexSet& rows, int64_t activeRow, int64_t manualTrackIndex, int64_t playlistIndex) override
    {
        selectedRows = rows;
        currentRow = activeRow;
        recordedManualIndex = manualTrackIndex;
        if (workingSet) {
            workingSet->storeSelectedTrackIndex(manualTrackIndex, playlistIndex);
        }
    }
};

} // namespace MVTrackTableTest

#pragma once

// The track table's selection handed to the working set and back across an operation that
// changes the shown rows (a sort, the end of a sort, a channel split). The caller takes it from
// its views as items before the operation; the working set answers the rows that hold those
// items afterwards, which the caller puts into its views. A row is named by its item and by
// which of that item's rows it is, so that a list holding one item twice keeps the right one.

#include <cstdint>
#include <vector>

#include "library/MVPlaylistItem.h"
#include "platform/MVIndexSet.h"
#include "platform/MVNotFound.h"

struct MVTrackRowReference {
    MVPlaylistItemPtr item; // null: no row
    int64_t occurrence = 0; // 0: the item's first row in the list, 1: its second, ...
};

struct MVTrackSelectionSnapshot {
    MVTrackRowReference active;
    std::vector<MVTrackRowReference> selected;
};

// Visible rows of the playlist at `playlistIndex` (the one shown) to select, the active one,
// and the manual index the window remembers as the selected track (not-found: none).
struct MVTrackSelectionRows {
    int64_t playlistIndex = MVNotFound;
    MVIndexSet rows;
    int64_t activeRow = MVNotFound;
    int64_t manualTrackIndex = MVNotFound;
};

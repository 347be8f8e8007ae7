#pragma once

// One step by which the working set's shown rows (the selected playlist's visible rows) became
// what they are, told to the model that shows them in the order the steps were made, so that
// its views learn each as the row signal it is and no one compares lists. Rows count in the
// shown rows as they stood just before the step. A plain value.

#include <functional>
#include <memory>
#include <vector>

#include "library/MVPlaylist.h"
#include "tracklist/MVRowChanges.h"

struct MVShownRowsChange {
    enum class Kind {
        // The rows shown anew: `items`, of `playlist` (another playlist shown, or rows changed
        // all over).
        Reset,
        // Rows `first` to `last` taken out.
        Removed,
        // `items` put in at `first`.
        Inserted,
        // One block taken out and put back elsewhere (`move`, as std::rotate turns the rows).
        Moved,
        // Another order of the same rows (a re-sort): row r went to `rows[r]`.
        Rearranged,
        // Row `rows[i]` holds `items[i]` in place of its former item; the rows of `toldRows` show
        // other texts now (the others were told otherwise, or are still to be).
        Replaced,
    };
    Kind kind = Kind::Reset;
    int first = 0;
    int last = -1;
    MVRowBlockMove move;
    std::vector<MVPlaylistItemPtr> items;
    std::vector<int> rows;
    std::vector<int> toldRows;
    std::weak_ptr<MVPlaylist> playlist;
};

using MVShownRowsObserver = std::function<void(const MVShownRowsChange&)>;

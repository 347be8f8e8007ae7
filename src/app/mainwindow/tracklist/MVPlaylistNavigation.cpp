/*
 * Turns a drop position counted in the list before the move into one counted among the rows that
 * stay.
 */
#include "app/mainwindow/tracklist/MVPlaylistNavigation.h"

#include <algorithm>

int64_t MVBlockMoveInsertionIndex(uint64_t count, const MVIndexSet& movingIndexes, int64_t dropIndex)
{
    const MVIndexSet moving = MVValidatedSelectionIndexes(movingIndexes, count);
    const int64_t drop = std::max<int64_t>(dropIndex, 0);
    int64_t above = 0;
    for (int64_t index : moving) {
        if (index < drop) {
            ++above;
        }
    }
    // With 5 rows, {1, 3} moving and a drop at 4, `above` is 2 and `remaining` 3, so the block
    // goes in at 2.
    const int64_t remaining = int64_t(count) - int64_t(moving.size());
    return std::clamp<int64_t>(drop - above, 0, remaining);
}

#pragma once

// Moving blocks of rows: the index arithmetic of drag reordering (the searches behind previous,
// next and shuffle are MVPlayableTrackSearch's, in the playlists' own layer). Pure functions;
// any thread.

#include <cstdint>
#include <vector>

#include "library/MVPlaylistItem.h"
#include "tracklist/MVPlayableTrackSearch.h"
#include "ui/controls/MVListSelectionCoordinator.h"

// Where a block of rows lands when it is dropped at `dropIndex` (counted in the list as it was
// before the move): the drop index less the moving rows above it, limited to the rows that
// remain. Only indexes below `count` take part.
int64_t MVBlockMoveInsertionIndex(uint64_t count, const MVIndexSet& movingIndexes, int64_t dropIndex);

// The list with the elements at `movingIndexes` (those below the count) taken out and put back
// as one block, in their order, at the insertion index for `dropIndex`.
template <typename T>
std::vector<T> MVListByMovingBlock(const std::vector<T>& list, const MVIndexSet& movingIndexes, int64_t dropIndex)
{
    const MVIndexSet moving = MVValidatedSelectionIndexes(movingIndexes, list.size());
    if (moving.empty()) {
        return list;
    }
    std::vector<T> block;
    std::vector<T> rest;
    for (size_t index = 0; index < list.size(); ++index) {
        (moving.count(int64_t(index)) != 0 ? block : rest).push_back(list[index]);
    }
    const int64_t insertion = MVBlockMoveInsertionIndex(list.size(), moving, dropIndex);
    rest.insert(rest.begin() + insertion, block.begin(), block.end());
    return rest;
}

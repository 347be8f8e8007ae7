#pragma once

// Choosing tracks within a playlist and moving blocks of rows: the searches behind previous,
// next and shuffle, and the index arithmetic of drag reordering. Pure functions on item lists;
// any thread.

#include <cstdint>
#include <functional>
#include <vector>

#include "library/MVPlaylistItem.h"
#include "ui/controls/MVListSelectionCoordinator.h"

// A uniform pick in 0 ..< count (count > 0).
using MVRandomIndexSource = std::function<uint64_t(uint64_t count)>;
// The process's default source (a seeded Mersenne twister).
MVRandomIndexSource MVDefaultRandomIndexSource();

// The first playable index, else not-found.
int64_t MVFirstPlayableTrackIndex(const std::vector<MVPlaylistItemPtr>& items);

// The next playable index in the delta's direction, wrapping at both ends; the current index is
// tried last. From not-found the search begins at the last index (negative delta) or at 0.
// Not-found for an empty list or when nothing is playable.
int64_t MVWrappedPlayableTrackIndex(const std::vector<MVPlaylistItemPtr>& items, int64_t currentIndex, int64_t delta);

// A uniformly random playable index other than `excludedIndex` (not-found excludes nothing); the
// only playable index when there is one; not-found when none is playable.
int64_t MVRandomPlayableTrackIndex(
    const std::vector<MVPlaylistItemPtr>& items, int64_t excludedIndex, const MVRandomIndexSource& random);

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

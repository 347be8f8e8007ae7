#pragma once

// The searches behind previous, next and shuffle: which playable track of a playlist's items
// comes first, next in a direction, or at random. Pure functions on item lists; any thread
// (the default random source locks its engine).

#include <cstdint>
#include <functional>
#include <vector>

#include "library/MVPlaylistItem.h"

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

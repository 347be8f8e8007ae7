#pragma once

// Runs a block for every index 0 ..< count on several threads and returns when all have run
// (a parallel for loop). The calling thread takes part; at most one
// thread per processor, none when `count` is below 2. Indices are handed out in small runs, so
// blocks of uneven cost still spread. The block must be safe to run concurrently with itself;
// the order in which indices run is unspecified. The block must not throw.

#include <cstddef>
#include <functional>

void MVDispatchApply(size_t count, const std::function<void(size_t index)>& block);

// How many threads MVDispatchApply uses at most.
size_t MVDispatchApplyWidth();

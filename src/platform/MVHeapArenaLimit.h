#pragma once

// Caps how many heaps the C library's allocator keeps. It gives a thread that finds the others
// busy a heap of its own, up to eight per core; each keeps what its thread freed for later use,
// so a burst on many threads (ten thousand files probed side by side, an index rebuilt on a
// background queue) leaves its free memory spread over a dozen heaps that no trim can return.
// Call once at start, before the work begins; does nothing where the C library offers no way.
inline constexpr int kHeapArenaLimit = 4;
void MVLimitHeapArenas();

#pragma once

// Gives the pages of freed heap memory back to the system. The allocator keeps what a burst of
// work freed (ten thousand probes, a rebuilt index) for later use, and those pages would stay
// resident for the life of the program. It walks every heap: call it once after such a burst,
// off the interface thread, never from real-time code. Does nothing where the C library offers
// no way to ask.
void MVReturnFreedMemory();
// The same once work has been quiet for `delaySeconds`, on a background queue: the passes of
// one burst (an intake, a metadata pass every 100 ms, an index rebuilt) end in one walk, after
// the last of them has freed what it used. Any thread.
void MVReturnFreedMemorySoon(double delaySeconds = 1.0);

#pragma once

// For tests on a real X server with a window manager: waits until the window manager has dealt
// with everything asked of it so far (maps, moves, focus and stacking), instead of waiting for
// time to pass.

namespace MVTest {

// Asks the window manager for the frame extents of a fresh window of our own
// (_NET_REQUEST_FRAME_EXTENTS) and waits for its answer: it handles its events in order, so by
// then it has handled what the program asked of it before. Then brings in and hands out what the
// server sent the program meanwhile (focus changes, new geometry). False when no answer came
// within `seconds` (no window manager, or one that does not answer). GUI thread only.
bool waitForWindowManager(double seconds = 30);

} // namespace MVTest

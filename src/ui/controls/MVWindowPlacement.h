#pragma once

// Where a secondary window (the subtitle window, the video window) first opens: beside the
// main window and inside the screen, so that it never hides the list the user is working in.
// A pure function of rectangles in screen coordinates; y grows downwards.

#include <QRect>
#include <QSize>

inline constexpr int MVWindowPlacementGap = 12;

// The frame of size `size` inside `available` that overlaps `anchor` the least: below, to the
// right, above or to the left of it, each aligned to the anchor and pulled into the screen; of
// equal overlaps the first in that order. A window larger than the screen is shrunk to it;
// without an anchor (empty) the frame is centred in `available`.
QRect MVWindowFrameBesideAnchor(QSize size, const QRect& anchor, const QRect& available);

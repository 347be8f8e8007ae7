#pragma once

// Where a secondary window (the subtitle window, the video window) first opens: beside the
// main window and inside the screen, so that it never hides the list the user is working in.
// A pure function of rectangles in screen coordinates; y grows downwards.

#include <QRect>
#include <QSize>
#include <vector>

inline constexpr int MVWindowPlacementGap = 12;

// The frame of size `size` inside `available` that overlaps `anchor` the least: below, to the
// right, above or to the left of it, each aligned to the anchor and pulled into the screen; of
// equal overlaps the first in that order. A window larger than the screen is shrunk to it;
// without an anchor (empty) the frame is centred in `available`.
QRect MVWindowFrameBesideAnchor(QSize size, const QRect& anchor, const QRect& available);

// The frame kept wholly on a screen: unchanged when one of `screens` (available geometries)
// holds it, else pulled (and shrunk where it is larger) into the screen it overlaps most, the
// first screen when it overlaps none. Unchanged without screens.
QRect MVWindowFrameKeptOnScreens(const QRect& frame, const std::vector<QRect>& screens);

// What a window that may shrink asks of its place, in screen coordinates: its preferred and its
// smallest frame size (shrinking keeps the preferred shape), the window it opens beside, the
// parts of that window that should stay in view (the list, the transport) and the screen.
struct MVWindowPlacementRequest {
    QSize preferredSize;
    QSize minimumSize;
    QRect anchor;
    std::vector<QRect> keepVisible;
    QRect available;
};

// Beside the anchor where a free side of the screen holds the window at least at its smallest
// size: on the side that holds it largest (up to the preferred size; of equal sizes the first of
// right, left, below, above), level with the anchor's top or centred on it. Where no side has
// room: at its smallest size, where it covers the least of `keepVisible`, then of the anchor.
// Always inside `available`; without an anchor, centred at the preferred size.
QRect MVWindowFrameBesideAnchorCoveringLeast(const MVWindowPlacementRequest& request);

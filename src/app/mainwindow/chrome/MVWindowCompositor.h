#pragma once

// Whether a compositing manager draws the desktop, so that a window's transparent pixels show
// what lies behind it: always on Wayland; on X11 when the `_NET_WM_CM_S<screen>` selection has
// an owner (the convention compositors follow); never on other platforms (offscreen). Without
// one the main window stays opaque and square. GUI thread only.

bool MVWindowCompositorIsActive();

#pragma once

// Showing and raising a minimized window leaves it minimized on X11: a window of ours asked to come
// to the front (the desktop's Raise, the settings asked for again, the video command) is restored
// first, as it was before (a maximized or full-screen window stays so).

class QWidget;

// Takes `window` out of the minimized state, if it is in it; null does nothing.
void MVRestoreMinimizedWindow(QWidget* window);

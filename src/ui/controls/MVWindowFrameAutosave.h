#pragma once

// A window's frame kept under a name in the program's preferences, as "x y width height" in
// whole points, read back only when every number is finite and the size is one a window can
// have. On Wayland a window cannot choose its place, so only the size comes back there.
// GUI thread only.

#include <QRect>
#include <optional>
#include <string>
#include <vector>

class QWidget;

std::optional<QRect> MVStoredWindowFrame(const std::string& autosaveName);
void MVStoreWindowFrame(const std::string& autosaveName, const QRect& frame);
// Applies the stored frame to `window`, brought wholly onto a screen when it lies off them (a
// screen unplugged, a frame stored off the screen); false (nothing changed) when none is stored
// or it is damaged. `screens` (available geometries) stands in for the system's screens.
bool MVRestoreWindowFrame(
    QWidget* window, const std::string& autosaveName, const std::optional<std::vector<QRect>>& screens = std::nullopt);
// The frame kept wholly on one of the screens' available geometries (MVWindowFrameKeptOnScreens).
QRect MVWindowFrameKeptOnAvailableScreens(const QRect& frame);

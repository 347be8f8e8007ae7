#pragma once

// A window's frame kept under a name in the program's preferences, as "x y width height" in
// whole points, read back only when every number is finite and the size is one a window can
// have. On Wayland a window cannot choose its place, so only the size comes back there.
// GUI thread only.

#include <QRect>
#include <optional>
#include <string>

class QWidget;

std::optional<QRect> MVStoredWindowFrame(const std::string& autosaveName);
void MVStoreWindowFrame(const std::string& autosaveName, const QRect& frame);
// Applies the stored frame to `window`; false (nothing changed) when none is stored or it is damaged.
bool MVRestoreWindowFrame(QWidget* window, const std::string& autosaveName);

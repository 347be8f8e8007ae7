#pragma once

// Between Qt's keyboard vocabulary and the shortcut value's (MVKeyboardShortcut.h).
//
// Key codes name the key's position in the stored vocabulary (O 31, N 45, M 46, Space 49,
// arrows 123–126, …). They come from the physical key (`nativeScanCode()`, which X11 and
// Wayland give as the evdev code + 8), so a shortcut recorded on one layout keeps its key on
// another; a synthetic event without a scan code falls back to its Qt::Key. The characters are
// the Qt::Key lower-cased, with navigation keys as U+F7xx and dead keys giving none.
// Ctrl is Command, Alt is Option, Meta is Control. GUI thread.

#include <cstdint>
#include <optional>
#include <string>

#include <QKeySequence>
#include <Qt>

#include "services/MVKeyboardShortcut.h"

class QKeyEvent;

// For a key that has no place in the table.
inline constexpr uint16_t MVUnknownVirtualKeyCode = 0xFFFF;

MVKeyEvent MVKeyEventFromQKeyEvent(const QKeyEvent& event);

// The position's code for an evdev key code (the X11 / Wayland scan code minus 8).
std::optional<uint16_t> MVVirtualKeyCodeForEvdevKeyCode(uint32_t evdevKeyCode);
// The code of the key that types this Qt::Key on a US layout.
std::optional<uint16_t> MVVirtualKeyCodeForQtKey(int key);
// What the key types ignoring modifiers but Shift, lower-cased; "" for dead and modifier keys.
std::string MVShortcutCharactersForQtKey(int key);
uint64_t MVShortcutModifierFlagsFromQt(Qt::KeyboardModifiers modifiers);

// The menu form of a shortcut; empty when its key has no Qt equivalent.
QKeySequence MVKeySequenceForShortcut(const MVKeyboardShortcut& shortcut);

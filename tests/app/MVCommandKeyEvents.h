#pragma once

// The key event a user's key press of a command sends, from the shortcut the command has now.

#include <gtest/gtest.h>

#include <string>

#include "services/MVKeyboardShortcut.h"
#include "services/MVShortcutManager.h"

namespace MVTest {

// A key event (`type`: down or up) of the command's current shortcut; a command without one
// fails the test and gives an empty event.
inline MVKeyEvent keyEventForCommand(const std::string& identifier, int type, bool repeat = false)
{
    const auto shortcut = MVShortcutManager::sharedManager().shortcutForCommandIdentifier(identifier);
    EXPECT_TRUE(shortcut.has_value()) << identifier;
    MVKeyEvent event;
    event.type = type;
    if (shortcut) {
        event.keyCode = shortcut->keyCode();
        event.charactersIgnoringModifiers = shortcut->charactersIgnoringModifiers();
        event.modifierFlags = shortcut->modifierFlags();
    }
    event.isARepeat = repeat;
    return event;
}

} // namespace MVTest

#pragma once

// Window-chrome switches: the answers that pick a few details of the window chrome, each
// overridable by an environment variable. Computed from the environment on every call (nothing
// cached); safe from any thread that does not change the environment at the same time.
//
// Defaults on Linux, with no variable set: legacy visuals not restored, the immersive title bar
// used. There is no legacy window chrome to fall back to on Linux and no behind-window blending
// to choose against (material views paint their own fill), so neither has a switch here.

#include <string>

// Off when the variable is absent, empty or blank, or (trimmed, upper-cased) "0", "NO" or
// "FALSE"; on for any other value.
bool MVCompatibilityEnvironmentFlagEnabled(const std::string& variableName);

// MORVANE_FORCE_LEGACY_VISUAL_RESTORATION on.
bool MVShouldRestoreLegacyWindowVisuals();
// Not MORVANE_DISABLE_IMMERSIVE_TITLEBAR.
bool MVShouldUseImmersiveWindowTitlebar();

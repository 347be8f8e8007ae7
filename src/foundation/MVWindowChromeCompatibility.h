#pragma once

// Window-chrome switches: the answers that pick the modern or the legacy window chrome and a
// few of its details, each overridable by an environment variable. Computed from the
// environment on every call (nothing cached); safe from any thread that does not change the
// environment at the same time.
//
// Defaults on Linux, with no variable set: the modern chrome (this system counts as new enough
// for it), legacy visuals not restored, the immersive title bar used, material views blended
// behind the window.

#include <string>

// Where a material view's blur takes its background from: behind the window or within it.
enum class MVVisualEffectBlendingMode : int {
    BehindWindow = 0,
    WithinWindow = 1,
};

// Off when the variable is absent, empty or blank, or (trimmed, upper-cased) "0", "NO" or
// "FALSE"; on for any other value.
bool MVCompatibilityEnvironmentFlagEnabled(const std::string& variableName);

// MORVANE_FORCE_LEGACY_CHROME on: true; else MORVANE_FORCE_MODERN_CHROME on: false; else the
// system's default (false on Linux).
bool MVUsesLegacyWindowChromeCompatibilityMode();
// The same rule for a system that does or does not predate the modern chrome.
bool MVUsesLegacyWindowChromeCompatibilityModeOnSystem(bool systemPredatesModernChrome);
// Whether this system predates the modern chrome: never on Linux.
bool MVSystemPredatesModernWindowChrome();

// MORVANE_FORCE_LEGACY_VISUAL_RESTORATION on.
bool MVShouldRestoreLegacyWindowVisuals();
// Not MORVANE_DISABLE_IMMERSIVE_TITLEBAR.
bool MVShouldUseImmersiveWindowTitlebar();
// Within the window when MORVANE_FORCE_WITHIN_WINDOW_VISUAL_EFFECTS is on, else behind it.
MVVisualEffectBlendingMode MVCompatibleVisualEffectBlendingMode();

#include "foundation/MVWindowChromeCompatibility.h"

#include <cstdlib>

#include "platform/MVText.h"

bool MVCompatibilityEnvironmentFlagEnabled(const std::string& variableName)
{
    const char* value = std::getenv(variableName.c_str());
    if (value == nullptr || *value == '\0') {
        return false;
    }
    const std::string normalized = MVTextUppercase(MVTextTrimmingWhitespaceAndNewlines(value));
    return !(normalized.empty() || normalized == "0" || normalized == "NO" || normalized == "FALSE");
}

bool MVSystemPredatesModernWindowChrome()
{
    // The version test asks for a macOS release; every Linux system draws the modern chrome.
    return false;
}

bool MVUsesLegacyWindowChromeCompatibilityModeOnSystem(bool systemPredatesModernChrome)
{
    if (MVCompatibilityEnvironmentFlagEnabled("MORVANE_FORCE_LEGACY_CHROME")) {
        return true;
    }
    if (MVCompatibilityEnvironmentFlagEnabled("MORVANE_FORCE_MODERN_CHROME")) {
        return false;
    }
    return systemPredatesModernChrome;
}

bool MVUsesLegacyWindowChromeCompatibilityMode()
{
    return MVUsesLegacyWindowChromeCompatibilityModeOnSystem(MVSystemPredatesModernWindowChrome());
}

bool MVShouldRestoreLegacyWindowVisuals()
{
    return MVCompatibilityEnvironmentFlagEnabled("MORVANE_FORCE_LEGACY_VISUAL_RESTORATION");
}

bool MVShouldUseImmersiveWindowTitlebar()
{
    return !MVCompatibilityEnvironmentFlagEnabled("MORVANE_DISABLE_IMMERSIVE_TITLEBAR");
}

MVVisualEffectBlendingMode MVCompatibleVisualEffectBlendingMode()
{
    return MVCompatibilityEnvironmentFlagEnabled("MORVANE_FORCE_WITHIN_WINDOW_VISUAL_EFFECTS")
        ? MVVisualEffectBlendingMode::WithinWindow
        : MVVisualEffectBlendingMode::BehindWindow;
}

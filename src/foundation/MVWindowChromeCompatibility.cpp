/*
 * Turns environment variables into yes/no answers through one shared parser; the title bar switch
 * inverts its result because its variable disables the feature.
 */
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
    // Only these spellings switch off: " no " does after normalising, while "off" counts as on.
    return !(normalized.empty() || normalized == "0" || normalized == "NO" || normalized == "FALSE");
}

bool MVShouldRestoreLegacyWindowVisuals()
{
    return MVCompatibilityEnvironmentFlagEnabled("MORVANE_FORCE_LEGACY_VISUAL_RESTORATION");
}

bool MVShouldUseImmersiveWindowTitlebar()
{
    return !MVCompatibilityEnvironmentFlagEnabled("MORVANE_DISABLE_IMMERSIVE_TITLEBAR");
}

#include "foundation/MVWindowChromeCompatibility.h"

#include <cstdlib>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace {

// Trimmed of Unicode white space and line breaks, then upper-cased (root locale).
std::string normalizedFlagValue(const char* value)
{
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(value);
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && u_isUWhiteSpace(text.char32At(start))) {
        start = text.moveIndex32(start, 1);
    }
    while (end > start && u_isUWhiteSpace(text.char32At(text.moveIndex32(end, -1)))) {
        end = text.moveIndex32(end, -1);
    }
    icu::UnicodeString trimmed(text, start, end - start);
    trimmed.toUpper(icu::Locale::getRoot());
    std::string result;
    trimmed.toUTF8String(result);
    return result;
}

} // namespace

bool MVCompatibilityEnvironmentFlagEnabled(const std::string& variableName)
{
    const char* value = std::getenv(variableName.c_str());
    if (value == nullptr || *value == '\0') {
        return false;
    }
    const std::string normalized = normalizedFlagValue(value);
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

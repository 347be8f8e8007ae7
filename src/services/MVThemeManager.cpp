/*
 * Supplies the accent colour and its derived tints, plus solid colours for the background and
 * floating blocks, with user choices kept in the app's user defaults as comma-separated text. The
 * accent and its tints are cached in the shared manager and rebuilt when it changes, while surface
 * colours are read from the defaults on each call. Setters and resets share one pattern: compare,
 * write, then post a single notification, returning false when there is nothing to change. Light
 * or dark is resolved from the requested appearance, then the stored theme mode, then a provider
 * callback that should be installed before it is needed.
 */
#include "services/MVThemeManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVStoredPreferences.h"
#include "platform/MVNotificationCenter.h"
#include "platform/MVText.h"

const std::string MVAccentThemeDidChangeNotification = "MVAccentThemeDidChangeNotification";

// Pairs one defaults key with two built-in colours. There is a single key per surface, so a custom
// colour serves both light and dark, and only the built-in ones differ.
struct MVThemeManager::Surface {
    const char* key;
    MVThemeColor light;
    MVThemeColor dark;
};

namespace {

const char* const kAccentKey = "accentThemeColor";

// A function-local static is built on first use, so it can be reached from other static
// initialisers. It stays empty until a provider is set.
std::function<bool()>& systemAppearanceIsDarkProvider()
{
    static std::function<bool()> provider;
    return provider;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// One component: a decimal number with optional blanks around it, nothing else.
std::optional<double> parseComponent(std::string_view part)
{
    while (!part.empty() && isBlank(part.front())) {
        part.remove_prefix(1);
    }
    while (!part.empty() && isBlank(part.back())) {
        part.remove_suffix(1);
    }
    // std::from_chars does not accept a leading plus, so it is removed here and "+0.5" reads as
    // 0.5.
    if (!part.empty() && part.front() == '+') {
        part.remove_prefix(1);
    }
    if (part.empty()) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // Requiring the parse to end at the last character refuses text such as "0.5x", of which
    // from_chars would accept the first part.
    if (error != std::errc() || end != part.data() + part.size() || !MVThemeComponentIsValid(value)) {
        return std::nullopt;
    }
    return value;
}

// std::to_chars ignores the locale and always writes a point, so the decimal mark cannot be
// confused with the comma between components. 0.5 becomes "0.500000". If the number does not fit
// the buffer, nothing is appended.
void appendComponent(std::string& text, double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    text.append(buffer, error == std::errc() ? end : buffer);
}

} // namespace

// The manager is never deleted, so it can still be used while other static objects are destroyed
// at exit.
MVThemeManager& MVThemeManager::sharedManager()
{
    static MVThemeManager* manager = new MVThemeManager();
    return *manager;
}

// The base colour must be set before the tokens are derived from it. Calling storedAccentColor
// this early works because it reads the defaults and touches no member.
MVThemeManager::MVThemeManager()
    : m_baseAccentColor(storedAccentColor())
{
    rebuildTokens();
}

// Replaces the callback for the whole process and posts no notification.
void MVThemeManager::setSystemAppearanceIsDarkProvider(std::function<bool()> provider)
{
    systemAppearanceIsDarkProvider() = std::move(provider);
}

MVThemeColor MVThemeManager::defaultAccentColor()
{
    return {0.921569, 0.223529, 0.380392, 1.0};
}

// Missing text and text that does not parse both give the default accent.
MVThemeColor MVThemeManager::storedAccentColor() const
{
    return MVThemeStoredColorForKey(kAccentKey).value_or(defaultAccentColor());
}

// No colour means the default accent, which is written to the defaults like any other choice. The
// tokens are rebuilt before the notification, so observers that read them while handling it get
// the new ones.
bool MVThemeManager::setStoredAccentColor(const std::optional<MVThemeColor>& color)
{
    const MVThemeColor chosen = color.value_or(defaultAccentColor());
    if (MVThemeColorsEqual(chosen, m_baseAccentColor)) {
        return false;
    }
    m_baseAccentColor = chosen;
    MVAppUserDefaults().setObject(kAccentKey, MVValue(MVThemeSerializedColor(chosen)));
    rebuildTokens();
    mv_postChange();
    return true;
}

void MVThemeManager::rebuildTokens()
{
    const MVThemeColor white{1, 1, 1, 1};
    const MVThemeColor accent = m_baseAccentColor;
    m_accentColor = accent;
    // For the default accent, red becomes 0.921569 * 0.84 + 0.16, about 0.934. The alpha is set
    // after mixing, which would otherwise leave it at 1.
    m_accentMutedColor = MVThemeMix(accent, white, 0.16).withAlpha(0.24);
    m_accentSelectionColor = accent.withAlpha(0.96);
    m_accentWaveformColor = MVThemeMix(accent, white, 0.04).withAlpha(1.0);
    // Copies the waveform colour, so it has to follow that assignment.
    m_accentProgressColor = m_accentWaveformColor;
    m_accentGlassGlowColor = accent.withAlpha(0.24);
}

MVThemeColor MVThemeManager::mv_defaultFor(const Surface& surface, MVThemeAppearance appearance) const
{
    return MVThemeAppearanceIsDark(appearance) ? surface.dark : surface.light;
}

MVThemeColor MVThemeManager::mv_configuredFor(const Surface& surface, MVThemeAppearance appearance) const
{
    return MVThemeStoredColorForKey(surface.key).value_or(mv_defaultFor(surface, appearance));
}

// Outside the custom mode a stored colour is ignored but not deleted, so it takes effect again
// when the mode returns.
MVThemeColor MVThemeManager::mv_inEffectFor(const Surface& surface, MVThemeAppearance appearance) const
{
    return MVThemeUsesCustomMaterialColors() ? mv_configuredFor(surface, appearance)
                                             : mv_defaultFor(surface, appearance);
}

// No colour means the default of the current appearance, and so ends in a reset.
bool MVThemeManager::mv_store(const Surface& surface, const std::optional<MVThemeColor>& color)
{
    const MVThemeColor currentDefault = mv_defaultFor(surface, MVThemeAppearance::Current);
    const MVThemeColor chosen = color.value_or(currentDefault);
    // A colour equal to the appearance's default is never stored, so the surface keeps
    // following light and dark.
    if (MVThemeColorsEqual(chosen, currentDefault)) {
        return mv_reset(surface);
    }
    if (MVThemeStoredColorForKey(surface.key)
        && MVThemeColorsEqual(mv_inEffectFor(surface, MVThemeAppearance::Current), chosen)) {
        return false;
    }
    MVAppUserDefaults().setObject(surface.key, MVValue(MVThemeSerializedColor(chosen)));
    mv_postChange();
    return true;
}

// Text that does not parse counts as nothing stored, so the call returns false and posts nothing.
bool MVThemeManager::mv_reset(const Surface& surface)
{
    if (!MVThemeStoredColorForKey(surface.key)) {
        return false;
    }
    MVAppUserDefaults().removeObject(surface.key);
    mv_postChange();
    return true;
}

// The notification carries no colour, so observers have to read the new values from the manager.
void MVThemeManager::mv_postChange()
{
    MVNotificationCenter::defaultCenter().post(MVAccentThemeDidChangeNotification, {}, this);
}

MVThemeColor MVThemeManager::defaultBackgroundSolidColorForAppearance(MVThemeAppearance appearance) const
{
    return mv_defaultFor(mv_backgroundSurface(), appearance);
}
MVThemeColor MVThemeManager::configuredBackgroundSolidColorForAppearance(MVThemeAppearance appearance) const
{
    return mv_configuredFor(mv_backgroundSurface(), appearance);
}
// Returns the colour in effect: the saved one only in the custom mode, otherwise the default. The
// configured variant gives the saved colour in any mode.
MVThemeColor MVThemeManager::storedBackgroundSolidColorForAppearance(MVThemeAppearance appearance) const
{
    return mv_inEffectFor(mv_backgroundSurface(), appearance);
}
// Independent of the theme mode, so it can be true while the default colour is being shown.
bool MVThemeManager::hasStoredBackgroundSolidColor() const
{
    return MVThemeStoredColorForKey(mv_backgroundSurface().key).has_value();
}
bool MVThemeManager::setStoredBackgroundSolidColor(const std::optional<MVThemeColor>& color)
{
    return mv_store(mv_backgroundSurface(), color);
}
bool MVThemeManager::resetStoredBackgroundSolidColor()
{
    return mv_reset(mv_backgroundSurface());
}

MVThemeColor MVThemeManager::defaultFloatingBlockSolidColorForAppearance(MVThemeAppearance appearance) const
{
    return mv_defaultFor(mv_floatingBlockSurface(), appearance);
}
MVThemeColor MVThemeManager::configuredFloatingBlockSolidColorForAppearance(MVThemeAppearance appearance) const
{
    return mv_configuredFor(mv_floatingBlockSurface(), appearance);
}
MVThemeColor MVThemeManager::storedFloatingBlockSolidColorForAppearance(MVThemeAppearance appearance) const
{
    return mv_inEffectFor(mv_floatingBlockSurface(), appearance);
}
bool MVThemeManager::hasStoredFloatingBlockSolidColor() const
{
    return MVThemeStoredColorForKey(mv_floatingBlockSurface().key).has_value();
}
bool MVThemeManager::setStoredFloatingBlockSolidColor(const std::optional<MVThemeColor>& color)
{
    return mv_store(mv_floatingBlockSurface(), color);
}
bool MVThemeManager::resetStoredFloatingBlockSolidColor()
{
    return mv_reset(mv_floatingBlockSurface());
}

MVThemeColor MVThemeManager::panelSolidBackgroundColorForAppearance(MVThemeAppearance appearance) const
{
    return storedBackgroundSolidColorForAppearance(appearance);
}

MVThemeColor MVThemeManager::listSeparatorColorForAppearance(MVThemeAppearance appearance) const
{
    const double grey = MVThemeAppearanceIsDark(appearance) ? 0.204 : 0.902;
    return {grey, grey, grey, 1.0};
}

// The static object lives until exit, so callers may hold the reference. The key is what saved
// colours are found by, and changing it would orphan them.
const MVThemeManager::Surface& MVThemeManager::mv_backgroundSurface()
{
    static const MVThemeManager::Surface surface{
        "backgroundSolidColor", {0.944, 0.948, 0.954, 1.0}, {0.169, 0.177, 0.196, 1.0}};
    return surface;
}

const MVThemeManager::Surface& MVThemeManager::mv_floatingBlockSurface()
{
    static const MVThemeManager::Surface surface{
        "floatingBlockSolidColor", {0.972, 0.972, 0.972, 1.0}, {0.286, 0.293, 0.307, 1.0}};
    return surface;
}

// Both ends of the range are valid. The finite test matters because from_chars also reads "inf"
// and "nan".
bool MVThemeComponentIsValid(double value)
{
    return std::isfinite(value) && value >= 0.0 && value <= 1.0;
}

// Needs exactly four valid components in the order red, green, blue, alpha. "1,0.5,0,1" is
// accepted, while "1,0.5,0" ends with a count of 3 and is refused.
std::optional<MVThemeColor> MVThemeColorFromSerializedValue(const std::optional<std::string>& text)
{
    if (!text || text->empty()) {
        return std::nullopt;
    }
    double components[4];
    size_t count = 0;
    std::string_view rest = *text;
    for (;;) {
        const size_t comma = rest.find(',');
        // Stops a fifth component before it is written past the array. "1,1,1,1," also ends here,
        // because the trailing comma starts another turn.
        if (count == 4) {
            return std::nullopt;
        }
        const std::optional<double> value = parseComponent(rest.substr(0, comma));
        if (!value) {
            return std::nullopt;
        }
        components[count++] = *value;
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    if (count != 4) {
        return std::nullopt;
    }
    return MVThemeColor{components[0], components[1], components[2], components[3]};
}

// No colour gives an empty string, which the parser turns back into no colour. Rounding to six
// decimals is far below the tolerance of MVThemeColorsEqual, so a saved colour still compares
// equal when read back.
std::string MVThemeSerializedColor(const std::optional<MVThemeColor>& color)
{
    if (!color) {
        return {};
    }
    std::string text;
    appendComponent(text, color->red);
    text += ',';
    appendComponent(text, color->green);
    text += ',';
    appendComponent(text, color->blue);
    text += ',';
    appendComponent(text, color->alpha);
    return text;
}

std::optional<MVThemeColor> MVThemeStoredColorForKey(const std::string& key)
{
    return MVThemeColorFromSerializedValue(MVAppUserDefaults().stringForKey(key));
}

// Two missing colours are equal, and a missing one never equals a present one. The tolerance
// applies per component: 0.5 and 0.5004 match, 0.5 and 0.501 do not.
bool MVThemeColorsEqual(const std::optional<MVThemeColor>& a, const std::optional<MVThemeColor>& b)
{
    if (!a || !b) {
        return !a && !b;
    }
    return std::fabs(a->red - b->red) < 0.0005 && std::fabs(a->green - b->green) < 0.0005
        && std::fabs(a->blue - b->blue) < 0.0005 && std::fabs(a->alpha - b->alpha) < 0.0005;
}

// Light and Dark are answered directly. Current follows the stored theme mode, and if that settles
// nothing, the system provider; without a provider the answer is light.
bool MVThemeAppearanceIsDark(MVThemeAppearance appearance)
{
    switch (appearance) {
    case MVThemeAppearance::Light:
        return false;
    case MVThemeAppearance::Dark:
        return true;
    case MVThemeAppearance::Current:
        break;
    }
    switch (MVAppearanceForInterfaceThemeMode(MVStoredInterfaceThemeMode())) {
    case MVWindowAppearance::Light:
        return false;
    case MVWindowAppearance::Dark:
        return true;
    case MVWindowAppearance::None:
        break;
    }
    const std::function<bool()>& provider = systemAppearanceIsDarkProvider();
    return provider ? provider() : false;
}

bool MVThemeUsesCustomMaterialColors()
{
    return MVStoredInterfaceThemeMode() == 3;
}

MVThemeColor MVThemeMix(const MVThemeColor& base, const MVThemeColor& other, double fraction)
{
    // NaN is handled separately because std::clamp would pass it through and spoil every
    // component. Fraction 0 gives the base and 1 the other colour, alpha included.
    const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const auto blend = [f](double a, double b) { return a * (1.0 - f) + b * f; };
    return {blend(base.red, other.red), blend(base.green, other.green), blend(base.blue, other.blue),
        blend(base.alpha, other.alpha)};
}

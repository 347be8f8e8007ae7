// The View page's free functions: hex colours, the shadow-depth detent, percent texts and
// the track columns' resolved order.

#include "ui/settings/MVSettingsViewPage.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "foundation/MVStoredPreferences.h"
#include "platform/MVText.h"

namespace {

// One step of an 8-bit component is 1/255, about 0.0039, so this tolerance absorbs floating-point
// noise while neighbouring hex colours still count as different.
constexpr double kColorTolerance = 0.0005;

} // namespace

bool MVSettingsAllowsCustomThemeEditing()
{
    return MVStoredInterfaceThemeMode() == 3;
}

double MVSettingsShadowDepthSliderValueSnappingToDefaultDetent(double value)
{
    if (std::isnan(value)) {
        return value;
    }
    // Both ends belong to the detent: 47.5 and 52.5 give 50, while 47.4 stays 47.4.
    return std::fabs(value - 50) <= 2.5 ? 50 : value;
}

std::optional<MVThemeColor> MVColorFromHexString(const std::optional<std::string>& text)
{
    std::string hex = MVTextTrimmingWhitespaceAndNewlines(text.value_or(""));
    for (char& c : hex) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (!hex.empty() && hex.front() == '#') {
        hex.erase(0, 1);
    }
    // The length is checked after trimming and dropping one '#', so three-digit short forms and
    // eight-digit forms with alpha are refused.
    if (hex.size() != 6) {
        return std::nullopt;
    }
    // Read as strtoul reads base 16: leading blanks skipped, an optional 0X prefix, then
    // digits, here up to the end.
    size_t position = 0;
    while (position < hex.size() && (hex[position] == ' ' || hex[position] == '\t')) {
        ++position;
    }
    // The prefix counts only when a hex digit follows it; otherwise the X reaches the digit loop
    // and the text is refused.
    if (hex.compare(position, 2, "0X") == 0 && position + 2 < hex.size()
        && std::isxdigit(static_cast<unsigned char>(hex[position + 2]))) {
        position += 2;
    }
    if (position >= hex.size()) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (; position < hex.size(); ++position) {
        const char c = hex[position];
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        value
            = value * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10);
    }
    // Six digits fill at most 24 bits, one byte per component: "#FF375F" gives red 255/255, green
    // 55/255, blue 95/255. Alpha is fixed at 1.
    return MVThemeColor{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, 1.0};
}

std::string MVHexStringFromColor(const std::optional<MVThemeColor>& color)
{
    const MVThemeColor c = color.value_or(MVThemeColor{0, 0, 0, 1});
    const auto component = [](double value) {
        // Non-finite components become 0, and clamping follows rounding: 0.5 gives 127.5, then 128
        // ("80"), and 1.2 gives 306, then 255 ("FF"). Alpha is not written.
        const long long rounded = std::isfinite(value) ? std::llround(value * 255) : 0;
        return static_cast<unsigned>(std::clamp<long long>(rounded, 0, 255));
    };
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "#";
    for (double value : {c.red, c.green, c.blue}) {
        const unsigned byte = component(value);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

bool MVColorsMatchInSRGB(const std::optional<MVThemeColor>& a, const std::optional<MVThemeColor>& b)
{
    if (!a || !b) {
        return !a && !b;
    }
    // A NaN component fails its comparison, so such a colour does not even match itself.
    return std::fabs(a->red - b->red) < kColorTolerance && std::fabs(a->green - b->green) < kColorTolerance
        && std::fabs(a->blue - b->blue) < kColorTolerance && std::fabs(a->alpha - b->alpha) < kColorTolerance;
}

std::string MVSettingsPercentTextForFraction(double fraction)
{
    // A non-finite fraction reads "0%". Nothing is clamped, so 1.25 reads "125%".
    const long long percent = std::isfinite(fraction) ? std::llround(fraction * 100) : 0;
    return std::to_string(percent) + "%";
}

// Stored {c, x, a, c} with catalog {a, b, c} gives c, a, b: the unknown x and the second c are
// dropped, then the unnamed b is added. With no stored order the result is the catalog order.
std::vector<std::string> MVSettingsResolvedTrackColumnOrder(
    const std::optional<std::vector<std::string>>& stored, const std::vector<std::string>& catalog)
{
    std::vector<std::string> order;
    const auto named = [&order](const std::string& identifier) {
        return std::find(order.begin(), order.end(), identifier) != order.end();
    };
    for (const std::string& identifier : stored.value_or(std::vector<std::string>{})) {
        if (std::find(catalog.begin(), catalog.end(), identifier) != catalog.end() && !named(identifier)) {
            order.push_back(identifier);
        }
    }
    for (const std::string& identifier : catalog) {
        if (!named(identifier)) {
            order.push_back(identifier);
        }
    }
    return order;
}

/*
 * Keeps two main-window layouts in the user defaults, each as a size text and a sidebar width
 * under its own pair of keys, along with the switch for restoring on launch. The functions for
 * each layout only choose the keys; MVReadStoredMainWindowLayout and MVStoreMainWindowLayout do
 * the work for both. Values pass the same check and rounding when written and when read, so a
 * damaged entry does not reach the window as a size. A layout is rewritten only when it differs
 * from the stored one.
 */
#include "foundation/MVMainWindowLayoutPreferences.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "foundation/MVStoredPreferencePattern.h"

namespace {

const char* const MVRestoreLastMainWindowLayoutOnLaunchDefaultsKey = "restoreLastMainWindowLayoutOnLaunch";
const char* const MVLastUsedMainWindowContentSizeDefaultsKey = "lastUsedMainWindowContentSize";
const char* const MVLastUsedMainWindowSidebarWidthDefaultsKey = "lastUsedMainWindowSidebarWidth";
const char* const MVCustomDefaultMainWindowContentSizeDefaultsKey = "customDefaultMainWindowContentSize";
const char* const MVCustomDefaultMainWindowSidebarWidthDefaultsKey = "customDefaultMainWindowSidebarWidth";

// A change of the rounded width by more than this rewrites the layout.
constexpr double kSidebarWidthTolerance = 0.5;

const MVStoredPreference<bool>& restoreLastLayout()
{
    static const MVStoredPreference<bool> preference{
        .key = MVRestoreLastMainWindowLayoutOnLaunchDefaultsKey,
        .defaultValue = false,
        .notificationName = {}, // posts nothing
        .userInfoKey = {},
    };
    return preference;
}

bool isValidLength(double value)
{
    // Infinity would pass the second test alone. Such values can come from the store, since
    // std::from_chars also accepts texts like "inf" and "nan".
    return std::isfinite(value) && value > 0;
}

std::string numberText(double value)
{
    char buffer[32];
    // Gives the shortest text that reads back as the same double, whatever the locale: 1180
    // becomes "1180". That form takes at most 24 characters, so the buffer cannot run out and the
    // error code needs no check.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void skipBlanks(const std::string& text, size_t& i)
{
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
        ++i;
    }
}

std::optional<double> readNumber(const std::string& text, size_t& i)
{
    skipBlanks(text, i);
    // std::from_chars accepts a minus sign but neither leading blanks nor a plus sign, so both are
    // skipped by hand.
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    double value = 0;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    // Covers a missing number as well as one out of range for a double.
    if (result.ec != std::errc()) {
        return std::nullopt;
    }
    i = static_cast<size_t>(result.ptr - text.data());
    return value;
}

bool expect(const std::string& text, size_t& i, char c)
{
    // Blanks stay skipped even when the character does not match; the parser gives up at the first
    // mismatch, so the position no longer matters then.
    skipBlanks(text, i);
    if (i < text.size() && text[i] == c) {
        ++i;
        return true;
    }
    return false;
}

} // namespace

std::string MVStringFromMainWindowContentSize(const MVMainWindowContentSize& size)
{
    return "{" + numberText(size.width) + ", " + numberText(size.height) + "}";
}

MVMainWindowContentSize MVMainWindowContentSizeFromString(const std::string& text)
{
    // "{1180, 720}" is read as brace, 1180, comma, 720, brace, with blanks allowed between the
    // parts. Every failure returns the zero size, which the validity check later refuses because
    // lengths must be above 0.
    size_t i = 0;
    if (!expect(text, i, '{')) {
        return {};
    }
    const std::optional<double> width = readNumber(text, i);
    if (!width || !expect(text, i, ',')) {
        return {};
    }
    const std::optional<double> height = readNumber(text, i);
    if (!height || !expect(text, i, '}')) {
        return {};
    }
    skipBlanks(text, i);
    // Anything but blanks after the closing brace makes the whole text invalid.
    if (i != text.size()) {
        return {};
    }
    return {*width, *height};
}

bool MVNormalizedMainWindowLayoutContentSize(MVMainWindowContentSize* outSize, double width, double height)
{
    if (!isValidLength(width) || !isValidLength(height)) {
        return false;
    }
    // A null place asks for the check alone. On failure the place is left untouched.
    if (outSize != nullptr) {
        *outSize = {std::round(width), std::round(height)};
    }
    return true;
}

bool MVNormalizedMainWindowLayoutSidebarWidth(double* outWidth, double width)
{
    if (!isValidLength(width)) {
        return false;
    }
    if (outWidth != nullptr) {
        *outWidth = std::round(width);
    }
    return true;
}

bool MVReadStoredMainWindowLayout(
    const std::string& sizeKey, const std::string& widthKey, MVMainWindowContentSize* outSize, double* outSidebarWidth)
{
    MVUserDefaults& store = MVAppUserDefaults();
    const std::optional<std::string> text = store.stringForKey(sizeKey);
    if (!text || text->empty()) {
        return false;
    }
    const MVMainWindowContentSize size = MVMainWindowContentSizeFromString(*text);
    // Up to here nothing has been written to the outputs, so after false the caller still has its
    // own values in both.
    if (!MVNormalizedMainWindowLayoutContentSize(outSize, size.width, size.height)) {
        return false;
    }
    if (outSidebarWidth != nullptr) {
        // The normaliser does not write on failure, so a missing or invalid width has to be set to
        // 0 here. The layout still counts as read.
        if (!store.hasObject(widthKey)
            || !MVNormalizedMainWindowLayoutSidebarWidth(outSidebarWidth, store.doubleForKey(widthKey))) {
            *outSidebarWidth = 0;
        }
    }
    return true;
}

bool MVStoreMainWindowLayout(
    const std::string& sizeKey, const std::string& widthKey, double width, double height, double sidebarWidth)
{
    MVMainWindowContentSize size;
    double roundedWidth = 0;
    // Both values are checked before the store is touched, so an invalid sidebar width also keeps
    // a valid size from being stored.
    if (!MVNormalizedMainWindowLayoutContentSize(&size, width, height)
        || !MVNormalizedMainWindowLayoutSidebarWidth(&roundedWidth, sidebarWidth)) {
        return false;
    }
    MVUserDefaults& store = MVAppUserDefaults();
    const std::string sizeText = MVStringFromMainWindowContentSize(size);
    const std::optional<std::string> storedText = store.stringForKey(sizeKey);
    // The texts are compared, not the numbers: a stored "{1180,720}" without the blank counts as
    // changed and is rewritten in the usual form.
    const bool sizeChanged = !storedText || *storedText != sizeText;

    double storedWidth = 0;
    const bool storedWidthValid = MVNormalizedMainWindowLayoutSidebarWidth(&storedWidth, store.doubleForKey(widthKey));
    // Both widths are whole numbers by now, so they differ by 0 or by at least 1. With 240 stored,
    // 240.4 rounds to 240 and changes nothing, while 240.6 rounds to 241 and is written.
    const bool widthChanged = !storedWidthValid || std::fabs(storedWidth - roundedWidth) > kSidebarWidthTolerance;

    if (!sizeChanged && !widthChanged) {
        return false;
    }
    store.setObject(sizeKey, MVValue(sizeText));
    store.setDouble(widthKey, roundedWidth);
    return true;
}

bool MVStoredRestoresLastMainWindowLayoutOnLaunch()
{
    return restoreLastLayout().read();
}

bool MVSetStoredRestoresLastMainWindowLayoutOnLaunch(bool restores)
{
    return restoreLastLayout().write(restores);
}

bool MVReadStoredLastUsedMainWindowLayout(MVMainWindowContentSize* outSize, double* outSidebarWidth)
{
    return MVReadStoredMainWindowLayout(MVLastUsedMainWindowContentSizeDefaultsKey,
        MVLastUsedMainWindowSidebarWidthDefaultsKey, outSize, outSidebarWidth);
}

bool MVStoreLastUsedMainWindowLayout(double width, double height, double sidebarWidth)
{
    return MVStoreMainWindowLayout(MVLastUsedMainWindowContentSizeDefaultsKey,
        MVLastUsedMainWindowSidebarWidthDefaultsKey, width, height, sidebarWidth);
}

bool MVHasStoredCustomDefaultMainWindowLayout()
{
    // With null places only the size is checked, so a layout without a sidebar width still counts
    // as stored.
    return MVReadStoredCustomDefaultMainWindowLayout(nullptr, nullptr);
}

bool MVReadStoredCustomDefaultMainWindowLayout(MVMainWindowContentSize* outSize, double* outSidebarWidth)
{
    return MVReadStoredMainWindowLayout(MVCustomDefaultMainWindowContentSizeDefaultsKey,
        MVCustomDefaultMainWindowSidebarWidthDefaultsKey, outSize, outSidebarWidth);
}

bool MVStoreCustomDefaultMainWindowLayout(double width, double height, double sidebarWidth)
{
    return MVStoreMainWindowLayout(MVCustomDefaultMainWindowContentSizeDefaultsKey,
        MVCustomDefaultMainWindowSidebarWidthDefaultsKey, width, height, sidebarWidth);
}

bool MVResetStoredCustomDefaultMainWindowLayout()
{
    MVUserDefaults& store = MVAppUserDefaults();
    // Either key is enough to go on. A leftover width or an unreadable size is thus removed too,
    // although MVHasStoredCustomDefaultMainWindowLayout reports no layout for it.
    if (!store.hasObject(MVCustomDefaultMainWindowContentSizeDefaultsKey)
        && !store.hasObject(MVCustomDefaultMainWindowSidebarWidthDefaultsKey)) {
        return false;
    }
    store.removeObject(MVCustomDefaultMainWindowContentSizeDefaultsKey);
    store.removeObject(MVCustomDefaultMainWindowSidebarWidthDefaultsKey);
    return true;
}

/*
 * Turns a window frame into a line of four numbers in the preferences and back. Reading checks the
 * text before a rectangle is made of it, and restoring fits that rectangle to the given screens,
 * or to the system's, before the window gets it. An absent or rejected entry leaves the window
 * untouched.
 */
#include "ui/controls/MVWindowFrameAutosave.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <charconv>
#include <cmath>

#include "foundation/MVAppUserDefaults.h"
#include "platform/MVUserDefaults.h"
#include "ui/controls/MVWindowPlacement.h"

namespace {

std::string formatNumber(int value)
{
    // The longest int, -2147483648, takes 11 characters, so 16 are enough. to_chars ignores the
    // locale and adds no digit grouping, which from_chars could not read back.
    char buffer[16];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : "0";
}

} // namespace

std::optional<QRect> MVStoredWindowFrame(const std::string& autosaveName)
{
    const std::optional<std::string> text = MVAppUserDefaults().stringForKey(autosaveName);
    if (!text) {
        return std::nullopt;
    }
    double values[4];
    const char* cursor = text->data();
    const char* end = text->data() + text->size();
    for (double& value : values) {
        // from_chars does not skip leading spaces itself. Fewer than four numbers fail the parse;
        // text after the fourth is ignored.
        while (cursor < end && *cursor == ' ') {
            ++cursor;
        }
        const auto [next, error] = std::from_chars(cursor, end, value);
        // from_chars also accepts "inf" and "nan" as doubles, hence the second test.
        if (error != std::errc() || !std::isfinite(value)) {
            return std::nullopt;
        }
        cursor = next;
    }
    // The limits are checked before rounding, so each value fits an int: a width of 0.6 is
    // refused, not rounded up to 1.
    if (!(values[2] >= 1 && values[2] <= 32767 && values[3] >= 1 && values[3] <= 32767) || std::abs(values[0]) > 1e6
        || std::abs(values[1]) > 1e6) {
        return std::nullopt;
    }
    return QRect(static_cast<int>(std::lround(values[0])), static_cast<int>(std::lround(values[1])),
        static_cast<int>(std::lround(values[2])), static_cast<int>(std::lround(values[3])));
}

void MVStoreWindowFrame(const std::string& autosaveName, const QRect& frame)
{
    MVAppUserDefaults().setObject(autosaveName,
        MVValue(formatNumber(frame.x()) + " " + formatNumber(frame.y()) + " " + formatNumber(frame.width()) + " "
            + formatNumber(frame.height())));
}

bool MVRestoreWindowFrame(
    QWidget* window, const std::string& autosaveName, const std::optional<std::vector<QRect>>& screens)
{
    const std::optional<QRect> frame = MVStoredWindowFrame(autosaveName);
    if (!frame || window == nullptr) {
        return false;
    }
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        window->resize(frame->size());
    } else {
        window->setGeometry(
            screens ? MVWindowFrameKeptOnScreens(*frame, *screens) : MVWindowFrameKeptOnAvailableScreens(*frame));
    }
    return true;
}

QRect MVWindowFrameKeptOnAvailableScreens(const QRect& frame)
{
    // The available geometry leaves out space the system reserves, such as panels, so the window
    // is not put under them.
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.push_back(screen->availableGeometry());
    }
    return MVWindowFrameKeptOnScreens(frame, screens);
}

/*
 * Answers from the Qt platform name where that is enough, and on X11 asks the server who owns the
 * compositor's selection. Nothing is cached, so each call sees a compositor that has started or
 * ended since.
 */
#include "app/mainwindow/chrome/MVWindowCompositor.h"

#include <QGuiApplication>
#include <cstdlib>
#include <string>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace {

// Makes two round trips to the server, one for the atom and one for its owner. xcb allocates both
// replies with malloc, so they are freed here; a missing reply counts as no owner.
bool x11SelectionHasOwner(xcb_connection_t* connection, const std::string& name)
{
    // The 1 asks for an existing atom only: a name no client has used yet gives none, which
    // already means no owner.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.c_str()), nullptr);
    if (atom == nullptr) {
        return false;
    }
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (owner == nullptr) {
        return false;
    }
    const bool owned = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

} // namespace

bool MVWindowCompositorIsActive()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QStringLiteral("wayland"))) {
        return true;
    }
    if (platform != QStringLiteral("xcb")) {
        return false;
    }
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return false;
    }
    // The default screen's selection; Qt opens the display's default screen.
    const char* display = std::getenv("DISPLAY");
    // Screen 0 applies unless DISPLAY names one: ":1.2" gives "2" and ":1" gives "0". The search
    // starts at the last colon, so dots in a host name are skipped.
    std::string screen = "0";
    if (display != nullptr) {
        const std::string text(display);
        const size_t colon = text.rfind(':');
        const size_t dot = text.find('.', colon == std::string::npos ? 0 : colon);
        if (dot != std::string::npos && dot + 1 < text.size()) {
            screen = text.substr(dot + 1);
        }
    }
    return x11SelectionHasOwner(x11->connection(), "_NET_WM_CM_S" + screen);
}

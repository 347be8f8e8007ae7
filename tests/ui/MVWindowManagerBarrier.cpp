/*
 * Makes a round trip through the window manager and then lets Qt catch up. A private X connection
 * creates an unmapped window, asks for its frame extents and waits until that property changes or
 * the time runs out. After that, a one-pixel grab synchronises Qt's own connection and a few event
 * loop rounds deliver what arrived. The question has to come first: events that the window manager
 * caused before answering are then ready for the grab to bring in.
 */
#include "ui/MVWindowManagerBarrier.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <xcb/xcb.h>

namespace MVTest {

namespace {

// Creates the atom when the server doesn't have it yet. A failed request gives a null reply, which
// becomes XCB_ATOM_NONE; free accepts the null.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// On a connection of its own, so that Qt's events are left alone.
bool askForFrameExtents(double seconds)
{
    int screenNumber = 0;
    // xcb_connect returns an object even on failure, which is why the error path disconnects too.
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t request = internAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = internAtom(connection, "_NET_FRAME_EXTENTS");

    const xcb_window_t window = xcb_generate_id(connection);
    // Chosen at creation, before the request goes out; otherwise the answer could arrive without
    // an event.
    const uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screens.data->root_visual, XCB_CW_EVENT_MASK, events);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    // A window manager listens on the root window with these two masks, so the message goes there
    // and not to the new window.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    xcb_flush(connection);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool answered = false;
    while (!answered) {
        // Empties xcb's own queue before polling, because events already read from the socket no
        // longer make the descriptor readable.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The top bit marks events made by SendEvent and is masked off to compare the type.
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY
                && reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == extents) {
                answered = true;
            }
            std::free(event);
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (answered || left.count() <= 0 || xcb_connection_has_error(connection) != 0) {
            break;
        }
        // An early return, from a signal or an unrelated event, just leads to another round with
        // the time that is left.
        pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(left.count()));
    }
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
    xcb_disconnect(connection);
    return answered;
}

} // namespace

bool waitForWindowManager(double seconds)
{
    const bool answered = askForFrameExtents(seconds);
    // A round trip on Qt's own connection brings in what the server sent it before; the event
    // loop then hands it out, in a few rounds for what that posts in turn.
    QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1, 1);
    // This runs without an answer as well, so Qt's state is brought up to date in both cases.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return answered;
}

} // namespace MVTest

// See-through rounded corners on a real X server (Xvfb): without a compositor the frameless
// main window is opaque; once a window of the test owns the `_NET_WM_CM_S0` selection, as a
// compositor does, the chrome makes the window translucent and its corners outside the rounded
// border transparent while the inside stays opaque. The test re-runs itself under Xvfb.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <cstdlib>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/chrome/MVWindowCompositor.h"
#include "foundation/MVStoredPreferences.h"
#include "support/MVTestSupport.h"

namespace {

struct PlainHooks : MVMainWindowChromeHooks { };

// Makes an input-only window own the selection a compositor owns; returns the window.
xcb_window_t ownCompositorSelection(xcb_connection_t* connection)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const char name[] = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
    if (atom != nullptr) {
        xcb_set_selection_owner(connection, window, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
    }
    xcb_flush(connection);
    return window;
}

} // namespace

TEST(MVWindowCompositorScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVWindowCompositorScreenshot.DISABLED_OnX11"));
}

TEST(MVWindowCompositorScreenshot, DISABLED_OnX11)
{
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);

    EXPECT_FALSE(MVWindowCompositorIsActive());
    {
        PlainHooks hooks;
        MVMainWindowChrome chrome(hooks);
        EXPECT_FALSE(chrome.seeThroughCorners());
        EXPECT_FALSE(chrome.window()->testAttribute(Qt::WA_TranslucentBackground));
    }

    const xcb_window_t owner = ownCompositorSelection(x11->connection());
    EXPECT_TRUE(MVWindowCompositorIsActive());
    PlainHooks hooks;
    MVMainWindowChrome chrome(hooks);
    ASSERT_TRUE(chrome.seeThroughCorners());
    QWidget* window = chrome.window();
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    window->move(50, 40);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QImage image = window->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const double ratio = image.devicePixelRatio();
    const auto at = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
    // The corner outside the rounded border is transparent; the band and the panels are not.
    EXPECT_EQ(at(0, 0).alpha(), 0);
    EXPECT_EQ(at(window->width() - 1, 0).alpha(), 0);
    EXPECT_EQ(at(400, 10).alpha(), 255);
    EXPECT_EQ(at(10, 200).alpha(), 255);
    EXPECT_EQ(at(window->width() / 2, window->height() / 2).alpha(), 255);
    xcb_destroy_window(x11->connection(), owner);
    xcb_flush(x11->connection());
}

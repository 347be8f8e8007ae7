// The windows the playback tick feeds, as the timeline asks about them, over a bare main window:
// the main window counts for a title's fade only once the window has been presented and while it
// shows; it is seen while shown and not minimized; a window deleted, or a presenter never handed
// in, is never seen.

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackWindows.h"

TEST(MVMainWindowPlaybackWindows, TheMainWindowCountsOnceShownAndIsSeenUnlessHiddenOrMinimized)
{
    MVTest::appTestApplication();
    const struct {
        const char* name;
        bool presented;
        bool shown;
        bool minimized;
        bool fadesThere;
        bool seen;
    } cases[] = {
        {"presented and shown", true, true, false, true, true},
        {"shown before its first presentation", false, true, false, false, true},
        {"presented, then hidden", true, false, false, false, false},
        {"presented and minimized", true, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        bool presented = c.presented;
        MVMainWindowPlaybackWindows windows(presented, &window);
        if (c.shown) {
            window.show();
        }
        if (c.minimized) {
            window.setWindowState(Qt::WindowMinimized);
        }
        EXPECT_EQ(windows.timelineShownMainWindow(), c.fadesThere ? &window : nullptr);
        EXPECT_EQ(windows.timelineSeenOnScreen(), c.seen);
        // The window's record is read each time, not copied.
        presented = !presented;
        EXPECT_EQ(windows.timelineShownMainWindow() != nullptr, !c.presented && c.shown);
    }
    // Gone, it is neither.
    bool presented = true;
    auto window = std::make_unique<QWidget>();
    window->show();
    MVMainWindowPlaybackWindows windows(presented, window.get());
    window.reset();
    EXPECT_EQ(windows.timelineShownMainWindow(), nullptr);
    EXPECT_FALSE(windows.timelineSeenOnScreen());
}

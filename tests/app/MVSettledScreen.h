#pragma once

// The screen of an X server test once it has settled, for screenshot tests under Xvfb: the X
// server draws asynchronously, and fades run on their own clock.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include "platform/MVDispatch.h"

// Grabs the screen, handling events and the main queue between grabs, until three grabs in a row
// (Qt's wait spaces them by about 10 ms) show the same picture: what was drawn has reached the
// server and nothing on the screen moves. The last grab when it never settles within
// `milliseconds`; a picture that keeps moving (a playing timeline) needs a condition of its own.
inline QImage MVGrabSettledScreen(int milliseconds = 10000)
{
    QImage last;
    int sameInARow = 0;
    (void)QTest::qWaitFor(
        [&] {
            QCoreApplication::processEvents();
            MVDrainMainQueue();
            QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            sameInARow = !last.isNull() && now == last ? sameInARow + 1 : 0;
            last = std::move(now);
            return sameInARow >= 2;
        },
        milliseconds);
    return last;
}

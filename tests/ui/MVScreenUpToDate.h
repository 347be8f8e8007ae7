#pragma once

// For screenshot tests on a real X server: brings the screen up to date with a window without
// waiting for time to pass.

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QWidget>

#include "platform/MVDispatch.h"

namespace MVTest {

// Runs what is posted (layout requests, deferred updates, work queued on the main queue), in a
// few rounds for what those post in turn, then paints the window and everything in it at once
// and hands the picture to the server. A grab of the screen after it is a round trip to the
// server, which has by then drawn everything sent before.
inline void bringScreenUpToDate(QWidget* window)
{
    for (int round = 0; round < 8; ++round) {
        MVDrainMainQueue();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    window->repaint();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace MVTest

#pragma once

// For screenshot tests on a real X server: brings the screen up to date with the windows without
// waiting for time to pass, and grabs it once it shows what a test waits for.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <functional>

#include "platform/MVDispatch.h"

namespace MVTest {

// Runs what is posted (layout requests, deferred updates, work queued on the main queue), in a
// few rounds for what those post in turn, then paints the window (every visible window when
// none is given) and everything in it at once and hands the picture to the server. A grab of the
// screen after it is a round trip to the server, which has by then drawn everything sent before.
inline void bringScreenUpToDate(QWidget* window = nullptr)
{
    for (int round = 0; round < 8; ++round) {
        MVDrainMainQueue();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    if (window != nullptr) {
        window->repaint();
    } else {
        for (QWidget* topLevel : QApplication::topLevelWidgets()) {
            if (topLevel->isVisible()) {
                topLevel->repaint();
            }
        }
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The whole screen, up to date with every window.
inline QImage grabUpToDateScreen()
{
    bringScreenUpToDate();
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// Grabs the screen until `isReady` holds for it (for what reaches the screen on a timer of its
// own: a meter, a video frame), for a generous while at most; the last grab either way.
inline QImage grabScreenWhen(const std::function<bool(const QImage&)>& isReady, int timeoutMilliseconds = 20000)
{
    QImage screen;
    // Not ready in time: the caller's assertions on the last grab say what is missing.
    [[maybe_unused]] const bool ready = QTest::qWaitFor(
        [&] {
            screen = grabUpToDateScreen();
            return isReady(screen);
        },
        timeoutMilliseconds);
    return screen;
}

} // namespace MVTest

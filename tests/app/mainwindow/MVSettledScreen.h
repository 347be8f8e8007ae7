#pragma once

// The screen of the Xvfb child once it shows what the windows last drew: the main queue and
// Qt's events handled with nothing more to draw, the X server caught up with what was sent
// (a round trip) and two grabs in a row alike. Gives the last grab if the screen never settles
// within the time-out (something on it keeps moving); `ready` can ask more of the picture.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <functional>

#include "platform/MVDispatch.h"

namespace MVTest {

// Counts the events that draw or lay out a window while it is installed.
class DrawingEventCounter : public QObject {
public:
    DrawingEventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~DrawingEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
        case QEvent::Paint:
        case QEvent::Expose:
        case QEvent::LayoutRequest:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::MetaCall:
            ++count;
            break;
        default:
            break;
        }
        return false;
    }
    long count = 0;
};

inline QImage grabSettledScreen(
    const std::function<bool(const QImage&)>& ready = nullptr, int timeoutMilliseconds = 10000)
{
    DrawingEventCounter events;
    QImage screen;
    (void)QTest::qWaitFor(
        [&] {
            const long before = events.count;
            const bool ran = MVDrainMainQueue() > 0;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QGuiApplication::sync();
            const bool quiet = !ran && events.count == before;
            QImage next = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            const bool settled = quiet && !screen.isNull() && next == screen && (!ready || ready(next));
            screen = std::move(next);
            return settled;
        },
        timeoutMilliseconds);
    return screen;
}

} // namespace MVTest

/*
 * Listens to the whole application through one event filter, installed on construction and removed
 * on destruction, and turns the show, hide and state changes of top-level widgets into one signal.
 */
#include "ui/controls/MVWindowVisibilityWatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

MVWindowVisibilityWatcher::MVWindowVisibilityWatcher(QObject* parent)
    : QObject(parent)
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
    }
}

MVWindowVisibilityWatcher::~MVWindowVisibilityWatcher()
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

bool MVWindowVisibilityWatcher::isWindowSeen(const QWidget* window)
{
    return window != nullptr && window->isVisible() && !window->isMinimized();
}

bool MVWindowVisibilityWatcher::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Child widgets receive show and hide events too, so a widget counts here only when it is a
    // window.
    if ((type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowStateChange) && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->isWindow()) {
        emit visibilityChanged();
    }
    return false;
}

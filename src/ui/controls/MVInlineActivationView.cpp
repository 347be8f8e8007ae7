/*
 * Settles, by accepting or ignoring each mouse press and double click, whether it stops here or
 * travels on.
 */
#include "ui/controls/MVInlineActivationView.h"

#include <QMetaMethod>
#include <QMouseEvent>

MVInlineActivationView::MVInlineActivationView(QWidget* parent)
    : QWidget(parent)
{
    // Without a system background the value underneath stays visible.
    setAttribute(Qt::WA_NoSystemBackground);
}

void MVInlineActivationView::mousePressEvent(QMouseEvent* event)
{
    event->ignore(); // a single click belongs to the view below
}

void MVInlineActivationView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Connections are looked up at each double click, so connecting or disconnecting takes effect
    // at once.
    if (isSignalConnected(QMetaMethod::fromSignal(&MVInlineActivationView::doubleClicked))) {
        event->accept();
        emit doubleClicked();
        return;
    }
    event->ignore();
}

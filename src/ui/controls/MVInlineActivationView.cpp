#include "ui/controls/MVInlineActivationView.h"

#include <QMouseEvent>

MVInlineActivationView::MVInlineActivationView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void MVInlineActivationView::mousePressEvent(QMouseEvent* event)
{
    event->ignore(); // a single click belongs to the view below
}

void MVInlineActivationView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_doubleClickHandler) {
        event->accept();
        // A copy: the handler may replace itself.
        const std::function<void()> handler = m_doubleClickHandler;
        handler();
        return;
    }
    event->ignore();
}

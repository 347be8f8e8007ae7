#include "ui/panels/MVTrackSearchTextField.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

MVTrackSearchTextField::MVTrackSearchTextField(QWidget* parent)
    : QLineEdit(parent)
{
}

MVTrackSearchTextField::~MVTrackSearchTextField() = default;

void MVTrackSearchTextField::focusInEvent(QFocusEvent* event)
{
    m_focusedByThisPress = event->reason() == Qt::MouseFocusReason;
    QLineEdit::focusInEvent(event);
}

void MVTrackSearchTextField::focusOutEvent(QFocusEvent* event)
{
    m_focusedByThisPress = false;
    QLineEdit::focusOutEvent(event);
}

void MVTrackSearchTextField::mousePressEvent(QMouseEvent* event)
{
    // Decided before the field's own handling: a click counts when the field was already being
    // edited, not when this very press gave it the focus.
    const bool primary = m_primaryClickHandler && window() != nullptr && window()->focusWidget() == this && hasFocus()
        && !m_focusedByThisPress;
    m_focusedByThisPress = false;
    QLineEdit::mousePressEvent(event);
    if (primary) {
        QPointer<MVTrackSearchTextField> field(this);
        QTimer::singleShot(0, this, [field] {
            if (field && field->m_primaryClickHandler) {
                std::function<void()> handler = field->m_primaryClickHandler;
                handler();
            }
        });
    }
}

/*
 * Keeps unfocused controls from reacting to the wheel through an event filter installed on each
 * control. The filter asks about the focus at every wheel event, so nothing has to be updated when
 * the focus moves. Children are collected once, at the call; a control added later needs a call of
 * its own.
 */
#include "ui/controls/MVFocusedWheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

MVFocusedWheelGuard::MVFocusedWheelGuard(QObject* parent)
    : QObject(parent)
{
}

bool MVFocusedWheelGuard::isWheelSensitiveControl(const QWidget* widget)
{
    return qobject_cast<const QComboBox*>(widget) != nullptr || qobject_cast<const QAbstractSpinBox*>(widget) != nullptr
        || qobject_cast<const QAbstractSlider*>(widget) != nullptr;
}

void MVFocusedWheelGuard::guardControl(QWidget* control)
{
    if (control == nullptr || !isWheelSensitiveControl(control)) {
        return;
    }
    // Under WheelFocus the wheel itself would bring the focus, and the filter's focus test would
    // then let it through. Other policies stay as they are.
    if (control->focusPolicy() == Qt::WheelFocus) {
        control->setFocusPolicy(Qt::StrongFocus);
    }
    // Installing again only moves the filter to the front.
    control->installEventFilter(this);
}

void MVFocusedWheelGuard::guardControlsIn(QWidget* root)
{
    if (root == nullptr) {
        return;
    }
    guardControl(root);
    for (QWidget* child : root->findChildren<QWidget*>()) {
        guardControl(child);
    }
}

bool MVFocusedWheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && watched->isWidgetType()) {
        const auto* control = static_cast<QWidget*>(watched);
        if (!control->hasFocus()) {
            // Not for this control: ignored and kept from it, so Qt hands the wheel to its parents.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

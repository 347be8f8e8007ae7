/*
 * Raises the active modal widget unless it is absent, hidden or `window` itself.
 */
#include "ui/controls/MVModalDialogStacking.h"

#include <QApplication>
#include <QWidget>

void MVRaiseModalDialogAbove(const QWidget* window)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == window || !modal->isVisible()) {
        return;
    }
    modal->raise();
}

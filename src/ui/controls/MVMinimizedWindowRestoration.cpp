/*
 * Clears just the minimized bit, so the other window states survive the restore.
 */
#include "ui/controls/MVMinimizedWindowRestoration.h"

#include <QWidget>

void MVRestoreMinimizedWindow(QWidget* window)
{
    if (window != nullptr && window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
}

/*
 * Filters the events of the whole application and handles those whose receiver lies in this
 * window. Keys go to the controller before the receiving widget, mouse activity is reported to it,
 * and a left press on the background becomes a candidate that a later move turns into a system
 * window move. The show, hide, move, resize and change overrides let QWidget handle the event
 * first and then tell the controller what changed. Calls to the controller sit behind a null
 * check, since it may be unset or already gone.
 */
#include "ui/video/MVVideoWindow.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QCloseEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShowEvent>
#include <QWindow>

#include "ui/controls/MVKeyEventConversion.h"
#include "ui/video/MVVideoOverlayBand.h"
#include "ui/video/MVVideoWindowController.h"

namespace {

// Manhattan distance a held press must travel before it counts as a drag of the window: a move by
// (2, 1) reaches 3 and starts one, a move by (1, 1) does not.
constexpr int kMoveThreshold = 3;

} // namespace

MVVideoWindow::MVVideoWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    // Closing only hides the window, so the controller can show the same one again; the controller
    // deletes it in its own destructor.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    qApp->installEventFilter(this);
}

MVVideoWindow::~MVVideoWindow()
{
    qApp->removeEventFilter(this);
}

void MVVideoWindow::trackMouseInWholeWindow()
{
    setMouseTracking(true);
    // Finds all descendants that exist at the time of the call. A widget added later keeps its own
    // setting until this runs again.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setMouseTracking(true);
    }
}

bool MVVideoWindow::mv_isOwnWidget(QObject* object) const
{
    // The type test guards the cast, since an application filter also sees events sent to objects
    // that are not widgets. A dialog parented to this window is its own window() and so does not
    // count.
    return object->isWidgetType() && static_cast<QWidget*>(object)->window() == this;
}

bool MVVideoWindow::mv_isBackground(QWidget* widget) const
{
    // Controls keep their presses; the picture, the bands and the labels move the window.
    for (QWidget* current = widget; current != nullptr && current != this; current = current->parentWidget()) {
        if (qobject_cast<QAbstractButton*>(current) != nullptr || qobject_cast<QAbstractSlider*>(current) != nullptr
            || qobject_cast<MVVideoTitleButton*>(current) != nullptr) {
            return false;
        }
    }
    return true;
}

bool MVVideoWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!mv_isOwnWidget(watched)) {
        return QWidget::eventFilter(watched, event);
    }
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        if (m_controller == nullptr) {
            return false;
        }
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        // The address alone does not identify an event, since a later one may be built in the same
        // place; type, key and timestamp tell them apart.
        const OfferedKey offered{event, static_cast<int>(type), keyEvent->key(), keyEvent->timestamp()};
        if (offered == m_lastOfferedKey) {
            return m_lastOfferConsumed;
        }
        m_lastOfferedKey = offered;
        m_lastOfferConsumed
            = m_controller->handleVideoWindowShortcutKeyEvent(MVKeyEventFromQKeyEvent(*static_cast<QKeyEvent*>(event)));
        if (m_lastOfferConsumed) {
            return true;
        }
        // Escape leaves full screen when no shortcut took it.
        auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::KeyPress && key->key() == Qt::Key_Escape && isFullScreen()) {
            m_controller->toggleFullScreen();
            return true;
        }
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (type == QEvent::MouseMove || type == QEvent::Wheel) {
        if (m_controller != nullptr) {
            m_controller->handleVideoWindowMouseActivity();
        }
        if (type == QEvent::MouseMove && m_moveCandidate) {
            auto* move = static_cast<QMouseEvent*>(event);
            if (!(move->buttons() & Qt::LeftButton)) {
                // The button came up without a release passing through here, so the remembered
                // press is stale.
                m_moveCandidate = false;
            } else if ((move->globalPosition().toPoint() - m_pressGlobalPosition).manhattanLength() >= kMoveThreshold) {
                // Cleared before the platform is asked, so a refused move is not requested again
                // until the next press.
                m_moveCandidate = false;
                if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
                    return true;
                }
            }
        }
        return false;
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton) {
            return false;
        }
        if (m_controller != nullptr) {
            m_controller->handleVideoWindowMouseActivity();
        }
        if (!mv_isBackground(widget)) {
            return false;
        }
        if (type == QEvent::MouseButtonDblClick && m_controller != nullptr) {
            // A double click on the picture toggles full screen, as players do.
            m_moveCandidate = false;
            m_controller->toggleFullScreen();
            return true;
        }
        // A full-screen window has nowhere to move. The press itself is passed on; only the mouse
        // move that starts a system move is swallowed.
        m_moveCandidate = !isFullScreen();
        m_pressGlobalPosition = press->globalPosition().toPoint();
        return false;
    }
    if (type == QEvent::MouseButtonRelease) {
        m_moveCandidate = false;
    }
    return QWidget::eventFilter(watched, event);
}

void MVVideoWindow::closeEvent(QCloseEvent* event)
{
    if (m_controller != nullptr) {
        m_controller->windowWillClose();
    }
    event->accept();
}

void MVVideoWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_controller != nullptr) {
        m_controller->windowDidChangeVisibility();
    }
}

void MVVideoWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_controller != nullptr) {
        m_controller->windowDidChangeVisibility();
    }
}

void MVVideoWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_controller != nullptr) {
        m_controller->windowDidMoveOrResize();
    }
}

void MVVideoWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_controller != nullptr) {
        m_controller->windowDidResize();
        m_controller->windowDidMoveOrResize();
    }
}

void MVVideoWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Minimising and restoring arrive here as well as full screen, and a minimized window does not
    // count as on screen for the controller, so both notices go out.
    if (event->type() == QEvent::WindowStateChange && m_controller != nullptr) {
        m_controller->windowDidChangeFullScreen();
        m_controller->windowDidChangeVisibility();
    }
    if (event->type() == QEvent::ScreenChangeInternal && m_controller != nullptr) {
        m_controller->windowDidChangeBackingProperties();
    }
}

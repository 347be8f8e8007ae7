#include "ui/controls/MVHoverHelpTracker.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVariant>

namespace {

// The view's text and its tracking mark, kept on the view object. One application event filter
// watches every tracked view, so a view can never be watched twice.
constexpr const char* kTextProperty = "mvHoverHelpText";
constexpr const char* kTrackedProperty = "mvHoverHelpTracked";

} // namespace

bool MVMainWindowViewIsVisibleInHierarchy(const QWidget* view, const QWidget* window)
{
    if (view == nullptr || window == nullptr || view->window() != window || view->isHidden()) {
        return false;
    }
    for (const QWidget* ancestor = view->parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (ancestor->isHidden()) {
            return false;
        }
    }
    return true;
}

MVHoverHelpTracker::MVHoverHelpTracker(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
    if (qApp != nullptr) {
        qApp->installEventFilter(this);
    }
}

MVHoverHelpTracker::~MVHoverHelpTracker()
{
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

std::optional<std::string> MVHoverHelpTracker::hoverHelpTextForView(const QWidget* view)
{
    if (view == nullptr) {
        return std::nullopt;
    }
    const QVariant text = view->property(kTextProperty);
    if (!text.isValid() || text.toString().isEmpty()) {
        return std::nullopt;
    }
    return text.toString().toStdString();
}

bool MVHoverHelpTracker::isTrackingView(const QWidget* view)
{
    return view != nullptr && view->property(kTrackedProperty).toBool();
}

void MVHoverHelpTracker::setHoverHelpText(QWidget* view, const std::optional<std::string>& text)
{
    if (view == nullptr) {
        return;
    }
    view->setToolTip(QString());
    if (text && !text->empty()) {
        view->setProperty(kTextProperty, QString::fromStdString(*text));
        if (!isTrackingView(view)) {
            view->setProperty(kTrackedProperty, true);
        }
        if (view == m_active) {
            mv_refresh();
        }
        return;
    }
    view->setProperty(kTextProperty, QVariant());
    view->setProperty(kTrackedProperty, QVariant());
    if (view == m_active) {
        m_active = nullptr;
        mv_refresh();
    }
}

std::optional<std::string> MVHoverHelpTracker::activeHoverHelpText()
{
    if (m_active && MVMainWindowViewIsVisibleInHierarchy(m_active, m_window)) {
        if (std::optional<std::string> text = hoverHelpTextForView(m_active)) {
            return text;
        }
    }
    m_active = nullptr;
    return std::nullopt;
}

void MVHoverHelpTracker::pointerEnteredView(QWidget* view)
{
    if (view == nullptr || !hoverHelpTextForView(view)) {
        return;
    }
    m_active = view;
    mv_refresh();
}

void MVHoverHelpTracker::pointerExitedView(QWidget* view)
{
    // Leaving a view that is no longer the active one (another was entered first) changes nothing.
    if (view == nullptr || view != m_active) {
        return;
    }
    m_active = nullptr;
    mv_refresh();
}

bool MVHoverHelpTracker::mv_windowIsActive() const
{
    return m_window && m_window->isActiveWindow();
}

void MVHoverHelpTracker::mv_followPointerDuringDrag(const QPoint& globalPosition)
{
    QWidget* under = QApplication::widgetAt(globalPosition);
    while (under != nullptr && !isTrackingView(under)) {
        under = under->parentWidget();
    }
    if (under == m_active) {
        return;
    }
    if (under != nullptr && under->window() == m_window && hoverHelpTextForView(under)) {
        m_active = under;
        mv_refresh();
    } else if (m_active) {
        m_active = nullptr;
        mv_refresh();
    }
}

void MVHoverHelpTracker::mv_refresh()
{
    emit activeHoverHelpDidChange();
}

bool MVHoverHelpTracker::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowDeactivate && watched == m_window) {
        // The window stopped being the active one: its controls no longer speak.
        if (m_active) {
            m_active = nullptr;
            mv_refresh();
        }
        return false;
    }
    if (type == QEvent::MouseMove && watched->isWidgetType()) {
        // Only a drag needs following; plain moves bring their own enter and leave. A move that
        // propagates to parents is seen again, which changes nothing the second time.
        const auto* move = static_cast<QMouseEvent*>(event);
        if (move->buttons() != Qt::NoButton && mv_windowIsActive()
            && static_cast<QWidget*>(watched)->window() == m_window) {
            mv_followPointerDuringDrag(move->globalPosition().toPoint());
        }
        return false;
    }
    // Every event of the application passes here: look at the widget only for the three kinds
    // that concern a tracked view.
    if ((type != QEvent::Enter && type != QEvent::Leave && type != QEvent::ToolTip) || !watched->isWidgetType()
        || !isTrackingView(static_cast<QWidget*>(watched))) {
        return false;
    }
    auto* view = static_cast<QWidget*>(watched);
    if (type == QEvent::Enter && mv_windowIsActive()) {
        pointerEnteredView(view);
    } else if (type == QEvent::Leave) {
        pointerExitedView(view);
    } else if (type == QEvent::ToolTip) {
        // A tracked control shows its text in the status line, never as a tool tip.
        return true;
    }
    return false;
}

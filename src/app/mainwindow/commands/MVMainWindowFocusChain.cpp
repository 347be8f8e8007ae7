/*
 * Takes over Tab and Shift+Tab by filtering the application's events before widgets see them. A
 * key press that passes the checks in eventFilter goes to moveFocus, which asks the callback for
 * the parts, drops those that cannot take the focus and steps round the remaining ones. No
 * position is stored: it is found again from the current focus widget on each move, so parts may
 * appear, hide or be replaced between presses.
 */
#include "app/mainwindow/commands/MVMainWindowFocusChain.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>

MVMainWindowFocusChain::MVMainWindowFocusChain(
    QWidget* window, std::function<std::vector<QWidget*>()> parts, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_parts(std::move(parts))
{
    // The filter sits on the application because a key press is delivered to the focused child,
    // where a filter on the window would not see it first.
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(this);
    }
}

MVMainWindowFocusChain::~MVMainWindowFocusChain()
{
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

std::vector<QWidget*> MVMainWindowFocusChain::mv_reachableParts() const
{
    std::vector<QWidget*> reachable;
    if (!m_parts) {
        return reachable;
    }
    for (QWidget* part : m_parts()) {
        // The duplicate check keeps the walk from looping: with A, B, A, C the search for the
        // current part would stop at the first A each time, and C would never be reached going
        // forward.
        if (part != nullptr && part->window() == m_window && part->isVisible() && part->isEnabled()
            && (part->focusPolicy() & Qt::TabFocus)
            && std::find(reachable.begin(), reachable.end(), part) == reachable.end()) {
            reachable.push_back(part);
        }
    }
    return reachable;
}

bool MVMainWindowFocusChain::moveFocus(bool forward)
{
    const std::vector<QWidget*> parts = mv_reachableParts();
    if (parts.empty()) {
        return false;
    }
    QWidget* focus = QApplication::focusWidget();
    // The part that holds the focus (or holds the widget that does).
    auto current = std::find_if(parts.begin(), parts.end(),
        [focus](QWidget* part) { return focus != nullptr && (part == focus || part->isAncestorOf(focus)); });
    const auto count = static_cast<ptrdiff_t>(parts.size());
    ptrdiff_t next = 0;
    if (current == parts.end()) {
        next = forward ? 0 : count - 1;
    } else {
        // Going back adds count - 1 rather than subtracting 1, so the remainder cannot turn
        // negative: with 5 parts, back from index 0 gives (0 + 4) % 5 = 4, the last one.
        next = ((current - parts.begin()) + (forward ? 1 : count - 1)) % count;
    }
    parts[size_t(next)]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool MVMainWindowFocusChain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_window || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != m_window || QApplication::activePopupWidget() != nullptr
        || QApplication::activeModalWidget() != nullptr) {
        return false;
    }
    // The keypad flag is masked out so that it does not make a plain Tab look modified; Ctrl+Tab
    // still fails the test below.
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool tab = key->key() == Qt::Key_Tab && modifiers == Qt::NoModifier;
    const bool backtab = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && modifiers == Qt::ShiftModifier);
    if (!tab && !backtab) {
        return false;
    }
    // Only the press the parts would get: an editor inside a part keeps its Tab.
    QWidget* focus = QApplication::focusWidget();
    const std::vector<QWidget*> parts = mv_reachableParts();
    const bool focusIsPart
        = focus == nullptr || focus == m_window || std::find(parts.begin(), parts.end(), focus) != parts.end();
    // An ignored key press travels on to the parent widgets and passes this filter again for each.
    // Accepting it just at the focus widget, or at the window when nothing has the focus, handles
    // one press once.
    if (!focusIsPart || widget != (focus != nullptr ? focus : m_window.data())) {
        return false;
    }
    return moveFocus(tab);
}

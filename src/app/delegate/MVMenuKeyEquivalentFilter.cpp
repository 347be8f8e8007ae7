#include "app/delegate/MVMenuKeyEquivalentFilter.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "ui/controls/MVKeyEventConversion.h"

namespace {

using Action = MVMenuAction;

// The items a key may run outside the controller's dispatch, in menu order.
void collectItems(const std::vector<MVMainMenuItemSpec>& items, std::vector<const MVMainMenuItemSpec*>& out)
{
    for (const MVMainMenuItemSpec& item : items) {
        if (!item.submenu.empty()) {
            collectItems(item.submenu, out);
        } else if (!item.separator && item.enabled && item.target != MVMenuTarget::Controller) {
            out.push_back(&item);
        }
    }
}

bool isWindowAction(Action action)
{
    return action == Action::PerformClose || action == Action::PerformMiniaturize;
}

// Opens the bar's first menu with its first usable item active, ready for the arrows and Return.
bool openFirstMenu(QMenuBar& bar)
{
    for (QAction* title : bar.actions()) {
        if (title->menu() == nullptr || !title->isVisible() || !title->isEnabled()) {
            continue;
        }
        bar.setActiveAction(title);
        QMenu* menu = title->menu();
        for (QAction* item : menu->actions()) {
            if (!item->isSeparator() && item->isVisible() && item->isEnabled()) {
                menu->setActiveAction(item);
                break;
            }
        }
        return true;
    }
    return false;
}

} // namespace

MVMenuKeyEquivalentFilter::MVMenuKeyEquivalentFilter(
    MVMainMenuTargetHandler& handler, std::function<std::vector<MVMainMenuSpec>()> menus, QObject* parent)
    : QObject(parent)
    , m_handler(handler)
    , m_menus(std::move(menus))
{
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(this);
    }
}

MVMenuKeyEquivalentFilter::~MVMenuKeyEquivalentFilter()
{
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool MVMenuKeyEquivalentFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    // Only once the press has climbed to its window unaccepted: the focused widget and every
    // window filter (the main window's shortcut dispatch) had it first.
    if (!widget->isWindow()) {
        return false;
    }
    return performKeyEquivalent(*static_cast<QKeyEvent*>(event), widget);
}

bool MVMenuKeyEquivalentFilter::performKeyEquivalent(const QKeyEvent& event, QWidget* window)
{
    if (window == nullptr || qobject_cast<QDialog*>(window) != nullptr || window->windowType() == Qt::Popup
        || window->windowType() == Qt::ToolTip || !m_menus) {
        return false;
    }
    if (event.key() == Qt::Key_F10 && event.modifiers() == Qt::NoModifier && m_menuBar) {
        QMenuBar* bar = m_menuBar();
        if (bar != nullptr && bar->window() == window && !bar->isNativeMenuBar() && bar->isVisible()
            && openFirstMenu(*bar)) {
            return true;
        }
    }
    const MVKeyEvent key = MVKeyEventFromQKeyEvent(event);
    const std::vector<MVMainMenuSpec> menus = m_menus();
    std::vector<const MVMainMenuItemSpec*> items;
    for (const MVMainMenuSpec& menu : menus) {
        collectItems(menu.items, items);
    }
    for (const MVMainMenuItemSpec* item : items) {
        const MVMenuKeyEquivalent equivalent = MVMenuKeyEquivalentForItem(*item);
        // A key without Ctrl or Alt is typing wherever it was not taken.
        if (!equivalent.shortcut || equivalent.shortcut->usesOnlyTextInputModifiers()
            || !equivalent.shortcut->matchesKeyEvent(key)) {
            continue;
        }
        // The window the key was typed in is the one closed or minimised, active or not.
        if (isWindowAction(item->action)) {
            if (!window->isVisible()) {
                continue;
            }
            if (item->action == Action::PerformClose) {
                window->close();
            } else {
                window->showMinimized();
            }
            return true;
        }
        std::optional<std::string> title;
        if (!m_handler.validateMenuAction(item->action, item->representedObject, &title)) {
            continue;
        }
        m_handler.performMenuAction(item->action, item->representedObject);
        return true;
    }
    return false;
}

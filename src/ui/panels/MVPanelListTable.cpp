/*
 * Applies one fixed look and selection behaviour to a list table, whether the owner's factory
 * supplies it or a default is created, then gives that table its context menu and selection
 * coordinator in a separate step. Both steps treat an empty factory and one that returns null
 * alike.
 */
#include "ui/panels/MVPanelListTable.h"

#include <QHeaderView>
#include <QMenu>

#include "ui/controls/MVContextMenuTableView.h"
#include "ui/controls/MVListSelectionCoordinator.h"
#include "ui/panels/MVChromeHelpers.h"

MVContextMenuTableView* MVMakePanelListTable(
    const std::function<MVContextMenuTableView*()>& make, const QString& objectName)
{
    MVContextMenuTableView* table = make ? make() : nullptr;
    if (table == nullptr) {
        // The default table has no parent, so the caller must put it in a widget or delete it.
        table = new MVContextMenuTableView();
    }
    table->setObjectName(objectName);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setAttribute(Qt::WA_MacShowFocusRect, false);
    table->setAlternatingRowColors(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MVMakeListBackgroundClear(table);
    return table;
}

QMenu* MVInstallPanelListContextMenu(MVContextMenuTableView* table, const std::function<QMenu*()>& makeMenu,
    const std::function<std::shared_ptr<MVListSelectionCoordinator>()>& selectionCoordinator, const std::string& title,
    const QString& objectName)
{
    QMenu* menu = makeMenu ? makeMenu() : nullptr;
    if (menu == nullptr) {
        // The default menu is a child of the table and is destroyed with it; a menu from the
        // factory keeps the parent it came with.
        menu = new QMenu(table);
    }
    menu->setTitle(QString::fromStdString(title));
    menu->setObjectName(objectName);
    // Without a coordinator the setter is not called, so the one the table already has stays in
    // place.
    if (auto coordinator = selectionCoordinator ? selectionCoordinator() : nullptr) {
        table->setSelectionCoordinator(std::move(coordinator));
    }
    table->setContextualMenu(menu);
    return menu;
}

#pragma once

// The list table that the sidebar and the library panel each show, set up the same way for
// both: the owner's table (or a new one), and its context menu. GUI thread only.

#include <QString>
#include <functional>
#include <memory>
#include <string>

class QMenu;
class MVContextMenuTableView;
class MVListSelectionCoordinator;

// The owner's table, or a new one when `make` is empty or gives none, named `objectName`: no
// headers, grid or frame, whole rows selected several at a time, nothing edited in place, no
// horizontal scrolling, a clear background.
MVContextMenuTableView* MVMakePanelListTable(
    const std::function<MVContextMenuTableView*()>& make, const QString& objectName);

// Gives the table the owner's context menu (a new empty one when `makeMenu` gives none),
// titled and named, and the owner's selection coordinator when it gives one. Returns the menu.
QMenu* MVInstallPanelListContextMenu(MVContextMenuTableView* table, const std::function<QMenu*()>& makeMenu,
    const std::function<std::shared_ptr<MVListSelectionCoordinator>()>& selectionCoordinator, const std::string& title,
    const QString& objectName);

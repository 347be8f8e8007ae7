// The window used from the keyboard: its keys reach the window's commands (the chrome offers them
// to the command presenter), Tab walks its parts in one order (a ring shows the button or slider
// it reached), and Delete in the lists asks the command presenter for the removal of what they
// have selected, as the menu items do (with their sheets).

#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/commands/MVMainWindowFocusChain.h"
#include "app/mainwindow/commands/MVMainWindowFocusOrder.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/controls/MVKeyboardFocusRing.h"

void MVMainWindowController::mv_configureKeyboardNavigation()
{
    // The last step of the window's making: the commands the keys reach read its parts now.
    mv_attachCommandsToTheirParts();
    MVMainAppWindow* main = window();
    if (main == nullptr) {
        return;
    }
    // The lists are made with the deferred assembly (asked for by the window's first showing,
    // not here, so that the start-up keeps its order).
    m_blocksAfterFullInterfaceAssembly.push_back([this] {
        MVMainWindowCommandPresenter* commands = m_parts->commands.get();
        if (auto* sidebar = qobject_cast<MVContextMenuTableView*>(playlistSidebarTable())) {
            connect(sidebar, &MVContextMenuTableView::deletionKeyPressed, commands,
                &MVMainWindowCommandPresenter::confirmDeleteSelectedPlaylist);
        }
        if (auto* tracks = qobject_cast<MVContextMenuTableView*>(trackTable())) {
            connect(tracks, &MVContextMenuTableView::deletionKeyPressed, commands,
                &MVMainWindowCommandPresenter::confirmRemoveSelectedTrackFromPlaylist);
        }
    });
    // Tab walks the window as it reads (MVMainWindowFocusOrder).
    new MVMainWindowFocusChain(
        main, MVMainWindowFocusOrder(main, *m_parts->sidebar, *m_parts->trackList, *m_parts->controlPanel), this);
    // Where the keyboard is, for the drawn buttons and sliders that show no focus of their own.
    new MVKeyboardFocusRing(main);
}

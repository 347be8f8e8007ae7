// The window used from the keyboard: Tab walks its parts in one order, and Delete in the lists
// asks for the removal of what they have selected, as the menu items do (with their sheets).

#include "app/mainwindow/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/MVMainWindowControllerParts.h"
#include "app/mainwindow/MVMainWindowFocusChain.h"
#include "app/mainwindow/MVMainWindowSidebarPresenter.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/panels/MVTrackSearchTextField.h"

void MVMainWindowController::mv_configureKeyboardNavigation()
{
    MVMainAppWindow* main = window();
    if (main == nullptr) {
        return;
    }
    // The lists are made with the deferred assembly (asked for by the window's first showing,
    // not here, so that the start-up keeps its order).
    m_blocksAfterFullInterfaceAssembly.push_back([this] {
        if (auto* sidebar = qobject_cast<MVContextMenuTableView*>(playlistSidebarTable())) {
            connect(sidebar, &MVContextMenuTableView::deletionKeyPressed, this,
                [this] { m_parts->commands->confirmDeleteSelectedPlaylist(); });
        }
        if (auto* tracks = qobject_cast<MVContextMenuTableView*>(trackTable())) {
            connect(tracks, &MVContextMenuTableView::deletionKeyPressed, this,
                [this] { m_parts->commands->confirmRemoveSelectedTrackFromPlaylist(); });
        }
    });
    new MVMainWindowFocusChain(
        main,
        [this, main] {
            const MVMainWindowControlPanelViews& panel = controlPanelViews();
            const MVMainWindowSidebarPanelViews& sidebar = m_parts->sidebar->sidebarPanelViews();
            return std::vector<QWidget*>{playlistSidebarTable(), trackTable(),
                main->findChild<MVTrackSearchTextField*>(), panel.volumeSlider.data(), panel.gainSlider.data(),
                sidebar.createPlaylistButton.data(), sidebar.renamePlaylistButton.data(),
                sidebar.deletePlaylistButton.data(), sidebar.addTracksButton.data()};
        },
        this);
}

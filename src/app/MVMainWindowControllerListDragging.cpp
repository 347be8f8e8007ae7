// The drag and drop between the main window's lists: the controller answers the drag
// coordinator's questions about its tables, playlists and refreshes.

#include "app/MVMainWindowController.h"
#include "app/MVMainWindowLibraryIntake.h"
#include "app/mainwindow/MVMainWindowContextMenuPresenter.h"
#include "ui/tracktable/MVTableListDragCoordinator.h"
#include "ui/tracktable/MVTableListDropSupport.h"

void MVMainWindowController::mv_configureListDragAndDrop()
{
    auto* sidebar = qobject_cast<MVContextMenuTableView*>(playlistSidebarTable());
    auto* tracks = qobject_cast<MVContextMenuTableView*>(m_trackTable.data());
    if (!sidebar || !tracks || m_listDragCoordinator) {
        return;
    }
    m_listDragCoordinator = std::make_unique<MVTableListDragCoordinator>(*this);
    m_listDropSupport = new MVTableListDropSupport(*m_listDragCoordinator, this);
    m_listDropSupport->attachTable(sidebar, true);
    m_listDropSupport->attachTable(tracks, false);
    // The lists' context menus (rebuilt each time they open) belong to the analysis controller.
    sidebar->setContextualMenu(contextMenuPresenter().playlistContextMenu());
    tracks->setContextualMenu(contextMenuPresenter().trackContextMenu());
}

void MVMainWindowController::mv_stopListDragAndDrop()
{
    if (m_listDragCoordinator) {
        m_listDragCoordinator->stop();
    }
}

MVListSelectionCoordinator* MVMainWindowController::dragHostSelectionCoordinator(QTableView* table)
{
    return m_listCoordinator ? m_listCoordinator->selectionCoordinatorForTableView(table) : nullptr;
}

bool MVMainWindowController::importCopiedTrackItemsToManagedPlaylist(
    const std::vector<MVPlaylistItemPtr>& items, const MVPlaylistPtr& playlist, int64_t playlistIndex)
{
    // Managed playlists take copies only through their import, which copies the files.
    MVMainWindowLibraryIntake* intake = libraryIntake();
    return intake && playlist && intake->managedCommands().importCopiedTrackItems(items, playlistIndex);
}

void MVMainWindowController::dragHostDropIndicatorChanged(QTableView* table)
{
    if (m_listDropSupport) {
        m_listDropSupport->refreshDropIndicator(table);
    }
}

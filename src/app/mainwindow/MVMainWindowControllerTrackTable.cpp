// The track list presenter's wiring and host (MVMainWindowTrackListPresenter: the table over
// the working set, its cells, sort, cross-fade, selection fade and drags), and the controller
// as the working set's host: the selections it asks for go through the list coordinator.

#include "app/mainwindow/MVMainWindowContextMenuPresenter.h"
#include "app/mainwindow/MVMainWindowController.h"
#include "app/mainwindow/MVMainWindowLibraryIntake.h"

void MVMainWindowController::mv_configureTrackListPresenter()
{
    m_trackList = std::make_unique<MVMainWindowTrackListPresenter>(
        static_cast<MVMainWindowTrackListPresenterHost&>(*this), m_workingSet, m_playbackSession, *m_listCoordinator);
}

bool MVMainWindowController::trackListHidesDeferredContentForReveal() const
{
    return m_pendingInitialDeferredContentRevealAnimation && m_hasPresentedMainWindow;
}

QMenu* MVMainWindowController::trackListTrackContextMenu()
{
    // The context menu presenter rebuilds the lists' menus each time they open.
    return contextMenuPresenter().trackContextMenu();
}

QMenu* MVMainWindowController::trackListPlaylistContextMenu()
{
    return contextMenuPresenter().playlistContextMenu();
}

void MVMainWindowController::trackListRefreshInterface(bool expensive)
{
    if (expensive) {
        refreshInterface();
    } else {
        refreshInterface(false);
    }
}

bool MVMainWindowController::trackListImportCopiedTrackItems(
    const std::vector<MVPlaylistItemPtr>& items, int64_t playlistIndex)
{
    MVMainWindowLibraryIntake* intake = m_audioIntake ? m_audioIntake->libraryIntake() : nullptr;
    return intake && intake->managedCommands().importCopiedTrackItems(items, playlistIndex);
}

void MVMainWindowController::updatePlaylistSidebarColumnWidth()
{
    m_sidebar->updatePlaylistSidebarColumnWidth();
}

QWidget* MVMainWindowController::listCoordinatorWindow() const
{
    return window();
}

MVIndexSet MVMainWindowController::workingSetSelectedTrackRows() const
{
    return m_listCoordinator->trackSelectionCoordinator().selectionIndexes();
}

void MVMainWindowController::workingSetApplyProgrammaticPlaylistSelection(const MVIndexSet& indexes, int64_t activeRow)
{
    m_selection->applyProgrammaticPlaylistSelectionIndexes(indexes, activeRow, false);
}

void MVMainWindowController::workingSetClearProgrammaticTrackSelection(int64_t playlistIndex)
{
    m_selection->clearProgrammaticTrackSelectionForPlaylistAtIndex(playlistIndex, false);
}

void MVMainWindowController::workingSetApplyTrackSelection(
    const MVIndexSet& rows, int64_t activeRow, int64_t manualTrackIndex, int64_t playlistIndex)
{
    const MVTableListSelectionUpdate update
        = m_selection->applyProgrammaticTrackSelectionIndexes(rows, activeRow, playlistIndex, false);
    m_selection->applyResolvedTrackSelectionUpdate(update, manualTrackIndex, playlistIndex);
}

// The track table, a table view over the working set's model (the playlist sidebar is its
// presenter's, MVMainWindowSidebarPresenter). The track table's own header stays hidden: its
// shown sections are the columns the column layout fits, and the drawn column header above the
// list reports sorts and divider drags. The controller is the working set's host: the
// selections it asks for go through the list coordinator.

#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/MVMainWindowController.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "services/MVThemeManager.h"
#include "ui/tracktable/MVListTableView.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"
#include "ui/tracktable/MVTrackColumnLayout.h"
#include "ui/tracktable/MVTrackListTransition.h"
#include "ui/tracktable/MVTrackTableModel.h"
#include "ui/tracktable/MVTrackTablePresenter.h"

// Calling this again keeps the existing model. The model shares ownership of the file cache, which
// trackFiles() creates on first use, and is a child of this controller, so Qt deletes it along
// with the controller.
void MVMainWindowController::mv_createTableModels()
{
    if (!m_trackTableModel) {
        m_trackTableModel = new MVTrackTableModel(m_workingSet, trackFiles().shared_from_this(), this);
    }
}

void MVMainWindowController::mv_applyListSelection(QTableView* table, const MVIndexSet& rows)
{
    m_listCoordinator->mirrorSelectionIntoTable(table, rows);
}

// The rows are synchronised before the selection is mirrored, because the selection is a set of
// row numbers that only fit the new rows. Until both the table and its model exist, the call does
// nothing.
void MVMainWindowController::reloadTrackTable()
{
    if (!m_trackTable || !m_trackTableModel) {
        return;
    }
    m_trackTableModel->syncVisibleRows();
    mv_applyListSelection(m_trackTable, trackSelectionCoordinator().selectionIndexes());
    refreshTrackColumnHeader();
}

void MVMainWindowController::mv_reloadTrackTableRow(int64_t row)
{
    if (m_preparingForTermination || !m_trackTable || !m_trackTableModel) {
        return;
    }
    // The visible items and the model's rows can differ in number until the next sync. A row
    // outside either one cannot be refreshed alone: with 10 visible items but 8 model rows, row 9
    // leads to a full reload, which brings them into step.
    if (row < 0 || row >= int64_t(m_visibleTrackItems.size()) || row >= m_trackTableModel->rowCount()) {
        reloadTrackTable();
        return;
    }
    // The change is reported by item, so the model itself finds the row to refresh.
    m_trackTableModel->itemsDidChange({m_visibleTrackItems[size_t(row)]});
}

void MVMainWindowController::updatePlaylistSidebarColumnWidth()
{
    m_sidebar->updatePlaylistSidebarColumnWidth();
}

// Only asks the layout for a refit, which it coalesces, so callers must not count on new widths
// when this returns.
void MVMainWindowController::updateTrackTableColumnWidths()
{
    if (m_trackColumnLayout && !m_preparingForTermination) {
        m_trackColumnLayout->requestCoalescedRefit();
    }
}

bool MVMainWindowController::trackColumnHeaderResizeInteractionActive()
{
    return m_trackColumnLayout && m_trackColumnLayout->resizeInteractionActive();
}

// The descriptors combine the layout's columns with the working set's sort for the selected
// playlist, so this has to run after a change of either; reloadTrackTable ends with it.
void MVMainWindowController::refreshTrackColumnHeader()
{
    if (!m_trackColumnHeader || !m_trackColumnLayout) {
        return;
    }
    m_trackColumnHeader->setColumnDescriptors(m_trackColumnLayout->headerDescriptors(
        m_workingSet.selectedPlaylistTrackSortColumnIdentifier(), m_workingSet.selectedPlaylistTrackSortDirection()));
}

QWidget* MVMainWindowController::listCoordinatorWindow() const
{
    return window();
}

// The answer comes from the coordinator's selection, not from the table view, which only mirrors
// it.
MVIndexSet MVMainWindowController::workingSetSelectedTrackRows() const
{
    return m_listCoordinator->trackSelectionCoordinator().selectionIndexes();
}

void MVMainWindowController::workingSetApplyProgrammaticPlaylistSelection(const MVIndexSet& indexes, int64_t activeRow)
{
    applyProgrammaticPlaylistSelectionIndexes(indexes, activeRow, false);
}

void MVMainWindowController::workingSetClearProgrammaticTrackSelection(int64_t playlistIndex)
{
    clearProgrammaticTrackSelectionForPlaylistAtIndex(playlistIndex, false);
}

// Works in two steps: the visible rows are selected first, then the resulting update is applied
// along with manualTrackIndex. The row and that index are passed separately because a sorted list
// shows items at rows other than their playlist positions.
void MVMainWindowController::workingSetApplyTrackSelection(
    const MVIndexSet& rows, int64_t activeRow, int64_t manualTrackIndex, int64_t playlistIndex)
{
    const MVTableListSelectionUpdate update
        = applyProgrammaticTrackSelectionIndexes(rows, activeRow, playlistIndex, false);
    applyResolvedTrackSelectionUpdate(update, manualTrackIndex, playlistIndex);
}

// The controller as host of the lists' presenter (MVTrackTablePresenter): selection changes of
// the sidebar and the track table go through the list coordinator and the working set; the
// track table's click and double-click actions; the commit of an edited note.

#include <QTableView>

#include "app/MVMainWindowController.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "ui/tracktable/MVTrackTableModel.h"

// The two checks come before the row is resolved, so an ignored click never reaches the activation
// handler.
void MVMainWindowController::performTrackTablePrimaryAction()
{
    // The second click of a double click fires this again: it plays once.
    if (m_listCoordinator->shouldIgnorePrimaryTrackActivationForCurrentEvent()
        || m_listCoordinator->shouldIgnoreTrackActivationForClickedColumnInTableView(m_trackTable)) {
        return;
    }
    const int64_t row = m_listCoordinator->resolvedActivatedRowForTrackTableView(m_trackTable);
    // MVNotFound is tested apart from the sign, so the sentinel is refused whatever its value is.
    if (row >= 0 && row != MVNotFound) {
        handleTrackRowPrimaryActivationRequestForRow(row);
    }
}

// Unlike the primary action, this asks only about the clicked column and not about the current
// event, and it hands the row to the secondary handler.
void MVMainWindowController::performTrackTableDoubleAction()
{
    if (m_listCoordinator->shouldIgnoreTrackActivationForClickedColumnInTableView(m_trackTable)) {
        return;
    }
    const int64_t row = m_listCoordinator->resolvedActivatedRowForTrackTableView(m_trackTable);
    if (row >= 0 && row != MVNotFound) {
        handleTrackRowSecondaryActivationRequestForRow(row);
    }
}

bool MVMainWindowController::commitTrackNote(const std::optional<std::string>& note,
    const std::string& playlistIdentifier, int64_t row, const MVPlaylistItemPtr& pinnedItem)
{
    // False means the note was not handed on. Otherwise the presenter's own result is returned, so
    // the cell editor learns whether the commit succeeded.
    if (m_preparingForTermination || !m_tablePresenter) {
        return false;
    }
    return m_tablePresenter->commitTrackNote(note, playlistIdentifier, row, pinnedItem);
}

MVListSelectionCoordinator* MVMainWindowController::presenterSelectionCoordinator(const QTableView* table)
{
    return m_listCoordinator->selectionCoordinatorForTableView(table);
}

std::optional<MVTableListSelectionUpdate> MVMainWindowController::presenterSelectionUpdate(
    const QTableView* table, int64_t fallbackActiveRow)
{
    return m_listCoordinator->selectionUpdateForTableView(table, fallbackActiveRow);
}

bool MVMainWindowController::presenterIsApplyingTableSelection() const
{
    // Termination answers as if a selection were being applied, so a presenter that holds back its
    // reactions for one holds them back for the other.
    return m_listCoordinator->isApplyingTableSelection() || m_preparingForTermination;
}

void MVMainWindowController::presenterReloadTrackTableAndRefresh()
{
    // The order matters: selections are restored onto the reloaded rows, and the interface refresh
    // then reads those selections for its buttons and status lines.
    reloadTrackTable();
    refreshSelections();
    refreshInterface();
}

void MVMainWindowController::presenterRefreshVisibleSelectionAppearance(QTableView* table)
{
    if (table == nullptr) {
        return;
    }
    if (m_selectionRowOperations) {
        m_selectionRowOperations->refreshVisibleSelectionAppearance(table);
    }
    // The repaint does not depend on the row operations, which may not be installed yet.
    table->viewport()->update();
}

void MVMainWindowController::presenterAnimateSelectionFadeForRows(QTableView* table, const MVIndexSet& rows)
{
    if (table == nullptr || rows.empty() || table->model() == nullptr || !m_selectionRowOperations) {
        return;
    }
    const int64_t count = table->model()->rowCount();
    for (const int64_t row : rows) {
        // Rows the model no longer has are skipped: with 5 rows, the set {3, 4, 7} fades in 3 and
        // 4 only.
        if (row >= 0 && row < count) {
            m_selectionRowOperations->animateSelectionFadeIn(table, row);
        }
    }
}

void MVMainWindowController::presenterRebuildVisibleRows()
{
    if (m_trackTableModel) {
        // The same items in another order move as a layout change: an open note editor stays.
        m_trackTableModel->rebuildVisibleRows();
    } else {
        rebuildVisibleTrackItemsForSelectedPlaylist();
    }
}

void MVMainWindowController::presenterReloadItems(const std::vector<MVPlaylistItemPtr>& items)
{
    if (m_trackTableModel) {
        m_trackTableModel->itemsDidChange(items);
    }
}

bool MVMainWindowController::presenterTrackTableShowsNotesColumn() const
{
    if (!m_trackTable) {
        return false;
    }
    const int section = MVTrackTableModel::sectionForColumnIdentifier(MVTrackNotesColumnIdentifier);
    // A negative section means the column is not in the table, so it is ruled out before the view
    // is asked about it.
    return section >= 0 && !m_trackTable->isColumnHidden(section);
}

void MVMainWindowController::presenterPerformOnNextTurn(std::function<void()> block)
{
    // The block runs on a later turn of the main queue, when the controller may be gone or
    // terminating. It is then dropped without notice, so callers must not rely on it having run.
    // An empty block is skipped because calling an empty std::function throws.
    const QPointer<MVMainWindowController> weak(this);
    MVDispatchQueue::main()->async([weak, block = std::move(block)] {
        if (weak && !weak->m_preparingForTermination && block) {
            block();
        }
    });
}

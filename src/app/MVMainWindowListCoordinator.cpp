/*
 * Keeps the selections of the playlist sidebar and the track table in step with one selection
 * coordinator per list, and passes row drops and context menu clicks on to the host. User changes
 * arrive through the handlers installed by attachTables, which settle what the view may select;
 * selectionUpdateForTableView then reads the result back into the coordinator. Selections set by
 * code go the other way, first into the coordinator and then into the view. Row counts and the
 * current playlist are asked of the host on each call, so rows are checked against the lists as
 * they stand at that moment. A table must be attached before it is recognised as one of the two
 * lists.
 */
#include "app/MVMainWindowListCoordinator.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <algorithm>

#include "tracklist/MVTrackColumnCatalog.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace {

// Tested against an event's modifier flags. Both bits lie in the range kept by the 0xffff0000 mask
// in resolvedSelectionIndexesForProposedSelection.
constexpr uint64_t kShift = 0x20000;
constexpr uint64_t kCommand = 0x100000;

// Contiguous and single selection count as not multiple. The table must not be null.
bool allowsMultipleSelection(const QTableView* table)
{
    return table->selectionMode() == QAbstractItemView::ExtendedSelection
        || table->selectionMode() == QAbstractItemView::MultiSelection;
}

} // namespace

MVIndexSet MVListCoordinatorValidatedIndexSet(const MVIndexSet& indexes, uint64_t count)
{
    return MVValidatedSelectionIndexes(indexes, count);
}

// The selection coordinators exist before a table is attached, so selections can be applied early.
// They are held by shared pointer because attachTables also hands them to the views.
MVMainWindowListCoordinator::MVMainWindowListCoordinator(MVMainWindowListCoordinatorHost& host)
    : m_host(host)
    , m_playlistSelection(std::make_shared<MVListSelectionCoordinator>())
    , m_trackSelection(std::make_shared<MVListSelectionCoordinator>())
{
}

MVMainWindowListCoordinator::~MVMainWindowListCoordinator()
{
    stop();
}

void MVMainWindowListCoordinator::attachTables(QTableView* playlistSidebarTable, QTableView* trackTable)
{
    m_playlistTable = playlistSidebarTable;
    m_trackTable = trackTable;
    for (QTableView* table : {playlistSidebarTable, trackTable}) {
        if (table == nullptr) {
            continue;
        }
        // The handlers below are stored in the views, so each one checks this guarded pointer
        // before it calls back.
        const QPointer<MVMainWindowListCoordinator> self(this);
        if (auto* menuTable = qobject_cast<MVContextMenuTableView*>(table)) {
            // The view gets the same object this class works with, so interaction and drag state
            // is common to both.
            menuTable->setSelectionCoordinator(table == playlistSidebarTable ? m_playlistSelection : m_trackSelection);
            menuTable->setModifierSelectionHandler([self](MVContextMenuTableView* view, int row, uint64_t flags,
                                                       const MVIndexSet& current) -> std::optional<MVIndexSet> {
                return self ? self->resolvedModifierSelectionForTableView(view, row, flags, current) : std::nullopt;
            });
            menuTable->setContextMenuSelectionHandler(
                [self](MVContextMenuTableView* view, int row, QContextMenuEvent*) {
                    if (self) {
                        self->handleContextMenuSelectionForTableView(view, row);
                    }
                });
        }
        if (auto* listTable = qobject_cast<MVListTableView*>(table)) {
            if (MVListSelectionModel* selection = listTable->listSelectionModel()) {
                const QPointer<MVListTableView> view(listTable);
                // The resolver stands between what the view proposes and what gets selected. Once
                // the coordinator or the view is gone, the proposal passes unchanged.
                selection->setResolver([self, view](const MVIndexSet& proposed) {
                    if (!self || !view) {
                        return proposed;
                    }
                    return self->resolvedSelectionIndexesForProposedSelection(proposed, view, view->currentEvent());
                });
            }
        }
    }
}

// Ends drag sessions only; the recorded selections and the installed handlers stay as they are.
void MVMainWindowListCoordinator::stop()
{
    m_playlistSelection->finishDragSession();
    m_trackSelection->finishDragSession();
}

bool MVMainWindowListCoordinator::isPlaylistTableView(const QTableView* table) const
{
    // The null test matters: before a table is attached the stored pointer is null too, and a null
    // argument would otherwise match it.
    return table != nullptr && table == m_playlistTable.data();
}

bool MVMainWindowListCoordinator::isTrackTableView(const QTableView* table) const
{
    return table != nullptr && table == m_trackTable.data();
}

bool MVMainWindowListCoordinator::isSearchResultsTableView(const QTableView* table) const
{
    return table != nullptr && table == m_searchTable.data();
}

// Search results have no coordinator here, so callers must expect null for them as well as for
// unknown tables.
MVListSelectionCoordinator* MVMainWindowListCoordinator::selectionCoordinatorForTableView(const QTableView* table)
{
    if (isPlaylistTableView(table)) {
        return m_playlistSelection.get();
    }
    if (isTrackTableView(table)) {
        return m_trackSelection.get();
    }
    return nullptr;
}

int64_t MVMainWindowListCoordinator::fallbackAnchorRowForTableView(const QTableView* table) const
{
    if (isPlaylistTableView(table)) {
        return m_host.listCoordinatorSelectedPlaylistIndex();
    }
    if (isTrackTableView(table)) {
        return m_host.listCoordinatorCurrentTrackIndex();
    }
    return MVNotFound;
}

// Returns -1 for a table that is none of the lists. That differs from 0, an empty list: callers
// take a negative count as "do not limit", while 0 leaves no valid row.
int64_t MVMainWindowListCoordinator::itemCountForTableView(const QTableView* table) const
{
    if (isPlaylistTableView(table)) {
        return int64_t(m_host.listCoordinatorPlaylistCount());
    }
    if (isTrackTableView(table)) {
        return int64_t(m_host.listCoordinatorVisibleTrackCount());
    }
    if (isSearchResultsTableView(table)) {
        return int64_t(m_host.listCoordinatorSearchResultCount());
    }
    return -1;
}

// A row counts as selected when any of its cells is. The set merges ranges that touch the same
// row: ranges 2 to 4 and 4 to 5 give 2, 3, 4, 5.
MVIndexSet MVMainWindowListCoordinator::mv_selectedRows(const QTableView* table)
{
    MVIndexSet rows;
    if (table == nullptr || table->selectionModel() == nullptr) {
        return rows;
    }
    for (const QItemSelectionRange& range : table->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.insert(row);
        }
    }
    return rows;
}

std::optional<MVIndexSet> MVMainWindowListCoordinator::resolvedModifierSelectionForTableView(
    const QTableView* table, int64_t row, uint64_t modifierFlags, const MVIndexSet& currentSelection)
{
    MVListSelectionCoordinator* coordinator = selectionCoordinatorForTableView(table);
    if (coordinator == nullptr) {
        return std::nullopt;
    }
    const int64_t count = itemCountForTableView(table);
    // The count is raised to at least 0 before the cast, since -1 as an unsigned value would
    // become a huge row limit.
    return coordinator->resolvedSelectionIndexesForInteractedRow(row, modifierFlags, currentSelection,
        uint64_t(std::max<int64_t>(count, 0)), fallbackAnchorRowForTableView(table));
}

// Decides what a change proposed by the view may become. A press or drag on an attached list can
// keep the current selection or take the coordinator's modifier result; everything else falls
// through to the proposal, cut down to existing rows. An unknown table gets its proposal back
// untouched.
MVIndexSet MVMainWindowListCoordinator::resolvedSelectionIndexesForProposedSelection(
    const MVIndexSet& proposed, const QTableView* table, const std::optional<MVListTableEvent>& event)
{
    const int64_t count = itemCountForTableView(table);
    if (count < 0) {
        return proposed;
    }
    MVListSelectionCoordinator* coordinator = selectionCoordinatorForTableView(table);
    const auto* menuTable = qobject_cast<const MVContextMenuTableView*>(table);
    QWidget* window = m_host.listCoordinatorWindow();
    // The event is only used when the table allows several rows and sits in the host's window.
    // With no host window that last test is skipped.
    if (event && menuTable != nullptr && coordinator != nullptr && allowsMultipleSelection(table)
        && (window == nullptr || table->window() == window)) {
        // Drops the low 16 bits, so only the modifier bits above them are compared. For example
        // 0x120105 becomes 0x120000, which has both kShift and kCommand set.
        const uint64_t flags = event->modifierFlags & 0xffff0000;
        int64_t row = coordinator->lastInteractionRow();
        if (row < 0 || row == MVNotFound) {
            // Without a recorded interaction row, the row under the pointer is used; rowAt gives
            // -1 when the position is below the last row.
            row = table->rowAt(int(event->position.y()));
        }
        const MVIndexSet current = mv_selectedRows(table);
        const bool press
            = event->type == MVListTableEvent::LeftMouseDown || event->type == MVListTableEvent::LeftMouseDragged;
        const bool modifier = (flags & (kShift | kCommand)) != 0;
        if (coordinator->preserveExistingSelectionDuringPrimaryPress() && press && !modifier && row >= 0
            && current.count(row) != 0) {
            // A plain press inside a multi-row selection keeps it, so that a drag carries it all.
            return current;
        }
        // Only the initial press asks for a modifier result. A drag event skips this, so the
        // selection is not worked out again on every move.
        if (event->type == MVListTableEvent::LeftMouseDown) {
            if (std::optional<MVIndexSet> resolved
                = resolvedModifierSelectionForTableView(table, row, flags, current)) {
                return *resolved;
            }
        }
    }
    return MVListCoordinatorValidatedIndexSet(proposed, uint64_t(count));
}

// Takes the view's selection over into the coordinator and reports the difference. It changes
// state: a second call with no change in between finds both sets equal and reports
// selectionSetChanged as false. With the coordinator at {1} and the table at {1, 3}, the first
// call reports a change.
std::optional<MVTableListSelectionUpdate> MVMainWindowListCoordinator::selectionUpdateForTableView(
    const QTableView* table, int64_t fallbackActiveRow)
{
    MVListSelectionCoordinator* coordinator = selectionCoordinatorForTableView(table);
    if (coordinator == nullptr) {
        return std::nullopt;
    }
    MVTableListSelectionUpdate update;
    // Must be read before recordAppliedSelectionIndexes replaces it, or the comparison below would
    // find no change.
    update.previousSelectionIndexes = coordinator->selectionIndexes();
    MVIndexSet current = mv_selectedRows(table);
    // An internal drag changes the table's selection; the model keeps the one before it.
    if (coordinator->dragMode() != MVListSelectionCoordinator::DragModeNone) {
        current = update.previousSelectionIndexes;
    }
    update.activeRow = coordinator->resolvedActiveRowForSelectionIndexes(current, fallbackActiveRow);
    update.selectionSetChanged = update.previousSelectionIndexes != current;
    coordinator->recordAppliedSelectionIndexes(current, update.activeRow);
    update.addedSelectionIndexes
        = MVListSelectionCoordinator::addedSelectionIndexes(update.previousSelectionIndexes, current);
    // Moved last, because the calls above still need the set.
    update.selectionIndexes = std::move(current);
    return update;
}

std::optional<MVTableListSelectionUpdate> MVMainWindowListCoordinator::applyProgrammaticSelectionUpdateWithCoordinator(
    MVListSelectionCoordinator* coordinator, QTableView* table, int64_t itemCount, const MVIndexSet& indexes,
    int64_t activeRow, bool updatesTableSelection)
{
    if (coordinator == nullptr) {
        return std::nullopt;
    }
    MVTableListSelectionUpdate update;
    update.previousSelectionIndexes = coordinator->selectionIndexes();
    // A negative count means the number of rows is unknown, so the indexes are taken as given.
    update.selectionIndexes
        = itemCount < 0 ? indexes : MVListCoordinatorValidatedIndexSet(indexes, uint64_t(itemCount));
    // The active row must belong to the final selection; otherwise the highest selected row takes
    // over, or MVNotFound if nothing is left. With indexes {2, 5, 9}, active row 9 and 8 items,
    // the selection becomes {2, 5} and the active row 5.
    const bool activeValid = activeRow != MVNotFound && activeRow >= 0 && update.selectionIndexes.count(activeRow);
    update.activeRow
        = activeValid ? activeRow : (update.selectionIndexes.empty() ? MVNotFound : *update.selectionIndexes.rbegin());
    // The model first: the table's own change then finds nothing new to report.
    coordinator->recordAppliedSelectionIndexes(update.selectionIndexes, update.activeRow);
    update.addedSelectionIndexes
        = MVListSelectionCoordinator::addedSelectionIndexes(update.previousSelectionIndexes, update.selectionIndexes);
    update.selectionSetChanged = update.previousSelectionIndexes != update.selectionIndexes;
    if (updatesTableSelection && table != nullptr) {
        mirrorSelectionIntoTable(table, update.selectionIndexes);
    }
    return update;
}

// Replaces the view's selection with the given rows and leaves its current index alone. When the
// view already shows these rows it returns early, so no selection signal is sent.
void MVMainWindowListCoordinator::mirrorSelectionIntoTable(QTableView* table, const MVIndexSet& rows)
{
    if (table == nullptr || table->model() == nullptr || table->selectionModel() == nullptr) {
        return;
    }
    if (mv_selectedRows(table) == rows) {
        return;
    }
    QAbstractItemModel* model = table->model();
    const int count = model->rowCount();
    const int lastColumn = std::max(0, model->columnCount() - 1);
    // Runs of neighbouring rows become one range: a sorted table may keep thousands selected.
    QItemSelection selection;
    // Here -1 means that no run is open. Rows come in ascending order, so {3, 4, 5, 9} yields the
    // ranges 3 to 5 and 9 to 9.
    int64_t first = -1;
    int64_t previous = -1;
    const auto flush = [&] {
        if (first >= 0) {
            selection.select(model->index(int(first), 0), model->index(int(previous), lastColumn));
        }
    };
    for (const int64_t row : rows) {
        // Rows the model does not have are skipped, as the host's count and the model's count may
        // differ for a while.
        if (row < 0 || row >= count) {
            continue;
        }
        if (first >= 0 && row == previous + 1) {
            previous = row;
            continue;
        }
        flush();
        first = previous = row;
    }
    // A run is otherwise closed only by a later row, so the last one has to be added here.
    flush();
    // The counter is raised exactly while select() runs, which covers the slots it calls directly.
    ++m_applyingTableSelection;
    // With an empty selection this clears the view.
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    --m_applyingTableSelection;
}

MVTableListSelectionUpdate MVMainWindowListCoordinator::applyProgrammaticPlaylistSelectionUpdate(
    const MVIndexSet& indexes, int64_t activeRow, bool updatesTableSelection)
{
    // Dereferencing is valid because the result is empty only for a null coordinator, and this one
    // is created in the constructor.
    return *applyProgrammaticSelectionUpdateWithCoordinator(m_playlistSelection.get(), m_playlistTable,
        int64_t(m_host.listCoordinatorPlaylistCount()), indexes, activeRow, updatesTableSelection);
}

MVTableListSelectionUpdate MVMainWindowListCoordinator::applyProgrammaticTrackSelectionUpdate(
    const MVIndexSet& indexes, int64_t activeRow, bool updatesTableSelection)
{
    return *applyProgrammaticSelectionUpdateWithCoordinator(m_trackSelection.get(), m_trackTable,
        int64_t(m_host.listCoordinatorVisibleTrackCount()), indexes, activeRow, updatesTableSelection);
}

// Gives no result for a table without a coordinator, and then neither the view nor any recorded
// selection is touched.
std::optional<MVTableListSelectionUpdate> MVMainWindowListCoordinator::applyProgrammaticSelectionUpdateForTableView(
    QTableView* table, const MVIndexSet& indexes, int64_t activeRow, bool updatesTableSelection)
{
    return applyProgrammaticSelectionUpdateWithCoordinator(selectionCoordinatorForTableView(table), table,
        itemCountForTableView(table), indexes, activeRow, updatesTableSelection);
}

// Selects a single row. A row outside the list clears the selection instead of leaving the old
// one: with 5 items, row 5 leads to an empty set and MVNotFound.
std::optional<MVTableListSelectionUpdate> MVMainWindowListCoordinator::applyProgrammaticSelectionUpdateForTableView(
    QTableView* table, int64_t row, bool updatesTableSelection)
{
    const int64_t count = itemCountForTableView(table);
    const bool inside = count >= 0 && row >= 0 && row != MVNotFound && row < count;
    return applyProgrammaticSelectionUpdateForTableView(
        table, inside ? MVIndexSet{row} : MVIndexSet{}, inside ? row : MVNotFound, updatesTableSelection);
}

// A click on a row that is already selected keeps the whole selection, so the menu can act on
// several rows; a click elsewhere selects just that row first.
void MVMainWindowListCoordinator::handleContextMenuSelectionForTableView(QTableView* table, int64_t row)
{
    if (isPlaylistTableView(table)) {
        if (row < 0 || row >= int64_t(m_host.listCoordinatorPlaylistCount())) {
            return;
        }
        // Read before the selection is changed below, so the host is told which playlist was
        // selected before the click.
        const int64_t presented = m_host.listCoordinatorSelectedPlaylistIndex();
        if (!mv_selectedRows(table).count(row)) {
            applyProgrammaticSelectionForTableView(table, row, true);
        }
        m_host.listCoordinatorActivatePlaylist(row, true, presented);
        return;
    }
    // Without a selected playlist a click in the track table has no effect.
    if (isTrackTableView(table) && m_host.listCoordinatorSelectedPlaylistIndex() != MVNotFound) {
        if (row < 0 || row >= int64_t(m_host.listCoordinatorVisibleTrackCount())) {
            return;
        }
        if (!mv_selectedRows(table).count(row)) {
            applyProgrammaticSelectionForTableView(table, row, true);
        }
        // Done even when the selection stayed the same.
        m_host.listCoordinatorRefreshVisibleSelectionAppearance(table);
    }
}

// The clicked row wins over the selected one, which serves activation without a click. A table
// other than the track table gives MVNotFound, while a plain table with no current row gives -1,
// so callers should check for both.
int64_t MVMainWindowListCoordinator::resolvedActivatedRowForTrackTableView(const QTableView* table) const
{
    if (!isTrackTableView(table)) {
        return MVNotFound;
    }
    if (const auto* listTable = qobject_cast<const MVListTableView*>(table)) {
        return listTable->clickedRow() >= 0 ? listTable->clickedRow() : listTable->selectedRow();
    }
    const QModelIndex current = table->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Ignores the mouse release that ends a double click, where the click count is 2 or more. A single
// click passes, and so does activation with no event.
bool MVMainWindowListCoordinator::shouldIgnorePrimaryTrackActivationForEvent(
    const std::optional<MVListTableEvent>& event)
{
    return event && event->type == MVListTableEvent::LeftMouseUp && event->clickCount > 1;
}

bool MVMainWindowListCoordinator::shouldIgnorePrimaryTrackActivationForCurrentEvent() const
{
    const auto* listTable = qobject_cast<const MVListTableView*>(m_trackTable.data());
    return listTable != nullptr && shouldIgnorePrimaryTrackActivationForEvent(listTable->currentEvent());
}

// True when the click landed in the notes column. The column is recognised by the identifier in
// its header data, not by a fixed position, so adding or moving columns does not break the test.
bool MVMainWindowListCoordinator::shouldIgnoreTrackActivationForClickedColumnInTableView(const QTableView* table) const
{
    const auto* listTable = qobject_cast<const MVListTableView*>(table);
    if (!isTrackTableView(table) || listTable == nullptr || table->model() == nullptr) {
        return false;
    }
    const int64_t column = listTable->clickedColumn();
    if (column < 0 || column == MVNotFound || column >= table->model()->columnCount()) {
        return false;
    }
    return table->model()->headerData(int(column), Qt::Horizontal, MVTrackTableModel::ColumnIdentifierRole).toString()
        == QString::fromStdString(MVTrackNotesColumnIdentifier);
}

// Row 0 is taken out of the moving rows and the target is held between 1 and the count. With 5
// playlists, dropping rows {0, 2, 3} at index 0 moves {2, 3} to index 1.
void MVMainWindowListCoordinator::performPlaylistRowsDrop(const MVIndexSet& rows, int64_t dropIndex)
{
    const uint64_t count = m_host.listCoordinatorPlaylistCount();
    MVIndexSet moving = MVValidatedSelectionIndexes(rows, count);
    moving.erase(0);
    // Must come before the clamp: a remaining row above 0 proves that there are at least two
    // playlists, so the lower bound 1 cannot exceed the upper one.
    if (moving.empty()) {
        return;
    }
    m_host.movePlaylistsAtIndexes(moving, std::clamp<int64_t>(dropIndex, 1, int64_t(count)));
}

void MVMainWindowListCoordinator::performTrackRowsDrop(const MVIndexSet& rows, int64_t dropRow)
{
    const int64_t playlist = m_host.listCoordinatorSelectedPlaylistIndex();
    const uint64_t count = m_host.listCoordinatorVisibleTrackCount();
    const MVIndexSet moving = MVValidatedSelectionIndexes(rows, count);
    if (playlist == MVNotFound || moving.empty()) {
        return;
    }
    // A drop row equal to the count is allowed and means after the last row; with 10 visible
    // tracks, 14 becomes 10.
    m_host.moveTracksAtIndexes(moving, playlist, std::clamp<int64_t>(dropRow, 0, int64_t(count)));
}

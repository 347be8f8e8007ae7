/*
 * Keeps the selections of the playlist sidebar and the track table in step with two selection
 * coordinators, one per table. User input reaches it through handlers installed on the tables, is
 * resolved against the working set's row counts and the selection policy, and is then recorded in
 * the coordinator. Selections set by the program go the other way, from the coordinator through a
 * bound view into the table. Row changes of the track model move the recorded selection along.
 * Tables must be attached before these paths work, and attaching again replaces the bound views.
 */
#include "app/mainwindow/tracklist/MVMainWindowListCoordinator.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <algorithm>
#include <climits>
#include <utility>

#include "tracklist/MVPlaylistWorkingSet.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace {

bool allowsMultipleSelection(const QTableView* table)
{
    return table->selectionMode() == QAbstractItemView::ExtendedSelection
        || table->selectionMode() == QAbstractItemView::MultiSelection;
}

bool shouldIgnorePrimaryTrackActivationForEvent(const std::optional<MVListTableEvent>& event)
{
    // Without a current event the activation did not come from a mouse release (the keyboard, for
    // example), so it is not held back.
    if (!event) {
        return false;
    }
    MVListPress release;
    release.type = event->type;
    release.clickCount = event->clickCount;
    return !MVListSelectionPolicy::releaseActivates(release);
}

} // namespace

// A list table as its selection coordinator sees it: its selection model, and whether its
// model's rows are the working set's yet. The selected rows are counted out anew only when the
// selection's row ranges differ from the last read (a sorted table may hold thousands of rows).
class MVMainWindowListCoordinator::TableSelectionView final : public MVListSelectionView {
public:
    TableSelectionView(MVMainWindowListCoordinator& owner, QTableView* table, std::function<bool()> showsListRows)
        : m_owner(owner)
        , m_table(table)
        , m_showsListRows(std::move(showsListRows))
    {
    }
    bool viewShowsListRows() const override { return m_table != nullptr && m_showsListRows(); }
    const MVIndexSet& viewSelectedRows() const override
    {
        const QItemSelection selection = m_table != nullptr && m_table->selectionModel() != nullptr
            ? m_table->selectionModel()->selection()
            : QItemSelection();
        // The first and last row of each range serve as a cheap fingerprint: rows 3 to 5 and 9
        // give (3,5) and (9,9). If the ranges merely come in another order the rows are counted
        // again, which costs time but gives the same set.
        std::vector<std::pair<int, int>> ranges;
        for (const QItemSelectionRange& range : selection) {
            ranges.emplace_back(range.top(), range.bottom());
        }
        if (ranges != m_ranges) {
            m_rows = MVRowsOfSelection(selection);
            m_ranges = std::move(ranges);
        }
        return m_rows;
    }
    // Goes through the owner, so that the change is made under its applying counter and skipped
    // when the table already has these rows.
    void selectViewRows(const MVIndexSet& rows) override { m_owner.mirrorSelectionIntoTable(m_table, rows); }

private:
    MVMainWindowListCoordinator& m_owner;
    QPointer<QTableView> m_table;
    std::function<bool()> m_showsListRows;
    mutable std::vector<std::pair<int, int>> m_ranges;
    mutable MVIndexSet m_rows;
};

// Builds the view through which a coordinator sees a table and binds it. The coordinator is given
// a plain pointer, so the caller must keep the returned object for as long as it is bound. A null
// table gives no view and leaves the coordinator's binding untouched.
template <typename Model>
std::unique_ptr<MVMainWindowListCoordinator::TableSelectionView> MVMainWindowListCoordinator::bindTable(
    MVListSelectionCoordinator& coordinator, QTableView* table, bool (Model::*showsListRows)() const)
{
    if (table == nullptr) {
        return nullptr;
    }
    const QPointer<QTableView> view(table);
    auto bound = std::make_unique<TableSelectionView>(*this, table, [view, showsListRows] {
        // The model is looked up at each question rather than captured, so a model set on the
        // table later is the one asked. A model of another type, or a table that is gone, counts
        // as not showing the list's rows.
        const auto* rows = view ? qobject_cast<const Model*>(view->model()) : nullptr;
        return rows != nullptr && (rows->*showsListRows)();
    });
    coordinator.bindView(bound.get());
    return bound;
}

MVMainWindowListCoordinator::MVMainWindowListCoordinator(const MVPlaylistWorkingSet& workingSet, QObject* parent)
    : QObject(parent)
    , m_workingSet(workingSet)
    , m_playlistSelection(std::make_shared<MVListSelectionCoordinator>())
    , m_trackSelection(std::make_shared<MVListSelectionCoordinator>())
{
}

// The coordinators are shared with the tables and may live on after this object, while the bound
// views are destroyed with it; unbinding keeps the coordinators from pointing at freed views.
MVMainWindowListCoordinator::~MVMainWindowListCoordinator()
{
    stop();
    m_playlistSelection->bindView(nullptr);
    m_trackSelection->bindView(nullptr);
}

void MVMainWindowListCoordinator::attachTables(QTableView* playlistSidebarTable, QTableView* trackTable)
{
    m_playlistTable = playlistSidebarTable;
    m_trackTable = trackTable;
    // Connections of an earlier attach are cut first, otherwise a table attached twice would
    // handle one context menu click twice.
    for (const QMetaObject::Connection& connection : std::exchange(m_contextMenuConnections, {})) {
        disconnect(connection);
    }
    for (QTableView* table : {playlistSidebarTable, trackTable}) {
        if (table == nullptr) {
            continue;
        }
        // The handlers below are stored in the tables, which may outlive this object, so they hold
        // a guarded pointer and check it on each call.
        const QPointer<MVMainWindowListCoordinator> self(this);
        if (auto* menuTable = qobject_cast<MVContextMenuTableView*>(table)) {
            menuTable->setSelectionCoordinator(table == playlistSidebarTable ? m_playlistSelection : m_trackSelection);
            menuTable->setModifierSelectionHandler(
                [self](MVContextMenuTableView* view, int row, Qt::KeyboardModifiers modifiers,
                    const MVIndexSet& current) -> std::optional<MVIndexSet> {
                    return self ? self->mv_resolvedModifierSelectionForTableView(view, row, modifiers, current)
                                : std::nullopt;
                });
            m_contextMenuConnections.push_back(connect(menuTable, &MVContextMenuTableView::contextMenuRowChosen, this,
                &MVMainWindowListCoordinator::mv_handleContextMenuSelectionForTableView));
        }
        if (auto* listTable = qobject_cast<MVListTableView*>(table)) {
            if (MVListSelectionModel* selection = listTable->listSelectionModel()) {
                const QPointer<MVListTableView> view(listTable);
                selection->setResolver([self, view](const MVIndexSet& proposed) {
                    if (!self || !view) {
                        // With either side gone the selection passes as proposed, so the table
                        // still works as an ordinary one.
                        return proposed;
                    }
                    return self->mv_resolvedSelectionIndexesForProposedSelection(proposed, view, view->currentEvent());
                });
            }
        }
    }
    // Tables attached anew: the coordinators let go of the old ones first.
    m_playlistSelection->bindView(nullptr);
    m_trackSelection->bindView(nullptr);
    // A null table binds nothing, so without the unbinding above the coordinator would keep
    // pointing at the old view, which this assignment frees.
    m_playlistView
        = bindTable(*m_playlistSelection, playlistSidebarTable, &MVPlaylistSidebarModel::showsWorkingSetPlaylists);
    m_trackView = bindTable(*m_trackSelection, trackTable, &MVTrackTableModel::showsWorkingSetRows);
    mv_followRowsOfTrackTable(trackTable);
}

// Connects the track model's row changes to the track selection. Only the model the table has at
// this moment is followed, so the table needs its model before it is attached. The sidebar has no
// counterpart here.
void MVMainWindowListCoordinator::mv_followRowsOfTrackTable(const QTableView* table)
{
    QAbstractItemModel* model = table != nullptr ? table->model() : nullptr;
    if (model == nullptr) {
        return;
    }
    // Rows that change without anyone choosing a selection (a file added to or deleted from a
    // managed folder, tracks added above) carry the table's selection along; the active and
    // anchor rows go with them. A selection put ahead of the rows waits for them instead.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        // Qt reports the first and last row, both included, so rows 4 to 6 are three rows.
        // Widening before the subtraction keeps the count in 64 bits.
        m_trackSelection->followInsertedRows(first, int64_t(last) - first + 1);
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        m_trackSelection->followRemovedRows(first, int64_t(last) - first + 1);
    });
    connect(model, &QAbstractItemModel::rowsMoved, this,
        [this](const QModelIndex&, int first, int last, const QModelIndex&, int destination) {
            m_trackSelection->followMovedRows(first, int64_t(last) - first + 1, destination);
        });
    // A reset clears the table's selection: the rows it had go back once the same playlist's
    // rows are told anew (another playlist shown brings its own selection).
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Rows left from an earlier reset are dropped first. A selection held ahead of the view is
        // already meant for the coming rows, so the old rows are not saved in that case.
        m_trackRowsBeforeReset.reset();
        if (!m_trackSelection->holdsSelectionAheadOfView()) {
            m_trackRowsBeforeReset = m_trackSelection->selectionIndexes();
        }
    });
    // A layout change, unlike a reset, leaves the table's selection in place, so rows remembered
    // from an earlier reset must not be handed on with the next rearrangement.
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { m_trackRowsBeforeReset.reset(); });
    if (auto* tracks = qobject_cast<MVTrackTableModel*>(model)) {
        connect(tracks, &MVTrackTableModel::rowsRearranged, this, [this](const std::function<int(int)>& newRow) {
            m_trackSelection->followRows(
                [&newRow](int64_t row) {
                    // newRow maps an old row to its new one and answers with a negative number for
                    // a row that is gone; that becomes MVNotFound, the coordinator's mark for no
                    // row. Rows beyond the int range cannot be asked about and count as gone.
                    const int now = row <= INT_MAX ? newRow(int(row)) : -1;
                    return now < 0 ? int64_t(MVNotFound) : int64_t(now);
                },
                std::exchange(m_trackRowsBeforeReset, std::nullopt));
        });
        connect(tracks, &MVTrackTableModel::rowsFollowedWorkingSetChange, this,
            [this] { m_trackSelection->settleWithView(); });
    }
}

void MVMainWindowListCoordinator::setCurrentTrackRow(int64_t row)
{
    m_trackSelection->setActiveRow(row);
}

// While changes wait for their batch, the table and the working set can differ in length: if the
// table still shows 10 rows and the playlist already holds 8, the answer is 10, because the
// selection still speaks of the table's rows. Otherwise the playlist's visible tracks are counted.
int64_t MVMainWindowListCoordinator::trackSelectionRowCount() const
{
    // A selection carried over in a batch still counts the table's rows, and a row past the
    // playlist's new length may only be waiting to follow rows removed above it.
    if (m_workingSet.hasChangesWaitingForBatch() && !m_trackSelection->holdsSelectionAheadOfView()
        && m_trackTable != nullptr && m_trackTable->model() != nullptr) {
        return m_trackTable->model()->rowCount();
    }
    return int64_t(m_workingSet.visibleTrackItems().size());
}

// Ends a drag on both lists. While a drag mode is set, selectionUpdateForTableView puts the
// earlier selection back into the table, so a mode left standing would undo later choices.
void MVMainWindowListCoordinator::stop()
{
    m_playlistSelection->finishDragSession();
    m_trackSelection->finishDragSession();
}

bool MVMainWindowListCoordinator::mv_isPlaylistTableView(const QTableView* table) const
{
    return table != nullptr && table == m_playlistTable.data();
}

bool MVMainWindowListCoordinator::mv_isTrackTableView(const QTableView* table) const
{
    return table != nullptr && table == m_trackTable.data();
}

// Tables are told apart by pointer alone. Null comes back for a table that is not attached, and
// callers test for it before they use the result.
MVListSelectionCoordinator* MVMainWindowListCoordinator::selectionCoordinatorForTableView(const QTableView* table)
{
    if (mv_isPlaylistTableView(table)) {
        return m_playlistSelection.get();
    }
    if (mv_isTrackTableView(table)) {
        return m_trackSelection.get();
    }
    return nullptr;
}

int64_t MVMainWindowListCoordinator::mv_fallbackAnchorRowForTableView(const QTableView* table) const
{
    if (mv_isPlaylistTableView(table)) {
        return m_playlistSelection->activeOrResolvedRow();
    }
    if (mv_isTrackTableView(table)) {
        return m_trackSelection->activeOrResolvedRow();
    }
    return MVNotFound;
}

// An unknown table gives -1, not 0, so that callers can tell it from an empty list: a proposal for
// an unknown table passes unchanged, while one for an empty list is checked against zero rows.
int64_t MVMainWindowListCoordinator::mv_itemCountForTableView(const QTableView* table) const
{
    if (mv_isPlaylistTableView(table)) {
        return int64_t(m_workingSet.playlists().size());
    }
    if (mv_isTrackTableView(table)) {
        return int64_t(m_workingSet.visibleTrackItems().size());
    }
    return -1;
}

MVIndexSet MVMainWindowListCoordinator::mv_selectedRows(const QTableView* table)
{
    return table != nullptr && table->selectionModel() != nullptr
        ? MVRowsOfSelection(table->selectionModel()->selection())
        : MVIndexSet();
}

// Gathers what the selection policy needs to judge a press. The selected rows are read from the
// table itself, not from the coordinator, while the anchor comes from the coordinator.
MVListSelectionState MVMainWindowListCoordinator::mv_selectionState(
    const QTableView* table, MVListSelectionCoordinator& coordinator) const
{
    MVListSelectionState list;
    list.selection = mv_selectedRows(table);
    list.anchorRow = coordinator.anchorRow();
    list.fallbackAnchorRow = mv_fallbackAnchorRowForTableView(table);
    // The count of an unknown table is -1 and would wrap to a huge unsigned number without the
    // clamp.
    list.itemCount = uint64_t(std::max<int64_t>(mv_itemCountForTableView(table), 0));
    list.allowsMultipleSelection = table != nullptr && allowsMultipleSelection(table);
    return list;
}

// Finds the notes column by its identifier in the header data, so the answer stays right when the
// model's columns are arranged differently. It is -1 for a table other than the track table,
// without a model or without that column.
int64_t MVMainWindowListCoordinator::mv_notesColumn(const QTableView* table) const
{
    if (!mv_isTrackTableView(table) || table->model() == nullptr) {
        return -1;
    }
    const QString notes = QString::fromStdString(MVTrackNotesColumnIdentifier);
    for (int column = 0; column < table->model()->columnCount(); ++column) {
        if (table->model()->headerData(column, Qt::Horizontal, MVTrackTableModel::ColumnIdentifierRole).toString()
            == notes) {
            return column;
        }
    }
    return -1;
}

// Resolves a modified click through the coordinator of the table. No value means the table is not
// one of the two, and the choice is left to the table.
std::optional<MVIndexSet> MVMainWindowListCoordinator::mv_resolvedModifierSelectionForTableView(
    const QTableView* table, int64_t row, Qt::KeyboardModifiers modifiers, const MVIndexSet& currentSelection)
{
    MVListSelectionCoordinator* coordinator = selectionCoordinatorForTableView(table);
    if (coordinator == nullptr) {
        return std::nullopt;
    }
    const int64_t count = mv_itemCountForTableView(table);
    return coordinator->resolvedSelectionIndexesForInteractedRow(row, modifiers, currentSelection,
        uint64_t(std::max<int64_t>(count, 0)), mv_fallbackAnchorRowForTableView(table));
}

// Decides what the table selects when Qt proposes a selection. Mouse events on a table that allows
// several rows are judged by the selection policy first; other proposals, and events for which the
// policy gives no answer here, fall through to the check against the list's row count.
MVIndexSet MVMainWindowListCoordinator::mv_resolvedSelectionIndexesForProposedSelection(
    const MVIndexSet& proposed, const QTableView* table, const std::optional<MVListTableEvent>& event)
{
    const int64_t count = mv_itemCountForTableView(table);
    if (count < 0) {
        return proposed;
    }
    MVListSelectionCoordinator* coordinator = selectionCoordinatorForTableView(table);
    const auto* menuTable = qobject_cast<const MVContextMenuTableView*>(table);
    if (event && menuTable != nullptr && coordinator != nullptr && allowsMultipleSelection(table)) {
        MVListPress press;
        press.type = event->type;
        press.modifiers = event->modifiers;
        press.clickCount = event->clickCount;
        // The row the coordinator noted for the interaction is preferred; the row under the
        // pointer is asked for only when none was noted. That may be -1 below the last row.
        press.row = coordinator->lastInteractionRow();
        if (press.row < 0 || press.row == MVNotFound) {
            press.row = table->rowAt(int(event->position.y()));
        }
        const MVListSelectionState list = mv_selectionState(table, *coordinator);
        const MVListSelectionCommand command = MVListSelectionPolicy::commandForPress(press, list);
        // Moves count as well as presses, because Qt also proposes selections while the pointer is
        // dragged, and the kept selection must survive until the drag starts.
        const bool pressed = event->type == QEvent::MouseButtonPress || event->type == QEvent::MouseMove;
        if (coordinator->preserveExistingSelectionDuringPrimaryPress() && pressed
            && command.handling == MVListSelectionCommand::Handling::WaitsForReleaseOrDrag) {
            // A plain press inside a multi-row selection keeps it, so that a drag carries it all.
            return list.selection;
        }
        // Limited to the press itself: a command such as a toggle, applied again on each move,
        // would undo its own effect.
        if (event->type == QEvent::MouseButtonPress
            && command.handling == MVListSelectionCommand::Handling::AppliedAtPress) {
            return MVListSelectionPolicy::selectionAfterCommand(list.selection, command, uint64_t(count));
        }
    }
    return MVValidatedSelectionIndexes(proposed, uint64_t(count));
}

// Records a selection the user made in the table and describes the change. The caller passes the
// rows selected before, which serve both for the comparison and as the selection to restore during
// a drag. No value is returned for a table that is not attached.
std::optional<MVTableListSelectionUpdate> MVMainWindowListCoordinator::selectionUpdateForTableView(
    const QTableView* table, int64_t fallbackActiveRow, const MVIndexSet& previousRows)
{
    MVListSelectionCoordinator* coordinator = selectionCoordinatorForTableView(table);
    if (coordinator == nullptr) {
        return std::nullopt;
    }
    MVTableListSelectionUpdate update;
    update.previousSelectionIndexes = previousRows;
    MVIndexSet current = mv_selectedRows(table);
    // An internal drag changes the table's selection; the list keeps the one before it.
    const bool dragging = coordinator->dragMode() != MVListSelectionCoordinator::DragModeNone;
    if (dragging) {
        // With the earlier rows taken as current, the update reports an unchanged set and no added
        // rows. The member pointer is used because the table passed in is const.
        current = update.previousSelectionIndexes;
        mirrorSelectionIntoTable(mv_isPlaylistTableView(table) ? m_playlistTable : m_trackTable, current);
    }
    update.activeRow = coordinator->resolvedActiveRowForSelectionIndexes(current, fallbackActiveRow);
    update.selectionSetChanged = update.previousSelectionIndexes != current;
    coordinator->recordViewSelectionIndexes(current, update.activeRow);
    update.addedSelectionIndexes
        = MVListSelectionCoordinator::addedSelectionIndexes(update.previousSelectionIndexes, current);
    // Moved only at the end, since the comparison, the recording and the added rows above still
    // read it.
    update.selectionIndexes = std::move(current);
    return update;
}

// Applies a selection chosen by the program. A negative item count means the length is unknown and
// the rows are taken unchecked. The previous selection has to be read before the new one is
// recorded, or the update would compare the new selection with itself.
std::optional<MVTableListSelectionUpdate> MVMainWindowListCoordinator::mv_applyProgrammaticSelectionUpdate(
    MVListSelectionCoordinator* coordinator, int64_t itemCount, const MVIndexSet& indexes, int64_t activeRow)
{
    if (coordinator == nullptr) {
        return std::nullopt;
    }
    MVTableListSelectionUpdate update;
    update.previousSelectionIndexes = coordinator->selectionIndexes();
    update.selectionIndexes = itemCount < 0 ? indexes : MVValidatedSelectionIndexes(indexes, uint64_t(itemCount));
    // The active row must be one of the selected rows. For rows 2, 4 and 7 with active row 5 the
    // last one, 7, is taken; an empty selection gives MVNotFound.
    const bool activeValid = activeRow != MVNotFound && activeRow >= 0 && update.selectionIndexes.count(activeRow);
    update.activeRow
        = activeValid ? activeRow : (update.selectionIndexes.empty() ? MVNotFound : *update.selectionIndexes.rbegin());
    // Into the table (held until it shows the list's rows), whose change handlers stand aside.
    coordinator->recordAppliedSelectionIndexes(update.selectionIndexes, update.activeRow);
    update.addedSelectionIndexes
        = MVListSelectionCoordinator::addedSelectionIndexes(update.previousSelectionIndexes, update.selectionIndexes);
    update.selectionSetChanged = update.previousSelectionIndexes != update.selectionIndexes;
    return update;
}

// Makes the table's selection equal to the given rows. If it already is, nothing is touched, so no
// selection change is signalled and a mirror cannot set off another.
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
    // A first row of -1 means no run is open, so the first flush adds nothing. Rows 1, 2, 3 and 7
    // become the ranges 1 to 3 and 7 to 7.
    int64_t first = -1;
    int64_t previous = -1;
    const auto flush = [&] {
        if (first >= 0) {
            selection.select(model->index(int(first), 0), model->index(int(previous), lastColumn));
        }
    };
    for (const int64_t row : rows) {
        // The model may have fewer rows than the selection names; those rows are skipped, as they
        // have no index in the table.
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
    flush();
    // The selection model signals its change from within select, so the counter is raised around
    // the call for handlers to recognise it. A counter, unlike a flag, stays raised when a handler
    // leads to a nested call here. An empty selection clears the table.
    ++m_applyingTableSelection;
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    --m_applyingTableSelection;
}

// The result can be dereferenced unchecked: it has no value only for a null coordinator, and both
// coordinators are created in the constructor.
MVTableListSelectionUpdate MVMainWindowListCoordinator::applyProgrammaticPlaylistSelectionUpdate(
    const MVIndexSet& indexes, int64_t activeRow)
{
    return *mv_applyProgrammaticSelectionUpdate(
        m_playlistSelection.get(), int64_t(m_workingSet.playlists().size()), indexes, activeRow);
}

// The rows are checked against the visible tracks of the working set, not against the table, which
// may still show older rows.
MVTableListSelectionUpdate MVMainWindowListCoordinator::applyProgrammaticTrackSelectionUpdate(
    const MVIndexSet& indexes, int64_t activeRow)
{
    return *mv_applyProgrammaticSelectionUpdate(
        m_trackSelection.get(), int64_t(m_workingSet.visibleTrackItems().size()), indexes, activeRow);
}

void MVMainWindowListCoordinator::mv_handleContextMenuSelectionForTableView(QTableView* table, int64_t row)
{
    const bool playlists = mv_isPlaylistTableView(table);
    // Read before the selection changes below, since a right click on another playlist can move
    // the active row, and the signal must still name the playlist presented until then. A click in
    // the track table counts only while there is such a playlist.
    const int64_t presented = m_playlistSelection->activeOrResolvedRow();
    if (!playlists && !(mv_isTrackTableView(table) && presented != MVNotFound)) {
        return;
    }
    MVListSelectionCoordinator& coordinator = *selectionCoordinatorForTableView(table);
    if (row < 0 || row >= mv_itemCountForTableView(table)) {
        return;
    }
    MVListPress press;
    press.button = Qt::RightButton;
    press.row = row;
    const MVListSelectionCommand command
        = MVListSelectionPolicy::commandForPress(press, mv_selectionState(table, coordinator));
    // When the policy does not apply the click at the press, the selection stays as it was, and
    // the menu can act on all its rows.
    if (command.handling == MVListSelectionCommand::Handling::AppliedAtPress) {
        mv_applyProgrammaticSelectionUpdate(&coordinator, mv_itemCountForTableView(table), {row}, row);
    }
    if (playlists) {
        // Sent for the sidebar even when its selection did not change; the track table has no such
        // step.
        emit playlistActivationRequested(row, true, presented);
    }
}

// The row last clicked wins over the selected row, as the two can differ when several rows are
// selected. A plain table answers with its current row, or -1 without one, while a table other
// than the track table gives MVNotFound.
int64_t MVMainWindowListCoordinator::resolvedActivatedRowForTrackTableView(const QTableView* table) const
{
    if (!mv_isTrackTableView(table)) {
        return MVNotFound;
    }
    if (const auto* listTable = qobject_cast<const MVListTableView*>(table)) {
        return listTable->clickedRow() >= 0 ? listTable->clickedRow() : listTable->selectedRow();
    }
    const QModelIndex current = table->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Answers false when the track table is gone or is not an MVListTableView, as neither can tell the
// current event.
bool MVMainWindowListCoordinator::shouldIgnorePrimaryTrackActivationForCurrentEvent() const
{
    const auto* listTable = qobject_cast<const MVListTableView*>(m_trackTable.data());
    return listTable != nullptr && shouldIgnorePrimaryTrackActivationForEvent(listTable->currentEvent());
}

bool MVMainWindowListCoordinator::shouldIgnoreTrackActivationForClickedColumnInTableView(const QTableView* table) const
{
    const auto* listTable = qobject_cast<const MVListTableView*>(table);
    if (!mv_isTrackTableView(table) || listTable == nullptr || table->model() == nullptr) {
        return false;
    }
    const int64_t column = listTable->clickedColumn();
    // A click that hit no column, or one the model does not have, holds nothing back; only a real
    // column is put to the policy together with the place of the notes column.
    if (column < 0 || column == MVNotFound || column >= table->model()->columnCount()) {
        return false;
    }
    return !MVListSelectionPolicy::columnActivates(column, mv_notesColumn(table));
}

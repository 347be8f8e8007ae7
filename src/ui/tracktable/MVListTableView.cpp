/*
 * Turns mouse and keyboard input on a list table into row selections that a resolver may alter
 * before they take effect. A mouse handler publishes its event in m_currentEvent and then runs the
 * base class; a selection change made meanwhile lands in MVListSelectionModel::select, which turns
 * it into a set of rows, asks the resolver and applies the answer as whole rows. Home and End
 * normally bypass the base key handling and make one such change themselves. The resolver lives in
 * the selection model that setModel creates, so it can be installed only after that call.
 */
#include "ui/tracktable/MVListTableView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

// Works on row numbers alone: columns and parents are dropped, and a row covered by several
// ranges, such as two separate cells of row 4, is entered once.
MVIndexSet MVRowsOfSelection(const QItemSelection& selection)
{
    MVIndexSet rows;
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.insert(row);
        }
    }
    return rows;
}

MVListSelectionModel::MVListSelectionModel(QAbstractItemModel* model, QObject* parent)
    : QItemSelectionModel(model, parent)
{
}

MVIndexSet MVListSelectionModel::selectedRowSet() const
{
    return MVRowsOfSelection(selection());
}

// Rebuilds the change as row numbers instead of forwarding the ranges, so a command on one cell
// counts for its whole row. Qt's overload for a single index ends in this virtual one, so those
// changes are resolved too.
void MVListSelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    // While m_resolving is set, a listener of selectionChanged that selects again gets Qt's plain
    // behaviour, which keeps the resolver from being asked again from within its own result.
    if (!m_resolver || m_resolving || model() == nullptr || command == QItemSelectionModel::NoUpdate) {
        QItemSelectionModel::select(selection, command);
        if (!(command & QItemSelectionModel::Current)) {
            m_committedRows = selectedRowSet();
        }
        return;
    }
    const MVIndexSet rows = MVRowsOfSelection(selection);
    const MVIndexSet current = selectedRowSet();
    // A change with Current replaces the previous one of the same run, so it starts from the rows
    // committed before the run. With {1} committed, dragging over rows 3 to 5 proposes {1, 3, 4,
    // 5}, and shrinking back to 3 to 4 proposes {1, 3, 4}; starting from the present selection
    // would keep row 5.
    MVIndexSet proposed = (command & QItemSelectionModel::Current) ? m_committedRows : current;
    // Clear acts before the other flags: ClearAndSelect on row 7 with {2, 3} selected proposes
    // {7}, and Clear alone proposes no rows.
    if (command & QItemSelectionModel::Clear) {
        proposed.clear();
    }
    if (command & QItemSelectionModel::Select) {
        proposed.insert(rows.begin(), rows.end());
    } else if (command & QItemSelectionModel::Deselect) {
        for (const int64_t row : rows) {
            proposed.erase(row);
        }
    } else if (command & QItemSelectionModel::Toggle) {
        for (const int64_t row : rows) {
            if (!proposed.erase(row)) {
                proposed.insert(row);
            }
        }
    }
    const MVIndexSet resolved = m_resolver(proposed);
    // Must come before the early return below: a change that leaves the selection as it was still
    // sets the base for the next drag.
    if (!(command & QItemSelectionModel::Current)) {
        m_committedRows = resolved;
    }
    if (resolved == current) {
        return;
    }
    // Consecutive rows are merged into one range each, which relies on the set being in ascending
    // order: {1, 2, 3, 7} becomes the ranges 1 to 3 and 7 to 7.
    QItemSelection applied;
    const int count = model()->rowCount();
    const int lastColumn = std::max(0, model()->columnCount() - 1);
    int64_t first = -1;
    int64_t previous = -1;
    const auto flush = [&] {
        if (first >= 0) {
            applied.select(model()->index(int(first), 0), model()->index(int(previous), lastColumn));
        }
    };
    for (const int64_t row : resolved) {
        // The resolver may answer any number, so rows the model doesn't have are dropped here.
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
    // The loop flushes a run only when the next one begins, so the last run is still pending.
    flush();
    m_resolving = true;
    // Replaces the whole selection; with no ranges in `applied` it just clears it.
    QItemSelectionModel::select(applied, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_resolving = false;
}

MVListTableView::MVListTableView(QWidget* parent)
    : MVContextMenuTableView(parent)
{
}

// Each call with a model installs a new selection model without a resolver, so the resolver has to
// be set again afterwards.
void MVListTableView::setModel(QAbstractItemModel* model)
{
    // The base goes first because Qt refuses a selection model that works on a different model
    // than the view's.
    MVContextMenuTableView::setModel(model);
    if (model == nullptr) {
        return;
    }
    // The plain selection model the table made for the model is replaced by the resolving one.
    QItemSelectionModel* made = selectionModel();
    setSelectionModel(new MVListSelectionModel(model, this));
    // Qt leaves a replaced selection model alive; it is deleted only when this view owns it, and
    // later, once control is back in the event loop.
    if (made != nullptr && made->parent() == this) {
        made->deleteLater();
    }
}

MVListSelectionModel* MVListTableView::listSelectionModel() const
{
    return qobject_cast<MVListSelectionModel*>(selectionModel());
}

// The current row can be unselected, for instance after a Ctrl+click that toggled it off; with {2,
// 5} left selected the answer is then 5.
int64_t MVListTableView::selectedRow() const
{
    const QItemSelectionModel* selection = selectionModel();
    if (selection == nullptr) {
        return -1;
    }
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex())) {
        return current.row();
    }
    const MVIndexSet rows = MVRowsOfSelection(selection->selection());
    return rows.empty() ? -1 : *rows.rbegin();
}

void MVListTableView::mv_recordPress(QMouseEvent* event, int64_t clickCount)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    m_clickedRow = index.isValid() ? index.row() : -1;
    m_clickedColumn = index.isValid() ? index.column() : -1;
    m_clickCount = clickCount;
}

// Sets the current event just for the time `handler` runs, so a resolver called from inside it can
// read the event, while one called for a key press finds none. The previous value is restored
// rather than reset because handlers nest: a double click can call mousePressEvent.
template <typename Handler> void MVListTableView::mv_handle(QMouseEvent* event, QEvent::Type type, Handler&& handler)
{
    const std::optional<MVListTableEvent> outer = m_currentEvent;
    MVListTableEvent current;
    current.type = type;
    current.modifiers = event->modifiers();
    // The count comes from the last recorded press, so the drag and release after a second press
    // report 2 as well.
    current.clickCount = m_clickCount;
    current.position = event->position();
    m_currentEvent = current;
    handler();
    m_currentEvent = outer;
}

void MVListTableView::mousePressEvent(QMouseEvent* event)
{
    // Other buttons neither record a press nor set an event; the clicked row and column stay those
    // of the last left press.
    if (event->button() != Qt::LeftButton) {
        MVContextMenuTableView::mousePressEvent(event);
        return;
    }
    // A modified fast second click arrives here from the double-click handler: keep its count.
    if (!(m_currentEvent && m_currentEvent->clickCount > 1)) {
        mv_recordPress(event, 1);
    }
    mv_handle(event, QEvent::MouseButtonPress, [&] { MVContextMenuTableView::mousePressEvent(event); });
}

void MVListTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        MVContextMenuTableView::mouseDoubleClickEvent(event);
        return;
    }
    mv_recordPress(event, 2);
    mv_handle(event, QEvent::MouseButtonPress, [&] { MVContextMenuTableView::mouseDoubleClickEvent(event); });
}

void MVListTableView::mouseMoveEvent(QMouseEvent* event)
{
    // Qt reports no single button for a move, so the held buttons are tested instead.
    if (!(event->buttons() & Qt::LeftButton)) {
        MVContextMenuTableView::mouseMoveEvent(event);
        return;
    }
    mv_handle(event, QEvent::MouseMove, [&] { MVContextMenuTableView::mouseMoveEvent(event); });
}

void MVListTableView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        MVContextMenuTableView::mouseReleaseEvent(event);
        return;
    }
    mv_handle(event, QEvent::MouseButtonRelease, [&] { MVContextMenuTableView::mouseReleaseEvent(event); });
}

QModelIndex MVListTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    QAbstractItemModel* items = model();
    if ((action != MoveHome && action != MoveEnd) || items == nullptr) {
        return MVContextMenuTableView::moveCursor(action, modifiers);
    }
    const int rows = items->rowCount(rootIndex());
    // Keeps the current column, or takes the first visible one in on-screen order, which differs
    // from the logical order once columns have been moved.
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    for (int visual = 0; column < 0 && visual < horizontalHeader()->count(); ++visual) {
        const int logical = horizontalHeader()->logicalIndex(visual);
        if (!isColumnHidden(logical)) {
            column = logical;
        }
    }
    if (rows == 0 || column < 0) {
        return MVContextMenuTableView::moveCursor(action, modifiers);
    }
    const bool home = action == MoveHome;
    // Searches inwards from the edge past hidden rows: with 5 rows and the last one hidden, End
    // tries row 4 and returns row 3. If all are hidden, the base class decides.
    for (int step = 0; step < rows; ++step) {
        const int row = home ? step : rows - 1 - step;
        if (!isRowHidden(row)) {
            return items->index(row, column, rootIndex());
        }
    }
    return MVContextMenuTableView::moveCursor(action, modifiers);
}

void MVListTableView::keyPressEvent(QKeyEvent* event)
{
    const bool edgeKey = event->key() == Qt::Key_Home || event->key() == Qt::Key_End;
    const Qt::KeyboardModifiers others
        = event->modifiers() & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::KeypadModifier);
    if (!edgeKey || others != Qt::NoModifier || selectionMode() == NoSelection || selectionModel() == nullptr) {
        // Persistent, so that it stays comparable if handling the key changes the model.
        const QPersistentModelIndex before = currentIndex();
        MVContextMenuTableView::keyPressEvent(event);
        // The lists scroll by themselves only for a drag near an edge (their own autoscroller),
        // so a row the arrows or the page keys reach is brought into view here.
        const bool movingKey = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down
            || event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
        if (movingKey && currentIndex().isValid() && currentIndex() != before) {
            scrollTo(currentIndex());
        }
        return;
    }
    const bool extend = (event->modifiers() & Qt::ShiftModifier) && selectionMode() != SingleSelection;
    if (!mv_moveToEdge(event->key() == Qt::Key_Home, extend)) {
        MVContextMenuTableView::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool MVListTableView::mv_moveToEdge(bool home, bool extend)
{
    const QModelIndex target = moveCursor(home ? MoveHome : MoveEnd, Qt::NoModifier);
    QItemSelectionModel* selection = selectionModel();
    if (!target.isValid() || selection == nullptr) {
        return false;
    }
    const auto selectedRows = [this] {
        const auto* list = listSelectionModel();
        if (list != nullptr) {
            return list->selectedRowSet();
        }
        MVIndexSet rows;
        for (const QModelIndex& index : selectionModel()->selectedRows()) {
            rows.insert(index.row());
        }
        return rows;
    };
    int anchor = target.row();
    if (extend) {
        const QModelIndex current = selection->currentIndex();
        // Comparing the selection detects whether anything else changed it since. In 10 rows with
        // row 5 selected, Shift+End selects 5 to 9 and makes 9 current; Shift+Home then still
        // starts at 5 and selects 0 to 5, where the current row would give 0 to 9.
        if (m_keyboardAnchor.isValid() && selectedRows() == m_keyboardSelection) {
            anchor = m_keyboardAnchor.row();
        } else if (current.isValid() && selection->isRowSelected(current.row(), rootIndex())) {
            anchor = current.row();
        } else if (const int64_t last = selectedRow(); last >= 0) {
            anchor = int(last);
        }
    }
    QAbstractItemModel* items = model();
    const int lastColumn = std::max(0, items->columnCount(rootIndex()) - 1);
    const int top = std::min(anchor, target.row());
    const int bottom = std::max(anchor, target.row());
    // NoUpdate moves the current index without touching the selection, so the resolver is asked
    // once, by the select below.
    selection->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    selection->select(QItemSelection(items->index(top, 0, rootIndex()), items->index(bottom, lastColumn, rootIndex())),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_keyboardAnchor = items->index(anchor, target.column(), rootIndex());
    // Read back after the select, because the resolver may have answered other rows than were
    // proposed.
    m_keyboardSelection = selectedRows();
    scrollTo(target);
    return true;
}

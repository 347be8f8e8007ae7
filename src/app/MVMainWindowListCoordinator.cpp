#include "app/MVMainWindowListCoordinator.h"

#include <QDropEvent>
#include <QHeaderView>
#include <algorithm>

MVMainWindowListCoordinator::MVMainWindowListCoordinator(MVMainWindowListCoordinatorHost& host)
    : m_host(host)
{
}

MVMainWindowListCoordinator::~MVMainWindowListCoordinator()
{
    stop();
}

void MVMainWindowListCoordinator::attachTables(QTableWidget* playlistSidebarTable, QTableWidget* trackTable)
{
    m_playlistTable = playlistSidebarTable;
    m_trackTable = trackTable;
    for (QTableWidget* table : {playlistSidebarTable, trackTable}) {
        if (table == nullptr) {
            continue;
        }
        table->setDragEnabled(true);
        table->setAcceptDrops(true);
        table->viewport()->setAcceptDrops(true);
        table->setDropIndicatorShown(true);
        table->setDragDropMode(QAbstractItemView::InternalMove);
        table->viewport()->installEventFilter(this);
    }
}

void MVMainWindowListCoordinator::stop()
{
    m_playlistSelection.finishDragSession();
    m_trackSelection.finishDragSession();
}

MVTableListSelectionUpdate MVMainWindowListCoordinator::mv_apply(MVListSelectionCoordinator& coordinator,
    QTableWidget* table, uint64_t count, const MVIndexSet& indexes, int64_t activeRow, bool updatesTableSelection)
{
    MVTableListSelectionUpdate update;
    update.previousSelectionIndexes = coordinator.selectionIndexes();
    update.selectionIndexes = MVValidatedSelectionIndexes(indexes, count);
    update.activeRow = update.selectionIndexes.count(activeRow) != 0
        ? activeRow
        : (update.selectionIndexes.empty() ? MVNotFound : *update.selectionIndexes.rbegin());
    update.addedSelectionIndexes
        = MVListSelectionCoordinator::addedSelectionIndexes(update.previousSelectionIndexes, update.selectionIndexes);
    update.selectionChanged = update.previousSelectionIndexes != update.selectionIndexes;
    coordinator.recordAppliedSelectionIndexes(update.selectionIndexes, update.activeRow);
    if (updatesTableSelection && table != nullptr) {
        const QSignalBlocker blocker(table);
        table->clearSelection();
        for (int64_t row : update.selectionIndexes) {
            if (row < table->rowCount()) {
                table->selectionModel()->select(
                    table->model()->index(int(row), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }
    return update;
}

MVTableListSelectionUpdate MVMainWindowListCoordinator::applyProgrammaticPlaylistSelectionUpdate(
    const MVIndexSet& indexes, int64_t activeRow, bool updatesTableSelection)
{
    return mv_apply(m_playlistSelection, m_playlistTable, m_host.listCoordinatorPlaylistCount(), indexes, activeRow,
        updatesTableSelection);
}

MVTableListSelectionUpdate MVMainWindowListCoordinator::applyProgrammaticTrackSelectionUpdate(
    const MVIndexSet& indexes, int64_t activeRow, bool updatesTableSelection)
{
    return mv_apply(m_trackSelection, m_trackTable, m_host.listCoordinatorVisibleTrackCount(), indexes, activeRow,
        updatesTableSelection);
}

void MVMainWindowListCoordinator::performPlaylistRowsDrop(const MVIndexSet& rows, int64_t dropIndex)
{
    const uint64_t count = m_host.listCoordinatorPlaylistCount();
    MVIndexSet moving = MVValidatedSelectionIndexes(rows, count);
    moving.erase(0);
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
    m_host.moveTracksAtIndexes(moving, playlist, std::clamp<int64_t>(dropRow, 0, int64_t(count)));
}

int64_t MVMainWindowListCoordinator::mv_dropRowForPosition(QTableWidget* table, int y)
{
    const int row = table->rowAt(y);
    if (row < 0) {
        return table->rowCount();
    }
    const QRect rect = table->visualRect(table->model()->index(row, 0));
    return y > rect.center().y() ? row + 1 : row;
}

bool MVMainWindowListCoordinator::eventFilter(QObject* watched, QEvent* event)
{
    // Only drags matter; other events also reach here while the lists are being destroyed.
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
        return QObject::eventFilter(watched, event);
    }
    QTableWidget* table = nullptr;
    if (m_playlistTable && watched == m_playlistTable->viewport()) {
        table = m_playlistTable;
    } else if (m_trackTable && watched == m_trackTable->viewport()) {
        table = m_trackTable;
    }
    if (table == nullptr) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        // Only rows dragged within the same list.
        if (drag->source() == table) {
            drag->setDropAction(Qt::MoveAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return false;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->source() != table) {
            return false;
        }
        MVIndexSet rows;
        for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
            rows.insert(index.row());
        }
        const int64_t dropRow = mv_dropRowForPosition(table, int(drop->position().y()));
        // The model itself never moves rows: the playlists do, and the lists are rebuilt.
        drop->setDropAction(Qt::IgnoreAction);
        drop->accept();
        if (table == m_playlistTable) {
            performPlaylistRowsDrop(rows, dropRow);
        } else {
            performTrackRowsDrop(rows, dropRow);
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

// The main window's lists paint their cells and rows by hand (MVListCellDelegate): the sidebar
// shows the managed playlists' accent bar, the track table the now-playing symbol and the tag
// dots, both the selection fill with its fade and reveal. What a cell shows besides its text
// comes from the table presenter; an edited note is committed through it onto the item the
// editor was opened for. The selection choreography's row operations act on these rows.

#include <QTableView>

#include "app/MVListCellSelectionRowOperations.h"
#include "app/MVMainWindowController.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "tracklist/MVTrackDisplayTexts.h"
#include "ui/tracktable/MVListCellDelegate.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"
#include "ui/tracktable/MVTrackCellStyle.h"
#include "ui/tracktable/MVTrackTableModel.h"
#include "ui/tracktable/MVTrackTablePresenter.h"

void MVMainWindowController::mv_installListCells()
{
    QTableView* sidebar = playlistSidebarTable();
    QTableView* tracks = trackTable();
    const QPointer<MVTrackTablePresenter> presenter(tablePresenter());
    if (!presenter) {
        return;
    }
    const QPointer<MVMainWindowController> self(this);
    const auto pendingStyle = [self](const QTableView* table) -> std::function<int64_t()> {
        return [self, table = QPointer<const QTableView>(table)]() -> int64_t {
            if (!self || !table || !self->m_listCoordinator) {
                return 0;
            }
            const MVListSelectionCoordinator* coordinator
                = self->m_listCoordinator->selectionCoordinatorForTableView(table);
            return coordinator ? coordinator->pendingSelectionAnimationStyle() : 0;
        };
    };

    if (sidebar && sidebar->model() && !qobject_cast<MVListCellDelegate*>(sidebar->itemDelegate())) {
        auto* cells = new MVListCellDelegate(sidebar, MVPlaylistSidebarModel::TrailingTextRole,
            MVPlaylistSidebarModel::ContentInsetsRole, m_interfaceClock);
        cells->setPendingStyleProvider(pendingStyle(sidebar));
        cells->setDecorator([presenter](const QModelIndex& index, MVListTableCellView& cell) {
            if (presenter && index.column() == 0) {
                cell.setShowsLeadingAccentBar(presenter->showsLeadingAccentBarForSidebarRow(index.row()));
            }
        });
        sidebar->setItemDelegate(cells);
    }

    if (tracks && tracks->model() && !qobject_cast<MVListCellDelegate*>(tracks->itemDelegate())) {
        auto* cells = new MVListCellDelegate(tracks, 0, MVTrackTableModel::ContentInsetsRole, m_interfaceClock);
        cells->setPendingStyleProvider(pendingStyle(tracks));
        cells->setDecorator([presenter](const QModelIndex& index, MVListTableCellView& cell) {
            if (!presenter) {
                return;
            }
            const std::string& column = MVTrackTableModel::columnIdentifierForSection(index.column());
            const std::string symbol = presenter->leadingSymbolTextForTrackRow(index.row(), column);
            if (!symbol.empty()) {
                cell.setLeadingSymbolText(QString::fromStdString(symbol));
                cell.setLeadingSymbolWidth(MVNowPlayingSymbolWidth);
                cell.setLeadingSymbolHorizontalOffset(MVTrackNameRimClearance);
            }
            cell.setIndicatorColors(presenter->indicatorColorsForTrackRow(index.row(), column));
        });
        cells->setNotesColumn(MVTrackTableModel::sectionForColumnIdentifier(MVTrackNotesColumnIdentifier));
        cells->setItemResolver([self](const QModelIndex& index) -> MVPlaylistItemPtr {
            return self && self->m_trackTableModel ? self->m_trackTableModel->itemAtRow(index.row()) : nullptr;
        });
        cells->setPlaylistIdentifierProvider([self]() -> std::string {
            const MVPlaylistPtr playlist = self ? self->selectedPlaylist() : nullptr;
            return playlist ? playlist->playlistID() : std::string();
        });
        cells->setNoteCommitHandler([self](const MVTrackNoteEditTarget& target, const QString& text) {
            if (!self) {
                return false;
            }
            // The pinned item decides where the note goes; the row counts only without one.
            const int64_t row = target.index.isValid() ? target.index.row() : 0;
            return self->commitTrackNote(text.toStdString(), target.playlistIdentifier, row, target.item);
        });
        tracks->setItemDelegate(cells);
    }

    // Tests may have put their own row operations in place already.
    if (!m_selectionRowOperations) {
        m_selectionRowOperations = std::make_shared<MVListCellSelectionRowOperations>();
    }
}

void MVMainWindowController::dragHostSetRowHiddenDuringDrag(QTableView* table, int64_t row, bool hidden)
{
    (void)row, (void)hidden;
    if (!table) {
        return;
    }
    // Every row the drag carries is hidden, painted already or not (one scrolled into view
    // during the drag too); the others show.
    MVListCellDelegate* cells = MVListCellSelectionRowOperations::cellDelegate(table);
    const MVListSelectionCoordinator* selection = dragHostSelectionCoordinator(table);
    if (!cells) {
        table->viewport()->update();
        return;
    }
    const MVIndexSet none;
    const MVIndexSet& dragged = selection ? selection->draggingIndexes() : none;
    if (cells->rowsHiddenDuringDrag() != dragged) {
        cells->setRowsHiddenDuringDrag(dragged);
    }
}

void MVMainWindowController::dragHostRestoreSelectionPresentation(QTableView* table, int64_t row)
{
    MVListCellDelegate* cells = table ? MVListCellSelectionRowOperations::cellDelegate(table) : nullptr;
    MVRoundedTableRowView* view = cells && row >= 0 && row <= INT32_MAX ? cells->existingRowView(int(row)) : nullptr;
    if (!view || !table->selectionModel()) {
        return;
    }
    // After a drag the selection shows settled at once, without an animation left over.
    view->setSelectedSettled(table->selectionModel()->isRowSelected(int(row), {}));
    table->viewport()->update();
}

// The hand-painted cells of both lists, the drags between them and the moves they end in. The
// sidebar shows the managed playlists' accent bar, the track table the now-playing symbol and
// the tag dots, both the selection fill with its fade and reveal; what a cell shows besides its
// text comes from the table presenter, and an edited note is committed through it onto the item
// the editor was opened for. A move keeps the identity of what moves: the selections, the
// remembered track and the playback follow their items.

#include <algorithm>

#include "app/mainwindow/tracklist/MVListCellSelectionRowOperations.h"
#include "app/mainwindow/tracklist/MVMainWindowListCoordinator.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "app/mainwindow/tracklist/MVPlaylistNavigation.h"
#include "platform/MVNotFound.h"
#include "tracklist/MVPlaylistCommands.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "tracklist/MVTrackDisplayTexts.h"
#include "ui/mainwindow/MVLibraryPanel.h"
#include "ui/tracktable/MVListCellDelegate.h"
#include "ui/tracktable/MVListTableView.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"
#include "ui/tracktable/MVTableListDragCoordinator.h"
#include "ui/tracktable/MVTableListDropSupport.h"
#include "ui/tracktable/MVTrackCellStyle.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"
#include "ui/tracktable/MVTrackColumnLayout.h"
#include "ui/tracktable/MVTrackListTransition.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace {

template <typename T> int64_t indexOf(const std::vector<T>& list, const T& value)
{
    if (!value) {
        return MVNotFound;
    }
    const auto found = std::find(list.begin(), list.end(), value);
    return found == list.end() ? MVNotFound : int64_t(found - list.begin());
}

template <typename T> MVIndexSet indexesOf(const std::vector<T>& list, const std::vector<T>& values)
{
    MVIndexSet indexes;
    for (const T& value : values) {
        if (const int64_t index = indexOf(list, value); index != MVNotFound) {
            indexes.insert(index);
        }
    }
    return indexes;
}

template <typename T> std::vector<T> elementsAt(const std::vector<T>& list, const MVIndexSet& indexes)
{
    std::vector<T> values;
    for (int64_t index : indexes) {
        if (index >= 0 && index < int64_t(list.size())) {
            values.push_back(list[size_t(index)]);
        }
    }
    return values;
}

template <typename T> T elementAt(const std::vector<T>& list, int64_t index)
{
    return index >= 0 && index < int64_t(list.size()) ? list[size_t(index)] : T();
}

} // namespace

void MVMainWindowTrackListPresenter::installListCells()
{
    QTableView* sidebar = m_playlistSidebarTable.data();
    QTableView* tracks = m_trackTable;
    const QPointer<MVTrackTablePresenter> presenter(m_tablePresenter);
    if (!presenter) {
        return;
    }
    const std::shared_ptr<MVInterfaceClock> clock = m_host.trackListInterfaceClock();
    const QPointer<MVMainWindowTrackListPresenter> self(this);
    const auto pendingStyle = [self](const QTableView* table) -> std::function<int64_t()> {
        return [self, table = QPointer<const QTableView>(table)]() -> int64_t {
            if (!self || !table) {
                return 0;
            }
            const MVListSelectionCoordinator* coordinator
                = self->m_listCoordinator.selectionCoordinatorForTableView(table);
            return coordinator ? coordinator->pendingSelectionAnimationStyle() : 0;
        };
    };

    if (sidebar && sidebar->model() && !qobject_cast<MVListCellDelegate*>(sidebar->itemDelegate())) {
        auto* cells = new MVListCellDelegate(
            sidebar, MVPlaylistSidebarModel::TrailingTextRole, MVPlaylistSidebarModel::ContentInsetsRole, clock);
        cells->setPendingStyleProvider(pendingStyle(sidebar));
        cells->setDecorator([presenter](const QModelIndex& index, MVListTableCellView& cell) {
            if (presenter && index.column() == 0) {
                cell.setShowsLeadingAccentBar(presenter->showsLeadingAccentBarForSidebarRow(index.row()));
            }
        });
        sidebar->setItemDelegate(cells);
    }

    if (tracks && tracks->model() && !qobject_cast<MVListCellDelegate*>(tracks->itemDelegate())) {
        auto* cells = new MVListCellDelegate(tracks, 0, MVTrackTableModel::ContentInsetsRole, clock);
        cells->setPendingStyleProvider(pendingStyle(tracks));
        cells->setDecorator([presenter](const QModelIndex& index, MVListTableCellView& cell) {
            if (!presenter) {
                return;
            }
            const std::string& column = MVTrackTableModel::columnIdentifierForSection(index.column());
            if (column == MVTrackNameColumnIdentifier && index.data(MVTrackTableModel::NowPlayingRole).toBool()) {
                cell.setLeadingSymbolText(QString::fromUtf8(MVNowPlayingSymbol));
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
            const MVPlaylistPtr playlist = self ? self->m_workingSet.selectedPlaylist() : nullptr;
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

void MVMainWindowTrackListPresenter::configureListDragAndDrop()
{
    auto* sidebar = qobject_cast<MVContextMenuTableView*>(m_playlistSidebarTable.data());
    auto* tracks = qobject_cast<MVContextMenuTableView*>(m_trackTable.data());
    if (!sidebar || !tracks || m_listDragCoordinator) {
        return;
    }
    m_listDragCoordinator = std::make_unique<MVTableListDragCoordinator>(*this);
    m_listDropSupport = new MVTableListDropSupport(*m_listDragCoordinator, this);
    m_listDropSupport->attachTable(sidebar, true);
    m_listDropSupport->attachTable(tracks, false);
    sidebar->setContextualMenu(m_host.trackListPlaylistContextMenu());
    tracks->setContextualMenu(m_host.trackListTrackContextMenu());
}

void MVMainWindowTrackListPresenter::stopListDragAndDrop()
{
    if (m_listDragCoordinator) {
        m_listDragCoordinator->stop();
    }
}

MVListSelectionCoordinator* MVMainWindowTrackListPresenter::dragHostSelectionCoordinator(QTableView* table)
{
    return m_listCoordinator.selectionCoordinatorForTableView(table);
}

void MVMainWindowTrackListPresenter::dragHostDropIndicatorChanged(QTableView* table)
{
    if (m_listDropSupport) {
        m_listDropSupport->refreshDropIndicator(table);
    }
}

void MVMainWindowTrackListPresenter::dragHostSetRowHiddenDuringDrag(QTableView* table, int64_t row, bool hidden)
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

void MVMainWindowTrackListPresenter::dragHostRestoreSelectionPresentation(QTableView* table, int64_t row)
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

void MVMainWindowTrackListPresenter::movePlaylistsAtIndexes(const MVIndexSet& indexes, int64_t dropIndex)
{
    const std::vector<MVPlaylistPtr>& playlists = m_workingSet.playlists();
    const MVIndexSet moving = MVValidatedSelectionIndexes(indexes, playlists.size());
    if (moving.empty()) {
        return;
    }
    // Playlists keep their identity across the move; the indexes follow them.
    MVPlaylistChangeBatch batch(m_workingSet);
    const std::vector<MVPlaylistPtr> before = playlists;
    const std::vector<MVPlaylistPtr> selected
        = elementsAt(before, m_listCoordinator.playlistSelectionCoordinator().selectionIndexes());
    const MVPlaylistPtr selectedPlaylist = m_workingSet.selectedPlaylist();

    m_commands.movePlaylists(moving, dropIndex);

    const int64_t active = indexOf(playlists, selectedPlaylist);
    m_listCoordinator.applyProgrammaticPlaylistSelectionUpdate(indexesOf(playlists, selected), active);
    m_selection.setSelectedPlaylistIndex(active);
    // The window refreshes when the batch ends, the selection put right.
}

void MVMainWindowTrackListPresenter::moveTracksAtIndexes(const MVIndexSet& rows, int64_t playlistIndex, int64_t dropRow)
{
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(playlistIndex);
    if (!playlist || rows.empty()) {
        return;
    }
    MVListSelectionCoordinator& trackSelection = m_listCoordinator.trackSelectionCoordinator();
    // The shown rows, as the working set keeps them (the move below changes them).
    const std::vector<MVPlaylistItemPtr>& visibleItems = m_workingSet.visibleTrackItems();
    const bool isSelected = playlistIndex == m_workingSet.selectedPlaylistIndex();
    if (isSelected && selectedPlaylistHasActiveTrackSort()) {
        // A sorted view changes only its visible order; the playlist, the playback positions and
        // the saved file stay as they are.
        const std::vector<MVPlaylistItemPtr> visible = visibleItems;
        const MVIndexSet moving = MVValidatedSelectionIndexes(rows, visible.size());
        if (moving.empty()) {
            return;
        }
        // The model moves the rows as it is told: the table's selection and the window's go with
        // their items. Putting the selection at the new rows first would move it a second time.
        m_workingSet.showTrackItemsInOrder(MVListByMovingBlock(visible, moving, dropRow));
        if (!m_trackTableModel) {
            const MVPlaylistItemPtr current = elementAt(visible, m_selection.currentTrackIndex());
            const std::vector<MVPlaylistItemPtr> selected = elementsAt(visible, trackSelection.selectionIndexes());
            const int64_t currentRow = indexOf(visibleItems, current);
            m_selection.setCurrentTrackIndex(currentRow);
            m_listCoordinator.applyProgrammaticTrackSelectionUpdate(indexesOf(visibleItems, selected), currentRow);
        }
        m_host.trackListRefreshInterface(true);
        return;
    }

    const std::vector<MVPlaylistItemPtr> items = playlist->items();
    const MVIndexSet moving = MVValidatedSelectionIndexes(rows, items.size());
    if (moving.empty()) {
        return;
    }
    const MVPlaylistItemPtr current
        = isSelected ? m_workingSet.visibleTrackItemAtRow(m_selection.currentTrackIndex(), playlist.get()) : nullptr;
    const std::vector<MVPlaylistItemPtr> selected
        = isSelected ? elementsAt(visibleItems, trackSelection.selectionIndexes()) : std::vector<MVPlaylistItemPtr>{};

    MVPlaylistChangeBatch batch(m_workingSet);
    // The remembered selection follows its item.
    m_commands.moveTracks(*playlist, playlistIndex, moving, dropRow);

    if (isSelected) {
        const int64_t currentRow = indexOf(visibleItems, current);
        m_selection.setCurrentTrackIndex(currentRow);
        m_listCoordinator.applyProgrammaticTrackSelectionUpdate(indexesOf(visibleItems, selected), currentRow);
    }
    // The window refreshes when the batch ends, the selection put right.
}

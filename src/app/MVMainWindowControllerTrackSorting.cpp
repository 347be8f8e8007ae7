// The track table's order: the per-playlist sort by catalog column, the header click, and the
// cache of where each track's file is (resolved off the GUI thread, refreshed by identity).

#include <QHeaderView>
#include <QTableWidget>

#include "app/MVMainWindowController.h"
#include "ui/tracktable/MVTrackColumnCatalog.h"

namespace {

// The table's sections as catalog columns.
const std::string& columnIdentifierForSection(int section)
{
    return section == 0 ? MVTrackNameColumnIdentifier : MVTrackDurationColumnIdentifier;
}

std::optional<std::string> columnIdentifierForSortColumn(int64_t column)
{
    switch (column) {
    case MVTrackSortColumnTitle:
        return MVTrackNameColumnIdentifier;
    case MVTrackSortColumnDuration:
        return MVTrackDurationColumnIdentifier;
    default:
        return std::nullopt;
    }
}

} // namespace

MVTrackResolvedFileCache& MVMainWindowController::trackFiles()
{
    if (!m_trackFiles) {
        m_trackFiles = MVTrackResolvedFileCache::create();
        const QPointer<MVMainWindowController> controller(this);
        m_trackFiles->setResolutionHandler([controller](const std::vector<MVPlaylistItemPtr>& items) {
            if (!controller || controller->m_preparingForTermination) {
                return;
            }
            // By identity: the rows may have moved since the file was asked for.
            for (const MVPlaylistItemPtr& item : items) {
                const int64_t row = controller->visibleRowForTrackItem(item, controller->selectedPlaylist());
                if (row != MVNotFound) {
                    controller->mv_reloadTrackTableRow(row);
                }
            }
        });
    }
    return *m_trackFiles;
}

void MVMainWindowController::rebuildVisibleTrackItemsForSelectedPlaylist()
{
    const MVPlaylistPtr playlist = selectedPlaylist();
    if (!playlist) {
        m_visibleTrackItems.clear();
        return;
    }
    const std::weak_ptr<MVTrackResolvedFileCache> files = trackFiles().shared_from_this();
    m_visibleTrackItems = m_trackSortState.visibleItemsForPlaylist(playlist.get(), [files](const MVPlaylistItem& item) {
        const auto cache = files.lock();
        return cache ? cache->knownFileURLForItem(item) : item.originalURL();
    });
}

void MVMainWindowController::setTrackSortForPlaylist(const MVPlaylistPtr& playlist, int64_t column, int64_t direction)
{
    const MVTrackSortDirection sortDirection = direction > 0
        ? MVTrackSortDirectionAscending
        : (direction < 0 ? MVTrackSortDirectionDescending : MVTrackSortDirectionNone);
    m_trackSortState.setColumnIdentifier(columnIdentifierForSortColumn(column), sortDirection, playlist.get());
}

bool MVMainWindowController::selectedPlaylistHasActiveTrackSort() const
{
    return m_trackSortState.playlistHasActiveSort(selectedPlaylist().get());
}

std::optional<std::string> MVMainWindowController::selectedPlaylistTrackSortColumnIdentifier() const
{
    return m_trackSortState.columnIdentifierForPlaylist(selectedPlaylist().get());
}

MVTrackSortDirection MVMainWindowController::selectedPlaylistTrackSortDirection() const
{
    return m_trackSortState.directionForPlaylist(selectedPlaylist().get());
}

void MVMainWindowController::setTrackSortVisibleOrderOverride(
    std::vector<MVPlaylistItemPtr> items, const MVPlaylistPtr& playlist)
{
    m_trackSortState.setVisibleOrderOverride(std::move(items), playlist.get());
}

void MVMainWindowController::toggleTrackSortForColumnIdentifier(const std::string& column)
{
    const MVPlaylistPtr playlist = selectedPlaylist();
    if (column.empty() || !playlist) {
        return;
    }
    m_trackSortState.toggleColumnIdentifier(column, playlist.get());
    const MVPlaylistItemPtr current = visibleTrackItemAtRow(currentTrackIndex(), playlist);
    std::vector<MVPlaylistItemPtr> selected;
    for (const int64_t row : trackSelectionCoordinator().selectionIndexes()) {
        if (MVPlaylistItemPtr item = visibleTrackItemAtRow(row, playlist)) {
            selected.push_back(std::move(item));
        }
    }
    rebuildVisibleTrackItemsForSelectedPlaylist();
    MVIndexSet rows;
    for (const MVPlaylistItemPtr& item : selected) {
        if (const int64_t row = visibleRowForTrackItem(item, playlist); row != MVNotFound) {
            rows.insert(row);
        }
    }
    const int64_t activeRow = visibleRowForTrackItem(current, playlist);
    const int64_t playlistIndex = selectedPlaylistIndex();
    const MVTableListSelectionUpdate update
        = applyProgrammaticTrackSelectionIndexes(rows, activeRow, playlistIndex, false);
    applyResolvedTrackSelectionUpdate(update, manualTrackIndexForVisibleRow(update.activeRow, playlist), playlistIndex);
    if (m_trackTable) {
        QHeaderView* header = m_trackTable->horizontalHeader();
        const MVTrackSortDirection direction = m_trackSortState.directionForPlaylist(playlist.get());
        header->setSortIndicatorShown(direction != MVTrackSortDirectionNone);
        header->setSortIndicator(column == MVTrackNameColumnIdentifier ? 0 : 1,
            direction == MVTrackSortDirectionAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    // The counts did not change: the lists need new rows, not a re-validated selection.
    reloadPlaylistSidebar();
    reloadTrackTable();
    refreshInterface(false);
}

void MVMainWindowController::mv_trackHeaderClicked(int section)
{
    toggleTrackSortForColumnIdentifier(columnIdentifierForSection(section));
}

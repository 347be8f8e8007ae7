// The track table's order: the per-playlist sort by catalog column, the header click, and the
// cache of where each track's file is (resolved off the GUI thread, refreshed by identity).

#include <QHeaderView>
#include <QTableView>

#include "app/MVMainWindowController.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace {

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
    // The track table model refreshes the rows of each item whose file becomes known.
    if (!m_trackFiles) {
        m_trackFiles = MVTrackResolvedFileCache::create();
    }
    return *m_trackFiles;
}

void MVMainWindowController::rebuildVisibleTrackItemsForSelectedPlaylist()
{
    m_workingSet.rebuildVisibleTrackItemsForSelectedPlaylist();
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
    if (column.empty() || !selectedPlaylist()) {
        return;
    }
    // Through the model: the same rows in another order move as a layout change, so the
    // selection and an open editor follow their items. The working set restores the selection.
    const int section = MVTrackTableModel::sectionForColumnIdentifier(column);
    if (m_trackTableModel && section >= 0) {
        m_trackTableModel->toggleSortForSection(section);
    } else {
        m_workingSet.toggleTrackSortForColumnIdentifier(column);
    }
    // The counts did not change: the lists need new rows, not a re-validated selection.
    m_sidebar->reloadPlaylistSidebar();
    reloadTrackTable();
    refreshInterface(false);
}

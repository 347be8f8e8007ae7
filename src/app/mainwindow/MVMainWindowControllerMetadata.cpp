// Metadata resolution for the window's playlists (MVStoredMetadataRefresh makes the resolver
// and refreshes stored metadata): the resolver probes on the metadata queue and merges into the
// working set; merged tracks take their rows in the track table model in place (never a reload
// of the whole table, so the selection and the scroll position stay), a sorted table is
// re-sorted at most every 250 ms as a layout change (a large one on a background queue), and
// each merge pass asks for one save.

#include <QTableView>

#include "app/mainwindow/MVMainWindowController.h"
#include "app/mainwindow/MVStoredMetadataRefresh.h"
#include "ui/tracktable/MVWorkingSetMetadataResolverHost.h"

void MVMainWindowController::mv_configureMetadataResolution()
{
    QPointer<MVMainWindowController> weak(this);
    MVWorkingSetMetadataResolverHooks hooks;
    // No termination question: the termination clean-up (and the core's stop) shuts the resolver
    // down, and a resolver shut down merges nothing more.
    hooks.refreshInterface = [weak] {
        if (weak) {
            weak->refreshInterface();
        }
    };
    hooks.preservingTrackSelection = [weak](const std::function<void()>& resort) {
        if (weak) {
            weak->mv_resortTrackTablePreservingSelection(resort);
        } else {
            resort();
        }
    };
    m_storedMetadata
        = std::make_unique<MVStoredMetadataRefresh>(*m_core, m_trackList->trackTableModel(), std::move(hooks));
    // Files found elsewhere after a mount change are looked up again.
    connect(m_storedMetadata.get(), &MVStoredMetadataRefresh::fileLocationsMayHaveChanged, this,
        [this] { m_trackList->trackFiles().removeAll(); });
    m_storedMetadata->startWatching();
}

void MVMainWindowController::mv_resortTrackTablePreservingSelection(const std::function<void()>& resort)
{
    // The model moves the view's selection with its rows; the window's own record of the
    // selected rows (and the remembered track) follows the same tracks here.
    const MVPlaylistPtr playlist = m_workingSet.selectedPlaylist();
    const MVIndexSet rows = workingSetSelectedTrackRows();
    const int64_t activeRow = m_selection->currentTrackIndex();
    const MVPlaylistItemPtr active = m_workingSet.visibleTrackItemAtRow(activeRow, playlist.get());
    std::vector<MVPlaylistItemPtr> selected;
    for (const int64_t row : rows) {
        if (MVPlaylistItemPtr item = m_workingSet.visibleTrackItemAtRow(row, playlist.get())) {
            selected.push_back(std::move(item));
        }
    }
    resort();
    if (!playlist || m_workingSet.selectedPlaylist() != playlist || (selected.empty() && !active)) {
        return;
    }
    const MVIndexSet movedRows = m_workingSet.visibleRowsForTrackItems(selected, playlist.get());
    const int64_t movedActive = active ? m_workingSet.visibleRowForTrackItem(active.get(), playlist.get()) : MVNotFound;
    if (movedRows == rows && movedActive == activeRow) {
        return;
    }
    workingSetApplyTrackSelection(movedRows, movedActive, MVNotFound, m_selection->selectedPlaylistIndex());
    if (QTableView* table = trackTable()) {
        m_trackList->applyListSelection(table, movedRows);
    }
}

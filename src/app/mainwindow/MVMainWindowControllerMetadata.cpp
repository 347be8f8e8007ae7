// Metadata resolution for the window's playlists (MVStoredMetadataRefresh makes the resolver
// and refreshes stored metadata): the resolver probes on the metadata queue and merges into the
// working set; merged tracks take their rows in the track table model in place (never a reload
// of the whole table, so the selection and the scroll position stay), a sorted table is
// re-sorted at most every 250 ms as a layout change (a large one on a background queue), and
// each merge pass asks for one save.

#include <QTableView>
#include <functional>
#include <vector>

#include "app/mainwindow/MVMainWindowControllerParts.h"
#include "app/mainwindow/MVMainWindowSelectionPresenter.h"
#include "app/mainwindow/MVMainWindowTrackListPresenter.h"
#include "app/mainwindow/MVStoredMetadataRefresh.h"
#include "library/MVPlaylist.h"
#include "platform/MVNotFound.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/tracktable/MVWorkingSetMetadataResolverHost.h"

namespace {

// Runs a re-sort of the track rows so that the selection follows its tracks. The model moves the
// view's selection with its rows; the window's own record of the selected rows (and the
// remembered track) follows the same tracks here.
void resortPreservingSelection(MVPlaylistWorkingSet& workingSet, MVMainWindowSelectionPresenter& selection,
    MVMainWindowTrackListPresenter& trackList, const std::function<void()>& resort)
{
    const MVPlaylistPtr playlist = workingSet.selectedPlaylist();
    const MVIndexSet rows = selection.trackSelectionCoordinator().selectionIndexes();
    const int64_t activeRow = selection.currentTrackIndex();
    const MVPlaylistItemPtr active = workingSet.visibleTrackItemAtRow(activeRow, playlist.get());
    std::vector<MVPlaylistItemPtr> selected;
    for (const int64_t row : rows) {
        if (MVPlaylistItemPtr item = workingSet.visibleTrackItemAtRow(row, playlist.get())) {
            selected.push_back(std::move(item));
        }
    }
    resort();
    if (!playlist || workingSet.selectedPlaylist() != playlist || (selected.empty() && !active)) {
        return;
    }
    const MVIndexSet movedRows = workingSet.visibleRowsForTrackItems(selected, playlist.get());
    const int64_t movedActive = active ? workingSet.visibleRowForTrackItem(active.get(), playlist.get()) : MVNotFound;
    if (movedRows == rows && movedActive == activeRow) {
        return;
    }
    const int64_t playlistIndex = selection.selectedPlaylistIndex();
    const MVTableListSelectionUpdate update
        = selection.applyProgrammaticTrackSelectionIndexes(movedRows, movedActive, playlistIndex, false);
    selection.applyResolvedTrackSelectionUpdate(update, MVNotFound, playlistIndex);
    if (QTableView* table = trackList.trackTable()) {
        trackList.applyListSelection(table, movedRows);
    }
}

} // namespace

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
            resortPreservingSelection(weak->m_workingSet, *weak->m_parts->selection, *weak->m_parts->trackList, resort);
        } else {
            resort();
        }
    };
    m_parts->storedMetadata
        = std::make_unique<MVStoredMetadataRefresh>(*m_core, m_parts->trackList->trackTableModel(), std::move(hooks));
    // Files found elsewhere after a mount change are looked up again.
    connect(m_parts->storedMetadata.get(), &MVStoredMetadataRefresh::fileLocationsMayHaveChanged, this,
        [this] { m_parts->trackList->trackFiles().removeAll(); });
    m_parts->storedMetadata->startWatching();
}

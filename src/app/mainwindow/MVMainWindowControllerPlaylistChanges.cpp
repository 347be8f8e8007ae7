// What follows a change of the playlists, whoever made it through the working set: the search
// index may find other tracks, the playlist file is saved after the debounce, and the window
// refreshes its selections, sidebar and panels. The table models follow the changes themselves
// (MVTrackTableModel, MVPlaylistSidebarModel). The window's refresh is coalesced: once when a
// batch ends (the caller's work is whole and may be read on the same turn), else once per turn
// of the main queue, so that a stream of single changes (an intake of many files) costs one
// refresh per turn, not one per item. The subscription ends when the termination work begins
// (MVMainWindowControllerTermination.cpp), so none of this runs from then on.

#include <QPointer>

#include <utility>

#include "app/mainwindow/MVMainWindowController.h"
#include "platform/MVDispatch.h"

void MVMainWindowController::mv_subscribeToPlaylistChanges()
{
    QPointer<MVMainWindowController> weak(this);
    m_playlistChangeSubscription = m_workingSet.subscribe([weak](const MVPlaylistChange& change) {
        if (weak) {
            weak->mv_playlistsDidChange(change);
        }
    });
}

void MVMainWindowController::mv_playlistsDidChange(const MVPlaylistChange& change)
{
    if (m_trackSearch) {
        invalidateTrackSearchIndex();
    }
    if (const MVPlaylistPersistencePtr& persistence = m_core->playlistPersistence();
        change.needsSave() && persistence && !m_playlistSavesHeld) {
        persistence->requestPersistPlaylistsSave();
    }
    if (change.kind == MVPlaylistChangeKind::ItemsMerged || change.kind == MVPlaylistChangeKind::PlaylistsLoaded) {
        // The metadata resolver keeps the shown rows in step and refreshes the panels itself; a
        // load's completion presents the lists in an order of its own.
        return;
    }
    PendingPlaylistChangeRefresh& pending = m_pendingPlaylistChangeRefresh;
    const MVPlaylistPtr selected = m_workingSet.playlistAtIndex(m_selection->selectedPlaylistIndex());
    if (change.changesPlaylistList()) {
        pending.playlistList = true;
    } else if (change.changesItems() && selected && selected->playlistID() == change.playlistID) {
        pending.selectedPlaylistItems = true;
    } else {
        // Another playlist's items, a name, a mode or a managed folder: the sidebar shows them.
        pending.sidebar = true;
    }
}

void MVMainWindowController::workingSetDidDeliverChanges(bool batchEnded)
{
    if (!m_pendingPlaylistChangeRefresh.any()) {
        return;
    }
    if (batchEnded) {
        mv_refreshAfterPlaylistChanges();
        return;
    }
    if (m_playlistChangeRefreshScheduled) {
        return;
    }
    m_playlistChangeRefreshScheduled = true;
    QPointer<MVMainWindowController> weak(this);
    MVDispatchQueue::main()->async([weak] {
        if (weak) {
            weak->m_playlistChangeRefreshScheduled = false;
            weak->mv_refreshAfterPlaylistChanges();
        }
    });
}

void MVMainWindowController::refreshForPlaylistChangesNow()
{
    mv_refreshAfterPlaylistChanges();
}

void MVMainWindowController::mv_refreshAfterPlaylistChanges()
{
    const PendingPlaylistChangeRefresh pending = std::exchange(m_pendingPlaylistChangeRefresh, {});
    if (!pending.any() || !m_listCoordinator) {
        return;
    }
    // A name, a mode or another playlist's items: the sidebar's model follows those itself.
    if (pending.selectedPlaylistItems || pending.playlistList) {
        // Rebuilds the shown rows, puts the selections right and reloads both lists.
        m_selection->refreshSelections();
    }
    refreshInterface();
}

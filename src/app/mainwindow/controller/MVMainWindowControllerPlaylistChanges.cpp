// The window's side of the working set: its host (MVMainWindowWorkingSetHost) answers the
// shown playlist from the selection and what plays from the playback session; the playlist
// change wiring (MVMainWindowPlaylistChangeWiring) follows every change of the playlists,
// whoever made it, and the refresh coalescer (MVInterfaceRefreshCoalescer) brings the
// selections and the window in line once per batch or turn. The subscription ends when the
// termination work begins (MVMainWindowControllerTermination.cpp), so none of this runs from
// then on.

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/tracklist/MVInterfaceRefreshCoalescer.h"
#include "app/mainwindow/tracklist/MVMainWindowPlaylistChangeWiring.h"
#include "tracklist/MVPlaylistWorkingSet.h"

void MVMainWindowController::mv_installWorkingSetHost()
{
    m_parts->refreshCoalescer = std::make_unique<MVInterfaceRefreshCoalescer>();
    m_parts->refreshCoalescer->followWorkingSet(m_workingSet);
    m_parts->workingSetHost = std::make_unique<MVMainWindowWorkingSetHost>(m_playbackSession);
    connect(m_parts->workingSetHost.get(), &MVMainWindowWorkingSetHost::changesDelivered,
        m_parts->refreshCoalescer.get(), &MVInterfaceRefreshCoalescer::changesDelivered);
    // The one full refresh after the changes is the window's.
    connect(m_parts->refreshCoalescer.get(), &MVInterfaceRefreshCoalescer::interfaceRefreshNeeded, this,
        &MVMainWindowController::refreshInterface);
    m_workingSet.installHost(*m_parts->workingSetHost);
}

void MVMainWindowController::mv_uninstallWorkingSetHost()
{
    m_workingSet.uninstallHost(*m_parts->workingSetHost);
}

void MVMainWindowController::mv_subscribeToPlaylistChanges()
{
    // Rebuilds the shown rows, puts the selections right and mirrors them into both lists.
    connect(m_parts->refreshCoalescer.get(), &MVInterfaceRefreshCoalescer::selectionsRefreshNeeded,
        m_parts->selection.get(), &MVMainWindowSelectionPresenter::refreshSelections);
    m_parts->playlistChanges = std::make_unique<MVMainWindowPlaylistChangeWiring>(
        m_workingSet, *m_parts->refreshCoalescer, m_playlistSavesHeld);
    m_parts->playlistChanges->setTrackSearch(&trackSearchController());
    m_parts->playlistChanges->subscribe();
}

void MVMainWindowController::mv_unsubscribeFromPlaylistChanges()
{
    if (m_parts->playlistChanges) {
        m_parts->playlistChanges->unsubscribe();
    }
    m_parts->refreshCoalescer->discardPending();
}

void MVMainWindowController::refreshForPlaylistChangesNow()
{
    m_parts->refreshCoalescer->refreshNow();
}

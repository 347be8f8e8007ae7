#include "app/mainwindow/tracklist/MVMainWindowPlaylistChangeWiring.h"

#include "app/mainwindow/tracklist/MVInterfaceRefreshCoalescer.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackSearchController.h"
#include "library/MVPlaylist.h"
#include "tracklist/MVPlaylistChange.h"
#include "tracklist/MVPlaylistPersistence.h"
#include "tracklist/MVPlaylistWorkingSet.h"

MVMainWindowPlaylistChangeWiring::MVMainWindowPlaylistChangeWiring(
    MVPlaylistWorkingSet& workingSet, MVInterfaceRefreshCoalescer& refresh, const bool& savesHeld)
    : m_workingSet(workingSet)
    , m_refresh(refresh)
    , m_savesHeld(savesHeld)
{
}

void MVMainWindowPlaylistChangeWiring::subscribe()
{
    // The subscription goes with the wiring, so the wiring outlives every call.
    m_subscription = m_workingSet.subscribe([this](const MVPlaylistChange& change) { playlistsDidChange(change); });
}

void MVMainWindowPlaylistChangeWiring::playlistsDidChange(const MVPlaylistChange& change)
{
    if (m_search) {
        m_search->invalidateTrackSearchIndex();
    }
    if (const std::shared_ptr<MVPlaylistPersistence> persistence = m_persistence.lock();
        change.needsSave() && persistence && !m_savesHeld) {
        persistence->requestPersistPlaylistsSave();
    }
    if (change.kind == MVPlaylistChangeKind::ItemsMerged || change.kind == MVPlaylistChangeKind::PlaylistsLoaded) {
        return;
    }
    const MVPlaylistPtr selected = m_workingSet.selectedPlaylist();
    // Items replaced where they stand keep the rows (the table model redraws them); another
    // playlist's items, a name, a mode or a managed folder: the sidebar's model follows them.
    const bool selections = change.changesPlaylistList()
        || (change.changesItems() && change.kind != MVPlaylistChangeKind::ItemsReplaced && selected
            && selected->playlistID() == change.playlistID);
    m_refresh.requestRefresh(selections);
}

// What follows a change of the playlists, whoever made it through the working set: the search
// index may find other tracks, and the playlist file is saved after the debounce. The table
// models follow the changes themselves (MVTrackTableModel, MVPlaylistSidebarModel).

#include <QPointer>

#include "app/MVMainWindowController.h"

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
    if (m_trackSearch && !m_preparingForTermination) {
        invalidateTrackSearchIndex();
    }
    if (change.needsSave() && m_playlistPersistence && !m_playlistSavesHeld) {
        schedulePlaylistPersistence();
    }
}

// Keeping the playlist file in step with the playlists: the core's persistence
// (MVPlaylistPersistence) asks its questions of the parts that know
// (MVWindowPlaylistPersistenceHooks); every change asks it for a debounced save
// (MVMainWindowPlaylistChangeWiring), and the termination sequence flushes the last state
// synchronously and reports the flush's error.

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/lifecycle/MVWindowPlaylistPersistenceHooks.h"
#include "app/mainwindow/tracklist/MVMainWindowPlaylistChangeWiring.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackSearchController.h"
#include "tracklist/MVPlaylistPersistence.h"

void MVMainWindowController::mv_configurePlaylistPersistence()
{
    const MVPlaylistPersistencePtr& persistence = m_core->startPlaylistPersistence(MVWindowPlaylistPersistenceHooks(
        m_termination, m_workingSet, trackSearchController().state(), *m_parts->errorSheets));
    m_parts->playlistChanges->setPersistence(persistence);
}

// Keeping the playlist file in step with the playlists: the core's persistence
// (MVPlaylistPersistence) takes the window's termination question, error sheet and search index
// here; every change asks it for a debounced save (MVMainWindowControllerPlaylistChanges.cpp),
// and the termination sequence flushes the last state synchronously and reports the flush's
// error.

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackSearchController.h"
#include "tracklist/MVPlaylistPersistence.h"

void MVMainWindowController::mv_configurePlaylistPersistence()
{
    MVPlaylistPersistenceHooks hooks;
    QPointer<MVMainWindowController> weak(this);
    hooks.preparingForTermination = [weak] { return !weak || weak->m_termination.isPreparing(); };
    hooks.showError = [weak](const std::string& message) {
        if (weak) {
            weak->showError(message);
        }
    };
    hooks.scheduleTrackSearchIndexBuildIfNeeded = [weak] {
        if (weak) {
            weak->trackSearchController().scheduleTrackSearchIndexBuildIfNeeded();
        }
    };
    m_core->startPlaylistPersistence(std::move(hooks));
}
